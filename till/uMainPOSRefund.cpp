// Refunds at the till: refund mode with its checks, the refund bill rung up with the normal
// product buttons, and its end: cancelled, or finished by a tender key with a reason, its
// journal block and the store's refund settlement. A refund bill an earlier run left
// unsettled is cancelled at the next start.
#include "uMainPOS.h"

#include "uClock.h"
#include "uCoreStore.h"
#include "uLog.h"
#include "uPosDialogs.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uTillServices.h"

namespace {

const char SIGN_ON_TEXT[] = "Please sign on to use the till.";
const char REFUND_COMPLETE[] = "REFUND COMPLETE";
const char REFUND_CANCELLED[] = "REFUND CANCELLED";
const char FINISH_CURRENT_BILL_TEXT[] =
    "Complete or cancel the current sale before starting a refund.";
// The store returns without a word for a bill it cannot settle as a refund.
const char NOT_SETTLED_TEXT[] =
    "The refund could not be settled because the bill is no longer open or has no items.";

} // namespace

void TfrmMainPOS::StartRefundMode()
{
    if (!EnsureSignedOn(SIGN_ON_TEXT))
        return;
    if (FCurrentBillId != 0 && FStore.Sales().BillHasBookingArrival(FCurrentBillId, false)) {
        ShowWarningBox("Finish this booking bill before starting a separate refund. Booking "
                       "deposits must be handled through the booking payment record.");
        return;
    }
    if (CurrentUserIsTrainee()) {
        ShowMessageBar("REFUNDS DISABLED", "TRAINING MODE");
        ShowInformationBox("Refunds are unavailable in training mode.");
        return;
    }
    if (!FClerk.AllowRefunds) {
        ShowMessageBar("REFUND NOT ALLOWED", "");
        ShowWarningBox("This clerk is not allowed to use refunds.");
        return;
    }
    if (FPriceQuery.Active) {
        ShowMessageBar("PRICE QUERY ACTIVE", "PRESS CANCEL");
        return;
    }
    if (FModes.Refund) {
        ShowMessageBar("REFUND MODE ACTIVE", "SELECT ITEMS");
        return;
    }
    if (HasCurrentBill() && FStore.Sales().BillHasLines(FCurrentBillId)) {
        ShowMessageBar("FINISH CURRENT BILL FIRST", "");
        ShowInformationBox(FINISH_CURRENT_BILL_TEXT);
        return;
    }
    // An empty open bill on screen becomes the refund bill.
    EnsureCurrentBill();
    if (!MarkCurrentBillForRefund()) {
        ShowMessageBar("FINISH CURRENT BILL FIRST", "");
        ShowInformationBox(FINISH_CURRENT_BILL_TEXT);
        return;
    }
    FModes.Refund = true;
    FKeypad.Clear();
    ShowMessageBar("REFUND MODE", "SELECT ITEMS");
    RefreshCurrentBill();
    UpdateTotals();
    UpdateContext();
}

void TfrmMainPOS::CancelRefundMode(bool ARefreshDisplay)
{
    if (!FModes.Refund)
        return;
    if (CurrentBillIsOpen())
        FStore.Sales().CancelOpenBill(FCurrentBillId, FClerk.UserId, FClerk.UserName,
                                      REFUND_CANCELLED);
    FModes.Refund = false;
    FModes.SubtotalDiscount = false;
    ForgetCurrentBillOnScreen();
    ClearRegisterHold();
    if (!ARefreshDisplay)
        return;
    RefreshBillGrid();
    UpdateTotals();
    UpdateHeader();
    UpdateContext();
    ShowMessageBar(REFUND_CANCELLED, "");
}

