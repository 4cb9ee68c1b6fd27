// The tender keys in the sale session: which way the cash, quick-cash and cheque keys go, each
// check in the order the clerk has always met it, with the screen's dialogs between them; and
// the refund-reason box's answer, the cancel-tender key's question and the drawer's failure.
#include "uSaleSession.h"

namespace {

// The codes, captions and payment methods that the cash and cheque keys' payments carry; the
// payment method is what ApplyTender and RefundOpensDrawer compare against "CASH", case aside, to
// open the drawer.
const char TENDER_CASH[] = "TENDER_CASH";
const char TENDER_CASH_CAPTION[] = "Cash";
const char TENDER_CHEQUE[] = "TENDER_CHEQUE";
const char TENDER_CHEQUE_CAPTION[] = "CHEQUE";
const char PAYMENT_CASH[] = "CASH";
const char PAYMENT_CHEQUE[] = "CHEQUE";

using TTenderKeyRoute = TSaleSession::TTenderKeyRoute;
using TTenderPayment = TSaleSession::TTenderPayment;

// The amount is the caller's. The quick-cash key passes its own, while CashKeyRoute starts at zero
// and lets CashKeyDue fill in the balance due.
TTenderPayment CashPayment(Currency AAmount)
{
    return {TENDER_CASH, TENDER_CASH_CAPTION, PAYMENT_CASH, PAYMENT_CASH, AAmount};
}

// A cheque starts with no amount; TakeKeyedTender fills it from the keypad, or from the balance
// due when the keypad is empty.
TTenderPayment ChequePayment()
{
    return {TENDER_CHEQUE, TENDER_CHEQUE_CAPTION, PAYMENT_CHEQUE, PAYMENT_CHEQUE, Currency()};
}

// Only the way and the payment are set; the refusal, the prepaid offer and AskAmount keep what a
// freshly built route holds.
TTenderKeyRoute Routed(TSaleSession::TTenderKeyWay AWay, const TTenderPayment &APayment)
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
    // The refused route carries its check so that FollowTenderRoute draws it through Shown instead
    // of tendering.
    ARoute.Way = TSaleSession::tkRefused;
    ARoute.Refusal = ACheck;
    return false;
}

// False, with the route gone to the bill's offer, for a bill already paid.
bool NotPrepaid(const TPrepaidOffer &AOffer, TTenderKeyRoute &ARoute)
{
    if (!AOffer.Handled)
        return true;
    // FollowTenderRoute hands this offer to OfferPrepaid, which shows it and may ask to complete
    // the prepaid bill.
    ARoute.Way = TSaleSession::tkPrepaid;
    ARoute.Prepaid = AOffer;
    return false;
}

} // namespace

// The first refusal wins, in this order: a ready bill with items, no unresolved card payment,
// refund mode, an already paid bill, then the amount due. A refund therefore still needs a ready
// bill, but skips the prepaid offer and the due check.
TSaleSession::TTenderKeyRoute TSaleSession::CashKeyRoute()
{
    TTenderKeyRoute Route = Routed(tkTender, CashPayment(Currency()));
    if (!Passed(CheckReadyForPayment("Open or create a bill before cashing off."), Route) ||
        !Passed(CheckUnresolvedCardPayment(), Route))
        return Route;
    // The refund route keeps the cash payment with a zero amount; FinishRefundKey uses only its
    // payment method and caption.
    if (FModes.Refund)
        return Routed(tkRefund, Route.Payment);
    if (!NotPrepaid(PrepaidOffer(), Route))
        return Route;
    // CashKeyDue writes the balance due into the payment and sets AskAmount when the due is above
    // BalanceTolerance. A due of zero or less refuses with NOTHING TO PAY, and a due above zero
    // but within the tolerance is tendered exactly, without asking.
    Passed(CashKeyDue(Route.Payment.Amount, Route.AskAmount), Route);
    return Route;
}

