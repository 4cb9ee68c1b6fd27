/*
 * Routes the cash, quick-cash, cheque and keyed tender keys, then takes the tender and finishes
 * the bill when nothing is left to pay. Each key builds a TTenderKeyRoute through guard checks;
 * FollowTenderRoute carries out every way except tkTender (a refund, a prepaid offer, a trainee's
 * discard or a refusal) and returns false so the key stops. TakeTender checks the guards again
 * through TenderRoute and ensures an order location. ApplyTender then writes the tender inside a
 * sales write and, once the balance reaches zero, journals and settles the bill through
 * FSettlement before the receipt is printed and the bill forgotten. The same current bill, entry
 * state, tables and staff parts also serve partial-tender cancelling, No Sale and prepaid
 * completion.
 */
#include "uSaleTenders.h"
#include "uCoreStore.h"
#include "uLog.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStore.h"
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const char TENDER_CASH[] = "TENDER_CASH";

const char TENDER_CASH_CAPTION[] = "Cash";

const char TENDER_CHEQUE[] = "TENDER_CHEQUE";

const char TENDER_CHEQUE_CAPTION[] = "CHEQUE";

const char PAYMENT_CHEQUE[] = "CHEQUE";

// The payment method constant fills two of the payment's fields; the amount is the key's own, or
// zero until CashKeyDue sets it.
TTenderPayment CashPayment(Currency AAmount)
{
    return {TENDER_CASH, TENDER_CASH_CAPTION, PAYMENT_CASH, PAYMENT_CASH, AAmount};
}

// A cheque starts at zero; its amount comes from the keypad in KeyedTenderAmount, or the balance
// due when nothing was keyed.
TTenderPayment ChequePayment()
{
    return {TENDER_CHEQUE, TENDER_CHEQUE_CAPTION, PAYMENT_CHEQUE, PAYMENT_CHEQUE, Currency()};
}

// Only the way and payment are set; AskAmount, Refusal and Prepaid keep their defaults.
TTenderKeyRoute Routed(TTenderKeyWay AWay, const TTenderPayment &APayment)
{
    TTenderKeyRoute Route;
    Route.Way = AWay;
    Route.Payment = APayment;
    return Route;
}

// False, with the route refused, when ACheck refused.
bool Passed(const TSaleOutcome &ACheck, TTenderKeyRoute &ARoute)
{
    if (ACheck.Done)
        return true;
    ARoute.Way = tkRefused;
    ARoute.Refusal = ACheck;
    return false;
}

// False, with the route gone to the bill's offer, for a bill already paid.
bool NotPrepaid(const TPrepaidOffer &AOffer, TTenderKeyRoute &ARoute)
{
    if (!AOffer.Handled)
        return true;
    ARoute.Way = tkPrepaid;
    ARoute.Prepaid = AOffer;
    return false;
}

// Added to the final bar when FinishBill reports that no receipt was printed.
const char RECEIPT_NOT_PRINTED[] = "RECEIPT NOT PRINTED";

// A store refusal starting with this text is shown as OUT OF STOCK rather than BILL NOT SETTLED.
const char OUT_OF_STOCK_PREFIX[] = "Out of stock: ";

// The store returns without a word for a bill it cannot settle.
const char NOT_SETTLED_TEXT[] =
    "The bill could not be settled because it is no longer open or has no items.";

} // namespace

// Order matters: a bill with lines and no unresolved card payment come first, then refund mode
// turns the key into a refund, then a prepaid bill goes to its offer, and only then is the amount
// due worked out.
TTenderKeyRoute TSaleTenders::CashKeyRoute()
{
    TTenderKeyRoute Route = Routed(tkTender, CashPayment(Currency()));
    if (!Passed(CheckReadyForPayment("Open or create a bill before cashing off."), Route) ||
        !Passed(FTables.CheckUnresolvedCardPayment(), Route))
        return Route;
    // A fresh route is returned, so the refund carries the cash payment with a zero amount.
    if (FEntry->Modes().Refund)
        return Routed(tkRefund, Route.Payment);
    if (!NotPrepaid(FTables.PrepaidOffer(), Route))
        return Route;
    // CashKeyDue writes the due amount and AskAmount into the route; a refusal from it still
    // leaves the route refused.
    Passed(CashKeyDue(Route.Payment.Amount, Route.AskAmount), Route);
    return Route;
}

