// The sale session's tenders on a store alone: the amounts the cash, cheque and card keys take,
// recording a tender and settling the bill, refused settlements, training bills, No Sale,
// cancelling partial tenders, the card reader's side of the bill and refunds.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <filesystem>
#include <memory>

namespace {

// Searches for a substring so the journal and box checks can look for one line or phrase without
// matching the whole text.
bool Contains(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

// Counts every match, overlapping ones included, because each search restarts one character past
// the last hit rather than past the whole match. The journal checks use it to prove that a line
// was written exactly once.
size_t Occurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

// Adds to the session fixture a function-key builder and a cash shortcut that goes straight to the
// tender, with no keypad and no dialogs in between.
class TSaleTenderTest : public TAnnsSessionTest {
protected:
    // Only the kind is set, which is all that PressTenderKey needs from the key in these tests;
    // the code and caption stay default.
    static TFunctionKey Key(TFunctionKeyKind AKind)
    {
        TFunctionKey Pressed;
        Pressed.Kind = AKind;
        return Pressed;
    }
    // The cash key's tender: recorded, and the bill settled when nothing is left to pay.
    TTenderResult TakeCash(double AAmount)
    {
        // The code, caption and method are passed as literals and the amount as given, so the
        // keypad entry plays no part in what is tendered.
        return Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(AAmount), "CASH");
    }
};

} // namespace

// OpenBill leaves a bill with 17.50 due, as the empty-entry case shows. A comma or spaces around
// the number still read as 12.50. Text, an over-large number, zero or a negative number is
// refused, and the tender kind named ("CHEQUE") appears in the bar title.
TEST_F(TSaleTenderTest, TheKeyedAmountIsTheEntryOrTheBalanceDue)
{
    OpenBill();
    struct TCase {
        const char *Entry;
        bool Taken;
        double Amount;
        const char *Title;
    };
    // The cases run in turn on the same bill. Only the keypad changes between them, and nothing is
    // tendered, because KeyedTenderAmount only reads the amount.
    for (const TCase &Case :
         {TCase{"", true, 17.50, ""}, TCase{"12,50", true, 12.50, ""},
          TCase{" 12.50 ", true, 12.50, ""}, TCase{"abc", false, 0, "INVALID CHEQUE AMOUNT"},
          TCase{"1e12", false, 0, "INVALID CHEQUE AMOUNT"},
          TCase{"0", false, 0, "ENTER A CHEQUE AMOUNT"},
          TCase{"-5", false, 0, "ENTER A CHEQUE AMOUNT"}}) {
        SCOPED_TRACE(Case.Entry);
        // Clearing first keeps each case's entry from running on after the previous case's entry,
        // since a refused entry stays on the keypad.
        TSaleArrange(Sale()).Keypad().Clear();
        TSaleArrange(Sale()).Keypad().Append(Case.Entry);
        Currency Keyed;
        // Keyed is filled only when Done. A taken entry also empties the keypad, and a refused one
        // stays there for the clerk to correct.
        const TSaleOutcome Outcome = Sale().Tenders().KeyedTenderAmount("CHEQUE", Keyed);
        EXPECT_EQ(Outcome.Done, Case.Taken);
        if (Case.Taken) {
            EXPECT_FALSE(Outcome.HasBar);
            EXPECT_EQ(Keyed, Amount(Case.Amount));
            EXPECT_EQ(Sale().Keypad().Text(), "");
        } else {
            // A refusal carries a title and an empty bar value, and the entry is left exactly as
            // it was keyed.
            ExpectBar(Outcome, Case.Title, "");
            EXPECT_EQ(Sale().Keypad().Text(), Case.Entry);
        }
    }

    // The till's own reader decides what an entry means.
    Sale().SetKeyedAmountReader([](const std::string &, Currency &AAmount) {
        // This reader ignores the text it is given and always yields 3.00. That shows
        // KeyedTenderAmount trusts whatever reader is installed rather than parsing the entry
        // itself.
        AAmount = Amount(3.00);
        return true;
    });
    // The keypad still holds "-5" from the last refused case, so the entry becomes "-5anything".
    // The reader ignores it either way, and the "CARD" kind goes through the same reader.
    TSaleArrange(Sale()).Keypad().Append("anything");
    Currency Keyed;
    EXPECT_TRUE(Sale().Tenders().KeyedTenderAmount("CARD", Keyed).Done);
    EXPECT_EQ(Keyed, Amount(3.00));
}

