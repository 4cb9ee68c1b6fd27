// Refunds at the till: refund mode with its checks, the refund bill rung up with the normal
// product buttons, and its end: cancelled, or finished by a tender key with a reason, its
// journal block and the store's refund settlement. A refund bill an earlier run left
// unsettled is cancelled at the next start.
#include "uMainPOS.h"

#include "uCoreStore.h"
#include "uLog.h"
#include "uPosDialogs.h"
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
    if (FSale.Bill().Id != 0 && FStore.Sales().BillHasBookingArrival(FSale.Bill().Id, false)) {
        ShowWarningBox("Finish this booking bill before starting a separate refund. Booking "
                       "deposits must be handled through the booking payment record.");
        return;
    }
    if (FSale.ClerkIsTrainee()) {
        ShowMessageBar("REFUNDS DISABLED", "TRAINING MODE");
        ShowInformationBox("Refunds are unavailable in training mode.");
        return;
    }
    if (!FSale.Clerk().AllowRefunds) {
        ShowMessageBar("REFUND NOT ALLOWED", "");
        ShowWarningBox("This clerk is not allowed to use refunds.");
        return;
    }
    if (FSale.PriceQuery().Active) {
        ShowMessageBar("PRICE QUERY ACTIVE", "PRESS CANCEL");
        return;
    }
    if (FSale.Modes().Refund) {
        ShowMessageBar("REFUND MODE ACTIVE", "SELECT ITEMS");
        return;
    }
    if (HasCurrentBill() && FStore.Sales().BillHasLines(FSale.Bill().Id)) {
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
    FSale.Modes().Refund = true;
    FSale.Keypad().Clear();
    ShowMessageBar("REFUND MODE", "SELECT ITEMS");
    RefreshCurrentBill();
    UpdateTotals();
    UpdateContext();
}

void TfrmMainPOS::CancelRefundMode(bool ARefreshDisplay)
{
    if (!FSale.Modes().Refund)
        return;
    if (CurrentBillIsOpen())
        FStore.Sales().CancelOpenBill(FSale.Bill().Id, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                      REFUND_CANCELLED);
    FSale.Modes().Refund = false;
    FSale.Modes().SubtotalDiscount = false;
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
    if (!FSale.Modes().Refund)
        return;
    if (!HasCurrentBill()) {
        ShowMessageBar("OPEN A REFUND FIRST", "");
        return;
    }
    if (FSale.Bill().Lines.empty()) {
        ShowInformationBox("This refund has no items.");
        ShowMessageBar("THIS REFUND HAS NO ITEMS", "");
        return;
    }
    std::string Reason;
    if (!SelectRefundReason(FStore.Core().LoadActiveRefundReasons(), Reason)) {
        CancelRefundMode(true);
        return;
    }

    const int32_t BillId = FSale.Bill().Id;
    const Currency RefundTotal = FSale.Bill().Summary.Total;
    const std::string DisplayBillNo = std::to_string(FSale.Bill().Summary.DisplayBillNo);
    const std::vector<std::string> JournalLines = FSale.RefundLog(APaymentMethod, Reason);
    const std::string PaymentNotes = "Refund bill #" + DisplayBillNo + " by " +
                                     FSale.Clerk().UserName + " (" + LowerText(APaymentCaption) +
                                     ") reason: " + Reason;
    FSale.AppendSalesLog(JournalLines);
    CaptureFinalRegisterSnapshot(REFUND_COMPLETE, Currency());

    const std::string Failure = SettleBill(
        BillId,
        [&] {
            FStore.FinalizeBillAsRefund(BillId, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                        APaymentMethod, Reason, PaymentNotes);
        },
        "REFUND", NOT_SETTLED_TEXT);
    if (!Failure.empty()) {
        // Still in refund mode with the bill on screen, so the clerk can try again or cancel.
        RefreshCurrentBill();
        ShowMessageBar("REFUND NOT SETTLED", Failure);
        ShowWarningBox(Failure);
        // The block above already says the refund completed; the journal must correct it.
        FSale.AppendJournalEvent("REFUND NOT SETTLED | Bill " + DisplayBillNo + " | " + Failure);
        return;
    }

    RememberCompletedBillHeader();
    FServices.BackOffice().RequestSync();
    if (SameTextIgnoringCase(APaymentMethod, "CASH"))
        OpenCashDrawerIfEnabled();
    FSale.Modes().Refund = false;
    ForgetCurrentBillOnScreen();
    FSale.Bill().CompletedRefundTotal = RefundTotal;
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowMessageBar(REFUND_COMPLETE, "-" + Money(RefundTotal, FStore.CurrencyCode()));
    ApplyPostOrderSignOff();
}

bool TfrmMainPOS::MarkCurrentBillForRefund()
{
    if (FSale.Bill().Summary.Id != 0 && FSale.Bill().Summary.Notes == REFUND_BILL_NOTES)
        return true;
    if (!FStore.Sales().MarkBillForRefund(FSale.Bill().Id))
        return false;
    FSale.Bill().Summary.Notes = REFUND_BILL_NOTES;
    return true;
}

void TfrmMainPOS::CancelUnsettledRefunds()
{
    for (const TPosBillSummary &Bill : FStore.Sales().LoadUnsettledRefundBills()) {
        const std::string Event =
            "REFUND CANCELLED AT START | Bill " + std::to_string(Bill.DisplayBillNo) + " | -" +
            Money(Bill.Total, FStore.CurrencyCode()) + " | Not settled before the till stopped";
        // Written first: a stop between the two writes the line again rather than losing it.
        // A journal that cannot be written must not keep the till from starting, nor the bill
        // open for a sale.
        try {
            FSale.AppendJournalEvent(Event);
        } catch (...) {
            LogWarning("the sales journal did not take \"" + Event +
                       "\": " + CurrentExceptionText());
        }
        FStore.Sales().CancelOpenBill(Bill.Id, Bill.UserId, Bill.UserName, REFUND_CANCELLED);
    }
}