// Outside refund mode the fixed amount goes straight to tkTender; the bill and prepaid guards run
// later, inside TakeTender through TenderRoute.
TTenderKeyRoute TSaleTenders::QuickCashKeyRoute(Currency AAmount)
{
    if (FEntry->Modes().Refund)
        return CashKeyRoute();
    return Routed(tkTender, CashPayment(AAmount));
}

// Unlike cash, refund mode is checked before any bill is required, so a cheque refund starts even
// with no bill open.
TTenderKeyRoute TSaleTenders::ChequeKeyRoute()
{
    TTenderKeyRoute Route = Routed(tkTender, ChequePayment());
    if (FEntry->Modes().Refund)
        return Routed(tkRefund, Route.Payment);
    if (!Passed(CheckReadyForPayment("Open or create a bill before taking cheque payment."),
                Route) ||
        !Passed(FTables.CheckUnresolvedCardPayment(), Route) ||
        !NotPrepaid(FTables.PrepaidOffer(), Route))
        return Route;
    return KeyedTenderRoute(Route.Payment);
}

// A trainee's tender never reaches the store: the training way discards the bill instead.
TTenderKeyRoute TSaleTenders::KeyedTenderRoute(const TTenderPayment &APayment) const
{
    return Routed(FStaff.ClerkIsTrainee() ? tkTraining : tkTender, APayment);
}

// CheckTender refuses in refund mode, so a refund never reaches ApplyTender through this route.
TTenderKeyRoute TSaleTenders::TenderRoute(const TTenderPayment &APayment)
{
    TTenderKeyRoute Route = Routed(tkTender, APayment);
    if (!Passed(CheckTender(), Route) || !Passed(FTables.CheckUnresolvedCardPayment(), Route) ||
        !NotPrepaid(FTables.PrepaidOffer(), Route))
        return Route;
    return KeyedTenderRoute(APayment);
}

// APaid is filled by PartialTenderToCancel even when the card-payment check then refuses.
TSaleOutcome TSaleTenders::AskCancelPartialTender(Currency &APaid)
{
    const TSaleOutcome Partial = PartialTenderToCancel(APaid);
    return Partial.Done ? FTables.CheckUnresolvedCardPayment() : Partial;
}

// The bill is read again before the check, so the paid and due amounts compared are the store's
// current ones.
TSaleDraw TSaleTenders::PressCancelTender(ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Mode = CheckCancelTenderMode();
    if (!Mode.Done)
        return ShownDraw(Mode);
    ADialogs.Draw(ReadBillAgain());
    Currency Paid;
    const TSaleOutcome Asked = AskCancelPartialTender(Paid);
    if (!Asked.Done)
        return ShownDraw(Asked);
    if (!ADialogs.ConfirmTitled("Cancel partial tender?", CancelPartialTenderQuestion(Paid)))
        return TSaleDraw();
    const TSaleOutcome Outcome = CancelPartialTender(Paid);
    if (!Outcome.Done)
        return ShownDraw(Outcome);
    TSaleDraw Last = ReadBillAgain();
    // The re-read draw takes over the cancel outcome's bar and box, so both the bill and the
    // message are drawn together.
    Last.Outcome = ShownDraw(Outcome).Outcome;
    return Last;
}

// The register is released only when a bill is still current after the reload.
TSaleDraw TSaleTenders::ReadBillAgain()
{
    FCurrentBill.ReloadBill();
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Draw;
    Draw.Bill = true;
    return Draw;
}

// The error text appears both on the bar and in the warning box.
TSaleOutcome TSaleTenders::DrawerNotOpened(const std::string &AError)
{
    TSaleOutcome Outcome;
    Outcome.Bar("CASH DRAWER ERROR", AError);
    Outcome.Show(sbWarning, "The cash drawer could not be opened.\n" + AError);
    return Outcome;
}

// Key kinds other than the three tenders draw nothing.
TSaleDraw TSaleTenders::PressTenderKey(const TFunctionKey &AKey,
                                       const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs)
{
    switch (AKey.Kind) {
    case fkCash:
        return PressCash(APreferences, ADialogs);
    case fkQuickCash:
        return PressQuickCash(AKey.Amount, APreferences, ADialogs);
    case fkCheque:
        return PressCheque(APreferences, ADialogs);
    default:
        return TSaleDraw();
    }
}

