// The till day: opening the till, cash in and out, the X read, the standard and reconciled Z
// reads, the clocked-in clerks, the manager menu's actions and the copy receipt.
#pragma once

#include "uAgeCheck.h"
#include "uMoneyText.h"
#include "uSaleDialogPort.h"
#include "uSaleRecords.h"
#include "uSaleRefunds.h"
#include "uSaleSessionPart.h"
#include "uSaleTillDayRecords.h"
#include "uSettingsRecords.h"
#include "uStaffRecords.h"
#include "uTillSessionRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;

// A Z read stored: print Summary (Print), then draw Draw.
struct TZRead {
    TSaleDraw Draw;
    bool Print = false;
    TPosReadSummary Summary;
};

// The till closed by the reconciled Z read: print Summary (Print), then draw Draw.
struct TReconciledZRead {
    TSaleDraw Draw;
    bool Print = false;
    TPosReconciliationSummary Summary;
};

// What the screen opens itself after a manager action: the refund key, or the reports.
enum TManagerActionNext { mnNone, mnRefund, mnReports };

// A manager action run: the screen opens Next, prints the read the action stored (PrintStandardZ
// or PrintReconciledZ), then draws Draw; with Guarded a failure in that last part ends the
// action in a warning box.
struct TManagerActionRun {
    TManagerActionNext Next = mnNone;
    bool Guarded = false;
    bool PrintStandardZ = false;
    TPosReadSummary Read;
    bool PrintReconciledZ = false;
    TPosReconciliationSummary Reconciliation;
    TSaleDraw Draw;
};

class TSaleTillDay : public TSaleSessionPart {
public:
    TSaleTillDay(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleCurrentBill &ACurrentBill,
                 TSaleStaff &AStaff, TSaleRefunds &ARefunds)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill), FStaff(AStaff),
          FRefunds(ARefunds), FClerk(AStaff.Clerk())
    {
    }

    // The till day opened with the counted float: the drawer opens and the back office learns
    // the day has begun; the store's own refusal raises.
    TSaleOutcome OpenTill(const TCashCount &ACount);
    // A cash movement of type CASH_IN puts money into the drawer; any other takes it out.
    static bool IsCashIn(const std::string &AMovementType);
    static TSaleOutcome TillDayPrintFailed(TTillDayPrint APrint, const std::string &AError);
    // The manager menu's choice: refused with "END OF DAY ACCESS ONLY" (and a refund while
    // the till is to be opened first), else the action run whole, asking through ADialogs.
    TManagerActionRun RunManagerAction(TManagerAction AChosen, const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs);
    // The manager menu key: its guard, the choice asked through ADialogs and the action run
    // whole; the refund it chooses is the refund key's, behind the sign-on guard. What is left
    // to the screen is the reports.
    TManagerActionRun PressManagerMenu(const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs);
    // The copy receipt key: the till's latest completed bill printed again, then journalled
    // and named on the bar; a failed print is only reported.
    TSaleDraw PrintPreviousReceipt(ISaleDialogPort &ADialogs);

