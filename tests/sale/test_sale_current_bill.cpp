// The bill on show on a store alone: the view the screen draws from, how the register rows are
// brought up to date, starting a bill to ring onto, keeping a bill open, the totals shown and
// the bar over a bill drawn afresh.
#include "uSaleBillsFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <string>
#include <vector>

namespace {

class TSaleCurrentBillTest : public TSaleBillsTest {
protected:
    // The bill made current and read, as the open-bills key leaves it.
    void ShowBill(int32_t ABillId)
    {
        // TakeBill only names the bill to show, and ReloadBill then reads it from the store. The
        // expectation makes every test using this helper fail at once if the store holds no such
        // bill, since a failed read returns false and leaves no bill (see the last test).
        Sale().CurrentBill().TakeBill(ABillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
    }
    // Closed from another till while this one shows it.
    void CloseElsewhere(int32_t ABillId)
    {
        // Closes the bill through the store, out of the session's hands. The session sees the
        // change only on its next read or EnsureBill, which is how these tests imitate a second
        // till.
        Store().Sales().CloseBillWithReason(ABillId, 9, "Other till", "Closed elsewhere");
    }
};

// Ann's clocked session with a latte to sell, its bills at ten pounds.
class TCurrentBillAnnsTest : public TAnnsSessionTest {
protected:
    // Forwards to the base fixture's OpenBill so calls here may omit the price; the ten-pound
    // default is used unless a test passes one, as the later-day bill does with 1.20.
    int32_t OpenBill(double APrice = 10.00) { return TAnnsSessionTest::OpenBill(APrice); }
};

// Ann's session with bills opened empty and products rung up on them.
class TCurrentBillReadTest : public TSaleBillsTest {
protected:
    // Rings the button up on the current bill through the shared helper and returns the id of the
    // line it made, which the read test later selects by hand.
    int32_t RingUp(const TPosActionButton &AButton)
    {
        return RingUpAndSelect(Sale(), AButton, Preferences());
    }
};

TEST_F(TSaleCurrentBillTest, TheViewHoldsWhatTheScreenDrawsOfTheBill)
{
    // With no bill on show, the view still fills every field: header "No bill", an empty context,
    // a zero total from Currency() and the READY bar.
    TBillView View = Sale().CurrentBill().View();
    EXPECT_FALSE(View.HasBill);
    EXPECT_FALSE(View.Open);
    EXPECT_EQ(View.Header, "No bill");
    EXPECT_EQ(View.Context, "");
    EXPECT_EQ(View.Totals.Total, "Total  " + Money(Currency(), "GBP"));
    ExpectBar(View.Bar, "READY", "");

    // AddLine rings onto the current bill, so a bill must be opened first; the 5.00 total checked
    // below is what AddLine(2.0) adds in this fixture.
    Sale().CurrentBill().OpenNewBill();
    AddLine(2.0);
    // Keyed entry text takes the context line, which outranks change or balance (see the
    // context-line test).
    Sale().Entry().KeyIn("12");
    View = Sale().CurrentBill().View();
    EXPECT_TRUE(View.HasBill);
    EXPECT_TRUE(View.Open);
    EXPECT_EQ(View.Header, "Bill " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    EXPECT_EQ(View.Context, "Entry  12");
    EXPECT_EQ(View.Totals.Total, "Total  " + Money(Amount(5.00), "GBP"));
    // An open bill on show with a clerk signed on carries no bar at all.
    EXPECT_FALSE(View.Bar.HasBar);

    // A bill closed meanwhile is still on show, but its lines may no longer change.
    CloseElsewhere(Sale().Bill().Id);
    // Closing elsewhere is invisible until this read; after it HasBill stays true while Open turns
    // false.
    Sale().CurrentBill().ReloadBill();
    View = Sale().CurrentBill().View();
    EXPECT_TRUE(View.HasBill);
    EXPECT_FALSE(View.Open);
}

TEST_F(TSaleCurrentBillTest, StartingABillKeepsTheOneThatServesOrOpensANewOne)
{
    // Lines says whether a line is rung up before starting; Kept expects the same bill id
    // afterwards; Drawn expects StartBill to report a bill drawn afresh.
    struct TCase {
        const char *Name;
        TBillOpening Opening;
        bool Lines;
        bool ClosedElsewhere;
        bool Kept;
        bool Drawn;
    };
    // An empty bill serves the new-bill key and is kept, yet is still drawn. A rung-up one is
    // replaced. Keep-open keeps a rung-up bill undrawn unless it was closed elsewhere, when a new
    // one is drawn.
    const TCase Cases[] = {
        {"new-bill key on an empty bill", boNewBill, false, false, true, true},
        {"new-bill key on a rung-up bill", boNewBill, true, false, false, true},
        {"kept open while rung up", boKeepOpen, true, false, true, false},
        {"kept open but closed elsewhere", boKeepOpen, true, true, false, true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Forgetting first means OpenNewBill finds no bill on show and opens a new one, rather
        // than reusing the previous case's empty bill.
        Sale().CurrentBill().ForgetBill();
        Sale().CurrentBill().OpenNewBill();
        const int32_t First = Sale().Bill().Id;
        if (Case.Lines)
            AddLine(1.0);
        if (Case.ClosedElsewhere)
            CloseElsewhere(First);
        // The rows of the bill before are held, as after a sale.
        Sale().CurrentBill().Refresh(brHold);

        // StartBill must release the held rows exactly when it draws a bill, which the check on
        // Held two lines down pins.
        const TSaleDraw Draw = Sale().CurrentBill().StartBill(Case.Opening);
        EXPECT_EQ(Sale().Bill().Id == First, Case.Kept);
        EXPECT_EQ(Draw.Bill, Case.Drawn);
        // A bill drawn afresh releases the held rows.
        EXPECT_EQ(Sale().Register().Held, !Case.Drawn);
        // Only a bill opened here gets the NEW BILL OPENED bar with its display number; a kept
        // bill gets none.
        if (Case.Kept)
            EXPECT_FALSE(Draw.Outcome.HasBar);
        else
            ExpectBar(Draw.Outcome, "NEW BILL OPENED",
                      "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
        // Whichever path was taken, the bill left current is OPEN in the store.
        EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
    }
}

TEST_F(TSaleCurrentBillTest, RefreshingTheRegisterHoldsReleasesOrReadsTheBillAgain)
{
    // Each Refresh mode is checked in turn: brHold holds the rows, brRows rebuilds them from the
    // bill as last read, brRelease unholds and keeps the selection, and brRead reads the store
    // again and clears the selection.
    const int32_t TeaId = AddProduct(Item("Tea"));
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    Sale().CurrentBill().Refresh(brHold);
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);

    // A line added in the store shows only once the bill is read again.
    Add(Sale().Bill().Id, TeaId, 1.0, 1.80);
    // Still one row: brRows works from the bill in memory, so the tea added in the store stays
    // unseen.
    Sale().CurrentBill().Refresh(brRows);
    EXPECT_EQ(Sale().Register().Rows.size(), 1u);
    Sale().CurrentBill().Refresh(brRelease);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().Rows.size(), 1u);
    // The selection left by AddLine survives a release.
    EXPECT_NE(Sale().Register().SelectedLineId, 0);
    Sale().CurrentBill().Refresh(brRead);
    // Only the fresh read brings in the tea (two rows) and drops the selected line to 0.
    EXPECT_EQ(Sale().Register().Rows.size(), 2u);
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);

    // Without a bill, rows held after a sale stay held whatever is read.
    Sale().CurrentBill().Refresh(brHold);
    Sale().CurrentBill().ForgetBill();
    // With no bill to read, the held two rows and the Held flag are left untouched.
    Sale().CurrentBill().Refresh(brRead);
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().Rows.size(), 2u);
}

TEST_F(TSaleCurrentBillTest, EnsureBillReplacesABillFinishedElsewhere)
{
    // Opening from no bill reports the new bill's display number in the bar.
    const TSaleOutcome Opened = Sale().CurrentBill().OpenNewBill();
    ExpectBar(Opened, "NEW BILL OPENED",
              "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    const int32_t First = Sale().Bill().Id;
    // While the bill is still open in the store EnsureBill keeps it and asks for no redraw.
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srNone);
    EXPECT_EQ(Sale().Bill().Id, First);
    CloseElsewhere(First);
    // Once it is closed elsewhere EnsureBill opens another, OPEN in the store, and asks for the
    // register to be redrawn.
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srRegister);
    EXPECT_NE(Sale().Bill().Id, First);
    EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
}