TSaleDraw TSaleTenders::PressCash(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    const TTenderKeyRoute Route = CashKeyRoute();
    if (!FollowTenderRoute(Route, APreferences, ADialogs))
        return TSaleDraw();
    TTenderPayment Payment = Route.Payment;
    // Payment.Amount is passed as both arguments, so the amount keyed replaces the due one; a
    // cancelled dialog takes no tender.
    if (Route.AskAmount && !ADialogs.KeyCashAmount(Payment.Amount, Payment.Amount))
        return TSaleDraw();
    FEntry->ClearKeypad();
    TakeTender(Payment, APreferences, ADialogs);
    // A completed bill leaves its change on the context line for the clerk to read.
    TSaleDraw Last;
    Last.Context = FCurrentBill.HasBill();
    return Last;
}

// The returned draw is empty because TakeTender and FollowTenderRoute already drew everything.
TSaleDraw TSaleTenders::PressQuickCash(Currency AAmount, const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs)
{
    const TTenderKeyRoute Route = QuickCashKeyRoute(AAmount);
    if (FollowTenderRoute(Route, APreferences, ADialogs))
        TakeTender(Route.Payment, APreferences, ADialogs);
    return TSaleDraw();
}

TSaleDraw TSaleTenders::PressCheque(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    const TTenderKeyRoute Route = ChequeKeyRoute();
    if (!FollowTenderRoute(Route, APreferences, ADialogs))
        return TSaleDraw();
    return TakeKeyedTender(Route.Payment, APreferences, ADialogs);
}

TSaleDraw TSaleTenders::PressKeyedTender(const TTenderPayment &APayment,
                                         const TAppPreferences &APreferences,
                                         ISaleDialogPort &ADialogs)
{
    const TTenderKeyRoute Route = KeyedTenderRoute(APayment);
    if (!FollowTenderRoute(Route, APreferences, ADialogs))
        return TSaleDraw();
    return TakeKeyedTender(Route.Payment, APreferences, ADialogs);
}

// The location is ensured before the keypad is read; TakeTender asks EnsureLocation again before
// the tender is applied.
TSaleDraw TSaleTenders::TakeKeyedTender(TTenderPayment APayment,
                                        const TAppPreferences &APreferences,
                                        ISaleDialogPort &ADialogs)
{
    if (!FTables.EnsureLocation(APreferences, ADialogs))
        return TSaleDraw();
    const TSaleOutcome Keyed = KeyedTenderAmount(APayment.Name, APayment.Amount);
    if (!Keyed.Done)
        return ShownDraw(Keyed);
    TakeTender(APayment, APreferences, ADialogs);
    TSaleDraw Last;
    Last.Context = FCurrentBill.HasBill();
    return Last;
}

// Returns true only for tkTender; every other way is carried out here and returns false so the
// caller stops.
bool TSaleTenders::FollowTenderRoute(const TTenderKeyRoute &ARoute,
                                     const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    switch (ARoute.Way) {
    case tkTender:
        return true;
    case tkRefund:
        FRefunds.FinishRefundKey(ARoute.Payment.PaymentMethod, ARoute.Payment.Caption, APreferences,
                                 ADialogs);
        break;
    case tkPrepaid:
        OfferPrepaid(ARoute.Prepaid, APreferences, ADialogs);
        break;
    case tkTraining:
        ThrowAwayTrainingBill(ARoute.Payment.Caption, APreferences, ADialogs);
        break;
    case tkRefused:
        ADialogs.Draw(ShownDraw(ARoute.Refusal));
        break;
    }
    return false;
}

