// The sale session's till day on a store alone: its guards and steps.
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleBillsFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <functional>
#include <memory>

namespace {

// Each check refuses with its bar while the till is in the wrong state. Opening shows the counted
// sum, cancelling the opening closes both the till and the staff's till session, and once the till
// is reopened each cash movement records the count's sum.
TEST_F(TSaleBillsTest, TheTillDayOpensMovesCashAndUndoesAWrongOpening)
{
    ExpectBar(Sale().TillDay().CheckTillOpenForCash(), "TILL CLOSED",
              "OPEN TILL BEFORE CASH MOVEMENTS");
    ExpectBar(Sale().TillDay().CheckTillOpenForClosing(), "TILL ALREADY CLOSED", "");
    EXPECT_TRUE(Sale().TillDay().CheckTillClosedForOpening().Done);
    TCashCount Count;
    // The first slot is counted in pence: 5000 is the 50.00 that the opening and both movements
    // report.
    Count.AmountsPence[0] = 5000;
    ExpectBar(Sale().TillDay().OpenTill(Count), "TILL OPEN", Money(Amount(50.00), "GBP"));
    ExpectBar(Sale().TillDay().CheckTillClosedForOpening(), "TILL ALREADY OPEN", "");
    EXPECT_FALSE(Sale().TillDay().CheckTillClosedForOpening().Done);
    ExpectBar(Sale().TillDay().CancelTillOpening(), "TILL CLOSED", "USE OPEN TILL TO START AGAIN");
    EXPECT_FALSE(Sale().Staff().TillSessionOpen());

    Sale().TillDay().OpenTill(Count);
    EXPECT_TRUE(Sale().TillDay().CheckTillOpenForCash().Done);
    EXPECT_TRUE(Sale().TillDay().CheckTillOpenForClosing().Done);
    // The kind is given in lower case with a trailing space and still records as cash in, just as
    // the upper-case cash out does.
    ExpectBar(Sale().TillDay().RecordCashMovement("cash_in ", Count, "Change"), "CASH IN RECORDED",
              Money(Amount(50.00), "GBP"));
    ExpectBar(Sale().TillDay().RecordCashMovement("CASH_OUT", Count, "Bank"), "CASH OUT RECORDED",
              Money(Amount(50.00), "GBP"));
}

TEST_F(TSaleBillsTest, AZReadWaitsForEveryBillToClose)
{
    EXPECT_TRUE(Sale().TillDay().CheckNoOpenBills(true).Done);
    NewBill();
    // With either bar setting the check refuses with the same box, shown first; only the bar title
    // depends on the setting.
    for (const bool Bar : {true, false}) {
        const TSaleOutcome Outcome = Sale().TillDay().CheckNoOpenBills(Bar);
        EXPECT_FALSE(Outcome.Done);
        EXPECT_EQ(Outcome.HasBar, Bar);
        EXPECT_EQ(Outcome.BarTitle, Bar ? "CLOSE ALL BILLS BEFORE Z READ" : "");
        EXPECT_EQ(Outcome.Box, "All bills must be closed before a Z read.");
        EXPECT_TRUE(Outcome.BoxFirst);
    }
}

} // namespace