TEST_F(TSaleCurrentBillTest, TotalsFollowTheModeAndThePaidAmount)
{
    struct TCase {
        double Paid;
        bool Shown;
    };
    // The cases put the cut-off for showing Paid at half a penny on each side: 0.005 and -0.005
    // show, while 0.004 and no tender at all leave it empty.
    const TCase Cases[] = {{0.005, true}, {0.004, false}, {-0.005, true}, {0.0, false}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Paid);
        // Each case takes a new bill holding one 2.50 item, so tenders never pile up across cases.
        const int32_t BillId = NewBill();
        Add(BillId, FProductId, 1.0, 2.50);
        if (Case.Paid > 0) {
            ASSERT_NE(
                Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(Case.Paid)), 0);
        } else if (Case.Paid < 0) {
            // No store call takes a tender below 0; the row is written as it would be stored.
            Store().Sql().ExecSQL(SALES,
                                  "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, "
                                  "amount) VALUES (:p1, 'TENDER_CASH', 'Cash', :p2);",
                                  {BillId, Amount(Case.Paid)});
        }
        ShowBill(BillId);
        // The summary must carry the tender exactly before the shown text is judged; a zero case
        // adds no tender and reads 0.
        ASSERT_EQ(Sale().Bill().Summary.PaidAmount, Amount(Case.Paid));
        EXPECT_EQ(Sale().CurrentBill().Totals().Paid,
                  Case.Shown ? "Paid  " + Money(Amount(Case.Paid), "GBP") : "");
    }
    // After the loop the bill on show is the last case's, with nothing paid.
    const TPosBillSummary Bill = Sale().Bill().Summary;
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  " + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Tax, "VAT  " + Money(Bill.Tax, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Bill.Total, "GBP"));

    // Refund mode relabels the total "Refund", negates total and subtotal, and hides Paid.
    Sale().Entry().SetRefundMode(true);
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Refund  -" + Money(Bill.Total, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Subtotal, "Subtotal  -" + Money(Bill.Subtotal, "GBP"));
    EXPECT_EQ(Sale().CurrentBill().Totals().Paid, "");

    // Refund mode is session state, so it is turned off before the no-bill check; a forgotten bill
    // totals zero.
    Sale().Entry().SetRefundMode(false);
    Sale().CurrentBill().ForgetBill();
    EXPECT_EQ(Sale().CurrentBill().Totals().Total, "Total  " + Money(Currency(), "GBP"));
}