// TenderRoute repeats the guards, because the quick-cash and keyed keys reach here without the
// bill checks.
void TSaleTenders::TakeTender(const TTenderPayment &APayment, const TAppPreferences &APreferences,
                              ISaleDialogPort &ADialogs)
{
    if (!FollowTenderRoute(TenderRoute(APayment), APreferences, ADialogs) ||
        !FTables.EnsureLocation(APreferences, ADialogs))
        return;

    const TTenderResult Result =
        ApplyTender(APayment.Code, APayment.Caption, APayment.Amount, APayment.PaymentMethod);
    const TTenderTaken &Taken = Result.Taken;
    // A bill already settled, or a settlement the journal or store refused, is drawn by the staff
    // part and ends here.
    if (Result.Stage == tsKeptOpen) {
        FStaff.DrawBillKeptOpen(Result.Outcome, ADialogs);
        return;
    }
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Read;
    Read.Bill = true;
    ADialogs.Draw(Read);
    // When the bill vanished from the store during the write, only the re-read is drawn.
    if (!FCurrentBill.HasBill())
        return;
    // A partial cash tender still opens the drawer before the BALANCE DUE bar, e.g. 20.00 paid on
    // a 30.00 bill shows 10.00 due.
    if (Result.Stage == tsBalanceDue) {
        if (Taken.OpensDrawer)
            ADialogs.Draw(DrawerOnly());
        ADialogs.Draw(ShownDraw(Result.Outcome));
        return;
    }
    // The register is held on the completed rows so the clerk still sees what was sold after the
    // bill is forgotten.
    FCurrentBill.HoldRegister();
    ADialogs.Draw(RowsDraw());
    if (Result.Outcome.RequestSync)
        ADialogs.Draw(SyncOnly());
    RememberSettledBill();
    TBillFinish Finish;
    Finish.OpenDrawer = Taken.OpensDrawer;
    Finish.FinalBalance = Taken.FinalBalance;
    // Online order bills never print a kitchen ticket here.
    Finish.KitchenTicket = PrintsKitchenAtCompletion();
    // FinalBalance is negative when change is owed, e.g. 20.00 cash on a 15.00 bill gives -5.00.
    const bool ReceiptPrinted = ADialogs.FinishBill(Finish);
    ForgetCompletedBill();
    ADialogs.Draw(CompletedDraw());
    DrawFinalized(Taken.FinalBalance, ReceiptPrinted, ADialogs);
    FStaff.DrawPostOrderSignOff(APreferences, ADialogs);
}

// The context line is drawn before the final bar; FinalizedOutcome also records the change on the
// bill.
void TSaleTenders::DrawFinalized(Currency AFinalBalance, bool AReceiptPrinted,
                                 ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Finalized = FinalizedOutcome(AFinalBalance, AReceiptPrinted);
    TSaleDraw Context;
    Context.Context = true;
    ADialogs.Draw(Context);
    ADialogs.Draw(ShownDraw(Finalized));
}

// The rows are refreshed after the discard so the register and totals redraw empty before the
// TRAINING bar shows.
void TSaleTenders::ThrowAwayTrainingBill(const std::string &APaymentCaption,
                                         const TAppPreferences &APreferences,
                                         ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Outcome = DiscardTrainingBill(APaymentCaption);
    if (!Outcome.Done) {
        ADialogs.Draw(ShownDraw(Outcome));
        return;
    }
    FCurrentBill.RefreshBillRows();
    TSaleDraw Register = CompletedDraw();
    Register.Rows = true;
    Register.Totals = true;
    ADialogs.Draw(Register);
    ADialogs.Draw(ShownDraw(Outcome));
    FStaff.DrawPostOrderSignOff(APreferences, ADialogs);
}

// The refusal is drawn first; a question is asked only when the offer carries one, and Yes
// completes the bill without a payment. True whenever the offer was handled.
bool TSaleTenders::OfferPrepaid(const TPrepaidOffer &AOffer, const TAppPreferences &APreferences,
                                ISaleDialogPort &ADialogs)
{
    if (!AOffer.Handled)
        return false;
    ADialogs.Draw(ShownDraw(AOffer.Refusal));
    if (!AOffer.Question.empty() && ADialogs.Confirm(AOffer.Question))
        CompletePrepaid(APreferences, ADialogs);
    return true;
}

