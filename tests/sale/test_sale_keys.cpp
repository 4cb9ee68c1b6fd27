// The cancel key in the sale session on a store alone: the bill closed once confirmed, its rows
// held, and a trainee's bill dropped.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <string>

namespace {

class TSaleKeysTest : public TAnnsSessionTest {};

} // namespace

TEST_F(TSaleKeysTest, TheCancelKeyClosesTheBillOnceConfirmedAndHoldsItsRowsButDropsATraineesBill)
{
    const int32_t BillId = OpenBill();
    {
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(false);
        EXPECT_FALSE(Sale().Tables().PressCancelBill(Dialogs).Outcome.HasBar);
        EXPECT_EQ(Sale().Bill().Id, BillId);
        EXPECT_EQ(Bill(BillId).Status, "OPEN");
    }
    TScriptedDialogs Dialogs;
    Dialogs.Confirm(true);
    const TSaleDraw Cancelled = Sale().Tables().PressCancelBill(Dialogs);
    ExpectBar(Cancelled.Outcome, "ORDER CANCELLED", "");
    EXPECT_TRUE(Cancelled.Rows && Cancelled.Header && Cancelled.Context);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_FALSE(Sale().Register().Rows.empty());
    EXPECT_NE(Bill(BillId).Status, "OPEN");

    TScriptedDialogs Unasked;
    ExpectBar(Sale().Tables().PressCancelBill(Unasked).Outcome, "OPEN A BILL FIRST", "");
    EXPECT_TRUE(Unasked.Asked.empty());

    // A bill opened on screen releases the held rows.
    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    OpenBill();
    Sale().CurrentBill().ReleaseRegister();
    TScriptedDialogs Trainee;
    Trainee.Confirm(true);
    const TSaleDraw Discarded = Sale().Tables().PressCancelBill(Trainee);
    ExpectBar(Discarded.Outcome, "TRAINING ORDER DISCARDED", "");
    EXPECT_TRUE(Discarded.Totals);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().Bill().Id, 0);
}