TEST_F(TSaleCurrentBillTest, TheBarOverABillDrawnAfreshSaysWhoMustSignOnOrThatTheTillIsReady)
{
    // The bar shows only when no bill is on show or no clerk is signed on; the Staff reset raises
    // it even over the open bill.
    ExpectBar(Sale().CurrentBill().View().Bar, "READY", "");
    Sale().CurrentBill().OpenNewBill();
    EXPECT_FALSE(Sale().CurrentBill().View().Bar.HasBar);
    Sale().Staff().Reset();
    ExpectBar(Sale().CurrentBill().View().Bar, "CLERK NOT SIGNED ON", "");
}

TEST_F(TSaleCurrentBillTest, RegisterRowsShowLinesAddOnsAndDiscounts)
{
    // The number format makes the add-on quantity 1.5 print as "1,5" in the expected rows.
    Sale().Start(TNumberFormat{",", ","});
    // Two burgers at 1.25 with one and a half cheeses each at 0.50: 4.00 before 10% off the
    // line (0.40), then 10% off what is left of the bill (0.36).
    const int32_t BurgerId = AddProduct(Item("Burger"));
    const int32_t CheeseId = AddModifier(Item("Cheese"), 0.50);
    // The empty bill yields a single rrEmpty "No items" row with no line ids.
    const int32_t Empty = NewBill();
    const int32_t Discounted = NewBill();
    const int32_t BurgerLine = Add(Discounted, BurgerId, 2.0, 1.25);
    Store().Sales().AddModifierToBillLine(BurgerLine, CheeseId, 1.5);
    ASSERT_TRUE(Store().Sales().ApplyLineDiscount(BurgerLine, 10.0, "10% Discount"));
    ASSERT_TRUE(Store().Sales().ApplyBillDiscount(Discounted, 10.0, "Staff"));
    ShowBill(Discounted);
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    ASSERT_EQ(Sale().Bill().Lines[0].Modifiers.size(), 1u);
    const int32_t CheeseLine = Sale().Bill().Lines[0].Modifiers[0].Id;
    // 2 × 1.25 = 2.50 plus 2 × 1.5 × 0.50 = 1.50 makes 4.00; less 0.40 gives 3.60, less 0.36 gives
    // 3.24.
    ASSERT_EQ(Sale().Bill().Summary.Total, Amount(3.24));
    const std::string LineDiscount = "-" + Money(Amount(0.40), "GBP");
    const std::string BillDiscount = "-" + Money(Amount(0.36), "GBP");

    struct TRow {
        std::string Left;
        std::string Right;
        TRegisterRowKind Kind;
        int32_t LineId;
        int32_t ModifierLineId;
    };
    struct TCase {
        int32_t BillId;
        bool Refund;
        std::vector<TRow> Expected;
        const char *Why;
    };
    // The burger row's 3.60 is the 4.00 less its line discount. Add-on and line-discount rows
    // carry the burger's line id, only the add-on row has a modifier line id, and the bill
    // discount row has neither. Refund mode puts a minus only on the product and add-on amounts.
    const TCase Cases[] = {
        {Empty, false, {{"No items", "", rrEmpty, 0, 0}}, "an empty bill"},
        {Discounted,
         false,
         {{"2  Burger", Money(Amount(3.60), "GBP"), rrProduct, BurgerLine, 0},
          {"    1,5  Cheese", Money(Amount(1.50), "GBP"), rrModifier, BurgerLine, CheeseLine},
          {"    10% Discount", LineDiscount, rrDiscount, BurgerLine, 0},
          {"    Staff", BillDiscount, rrDiscount, 0, 0}},
         "a discounted line with an add-on and a bill discount"},
        {Discounted,
         true,
         {{"2  Burger", "-" + Money(Amount(3.60), "GBP"), rrProduct, BurgerLine, 0},
          {"    1,5  Cheese", "-" + Money(Amount(1.50), "GBP"), rrModifier, BurgerLine, CheeseLine},
          {"    10% Discount", LineDiscount, rrDiscount, BurgerLine, 0},
          {"    Staff", BillDiscount, rrDiscount, 0, 0}},
         "refund mode"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        // Refund mode is set before the read so the rows are built under it; it stays set after
        // the loop.
        Sale().Entry().SetRefundMode(Case.Refund);
        ShowBill(Case.BillId);
        // ShowBill reads the bill, and brRows then rebuilds the register rows from that read.
        Sale().CurrentBill().Refresh(brRows);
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

TEST_F(TCurrentBillAnnsTest, ACompletedBillStaysOnTheRegisterUntilReleased)
{
    // A bill of the day before: the day's display numbers start again, the bill numbers go on.
    OpenBill();
    // The clock moves on before the second bill, so its display number restarts while the bill
    // number carries on; the assertion below needs the two to differ.
    FClock.Now = {2024, 3, 6, 10, 0, 0, 0, 3};
    OpenBill(1.20);
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    ASSERT_NE(DisplayNo, Sale().Bill().Summary.BillNo);
    // Holding keeps the one latte row on the register through the settlement steps that follow.
    Sale().CurrentBill().HoldRegister();
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);

    // After settlement the header names the sold bill until another bill opens.
    Sale().CurrentBill().RememberCompletedBill();
    Sale().CurrentBill().RememberChange(Amount(0.80));
    Sale().CurrentBill().ForgetBill();
    EXPECT_EQ(Sale().CurrentBill().BillHeaderText(),
              "Bill " + std::to_string(DisplayNo) + " complete");
    EXPECT_EQ(Sale().CurrentBill().View().Context, "Change  " + Money(Amount(0.80), "GBP"));
    EXPECT_EQ(RegisterRowDescriptionText(Sale().Register().Rows[0]), "1  Latte");
    // Releasing drops the memory of the completed bill too, so header and context return to their
    // no-bill values.
    Sale().CurrentBill().ReleaseRegister();
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().CurrentBill().BillHeaderText(), "No bill");
    EXPECT_EQ(Sale().CurrentBill().View().Context, "");
}

TEST_F(TSaleCurrentBillTest, ContextLineShowsEntryChangeOrRemainingBalance)
{
    struct TCase {
        const char *Keypad;
        bool HasBill;
        double Total;
        double Paid;
        bool Deposit;
        std::string Expected;
    };
    // Keyed "12" shows as entry. A one-space entry with 20 paid on 15 shows 5 change. Nothing
    // keyed with 5 paid shows 10 remaining. 15.004 paid is within half a penny and shows nothing,
    // as does nothing paid. A deposit tender over the total shows a deposit credit, and no bill
    // shows nothing.
    const TCase Cases[] = {
        {"12", true, 15.0, 20.0, false, "Entry  12"},
        {" ", true, 15.0, 20.0, false, "Change  " + Money(Amount(5.0), "GBP")},
        {"", true, 15.0, 5.0, false, "Remaining  " + Money(Amount(10.0), "GBP")},
        {"", true, 15.0, 15.004, false, ""},
        {"", true, 15.0, 0.0, false, ""},
        {"", true, 15.0, 20.0, true, "Deposit credit  " + Money(Amount(5.0), "GBP")},
        {"", false, 15.0, 20.0, false, ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Keypad) + "/" + std::to_string(Case.Paid));
        // Forgetting each time makes the last case truly bill-less instead of showing the previous
        // case's bill.
        Sale().CurrentBill().ForgetBill();
        if (Case.HasBill) {
            const int32_t BillId = NewBill();
            Add(BillId, FProductId, 1.0, Case.Total);
            if (Case.Paid > 0) {
                ASSERT_NE(Store().Sales().AddBillTender(
                              BillId, Case.Deposit ? "TENDER_BOOKING_DEPOSIT" : "TENDER_CASH",
                              Case.Deposit ? "Deposit" : "Cash", Amount(Case.Paid)),
                          0);
            }
            ShowBill(BillId);
        }
        // Clearing first stops one case's keyed text from running into the next.
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn(Case.Keypad);
        EXPECT_EQ(Sale().CurrentBill().View().Context, Case.Expected);
    }
}

