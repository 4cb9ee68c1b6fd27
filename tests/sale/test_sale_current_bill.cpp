// The bill on show on a store alone: the view the screen draws from, how the register rows are
// brought up to date, starting a bill to ring onto, keeping a bill open, the totals shown and
// the bar over a bill drawn afresh.
#include "uSaleArrange.h"
#include "uSaleBillsFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <string>
#include <vector>

namespace {

class TSaleCurrentBillTest : public TSaleBillsTest {};

// Ann's clocked session with a latte to sell, its bills at ten pounds.
class TCurrentBillAnnsTest : public TAnnsSessionTest {
protected:
    int32_t OpenBill(double APrice = 10.00) { return TAnnsSessionTest::OpenBill(APrice); }
};

// Ann's session with bills opened empty and products rung up on them.
class TCurrentBillReadTest : public TSaleBillsTest {
protected:
    int32_t OpenBill() { return OpenCurrentBill(Sale()); }
    int32_t RingUp(const TPosActionButton &AButton)
    {
        return RingUpAndSelect(Sale(), AButton, Preferences());
    }
};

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
    Sale().Entry().KeyIn("12");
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

    Sale().Entry().SetRefundMode(true);
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Refund  -" + Money(Bill.Total, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  -" + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Paid, "");

    Sale().Entry().SetRefundMode(false);
    Sale().CurrentBill().ForgetBill();
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Currency(), "GBP"));
}

TEST_F(TSaleCurrentBillTest, TheBarOverABillDrawnAfreshSaysWhoMustSignOnOrThatTheTillIsReady)
{
    ExpectBar(Sale().CurrentBill().ShownBillBar(), "READY", "");
    Sale().CurrentBill().OpenNewBill();
    EXPECT_FALSE(Sale().CurrentBill().ShownBillBar().HasBar);
    Sale().Staff().Reset();
    ExpectBar(Sale().CurrentBill().ShownBillBar(), "CLERK NOT SIGNED ON", "");
}

TEST_F(TSaleCurrentBillTest, RegisterRowsShowLinesAddOnsAndDiscounts)
{
    Sale().Start(TNumberFormat{",", ","});
    const std::string Discount = "-" + Money(Amount(0.30), "GBP");
    TPosBillLine Burger;
    Burger.Id = 11;
    Burger.ProductId = 5;
    Burger.ProductName = "Burger";
    Burger.Qty = 2.0;
    Burger.LineTotal = Amount(2.70);
    Burger.DiscountAmount = Amount(0.30);
    Burger.DiscountCaption = "10% Discount";
    TPosBillLineModifier Cheese;
    Cheese.Id = 21;
    Cheese.ModifierName = "Cheese";
    Cheese.Qty = 1.5;
    Cheese.LineTotal = Amount(0.75);
    Burger.Modifiers = {Cheese};
    TPosBillSummary Bill;
    Bill.Id = 3;
    Bill.DiscountAmount = Amount(0.30);
    Bill.DiscountCaption = "Staff";
    Bill.Total = Amount(2.40);

    struct TRow {
        std::string Left;
        std::string Right;
        TRegisterRowKind Kind;
        int32_t LineId;
        int32_t ModifierLineId;
    };
    struct TCase {
        TPosBillLineArray Lines;
        bool Refund;
        std::vector<TRow> Expected;
        const char *Why;
    };
    const TCase Cases[] = {
        {{}, false, {{"No items", "", rrEmpty, 0, 0}}, "an empty bill"},
        {{Burger},
         false,
         {{"2  Burger", Money(Amount(2.70), "GBP"), rrProduct, 11, 0},
          {"    1,5  Cheese", Money(Amount(0.75), "GBP"), rrModifier, 11, 21},
          {"    10% Discount", Discount, rrDiscount, 11, 0},
          {"    Staff", Discount, rrDiscount, 0, 0}},
         "a discounted line with an add-on and a bill discount"},
        {{Burger},
         true,
         {{"2  Burger", "-" + Money(Amount(2.70), "GBP"), rrProduct, 11, 0},
          {"    1,5  Cheese", "-" + Money(Amount(0.75), "GBP"), rrModifier, 11, 21},
          {"    10% Discount", Discount, rrDiscount, 11, 0},
          {"    Staff", Discount, rrDiscount, 0, 0}},
         "refund mode"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        Sale().Entry().SetRefundMode(Case.Refund);
        TSaleArrange(Sale()).Bill().Summary = Case.Lines.empty() ? TPosBillSummary() : Bill;
        TSaleArrange(Sale()).Bill().Id = TSaleArrange(Sale()).Bill().Summary.Id;
        TSaleArrange(Sale()).Bill().Lines = Case.Lines;
        Sale().CurrentBill().BuildBillRows();
        const TRegisterRowArray &Rows = Sale().Register().Rows;
        ASSERT_EQ(Rows.size(), Case.Expected.size());
        for (size_t Row = 0; Row < Rows.size(); ++Row) {
            const TRow &Want = Case.Expected[Row];
            EXPECT_EQ(RegisterRowDescriptionText(Rows[Row]), Want.Left);
            EXPECT_EQ(Rows[Row].Col2, Want.Right);
            EXPECT_EQ(Rows[Row].Kind, Want.Kind);
            EXPECT_EQ(Rows[Row].BillLineId, Want.LineId);
            EXPECT_EQ(Rows[Row].ModifierLineId, Want.ModifierLineId);
        }
    }
}

TEST_F(TSaleCurrentBillTest, ACompletedBillStaysOnTheRegisterUntilReleased)
{
    TPosBillLine Tea;
    Tea.Id = 7;
    Tea.ProductName = "Tea";
    Tea.Qty = 1.0;
    Tea.LineTotal = Amount(1.20);
    TSaleArrange(Sale()).Bill().Id = 9;
    TSaleArrange(Sale()).Bill().Summary.Id = 9;
    TSaleArrange(Sale()).Bill().Summary.BillNo = 40;
    TSaleArrange(Sale()).Bill().Summary.DisplayBillNo = 4;
    TSaleArrange(Sale()).Bill().Lines = {Tea};
    Sale().CurrentBill().HoldRegister();
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);

    // After settlement the header names the sold bill until another bill opens.
    Sale().CurrentBill().RememberCompletedBill();
    Sale().CurrentBill().RememberChange(Amount(0.80));
    Sale().CurrentBill().ForgetBill();
    EXPECT_EQ(Sale().CurrentBill().BillHeaderText(), "Bill 4 complete");
    EXPECT_EQ(Sale().CurrentBill().ContextText(), "Change  " + Money(Amount(0.80), "GBP"));
    EXPECT_EQ(RegisterRowDescriptionText(Sale().Register().Rows[0]), "1  Tea");
    Sale().CurrentBill().ReleaseRegister();
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().CurrentBill().BillHeaderText(), "No bill");
    EXPECT_EQ(Sale().CurrentBill().ContextText(), "");
}