// Each case rewrites the bill's tenders so that Left is still due out of 17.50. The due is always
// what is left. The key asks for an amount only above 0.0040: 0.0041 asks, 0.0040 and 0.0030 do
// not. A bill with nothing left is refused with a box that is shown before the bar.
TEST_F(TSaleTenderTest, TheCashKeyAsksForMoreThanAFractionOfAPennyAndRefusesNothing)
{
    const int32_t BillId = OpenBill();
    struct TCase {
        double Left;
        bool Done;
        bool Ask;
    };
    for (const TCase &Case :
         {TCase{17.50, true, true}, TCase{0.0041, true, true}, TCase{0.0040, true, false},
          TCase{0.0030, true, false}, TCase{0.0, false, false}}) {
        SCOPED_TRACE(Case.Left);
        // Deleting the bill's tenders first means each case's paid amount is only the one row
        // added below, not a sum over the earlier cases.
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM bill_tenders WHERE bill_id=:p1;",
                              {BillId});
        // For example, a Left of 0.0041 records 17.4959 paid, so 0.0041 stays due.
        Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(17.50 - Case.Left));
        // The tender row goes into the store behind the session's back, so the bill has to be read
        // again before the session's balance can see it.
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        Currency Due;
        // Ask starts true so that a false result shows CashKeyDue cleared it, rather than the flag
        // simply keeping its starting value.
        bool Ask = true;
        const TSaleOutcome Outcome = Sale().Tenders().CashKeyDue(Due, Ask);
        EXPECT_EQ(Outcome.Done, Case.Done);
        if (Case.Done) {
            EXPECT_EQ(Due, Amount(Case.Left));
            EXPECT_EQ(Ask, Case.Ask);
        } else {
            ExpectBar(Outcome, "NOTHING TO PAY", "");
            EXPECT_EQ(Outcome.Box, "Nothing to pay.");
            EXPECT_TRUE(Outcome.BoxFirst);
        }
    }
}

TEST_F(TSaleTenderTest, ATenderNeedsABillWithItemsOutsideRefundMode)
{
    // Both checks must refuse with the same title. Only the ready check, which the cash key uses,
    // carries a box and shows it before the bar. CheckTender stays on the bar alone.
    const auto Check = [this](const char *ATitle, const char *ABox) {
        // For the no-bill case the box text is the argument passed in, so the caller chooses the
        // wording that asks for a bill.
        const TSaleOutcome Ready = Sale().Tenders().CheckReadyForPayment("Open a bill.");
        EXPECT_FALSE(Ready.Done);
        ExpectBar(Ready, ATitle, "");
        EXPECT_EQ(Ready.Box, ABox);
        EXPECT_TRUE(Ready.BoxFirst);
        const TSaleOutcome Tender = Sale().Tenders().CheckTender();
        EXPECT_FALSE(Tender.Done);
        ExpectBar(Tender, ATitle, "");
        EXPECT_TRUE(Tender.Box.empty());
    };
    Check("OPEN A BILL FIRST", "Open a bill.");
    // The bill is created and taken with no lines on it, which is the second state the checks must
    // refuse.
    Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    Check("THIS BILL HAS NO ITEMS", "This bill has no items.");

    OpenBill();
    EXPECT_TRUE(Sale().Tenders().CheckReadyForPayment("Open a bill.").Done);
    EXPECT_TRUE(Sale().Tenders().CheckTender().Done);
    // Once refund mode is on, even a bill with items is refused a tender, and the bar points the
    // clerk to cash or card.
    TSaleArrange(Sale()).Modes().Refund = true;
    ExpectBar(Sale().Tenders().CheckTender(), "REFUND MODE", "USE CASH OR CARD");
}

