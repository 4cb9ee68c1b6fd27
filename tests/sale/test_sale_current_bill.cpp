// The bill on show on a store alone: the view the screen draws from, how the register rows are
// brought up to date, starting a bill to ring onto, keeping a bill open, the totals shown and
// the bar over a bill drawn afresh.
#include "uSaleArrange.h"
#include "uSaleBillsFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSalesStore.h"

#include <string>

namespace {

class TSaleCurrentBillTest : public TSaleBillsTest {};

TEST_F(TSaleCurrentBillTest, TheViewHoldsWhatTheScreenDrawsOfTheBill)
{
    TBillView View = Sale().CurrentBill().View();
    EXPECT_FALSE(View.HasBill);
    EXPECT_FALSE(View.Open);
    EXPECT_EQ(View.Header, "No bill");
    EXPECT_EQ(View.Context, "");
    EXPECT_EQ(View.Totals.Total, "Total  " + Money(Currency(), "GBP"));
    ExpectBar(View.Bar, "READY", "");

    Sale().CurrentBill().OpenNewBill();
    AddLine(2.0);
    TSaleArrange(Sale()).Keypad().Append("12");
    View = Sale().CurrentBill().View();
    EXPECT_TRUE(View.HasBill);
    EXPECT_TRUE(View.Open);
    EXPECT_EQ(View.Header, "Bill " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    EXPECT_EQ(View.Context, "Entry  12");
    EXPECT_EQ(View.Totals.Total, "Total  " + Money(Amount(5.00), "GBP"));
    EXPECT_FALSE(View.Bar.HasBar);

    // A bill parked meanwhile is still on show, but its lines may no longer change.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;",
                          {Sale().Bill().Id});
    Sale().CurrentBill().ReloadBill();
    View = Sale().CurrentBill().View();
    EXPECT_TRUE(View.HasBill);
    EXPECT_FALSE(View.Open);
}

TEST_F(TSaleCurrentBillTest, StartingABillKeepsTheOneThatServesOrOpensANewOne)
{
    struct TCase {
        const char *Name;
        TBillOpening Opening;
        bool Lines;
        bool StoredElsewhere;
        bool Kept;
        bool Drawn;
    };
    const TCase Cases[] = {
        {"new-bill key on an empty bill", boNewBill, false, false, true, true},
        {"new-bill key on a rung-up bill", boNewBill, true, false, false, true},
        {"kept open while rung up", boKeepOpen, true, false, true, false},
        {"kept open but stored elsewhere", boKeepOpen, true, true, false, true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sale().CurrentBill().ForgetBill();
        Sale().CurrentBill().OpenNewBill();
        const int32_t First = Sale().Bill().Id;
        if (Case.Lines)
            AddLine(1.0);
        if (Case.StoredElsewhere)
            Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;", {First});
        // The rows of the bill before are held, as after a sale.
        Sale().CurrentBill().Refresh(brHold);

        const TSaleDraw Draw = Sale().CurrentBill().StartBill(Case.Opening);
        EXPECT_EQ(Sale().Bill().Id == First, Case.Kept);
        EXPECT_EQ(Draw.Bill, Case.Drawn);
        // A bill drawn afresh releases the held rows.
        EXPECT_EQ(Sale().Register().Held, !Case.Drawn);
        if (Case.Kept)
            EXPECT_FALSE(Draw.Outcome.HasBar);
        else
            ExpectBar(Draw.Outcome, "NEW BILL OPENED",
                      "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
        EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
    }
}

TEST_F(TSaleCurrentBillTest, RefreshingTheRegisterHoldsReleasesOrReadsTheBillAgain)
{
    const int32_t TeaId = AddProduct(Item("Tea"));
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    Sale().CurrentBill().Refresh(brHold);
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);

    // A line added in the store shows only once the bill is read again.
    Add(Sale().Bill().Id, TeaId, 1.0, 1.80);
    Sale().CurrentBill().Refresh(brRows);
    EXPECT_EQ(Sale().Register().Rows.size(), 1u);
    Sale().CurrentBill().Refresh(brRelease);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_NE(Sale().Register().SelectedLineId, 0);
    Sale().CurrentBill().Refresh(brRead);
    EXPECT_EQ(Sale().Register().Rows.size(), 2u);
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);

    // Without a bill, rows held after a sale stay held whatever is read.
    Sale().CurrentBill().Refresh(brHold);
    Sale().CurrentBill().ForgetBill();
    Sale().CurrentBill().Refresh(brRead);
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().Rows.size(), 2u);
}

TEST_F(TSaleCurrentBillTest, EnsureBillReplacesABillFinishedElsewhere)
{
    const TSaleOutcome Opened = Sale().CurrentBill().OpenNewBill();
    ExpectBar(Opened, "NEW BILL OPENED",
              "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    const int32_t First = Sale().Bill().Id;
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srNone);
    EXPECT_EQ(Sale().Bill().Id, First);
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;", {First});
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srRegister);
    EXPECT_NE(Sale().Bill().Id, First);
    EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
}

TEST_F(TSaleCurrentBillTest, TotalsFollowTheModeAndThePaidAmount)
{
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    struct TCase {
        double Paid;
        bool Shown;
    };
    const TCase Cases[] = {{0.005, true}, {0.004, false}, {-0.005, true}, {0.0, false}};
    for (const TCase &Case : Cases) {
        TSaleArrange(Sale()).Bill().Summary.PaidAmount = Amount(Case.Paid);
        EXPECT_EQ(Sale().CurrentBill().Totals().Paid,
                  Case.Shown ? "Paid  " + Money(Amount(Case.Paid), "GBP") : "")
            << Case.Paid;
    }
    const TPosBillSummary Bill = Sale().Bill().Summary;
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  " + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Tax, "VAT  " + Money(Bill.Tax, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Bill.Total, "GBP"));

    TSaleArrange(Sale()).Modes().Refund = true;
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Refund  -" + Money(Bill.Total, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  -" + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Paid, "");

    TSaleArrange(Sale()).Modes().Refund = false;
    Sale().CurrentBill().ForgetBill();
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Currency(), "GBP"));
}

TEST_F(TSaleCurrentBillTest, TheBarOverABillDrawnAfreshSaysWhoMustSignOnOrThatTheTillIsReady)
{
    ExpectBar(Sale().CurrentBill().ShownBillBar(), "READY", "");
    Sale().CurrentBill().OpenNewBill();
    EXPECT_FALSE(Sale().CurrentBill().ShownBillBar().HasBar);
    TSaleArrange(Sale()).Clerk().Clear();
    ExpectBar(Sale().CurrentBill().ShownBillBar(), "CLERK NOT SIGNED ON", "");
}

} // namespace