TEST_F(TSaleCurrentBillTest, ContextLineShowsEntryChangeOrRemainingBalance)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Admin", false);
    struct TCase {
        const char *Keypad;
        int32_t BillId;
        double Total;
        double Paid;
        double Deposit;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"12", BillId, 15.0, 20.0, 0.0, "Entry  12"},
        {" ", BillId, 15.0, 20.0, 0.0, "Change  " + Money(Amount(5.0), "GBP")},
        {"", BillId, 15.0, 5.0, 0.0, "Remaining  " + Money(Amount(10.0), "GBP")},
        {"", BillId, 15.0, 15.004, 0.0, ""},
        {"", BillId, 15.0, 0.0, 0.0, ""},
        {"", BillId, 15.0, 20.0, 20.0, "Deposit credit  " + Money(Amount(5.0), "GBP")},
        {"", 0, 15.0, 20.0, 0.0, ""},
    };
    for (const TCase &Case : Cases) {
        if (Case.Deposit > 0)
            Store().Sql().ExecSQL(TDbKind::dbSales,
                                  "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, "
                                  "amount) VALUES (:p1, 'TENDER_BOOKING_DEPOSIT', 'Deposit', :p2);",
                                  {BillId, Amount(Case.Deposit)});
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn(Case.Keypad);
        TPosBillSummary Bill;
        Bill.Id = Case.BillId;
        Bill.Total = Amount(Case.Total);
        Bill.PaidAmount = Amount(Case.Paid);
        Bill.BalanceDue = Bill.Total - Bill.PaidAmount;
        TSaleArrange(Sale()).Bill().Id = Bill.Id;
        TSaleArrange(Sale()).Bill().Summary = Bill;
        EXPECT_EQ(Sale().CurrentBill().ContextText(), Case.Expected) << Case.Keypad << Case.Paid;
    }
}

