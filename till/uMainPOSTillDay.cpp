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
        FSale.AppendJournalEvent(Shown.JournalEvent);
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
    if (!ShowRefusal(FSale.CheckTillClosedForOpening()))
        return;
    const TSaleSession::TCountPrompt Prompt = FSale.OpeningCountPrompt();
    TCashCount Count;
    if (!EnterCashCount(Prompt.Title, Prompt.Text, FStore.CurrencyCode(), Count))
        return;
    RunTillDayStep([this, &Count] {
        ObeyOutcome(FSale.OpenTill(Count));
        UpdateHeader();
    });
}

void TfrmMainPOS::RecordTillCashMovement(TSaleSession::TManagerAction AAction)
{
    const std::string MovementType = TSaleSession::CashMovementType(AAction);
    TSaleSession::TCashMovementPrompts Prompts;
    if (!ShowRefusal(FSale.PrepareCashMovement(MovementType, Prompts)))
        return;
    TCashCount Count;
    if (!EnterCashCount(Prompts.CountTitle, Prompts.CountText, FStore.CurrencyCode(), Count))
        return;
    std::string Reason;
    if (!InputTextBox(Prompts.ReasonTitle, Prompts.ReasonText, Reason))
        return;
    RunTillDayStep([&] { ObeyOutcome(FSale.RecordCashMovement(MovementType, Count, Reason)); });
}

void TfrmMainPOS::CloseIncorrectTillOpening()
{
    if (!ShowRefusal(FSale.CheckTillOpenForClosing()))
        return;
    if (!ConfirmBox(TSaleSession::CancelTillOpeningQuestion()))
        return;
    RunTillDayStep([this] {
        ObeyOutcome(FSale.CancelTillOpening());
        UpdateHeader();
    });
}

// --- the reads ---

void TfrmMainPOS::RunXRead()
{
    if (!ShowRefusal(FSale.CheckXRead()))
        return;
    const TPosReadSummary Summary = FSale.CurrentReadSummary();
    ShowReadSummaryDialog("X Read", Summary, FStore.CurrencyCode());
    const std::string Drawer =
        FSale.XReadDrawerText(CurrentPreferences().DailyReconciliationEnabled);
    if (!Drawer.empty())
        ShowInformationBox(Drawer);
    ObeyOutcome(FSale.XReadDone(Summary));
}

void TfrmMainPOS::RunStandardZRead()
{
    if (!ShowRefusal(FSale.CheckStandardZRead(CurrentPreferences())))
        return;
    if (!ConfirmBox(TSaleSession::StandardZReadQuestion()))
        return;
    ObeyOutcome(TSaleSession::ZReadConfirmed());
    const TPosReadSummary Summary = FSale.CurrentReadSummary();
    // The summary only informs: the read is stored once it is closed.
    ShowReadSummaryDialog("Z Read", Summary, FStore.CurrencyCode());
    const TSaleOutcome Outcome = FSale.SaveZRead(Summary);
    PrintStandardZ(Summary);
    ObeyOutcome(Outcome);
}

void TfrmMainPOS::RunReconciledZRead()
{
    if (!ShowRefusal(FSale.CheckReconciledZRead(CurrentPreferences())))
        return;
    if (!ConfirmBox(TSaleSession::ReconciledZReadQuestion()))
        return;
    ObeyOutcome(TSaleSession::ZReadConfirmed());
    const TSaleSession::TCountPrompt DrawerPrompt = TSaleSession::DrawerCountPrompt();
    TCashCount Drawer;
    if (!EnterCashCount(DrawerPrompt.Title, DrawerPrompt.Text, FStore.CurrencyCode(), Drawer))
        return;
    const TSaleSession::TCountPrompt FloatPrompt = TSaleSession::NextFloatCountPrompt();
    TCashCount Float;
    if (!EnterCashCount(FloatPrompt.Title, FloatPrompt.Text, FStore.CurrencyCode(), Float))
        return;
    std::string Question;
    if (!FSale.ReconciledZQuestion(Drawer, Float, Question) || !ConfirmBox(Question))
        return;
    RunTillDayStep([&] {
        TPosReconciliationSummary Closed;
        const TSaleOutcome Outcome = FSale.CloseTill(Drawer, Float, Closed);
        PrintReconciliationZ(Closed);
        RefreshCurrentBill();
        ObeyOutcome(Outcome);
        UpdateHeader();
    });
}

void TfrmMainPOS::PrintStandardZ(const TPosReadSummary &ASummary)
{
    std::string Error;
    if (!PrintReportEscPos(FStore, FServices.Printers(), "Z Read", StandardZPrintout(ASummary),
                           Error, ReceiptCodePage(ASummary.CurrencyCode)))
        ShowOutcome(TSaleSession::TillDayPrintFailed(TSaleSession::tpStandardZ, Error));
}

void TfrmMainPOS::PrintReconciliationZ(const TPosReconciliationSummary &ASummary)
{
    std::string Error;
    if (!PrintReportEscPos(FStore, FServices.Printers(), "Z Read - Daily Reconciliation",
                           ReconciliationZPrintout(ASummary), Error,
                           ReceiptCodePage(ASummary.Session.CurrencyCode)))
        ShowOutcome(TSaleSession::TillDayPrintFailed(TSaleSession::tpReconciledZ, Error));
}

// --- clerks and receipts ---

void TfrmMainPOS::ManageClockedInUsers()
{
    const int32_t Group = CurrentPreferences().TillGroupNumber;
    for (;;) {
        TAttendanceShiftArray Shifts;
        if (!ShowRefusal(FSale.ClockedInUsers(Group, Shifts)))
            return;
        int32_t EntryId = 0;
        if (!SelectClockedInUser(Shifts, EntryId))
            return;
        std::string UserName;
        std::string Question;
        if (!TSaleSession::ForceClockOffQuestion(Shifts, EntryId, UserName, Question) ||
            !ConfirmBox(Question))
            continue;
        // A shift closed meanwhile is passed over without a word.
        ObeyOutcome(FSale.ForceClockOff(EntryId, UserName));
    }
}

void TfrmMainPOS::PrintPreviousReceipt()
{
    TPreviousReceipt Receipt;
    if (!ShowRefusal(FSale.PreviousReceipt(Receipt)))
        return;
    std::string Error;
    if (!PrintBillReceiptEscPos(FStore, FServices.Printers(), Receipt.Summary, Receipt.Lines,
                                Receipt.Tenders, Receipt.Summary.BalanceDue, true, Error)) {
        ShowOutcome(TSaleSession::TillDayPrintFailed(TSaleSession::tpCopyReceipt, Error));
        return;
    }
    ShowOutcome(FSale.PreviousReceiptPrinted(Receipt));
}
