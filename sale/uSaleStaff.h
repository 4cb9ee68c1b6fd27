// The clerk at the till: sign-on and sign-off, attendance, the clerk's rights and the guards
// every action passes, the managers' and configuration menus' access, and the daily sales
// journal written for the clerk.
#pragma once

#include "uAgeCheck.h"
#include "uMoneyText.h"
#include "uSaleCurrentBill.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleSessionPart.h"
#include "uSaleStaffRecords.h"
#include "uSalesJournal.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;

// What a guard is asked to let through.
enum TStaffCheck {
    // A clerk signed on who may trade; with nobody signed on, the sign-on keypad opens.
    scSignedOn,
    // The till opened for the day, while daily reconciliation wants it opened first.
    scOpenTill,
    // The menus and editors only a manager opens; the menus sign a clerk on first.
    scManagerMenu,
    scConfigMenu,
    scLayoutEditor,
    scProgramPlu
};

// Why a clerk may be signed off without a key.
enum TSignOffCause { socAfterOrder, socIdle };

class TSaleStaff : public TSaleSessionPart {
public:
    TSaleStaff(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleCurrentBill &ACurrentBill)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill),
          FBill(ACurrentBill.Bill())
    {
    }
    // Sale entry's keypad, price query and modes, and the refund a detached clerk's bill ends
    // with; both are built after the clerk, whom they use.
    void Attach(ISaleEntryState &AEntry, std::function<void()> ACancelRefund);

    // The signed-on clerk; only this object changes it.
    const TClerkSession &Clerk() const { return FClerk; }
    bool SignedOn() const { return FClerk.SignedOn(); }
    // Nobody signed on, as the till starts.
    void Reset();

    // The guard ACheck names: Done in the outcome when the caller may go on. A clerk whose
    // clock-in lapsed is signed off, or kept to the end-of-day actions with the trading view
    // detached; what the guard showed on the way is drawn through ADialogs.
    TSaleDraw Check(TStaffCheck ACheck, const TAppPreferences &APreferences,
                    ISaleDialogPort &ADialogs);
    // The sign-on key: "0" typed signs the clerk off, anything else opens the sign-on keypad,
    // and the clerk it accepted takes up the till.
    TSaleDraw PressSignOn(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The clock-in/out key: the clerk number asked for, then that clerk clocked in or out.
    TSaleDraw PressClockInOut(ISaleDialogPort &ADialogs);
    // Signs the clerk off when ACause is due at the till's preferences, read only when it may
    // be: after an order when the till is set to, or after AIdleMs without input past the
    // idle setting while nobody has a bill or a refund open. An empty draw when it is not due.
    TSaleDraw SignOffWhenDue(TSignOffCause ACause,
                             const std::function<TAppPreferences()> &APreferences,
                             uint32_t AIdleMs = 0);

    bool ClerkIsTrainee() const;
    // "STANDARD" for an unknown user; else the stored type, trimmed and upper-cased.
    std::string UserTypeOf(int32_t AUserId);
    // Whether the store has an open till session.
    bool TillSessionOpen();
    // The trading keys that need the till opened for the day (never during a price query).
    bool FunctionNeedsOpenTill(const std::string &AFunctionCode) const;
    // The clerk the sign-on keypad accepted, on the till group ATillGroupNumber.
    TSaleOutcome SignOn(const TSignOnAnswer &AAnswer, int32_t ATillGroupNumber);
    // Signs the clerk off without a message unless the journal refused the line; Done is false
    // when nobody was signed on.
    TSaleOutcome SignOff();
    std::vector<std::string> TransactionLog(const std::string &AStatusText,
                                            Currency AFinalBalance) const;
    // Journals the line of an operation the store has made (AOutcome.JournalEvent, unless
    // written already), so that nothing is left for the screen to write. The line never
    // decides what is shown: one the journal refuses leaves the operation shown as made, with
    // "JOURNAL NOT WRITTEN" on the bar beside the operation's own word and one box saying what
    // was not journalled and why. Never throws for the journal.
    void JournalDone(TSaleOutcome &AOutcome);
    // Journals a line that must come before its act; false, with the journal's reason in AWhy,
    // when refused, and the act is then not done.
    bool TryJournalEvent(const std::string &AEventText, std::string &AWhy);
    // Refuses with "TILL CLOSED" while daily reconciliation wants the till opened first.
    TSaleOutcome RequireOpenTill(bool ADailyReconciliation);
    // "Clerk <name>", with " (TRAINING)" for a trainee, or "Clerk not signed on".
    std::string ClerkHeaderText() const;
    // After the clerks were edited: the clerk read again (ReloadClerk); refused with the bar
    // when no longer signed on.
    TSaleOutcome ReloadEditedClerk();
    static TEditorSaved EditorSaved(TEditorKind AEditor);
    // The layout of the page APageTitle names was saved; the page is drawn again after.
    static TSaleOutcome LayoutSaved(const std::string &APageTitle);

    // After an order: the clerk signed off when the till is set to, and drawn; a SIGN OFF line
    // the journal refused is told as any clerk line is.
    void DrawPostOrderSignOff(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The same, the refused line left in AMissed for the caller to tell in its own message.
    void DrawPostOrderSignOff(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs,
                              TJournalLinesMissed &AMissed);
    // A settlement that kept the bill open: the bill read again and drawn, then the outcome,
    // whose journal correction the settlement has written already.
    void DrawBillKeptOpen(const TSaleOutcome &AOutcome, ISaleDialogPort &ADialogs);

private:
    // A clerk signed on who may trade: with nobody signed on, ASignOnMessage on the bar and
    // the sign-on keypad; else the clerk's clock-in checked again.
    TSaleDraw SignedOnGuard(const std::string &ASignOnMessage, const TAppPreferences &APreferences,
                            ISaleDialogPort &ADialogs);

    bool UserAllowsRefunds(int32_t AUserId);
    bool UserAllowsNoSale(int32_t AUserId);
    // The clerk number still names this user, an active one with manager access.
    bool ManagerStillValid();
    // The sign-on key with "0" typed signs the clerk off; Done is false when the key should
    // open the sign-on keypad instead.
    TSaleOutcome SignOffWithKeypad();
    // The guard every till action passes once a clerk is signed on: a restricted manager
    // still valid, the compulsory clock-in. Done when the clerk may trade.
    TSaleOutcome CheckSignedOnClerk(int32_t ATillGroupNumber);
    // The clock-in/out key with the clerk number typed in its box.
    TSaleOutcome ToggleAttendance(const std::string &AClerkNumberText);
    // After the sign-on keypad closed: a clerk is on who may trade.
    bool ClerkMayTrade() const;
    // The idle sign-off watches a clerk with no bill on screen outside refund mode.
    bool IdleSignOffWatched() const;
    // Signs the clerk off after AIdleMs without input at a setting of ASeconds; Done is false
    // when it is not due (a setting of 0 never is).
    TSaleOutcome IdleSignOff(int32_t ASeconds, uint32_t AIdleMs);
    // After an order: signs the clerk off when the till is set to; Done is false otherwise.
    TSaleOutcome SignOffAfterOrder(bool ASignOffAfterOrder, TJournalLinesMissed &AMissed);
    // SignOn and SignOff with the clerk lines the journal refused left in AMissed.
    TSaleOutcome SignOn(const TSignOnAnswer &AAnswer, int32_t ATillGroupNumber,
                        TJournalLinesMissed &AMissed);
    TSaleOutcome SignOff(TJournalLinesMissed &AMissed);
    // Appends one event line for the clerk signed on; throws when the journal refuses it.
    void AppendJournalEvent(const std::string &AEventText);
    // Journals AEventText for the clerk signed on; a line the journal refused is added to
    // AMissed as AWhat, never thrown. False when it was refused.
    bool WriteEventLine(const std::string &AEventText, const std::string &AWhat,
                        TJournalLinesMissed &AMissed);
    // WriteEventLine for AEvent (SIGN ON, SIGN OFF), AWhat following the clerk's name.
    bool WriteClerkLine(const char *AEvent, const char *AWhat, TJournalLinesMissed &AMissed);
    // The clerk lines in AMissed told on AOutcome: the bar says ADone, or by default who is
    // signed on now in the sign-on's own words, the box (after any it had) what was not
    // journalled.
    void TellMissed(TSaleOutcome &AOutcome, const TJournalLinesMissed &AMissed,
                    const std::string &ADone = std::string()) const;
    // Reads the signed-on clerk again after the clerks were edited; a clerk no longer active
    // (or gone) is signed off without a journal line. True when still active.
    bool ReloadClerk();
    // The managers' keys and menus: refused with the bar unless the clerk may open them.
    TSaleOutcome CheckProgramPlu() const;
    // AGuardPassed: the sign-on guard let the clerk through; a clocked-out manager who may
    // still finish the day need not pass it.
    TSaleOutcome CheckManagerMenu(bool AGuardPassed) const;
    TSaleOutcome CheckConfigMenu() const;
    TSaleOutcome CheckLayoutEditor() const;
    // A clocked-out manager keeps the end-of-day actions only: the bill, the modes, the price
    // query and the register hold go; a refund bill still open is cancelled.
    void DetachTradingView();
    // The clerk the sign-on keypad accepted takes up the till: a clocked-out manager without
    // the trading view, anyone else with the register hold released. True when detached.
    bool TakeUpTill(const TSaleOutcome &ASignOn);
    // The sign-on keypad closed without a clerk: refused with "CLERK NOT SIGNED ON" unless a
    // clerk is still signed on, who stays.
    TSaleOutcome SignOnCancelled() const;

    TClerkSession FClerk;
    TSaleCurrentBill &FCurrentBill;
    // What the objects that own them hold, to read.
    const TCurrentBill &FBill;
    ISaleEntryState *FEntry = nullptr;
    std::function<void()> FCancelRefund;
};
