// The sale session over a store alone with Ann signed on and a product to ring up: the bills
// the current-bill, table and till-day tests work on.
#pragma once

#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <memory>
#include <string>

class TSaleBillsTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FSale = AnnsSession(Store());
        FProductId = AddProduct(Item("Cola"));
    }
    void TearDown() override
    {
        FSale.reset();
        TSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    // A line of AQty on the current bill, read again and selected.
    int32_t AddLine(double AQty)
    {
        const int32_t LineId = Add(Sale().Bill().Id, FProductId, AQty, 2.50);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        Sale().CurrentBill().SelectLine(LineId, 0);
        return LineId;
    }
    // The bill as an online order the till received.
    void MarkOnlineOrder(int32_t ABillId)
    {
        Store().Sales().SaveOnlineOrderOutcome("ORDER-" + std::to_string(ABillId), "", "",
                                               "RECEIVED", ABillId, "");
    }

    std::unique_ptr<TSaleSession> FSale;
    int32_t FProductId = 0;
};