// Unlike TakeTender, no drawer opens, no kitchen ticket prints and no settlement method is
// recorded; the balance covered is what FinishBill and the final bar show.
void TSaleTenders::CompletePrepaid(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    TPrepaidCompletion Completion;
    const TSaleOutcome Prepared = FTables.PreparePrepaidCompletion(Completion);
    // Neither done nor barred is the silent refusal for a bill that is not prepaid, so nothing is
    // drawn.
    if (!Prepared.HasBar && !Prepared.Done)
        return;
    if (!Prepared.Done) {
        ADialogs.Draw(ShownDraw(Prepared));
        return;
    }
    // The location is asked only after the preparing guards pass, and before the cover check.
    if (!FTables.EnsureLocation(APreferences, ADialogs))
        return;
    const TSaleOutcome Covered = FTables.CheckPrepaidCover(Completion);
    if (!Covered.Done) {
        ADialogs.Draw(ShownDraw(Covered));
        return;
    }
    const TSaleOutcome Settled = FTables.SettlePrepaidBill(Completion);
    if (!Settled.Done) {
        // The bill stays open, read again, and nothing is printed.
        ADialogs.Draw(ShownDraw(Settled));
        FCurrentBill.ReloadBill();
        if (FCurrentBill.HasBill())
            FCurrentBill.ReleaseRegister();
        TSaleDraw Read;
        Read.Bill = true;
        Read.ActionPage = true;
        ADialogs.Draw(Read);
        return;
    }
    FCurrentBill.HoldRegister();
    ADialogs.Draw(RowsDraw());
    if (Settled.RequestSync)
        ADialogs.Draw(SyncOnly());
    FCurrentBill.RememberCompletedBill();
    TBillFinish Finish;
    Finish.FinalBalance = Completion.Balance;
    const bool ReceiptPrinted = ADialogs.FinishBill(Finish);
    FCurrentBill.ForgetBill();
    ADialogs.Draw(CompletedDraw());
    DrawFinalized(Completion.Balance, ReceiptPrinted, ADialogs);
    FStaff.DrawPostOrderSignOff(APreferences, ADialogs);
}

std::string TSaleTenders::CancelPartialTenderQuestion(Currency APaid) const
{
    return "Cancel the recorded cash/cheque tender of " + Money(APaid, FStore.CurrencyCode()) +
           " and start payment again? Return any cash or cheque already received. "
           "The bill items will stay in place.";
}

Currency TSaleTenders::BalanceTolerance()
{
    return BALANCE_TOLERANCE;
}

// The caller's text goes in the information box; the bar always says OPEN A BILL FIRST.
TSaleOutcome TSaleTenders::CheckReadyForPayment(const std::string &ANoBillText) const
{
    if (!FCurrentBill.HasBill())
        return RefusedWithBox(sbInformation, ANoBillText, "OPEN A BILL FIRST");
    if (FBill.Lines.empty())
        return RefusedWithBox(sbInformation, "This bill has no items.", "THIS BILL HAS NO ITEMS");
    return TSaleOutcome();
}

// AAskAmount is set even when the key is then refused. A due amount above zero but within the
// tolerance is tendered as it stands, without the dialog.
TSaleOutcome TSaleTenders::CashKeyDue(Currency &ADue, bool &AAskAmount) const
{
    ADue = FCurrentBill.BalanceDue();
    AAskAmount = ADue > BalanceTolerance();
    // Four-decimal discounts leave fractions of a penny that no keyed amount can meet;
    // tendering exactly that much completes the bill instead of leaving it stuck.
    if (ADue > Currency())
        return TSaleOutcome();
    return RefusedWithBox(sbInformation, "Nothing to pay.", "NOTHING TO PAY");
}

// An empty keypad is not cleared here; ApplyTender clears it inside the write.
TSaleOutcome TSaleTenders::KeyedTenderAmount(const std::string &ATenderName, Currency &AAmount)
{
    const std::string Entry = TrimText(FEntry->Keypad().Text());
    if (Entry.empty()) {
        // Nothing due takes no tender: the cash road settles the bill and reads it back.
        AAmount = std::max(FCurrentBill.BalanceDue(), Currency());
        return TSaleOutcome();
    }
    // The entry is read with the till's number format; unreadable text gives INVALID plus the
    // tender name, e.g. INVALID CHEQUE AMOUNT.
    if (!ReadKeyedAmount(Entry, FNumberFormat, AAmount))
        return RefusedOutcome("INVALID " + ATenderName + " AMOUNT", "");
    if (AAmount <= Currency())
        return RefusedOutcome("ENTER A " + ATenderName + " AMOUNT", "");
    FEntry->ClearKeypad();
    return TSaleOutcome();
}