TEST_F(TCurrentBillAnnsTest, ARegisterClickSelectsItsLineOrAddOnButNeverAHeldRow)
{
    OpenBill();
    TSaleArrange(Sale()).Register().Rows = {TRegisterRow{}, TRegisterRow{}, TRegisterRow{}};
    TSaleArrange(Sale()).Register().Rows[0].Kind = rrProduct;
    TSaleArrange(Sale()).Register().Rows[0].BillLineId = 41;
    TSaleArrange(Sale()).Register().Rows[1].Kind = rrModifier;
    TSaleArrange(Sale()).Register().Rows[1].BillLineId = 41;
    TSaleArrange(Sale()).Register().Rows[1].ModifierLineId = 7;
    TSaleArrange(Sale()).Register().Rows[2].Kind = rrDiscount;
    TSaleArrange(Sale()).Register().Rows[2].BillLineId = 41;
    struct TCase {
        int Row;
        bool Held;
        int32_t Line;
        int32_t AddOn;
    };
    for (const TCase &Case :
         {TCase{0, false, 41, 0}, TCase{1, false, 41, 7}, TCase{2, false, 41, 0},
          TCase{3, false, 0, 0}, TCase{-1, false, 0, 0}, TCase{1, true, 0, 0}}) {
        SCOPED_TRACE(Case.Row);
        Sale().CurrentBill().SelectLine(99, 98);
        Sale().CurrentBill().HoldRows(Case.Held);
        Sale().CurrentBill().SelectRegisterRow(Case.Row);
        EXPECT_EQ(Sale().Register().SelectedLineId, Case.Line);
        EXPECT_EQ(Sale().Register().SelectedModifierLineId, Case.AddOn);
    }
    // The rows shown as selected: the line's own row, or the add-on's; never a held row.
    struct TShown {
        int32_t Line;
        int32_t AddOn;
        bool Held;
        std::vector<bool> Rows;
    };
    for (const TShown &Case :
         {TShown{41, 0, false, {true, false, true}}, TShown{41, 7, false, {false, true, false}},
          TShown{41, 8, false, {false, false, false}}, TShown{0, 0, false, {false, false, false}},
          TShown{41, 0, true, {false, false, false}}}) {
        SCOPED_TRACE(std::to_string(Case.Line) + "/" + std::to_string(Case.AddOn));
        Sale().CurrentBill().SelectLine(Case.Line, Case.AddOn);
        Sale().CurrentBill().HoldRows(Case.Held);
        for (int Row = 0; Row < 3; ++Row)
            EXPECT_EQ(Sale().Register().RowSelected(Row), Case.Rows[static_cast<size_t>(Row)])
                << Row;
        EXPECT_FALSE(Sale().Register().RowSelected(3));
        EXPECT_FALSE(Sale().Register().RowSelected(-1));
    }
    Sale().CurrentBill().HoldRows(false);

    EXPECT_EQ(Sale().Register().RowOfLine(41), 0);
    EXPECT_EQ(Sale().Register().RowOfLine(42), -1);
    EXPECT_EQ(Sale().Register().RowOfLine(0), -1);
    // An add-on row never stands for its line.
    TSaleArrange(Sale()).Register().Rows.erase(TSaleArrange(Sale()).Register().Rows.begin());
    EXPECT_EQ(Sale().Register().RowOfLine(41), 1);

    // A held register keeps its rows; released, they are the bill's own again.
    Sale().CurrentBill().HoldRows(true);
    Sale().CurrentBill().RefreshBillRows();
    EXPECT_EQ(Sale().Register().Rows.size(), 2u);
    Sale().CurrentBill().HoldRows(false);
    Sale().CurrentBill().RefreshBillRows();
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_EQ(Sale().Register().Rows.front().Kind, rrProduct);

    // Without a bill nothing is selected.
    Sale().CurrentBill().HoldRows(false);
    Sale().CurrentBill().ForgetBill();
    Sale().CurrentBill().SelectRegisterRow(0);
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
}

TEST_F(TCurrentBillReadTest, TheCurrentBillIsReadFromTheStoreAndForgottenOnlyInTheSession)
{
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    ExpectBar(Sale().CurrentBill().RequireOpenBill(), "OPEN A BILL FIRST", "");
    EXPECT_EQ(Sale().CurrentBill().EmptyOpenBillId(), 0);

    const int32_t BillId = OpenBill();
    EXPECT_TRUE(Sale().CurrentBill().BillIsOpen());
    EXPECT_TRUE(Sale().CurrentBill().RequireOpenBill().Done);
    EXPECT_EQ(Bill(BillId).UserId, 7);
    // An open bill without lines is the one a new bill reuses.
    EXPECT_EQ(Sale().CurrentBill().EmptyOpenBillId(), BillId);
    EXPECT_TRUE(Sale().CurrentBill().CurrentBillStillOpen());

    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.20));
    EXPECT_EQ(Sale().CurrentBill().EmptyOpenBillId(), 0);
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(3.20));
    EXPECT_TRUE(Sale().CurrentBill().SelectedLineIsOnOpenBill());

    // The selection goes with a fresh read.
    EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    Sale().CurrentBill().SelectLine(LineId, 0);

    Sale().Entry().KeyIn("5");
    Sale().CurrentBill().ForgetBill(true);
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Keypad().Text(), "5");
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Currency());
    EXPECT_EQ(Bill(BillId).Status, "OPEN");
    Sale().CurrentBill().TakeBill(BillId);
    Sale().CurrentBill().ForgetBill();
    EXPECT_TRUE(Sale().Keypad().Empty());

    // A bill closed in the store is not the current bill any more.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    Store().Sales().CancelOpenBill(BillId, 7, "Ann", "CANCEL ORDER");
    EXPECT_FALSE(Sale().CurrentBill().CurrentBillStillOpen());
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_FALSE(Sale().CurrentBill().BillIsOpen());
    Sale().CurrentBill().TakeBill(BillId + 100);
    EXPECT_FALSE(Sale().CurrentBill().ReloadBill());
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
}

} // namespace
