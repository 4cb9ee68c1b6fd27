// Tenders in the sale session on a store alone: where the cash, quick-cash and cheque keys go
// from each state of the bill and the modes, the amounts they take, recording a tender and
// settling the bill (a split tender pressed whole), refused settlements, training bills, the
// drawer, No Sale, cancelling a partial tender and amounts in minor units.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

bool Contains(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

size_t TenderOccurrences(const std::string &AText, const std::string &APart)
{
    size_t Count = 0;
    for (size_t At = AText.find(APart); At != std::string::npos; At = AText.find(APart, At + 1))
        ++Count;
    return Count;
}

class TSaleTenderTest : public TAnnsSessionTest {
protected:
    static TFunctionKey Key(TFunctionKeyKind AKind)
    {
        TFunctionKey Pressed;
        Pressed.Kind = AKind;
        return Pressed;
    }
    // The cash key's tender: recorded, and the bill settled when nothing is left to pay.
    TTenderResult TakeCash(double AAmount)
    {
        return Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(AAmount), "CASH");
    }
    // A refund bill of one latte, in refund mode.
    int32_t OpenRefund()
    {
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        EXPECT_TRUE(Sale().Refunds().StartRefund().Done);
        Add(BillId, FLatteId, 1, 3.00);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
};

// Where a route went: its way and, when refused, the bar's title.
struct TWent {
    TTenderKeyWay Way;
    const char *Title;
};

void ExpectWent(const TTenderKeyRoute &ARoute, const TWent &AWent)
{
    EXPECT_EQ(ARoute.Way, AWent.Way);
    EXPECT_EQ(ARoute.Refusal.Done, AWent.Way != tkRefused);
    EXPECT_EQ(ARoute.Refusal.BarTitle, AWent.Title);
}

void ExpectPayment(const TTenderPayment &APayment, const std::string &ACode,
                   const std::string &ACaption, const std::string &AMethod)
{
    EXPECT_EQ(APayment.Code, ACode);
    EXPECT_EQ(APayment.Caption, ACaption);
    EXPECT_EQ(APayment.PaymentMethod, AMethod);
}

} // namespace

TEST_F(TSaleTenderTest, TheKeyedAmountIsTheEntryOrTheBalanceDue)
{
    OpenBill();
    struct TCase {
        const char *Entry;
        bool Taken;
        double Amount;
        const char *Title;
    };
    for (const TCase &Case :
         {TCase{"", true, 17.50, ""}, TCase{"12,50", true, 12.50, ""},
          TCase{" 12.50 ", true, 12.50, ""}, TCase{"abc", false, 0, "INVALID CHEQUE AMOUNT"},
          TCase{"1e12", false, 0, "INVALID CHEQUE AMOUNT"},
          TCase{"0", false, 0, "ENTER A CHEQUE AMOUNT"},
          TCase{"-5", false, 0, "ENTER A CHEQUE AMOUNT"}}) {
        SCOPED_TRACE(Case.Entry);
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn(Case.Entry);
        Currency Keyed;
        const TSaleOutcome Outcome = Sale().Tenders().KeyedTenderAmount("CHEQUE", Keyed);
        EXPECT_EQ(Outcome.Done, Case.Taken);
        if (Case.Taken) {
            EXPECT_FALSE(Outcome.HasBar);
            EXPECT_EQ(Keyed, Amount(Case.Amount));
            EXPECT_EQ(Sale().Keypad().Text(), "");
        } else {
            ExpectBar(Outcome, Case.Title, "");
            EXPECT_EQ(Sale().Keypad().Text(), Case.Entry);
        }
    }

    // The till's regional format decides what an entry means.
    Sale().Start(TNumberFormat{",", "."});
    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("3.00");
    Currency Keyed;
    ExpectBar(Sale().Tenders().KeyedTenderAmount("CARD", Keyed), "INVALID CARD AMOUNT", "");
    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("3,00");
    EXPECT_TRUE(Sale().Tenders().KeyedTenderAmount("CARD", Keyed).Done);
    EXPECT_EQ(Keyed, Amount(3.00));
}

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
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM bill_tenders WHERE bill_id=:p1;",
                              {BillId});
        Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(17.50 - Case.Left));
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        Currency Due;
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
    const auto Check = [this](const char *ATitle, const char *ABox) {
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
    Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    Check("THIS BILL HAS NO ITEMS", "This bill has no items.");

    OpenBill();
    EXPECT_TRUE(Sale().Tenders().CheckReadyForPayment("Open a bill.").Done);
    EXPECT_TRUE(Sale().Tenders().CheckTender().Done);
    Sale().Entry().SetRefundMode(true);
    ExpectBar(Sale().Tenders().CheckTender(), "REFUND MODE", "USE CASH OR CARD");
}

