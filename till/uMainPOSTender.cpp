// Cash and cheque tenders and bill completion: the cash, quick-cash and cheque keys, recording a
// tender and settling the bill once nothing is left to pay, training bills, the cash drawer,
// No Sale and cancelling partial tenders.
#include "uMainPOS.h"

#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QLocale>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

bool ReadKeyedAmount(const std::string &AText, Currency &AAmount)
{
    std::string WithPoints = TrimText(AText);
    std::replace(WithPoints.begin(), WithPoints.end(), ',', '.');
    QLocale Locale = QLocale::system();
    Locale.setNumberOptions(QLocale::RejectGroupSeparator);
    for (const std::string &Text : {TrimText(AText), WithPoints}) {
        bool Ok = false;
        const double Value = Locale.toDouble(QString::fromStdString(Text), &Ok);
        if (Ok && std::isfinite(Value) && std::fabs(Value) <= TSaleSession::LargestKeyedAmount) {
            AAmount = Currency::FromDouble(Value);
            return true;
        }
    }
    return false;
}

// --- the tender keys ---

void TfrmMainPOS::CashOffCurrentBill()
{
    const TSaleSession::TTenderKeyRoute Route = FSale.CashKeyRoute();
    if (!FollowTenderKeyRoute(Route))
        return;
    TSaleSession::TTenderPayment Payment = Route.Payment;
    if (Route.AskAmount && !InputCashTender(Payment.Amount, FStore.CurrencyCode(), Payment.Amount))
        return;
    FSale.PaymentUnderway();
    ApplyQuickTender(Payment);
    UpdateContextWhileBillOpen();
}

void TfrmMainPOS::QuickCashTender(Currency AAmount)
{
    const TSaleSession::TTenderKeyRoute Route = FSale.QuickCashKeyRoute(AAmount);
    if (FollowTenderKeyRoute(Route))
        ApplyQuickTender(Route.Payment);
}

void TfrmMainPOS::ChequeOffCurrentBill()
{
    const TSaleSession::TTenderKeyRoute Route = FSale.ChequeKeyRoute();
    if (FollowTenderKeyRoute(Route))
        TakeKeyedTender(Route.Payment);
}

void TfrmMainPOS::KeyedTender(const std::string &ATenderCode, const std::string &ATenderCaption,
                              const std::string &APaymentMethod, const std::string &ATenderName)
{
    const TSaleSession::TTenderKeyRoute Route =
        FSale.KeyedTenderRoute({ATenderCode, ATenderCaption, APaymentMethod, ATenderName, {}});
    if (FollowTenderKeyRoute(Route))
        TakeKeyedTender(Route.Payment);
}

void TfrmMainPOS::TakeKeyedTender(TSaleSession::TTenderPayment APayment)
{
    if (!EnsureBillLocation())
        return;
    if (!ShowRefusal(FSale.KeyedTenderAmount(APayment.Name, APayment.Amount)))
        return;
    ApplyQuickTender(APayment);
    UpdateContextWhileBillOpen();
}

bool TfrmMainPOS::FollowTenderKeyRoute(const TSaleSession::TTenderKeyRoute &ARoute)
{
    switch (ARoute.Way) {
    case TSaleSession::tkTender:
        return true;
    case TSaleSession::tkRefund:
        FinalizeRefund(ARoute.Payment.PaymentMethod, ARoute.Payment.Caption);
        break;
    case TSaleSession::tkPrepaid:
        OfferPrepaidCompletion(ARoute.Prepaid);
        break;
    case TSaleSession::tkTraining:
        CompleteTrainingBill(ARoute.Payment.Caption);
        break;
    case TSaleSession::tkRefused:
        ShowOutcome(ARoute.Refusal);
        break;
    }
    return false;
}

// --- recording and completing ---

