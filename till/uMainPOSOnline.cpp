// Online orders at the till: the warning about tickets whose printing a stop cut short, the
// deliberate reprint of a failed kitchen ticket, and completing an order paid online without
// taking another payment.
#include "uMainPOS.h"

#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uTillServices.h"

#include <exception>
#include <string>

namespace {

const char ONLINE_PRINTING_TITLE[] = "Online order printing";
const char ONLINE_ORDER_COMPLETED[] = "ONLINE ORDER COMPLETED";
const char ORDER_NOT_COMPLETED[] = "ORDER NOT COMPLETED";
const char PAYMENT_ONLINE[] = "ONLINE";
const char PAYMENT_BOOKING_DEPOSIT[] = "BOOKING_DEPOSIT";
// Balances within this of zero count as nothing owed, and a deposit this much over the total
// is no excess.
const Currency BALANCE_TOLERANCE = Currency::FromRaw(40);
// A balance above this is more than the verified tender covers.
const Currency UNCOVERED_BALANCE = Currency::FromRaw(50);
constexpr int MAX_NOTES_CHARACTERS = 2000;

} // namespace

void TfrmMainPOS::ShowOnlinePrintWarnings()
{
    const std::string Warnings = FStore.Sales().ConsumeUnknownOnlinePrintWarnings();
    if (!Warnings.empty())
        ShowTouchMessageBox(this, QMessageBox::Warning, ONLINE_PRINTING_TITLE,
                            QString::fromStdString(Warnings), QMessageBox::Ok);
}