TEST_F(TSaleTenderTest, APartTenderLeavesABalanceAndTheRestSettlesTheBillWithChange)
{
    const int32_t BillId = OpenBill();
    const int32_t DisplayNo = Sale().Bill().Summary.DisplayBillNo;
    const TTenderResult Part = TakeCash(10.00);
    EXPECT_GT(Part.Taken.TenderId, 0);
    EXPECT_TRUE(Part.Taken.OpensDrawer);
    EXPECT_EQ(Part.Stage, tsBalanceDue);
    const TSaleOutcome &Due = Part.Outcome;
    EXPECT_FALSE(Due.Done);
    ExpectBar(Due, "BALANCE DUE", Money(Amount(7.50), "GBP"));
    EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));

    Sale().Entry().KeyIn("5");
    const TTenderResult Rest = TakeCash(10.00);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    ASSERT_EQ(Rest.Stage, tsSettled);
    EXPECT_EQ(Rest.Taken.FinalBalance, Amount(-2.50));
    const TSaleOutcome &Settled = Rest.Outcome;
    ASSERT_TRUE(Settled.Done);
    // The back office hears of a settled sale at once.
    EXPECT_TRUE(Settled.RequestSync);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales WHERE notes=:p1;",
                    {"Paid bill #" + std::to_string(DisplayNo) + " by Ann (cash)"}),
              1);
    EXPECT_TRUE(Contains(Journal(), "BILL FINALISED\r\n"));

    Sale().Tenders().RememberSettledBill();
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, DisplayNo);
    EXPECT_EQ(Sale().Bill().Summary.UserName, "Ann");
    EXPECT_TRUE(Sale().Tenders().PrintsKitchenAtCompletion());
    Sale().Entry().KeyIn("9");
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
    const TAppPreferences Preferences;

    // A cheque for part, keyed on the keypad: no question, the balance left on the bar.
    Sale().Entry().KeyIn("10");
    TScriptedDialogs Cheque;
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
    Cash.Cash(Amount(20.00));
    Cash.ReceiptPrints = false;
    Sale().Tenders().PressTenderKey(Key(fkCash), Preferences, Cash);
    EXPECT_EQ(Cash.Asked, (std::vector<std::string>{"cash tendered"}));
    EXPECT_EQ(Tenders(BillId), 2);
    EXPECT_EQ(Bill(BillId).Status, "PAID");
    ASSERT_EQ(Cash.Finished.size(), 1u);
    EXPECT_TRUE(Cash.Finished[0].OpenDrawer);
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
    const TCase Cases[] = {
        {"stored elsewhere",
         [this](int32_t ABillId) {
             Store().Sql().ExecSQL(TDbKind::dbSales,
                                   "UPDATE bills SET status='STORED' WHERE id=:p1;", {ABillId});
         },
         "BILL NOT SETTLED",
         "The bill could not be settled because it is no longer open or has no items."},
        {"out of stock",
         [this](int32_t) {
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
        TakeCash(10.00);
        Case.Break(BillId);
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
        EXPECT_TRUE(Contains(Journal(), "BILL " + DisplayNo + "  |"));
        EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);
        Store().Sql().ExecSQL(TDbKind::dbCatalog,
                              "UPDATE products SET deduct_stock_when_sold=0 WHERE id=:p1;",
                              {FLatteId});
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TSaleTenderTest, AJournalThatCannotBeWrittenTakesTheTenderBack)
{
    const int32_t BillId = OpenBill();
    std::filesystem::create_directories(FDir->Path() + "sales/2024-03-05.txt");
    const TTenderResult Taken = TakeCash(20.00);
    EXPECT_EQ(Taken.Stage, tsKeptOpen);
    const TSaleOutcome &Outcome = Taken.Outcome;
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.JournalEvent.empty());
    EXPECT_EQ(Outcome.BarTitle, "JOURNAL NOT WRITTEN");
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
    ExpectBar(Sale().Tenders().DiscardTrainingBill("Cash"), "THIS BILL HAS NO ITEMS", "");
    const int32_t BillId = OpenBill();
    Sale().Entry().Subtotal();
    const TSaleOutcome Outcome = Sale().Tenders().DiscardTrainingBill("Cheque");
    EXPECT_TRUE(Outcome.Done);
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
    for (const TCase &Case : {TCase{"STANDARD", false, "NO SALE NOT ALLOWED", "",
                                    "This clerk is not allowed to use No Sale."},
                              TCase{"TRAINEE", true, "TRAINING NO SALE", "DRAWER NOT OPENED", ""},
                              TCase{"STANDARD", true, "NO SALE", "", ""}}) {
        SCOPED_TRACE(Case.Title);
        TSaleArrange(Sale()).Clerk().UserType = Case.Type;
        TSaleArrange(Sale()).Clerk().AllowNoSale = Case.Allowed;
        const TSaleOutcome Outcome = Sale().Tenders().NoSale();
        EXPECT_EQ(Outcome.Done, std::string(Case.Title) == "NO SALE");
        ExpectBar(Outcome, Case.Title, Case.Value);
        EXPECT_EQ(Outcome.Box, Case.Box);
        // Only the No Sale itself opens the drawer.
        EXPECT_EQ(Outcome.OpenDrawer, Outcome.Done);
    }
    EXPECT_EQ(TenderOccurrences(Journal(), "|  NO SALE  |"), 1u);
}

