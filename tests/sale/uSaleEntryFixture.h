// The fixtures of the sale-entry tests: Ann's session with a latte to sell, driven by touches on
// the grid as the screen makes them, and the age check a clerk approves.
#pragma once

#include "uAgeCheck.h"
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

inline void ExpectSilentRefusal(const TSaleOutcome &AOutcome)
{
    EXPECT_FALSE(AOutcome.Done);
    EXPECT_FALSE(AOutcome.HasBar);
    EXPECT_TRUE(AOutcome.Box.empty());
}

inline TAgeCheckDetails ApprovedCheck()
{
    TAgeCheckDetails Details;
    EXPECT_TRUE(TryAgeCheckDate("01/01/1990", Details.DateOfBirth));
    Details.IdSeen = true;
    Details.IdType = AGE_CHECK_ID_DRIVING_LICENCE;
    Details.IdNumber = "D-77";
    Details.Outcome = AGE_CHECK_APPROVED;
    return Details;
}

// The product as stored, changed by AChange and saved through the catalogue.
inline void ChangeProduct(TStore &AStore, int32_t AProductId,
                          const std::function<void(TPosProduct &)> &AChange)
{
    TPosProduct Product;
    ASSERT_TRUE(AStore.Catalog().FindProduct(AProductId, Product));
    AChange(Product);
    AStore.Catalog().SaveProducts({Product});
}

// A touch on the grid of a key that sale entry runs itself: a key handed back to the screen
// fails the test.
inline TSaleDraw Touch(TSaleSession &ASale, const TPosActionButton &AButton,
                       ISaleDialogPort &ADialogs, const TAppPreferences &APreferences)
{
    return ASale.Entry().Press(AButton, APreferences, ADialogs,
                               [](const TFunctionKey &AKey) { ADD_FAILURE() << AKey.Code; });
}

class TSaleEntrySessionTest : public TAnnsSessionTest {
protected:
    // A bill of one latte, current and read.
    int32_t OpenBill() { return TAnnsSessionTest::OpenBill(3.00); }
    bool JournalHas(const std::string &APart) const
    {
        return Journal().find(APart) != std::string::npos;
    }
    int32_t AgeChecks() { return Count("SELECT COUNT(*) FROM age_checks;"); }
    int32_t AddOption(const std::string &AName, double APrice,
                      const std::string &AType = "OPTION_ITEM")
    {
        TPosModifier Modifier;
        Modifier.ModifierType = AType;
        Modifier.ModifierCode = UpperText("OPT_" + AName);
        Modifier.Name = AName;
        Modifier.PriceDelta = Amount(APrice);
        Modifier.IsActive = true;
        Store().Modifiers().SaveModifiers({Modifier});
        return Store().Sql().QueryInteger(MODIFIERS,
                                          "SELECT id FROM modifiers WHERE modifier_code=:p1;",
                                          {Modifier.ModifierCode}, 0);
    }
    // An option menu of the items AItemIds ("1,2"), empty for a menu with none.
    int32_t AddOptionMenu(const std::string &AName, const std::string &AItemIds)
    {
        TPosOptionMenu Menu;
        Menu.MenuCode = UpperText("MENU_" + AName);
        Menu.Name = AName;
        Menu.OptionItemIds = AItemIds;
        Menu.IsActive = true;
        Store().Modifiers().SaveOptionMenus({Menu});
        return Store().Sql().QueryInteger(
            MODIFIERS, "SELECT id FROM option_menus WHERE menu_code=:p1;", {Menu.MenuCode}, 0);
    }
    void SetProductLinks(int32_t AProductId, const std::string &AOptionMenuIds,
                         const std::string &AModifierIds)
    {
        ChangeProduct(Store(), AProductId, [&](TPosProduct &AProduct) {
            AProduct.OptionMenuIds = AOptionMenuIds;
            AProduct.ModifierIds = AModifierIds;
            AProduct.IsActive = true;
        });
    }
};

// Ann's session on a store, ringing up with touches of the products' keys.
class TSaleEntryKeysTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FSale = AnnsSession(Store());
    }
    void TearDown() override
    {
        FSale.reset();
        TSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    int32_t OpenBill() { return OpenCurrentBill(Sale()); }
    int32_t RingUp(const TPosActionButton &AButton)
    {
        return RingUpAndSelect(Sale(), AButton, Preferences());
    }

    std::unique_ptr<TSaleSession> FSale;
};

// The grid's key of the function ACode.
inline TPosActionButton GridKey(const std::string &ACode, const std::string &ACaption = "Key")
{
    TPosActionButton Button;
    Button.ActionKind = pakFunction;
    Button.FunctionCode = ACode;
    Button.Caption = ACaption;
    return Button;
}
