// The till-day actions of the manager menu: opening the till with a counted float, cash in and
// out, cancelling an opening counted wrongly, the X read, the standard Z read and the reconciled
// one that counts the drawer and closes the till, forced clock-offs, printing the two Z reads and
// the copy of the last receipt. Session amounts are whole minor units; read amounts are money.
#include "uMainPOS.h"

#include "uAdminDialogs.h"
#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uReadPrintouts.h"
#include "uStore.h"
#include "uTillServices.h"

#include <string>

void TfrmMainPOS::RunTillDayStep(const std::function<void()> &AStep)
{
    try {
        AStep();
    } catch (const std::exception &Error) {
        ShowWarningBox(Error.what());
    }
}

void TfrmMainPOS::ObeyOutcome(const TSaleOutcome &AOutcome)
{
    TSaleOutcome Shown = AOutcome;
    // The operation is made by now: its line goes first, and what the journal does with it
    // changes only what the clerk is told.
    FSale.Staff().JournalDone(Shown);
    if (Shown.OpenDrawer)
        OpenCashDrawerIfEnabled();
    if (Shown.RequestSync)
        FServices.BackOffice().RequestSync();
    ShowOutcome(Shown);
}

// --- the manager menu's actions ---

void TfrmMainPOS::FinishManagerAction(const TManagerActionRun &ARun)
{
    switch (ARun.Next) {
    case mnRefund: // the session runs the refund key itself
        break;
    case mnReports:
        ShowReportsDialog(FStore, FServices.Printers());
        break;
    case mnNone:
        break;
    }
    const auto Finish = [this, &ARun] {
        if (ARun.PrintStandardZ)
            PrintStandardZ(ARun.Read);
        if (ARun.PrintReconciledZ)
            PrintReconciliationZ(ARun.Reconciliation);
        DrawSale(ARun.Draw);
    };
    // The till day's store step and what it sets off end in a warning box when refused.
    if (ARun.Guarded)
        RunTillDayStep(Finish);
    else
        Finish();
}

// --- the reads ---

void TfrmMainPOS::PrintStandardZ(const TPosReadSummary &ASummary)
{
    std::string Error;
    if (!FServices.Printing().PrintReport("Z Read", StandardZPrintout(ASummary), Error,
                                          ReceiptCodePage(ASummary.CurrencyCode)))
        ShowOutcome(TSaleTillDay::TillDayPrintFailed(tpStandardZ, Error));
}

void TfrmMainPOS::PrintReconciliationZ(const TPosReconciliationSummary &ASummary)
{
    std::string Error;
    if (!FServices.Printing().PrintReport("Z Read - Daily Reconciliation",
                                          ReconciliationZPrintout(ASummary), Error,
                                          ReceiptCodePage(ASummary.Session.CurrencyCode)))
        ShowOutcome(TSaleTillDay::TillDayPrintFailed(tpReconciledZ, Error));
}

// --- receipts ---

void TfrmMainPOS::PrintPreviousReceipt()
{
    DrawSale(FSale.TillDay().PrintPreviousReceipt(FDialogs));
}