TEST_F(TSaleTenderTest, OnlyAPartlyPaidBillHasATenderToCancel)
{
    Currency Paid;
    ExpectBar(Sale().Tenders().PartialTenderToCancel(Paid), "NO PARTIAL TENDER TO CANCEL", "");
    const int32_t BillId = OpenBill();
    ExpectBar(Sale().Tenders().PartialTenderToCancel(Paid), "NO PARTIAL TENDER TO CANCEL", "");
    TakeCash(10.00);
    ASSERT_TRUE(Sale().Tenders().PartialTenderToCancel(Paid).Done);
    EXPECT_EQ(Paid, Amount(10.00));
    for (const bool Refund : {true, false}) {
        Sale().Entry().SetRefundMode(Refund);
        if (!Refund)
            Sale().Entry().StartPriceQuery();
        ExpectBar(Sale().Tenders().CheckCancelTenderMode(),
                  "FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    }
    Sale().Entry().CancelPriceQuery();
    EXPECT_TRUE(Sale().Tenders().CheckCancelTenderMode().Done);

    Sale().Entry().KeyIn("5");
    Sale().Entry().Subtotal();
    const TSaleOutcome Outcome = Sale().Tenders().CancelPartialTender(Paid);
    ExpectBar(Outcome, "TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    EXPECT_TRUE(Contains(Journal(), "PARTIAL TENDER CANCELLED | Bill " +
                                        std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                        " | " + Money(Amount(10.00), "GBP")));
}

TEST_F(TSaleTenderTest, EachTenderKeyMeetsItsChecksInItsOwnOrder)
{
    const TWent Tender{tkTender, ""};
    const TWent Refund{tkRefund, ""};
    const TWent Prepaid{tkPrepaid, ""};
    const TWent Training{tkTraining, ""};
    const TWent NoBill{tkRefused, "OPEN A BILL FIRST"};
    const TWent NoItems{tkRefused, "THIS BILL HAS NO ITEMS"};
    const TWent Pending{tkRefused, "SUMUP PAYMENT PENDING"};
    struct TCase {
        const char *State;
        std::function<void()> Prepare;
        TWent Cash;
        TWent QuickCash;
        TWent Cheque;
        // The tender about to be recorded, as the quick-cash key or a keyed amount brings it.
        TWent Recorded;
    };
    const TCase Cases[] = {
        {"no bill", [] {}, NoBill, Tender, NoBill, NoBill},
        {"empty bill",
         [this] {
             Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
             ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
         },
         NoItems, Tender, NoItems, NoItems},
        {"bill", [this] { OpenBill(); }, Tender, Tender, Tender, Tender},
        // The cash key refuses a bill with nothing left to pay; the cheque key tenders nothing.
        {"paid bill",
         [this] {
             Store().Sales().AddBillTender(OpenBill(), "TENDER_CASH", "Cash", Amount(17.50));
             ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
         },
         {tkRefused, "NOTHING TO PAY"},
         Tender,
         Tender,
         Tender},
        {"card-reader payment pending", [this] { AddCardPayment(OpenBill(), "PENDING"); }, Pending,
         Tender, Pending, Pending},
        {"booking arrival pending", [this] { AddArrival(OpenBill(), "PENDING"); }, Prepaid, Tender,
         Prepaid, Prepaid},
        // The cash key asks its amount before a trainee's bill goes.
        {"trainee",
         [this] {
             TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
             OpenBill();
         },
         Tender, Tender, Training, Training},
        {"refund", [this] { OpenRefund(); }, Refund, Refund, Refund, {tkRefused, "REFUND MODE"}},
        // The cheque key finishes a refund before it looks for a bill; the cash keys do not.
        {"refund without a bill",
         [this] { Sale().Entry().SetRefundMode(true); },
         NoBill,
         NoBill,
         Refund,
         {tkRefused, "REFUND MODE"}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.State);
        Sale().Entry().SetRefundMode(false);
        Sale().CurrentBill().ForgetBill();
        TSaleArrange(Sale()).Clerk().UserType = "STANDARD";
        Case.Prepare();
        const TTenderPayment Cash{"TENDER_CASH", "Cash", "CASH", "CASH", Amount(5.00)};
        {
            SCOPED_TRACE("cash");
            ExpectWent(Sale().Tenders().CashKeyRoute(), Case.Cash);
        }
        {
            SCOPED_TRACE("quick cash");
            ExpectWent(Sale().Tenders().QuickCashKeyRoute(Amount(5.00)), Case.QuickCash);
        }
        {
            SCOPED_TRACE("cheque");
            ExpectWent(Sale().Tenders().ChequeKeyRoute(), Case.Cheque);
        }
        {
            SCOPED_TRACE("recorded");
            ExpectWent(Sale().Tenders().TenderRoute(Cash), Case.Recorded);
        }
    }
}

TEST_F(TSaleTenderTest, TheCashKeyAsksForTheBalanceDueAndTheQuickCashKeyTakesItsAmount)
{
    OpenBill();
    Sale().Entry().KeyIn("3");
    const TTenderKeyRoute Cash = Sale().Tenders().CashKeyRoute();
    ASSERT_EQ(Cash.Way, tkTender);
    ExpectPayment(Cash.Payment, "TENDER_CASH", "Cash", "CASH");
    EXPECT_EQ(Cash.Payment.Amount, Amount(17.50));
    EXPECT_TRUE(Cash.AskAmount);
    // The entry stays until the amount is given.
    EXPECT_EQ(Sale().Keypad().Text(), "3");

    const TTenderKeyRoute Quick = Sale().Tenders().QuickCashKeyRoute(Amount(20.00));
    ASSERT_EQ(Quick.Way, tkTender);
    ExpectPayment(Quick.Payment, "TENDER_CASH", "Cash", "CASH");
    EXPECT_EQ(Quick.Payment.Amount, Amount(20.00));
    EXPECT_FALSE(Quick.AskAmount);

    const TTenderKeyRoute Cheque = Sale().Tenders().ChequeKeyRoute();
    ASSERT_EQ(Cheque.Way, tkTender);
    ExpectPayment(Cheque.Payment, "TENDER_CHEQUE", "CHEQUE", "CHEQUE");
    EXPECT_EQ(Cheque.Payment.Name, "CHEQUE");
    EXPECT_FALSE(Cheque.AskAmount);
    // Its amount is the keyed one, read once the bill has its location.
    Currency Keyed;
    ASSERT_TRUE(Sale().Tenders().KeyedTenderAmount(Cheque.Payment.Name, Keyed).Done);
    EXPECT_EQ(Keyed, Amount(3.00));
}

TEST_F(TSaleTenderTest, ARefundIsFinishedWithTheKeysOwnPaymentAndCaption)
{
    OpenRefund();
    const struct {
        const char *Key;
        TTenderKeyRoute Route;
        const char *Method;
        const char *Caption;
    } Cases[] = {
        {"cash", Sale().Tenders().CashKeyRoute(), "CASH", "Cash"},
        {"quick cash", Sale().Tenders().QuickCashKeyRoute(Amount(10.00)), "CASH", "Cash"},
        {"cheque", Sale().Tenders().ChequeKeyRoute(), "CHEQUE", "CHEQUE"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Key);
        ASSERT_EQ(Case.Route.Way, tkRefund);
        EXPECT_EQ(Case.Route.Payment.PaymentMethod, Case.Method);
        EXPECT_EQ(Case.Route.Payment.Caption, Case.Caption);
    }
    // Only a cash refund opens the drawer once settled.
    EXPECT_TRUE(TSaleRefunds::RefundOpensDrawer(Cases[0].Route.Payment.PaymentMethod));
    EXPECT_FALSE(TSaleRefunds::RefundOpensDrawer(Cases[2].Route.Payment.PaymentMethod));
}

TEST_F(TSaleTenderTest, APrepaidBillsOfferAndACashKeysRefusalComeWithTheirBoxes)
{
    const int32_t BillId = OpenBill();
    AddArrival(BillId, "PENDING");
    for (const TTenderKeyRoute &Route :
         {Sale().Tenders().CashKeyRoute(), Sale().Tenders().ChequeKeyRoute(),
          Sale().Tenders().TenderRoute({"TENDER_CASH", "Cash", "CASH", "CASH", Amount(1.00)})}) {
        ASSERT_EQ(Route.Way, tkPrepaid);
        EXPECT_TRUE(Route.Prepaid.Handled);
        EXPECT_TRUE(Route.Prepaid.Question.empty());
        EXPECT_EQ(Route.Prepaid.Refusal.Box,
                  "Retry this pending arrival from Bookings before settling its bill.");
    }

    Sale().CurrentBill().ForgetBill();
    const TTenderKeyRoute Cash = Sale().Tenders().CashKeyRoute();
    EXPECT_EQ(Cash.Refusal.Box, "Open or create a bill before cashing off.");
    EXPECT_TRUE(Cash.Refusal.BoxFirst);
    const TTenderKeyRoute Cheque = Sale().Tenders().ChequeKeyRoute();
    EXPECT_EQ(Cheque.Refusal.Box, "Open or create a bill before taking cheque payment.");
    // The tender's own check says so on the bar only.
    EXPECT_TRUE(Sale()
                    .Tenders()
                    .TenderRoute({"TENDER_CASH", "Cash", "CASH", "CASH", Amount(1.00)})
                    .Refusal.Box.empty());
}

TEST_F(TSaleTenderTest, AKeyedTenderThrowsATraineesBillAwayUnderItsCaption)
{
    OpenBill();
    const TTenderPayment Card{"TENDER_CARD", "CREDIT CARD", "CARD", "CARD", Currency()};
    for (const char *Type : {"STANDARD", "trainee"}) {
        SCOPED_TRACE(Type);
        TSaleArrange(Sale()).Clerk().UserType = Type;
        const TTenderKeyRoute Route = Sale().Tenders().KeyedTenderRoute(Card);
        EXPECT_EQ(Route.Way, std::string(Type) == "trainee" ? tkTraining : tkTender);
        ExpectPayment(Route.Payment, "TENDER_CARD", "CREDIT CARD", "CARD");
        EXPECT_EQ(Route.Payment.Name, "CARD");
    }
    // The key's caption names what was thrown away.
    const TTenderKeyRoute Route = Sale().Tenders().TenderRoute(Card);
    ASSERT_EQ(Route.Way, tkTraining);
    ExpectBar(Sale().Tenders().DiscardTrainingBill(Route.Payment.Caption), "TRAINING CREDIT CARD",
              "NOT RECORDED");
}

TEST_F(TSaleTenderTest, OnlyACashTenderOpensTheDrawer)
{
    const struct {
        const char *Code;
        const char *Caption;
        const char *Method;
        bool Opens;
    } Cases[] = {
        {"TENDER_CASH", "Cash", "CASH", true},
        {"TENDER_CASH", "Cash", "cash", true},
        {"TENDER_CHEQUE", "CHEQUE", "CHEQUE", false},
        {"TENDER_CARD", "CREDIT CARD", "CARD", false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Method);
        OpenBill();
        const TTenderTaken Taken =
            Sale().Tenders().ApplyTender(Case.Code, Case.Caption, Amount(5.00), Case.Method).Taken;
        EXPECT_GT(Taken.TenderId, 0);
        EXPECT_EQ(Taken.OpensDrawer, Case.Opens);
    }

    const TSaleOutcome Failed = TSaleTenders::DrawerNotOpened("Cannot print to drawer");
    ExpectBar(Failed, "CASH DRAWER ERROR", "Cannot print to drawer");
    EXPECT_EQ(Failed.Box, "The cash drawer could not be opened.\nCannot print to drawer");
    EXPECT_EQ(Failed.BoxKind, sbWarning);
    EXPECT_FALSE(Failed.BoxFirst);
}

TEST_F(TSaleTenderTest, APartialTenderIsNotCancelledWhileACardReaderPaymentIsUnresolved)
{
    {
        TScriptedDialogs Unasked;
        ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome,
                  "NO PARTIAL TENDER TO CANCEL", "");
    }
    const int32_t BillId = OpenBill();
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    {
        // The question names the partial tender of 10.00; No keeps it.
        TScriptedDialogs Asked;
        Asked.Confirm(false);
        Sale().Tenders().PressCancelTender(Asked);
        EXPECT_EQ(Asked.Asked, std::vector<std::string>{
                                   Sale().Tenders().CancelPartialTenderQuestion(Amount(10.00))});
    }

    AddCardPayment(BillId, "PENDING");
    TScriptedDialogs Unasked;
    const TSaleOutcome Locked = Sale().Tenders().PressCancelTender(Unasked).Outcome;
    EXPECT_TRUE(Unasked.Asked.empty());
    EXPECT_FALSE(Locked.Done);
    ExpectBar(Locked, "SUMUP PAYMENT PENDING", "PRESS CARD TO CHECK STATUS");
    EXPECT_TRUE(Contains(Locked.Box, "Do not take cash, cheque, or another card payment."));
}

