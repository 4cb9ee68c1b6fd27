// The session the sale tests ring up on.
#pragma once

#include "uCatalogueRecords.h"
#include "uSaleBuilder.h"
#include "uSaleSession.h"
#include "uSaleTestSupport.h"
#include "uScriptedDialogs.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A session on AStore with clerk 7, Ann, signed on: the clerk the fixtures' bills name.
inline std::unique_ptr<TSaleSession> AnnsSession(TStore &AStore)
{
    auto Session = std::make_unique<TSaleSession>(AStore);
    SignOnAnn(*Session);
    return Session;
}

// The key of the product AProductId at APrice.
inline TPosActionButton ProductKey(int32_t AProductId, const std::string &ACaption, double APrice,
                                   double AMultiplier = 1.0, bool APriceOverride = false)
{
    TPosActionButton Button;
    Button.ActionKind = pakProduct;
    Button.ProductId = AProductId;
    Button.Caption = ACaption;
    Button.ProductPrice = Amount(APrice);
    Button.StockMultiplier = AMultiplier;
    Button.HasPriceOverride = APriceOverride;
    return Button;
}

// The key of the add-on AModifierId.
inline TPosActionButton AddOnButton(int32_t AModifierId, const std::string &ACaption)
{
    TPosActionButton Button;
    Button.ActionKind = pakModifier;
    Button.ProductId = AModifierId;
    Button.Caption = ACaption;
    return Button;
}

// A new bill of the clerk, current and read.
inline int32_t OpenCurrentBill(TSaleSession &ASale)
{
    const int32_t BillId = ASale.CurrentBill().CreateBill();
    ASale.CurrentBill().TakeBill(BillId);
    EXPECT_TRUE(ASale.CurrentBill().ReloadBill());
    return BillId;
}

// Rings the product up with a touch of its key, asking nothing, and selects the line added.
inline int32_t RingUpAndSelect(TSaleSession &ASale, const TPosActionButton &AButton,
                               const TAppPreferences &APreferences)
{
    TScriptedDialogs Dialogs;
    const TSaleDraw Draw =
        ASale.Entry().Press(AButton, APreferences, Dialogs,
                            [](const TFunctionKey &AKey) { ADD_FAILURE() << AKey.Code; });
    EXPECT_TRUE(Draw.Outcome.Done) << Draw.Outcome.BarTitle << " " << Draw.Outcome.BarValue;
    EXPECT_NE(Draw.SelectLineId, 0);
    ASale.CurrentBill().SelectLine(Draw.SelectLineId, 0);
    return Draw.SelectLineId;
}

// Ann's session at ten on 5 March 2024, with a latte to sell.
class TAnnsSessionTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        FClock.Now = {2024, 3, 5, 10, 0, 0, 0, 2};
        FSale = AnnsSession(Store());
        FLatteId = AddProduct(Item("Latte"));
    }
    void TearDown() override
    {
        FSale.reset();
        FStoreClock.Use(SystemClock());
        TClockedSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    // A bill of one latte at APrice, current and read.
    int32_t OpenBill(double APrice = 17.50)
    {
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Add(BillId, FLatteId, 1, APrice);
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
    std::string Journal() const { return ReadFileText(FDir->Path() + "sales/2024-03-05.txt"); }
    int32_t Tenders(int32_t ABillId)
    {
        return Count("SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1;", {ABillId});
    }

    std::unique_ptr<TSaleSession> FSale;
    int32_t FLatteId = 0;
};