TEST_F(TSaleTenderTest, APartTenderLeavesABalanceAndTheRestSettlesTheBillWithChange)
{
    const int32_t BillId = OpenBill();
    // The display number is read before settling, because the settled bill leaves the session and
    // the sales note and journal checks need it afterwards.
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    // 10.00 of 17.50 leaves 7.50 due. A cash tender reports that the drawer opens even when it
    // only pays part of the bill.
    const TTenderResult Part = TakeCash(10.00);
    EXPECT_GT(Part.Taken.TenderId, 0);
    EXPECT_TRUE(Part.Taken.OpensDrawer);
    EXPECT_EQ(Part.Stage, tsBalanceDue);
    const TSaleOutcome &Due = Part.Outcome;
    EXPECT_FALSE(Due.Done);
    ExpectBar(Due, "BALANCE DUE", Money(Amount(7.50), "GBP"));
    EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));

    // TakeCash passes its own amount, so the keyed "5" is never read. It is still cleared once the
    // bill settles.
    TSaleArrange(Sale()).Keypad().Append("5");
    // 10.00 + 10.00 against 17.50 leaves a final balance of -2.50, and a negative balance is the
    // change owed.
    const TTenderResult Rest = TakeCash(10.00);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    ASSERT_EQ(Rest.Stage, tsSettled);
    EXPECT_EQ(Rest.Taken.FinalBalance, Amount(-2.50));
    const TSaleOutcome &Settled = Rest.Outcome;
    ASSERT_TRUE(Settled.Done);
    // The back office hears of a settled sale at once.
    EXPECT_TRUE(Settled.RequestSync);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    // The sales row's note is built from the display number, the clerk's name and the payment
    // caption in lower case, and exactly one such row is written.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales WHERE notes=:p1;",
                    {"Paid bill #" + std::to_string(DisplayNo) + " by Ann (cash)"}),
              1);
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED\r\n"));

    // RememberSettledBill keeps the display number and summary on show after the bill goes.
    // ForgetCompletedBill then drops the bill id but leaves the keypad as it was, as the "9"
    // shows.
    Sale().Tenders().RememberSettledBill();
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, DisplayNo);
    EXPECT_EQ(Sale().Bill().Summary.UserName, "Ann");
    EXPECT_TRUE(Sale().Tenders().PrintsKitchenAtCompletion());
    TSaleArrange(Sale()).Keypad().Append("9");
    Sale().Tenders().ForgetCompletedBill();
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Keypad().Text(), "9");

    struct TCase {
        double Balance;
        bool Printed;
        const char *Title;
        std::string Value;
        double Change;
    };
    // FinalizedOutcome maps a negative balance to CHANGE DUE with the amount, and zero to BILL
    // FINALISED. A receipt that failed adds " RECEIPT NOT PRINTED" to the value, or becomes the
    // whole value. CompletedChange becomes the change, or 0 when there is none.
    for (const TCase &Case : {TCase{-2.50, true, "CHANGE DUE", Money(Amount(2.50), "GBP"), 2.50},
                              TCase{-2.50, false, "CHANGE DUE",
                                    Money(Amount(2.50), "GBP") + " RECEIPT NOT PRINTED", 2.50},
                              TCase{0.0, true, "BILL FINALISED", "", 0.0},
                              TCase{0.0, false, "BILL FINALISED", "RECEIPT NOT PRINTED", 0.0}}) {
        SCOPED_TRACE(Case.Value);
        ExpectBar(Sale().Tenders().FinalizedOutcome(Amount(Case.Balance), Case.Printed), Case.Title,
                  Case.Value);
        EXPECT_EQ(Sale().Bill().CompletedChange, Amount(Case.Change));
    }
}

TEST_F(TSaleTenderTest, ASplitTenderIsOneCallPerKeyAndTheLastSettlesAndPrintsTheBill)
{
    const int32_t BillId = OpenBill();
    // Default preferences are enough here; the keys under test do not depend on any setting being
    // changed.
    const TAppPreferences Preferences;

    // A cheque for part, keyed on the keypad: no question, the balance left on the bar.
    Sale().Entry().KeyIn("10");
    TScriptedDialogs Cheque;
    // The keyed 10 is tendered against 17.50 with no question asked. The draw reports Context, and
    // the bar shows the 7.50 left.
    const TSaleDraw ChequeDone =
        Sale().Tenders().PressTenderKey(Key(fkCheque), Preferences, Cheque);
    EXPECT_TRUE(ChequeDone.Context);
    EXPECT_TRUE(Cheque.Asked.empty());
    EXPECT_TRUE(Cheque.Finished.empty());
    EXPECT_EQ(Cheque.Bars(),
              (std::vector<std::string>{"BALANCE DUE|" + Money(Amount(7.50), "GBP")}));
    EXPECT_EQ(Tenders(BillId), 1);
    EXPECT_EQ(Bill(BillId).Status, "OPEN");

    // The cash key asks for the cash handed over, then settles, opens the drawer and prints.
    TScriptedDialogs Cash;
    // The script answers the cash question with 20.00. With 10.00 already paid by cheque, 17.50 -
    // 30.00 gives the -12.50 final balance checked below.
    Cash.Cash(Amount(20.00));
    // The receipt is scripted to fail, so the change bar must carry the unprinted note.
    Cash.ReceiptPrints = false;
    Sale().Tenders().PressTenderKey(Key(fkCash), Preferences, Cash);
    EXPECT_EQ(Cash.Asked, (std::vector<std::string>{"cash tendered"}));
    EXPECT_EQ(Tenders(BillId), 2);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    ASSERT_EQ(Cash.Finished.size(), 1u);
    EXPECT_TRUE(Cash.Finished[0].OpenDrawer);
    // Settling also asks for a kitchen ticket, matching PrintsKitchenAtCompletion in the test
    // above.
    EXPECT_TRUE(Cash.Finished[0].KitchenTicket);
    EXPECT_EQ(Cash.Finished[0].FinalBalance, Amount(-12.50));
    EXPECT_EQ(Cash.Bars(), (std::vector<std::string>{"CHANGE DUE|" + Money(Amount(12.50), "GBP") +
                                                     " RECEIPT NOT PRINTED"}));
    // The settled bill left the session; its number and change stay on show.
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Bill().CompletedChange, Amount(12.50));
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED\r\n"));

    // With nothing on the bill, the cash key says so and asks nothing.
    TScriptedDialogs Nothing;
    // The settled bill has left the session, so this press meets a session with no bill. It asks
    // nothing and finishes nothing.
    Sale().Tenders().PressTenderKey(Key(fkCash), Preferences, Nothing);
    EXPECT_TRUE(Nothing.Asked.empty());
    EXPECT_TRUE(Nothing.Finished.empty());
}