TEST_F(TSaleTenderTest, TheCancelTenderKeyAsksThenCancelsThePartialTenderAndDrawsTheBillAgain)
{
    const int32_t BillId = OpenBill();
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
    const std::string Question = Sale().Tenders().CancelPartialTenderQuestion(Amount(10.00));
    {
        // The bill is read again and drawn before the question; No leaves the tender.
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(false);
        const TSaleDraw Declined = Sale().Tenders().PressCancelTender(Dialogs);
        EXPECT_FALSE(Declined.Outcome.HasBar);
        ASSERT_EQ(Dialogs.Drawn.size(), 1u);
        EXPECT_TRUE(Dialogs.Drawn[0].Bill);
        EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{Question});
        EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Amount(10.00));
        EXPECT_EQ(Tenders(BillId), 1);
    }
    TScriptedDialogs Dialogs;
    Dialogs.Confirm(true);
    const TSaleDraw Cancelled = Sale().Tenders().PressCancelTender(Dialogs);
    ExpectBar(Cancelled.Outcome, "TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    EXPECT_TRUE(Cancelled.Bill);
    EXPECT_FALSE(Cancelled.Outcome.OpenDrawer);
    EXPECT_EQ(Tenders(BillId), 0);
    EXPECT_EQ(Sale().Bill().Summary.PaidAmount, Currency());

    // Nothing left to cancel, or a mode running: refused without a question.
    TScriptedDialogs Unasked;
    ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome, "NO PARTIAL TENDER TO CANCEL",
              "");
    Sale().Entry().SetRefundMode(true);
    ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome,
              "FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    EXPECT_TRUE(Unasked.Asked.empty());
}