void TfrmMainPOS::ApplyQuickTender(const TSaleSession::TTenderPayment &APayment)
{
    if (!FollowTenderKeyRoute(FSale.TenderRoute(APayment)) || !EnsureBillLocation())
        return;

    const TTenderResult Result =
        FSale.ApplyTender(APayment.Code, APayment.Caption, APayment.Amount, APayment.PaymentMethod);
    const TTenderTaken &Taken = Result.Taken;
    if (Result.Stage == tsKeptOpen) {
        ShowBillKeptOpen(Result.Outcome);
        return;
    }
    ShowReadBill(TSaleOutcome());
    if (!HasCurrentBill())
        return;
    if (Result.Stage == tsBalanceDue) {
        if (Taken.OpensDrawer)
            OpenCashDrawerIfEnabled();
        ShowOutcome(Result.Outcome);
        return;
    }
    ShowHeldRegister();
    const TSaleOutcome &Settled = Result.Outcome;
    if (Settled.RequestSync)
        FServices.BackOffice().RequestSync();

    // The drawer, the receipt and the kitchen ticket wait for a dead printer once between them.
    const TPrinterFailureScope PrinterFailures;
    if (Taken.OpensDrawer)
        OpenCashDrawerIfEnabled();
    FSale.RememberSettledBill();
    const bool ReceiptPrinted = PrintCompletedBill(Taken.FinalBalance);
    FSale.ForgetCompletedBill();
    UpdateHeader();
    UpdateContext();
    // Out-of-stock marks follow the stock just sold.
    RenderActionPage();
    ShowFinalizedMessage(Taken.FinalBalance, ReceiptPrinted);
    ApplyPostOrderSignOff();
}

void TfrmMainPOS::ShowBillKeptOpen(const TSaleOutcome &AOutcome)
{
    RefreshCurrentBill();
    if (AOutcome.RedrawPage)
        RenderActionPage();
    // The journal's correction follows what the clerk is told.
    TSaleOutcome Shown = AOutcome;
    Shown.JournalEvent.clear();
    ShowOutcome(Shown);
    if (!AOutcome.JournalEvent.empty())
        FSale.AppendJournalEvent(AOutcome.JournalEvent);
}

bool TfrmMainPOS::PrintCompletedBill(Currency AFinalBalance)
{
    std::string PrintError;
    const bool ReceiptPrinted = PrintBillReceiptEscPos(
        FStore, FServices.Printers(), FSale.Bill().Summary, FSale.Bill().Lines,
        FSale.Bill().Tenders, AFinalBalance, false, PrintError);
    if (FSale.PrintsKitchenAtCompletion()) {
        std::string KitchenError;
        PrintKitchenReceiptEscPos(FStore, FServices.Printers(), FSale.Bill().Summary,
                                  FSale.Bill().Lines, FSale.Bill().KitchenMessages, KitchenError);
    }
    return ReceiptPrinted;
}

void TfrmMainPOS::UpdateContextWhileBillOpen()
{
    // A completed bill leaves its change on the context line for the clerk to read.
    if (HasCurrentBill())
        UpdateContext();
}

void TfrmMainPOS::ShowFinalizedMessage(Currency AFinalBalance, bool AReceiptPrinted)
{
    const TSaleOutcome Outcome = FSale.FinalizedOutcome(AFinalBalance, AReceiptPrinted);
    UpdateContext();
    ShowOutcome(Outcome);
}

// --- training bills ---

void TfrmMainPOS::CompleteTrainingBill(const std::string &APaymentCaption)
{
    const TSaleOutcome Outcome = FSale.DiscardTrainingBill(APaymentCaption);
    if (!ShowRefusal(Outcome))
        return;
    RefreshBillGrid();
    UpdateTotals();
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowOutcome(Outcome);
    ApplyPostOrderSignOff();
}

// --- cash drawer and No Sale ---

void TfrmMainPOS::OpenCashDrawerIfEnabled()
{
    if (!ShowRefusal(FSale.CheckDrawer()))
        return;
    std::string Error;
    if (OpenCashDrawerEscPos(FStore, FServices.Printers(), Error))
        return;
    ShowOutcome(TSaleSession::DrawerNotOpened(Error));
}

void TfrmMainPOS::DoNoSale()
{
    if (!EnsureSignedOn())
        return;
    const TSaleOutcome Outcome = FSale.NoSale();
    if (!ShowRefusal(Outcome))
        return;
    OpenCashDrawerIfEnabled();
    ShowOutcome(Outcome);
}

// --- cancelling partial tenders ---

void TfrmMainPOS::CancelTenderClick()
{
    if (!EnsureSignedOn())
        return;
    if (!ShowRefusal(FSale.CheckCancelTenderMode()))
        return;
    RefreshCurrentBill();
    Currency Paid;
    if (!ShowRefusal(FSale.AskCancelPartialTender(Paid)))
        return;
    if (ShowTouchMessageBox(this, QMessageBox::Question, "Cancel partial tender?",
                            QString::fromStdString(FSale.CancelPartialTenderQuestion(Paid)),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    const TSaleOutcome Outcome = FSale.CancelPartialTender(Paid);
    if (!ShowRefusal(Outcome))
        return;
    RefreshCurrentBill();
    ShowOutcome(Outcome);
}