TSaleSession::TTenderKeyRoute TSaleSession::QuickCashKeyRoute(Currency AAmount)
{
    // In refund mode the quick-cash key acts as the plain cash key, and its amount is dropped.
    if (FModes.Refund)
        return CashKeyRoute();
    // No check runs here. TakeTender's TenderRoute refuses a missing or empty bill, a card lock or
    // a prepaid bill before anything is recorded.
    return Routed(tkTender, CashPayment(AAmount));
}

TSaleSession::TTenderKeyRoute TSaleSession::ChequeKeyRoute()
{
    TTenderKeyRoute Route = Routed(tkTender, ChequePayment());
    // Unlike the cash key, the cheque key tests refund mode before the bill. A refund goes
    // straight to FinishRefundKey, where CheckRefundReady refuses a missing or empty refund bill.
    if (FModes.Refund)
        return Routed(tkRefund, Route.Payment);
    if (!Passed(CheckReadyForPayment("Open or create a bill before taking cheque payment."),
                Route) ||
        !Passed(CheckUnresolvedCardPayment(), Route) || !NotPrepaid(PrepaidOffer(), Route))
        return Route;
    // After the checks, only the trainee test remains before the amount is keyed.
    return KeyedTenderRoute(Route.Payment);
}

TSaleSession::TTenderKeyRoute TSaleSession::KeyedTenderRoute(const TTenderPayment &APayment) const
{
    // A trainee's tender goes to ThrowAwayTrainingBill, which discards the bill instead of
    // recording a payment.
    return Routed(ClerkIsTrainee() ? tkTraining : tkTender, APayment);
}

TSaleSession::TTenderKeyRoute TSaleSession::TenderRoute(const TTenderPayment &APayment)
{
    // TakeTender runs this for every tender, so a cash tender that passed CashKeyRoute is checked
    // again, and a trainee's cash meets the training route here. CheckTender refuses refund mode
    // first, then no bill, then no items.
    TTenderKeyRoute Route = Routed(tkTender, APayment);
    if (!Passed(CheckTender(), Route) || !Passed(CheckUnresolvedCardPayment(), Route) ||
        !NotPrepaid(PrepaidOffer(), Route))
        return Route;
    return KeyedTenderRoute(APayment);
}

TSaleOutcome TSaleSession::RefundReasonAnswered(bool AChosen, const std::string &APaymentMethod,
                                                const std::string &AReason)
{
    if (AChosen) {
        // The reason is journalled before SettleRefund runs; if the settlement then fails,
        // SettleRefund's journal event corrects this line.
        JournalRefund(APaymentMethod, AReason);
        return TSaleOutcome();
    }
    // Declining the reason cancels the whole refund: the open bill is cancelled and refund mode
    // ends. Done is forced false so that FinishRefundKey redraws the register and stops rather
    // than settling, even though CancelRefund reports success.
    TSaleOutcome Cancelled = CancelRefund();
    Cancelled.Done = false;
    return Cancelled;
}

TSaleOutcome TSaleSession::AskCancelPartialTender(Currency &APaid)
{
    // PartialTenderToCancel always sets APaid. The card-payment lock has a say only when a partial
    // tender exists, and a Done result means the question can be asked.
    const TSaleOutcome Partial = PartialTenderToCancel(APaid);
    return Partial.Done ? CheckUnresolvedCardPayment() : Partial;
}

TSaleOutcome TSaleSession::DrawerNotOpened(const std::string &AError)
{
    TSaleOutcome Outcome;
    // The bar shows the title with the error, and a warning box repeats the error under a fixed
    // first line; Done keeps its default, as the passing outcomes do.
    Outcome.Bar("CASH DRAWER ERROR", AError);
    Outcome.Show(sbWarning, "The cash drawer could not be opened.\n" + AError);
    return Outcome;
}

// --- the tender keys, one call each ---

