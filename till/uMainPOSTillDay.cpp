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

namespace {

const char BOX_LINE_BREAK[] = "\r\n";

} // namespace

void TfrmMainPOS::RunTillDayStep(const std::function<void()> &AStep)
{
    try {
        AStep();
    } catch (const std::exception &Error) {
        ShowWarningBox(Error.what());
    }
}

// --- the till session ---

void TfrmMainPOS::OpenTillForDay()
{
    if (!ShowRefusal(FSale.CheckTillClosedForOpening()))
        return;
    TCashCount Count;
    if (!EnterCashCount("Start Of Day Till Float", FSale.OpeningFloatPrompt(),
                        FStore.CurrencyCode(), Count))
        return;
    RunTillDayStep([this, &Count] {
        const TSaleOutcome Outcome = FSale.OpenTill(Count);
        OpenCashDrawerIfEnabled();
        FServices.BackOffice().RequestSync();
        ShowOutcome(Outcome);
        UpdateHeader();
    });
}

void TfrmMainPOS::RecordTillCashMovement(const std::string &AMovementType)
{
    TSaleSession::TCashMovementPrompts Prompts;
    if (!ShowRefusal(FSale.PrepareCashMovement(AMovementType, Prompts)))
        return;
    TCashCount Count;
    if (!EnterCashCount(Prompts.CountTitle, Prompts.CountText, FStore.CurrencyCode(), Count))
        return;
    std::string Reason;
    if (!InputTextBox(Prompts.ReasonTitle, Prompts.ReasonText, Reason))
        return;
    RunTillDayStep([&] {
        const TSaleOutcome Outcome = FSale.RecordCashMovement(AMovementType, Count, Reason);
        OpenCashDrawerIfEnabled();
        FServices.BackOffice().RequestSync();
        ShowOutcome(Outcome);
    });
}

void TfrmMainPOS::CloseIncorrectTillOpening()
{
    if (!ShowRefusal(FSale.CheckTillOpenForClosing()))
        return;
    if (!ConfirmBox("Use this only when the opening count was entered incorrectly. It is "
                    "available only before any sale, refund, cash in or cash out. Close the "
                    "till and count again?"))
        return;
    RunTillDayStep([this] {
        const TSaleOutcome Outcome = FSale.CancelTillOpening();
        FServices.BackOffice().RequestSync();
        ShowOutcome(Outcome);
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
    ShowOutcome(FSale.XReadDone(Summary));
}

void TfrmMainPOS::RunStandardZRead()
{
    if (!ShowRefusal(FSale.CheckStandardZRead(CurrentPreferences())))
        return;
    if (!ConfirmBox(std::string("Run the Z read and close sales for the current period?") +
                    BOX_LINE_BREAK + BOX_LINE_BREAK + "The enabled cash drawer will open."))
        return;
    OpenCashDrawerIfEnabled();
    const TPosReadSummary Summary = FSale.CurrentReadSummary();
    // The summary only informs: the read is stored once it is closed.
    ShowReadSummaryDialog("Z Read", Summary, FStore.CurrencyCode());
    const TSaleOutcome Outcome = FSale.SaveZRead(Summary);
    PrintStandardZ(Summary);
    ShowOutcome(Outcome);
}

void TfrmMainPOS::RunReconciledZRead()
{
    if (!ShowRefusal(FSale.CheckReconciledZRead(CurrentPreferences())))
        return;
    const std::string Paragraph = std::string(BOX_LINE_BREAK) + BOX_LINE_BREAK;
    if (!ConfirmBox("Run the end of day Z read?" + Paragraph +
                    "The enabled cash drawer will open so it can be counted. You will then "
                    "enter the complete drawer count and the float for the next day." +
                    Paragraph +
                    "Once the Z read is confirmed, the till will be closed for trading until a "
                    "manager opens it again."))
        return;
    OpenCashDrawerIfEnabled();
    TCashCount Drawer;
    if (!EnterCashCount("End Of Day Drawer Count", "Count the cash currently in the drawer.",
                        FStore.CurrencyCode(), Drawer))
        return;
    TCashCount Float;
    if (!EnterCashCount("Float For Next Day",
                        "Enter the complete next-day float. This may include cash added from "
                        "outside the drawer.",
                        FStore.CurrencyCode(), Float))
        return;
    std::string Question;
    if (!FSale.ReconciledZQuestion(Drawer, Float, Question) || !ConfirmBox(Question))
        return;
    RunTillDayStep([&] {
        TPosReconciliationSummary Closed;
        const TSaleOutcome Outcome = FSale.CloseTill(Drawer, Float, Closed);
        PrintReconciliationZ(Closed);
        FSale.ReleaseRegister();
        RefreshCurrentBill();
        FServices.BackOffice().RequestSync();
        ShowOutcome(Outcome);
        UpdateHeader();
    });
}

void TfrmMainPOS::PrintStandardZ(const TPosReadSummary &ASummary)
{
    std::string Error;
    if (!PrintReportEscPos(FStore, FServices.Printers(), "Z Read", StandardZPrintout(ASummary),
                           Error, ReceiptCodePage(ASummary.CurrencyCode)))
        ShowWarningBox("The Z read was saved, but the print failed: " + Error);
}

void TfrmMainPOS::PrintReconciliationZ(const TPosReconciliationSummary &ASummary)
{
    std::string Error;
    if (!PrintReportEscPos(FStore, FServices.Printers(), "Z Read - Daily Reconciliation",
                           ReconciliationZPrintout(ASummary), Error,
                           ReceiptCodePage(ASummary.Session.CurrencyCode)))
        ShowWarningBox("Till closed, but the Z print failed: " + Error);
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
        const TSaleOutcome Outcome = FSale.ForceClockOff(EntryId, UserName);
        if (!Outcome.Done)
            continue;
        FSale.AppendJournalEvent(Outcome.JournalEvent);
        FServices.BackOffice().RequestSync();
        ShowMessageBar(Outcome.BarTitle, Outcome.BarValue);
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
        ShowWarningBox("The previous receipt could not be printed: " + Error);
        return;
    }
    ShowOutcome(FSale.PreviousReceiptPrinted(Receipt));
}