TEST_F(TSaleTenderTest, ARefusedSettlementTakesItsTenderBackAndCorrectsTheJournal)
{
    struct TCase {
        const char *Name;
        std::function<void(int32_t)> Break;
        const char *Title;
        const char *Reason;
    };
    // Two ways to spoil the bill between the first part tender and the last one: its status
    // changed as though another till stored it, and the product's stock now forbidding the sale.
    const TCase Cases[] = {
        {"stored elsewhere",
         [this](int32_t ABillId) {
             // The status is written straight in SQL, so the session's copy of the bill still
             // looks open when the last tender arrives.
             Store().Sql().ExecSQL(TDbKind::dbSales,
                                   "UPDATE bills SET status='STORED' WHERE id=:p1;", {ABillId});
         },
         "BILL NOT SETTLED",
         "The bill could not be settled because it is no longer open or has no items."},
        {"out of stock",
         [this](int32_t) {
             // Stock deduction is switched on with zero stock and no negative stock allowed, so
             // the settling sale finds no Latte to take.
             Store().Sql().ExecSQL(TDbKind::dbCatalog,
                                   "UPDATE products SET deduct_stock_when_sold=1, "
                                   "allow_negative_stock=0, current_stock=0 WHERE id=:p1;",
                                   {FLatteId});
         },
         "OUT OF STOCK", "Out of stock: Latte"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = OpenBill();
        const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
        // The first 10.00 is taken before the bill is spoiled, so only the settlement that the
        // second tender triggers can fail.
        TakeCash(10.00);
        Case.Break(BillId);
        // This 10.00 would clear the remaining 7.50. It is refused, and the refusal is a warning
        // box shown after the bar rather than before it.
        const TTenderResult Rest = TakeCash(10.00);
        EXPECT_EQ(Rest.Stage, tsKeptOpen);
        EXPECT_EQ(Rest.Taken.TenderId, 0);
        const TSaleOutcome &Outcome = Rest.Outcome;
        EXPECT_FALSE(Outcome.Done);
        EXPECT_FALSE(Outcome.RequestSync);
        ExpectBar(Outcome, Case.Title, Case.Reason);
        EXPECT_EQ(Outcome.Box, Case.Reason);
        EXPECT_EQ(Outcome.BoxKind, sbWarning);
        EXPECT_FALSE(Outcome.BoxFirst);
        EXPECT_EQ(Outcome.JournalEvent,
                  "BILL NOT SETTLED | Bill " + DisplayNo + " | " + Case.Reason);
        // The earlier part stays; the last tender goes, and the journal keeps its block.
        EXPECT_EQ(Tenders(BillId), 1);
        EXPECT_EQ(SalesOfBill(BillId), 0);
        EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));
        // The journal still holds the bill's block header, written as "BILL", the display number,
        // two spaces and a bar; the refusal adds a correcting line rather than removing that
        // block.
        EXPECT_TRUE(Contains(Journal(), "BILL " + DisplayNo + "  |"));
        // A settlement note is left in the data directory while a settlement is underway. Zero
        // means the refused settlement cleared its note.
        EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);
        // Stock deduction is turned back off so the next bill, and any later case, is not refused
        // for stock.
        Store().Sql().ExecSQL(TDbKind::dbCatalog,
                              "UPDATE products SET deduct_stock_when_sold=0 WHERE id=:p1;",
                              {FLatteId});
        // The refused bill is still current, so it is dropped to let the next OpenBill start a
        // fresh one.
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleTenderTest, AJournalThatCannotBeWrittenTakesTheTenderBack)
{
    const int32_t BillId = OpenBill();
    // A directory is created where the day's journal file would go, so writing the journal fails
    // when the bill tries to settle.
    std::filesystem::create_directories(FDir->Path() + "sales/2024-03-05.txt");
    // 20.00 would settle the 17.50 bill. Because the journal refused it, the tender is taken back,
    // no journal event is returned, and the bill stays open.
    const TTenderResult Taken = TakeCash(20.00);
    EXPECT_EQ(Taken.Stage, tsKeptOpen);
    const TSaleOutcome &Outcome = Taken.Outcome;
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.JournalEvent.empty());
    EXPECT_EQ(Outcome.BarTitle, "JOURNAL NOT WRITTEN");
    // rfind from position 0 is a starts-with test. The box begins with fixed wording and then
    // carries the cause of the failed write.
    EXPECT_TRUE(Outcome.Box.rfind("The sales journal could not be written, so the bill was not "
                                  "settled: ",
                                  0) == 0)
        << Outcome.Box;
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Bill(BillId).Status, "OPEN");
}

