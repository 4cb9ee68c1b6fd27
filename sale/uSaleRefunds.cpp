/*
 * Runs the till's refund mode: the checks before a refund starts, marking the current bill as the
 * refund bill, asking the clerk for a reason, settling the bill through the journal and the store,
 * and ending or cancelling the mode. The mode flag and keypad belong to sale entry and are reached
 * through FEntry, while the bill is held by FCurrentBill and read through FBill. A refund runs
 * PressRefund (CheckStartRefund, EnsureBill, StartRefund), then FinishRefundKey (CheckRefundReady,
 * the reason, SettleRefund, FinishRefund). CancelUnsettledRefunds runs at start to cancel refund
 * bills a stop left unsettled.
 */
#include "uSaleRefunds.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uLog.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uStore.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

const char REFUND_CANCELLED[] = "REFUND CANCELLED";

const char FINISH_CURRENT_BILL_TEXT[] =
    "Complete or cancel the current sale before starting a refund.";

const char REFUND_NOT_SETTLED_TEXT[] =
    "The refund could not be settled because the bill is no longer open or has no items.";

} // namespace

// Built from the bill as last read, the clerk's name, the store's currency and the clock's local
// time; SettleRefund passes it as an argument, so it is built before the settlement runs.
std::vector<std::string> TSaleRefunds::RefundLog(const std::string &APaymentMethod,
                                                 const std::string &ARefundReason) const
{
    TJournalBill Bill;
    Bill.Bill = FBill.Summary;
    Bill.Lines = FBill.Lines;
    Bill.ClerkName = FClerk.UserName;
    Bill.CurrencyCode = FStore.CurrencyCode();
    return BuildRefundLogLines(Bill, APaymentMethod, ARefundReason, FStore.Clock().NowLocal());
}

// A reason chosen gives a plain outcome, while a dismissed box cancels the whole refund; Done is
// forced false because CancelRefund reports Done in refund mode, and FinishRefundKey must stop.
TSaleOutcome TSaleRefunds::RefundReasonAnswered(bool AChosen)
{
    if (AChosen)
        return TSaleOutcome();
    TSaleOutcome Cancelled = CancelRefund();
    Cancelled.Done = false;
    return Cancelled;
}

void TSaleRefunds::FinishRefundKey(const std::string &APaymentMethod,
                                   const std::string &APaymentCaption,
                                   const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Ready = CheckRefundReady();
    if (!Ready.Done) {
        ADialogs.Draw(ShownDraw(Ready));
        return;
    }
    std::string Reason;
    const bool Chosen = ADialogs.ChooseRefundReason(RefundReasons(), Reason);
    const TSaleOutcome Answered = RefundReasonAnswered(Chosen);
    if (!Answered.Done) {
        // After a cancelled reason the rows are refreshed and the register drawn before the
        // cancel's bar, since the bill has left the screen.
        FCurrentBill.RefreshBillRows();
        TSaleDraw Register;
        Register.Rows = true;
        Register.Totals = true;
        Register.Header = true;
        Register.Context = true;
        ADialogs.Draw(Register);
        ADialogs.Draw(ShownDraw(Answered));
        return;
    }
    // The register is held while the store settles the bill; a refusal is drawn by the staff's
    // kept-open view and leaves refund mode on.
    FCurrentBill.HoldRegister();
    ADialogs.Draw(RowsDraw());
    const TSaleOutcome Settled = SettleRefund(APaymentMethod, APaymentCaption, Reason);
    if (!Settled.Done) {
        FStaff.DrawBillKeptOpen(Settled, ADialogs);
        return;
    }
    // Sync, then drawer, before the completion draw, matching the order the outcome records ask
    // for.
    if (Settled.RequestSync)
        ADialogs.Draw(SyncOnly());
    if (Settled.OpenDrawer)
        ADialogs.Draw(DrawerOnly());
    const TSaleOutcome Finished = FinishRefund();
    ADialogs.Draw(CompletedDraw());
    ADialogs.Draw(ShownDraw(Finished));
    FStaff.DrawPostOrderSignOff(APreferences, ADialogs);
}

// The first guard that fails wins, in this order: booking bill, trainee, permission, price query,
// refund mode already on, current bill with lines. The lines check asks the store rather than
// trusting FBill.Lines.
TSaleOutcome TSaleRefunds::CheckStartRefund()
{
    if (FBill.Id != 0 && FStore.Sales().BillHasBookingArrival(FBill.Id, false)) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbWarning, "Finish this booking bill before starting a separate refund. "
                                "Booking deposits must be handled through the booking payment "
                                "record.");
        return Outcome;
    }
    if (FStaff.ClerkIsTrainee()) {
        TSaleOutcome Outcome = RefusedOutcome("REFUNDS DISABLED", "TRAINING MODE");
        Outcome.Show(sbInformation, "Refunds are unavailable in training mode.");
        return Outcome;
    }
    if (!FClerk.AllowRefunds) {
        TSaleOutcome Outcome = RefusedOutcome("REFUND NOT ALLOWED", "");
        Outcome.Show(sbWarning, "This clerk is not allowed to use refunds.");
        return Outcome;
    }
    if (FEntry->PriceQuery().Active)
        return RefusedOutcome("PRICE QUERY ACTIVE", "PRESS CANCEL");
    if (FEntry->Modes().Refund)
        return RefusedOutcome("REFUND MODE ACTIVE", "SELECT ITEMS");
    if (FCurrentBill.HasBill() && FStore.Sales().BillHasLines(FBill.Id)) {
        TSaleOutcome Outcome = RefusedOutcome("FINISH CURRENT BILL FIRST", "");
        Outcome.Show(sbInformation, FINISH_CURRENT_BILL_TEXT);
        return Outcome;
    }
    return TSaleOutcome();
}