namespace {

// An outcome shown as it is: its journal line, box and bar, without the drawer or a sync.
TSaleDraw Shown(const TSaleOutcome &AOutcome)
{
    TSaleDraw Draw = TSaleDraw::Of(AOutcome);
    // Drawer and sync are cleared so that drawing a message never opens the drawer or asks for a
    // sync; those come only from the separate DrawerOnly and SyncOnly draws.
    Draw.Outcome.OpenDrawer = false;
    Draw.Outcome.RequestSync = false;
    return Draw;
}

TSaleDraw SyncOnly()
{
    TSaleDraw Draw;
    Draw.Outcome.RequestSync = true;
    return Draw;
}

// Sent before the BALANCE DUE message on a cash partial tender, and after a cash refund settles.
TSaleDraw DrawerOnly()
{
    TSaleDraw Draw;
    Draw.Outcome.OpenDrawer = true;
    return Draw;
}

TSaleDraw RowsDraw()
{
    TSaleDraw Draw;
    Draw.Rows = true;
    return Draw;
}

// What a bill's end leaves to draw before its message: the header, context line and the page
// (its stock marks follow the stock just sold).
TSaleDraw CompletedDraw()
{
    TSaleDraw Draw;
    Draw.ActionPage = true;
    Draw.Header = true;
    Draw.Context = true;
    return Draw;
}

} // namespace

TSaleDraw TSaleSession::PressCash(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // FollowTenderRoute runs every way but tkTender to its end and returns false, so the key stops
    // here with nothing more to draw.
    const TTenderKeyRoute Route = CashKeyRoute();
    if (!FollowTenderRoute(Route, APreferences, ADialogs))
        return TSaleDraw();
    TTenderPayment Payment = Route.Payment;
    // The amount box opens only when the due is above BalanceTolerance, seeded with the due.
    // Cancelling it ends the key with nothing tendered.
    if (Route.AskAmount && !ADialogs.KeyCashAmount(Payment.Amount, Payment.Amount))
        return TSaleDraw();
    // Clears the keypad so that an earlier entry is not read later as an amount.
    PaymentUnderway();
    TakeTender(Payment, APreferences, ADialogs);
    // A completed bill leaves its change on the context line for the clerk to read.
    TSaleDraw Last;
    Last.Context = HasBill();
    return Last;
}

TSaleDraw TSaleSession::PressQuickCash(Currency AAmount, const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs)
{
    const TTenderKeyRoute Route = QuickCashKeyRoute(AAmount);
    // TakeTender draws its own results, so the key returns an empty draw either way.
    if (FollowTenderRoute(Route, APreferences, ADialogs))
        TakeTender(Route.Payment, APreferences, ADialogs);
    return TSaleDraw();
}

TSaleDraw TSaleSession::PressCheque(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    const TTenderKeyRoute Route = ChequeKeyRoute();
    if (!FollowTenderRoute(Route, APreferences, ADialogs))
        return TSaleDraw();
    return TakeKeyedTender(Route.Payment, APreferences, ADialogs);
}

TSaleDraw TSaleSession::PressKeyedTender(const TTenderPayment &APayment,
                                         const TAppPreferences &APreferences,
                                         ISaleDialogPort &ADialogs)
{
    // Only the trainee test runs here; the other checks come from TenderRoute inside TakeTender.
    const TTenderKeyRoute Route = KeyedTenderRoute(APayment);
    if (!FollowTenderRoute(Route, APreferences, ADialogs))
        return TSaleDraw();
    return TakeKeyedTender(Route.Payment, APreferences, ADialogs);
}

TSaleDraw TSaleSession::TakeKeyedTender(TTenderPayment APayment,
                                        const TAppPreferences &APreferences,
                                        ISaleDialogPort &ADialogs)
{
    // The location is chosen before the amount is read, so cancelling the location leaves the
    // keypad entry in place.
    if (!EnsureLocation(APreferences, ADialogs))
        return TSaleDraw();
    // An empty keypad tenders the balance due, floored at zero. An unreadable or non-positive
    // entry refuses and is drawn as it is.
    const TSaleOutcome Keyed = KeyedTenderAmount(APayment.Name, APayment.Amount);
    if (!Keyed.Done)
        return Shown(Keyed);
    TakeTender(APayment, APreferences, ADialogs);
    TSaleDraw Last;
    Last.Context = HasBill();
    return Last;
}