TEST_F(TSaleTenderTest, ATraineesBillIsThrownAwayInsteadOfPaid)
{
    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    // With no bill open, discarding reports that the bill has no items rather than that there is
    // no bill.
    ExpectBar(Sale().Tenders().DiscardTrainingBill("Cash"), "THIS BILL HAS NO ITEMS", "");
    const int32_t BillId = OpenBill();
    // Subtotal discount mode is switched on so the test can see that discarding the bill switches
    // it off.
    TSaleArrange(Sale()).Modes().SubtotalDiscount = true;
    // A trainee's bill is deleted rather than paid. Bill(BillId).Id reading 0 means the store no
    // longer has it, and no sales row is written.
    const TSaleOutcome Outcome = Sale().Tenders().DiscardTrainingBill("Cheque");
    EXPECT_TRUE(Outcome.Done);
    // The caption passed in appears upper-cased after "TRAINING", and the bar says the tender was
    // not recorded.
    ExpectBar(Outcome, "TRAINING CHEQUE", "NOT RECORDED");
    EXPECT_EQ(Bill(BillId).Id, 0);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 0);
}

TEST_F(TSaleTenderTest, NoSaleFollowsTheClerksRightAndIsJournalled)
{
    struct TCase {
        const char *Type;
        bool Allowed;
        const char *Title;
        const char *Value;
        const char *Box;
    };
    // The cases run in order against one journal. Only the standard clerk with the right completes
    // a No Sale and opens the drawer. The trainee's No Sale shows a bar but is not Done.
    for (const TCase &Case : {TCase{"STANDARD", false, "NO SALE NOT ALLOWED", "",
                                    "This clerk is not allowed to use No Sale."},
                              TCase{"TRAINEE", true, "TRAINING NO SALE", "DRAWER NOT OPENED", ""},
                              TCase{"STANDARD", true, "NO SALE", "", ""}}) {
        SCOPED_TRACE(Case.Title);
        TSaleArrange(Sale()).Clerk().UserType = Case.Type;
        // Both the clerk's type and the No Sale right are set on each pass, so each case is
        // decided by its own values alone.
        TSaleArrange(Sale()).Clerk().AllowNoSale = Case.Allowed;
        const TSaleOutcome Outcome = Sale().Tenders().NoSale();
        EXPECT_EQ(Outcome.Done, std::string(Case.Title) == "NO SALE");
        ExpectBar(Outcome, Case.Title, Case.Value);
        EXPECT_EQ(Outcome.Box, Case.Box);
        // Only the No Sale itself opens the drawer.
        EXPECT_EQ(Outcome.OpenDrawer, Outcome.Done);
    }
    // After all three presses the journal holds this No Sale line exactly once, from the one
    // allowed press.
    EXPECT_EQ(Occurrences(Journal(), "|  NO SALE  |"), 1u);
}

