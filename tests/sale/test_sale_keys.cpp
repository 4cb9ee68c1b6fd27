// The tender keys' ways in the sale session on a store alone: where the cash, quick-cash and
// cheque keys go from each state of the bill and the modes, the tender about to be recorded,
// the refund-reason box's answer, the cancel-tender key's question and the drawer.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <functional>
#include <string>

namespace {

// Tests whether one text contains another, for journal and box text; an empty APart always
// matches, since find returns 0 for it.
bool KeysTextHas(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

// Each test starts on the session fixture's bill and clerk state and changes it through
// TSaleArrange or the store.
class TSaleKeysTest : public TAnnsSessionTest {
protected:
    // A refund bill of one latte, in refund mode.
    int32_t OpenRefund()
    {
        // The bill is created and taken before the refund starts, so refund mode begins on an
        // empty open bill and the latte is added only after.
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        // StartRefund has to come before any line is added, because a bill already rung up as a
        // sale cannot become the refund bill.
        EXPECT_TRUE(Sale().Refunds().StartRefund().Done);
        // The line is written straight through the store, so the session's copy of the bill does
        // not hold it until it is reloaded on the next line.
        Add(BillId, FLatteId, 1, 3.00);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
};

// Where a route went: its way and, when refused, the bar's title.
struct TWent {
    // The way the route is expected to take.
    TTenderKeyWay Way;
    // Empty for every way but tkRefused, and also for a refusal that shows only a box.
    const char *Title;
};

// A route that goes anywhere but tkRefused must carry a done refusal, so Refusal.Done is checked
// against the way. The title is compared even when it is empty.
void ExpectWent(const TTenderKeyRoute &ARoute, const TWent &AWent)
{
    EXPECT_EQ(ARoute.Way, AWent.Way);
    EXPECT_EQ(ARoute.Refusal.Done, AWent.Way != tkRefused);
    EXPECT_EQ(ARoute.Refusal.BarTitle, AWent.Title);
}

// Checks the code, caption and payment method only; each test checks the payment's name and amount
// itself where they matter.
void ExpectPayment(const TTenderPayment &APayment, const std::string &ACode,
                   const std::string &ACaption, const std::string &AMethod)
{
    EXPECT_EQ(APayment.Code, ACode);
    EXPECT_EQ(APayment.Caption, ACaption);
    EXPECT_EQ(APayment.PaymentMethod, AMethod);
}

} // namespace

// Each row prepares one state from a reset session, then routes the cash, quick-cash and cheque
// keys and a recorded cash tender. Where one key refuses and another goes on, that shows the order
// of their checks.
TEST_F(TSaleKeysTest, EachTenderKeyMeetsItsChecksInItsOwnOrder)
{
    // The ways that are not refusals carry no title.
    const TWent Tender{tkTender, ""};
    const TWent Refund{tkRefund, ""};
    const TWent Prepaid{tkPrepaid, ""};
    const TWent Training{tkTraining, ""};
    const TWent NoBill{tkRefused, "OPEN A BILL FIRST"};
    const TWent NoItems{tkRefused, "THIS BILL HAS NO ITEMS"};
    const TWent Pending{tkRefused, "SUMUP PAYMENT PENDING"};
    // One row for each state of the bill and the modes, with where each key should go from it.
    struct TCase {
        const char *State;
        std::function<void()> Prepare;
        TWent Cash;
        TWent QuickCash;
        TWent Cheque;
        // The tender about to be recorded, as the quick-cash key or a keyed amount brings it.
        TWent Recorded;
    };
    // Quick cash goes to tender even with no bill or an empty bill, so it does not check for the
    // bill first.
    const TCase Cases[] = {
        {"no bill", [] {}, NoBill, Tender, NoBill, NoBill},
        {"empty bill",
         [this] {
             // The bill is created but left without lines, so the item check refuses and the bill
             // check does not.
             Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
             ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
         },
         NoItems, Tender, NoItems, NoItems},
        {"bill", [this] { OpenBill(); }, Tender, Tender, Tender, Tender},
        // The cash key refuses a bill with nothing left to pay; the cheque key tenders nothing.
        {"paid bill",
         [this] {
             // 17.50 is the whole balance of the bill OpenBill rings up, so after this tender
             // nothing is left to pay.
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
             // A non-standard user type sends the cheque key and the recorded tender to training,
             // while both cash keys still tender.
             TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
             OpenBill();
         },
         Tender, Tender, Training, Training},
        {"refund", [this] { OpenRefund(); }, Refund, Refund, Refund, {tkRefused, "REFUND MODE"}},
        // The cheque key finishes a refund before it looks for a bill; the cash keys do not.
        {"refund without a bill",
         [this] { TSaleArrange(Sale()).Modes().Refund = true; },
         NoBill,
         NoBill,
         Refund,
         {tkRefused, "REFUND MODE"}},
    };
    // The session carries over from row to row, so refund mode, the bill and the clerk type are
    // reset before each Prepare.
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.State);
        TSaleArrange(Sale()).Modes().Refund = false;
        Sale().CurrentBill().ForgetBill();
        TSaleArrange(Sale()).Clerk().UserType = "STANDARD";
        Case.Prepare();
        // A cash tender of 5.00, routed by TenderRoute as a tender about to be recorded.
        const TTenderPayment Cash{"TENDER_CASH", "Cash", "CASH", "CASH", Amount(5.00)};
        {
            SCOPED_TRACE("cash");
            // The cash key's route checks, in its own order, the bill, its items, the balance, the
            // card-reader lock, a pending arrival and refund mode.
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

// OpenBill rings up a bill with a balance of 17.50, and "3" is keyed before any tender key is
// pressed.
TEST_F(TSaleKeysTest, TheCashKeyAsksForTheBalanceDueAndTheQuickCashKeyTakesItsAmount)
{
    OpenBill();
    TSaleArrange(Sale()).Keypad().Append("3");
    // The cash key does not read the keypad. It offers the whole balance due and asks for the
    // amount to be given.
    const TTenderKeyRoute Cash = Sale().Tenders().CashKeyRoute();
    ASSERT_EQ(Cash.Way, tkTender);
    ExpectPayment(Cash.Payment, "TENDER_CASH", "Cash", "CASH");
    // The balance due (17.50), not the keyed 3.
    EXPECT_EQ(Cash.Payment.Amount, Amount(17.50));
    EXPECT_TRUE(Cash.AskAmount);
    // The entry stays until the amount is given.
    EXPECT_EQ(Sale().Keypad().Text(), "3");

    // 20.00 is more than the 17.50 due, yet it is taken as it stands and no amount is asked for.
    const TTenderKeyRoute Quick = Sale().Tenders().QuickCashKeyRoute(Amount(20.00));
    ASSERT_EQ(Quick.Way, tkTender);
    ExpectPayment(Quick.Payment, "TENDER_CASH", "Cash", "CASH");
    EXPECT_EQ(Quick.Payment.Amount, Amount(20.00));
    EXPECT_FALSE(Quick.AskAmount);

    // The cheque key neither asks for an amount nor fixes one. Its amount is read from the keypad
    // later, under the payment's name.
    const TTenderKeyRoute Cheque = Sale().Tenders().ChequeKeyRoute();
    ASSERT_EQ(Cheque.Way, tkTender);
    ExpectPayment(Cheque.Payment, "TENDER_CHEQUE", "CHEQUE", "CHEQUE");
    EXPECT_EQ(Cheque.Payment.Name, "CHEQUE");
    EXPECT_FALSE(Cheque.AskAmount);
    // Its amount is the keyed one, read once the bill has its location.
    Currency Keyed;
    // The keyed "3" is read as 3.00.
    ASSERT_TRUE(Sale().Tenders().KeyedTenderAmount(Cheque.Payment.Name, Keyed).Done);
    EXPECT_EQ(Keyed, Amount(3.00));
}

TEST_F(TSaleKeysTest, ARefundIsFinishedWithTheKeysOwnPaymentAndCaption)
{
    OpenRefund();
    // All three routes are worked out while the table is built, so each one meets the same refund
    // bill in refund mode.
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
        // Each key finishes a refund instead of tendering, and keeps its own payment method and
        // caption.
        ASSERT_EQ(Case.Route.Way, tkRefund);
        EXPECT_EQ(Case.Route.Payment.PaymentMethod, Case.Method);
        EXPECT_EQ(Case.Route.Payment.Caption, Case.Caption);
    }
    // Only a cash refund opens the drawer once settled.
    EXPECT_TRUE(TSaleRefunds::RefundOpensDrawer(Cases[0].Route.Payment.PaymentMethod));
    EXPECT_FALSE(TSaleRefunds::RefundOpensDrawer(Cases[2].Route.Payment.PaymentMethod));
}

// A pending booking arrival sends the cash key, the cheque key and a recorded tender to the
// prepaid way, and each is refused with the same box.
TEST_F(TSaleKeysTest, APrepaidBillsOfferAndACashKeysRefusalComeWithTheirBoxes)
{
    const int32_t BillId = OpenBill();
    AddArrival(BillId, "PENDING");
    for (const TTenderKeyRoute &Route :
         {Sale().Tenders().CashKeyRoute(), Sale().Tenders().ChequeKeyRoute(),
          Sale().Tenders().TenderRoute({"TENDER_CASH", "Cash", "CASH", "CASH", Amount(1.00)})}) {
        ASSERT_EQ(Route.Way, tkPrepaid);
        // The prepaid offer handles the key itself, with no question, and says why in its refusal
        // box.
        EXPECT_TRUE(Route.Prepaid.Handled);
        EXPECT_TRUE(Route.Prepaid.Question.empty());
        EXPECT_EQ(Route.Prepaid.Refusal.Box,
                  "Retry this pending arrival from Bookings before settling its bill.");
    }

    // With no bill current, both keys are refused with a box shown before the bar, worded for
    // cashing off or for cheque payment.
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

TEST_F(TSaleKeysTest, AKeyedTenderThrowsATraineesBillAwayUnderItsCaption)
{
    OpenBill();
    // A card payment with no amount, as a keyed tender key brings it.
    const TTenderPayment Card{"TENDER_CARD", "CREDIT CARD", "CARD", "CARD", Currency()};
    // The lower-case "trainee" is also treated as a trainee, so the user type is matched without
    // regard to case.
    for (const char *Type : {"STANDARD", "trainee"}) {
        SCOPED_TRACE(Type);
        TSaleArrange(Sale()).Clerk().UserType = Type;
        const TTenderKeyRoute Route = Sale().Tenders().KeyedTenderRoute(Card);
        // A standard clerk's keyed tender goes to tender, and a trainee's goes to training.
        EXPECT_EQ(Route.Way, std::string(Type) == "trainee" ? tkTraining : tkTender);
        ExpectPayment(Route.Payment, "TENDER_CARD", "CREDIT CARD", "CARD");
        EXPECT_EQ(Route.Payment.Name, "CARD");
    }
    // The key's caption names what was thrown away.
    const TTenderKeyRoute Route = Sale().Tenders().TenderRoute(Card);
    ASSERT_EQ(Route.Way, tkTraining);
    // The bar title is "TRAINING " followed by the key's caption, here "CREDIT CARD".
    ExpectBar(Sale().Tenders().DiscardTrainingBill(Route.Payment.Caption), "TRAINING CREDIT CARD",
              "NOT RECORDED");
}

TEST_F(TSaleKeysTest, OnlyACashTenderOpensTheDrawer)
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
        // A new bill for each row, so each tender of 5.00 is a partial payment of a fresh bill.
        OpenBill();
        const TTenderTaken Taken =
            Sale().Tenders().ApplyTender(Case.Code, Case.Caption, Amount(5.00), Case.Method).Taken;
        // A tender id above zero shows the tender was recorded, whether or not it opens the
        // drawer.
        EXPECT_GT(Taken.TenderId, 0);
        EXPECT_EQ(Taken.OpensDrawer, Case.Opens);
    }

    // The drawer failure is built from its message alone. The box puts a fixed sentence and the
    // message on separate lines, as a warning shown after the bar.
    const TSaleOutcome Failed = TSaleTenders::DrawerNotOpened("Cannot print to drawer");
    ExpectBar(Failed, "CASH DRAWER ERROR", "Cannot print to drawer");
    EXPECT_EQ(Failed.Box, "The cash drawer could not be opened.\nCannot print to drawer");
    EXPECT_EQ(Failed.BoxKind, sbWarning);
    EXPECT_FALSE(Failed.BoxFirst);
}

TEST_F(TSaleKeysTest, TheRefundReasonBoxClosedWithoutAReasonCancelsTheRefund)
{
    const int32_t Given = OpenRefund();
    // A reason given keeps refund mode and the refund bill, and writes the method and reason to
    // the journal without a bar.
    const TSaleOutcome Chosen = Sale().Refunds().RefundReasonAnswered(true, "CASH", "Faulty");
    EXPECT_TRUE(Chosen.Done);
    EXPECT_FALSE(Chosen.HasBar);
    EXPECT_TRUE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, Given);
    EXPECT_TRUE(KeysTextHas(Journal(), "|  METHOD CASH  |  REASON Faulty")) << Journal();