bool TSaleSession::FollowTenderRoute(const TTenderKeyRoute &ARoute,
                                     const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // Returns true only for tkTender. Every other way runs its own flow and returns false, so the
    // caller goes no further.
    switch (ARoute.Way) {
    case tkTender:
        return true;
    case tkRefund:
        FinishRefundKey(ARoute.Payment.PaymentMethod, ARoute.Payment.Caption, APreferences,
                        ADialogs);
        break;
    case tkPrepaid:
        OfferPrepaid(ARoute.Prepaid, APreferences, ADialogs);
        break;
    case tkTraining:
        ThrowAwayTrainingBill(ARoute.Payment.Caption, APreferences, ADialogs);
        break;
    case tkRefused:
        ADialogs.Draw(Shown(ARoute.Refusal));
        break;
    }
    return false;
}

bool TSaleSession::EnsureLocation(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    if (!NeedsLocation(APreferences.LocationsEnabled))
        return true;
    int32_t LocationId = 0;
    std::string LocationName;
    if (!ADialogs.ChooseLocation(OrderLocations(), LocationId, LocationName)) {
        // Cancelling the location choice shows the LocationRequired refusal and stops the tender.
        ADialogs.Draw(Shown(LocationRequired()));
        return false;
    }
    // The location's outcome is drawn together with the bill, after the register is released if a
    // bill is open.
    TSaleDraw Located = Shown(SetBillLocation(LocationId, LocationName));
    if (HasBill())
        ReleaseRegister();
    Located.Bill = true;
    ADialogs.Draw(Located);
    return true;
}

void TSaleSession::TakeTender(const TTenderPayment &APayment, const TAppPreferences &APreferences,
                              ISaleDialogPort &ADialogs)
{
    // The route is followed again even when the key already followed it. For the quick-cash key
    // this is the only check, and for a trainee it turns the tender into a discarded training
    // bill.
    if (!FollowTenderRoute(TenderRoute(APayment), APreferences, ADialogs) ||
        !EnsureLocation(APreferences, ADialogs))
        return;

    // ApplyTender records the tender and, when nothing is left to pay, settles the bill in the
    // same write; its stage picks one of the paths below.
    const TTenderResult Result =
        ApplyTender(APayment.Code, APayment.Caption, APayment.Amount, APayment.PaymentMethod);
    const TTenderTaken &Taken = Result.Taken;
    // The settlement failed and the tender was dropped, so the bill is read again and the failure
    // is shown.
    if (Result.Stage == tsKeptOpen) {
        DrawKeptOpen(Result.Outcome, ADialogs);
        return;
    }
    if (HasBill())
        ReleaseRegister();
    TSaleDraw Read;
    Read.Bill = true;
    ADialogs.Draw(Read);
    // ApplyTender leaves no bill when the bill is gone on reload; after the bill draw there is
    // nothing more to say.
    if (!HasBill())
        return;
    if (Result.Stage == tsBalanceDue) {
        // On a partial tender the drawer opens only for a cash payment method, before the BALANCE
        // DUE bar.
        if (Taken.OpensDrawer)
            ADialogs.Draw(DrawerOnly());
        ADialogs.Draw(Shown(Result.Outcome));
        return;
    }
    // The register is held and its rows are drawn before the bill is remembered, finished and
    // forgotten.
    HoldRegister();
    ADialogs.Draw(RowsDraw());
    if (Result.Outcome.RequestSync)
        ADialogs.Draw(SyncOnly());
    RememberSettledBill();
    TBillFinish Finish;
    Finish.OpenDrawer = Taken.OpensDrawer;
    Finish.FinalBalance = Taken.FinalBalance;
    Finish.KitchenTicket = PrintsKitchenAtCompletion();
    // FinishBill receives the drawer flag, the final balance and whether a kitchen ticket prints,
    // and reports whether the receipt printed.
    const bool ReceiptPrinted = ADialogs.FinishBill(Finish);
    ForgetCompletedBill();
    ADialogs.Draw(CompletedDraw());
    DrawFinalized(Taken.FinalBalance, ReceiptPrinted, ADialogs);
    DrawPostOrderSignOff(APreferences, ADialogs);
}