bool TSaleRefunds::MarkBillForRefund()
{
    // A bill whose notes already read REFUND_BILL_NOTES needs no store call; after the store marks
    // it, the local notes are updated so a second call takes this branch.
    if (FBill.Summary.Id != 0 && FBill.Summary.Notes == REFUND_BILL_NOTES)
        return true;
    if (!FStore.Sales().MarkBillForRefund(FBill.Id))
        return false;
    FCurrentBill.MarkRefundNotes(REFUND_BILL_NOTES);
    return true;
}

TSaleOutcome TSaleRefunds::StartRefund()
{
    if (!MarkBillForRefund()) {
        TSaleOutcome Outcome = RefusedOutcome("FINISH CURRENT BILL FIRST", "");
        Outcome.Show(sbInformation, FINISH_CURRENT_BILL_TEXT);
        return Outcome;
    }
    // The mode is turned on only after the bill was marked, so a refused mark leaves the till out
    // of refund mode.
    FEntry->SetRefundMode(true);
    FEntry->ClearKeypad();
    TSaleOutcome Outcome;
    Outcome.Bar("REFUND MODE", "SELECT ITEMS");
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleDraw TSaleRefunds::PressRefund(ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Checked = CheckStartRefund();
    if (!Checked.Done)
        return ShownDraw(Checked);
    // An empty open bill on screen becomes the refund bill.
    const TSaleOutcome Ensured = FCurrentBill.EnsureBill();
    // When EnsureBill reports something to redraw, the register is released and the bill drawn
    // before the refund bar appears.
    if (Ensured.Redraw != srNone) {
        FCurrentBill.ReleaseRegister();
        TSaleDraw Opened = ShownDraw(Ensured);
        Opened.Bill = true;
        ADialogs.Draw(Opened);
    }
    const TSaleOutcome Outcome = StartRefund();
    if (!Outcome.Done)
        return ShownDraw(Outcome);
    ADialogs.Draw(ShownDraw(Outcome));
    // Read again so the bill on screen carries the refund notes the store just wrote.
    FCurrentBill.ReloadBill();
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Last;
    Last.Bill = true;
    Last.Totals = true;
    Last.Context = true;
    return Last;
}

TSaleOutcome TSaleRefunds::CancelRefund()
{
    TSaleOutcome Outcome;
    // Outside refund mode nothing changes and Done is false; PressCancelRefund then draws nothing.
    if (!FEntry->Modes().Refund) {
        Outcome.Done = false;
        return Outcome;
    }
    // Only an open bill is cancelled in the store; the subtotal discount ends with the mode, and
    // the bill is forgotten either way.
    if (FCurrentBill.BillIsOpen())
        FStore.Sales().CancelOpenBill(FBill.Id, FClerk.UserId, FClerk.UserName, REFUND_CANCELLED);
    FEntry->SetRefundMode(false);
    FEntry->EndSubtotalDiscount();
    FCurrentBill.ForgetBill();
    FCurrentBill.ReleaseRegister();
    Outcome.Bar(REFUND_CANCELLED, "");
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleDraw TSaleRefunds::PressCancelRefund()
{
    const TSaleOutcome Cancelled = CancelRefund();
    if (!Cancelled.Done)
        return TSaleDraw();
    FCurrentBill.RefreshBillRows();
    TSaleDraw Draw = ShownDraw(Cancelled);
    Draw.Rows = true;
    Draw.Totals = true;
    Draw.Header = true;
    Draw.Context = true;
    return Draw;
}

TSaleOutcome TSaleRefunds::CheckRefundReady() const
{
    // Outside refund mode the refusal is silent: no bar and no box.
    if (!FEntry->Modes().Refund) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    if (!FCurrentBill.HasBill())
        return RefusedOutcome("OPEN A REFUND FIRST", "");
    if (FBill.Lines.empty())
        return RefusedWithBox(sbInformation, "This refund has no items.",
                              "THIS REFUND HAS NO ITEMS");
    return TSaleOutcome();
}

TRefundReasonArray TSaleRefunds::RefundReasons()
{
    return FStore.Core().LoadActiveRefundReasons();
}

TSaleOutcome TSaleRefunds::SettleRefund(const std::string &APaymentMethod,
                                        const std::string &APaymentCaption,
                                        const std::string &AReason)
{
    const int32_t BillId = FBill.Id;
    const std::string DisplayBillNo = std::to_string(FBill.Summary.DisplayBillNo);
    // For bill 42 paid by "Cash" with reason "Damaged" this reads "Refund bill #42 by <clerk>
    // (cash) reason: Damaged".
    const std::string PaymentNotes = "Refund bill #" + DisplayBillNo + " by " + FClerk.UserName +
                                     " (" + LowerText(APaymentCaption) + ") reason: " + AReason;
    // The refund's block goes before the store settles it, as a sale's does.
    const TJournalledChange Change = FSettlement.Settle(
        BillId, FBill.Summary.DisplayBillNo, sjRefundBeforeCommit,
        RefundLog(APaymentMethod, AReason), [&] {
            // Settled only when the store reports the status "REFUND", trimmed and compared
            // ignoring case; otherwise REFUND_NOT_SETTLED_TEXT or the exception's one-line text is
            // the reason.
            return SettleBill(
                [&] {
                    return FStore.FinalizeBillAsRefund(BillId, FClerk.UserId, FClerk.UserName,
                                                       APaymentMethod, AReason, PaymentNotes);
                },
                "REFUND", REFUND_NOT_SETTLED_TEXT);
        });
    if (Change.Stage != TJournalledChange::jcDone) {
        // Still in refund mode with the bill on screen, so the clerk can try again or cancel.
        // A block that says the refund completed is corrected already.
        TSaleOutcome Outcome =
            RefusedChange(Change, "REFUND NOT SETTLED", "the refund was not settled");
        Outcome.Redraw = srRegister;
        return Outcome;
    }
    // The bill is remembered as completed before the outcome asks for a sync and, for cash only,
    // the drawer.
    FCurrentBill.RememberCompletedBill();
    TSaleOutcome Settled;
    Settled.RequestSync = true;
    Settled.OpenDrawer = RefundOpensDrawer(APaymentMethod);
    return Settled;
}

TSaleOutcome TSaleRefunds::FinishRefund()
{
    // The total is read before ForgetBill, after which FBill no longer holds it; the bar shows it
    // negated, such as "-" and the money text. The page is redrawn because the stock marks change.
    const Currency RefundTotal = FBill.Summary.Total;
    FEntry->SetRefundMode(false);
    FCurrentBill.ForgetBill();
    FCurrentBill.RememberRefundTotal(RefundTotal);
    TSaleOutcome Outcome;
    Outcome.Bar(REFUND_COMPLETE, "-" + Money(RefundTotal, FStore.CurrencyCode()));
    Outcome.Redraw = srTotals;
    Outcome.RedrawPage = true;
    return Outcome;
}

void TSaleRefunds::CancelUnsettledRefunds()
{
    TPosBillSummaryArray Bills = FStore.Sales().LoadUnsettledRefundBills();
    // The cancel a stop cut short goes first, so that its note is resumed, not replaced.
    const int32_t Kept = FSettlement.KeptCancel();
    // Moves the bill whose id matches the kept cancel to the front and keeps the others in their
    // order; with no match the order stays as loaded.
    std::stable_partition(Bills.begin(), Bills.end(),
                          [Kept](const TPosBillSummary &ABill) { return ABill.Id == Kept; });
    TJournalLinesMissed Missed;
    for (const TPosBillSummary &Bill : Bills) {
        const std::string Event =
            "REFUND CANCELLED AT START | Bill " + std::to_string(Bill.DisplayBillNo) + " | -" +
            Money(Bill.Total, FStore.CurrencyCode()) + " | Not settled before the till stopped";
        // The line before the cancel, noted, so that a stop between the two writes it once. A
        // journal that cannot be written must not keep the till from starting, nor the bill
        // open for a sale. A refused line is told, not written later: the store holds the
        // cancel itself, and a note kept for it would refuse every sale until the journal took
        // a line the store does not need.
        try {
            FSettlement.NoteLineOnce(Bill.Id, Event);
        } catch (...) {
            // Why is overwritten by each failure, so the message told at start carries the last
            // reason.
            Missed.Why = SingleLineText(CurrentExceptionText());
            Missed.Lines.push_back("the cancel of refund bill " +
                                   std::to_string(Bill.DisplayBillNo) + " at start");
            LogWarning("the sales journal did not take \"" + Event + "\": " + Missed.Why);
        }
        // Cancelled under the user recorded on the bill rather than a signed-on clerk, whether or
        // not its line was taken.
        FStore.Sales().CancelOpenBill(Bill.Id, Bill.UserId, Bill.UserName, REFUND_CANCELLED);
        // The settlement's note is cleared after each bill, so the next bill's line is noted
        // afresh.
        FSettlement.Clear();
    }
    // Every missed line is told once, in a single sentence, after all the bills are cancelled.
    if (Missed.Any())
        FSettlement.TellAtStart(Missed.Sentence());
}

bool TSaleRefunds::RefundOpensDrawer(const std::string &APaymentMethod)
{
    // Only the method "CASH", in any case, opens the drawer: "cash" does, while "CARD" does not.
    return SameTextIgnoringCase(APaymentMethod, PAYMENT_CASH);
}