TSaleOutcome TSaleTenders::CheckTender() const
{
    if (FEntry->Modes().Refund)
        return RefusedOutcome("REFUND MODE", "USE CASH OR CARD");
    if (!FCurrentBill.HasBill())
        return RefusedOutcome("OPEN A BILL FIRST", "");
    if (FBill.Lines.empty())
        return RefusedOutcome("THIS BILL HAS NO ITEMS", "");
    return TSaleOutcome();
}

// The store discards the bill, then it is forgotten and any subtotal discount in progress is
// ended, so nothing of it carries into the next sale.
TSaleOutcome TSaleTenders::DiscardTrainingBill(const std::string &APaymentCaption)
{
    if (!FCurrentBill.HasBill() || FBill.Lines.empty())
        return RefusedOutcome("THIS BILL HAS NO ITEMS", "");
    FStore.Sales().DiscardTrainingBill(FBill.Id);
    FCurrentBill.ForgetBill();
    FEntry->EndSubtotalDiscount();
    TSaleOutcome Outcome;
    Outcome.Bar("TRAINING " + UpperText(APaymentCaption), "NOT RECORDED");
    // Nothing of the discarded bill stays in the register or the totals.
    Outcome.Redraw = srRegister;
    Outcome.RedrawPage = true;
    return Outcome;
}