void TSaleSession::DrawKeptOpen(const TSaleOutcome &AOutcome, ISaleDialogPort &ADialogs)
{
    // Reloaded so that the screen shows the bill as the store kept it, without the dropped tender.
    ReloadBill();
    if (HasBill())
        ReleaseRegister();
    TSaleDraw Read;
    Read.Bill = true;
    Read.ActionPage = AOutcome.RedrawPage;
    ADialogs.Draw(Read);
    // The journal's correction follows what the clerk is told.
    TSaleDraw Told = Shown(AOutcome);
    // The event is cleared from the drawn copy so that it is appended once, below, after the
    // message.
    Told.Outcome.JournalEvent.clear();
    ADialogs.Draw(Told);
    if (!AOutcome.JournalEvent.empty())
        AppendJournalEvent(AOutcome.JournalEvent);
}

void TSaleSession::DrawFinalized(Currency AFinalBalance, bool AReceiptPrinted,
                                 ISaleDialogPort &ADialogs)
{
    // Built first because FinalizedOutcome sets the bill's CompletedChange, which the context line
    // drawn next reads.
    const TSaleOutcome Finalized = FinalizedOutcome(AFinalBalance, AReceiptPrinted);
    TSaleDraw Context;
    Context.Context = true;
    ADialogs.Draw(Context);
    ADialogs.Draw(Shown(Finalized));
}

void TSaleSession::DrawPostOrderSignOff(const TAppPreferences &APreferences,
                                        ISaleDialogPort &ADialogs)
{
    // No sign-off is tried without a signed-on clerk, and nothing is drawn unless
    // SignOffAfterOrder reports Done.
    if (!SignedOn())
        return;
    const TSaleOutcome Off = SignOffAfterOrder(APreferences.ClerkSignOffAfterOrder);
    if (!Off.Done)
        return;
    TSaleDraw Draw = Shown(Off);
    Draw.Clerk = true;
    ADialogs.Draw(Draw);
}

void TSaleSession::ThrowAwayTrainingBill(const std::string &APaymentCaption,
                                         const TAppPreferences &APreferences,
                                         ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Outcome = DiscardTrainingBill(APaymentCaption);
    // A refusal, such as an empty bill, is shown alone and the bill is kept.
    if (!Outcome.Done) {
        ADialogs.Draw(Shown(Outcome));
        return;
    }
    // The rows are rebuilt unless the register is held, then redrawn with totals and the completed
    // page, so nothing of the discarded bill remains on screen.
    RefreshBillRows();
    TSaleDraw Register = CompletedDraw();
    Register.Rows = true;
    Register.Totals = true;
    ADialogs.Draw(Register);
    ADialogs.Draw(Shown(Outcome));
    DrawPostOrderSignOff(APreferences, ADialogs);
}