bool TfrmMainPOS::OfferFailedOnlineOrderReprint()
{
    if (!HasCurrentBill())
        return false;
    const std::string Warning =
        TrimText(FStore.Sales().ManualOnlineOrderPrintWarning(FSale.Bill().Id));
    if (Warning.empty())
        return false;
    std::string Reference = TrimText(FSale.Bill().Summary.ExternalOrderNumber);
    if (Reference.empty())
        Reference = "bill " + std::to_string(FSale.Bill().Summary.DisplayBillNo);
    const std::string Question =
        "The automatic ticket for " + Reference + " did not finish successfully.\n\n" + Warning +
        "\n\nIts earlier outcome may be uncertain. Reprinting can therefore produce a duplicate. "
        "Do you want to make one deliberate manual reprint attempt now?";
    if (ShowTouchMessageBox(this, QMessageBox::Warning, "Reprint online kitchen ticket?",
                            QString::fromStdString(Question), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return true;

    std::string OrderKey;
    if (!FStore.Sales().BeginManualOnlineOrderPrint(FSale.Bill().Id, OrderKey)) {
        ShowWarningBox("The print state changed before the manual reprint could start. Reopen "
                       "the bill and check it again.");
        return true;
    }
    bool Printed = false;
    std::string Error;
    try {
        Printed =
            PrintKitchenReceiptEscPos(FStore, FServices.Printers(), FSale.Bill().Summary,
                                      FSale.Bill().Lines, FSale.Bill().KitchenMessages, Error);
    } catch (const std::exception &Failure) {
        Printed = false;
        Error = Failure.what();
    }
    if (!Printed && TrimText(Error).empty())
        Error = "The printer did not confirm success.";
    const std::string Outcome =
        Printed
            ? "Manual kitchen ticket reprint completed successfully by " + FSale.Clerk().UserName +
                  "."
            : "Manual kitchen ticket reprint failed for " + FSale.Clerk().UserName + ": " + Error;
    FStore.Sales().FinishOnlineOrderPrint(OrderKey, Printed, Outcome);
    FServices.BackOffice().RequestSync();
    if (Printed) {
        ShowMessageBar("ONLINE TICKET REPRINTED", Reference);
        ShowInformationBox("The kitchen/order ticket was reprinted successfully.");
    } else {
        ShowMessageBar("ONLINE TICKET REPRINT FAILED", Reference);
        ShowWarningBox("The order remains in Open Bills and can be reprinted deliberately "
                       "again.\n\n" +
                       Error);
    }
    return true;
}

bool TfrmMainPOS::OfferPrepaidOnlineCompletion()
{
    if (HasCurrentBill() && FStore.Sales().BillHasBookingArrival(FSale.Bill().Id, false))
        return OfferBookingCompletion();
    if (!HasCurrentBill() || !FStore.Sales().IsPrepaidOnlineBill(FSale.Bill().Id))
        return false;
    if (ConfirmBox("This online order is already paid (" +
                   FStore.Sales().OnlinePaymentCaption(FSale.Bill().Id) +
                   ").\n\nComplete it without taking another payment?"))
        CompletePrepaidOnlineBill();
    return true;
}

void TfrmMainPOS::CompletePrepaidOnlineBill()
{
    if (!HasCurrentBill())
        return;
    const int32_t BillId = FSale.Bill().Id;
    const bool BookingBill = FStore.Sales().BillHasBookingArrival(BillId, false) &&
                             !FStore.Sales().BillHasBookingArrival(BillId, true);
    if (!BookingBill && !FStore.Sales().IsPrepaidOnlineBill(BillId))
        return;
    if (BookingBill &&
        FStore.Sales().BillBookingDeposit(BillId) - FSale.Bill().Summary.Total > BALANCE_TOLERANCE)
        return;
    const std::string PaymentMethod = BookingBill ? PAYMENT_BOOKING_DEPOSIT : PAYMENT_ONLINE;
    const std::string PaymentCaption =
        BookingBill ? "booking deposit" : FStore.Sales().OnlinePaymentCaption(BillId);

    if (FSale.Bill().Lines.empty()) {
        ShowMessageBar("THIS BILL HAS NO ITEMS", "");
        return;
    }
    if (!EnsureBillLocation())
        return;
    const Currency Balance = FSale.BalanceDue();
    if (Balance > UNCOVERED_BALANCE) {
        ShowWarningBox("The verified online tender does not cover this order in full. Do not "
                       "take another payment until the order has been checked.");
        return;
    }

    // The bill stays open, reloaded, and nothing is printed when it was not settled; a journal
    // block already written is corrected.
    bool Journalled = false;
    const auto NotCompleted = [&](const std::string &AReason) {
        if (Journalled)
            FSale.AppendJournalEvent(std::string(ORDER_NOT_COMPLETED) + " | Bill " +
                                     std::to_string(FSale.Bill().Summary.DisplayBillNo) + " | " +
                                     AReason);
        ShowMessageBar(ORDER_NOT_COMPLETED, AReason);
        ShowWarningBox(AReason);
        RefreshCurrentBill();
        RenderActionPage();
    };
    try {
        // No settlement without its journal block, as on the cash road.
        FSale.AppendSalesLog(FSale.TransactionLog(ONLINE_ORDER_COMPLETED, Balance));
        Journalled = true;
    } catch (const std::exception &Failure) {
        NotCompleted(Failure.what());
        return;
    }
    CaptureFinalRegisterSnapshot(ONLINE_ORDER_COMPLETED, Balance);

    std::string Notes = TrimText(FSale.Bill().Summary.Notes);
    if (!Notes.empty())
        Notes += "\n";
    Notes +=
        "Completed by " + FSale.Clerk().UserName + " using the verified " + PaymentCaption + ".";
    Notes = QString::fromStdString(Notes).left(MAX_NOTES_CHARACTERS).toStdString();
    try {
        FStore.FinalizeBillAsCash(BillId, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                  PaymentMethod, Notes);
    } catch (const std::exception &Failure) {
        NotCompleted(Failure.what());
        return;
    }
    // The store says nothing of a bill it could not settle: only one read back paid is done.
    TPosBillSummary Settled;
    if (!FStore.Sales().LoadBillSummary(BillId, Settled) ||
        !SameTextIgnoringCase(TrimText(Settled.Status), "PAID")) {
        NotCompleted("The order could not be completed because it is no longer open or has no "
                     "items.");
        return;
    }
    FServices.BackOffice().RequestSync();

    RememberCompletedBillHeader();
    FSale.Bill().Summary.UserName = FSale.Clerk().UserName;
    FSale.Bill().Summary.PaymentMethod = PaymentMethod;
    std::string PrintError;
    const bool ReceiptPrinted = PrintBillReceiptEscPos(
        FStore, FServices.Printers(), FSale.Bill().Summary, FSale.Bill().Lines,
        FSale.Bill().Tenders, Balance, false, PrintError);
    ForgetCurrentBillOnScreen();
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowFinalizedMessage(Balance, ReceiptPrinted);
    ApplyPostOrderSignOff();
}