// Cash is detected by the payment method, ignoring case, and only cash opens the drawer. A bill
// the store already holds as settled takes nothing more and shows AlreadyPaid.
TTenderResult TSaleTenders::ApplyTender(const std::string &ATenderCode,
                                        const std::string &ATenderCaption, Currency AAmount,
                                        const std::string &APaymentMethod)
{
    TTenderResult Result;
    TTenderTaken &Taken = Result.Taken;
    Taken.BillId = FBill.Id;
    Taken.Caption = ATenderCaption;
    Taken.PaymentMethod = APaymentMethod;
    Taken.OpensDrawer = SameTextIgnoringCase(APaymentMethod, PAYMENT_CASH);
    // A note kept from before is settled before the write opens, so its repair reads only
    // what is committed; lines it still owes refuse a tender that would settle the bill.
    std::string KeptOwed;
    try {
        // An EJournalOwed here does not stop a partial tender; it only refuses the tender that
        // would settle the bill.
        FSettlement.SettleKept();
    } catch (const EJournalOwed &Error) {
        KeptOwed = SingleLineText(Error.what());
    }
    // The bill as the store holds it: one settled already takes nothing more.
    FCurrentBill.ReloadBill();
    if (FCurrentBill.BillIsSettled()) {
        Result.Stage = tsKeptOpen;
        Result.Outcome = AlreadyPaid();
        return Result;
    }
    const std::string DisplayBillNo = std::to_string(FBill.Summary.DisplayBillNo);
    // The tender with the bill read again inside the write, so the balance, the journal block
    // and the settlement all see it before anything is committed.
    TJournalledChange Change;
    {
        // The tender is added and the bill re-read in one write, so the final balance is computed
        // from the tender just added, before anything is committed.
        TDbWriteScope Write(FStore, TDbKind::dbSales);
        Taken.TenderId =
            FStore.Sales().AddBillTender(Taken.BillId, ATenderCode, ATenderCaption, AAmount);
        FEntry->ClearKeypad();
        FCurrentBill.ReloadBill();
        Taken.FinalBalance = FCurrentBill.BalanceDue();
        // A bill still owing, e.g. 30.00 with a 20.00 cheque, commits just the tender and reports
        // BALANCE DUE 10.00; a bill gone from the store returns not done with no bar.
        if (!FCurrentBill.HasBill() || Taken.FinalBalance > Currency()) {
            Write.Commit();
            if (FCurrentBill.HasBill())
                Result.Outcome =
                    RefusedOutcome("BALANCE DUE", Money(Taken.FinalBalance, FStore.CurrencyCode()));
            else
                Result.Outcome.Done = false;
            return Result;
        }

        // Nothing left to pay: the journal block first, then the tender and the sale together.
        if (!KeptOwed.empty()) {
            Change.Stage = TJournalledChange::jcKeptNoteOwed;
            Change.Failure = KeptOwed;
        } else {
            // E.g. bill 42 paid by cash gives "Paid bill #42 by " plus the clerk's user name and "
            // (cash)".
            const std::string PaymentNotes = "Paid bill #" + DisplayBillNo + " by " +
                                             FClerk.UserName + " (" + LowerText(ATenderCaption) +
                                             ")";
            // With sjBeforeCommit, the journal block is written before the callback runs; the
            // callback settles the bill and commits, and any failure text it returns goes back
            // into Change.
            Change =
                FSettlement.Settle(Taken.BillId, FBill.Summary.DisplayBillNo, sjBeforeCommit,
                                   FStaff.TransactionLog(BILL_FINALISED, Taken.FinalBalance), [&] {
                                       std::string Failure = SettleBill(
                                           [&] {
                                               return FStore.FinalizeBillAsCash(
                                                   Taken.BillId, FClerk.UserId, FClerk.UserName,
                                                   APaymentMethod, PaymentNotes);
                                           },
                                           "PAID", NOT_SETTLED_TEXT);
                                       // The commit runs only after a successful settle; a commit
                                       // error without message text falls back to
                                       // NOT_SETTLED_TEXT.
                                       if (Failure.empty()) {
                                           try {
                                               Write.Commit();
                                           } catch (const std::exception &Error) {
                                               Failure = SingleLineText(Error.what());
                                               if (Failure.empty())
                                                   Failure = NOT_SETTLED_TEXT;
                                           }
                                       }
                                       return Failure;
                                   });
        }
    }
    // Only jcDone reaches tsSettled; any other stage ends in the refusal below.
    if (Change.Stage == TJournalledChange::jcDone) {
        Result.Stage = tsSettled;
        // The back office hears of the sale at once.
        Result.Outcome.RequestSync = true;
        return Result;
    }

    // Nothing of the tender was kept: the bill is read again as it stands.
    Result.Stage = tsKeptOpen;
    // The tender id is cleared because the tender was not kept, and the bill is read again as the
    // store now holds it.
    Taken.TenderId = 0;
    FCurrentBill.ReloadBill();
    const bool OutOfStock = Change.Stage == TJournalledChange::jcStoreRefused &&
                            Change.Failure.rfind(OUT_OF_STOCK_PREFIX, 0) == 0;
    // A block that said the bill was finalised is corrected already.
    Result.Outcome = RefusedChange(Change, OutOfStock ? "OUT OF STOCK" : "BILL NOT SETTLED",
                                   "the bill was not settled");
    // The whole register is redrawn so the screen matches the re-read bill.
    Result.Outcome.Redraw = srRegister;
    Result.Outcome.RedrawPage = true;
    return Result;
}

// Marked kept open by ApplyTender; the box tells the clerk not to charge again, and the register
// is redrawn.
TSaleOutcome TSaleTenders::AlreadyPaid()
{
    TSaleOutcome Outcome = RefusedOutcome(BILL_ALREADY_PAID, "TAKE NO PAYMENT");
    Outcome.Show(sbWarning, "Bill " + std::to_string(FBill.Summary.DisplayBillNo) +
                                " is already settled. No payment was taken; do not charge the "
                                "customer again.");
    Outcome.Redraw = srRegister;
    Outcome.RedrawPage = true;
    return Outcome;
}

// The completed bill is remembered before the settlement method is recorded on it.
void TSaleTenders::RememberSettledBill(const std::string &APaymentMethod)
{
    FCurrentBill.RememberCompletedBill();
    FCurrentBill.RecordSettlement(APaymentMethod);
}

// Bills with ids below 1 never print a kitchen ticket at completion, nor do online order bills.
bool TSaleTenders::PrintsKitchenAtCompletion() const
{
    return FBill.Id >= 1 && !FStore.Sales().IsOnlineOrderBill(FBill.Id);
}

void TSaleTenders::ForgetCompletedBill()
{
    FCurrentBill.ForgetBill(true);
}

