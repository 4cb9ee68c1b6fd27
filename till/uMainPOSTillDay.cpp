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
    if (!Shown.JournalEvent.empty()) {
        FSale.Staff().AppendJournalEvent(Shown.JournalEvent);
        Shown.JournalEvent.clear();
    }
    if (Shown.OpenDrawer)
        OpenCashDrawerIfEnabled();
    if (Shown.RequestSync)
        FServices.BackOffice().RequestSync();
    ShowOutcome(Shown);
}

// --- the till session ---

void TfrmMainPOS::OpenTillForDay()
{
    const TSaleDraw Done = FSale.TillDay().OpenTillDay(FDialogs);
    // The till day's store step and what it sets off end in a warning box when refused.
    RunTillDayStep([&] { FDialogs.Draw(Done); });
}

void TfrmMainPOS::RecordTillCashMovement(TManagerAction AAction)
{
    const TSaleDraw Done = FSale.TillDay().MoveTillCash(AAction, FDialogs);
    // The till day's store step and what it sets off end in a warning box when refused.
    RunTillDayStep([&] { FDialogs.Draw(Done); });
}

void TfrmMainPOS::CloseIncorrectTillOpening()
{
    const TSaleDraw Done = FSale.TillDay().CancelTillOpeningDay(FDialogs);
    // The till day's store step and what it sets off end in a warning box when refused.
    RunTillDayStep([&] { FDialogs.Draw(Done); });
}

// --- the reads ---

void TfrmMainPOS::RunXRead()
{
    FDialogs.Draw(FSale.TillDay().XRead(CurrentPreferences().DailyReconciliationEnabled, FDialogs));
}

void TfrmMainPOS::RunStandardZRead()
{
    const TZRead Read = FSale.TillDay().StandardZRead(CurrentPreferences(), FDialogs);
    if (Read.Print)
        PrintStandardZ(Read.Summary);
    FDialogs.Draw(Read.Draw);
}

void TfrmMainPOS::RunReconciledZRead()
{
    const TReconciledZRead Read = FSale.TillDay().ReconciledZRead(CurrentPreferences(), FDialogs);
    RunTillDayStep([&] {
        if (Read.Print)
            PrintReconciliationZ(Read.Summary);
        FDialogs.Draw(Read.Draw);
    });
}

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

// --- clerks and receipts ---

void TfrmMainPOS::ManageClockedInUsers()
{
    FDialogs.Draw(FSale.TillDay().ForceClockOffs(CurrentPreferences().TillGroupNumber, FDialogs));
}

void TfrmMainPOS::PrintPreviousReceipt()
{
    TPreviousReceipt Receipt;
    if (!ShowRefusal(FSale.TillDay().PreviousReceipt(Receipt)))
        return;
    std::string Error;
    if (!FServices.Printing().PrintBillReceipt(Receipt.Summary, Receipt.Lines, Receipt.Tenders,
                                               Receipt.Summary.BalanceDue, true, Error)) {
        ShowOutcome(TSaleTillDay::TillDayPrintFailed(tpCopyReceipt, Error));
        return;
    }
    ShowOutcome(FSale.TillDay().PreviousReceiptPrinted(Receipt));
}