TEST_F(TSaleTenderTest, OnlyAPartlyPaidBillHasATenderToCancel)
{
    Currency Paid;
    // With no bill, and then with a bill that has nothing paid, there is no partial tender to
    // cancel, and both are refused the same way.
    ExpectBar(Sale().Tenders().PartialTenderToCancel(Paid), "NO PARTIAL TENDER TO CANCEL", "");
    const int32_t BillId = OpenBill();
    ExpectBar(Sale().Tenders().PartialTenderToCancel(Paid), "NO PARTIAL TENDER TO CANCEL", "");
    TakeCash(10.00);
    // After a 10.00 part payment the check passes and reports the amount paid, which the cancel
    // later names.
    ASSERT_TRUE(Sale().Tenders().PartialTenderToCancel(Paid).Done);
    EXPECT_EQ(Paid, Amount(10.00));
    // First refund mode is on with no price query, then refund mode is off with a price query
    // running. Either mode alone refuses the cancel.
    for (const bool Refund : {true, false}) {
        TSaleArrange(Sale()).Modes().Refund = Refund;
        TSaleArrange(Sale()).PriceQuery().Active = !Refund;
        ExpectBar(Sale().Tenders().CheckCancelTenderMode(),
                  "FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    }
    // With both modes off the mode check passes.
    TSaleArrange(Sale()).PriceQuery().Active = false;
    EXPECT_TRUE(Sale().Tenders().CheckCancelTenderMode().Done);

    // A keypad entry and subtotal discount mode are set so the test can see that cancelling clears
    // both.
    TSaleArrange(Sale()).Keypad().Append("5");
    TSaleArrange(Sale()).Modes().SubtotalDiscount = true;
    const TSaleOutcome Outcome = Sale().Tenders().CancelPartialTender(Paid);
    ExpectBar(Outcome, "TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    // The journal line names the display number and the amount cancelled, formatted as money.
    EXPECT_TRUE(Contains(Journal(), "PARTIAL TENDER CANCELLED | Bill " +
                                        std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                        " | " + Money(Amount(10.00), "GBP")));
}

TEST_F(TSaleTenderTest, TheCardReadersTenderSettlesOnlyAnExactBalance)
{
    // With no bill the reader check refuses with the same title the tender checks use.
    EXPECT_EQ(Sale().CardPayments().CheckCardReaderBill().BarTitle, "OPEN A BILL FIRST");
    const int32_t BillId = OpenBill(10.00);
    EXPECT_TRUE(Sale().CardPayments().CheckCardReaderBill().Done);
    EXPECT_TRUE(Sale().CardPayments().CheckCardReaderStock().Done);

    struct TCase {
        double Recorded;
        bool Done;
        const char *Title;
    };
    for (const TCase &Case :
         {TCase{4.00, false, "SUMUP PAYMENT RECORDED"},
          TCase{12.00, false, "SUMUP OVERPAYMENT - BILL OPEN"}, TCase{10.0030, true, ""}}) {
        SCOPED_TRACE(Case.Recorded);
        // The bill's tenders are deleted on each pass so only this case's card row counts toward
        // the balance.
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM bill_tenders WHERE bill_id=:p1;",
                              {BillId});
        Store().Sales().AddBillTender(BillId, "TENDER_SUMUP_CARD", "SUMUP CARD",
                                      Amount(Case.Recorded));
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        // A "4" is keyed on each pass to show that only a part payment clears the keypad.
        TSaleArrange(Sale()).Keypad().Append("4");
        Currency Final;
        const TSaleOutcome Outcome =
            Sale().CardPayments().CardReaderBalance(Amount(Case.Recorded), Final);
        EXPECT_EQ(Outcome.Done, Case.Done);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        EXPECT_EQ(Final, Amount(10.00 - Case.Recorded));
        // Only a part payment starts the next entry afresh.
        EXPECT_EQ(Sale().Keypad().Text().empty(), Case.Recorded == 4.00);
        TSaleArrange(Sale()).Keypad().Clear();
    }

    // This settles the last case's bill, with the -0.0030 balance left by that case. The reference
    // is passed through as given, and the cleaning function returns its text unchanged.
    const TSaleOutcome Settled = Sale().CardPayments().SettleCardReaderBill(
        "ZLKW-1-AB", Amount(-0.0030), [](const std::string &AText) { return AText; });
    ASSERT_TRUE(Settled.Done);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED | SUMUP VERIFIED"));
    // The method given here replaces the payment method in the summary kept on show.
    Sale().Tenders().RememberSettledBill("CARD");
    EXPECT_EQ(Sale().Bill().Summary.PaymentMethod, "CARD");

    // A store that refuses the sale keeps the bill, and its words reach the clerk cleaned.
    Sale().CurrentBill().ForgetBill();
    const int32_t Refused = OpenBill(10.00);
    // A temporary trigger makes every insert into sales abort with the message, so local
    // finalisation fails after the card payment was taken.
    Store().Sql().ExecDirect(TDbKind::dbSales,
                             "CREATE TEMP TRIGGER refuse_sale BEFORE INSERT ON sales "
                             "BEGIN SELECT RAISE(ABORT, 'Disk full.'); END;");
    const TSaleOutcome Failed = Sale().CardPayments().SettleCardReaderBill(
        "ZLKW-2-CD", Currency(), [](const std::string &AText) { return "[" + AText + "]"; });
    EXPECT_FALSE(Failed.Done);
    ExpectBar(Failed, "SUMUP PAID - BILL OPEN", "LOCAL FINALISATION FAILED");
    EXPECT_EQ(Failed.BoxKind, sbError);
    EXPECT_TRUE(Contains(Failed.Box, "[Disk full.]")) << Failed.Box;
    EXPECT_EQ(Bill(Refused).Status, "OPEN");
    // The journal still holds only the earlier finalised line, because the failed settlement wrote
    // none of its own.
    EXPECT_EQ(Occurrences(Journal(), "BILL FINALISED | SUMUP VERIFIED"), 1u);
}

// The provider's name is upper-cased into the title, and the bill is left open. Refund mode
// decides whether the box speaks of a payment or a refund. An unsupported provider turns the
// warning into an error.
TEST_F(TSaleTenderTest, AProviderWithoutItsConnectorSendsNothing)
{
    struct TCase {
        bool Refund;
        bool Unsupported;
        TSaleBoxKind Kind;
        const char *Part;
    };
    for (const TCase &Case : {TCase{false, false, sbWarning, "No card payment was sent"},
                              TCase{true, false, sbWarning, "No card refund was sent"},
                              TCase{false, true, sbError, "is not supported by this till"}}) {
        SCOPED_TRACE(Case.Part);
        TSaleArrange(Sale()).Modes().Refund = Case.Refund;
        const TSaleOutcome Outcome =
            Sale().CardPayments().CardProviderUnavailable("Worldpay", Case.Unsupported);
        EXPECT_FALSE(Outcome.Done);
        ExpectBar(Outcome, "WORLDPAY NOT AVAILABLE", "BILL LEFT OPEN");
        EXPECT_EQ(Outcome.BoxKind, Case.Kind);
        EXPECT_TRUE(Contains(Outcome.Box, Case.Part)) << Outcome.Box;
    }
}

TEST_F(TSaleTenderTest, EachCheckKeepsRefundModeShut)
{
    struct TCase {
        const char *Name;
        std::function<void()> Arrange;
        const char *Title;
        const char *Value;
        const char *Box;
    };
    // Each case sets up one obstacle. The clerk is reset to a standard one with refunds allowed,
    // except in the "no right" case, so the expected refusal is the check that case trips.
    const TCase Cases[] = {
        {"a trainee", [this] { TSaleArrange(Sale()).Clerk().UserType = "TRAINEE"; },
         "REFUNDS DISABLED", "TRAINING MODE", "Refunds are unavailable in training mode."},
        {"no right", [] {}, "REFUND NOT ALLOWED", "", "This clerk is not allowed to use refunds."},
        {"a price query", [this] { TSaleArrange(Sale()).PriceQuery().Active = true; },
         "PRICE QUERY ACTIVE", "PRESS CANCEL", ""},
        {"refund mode", [this] { TSaleArrange(Sale()).Modes().Refund = true; },
         "REFUND MODE ACTIVE", "SELECT ITEMS", ""},
        {"a bill with lines", [this] { OpenBill(); }, "FINISH CURRENT BILL FIRST", "",
         "Complete or cancel the current sale before starting a refund."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSaleArrange(Sale()).Clerk().UserType = "STANDARD";
        // The right comes from the case name, which is why "no right" needs no arrangement of its
        // own.
        TSaleArrange(Sale()).Clerk().AllowRefunds = std::string(Case.Name) != "no right";
        Case.Arrange();
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome = Sale().Refunds().PressRefund(Dialogs).Outcome;
        // A refused refund draws nothing.
        EXPECT_TRUE(Dialogs.Drawn.empty());
        EXPECT_FALSE(Outcome.Done);
        ExpectBar(Outcome, Case.Title, Case.Value);
        EXPECT_EQ(Outcome.Box, Case.Box);
        // Price query mode, refund mode and the bill are reset after each case, so a later case
        // meets only its own obstacle.
        TSaleArrange(Sale()).PriceQuery().Active = false;
        TSaleArrange(Sale()).Modes().Refund = false;
        Sale().CurrentBill().ForgetBill();
    }
    // The refund is refused for a bill with a pending booking arrival, with a box and no bar.
    CreateBookingArrivals();
    TSaleArrange(Sale()).Clerk().AllowRefunds = true;
    const int32_t Booked = Sale().CurrentBill().CreateBill();
    AddArrival(Booked, "PENDING");
    Sale().CurrentBill().TakeBill(Booked);
    TScriptedDialogs Dialogs;
    const TSaleOutcome Outcome = Sale().Refunds().PressRefund(Dialogs).Outcome;
    EXPECT_FALSE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_TRUE(Contains(Outcome.Box, "Finish this booking bill")) << Outcome.Box;
}

TEST_F(TSaleTenderTest, ARefundIsMarkedRungUpSettledAndLeavesItsTotalOnShow)
{
    TSaleArrange(Sale()).Clerk().AllowRefunds = true;
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    // A keyed "3" shows that starting refund mode clears the entry.
    TSaleArrange(Sale()).Keypad().Append("3");
    // The refund key's checks let the empty bill on show through, and refund mode goes on it.
    TScriptedDialogs Started;
    Sale().Refunds().PressRefund(Started);
    ASSERT_FALSE(Started.Drawn.empty());
    ExpectBar(Started.Drawn.back().Outcome, "REFUND MODE", "SELECT ITEMS");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    // Starting the refund writes the refund marker into the bill's notes.
    EXPECT_EQ(Bill(BillId).Notes, REFUND_BILL_NOTES);
    // The mark goes on once.
    EXPECT_TRUE(Sale().Refunds().MarkBillForRefund());

    const TSaleOutcome Empty = Sale().Refunds().CheckRefundReady();
    ExpectBar(Empty, "THIS REFUND HAS NO ITEMS", "");
    EXPECT_EQ(Empty.Box, "This refund has no items.");
    // Two lattes at 3.00 make a refund of 6.00, the total that the finish bar shows as negative.
    Add(BillId, FLatteId, 2, 3.00);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_TRUE(Sale().Refunds().CheckRefundReady().Done);

    // The refund is journalled before the settlement is made, and both calls are given the same
    // method and reason.
    Sale().Refunds().JournalRefund("CHEQUE", "Faulty");
    // The caption "CHEQUE" appears in the sales note in lower case, after the clerk's name and
    // before the reason.
    const TSaleOutcome Settled = Sale().Refunds().SettleRefund("CHEQUE", "CHEQUE", "Faulty");
    ASSERT_TRUE(Settled.Done);
    EXPECT_TRUE(Settled.RequestSync);
    // Only a cash refund opens the drawer.
    EXPECT_FALSE(Settled.OpenDrawer);
    EXPECT_EQ(Bill(BillId).Status, "REFUND");
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    // FinishRefund leaves refund mode and drops the bill, and keeps the display number and the
    // refund total on show.
    const TSaleOutcome Finished = Sale().Refunds().FinishRefund();
    ExpectBar(Finished, "REFUND COMPLETE", "-" + Money(Amount(6.00), "GBP"));
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, DisplayNo);
    EXPECT_EQ(Sale().Bill().CompletedRefundTotal, Amount(6.00));
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM sales WHERE notes=:p1;",
              {"Refund bill #" + std::to_string(DisplayNo) + " by Ann (cheque) reason: Faulty"}),
        1);
    // With the bill gone, the ready check refuses without a bar.
    EXPECT_FALSE(Sale().Refunds().CheckRefundReady().Done);
    EXPECT_FALSE(Sale().Refunds().CheckRefundReady().HasBar);
}