    // The accepted refund is left behind, and a second one is opened to be declined.
    TSaleArrange(Sale()).Modes().Refund = false;
    Sale().CurrentBill().ForgetBill();
    const int32_t Declined = OpenRefund();
    // The journal is kept as it stood, so a declined refund is shown to add nothing to it.
    const std::string Before = Journal();
    // Closing the box without a reason ends refund mode, drops the current bill and closes that
    // bill with a cancelled note. The register is then drawn again.
    const TSaleOutcome Cancelled = Sale().Refunds().RefundReasonAnswered(false, "CHEQUE", "");
    EXPECT_FALSE(Cancelled.Done);
    ExpectBar(Cancelled, "REFUND CANCELLED", "");
    EXPECT_EQ(Cancelled.Redraw, srRegister);
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Bill(Declined).Status, "CLOSED");
    EXPECT_EQ(Bill(Declined).Notes, "REFUND CANCELLED");
    // Nothing of the declined refund is journalled.
    EXPECT_EQ(Journal(), Before);
}

TEST_F(TSaleKeysTest, APartialTenderIsNotCancelledWhileACardReaderPaymentIsUnresolved)
{
    // Filled with the amount already paid when the cancel is allowed.
    Currency Paid;
    // With no bill there is no partial tender, so the refusal comes before the card-reader check
    // is ever reached.
    ExpectBar(Sale().Tenders().AskCancelPartialTender(Paid), "NO PARTIAL TENDER TO CANCEL", "");
    const int32_t BillId = OpenBill();
    // The tender is written through the store, so the reload on the next line is needed before the
    // session sees 10.00 paid.
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_TRUE(Sale().Tenders().AskCancelPartialTender(Paid).Done);
    EXPECT_EQ(Paid, Amount(10.00));

    // A pending card payment added after the cash tender now refuses the cancel, and its box warns
    // against taking any other payment.
    AddCardPayment(BillId, "PENDING");
    const TSaleOutcome Locked = Sale().Tenders().AskCancelPartialTender(Paid);
    EXPECT_FALSE(Locked.Done);
    ExpectBar(Locked, "SUMUP PAYMENT PENDING", "PRESS CARD TO CHECK STATUS");
    EXPECT_TRUE(KeysTextHas(Locked.Box, "Do not take cash, cheque, or another card payment."));
}