TEST_F(TCurrentBillAnnsTest, ARegisterClickSelectsItsLineOrAddOnButNeverAHeldRow)
{
    // One latte with an add-on and a line discount: its row, its add-on's and its discount's.
    const int32_t BillId = OpenBill();
    const int32_t LineId = Sale().Bill().Lines.front().Id;
    Store().Sales().AddModifierToBillLine(LineId, AddModifier(Item("Syrup")), 1.0);
    ASSERT_TRUE(Store().Sales().ApplyLineDiscount(LineId, 10.0, "10% Discount"));
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const int32_t AddOnId = Sale().Bill().Lines.front().Modifiers.front().Id;
    Sale().CurrentBill().Refresh(brRows);
    ASSERT_EQ(Sale().Register().Rows.size(), 3u);
    EXPECT_EQ(Sale().Register().Rows[0].Kind, rrProduct);
    EXPECT_EQ(Sale().Register().Rows[1].Kind, rrModifier);
    EXPECT_EQ(Sale().Register().Rows[2].Kind, rrDiscount);
    struct TCase {
        int Row;
        bool Held;
        int32_t Line;
        int32_t AddOn;
    };
    // Rows 0 and 2 select the line alone, row 1 also selects its add-on, and rows 3 and -1 are out
    // of range; a held register ignores clicks.
    for (const TCase &Case :
         {TCase{0, false, LineId, 0}, TCase{1, false, LineId, AddOnId}, TCase{2, false, LineId, 0},
          TCase{3, false, 0, 0}, TCase{-1, false, 0, 0}, TCase{1, true, 0, 0}}) {
        SCOPED_TRACE(Case.Row);
        // A selection that matches no row is seeded first, so a click that selects nothing shows
        // as clearing it to 0 rather than leaving it be.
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
    // A line selected alone lights its product and discount rows but not the add-on's. Selecting
    // the add-on lights only its row, an unknown add-on id lights none, and a held register lights
    // none. Indexes 3 and -1 are never selected.
    for (const TShown &Case : {TShown{LineId, 0, false, {true, false, true}},
                               TShown{LineId, AddOnId, false, {false, true, false}},
                               TShown{LineId, AddOnId + 1, false, {false, false, false}},
                               TShown{0, 0, false, {false, false, false}},
                               TShown{LineId, 0, true, {false, false, false}}}) {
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

    EXPECT_EQ(Sale().Register().RowOfLine(LineId), 0);
    EXPECT_EQ(Sale().Register().RowOfLine(LineId + 1), -1);
    EXPECT_EQ(Sale().Register().RowOfLine(0), -1);
    // An add-on row never stands for its line: without the line's own row, its discount's does.
    TRegisterView WithoutLineRow = Sale().Register();
    WithoutLineRow.Rows.erase(WithoutLineRow.Rows.begin());
    // With the product row gone, the add-on row now sits at 0 and is skipped, so the discount row
    // at 1 is returned.
    EXPECT_EQ(WithoutLineRow.RowOfLine(LineId), 1);

    // A held register keeps its rows; released, they are the bill's own again.
    OpenBill();
    Sale().CurrentBill().HoldRows(true);
    Sale().CurrentBill().RefreshBillRows();
    EXPECT_EQ(Sale().Register().Rows.size(), 3u);
    Sale().CurrentBill().HoldRows(false);
    Sale().CurrentBill().RefreshBillRows();
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_EQ(Sale().Register().Rows.front().Kind, rrProduct);
    EXPECT_NE(Sale().Bill().Id, BillId);

    // Without a bill nothing is selected.
    Sale().CurrentBill().HoldRows(false);
    Sale().CurrentBill().ForgetBill();
    Sale().CurrentBill().SelectRegisterRow(0);
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
}

TEST_F(TCurrentBillReadTest, TheCurrentBillIsReadFromTheStoreAndForgottenOnlyInTheSession)
{
    // RequireOpenBill answers with a bar while no bill is on show, and reports Done once an open
    // one is.
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    ExpectBar(Sale().CurrentBill().RequireOpenBill(), "OPEN A BILL FIRST", "");
    // Without a bill on show there is none to reuse: the new-bill key opens one.
    const TSaleOutcome Opened = Sale().CurrentBill().OpenNewBill();
    const int32_t BillId = Sale().Bill().Id;
    ExpectBar(Opened, "NEW BILL OPENED", "BILL " + std::to_string(Bill(BillId).DisplayBillNo));

    EXPECT_TRUE(Sale().CurrentBill().BillIsOpen());
    EXPECT_TRUE(Sale().CurrentBill().RequireOpenBill().Done);
    EXPECT_EQ(Bill(BillId).UserId, 7);
    // An open bill without lines is the one a new bill reuses.
    EXPECT_FALSE(Sale().CurrentBill().OpenNewBill().HasBar);
    EXPECT_EQ(Sale().Bill().Id, BillId);
    // Still open in the store, it is kept.
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srNone);
    EXPECT_EQ(Sale().Bill().Id, BillId);

    // RingUp returns the new line's id; the balance due is the latte's 3.20, and the line is
    // selected on the open bill.
    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.20));
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(3.20));
    EXPECT_TRUE(Sale().CurrentBill().SelectedLineIsOnOpenBill());
    // Rung up, it is reused no more: the new-bill key opens another.
    const TSaleOutcome Another = Sale().CurrentBill().OpenNewBill();
    ExpectBar(Another, "NEW BILL OPENED",
              "BILL " + std::to_string(Sale().Bill().Summary.DisplayBillNo));
    EXPECT_NE(Sale().Bill().Id, BillId);
    // TakeBill switches back without reading, and the selection set by hand is then cleared by the
    // reload below.
    Sale().CurrentBill().TakeBill(BillId);
    Sale().CurrentBill().SelectLine(LineId, 0);

    // The selection goes with a fresh read.
    EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    Sale().CurrentBill().SelectLine(LineId, 0);

    Sale().Entry().KeyIn("5");
    // ForgetBill(true) keeps the keyed "5" while clearing the selection and the balance; the plain
    // form two lines on empties the keypad. Neither touches the store, where the bill stays OPEN.
    Sale().CurrentBill().ForgetBill(true);
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Keypad().Text(), "5");
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Currency());
    EXPECT_EQ(Bill(BillId).Status, "OPEN");
    Sale().CurrentBill().TakeBill(BillId);
    Sale().CurrentBill().ForgetBill();
    EXPECT_TRUE(Sale().Keypad().Empty());

    // A bill closed in the store is not the current bill any more: another opens in its place.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    // A cancelled bill counts as closed: EnsureBill replaces it and asks for a redraw.
    Store().Sales().CancelOpenBill(BillId, 7, "Ann", "CANCEL ORDER");
    EXPECT_EQ(Sale().CurrentBill().EnsureBill().Redraw, srRegister);
    EXPECT_NE(Sale().Bill().Id, BillId);
    // Reading the cancelled bill back still succeeds, but BillIsOpen is false.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_FALSE(Sale().CurrentBill().BillIsOpen());
    // A read of an id the store lacks fails and leaves no bill on show.
    Sale().CurrentBill().TakeBill(BillId + 100);
    EXPECT_FALSE(Sale().CurrentBill().ReloadBill());
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
}

} // namespace