TEST_F(TSaleTenderTest, ARefusedRefundStaysInRefundModeAndACancelledOneClosesItsBill)
{
    TSaleArrange(Sale()).Clerk().AllowRefunds = true;
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    // StartRefund runs on the empty bill, and the latte is added after it.
    ASSERT_TRUE(Sale().Refunds().StartRefund().Done);
    Add(BillId, FLatteId, 1, 3.00);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
    // The bill is closed as another till would close it, with the given reason as its note; the 9
    // is passed as given.
    Store().Sales().CloseBillWithReason(BillId, 9, "Other till", "Closed elsewhere");
    const std::string Reason =
        "The refund could not be settled because the bill is no longer open or has no items.";
    const TSaleOutcome Refused = Sale().Refunds().SettleRefund("CASH", "Cash", "Faulty");
    EXPECT_FALSE(Refused.Done);
    EXPECT_FALSE(Refused.OpenDrawer);
    EXPECT_FALSE(Refused.RequestSync);
    ExpectBar(Refused, "REFUND NOT SETTLED", Reason);
    EXPECT_EQ(Refused.Box, Reason);
    EXPECT_EQ(Refused.JournalEvent, "REFUND NOT SETTLED | Bill " + DisplayNo + " | " + Reason);
    // A refused refund keeps refund mode and the current bill, so the clerk can still cancel it.
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, BillId);

    // Cancelling closes an open refund bill only, and lets the register go.
    const int32_t Open = Sale().CurrentBill().CreateBill();
    // The first bill is already closed and the second is new and open. Cancelling works on both,
    // but only the open one is closed, as its note below shows.
    for (const int32_t Id : {BillId, Open}) {
        SCOPED_TRACE(Id);
        TSaleArrange(Sale()).Modes().Refund = true;
        Sale().CurrentBill().TakeBill(Id);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        // The register is held and a leftover refund total is set, to show that cancelling clears
        // both.
        TSaleArrange(Sale()).Register().Held = true;
        TSaleArrange(Sale()).Bill().CompletedRefundTotal = Amount(1.00);
        ExpectBar(Sale().Refunds().CancelRefund(), "REFUND CANCELLED", "");
        EXPECT_FALSE(Sale().Modes().Refund);
        EXPECT_EQ(Sale().Bill().Id, 0);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Bill().CompletedRefundTotal, Currency());
    }
    // The already-closed bill keeps the other till's note, and only the open bill gets "REFUND
    // CANCELLED".
    EXPECT_EQ(Bill(BillId).Notes, "Closed elsewhere");
    EXPECT_EQ(Bill(Open).Notes, "REFUND CANCELLED");
    // With no refund under way, cancelling is not Done.
    EXPECT_FALSE(Sale().Refunds().CancelRefund().Done);
}

// The cleanup at start closes only bills marked for refund that are still open, and leaves the
// ordinary open bill alone. Its journal line carries the negative total of 2 × 3.00.
TEST_F(TSaleTenderTest, AnUnsettledRefundIsCancelledAtStartWithAJournalLine)
{
    const int32_t Refund = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Refund));
    Add(Refund, FLatteId, 2, 3.00);
    const int32_t Sale2 = NewBill();
    Add(Sale2, FLatteId, 1, 3.00);
    Sale().Refunds().CancelUnsettledRefunds();
    EXPECT_EQ(Bill(Refund).Status, "CLOSED");
    EXPECT_EQ(Bill(Sale2).Status, "OPEN");
    EXPECT_TRUE(Contains(Journal(), "REFUND CANCELLED AT START | Bill " +
                                        std::to_string(Bill(Refund).DisplayBillNo) + " | -" +
                                        Money(Amount(6.00), "GBP") +
                                        " | Not settled before the till stopped"));
    // A second run finds nothing to close and writes no second line.
    Sale().Refunds().CancelUnsettledRefunds();
    EXPECT_EQ(Occurrences(Journal(), "REFUND CANCELLED AT START"), 1u);
}