TEST_F(TSaleKeysTest, TheCancelTenderKeyAsksThenCancelsThePartialTenderAndDrawsTheBillAgain)
{
    const int32_t BillId = OpenBill();
    Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
    // Built from the same amount, so the question asked can be compared word for word.
    const std::string Question = Sale().Tenders().CancelPartialTenderQuestion(Amount(10.00));
    {
        // The bill is read again and drawn before the question; No leaves the tender.
        TScriptedDialogs Dialogs;
        // The scripted answer No leaves the bill and its tender as they were, and no bar is shown.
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
    // Yes removes the only tender, and the paid amount drops back to zero. The drawer does not
    // open, since no cash is taken.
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
    // There is still no partial tender here, yet the mode refusal is the one shown, so the mode is
    // checked before the tender.
    TSaleArrange(Sale()).Modes().Refund = true;
    ExpectBar(Sale().Tenders().PressCancelTender(Unasked).Outcome,
              "FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    EXPECT_TRUE(Unasked.Asked.empty());
}

TEST_F(TSaleKeysTest, TheRefundKeyOpensABillWhenThereIsNoneAndTurnsRefundModeOnIt)
{
    // The default clerk cannot refund, so no bill is opened and nothing changes.
    TScriptedDialogs Refused;
    ExpectBar(Sale().Refunds().PressRefund(Refused).Outcome, "REFUND NOT ALLOWED", "");
    EXPECT_EQ(Sale().Bill().Id, 0);
    TSaleArrange(Sale()).Clerk().AllowRefunds = true;
    TScriptedDialogs Dialogs;
    // With no bill open, the refund key first opens one and then turns refund mode on for it.
    const TSaleDraw Last = Sale().Refunds().PressRefund(Dialogs);
    EXPECT_TRUE(Sale().Modes().Refund);
    ASSERT_NE(Sale().Bill().Id, 0);
    // The last draw redraws the bill, its totals and the context together.
    EXPECT_TRUE(Last.Bill && Last.Totals && Last.Context);
    // The bill opened is drawn first with its bar, then refund mode's.
    ASSERT_EQ(Dialogs.Drawn.size(), 2u);
    EXPECT_TRUE(Dialogs.Drawn[0].Bill);
    ExpectBar(Dialogs.Drawn[1].Outcome, "REFUND MODE", "SELECT ITEMS");
    EXPECT_TRUE(Dialogs.Asked.empty());

    TSaleArrange(Sale()).Modes().Refund = false;
    // A trainee is refused before any bill is opened or drawn.
    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    TScriptedDialogs Trainee;
    ExpectBar(Sale().Refunds().PressRefund(Trainee).Outcome, "REFUNDS DISABLED", "TRAINING MODE");
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_TRUE(Trainee.Drawn.empty());
}