private:
    // The till day's steps: each refusal carries its bar and box; the store's own refusals
    // raise.
    TSaleOutcome CheckTillClosedForOpening();
    TSaleOutcome CheckTillOpenForCash();
    TSaleOutcome RecordCashMovement(const std::string &AMovementType, const TCashCount &ACount,
                                    const std::string &AReason);
    TSaleOutcome CheckTillOpenForClosing();
    TSaleOutcome CancelTillOpening();
    TSaleOutcome XReadDone(const TPosReadSummary &ASummary) const;
    // Refused while any bill is open; ABar names it on the bar too.
    TSaleOutcome CheckNoOpenBills(bool ABar);
    TSaleOutcome SaveZRead(const TPosReadSummary &ASummary);
    // Closes the till with its counts; the last bill of the day leaves the session and the
    // register.
    TSaleOutcome CloseTill(const TCashCount &ADrawer, const TCashCount &AFloat,
                           TPosReconciliationSummary &AClosed);
    // The clerk's shift closed by the signed-on manager, journalled and synced; Done is false,
    // with nothing to show, when the shift was closed already.
    TSaleOutcome ForceClockOff(int32_t AEntryId, const std::string &AUserName);
    // The figures of the current period, for the X and Z reads.
    TPosReadSummary CurrentReadSummary();
    // The clerks clocked in on the till group; refused with its box and bar when none are.
    TSaleOutcome ClockedInUsers(int32_t ATillGroupNumber, TAttendanceShiftArray &AShifts);
    // The copy receipt printed: journalled and named on the bar.
    TSaleOutcome PreviousReceiptPrinted(const TPreviousReceipt &AReceipt) const;
    // The guards of each read, in the order the clerk meets them; Done when it may run.
    TSaleOutcome CheckXRead();
    TSaleOutcome CheckStandardZRead(const TAppPreferences &APreferences);
    TSaleOutcome CheckReconciledZRead(const TAppPreferences &APreferences);
    // Refused while the till is closed; else APrompts for the movement's type.
    TSaleOutcome PrepareCashMovement(const std::string &AMovementType,
                                     TCashMovementPrompts &APrompts);
    // The opening float's count, naming the float the last day kept.
    TCountPrompt OpeningCountPrompt();
    // The float prompt, naming the float the last day kept.
    std::string OpeningFloatPrompt();
    TSaleOutcome CheckReadCurrency();
    // Every clerk of the till group but administrators clocked out, unless the preferences
    // allow the Z read anyway.
    TSaleOutcome CheckNobodyClockedIn(const TAppPreferences &APreferences);
    // The drawer figures the X read adds with daily reconciliation; empty for none.
    std::string XReadDrawerText(bool ADailyReconciliation);
    // The confirmation of a reconciled Z read; false when the running figures cannot be read.
    bool ReconciledZQuestion(const TCashCount &ADrawer, const TCashCount &AFloat,
                             std::string &AQuestion);
    // The till's latest completed bill; refused with its box and bar when there is none.
    TSaleOutcome PreviousReceipt(TPreviousReceipt &AReceipt);
    // The action the till runs for the manager's choice (maNone runs nothing): refused with
    // "END OF DAY ACCESS ONLY" when a clocked-out manager may not run it, and for a refund while
    // daily reconciliation wants the till opened first.
    TSaleOutcome ManagerActionToRun(TManagerAction AChosen, bool ADailyReconciliation,
                                    TManagerAction &ARun);
    // The till day's manager actions. A store refusal of the step that writes ends the action
    // in a warning box, with nothing after it done.
    TSaleDraw OpenTillDay(ISaleDialogPort &ADialogs);
    // Cash in or out (AAction maCashIn or maCashOut): its count and reason asked, then stored.
    TSaleDraw MoveTillCash(TManagerAction AAction, ISaleDialogPort &ADialogs);
    // An opening counted wrongly undone, once confirmed.
    TSaleDraw CancelTillOpeningDay(ISaleDialogPort &ADialogs);
    TSaleDraw XRead(bool ADailyReconciliation, ISaleDialogPort &ADialogs);
    // The standard Z read: its guards and question, the drawer opened, the figures shown and
    // the read stored.
    TZRead StandardZRead(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The reconciled Z read: its guards and question, the drawer opened, the drawer and the next
    // day's float counted, the figures confirmed, the till closed.
    TReconciledZRead ReconciledZRead(const TAppPreferences &APreferences,
                                     ISaleDialogPort &ADialogs);
    // The clocked-in clerks of the till group, each chosen forced off the clock once confirmed,
    // until none is chosen.
    TSaleDraw ForceClockOffs(int32_t ATillGroupNumber, ISaleDialogPort &ADialogs);

    TSaleCurrentBill &FCurrentBill;
    TSaleStaff &FStaff;
    TSaleRefunds &FRefunds;
    // What the objects that own them hold, to read.
    const TClerkSession &FClerk;
};
