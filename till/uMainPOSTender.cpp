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

namespace {

const char TENDER_CASH[] = "TENDER_CASH";
const char TENDER_CASH_CAPTION[] = "Cash";
const char TENDER_CHEQUE[] = "TENDER_CHEQUE";
const char TENDER_CHEQUE_CAPTION[] = "CHEQUE";
const char PAYMENT_CASH[] = "CASH";
const char PAYMENT_CHEQUE[] = "CHEQUE";

} // namespace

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
    if (!ShowRefusal(FSale.CheckReadyForPayment("Open or create a bill before cashing off.")))
        return;
    if (UnresolvedSumUpTenderBlocked())
        return;
    if (FSale.Modes().Refund) {
        FinalizeRefund(PAYMENT_CASH, TENDER_CASH_CAPTION);
        return;
    }
    if (OfferPrepaidOnlineCompletion())
        return;
    Currency Amount;
    bool AskAmount = false;
    if (!ShowRefusal(FSale.CashKeyDue(Amount, AskAmount)))
        return;
    if (AskAmount && !InputCashTender(Amount, FStore.CurrencyCode(), Amount))
        return;
    FSale.PaymentUnderway();
    ApplyQuickTender(TENDER_CASH, TENDER_CASH_CAPTION, Amount, PAYMENT_CASH);
    UpdateContextWhileBillOpen();
}

void TfrmMainPOS::QuickCashTender(Currency AAmount)
{
    if (FSale.Modes().Refund) {
        CashOffCurrentBill();
        return;
    }
    ApplyQuickTender(TENDER_CASH, TENDER_CASH_CAPTION, AAmount, PAYMENT_CASH);
}

void TfrmMainPOS::ChequeOffCurrentBill()
{
    if (FSale.Modes().Refund) {
        FinalizeRefund(PAYMENT_CHEQUE, TENDER_CHEQUE_CAPTION);
        return;
    }
    if (!ShowRefusal(
            FSale.CheckReadyForPayment("Open or create a bill before taking cheque payment.")))
        return;
    if (UnresolvedSumUpTenderBlocked() || OfferPrepaidOnlineCompletion())
        return;
    KeyedTender(TENDER_CHEQUE, TENDER_CHEQUE_CAPTION, PAYMENT_CHEQUE, "CHEQUE");
}

void TfrmMainPOS::KeyedTender(const std::string &ATenderCode, const std::string &ATenderCaption,
                              const std::string &APaymentMethod, const std::string &ATenderName)
{
    if (FSale.ClerkIsTrainee()) {
        CompleteTrainingBill(ATenderCaption);
        return;
    }
    if (!EnsureBillLocation())
        return;
    Currency Amount;
    if (!ShowRefusal(FSale.KeyedTenderAmount(ATenderName, Amount)))
        return;
    ApplyQuickTender(ATenderCode, ATenderCaption, Amount, APaymentMethod);
    UpdateContextWhileBillOpen();
}

// --- recording and completing ---

void TfrmMainPOS::ApplyQuickTender(const std::string &ATenderCode,
                                   const std::string &ATenderCaption, Currency AAmount,
                                   const std::string &APaymentMethod)
{
    if (!ShowRefusal(FSale.CheckTender()))
        return;
    if (UnresolvedSumUpTenderBlocked() || OfferPrepaidOnlineCompletion())
        return;
    if (FSale.ClerkIsTrainee()) {
        CompleteTrainingBill(ATenderCaption);
        return;
    }
    if (!EnsureBillLocation())
        return;

    TTenderTaken Taken = FSale.TakeTender(ATenderCode, ATenderCaption, AAmount, APaymentMethod);
    RefreshCurrentBill();
    if (!HasCurrentBill())
        return;
    const TSaleOutcome Due = FSale.BalanceAfterTender(Taken);
    if (!Due.Done) {
        if (Taken.IsCash)
            OpenCashDrawerIfEnabled();
        ShowOutcome(Due);
        return;
    }
    const TSaleOutcome Journalled = FSale.JournalTenderedBill(Taken);
    if (!Journalled.Done) {
        ShowBillKeptOpen(Journalled);
        return;
    }
    ShowHeldRegister();
    const TSaleOutcome Settled = FSale.SettleTenderedBill(Taken);
    if (!Settled.Done) {
        ShowBillKeptOpen(Settled);
        return;
    }
    FServices.BackOffice().RequestSync();

    // The drawer, the receipt and the kitchen ticket wait for a dead printer once between them.
    const TPrinterFailureScope PrinterFailures;
    if (Taken.IsCash)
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
    ShowMessageBar("CASH DRAWER ERROR", Error);
    ShowWarningBox("The cash drawer could not be opened.\n" + Error);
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
    if (!ShowRefusal(FSale.PartialTenderToCancel(Paid)))
        return;
    if (UnresolvedSumUpTenderBlocked())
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