// A negative balance is remembered as positive change, e.g. -5.00 becomes 5.00; otherwise the
// change is zero. The bar shows the bill's CompletedChange, trimmed so that an empty suffix leaves
// no trailing space.
TSaleOutcome TSaleTenders::FinalizedOutcome(Currency AFinalBalance, bool AReceiptPrinted)
{
    const std::string Suffix = AReceiptPrinted ? "" : RECEIPT_NOT_PRINTED;
    FCurrentBill.RememberChange(AFinalBalance < Currency() ? AFinalBalance.Absolute() : Currency());
    TSaleOutcome Outcome;
    Outcome.Redraw = srTotals;
    if (AFinalBalance < Currency())
        Outcome.Bar("CHANGE DUE",
                    TrimText(Money(FBill.CompletedChange, FStore.CurrencyCode()) + " " + Suffix));
    else
        Outcome.Bar(BILL_FINALISED, Suffix);
    return Outcome;
}

// Checks run in order: the clerk's permission, then training, then the journal line; the drawer
// opens only through the outcome's OpenDrawer flag.
TSaleOutcome TSaleTenders::NoSale()
{
    if (!FClerk.AllowNoSale) {
        TSaleOutcome Outcome = RefusedOutcome("NO SALE NOT ALLOWED", "");
        Outcome.Show(sbWarning, "This clerk is not allowed to use No Sale.");
        return Outcome;
    }
    if (FStaff.ClerkIsTrainee())
        return RefusedOutcome("TRAINING NO SALE", "DRAWER NOT OPENED");
    // The line comes before the drawer opens: a drawer opened unjournalled is the act the line
    // is there to show.
    std::string Why;
    // A journal line that cannot be written keeps the drawer shut, with the reason in the warning
    // box.
    if (!FStaff.TryJournalEvent("NO SALE", Why)) {
        TSaleOutcome Outcome = RefusedOutcome(JOURNAL_NOT_WRITTEN, "DRAWER NOT OPENED");
        Outcome.Show(sbWarning, JournalRefusalText("the drawer was not opened", Why));
        return Outcome;
    }
    TSaleOutcome Outcome;
    Outcome.Bar("NO SALE", "");
    Outcome.OpenDrawer = true;
    return Outcome;
}

// Both refund mode and an active price query block cancelling a tender.
TSaleOutcome TSaleTenders::CheckCancelTenderMode() const
{
    if (FEntry->Modes().Refund || FEntry->PriceQuery().Active)
        return RefusedOutcome("FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleTenders::PartialTenderToCancel(Currency &APaid) const
{
    APaid = FBill.Summary.PaidAmount;
    if (!FCurrentBill.HasBill() || APaid <= BalanceTolerance() ||
        FBill.Summary.BalanceDue <= BalanceTolerance())
        return RefusedOutcome("NO PARTIAL TENDER TO CANCEL", "");
    return TSaleOutcome();
}

// A store refusal shows its error in a warning box with no bar. On success the keypad and any
// subtotal discount are cleared, and the journal line is written through JournalDone before the
// register redraws.
TSaleOutcome TSaleTenders::CancelPartialTender(Currency APaid)
{
    std::string Error;
    if (!FStore.Sales().CancelPartialTenders(FBill.Id, FClerk.UserId, FClerk.UserName, Error)) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbWarning, Error);
        return Outcome;
    }
    FEntry->ClearKeypad();
    FEntry->EndSubtotalDiscount();
    const std::string Number = std::to_string(FBill.Summary.DisplayBillNo);
    const std::string Paid = Money(APaid, FStore.CurrencyCode());
    TSaleOutcome Outcome;
    Outcome.Bar("TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    Outcome.Journal("PARTIAL TENDER CANCELLED | Bill " + Number + " | " + Paid,
                    "the cancelled tender of " + Paid + " on bill " + Number);
    FStaff.JournalDone(Outcome);
    Outcome.Redraw = srRegister;
    return Outcome;
}

// Only trainees are refused the drawer here.
TSaleOutcome TSaleTenders::CheckDrawer() const
{
    if (FStaff.ClerkIsTrainee())
        return RefusedOutcome("DRAWER DISABLED", "TRAINING MODE");
    return TSaleOutcome();
}

// True at zero, below zero or within the tolerance above zero.
bool TSaleTenders::NothingDue() const
{
    return FCurrentBill.BalanceDue() <= BalanceTolerance();
}