void TSaleSession::FinishRefundKey(const std::string &APaymentMethod,
                                   const std::string &APaymentCaption,
                                   const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // Outside refund mode CheckRefundReady refuses with no bar, so an empty message is drawn and
    // the key stops.
    const TSaleOutcome Ready = CheckRefundReady();
    if (!Ready.Done) {
        ADialogs.Draw(Shown(Ready));
        return;
    }
    std::string Reason;
    const bool Chosen = ADialogs.ChooseRefundReason(RefundReasons(), Reason);
    const TSaleOutcome Answered = RefundReasonAnswered(Chosen, APaymentMethod, Reason);
    // A declined reason has already cancelled the refund, so the register is rebuilt and fully
    // redrawn before the cancellation's message.
    if (!Answered.Done) {
        RefreshBillRows();
        TSaleDraw Register;
        Register.Rows = true;
        Register.Totals = true;
        Register.Header = true;
        Register.Context = true;
        ADialogs.Draw(Register);
        ADialogs.Draw(Shown(Answered));
        return;
    }
    HoldRegister();
    ADialogs.Draw(RowsDraw());
    const TSaleOutcome Settled = SettleRefund(APaymentMethod, APaymentCaption, Reason);
    if (!Settled.Done) {
        // A failed settlement keeps the bill open in refund mode; DrawKeptOpen appends the journal
        // correction after the message.
        DrawKeptOpen(Settled, ADialogs);
        return;
    }
    if (Settled.RequestSync)
        ADialogs.Draw(SyncOnly());
    if (Settled.OpenDrawer)
        ADialogs.Draw(DrawerOnly());
    // FinishRefund leaves refund mode and forgets the bill, keeping its total for the REFUND
    // COMPLETE bar.
    const TSaleOutcome Finished = FinishRefund();
    ADialogs.Draw(CompletedDraw());
    ADialogs.Draw(Shown(Finished));
    DrawPostOrderSignOff(APreferences, ADialogs);
}

bool TSaleSession::OfferPrepaid(const TPrepaidOffer &AOffer, const TAppPreferences &APreferences,
                                ISaleDialogPort &ADialogs)
{
    // An offer that did not take the bill does nothing and returns false; FollowTenderRoute
    // ignores the result.
    if (!AOffer.Handled)
        return false;
    ADialogs.Draw(Shown(AOffer.Refusal));
    // The completion runs only when the offer has a question and the clerk confirms it; otherwise
    // only the refusal shows.
    if (!AOffer.Question.empty() && ADialogs.Confirm(AOffer.Question))
        CompletePrepaid(APreferences, ADialogs);
    return true;
}

void TSaleSession::CompletePrepaid(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    TPrepaidCompletion Completion;
    const TSaleOutcome Prepared = PreparePrepaidCompletion(Completion);
    // An outcome with neither a bar nor Done means there is nothing to complete and nothing to
    // say.
    if (!Prepared.HasBar && !Prepared.Done)
        return;
    if (!Prepared.Done) {
        ADialogs.Draw(Shown(Prepared));
        return;
    }
    if (!EnsureLocation(APreferences, ADialogs))
        return;
    // The cover is checked only after the location is settled, so the bill is checked as it will
    // be settled.
    const TSaleOutcome Covered = CheckPrepaidCover(Completion);
    if (!Covered.Done) {
        ADialogs.Draw(Shown(Covered));
        return;
    }
    const TSaleOutcome Settled = SettlePrepaidBill(Completion);
    if (!Settled.Done) {
        // The bill stays open, read again, and nothing is printed.
        ADialogs.Draw(Shown(Settled));
        ReloadBill();
        if (HasBill())
            ReleaseRegister();
        TSaleDraw Read;
        Read.Bill = true;
        Read.ActionPage = true;
        ADialogs.Draw(Read);
        return;
    }
    // Unlike a tender, this finish sets no drawer or kitchen ticket, and the bill is forgotten
    // with ForgetBill rather than ForgetCompletedBill.
    HoldRegister();
    ADialogs.Draw(RowsDraw());
    if (Settled.RequestSync)
        ADialogs.Draw(SyncOnly());
    RememberCompletedBill();
    TBillFinish Finish;
    Finish.FinalBalance = Completion.Balance;
    const bool ReceiptPrinted = ADialogs.FinishBill(Finish);
    ForgetBill();
    ADialogs.Draw(CompletedDraw());
    DrawFinalized(Completion.Balance, ReceiptPrinted, ADialogs);
    DrawPostOrderSignOff(APreferences, ADialogs);
}