TEST_F(TSaleTenderTest, CancellingAPartialTenderNamesTheAmountPaid)
{
    EXPECT_EQ(Sale().Tenders().CancelPartialTenderQuestion(Amount(4.50)),
              "Cancel the recorded cash/cheque tender of " + Money(Amount(4.50), "GBP") +
                  " and start payment again? Return any cash or cheque already received. The "
                  "bill items will stay in place.");
}

TEST_F(TSaleTenderTest, TheDrawerStaysShutForATraineeAndOpensForACashRefund)
{
    EXPECT_TRUE(Sale().Tenders().CheckDrawer().Done);
    EXPECT_FALSE(Sale().Tenders().CheckDrawer().HasBar);
    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    const TSaleOutcome Trainee = Sale().Tenders().CheckDrawer();
    EXPECT_FALSE(Trainee.Done);
    ExpectBar(Trainee, "DRAWER DISABLED", "TRAINING MODE");

    for (const auto &[Method, Opens] : {std::pair{"CASH", true}, std::pair{"cash", true},
                                        std::pair{"CARD", false}, std::pair{"CHEQUE", false}}) {
        SCOPED_TRACE(Method);
        EXPECT_EQ(TSaleRefunds::RefundOpensDrawer(Method), Opens);
    }
}

TEST(TSaleMinorUnitsTest, MinorUnitsRoundHalfToEvenAndComeBackExact)
{
    struct TCase {
        double Major;
        int32_t Unit;
        int64_t Minor;
    };
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{0.125, 2, 12}, TCase{0.375, 2, 38}, TCase{7.5, 0, 8},
          TCase{6.5, 0, 6}, TCase{1.2345, 4, 12345}, TCase{3.0, 3, 3000}, TCase{-2.50, 2, -250}}) {
        SCOPED_TRACE(std::to_string(Case.Major) + " at " + std::to_string(Case.Unit));
        EXPECT_EQ(MajorToMinor(Amount(Case.Major).ToDouble(), Case.Unit), Case.Minor);
    }
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{1.2345, 4, 12345}, TCase{7.0, 0, 7}, TCase{0.003, 3, 3}}) {
        SCOPED_TRACE(Case.Minor);
        EXPECT_EQ(Currency::FromDouble(MinorToMajor(Case.Minor, Case.Unit)), Amount(Case.Major));
    }
}