void TfrmMainPOS::FinalizeRefund(const std::string &APaymentMethod,
                                 const std::string &APaymentCaption)
{
    if (!FModes.Refund)
        return;
    if (!HasCurrentBill()) {
        ShowMessageBar("OPEN A REFUND FIRST", "");
        return;
    }
    if (FCurrentBillLines.empty()) {
        ShowInformationBox("This refund has no items.");
        ShowMessageBar("THIS REFUND HAS NO ITEMS", "");
        return;
    }
    std::string Reason;
    if (!SelectRefundReason(FStore.Core().LoadActiveRefundReasons(), Reason)) {
        CancelRefundMode(true);
        return;
    }

    const int32_t BillId = FCurrentBillId;
    const Currency RefundTotal = FCurrentBill.Total;
    const std::string DisplayBillNo = std::to_string(FCurrentBill.DisplayBillNo);
    const std::vector<std::string> JournalLines = BuildRefundLog(APaymentMethod, Reason);
    const std::string PaymentNotes = "Refund bill #" + DisplayBillNo + " by " + FClerk.UserName +
                                     " (" + LowerText(APaymentCaption) + ") reason: " + Reason;
    AppendSalesLog(JournalLines);
    CaptureFinalRegisterSnapshot(REFUND_COMPLETE, Currency());

    const std::string Failure = SettleBill(
        BillId,
        [&] {
            FStore.FinalizeBillAsRefund(BillId, FClerk.UserId, FClerk.UserName, APaymentMethod,
                                        Reason, PaymentNotes);
        },
        "REFUND", NOT_SETTLED_TEXT);
    if (!Failure.empty()) {
        // Still in refund mode with the bill on screen, so the clerk can try again or cancel.
        RefreshCurrentBill();
        ShowMessageBar("REFUND NOT SETTLED", Failure);
        ShowWarningBox(Failure);
        // The block above already says the refund completed; the journal must correct it.
        AppendJournalEvent("REFUND NOT SETTLED | Bill " + DisplayBillNo + " | " + Failure);
        return;
    }

    RememberCompletedBillHeader();
    FServices.BackOffice().RequestSync();
    if (SameTextIgnoringCase(APaymentMethod, "CASH"))
        OpenCashDrawerIfEnabled();
    FModes.Refund = false;
    ForgetCurrentBillOnScreen();
    FCompletedRefundTotal = RefundTotal;
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowMessageBar(REFUND_COMPLETE, "-" + Money(RefundTotal));
    ApplyPostOrderSignOff();
}

std::vector<std::string> TfrmMainPOS::BuildRefundLog(const std::string &APaymentMethod,
                                                     const std::string &ARefundReason) const
{
    TJournalBill Bill;
    Bill.Bill = FCurrentBill;
    Bill.Lines = FCurrentBillLines;
    Bill.ClerkName = FClerk.UserName;
    return BuildRefundLogLines(Bill, APaymentMethod, ARefundReason, FStore.Clock().NowLocal());
}

bool TfrmMainPOS::MarkCurrentBillForRefund()
{
    if (FCurrentBill.Id != 0 && FCurrentBill.Notes == REFUND_BILL_NOTES)
        return true;
    if (!FStore.Sales().MarkBillForRefund(FCurrentBillId))
        return false;
    FCurrentBill.Notes = REFUND_BILL_NOTES;
    return true;
}

void TfrmMainPOS::CancelUnsettledRefunds()
{
    for (const TPosBillSummary &Bill : FStore.Sales().LoadUnsettledRefundBills()) {
        const std::string Event = "REFUND CANCELLED AT START | Bill " +
                                  std::to_string(Bill.DisplayBillNo) + " | -" + Money(Bill.Total) +
                                  " | Not settled before the till stopped";
        // Written first: a stop between the two writes the line again rather than losing it.
        // A journal that cannot be written must not keep the till from starting, nor the bill
        // open for a sale.
        try {
            AppendJournalEvent(Event);
        } catch (...) {
            LogWarning("the sales journal did not take \"" + Event +
                       "\": " + CurrentExceptionText());
        }
        FStore.Sales().CancelOpenBill(Bill.Id, Bill.UserId, Bill.UserName, REFUND_CANCELLED);
    }
}
