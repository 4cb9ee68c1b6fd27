/*
 * Keeps track of the clerk at the till and of what the clerk may do. It signs clerks on and off by
 * several routes: the sign-on dialog, a keypad "0", an idle timeout, and the end of an order. It
 * enforces clock-in, lets a clocked-out manager keep end-of-day access only, and backs the guards
 * for menus and editors. Each route returns a TSaleOutcome or TSaleDraw that the caller or
 * ISaleDialogPort shows. The shared state is FClerk, FBill, FCurrentBill and the entry state set
 * by Attach, which must be called before anything touches FEntry or FCancelRefund. Clerk journal
 * lines that fail to write are gathered in a TJournalLinesMissed and reported once through
 * TellMissed.
 */
#include "uSaleStaff.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStaffStore.h"
#include "uStore.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

// Compared without regard to case against a user's stored type, so "trainee" and "Trainee" both
// count.
const char USER_TYPE_TRAINEE[] = "TRAINEE";

// The type given to a user id that cannot be found, so an unknown user is never treated as a
// trainee.
const char USER_TYPE_STANDARD[] = "STANDARD";

const char SIGN_ON_EVENT[] = "SIGN ON";

const char SIGN_OFF_EVENT[] = "SIGN OFF";

// What a refused clerk line would have said, after the clerk's name.
const char SIGN_ON_WHAT[] = "sign-on";

const char SIGN_OFF_WHAT[] = "sign-off";

// Bar message the plain signed-on guard shows before it opens the sign-on dialog.
const char SIGN_ON_PLEASE[] = "Please sign on to use the till.";

// Bar title used by the manager and config menu guards, and when a restricted manager's record no
// longer checks out.
const char MANAGER_SIGN_ON_REQUIRED[] = "MANAGER SIGN ON REQUIRED";

const char CLOCK_IN_REQUIRED[] = "CLOCK IN REQUIRED";

// Bar title for a manager who is let on, or kept on, while clocked out.
const char END_OF_DAY_ACCESS_ONLY[] = "END OF DAY ACCESS ONLY";

const char TRAINING_MODE[] = "TRAINING MODE";

// Loads every user from the store on each call and scans for the id, copying the first match into
// AUser. Ids of zero or below return false without loading, and AUser is left untouched on a miss.
bool FindUser(TStore &AStore, int32_t AUserId, TPosUser &AUser)
{
    if (AUserId <= 0)
        return false;
    for (const TPosUser &User : AStore.Staff().LoadUsers()) {
        if (User.Id == AUserId) {
            AUser = User;
            return true;
        }
    }
    return false;
}

// Box text for a clerk refused for not being clocked in, with a blank line before the instruction.
std::string MustClockInText(const std::string &AName)
{
    return AName + " must clock in before using this till." + BOX_LINE_BREAK + BOX_LINE_BREAK +
           "Use the Clock In/Out button, then sign on.";
}

// Box text for a manager kept on with end-of-day access only, naming the two functions that stay
// open.
std::string ClockedOutManagerText(const std::string &AName)
{
    return AName + " is clocked out and cannot use normal till functions." + BOX_LINE_BREAK +
           BOX_LINE_BREAK + "Manager > Clocked In Users and Z Read remain " +
           "available so the end of day can be completed.";
}

// A whole number as typed, blanks around it allowed; anything else reads as 0.
int32_t WholeNumberOrZero(const std::string &AText)
{
    // Clerk numbers must be positive, so text that fails to parse reads as 0 and ToggleAttendance
    // refuses it, for example "abc" gives 0 and "INVALID CLERK NO".
    int32_t Value = 0;
    return TryParseInt32(AText, Value) ? Value : 0;
}

} // namespace

// Joins the missed lines with " and " and picks the verb by count. For example, ["Ann's sign-off",
// "Bob's sign-on"] reads "Ann's sign-off and Bob's sign-on were not journalled". Why holds only
// the reason recorded last.
std::string TJournalLinesMissed::Sentence() const
{
    std::string What;
    for (size_t Index = 0; Index < Lines.size(); ++Index)
        What += (Index == 0 ? "" : " and ") + Lines[Index];
    return JournalRefusalText(What + (Lines.size() > 1 ? " were" : " was") + " not journalled",
                              Why);
}

// Does nothing when no line was missed. Otherwise the bar shows JOURNAL_NOT_WRITTEN with ADone as
// its second half, and a warning paragraph goes into the outcome's box, placed according to
// BoxFirst.
void TJournalLinesMissed::Tell(TSaleOutcome &AOutcome, const std::string &ADone) const
{
    if (!Any())
        return;
    AOutcome.Bar(JOURNAL_NOT_WRITTEN, ADone);
    AOutcome.Show(sbWarning, BoxParagraphs(AOutcome.Box, Sentence()), AOutcome.BoxFirst);
}

// False whenever nobody is signed on, even if a stale user type is still held.
bool TSaleStaff::ClerkIsTrainee() const
{
    return SignedOn() && SameTextIgnoringCase(FClerk.UserType, USER_TYPE_TRAINEE);
}

// A known user's type is trimmed and upper-cased, so " trainee " becomes "TRAINEE".
std::string TSaleStaff::UserTypeOf(int32_t AUserId)
{
    TPosUser User;
    if (!FindUser(FStore, AUserId, User))
        return USER_TYPE_STANDARD;
    return UpperText(TrimText(User.UserType));
}

// False for an unknown user, so a missing record grants no refunds.
bool TSaleStaff::UserAllowsRefunds(int32_t AUserId)
{
    TPosUser User;
    return FindUser(FStore, AUserId, User) && User.AllowRefunds;
}

bool TSaleStaff::UserAllowsNoSale(int32_t AUserId)
{
    TPosUser User;
    return FindUser(FStore, AUserId, User) && User.AllowNoSale;
}

// Looks the clerk up again by number. It passes only if that number still maps to the same user id
// and the user is still an active manager, so a number reassigned to someone else fails.
bool TSaleStaff::ManagerStillValid()
{
    int32_t UserId = 0;
    std::string DisplayName;
    bool IsManager = false;
    bool IsActive = false;
    if (!FStore.Staff().FindUserByNumber(FClerk.UserNumber, UserId, DisplayName, IsManager,
                                         IsActive))
        return false;
    return UserId == FClerk.UserId && IsManager && IsActive;
}

// Only whether an open session exists matters; the loaded session is discarded.
bool TSaleStaff::TillSessionOpen()
{
    TPosTillSession Session;
    return FStore.Sales().LoadOpenTillSession(Session);
}

// A running price query exempts every function, and clock in/out is always exempt. Listed trading
// codes and codes with the given prefixes need an open till, and anything else does not. For
// example, " discount:10 " becomes "DISCOUNT:10" and matches the "DISCOUNT:" prefix.
bool TSaleStaff::FunctionNeedsOpenTill(const std::string &AFunctionCode) const
{
    if (FEntry->PriceQuery().Active)
        return false;
    const std::string Code = UpperText(TrimText(AFunctionCode));
    if (Code == "CLOCK_IN_OUT")
        return false;
    static const char *const TRADING_CODES[] = {
        "NEW_BILL", "STORE_TABLE", "SUSPEND",  "TABLE_PLAN", "KITCHEN_MESSAGE",
        "NOTES",    "ERROR_CORR",  "CANCEL",   "CASH_OFF",   "TENDER_CASH",
        "CARD",     "CHEQUE",      "SUBTOTAL", "REFUND"};
    for (const char *Trading : TRADING_CODES)
        if (Code == Trading)
            return true;
    // rfind from position 0 is a starts-with test.
    for (const char *Prefix : {"DISCOUNT:", "QUICK_", "KEY_"})
        if (Code.rfind(Prefix, 0) == 0)
            return true;
    return false;
}

// Done=false tells PressSignOn to go on to the sign-on dialog. This happens unless a clerk is
// signed on and the keypad holds exactly "0" after trimming.
TSaleOutcome TSaleStaff::SignOffWithKeypad()
{
    TSaleOutcome Outcome;
    if (!SignedOn() || TrimText(FEntry->Keypad().Text()) != "0") {
        Outcome.Done = false;
        return Outcome;
    }
    // Cleared before the bill check, so the "0" does not linger even when the sign-off is refused.
    FEntry->ClearKeypad();
    // Done is left as constructed here, so PressSignOn takes this refusal as its result instead of
    // opening the sign-on dialog.
    if (FBill.Id != 0) {
        Outcome.Bar("ORDER STILL OPEN", "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
        return Outcome;
    }
    TJournalLinesMissed Missed;
    Outcome = SignOff(Missed);
    // Replaces any bar SignOff set. TellMissed runs after it, so a failed sign-off line puts
    // JOURNAL_NOT_WRITTEN beside "CLERK SIGNED OFF".
    Outcome.Bar("CLERK SIGNED OFF", "");
    TellMissed(Outcome, Missed);
    return Outcome;
}

// Reports any missed journal line at once, unlike the three-argument form, which leaves that to
// the caller.
TSaleOutcome TSaleStaff::SignOn(const TSignOnAnswer &AAnswer, int32_t ATillGroupNumber)
{
    TJournalLinesMissed Missed;
    TSaleOutcome Outcome = SignOn(AAnswer, ATillGroupNumber, Missed);
    TellMissed(Outcome, Missed);
    return Outcome;
}

// The steps run in this order: the clock-in check, then the trainee live-order check, then the
// outgoing clerk's sign-off line, then bill handling, and only then the new clerk's details. A
// non-manager who is not clocked in is refused outright, while a manager gets on with Restricted
// set.
TSaleOutcome TSaleStaff::SignOn(const TSignOnAnswer &AAnswer, int32_t ATillGroupNumber,
                                TJournalLinesMissed &AMissed)
{
    const std::string NewType = UserTypeOf(AAnswer.UserId);
    bool Restricted = false;
    if (FStore.Staff().UserRequiresClockIn(AAnswer.UserId) &&
        !FStore.Attendance().IsUserClockedIn(AAnswer.UserId, ATillGroupNumber)) {
        if (!AAnswer.IsManager) {
            TSaleOutcome Outcome = RefusedOutcome(CLOCK_IN_REQUIRED, AAnswer.Name);
            Outcome.Show(sbWarning, MustClockInText(AAnswer.Name), true);
            return Outcome;
        }
        Restricted = true;
    }

    // Read before FClerk is overwritten, because it describes the outgoing clerk.
    const bool OutgoingIsTrainee = ClerkIsTrainee();
    const bool IncomingIsTrainee = SameTextIgnoringCase(NewType, USER_TYPE_TRAINEE);
    // Also with nobody signed on (a guard signed the clerk off over a live bill): closing
    // that bill for the trainee would end a live order without payment.
    if (IncomingIsTrainee && !OutgoingIsTrainee && FBill.Id != 0 &&
        FStore.Sales().BillHasLines(FBill.Id)) {
        TSaleOutcome Outcome = RefusedOutcome("LIVE ORDER STILL OPEN", "");
        Outcome.Show(sbWarning,
                     "Complete, cancel or store the live order before signing on a trainee.", true);
        return Outcome;
    }

    // Written while FClerk still holds the outgoing clerk, so the line carries the old name.
    if (SignedOn())
        WriteClerkLine(SIGN_OFF_EVENT, SIGN_OFF_WHAT, AMissed);
    // An outgoing trainee's bill is dropped as training, whoever comes next.
    if (OutgoingIsTrainee && FBill.Id != 0)
        FStore.Sales().DiscardTrainingBill(FBill.Id);
    else if (IncomingIsTrainee && FBill.Id != 0)
        FStore.Sales().CloseBillWithReason(FBill.Id, FClerk.UserId, FClerk.UserName,
                                           "Empty order closed before training sign on");
    // Forgetting the bill whenever a trainee is involved keeps training and live bills from
    // passing between clerks.
    if (OutgoingIsTrainee || IncomingIsTrainee)
        FCurrentBill.ForgetBill(true);

    FClerk.UserId = AAnswer.UserId;
    FClerk.UserNumber = AAnswer.UserNumber;
    FClerk.UserName = AAnswer.Name;
    FClerk.UserType = NewType;
    FClerk.IsManager = AAnswer.IsManager;
    FClerk.RestrictedEndOfDayManager = Restricted;
    // Rights are copied from the store here and refreshed only by ReloadClerk.
    FClerk.AllowRefunds = UserAllowsRefunds(AAnswer.UserId);
    FClerk.AllowNoSale = UserAllowsNoSale(AAnswer.UserId);

    TSaleOutcome Outcome;
    Outcome.ClerkChanged = true;
    // TakeUpTill acts on this flag after the sign-on succeeds.
    Outcome.DetachTradingView = Restricted;
    // Written once the new clerk has taken up the till (PressSignOn).
    Outcome.Journal(SIGN_ON_EVENT, FClerk.UserName + "'s " + SIGN_ON_WHAT);
    if (Restricted)
        Outcome.Bar(END_OF_DAY_ACCESS_ONLY, FClerk.UserName);
    else if (IncomingIsTrainee)
        Outcome.Bar("WELCOME " + FClerk.UserName, TRAINING_MODE);
    else
        Outcome.Bar("WELCOME " + FClerk.UserName, "");
    return Outcome;
}

TSaleOutcome TSaleStaff::SignOff()
{
    TJournalLinesMissed Missed;
    TSaleOutcome Outcome = SignOff(Missed);
    TellMissed(Outcome, Missed);
    return Outcome;
}

// With nobody signed on, the restricted flag is still cleared, Done is false and no journal line
// is written.
TSaleOutcome TSaleStaff::SignOff(TJournalLinesMissed &AMissed)
{
    TSaleOutcome Outcome;
    if (!SignedOn()) {
        FClerk.RestrictedEndOfDayManager = false;
        Outcome.Done = false;
        return Outcome;
    }
    // Written first, so the line carries the outgoing clerk's name.
    WriteClerkLine(SIGN_OFF_EVENT, SIGN_OFF_WHAT, AMissed);
    FClerk.Clear();
    FCurrentBill.ClearSelection();
    Outcome.ClerkChanged = true;
    return Outcome;
}

// Run on every signed-on guard, so a clerk's status is re-checked each time rather than only at
// sign-on.
TSaleOutcome TSaleStaff::CheckSignedOnClerk(int32_t ATillGroupNumber)
{
    TJournalLinesMissed Missed;
    // A restricted manager whose record no longer checks out is signed off rather than kept on.
    if (FClerk.RestrictedEndOfDayManager && !ManagerStillValid()) {
        TSaleOutcome Outcome = SignOff(Missed);
        // Done is false so the guard fails even though the sign-off itself went through.
        Outcome.Done = false;
        Outcome.Bar(MANAGER_SIGN_ON_REQUIRED, "");
        // Passing the title keeps MANAGER_SIGN_ON_REQUIRED in the bar beside JOURNAL_NOT_WRITTEN.
        TellMissed(Outcome, Missed, MANAGER_SIGN_ON_REQUIRED);
        return Outcome;
    }
    if (FStore.Staff().UserRequiresClockIn(FClerk.UserId) &&
        !FStore.Attendance().IsUserClockedIn(FClerk.UserId, ATillGroupNumber)) {
        // Copied because SignOff clears FClerk before the name is shown.
        const std::string Name = FClerk.UserName;
        // A clocked-out manager keeps end-of-day access only, and the trading view is dropped.
        if (FClerk.IsManager && ManagerStillValid()) {
            FClerk.RestrictedEndOfDayManager = true;
            TSaleOutcome Outcome = RefusedOutcome(END_OF_DAY_ACCESS_ONLY, Name);
            Outcome.DetachTradingView = true;
            Outcome.Show(sbWarning, ClockedOutManagerText(Name), true);
            return Outcome;
        }
        TSaleOutcome Outcome = SignOff(Missed);
        Outcome.Done = false;
        Outcome.Bar(CLOCK_IN_REQUIRED, Name);
        Outcome.Show(sbWarning, MustClockInText(Name), true);
        TellMissed(Outcome, Missed, CLOCK_IN_REQUIRED);
        return Outcome;
    }
    // A restricted manager who has clocked in since gets full access again.
    FClerk.RestrictedEndOfDayManager = false;
    return TSaleOutcome();
}

// The clock-in or clock-out line is queued in the outcome, not written here, and a sync is
// requested.
TSaleOutcome TSaleStaff::ToggleAttendance(const std::string &AClerkNumberText)
{
    // For example, "12" gives 12, while " " or "-3" is refused as an invalid clerk number.
    const int32_t UserNumber = WholeNumberOrZero(AClerkNumberText);
    if (UserNumber <= 0) {
        TSaleOutcome Outcome = RefusedOutcome("INVALID CLERK NO", "");
        Outcome.Show(sbInformation, "Please enter a valid clerk number.", true);
        return Outcome;
    }
    std::string Name;
    bool ClockedIn = false;
    if (!FStore.Attendance().ToggleAttendanceByUserNumber(UserNumber, Name, ClockedIn)) {
        TSaleOutcome Outcome = RefusedOutcome("CLERK NOT FOUND", "");
        Outcome.Show(sbError, "Clerk number not found or inactive.", true);
        return Outcome;
    }
    TSaleOutcome Outcome;
    Outcome.Journal((ClockedIn ? "CLOCK IN | " : "CLOCK OUT | ") + Name,
                    Name + (ClockedIn ? "'s clock-in" : "'s clock-out"));
    Outcome.Bar(UpperText(Name) + (ClockedIn ? " CLOCKED IN" : " CLOCKED OUT"), "");
    Outcome.RequestSync = true;
    return Outcome;
}

// Snapshots the current bill together with the signed-on clerk's name, the store currency and the
// local time.
std::vector<std::string> TSaleStaff::TransactionLog(const std::string &AStatusText,
                                                    Currency AFinalBalance) const
{
    TJournalBill Bill;
    Bill.Bill = FBill.Summary;
    Bill.Lines = FBill.Lines;
    Bill.Tenders = FBill.Tenders;
    Bill.KitchenMessages = FBill.KitchenMessages;
    Bill.ClerkName = FClerk.UserName;
    Bill.CurrencyCode = FStore.CurrencyCode();
    return BuildTransactionLogLines(Bill, AStatusText, AFinalBalance, FStore.Clock().NowLocal());
}

// A line the builder returns empty is skipped without error. Exceptions from writing the file are
// left to TryJournalEvent.
void TSaleStaff::AppendJournalEvent(const std::string &AEventText)
{
    // One reading of the clock names both the line's time and the day's file.
    const TDateTimeParts Now = FStore.Clock().NowLocal();
    const std::string Line = BuildJournalEventLine(AEventText, FClerk.UserName, Now);
    if (Line.empty())
        return;
    AppendSalesLogLines(FStore.BaseDir(), {Line}, Now);
}

// Turns a thrown std::exception into false, with its message flattened to one line in AWhy. Other
// exception types are not caught here.
bool TSaleStaff::TryJournalEvent(const std::string &AEventText, std::string &AWhy)
{
    try {
        AppendJournalEvent(AEventText);
        return true;
    } catch (const std::exception &Error) {
        AWhy = SingleLineText(Error.what());
        return false;
    }
}

// On failure the line's description is added to AMissed and Why is overwritten, so the latest
// reason wins.
bool TSaleStaff::WriteEventLine(const std::string &AEventText, const std::string &AWhat,
                                TJournalLinesMissed &AMissed)
{
    std::string Why;
    if (TryJournalEvent(AEventText, Why))
        return true;
    AMissed.Lines.push_back(AWhat);
    AMissed.Why = Why;
    return false;
}

// The description takes FClerk's name at the moment of the call, which is why each sign-off line
// is written before FClerk is cleared.
bool TSaleStaff::WriteClerkLine(const char *AEvent, const char *AWhat, TJournalLinesMissed &AMissed)
{
    return WriteEventLine(AEvent, FClerk.UserName + "'s " + AWhat, AMissed);
}

// A clerk line the journal cannot take never decides who is signed on: a sign-on still signs
// the clerk on, and every sign-off still signs the clerk off, since a till left signed on is
// open to the next person. The clerk is told once, in the words of the other journal refusals,
// and the bar keeps what the clerk must know now: a restricted manager or a trainee learns it
// here, not at the next key. The clerk's name, which the bar's half cannot be sure to hold, is
// in the box.
void TSaleStaff::TellMissed(TSaleOutcome &AOutcome, const TJournalLinesMissed &AMissed,
                            const std::string &ADone) const
{
    // An explicit ADone wins. Otherwise the bar's second half describes the clerk's state after
    // the operation: signed off, restricted, trainee or signed on.
    if (!ADone.empty())
        AMissed.Tell(AOutcome, ADone);
    else if (!SignedOn())
        AMissed.Tell(AOutcome, "CLERK SIGNED OFF");
    else if (FClerk.RestrictedEndOfDayManager)
        AMissed.Tell(AOutcome, END_OF_DAY_ACCESS_ONLY);
    else
        AMissed.Tell(AOutcome, ClerkIsTrainee() ? TRAINING_MODE : "CLERK SIGNED ON");
}

// The store has made the operation by now: a line the journal refuses is not written later
// (the store holds the operation itself), and undoing or hiding the operation would have the
// clerk make it twice.
void TSaleStaff::JournalDone(TSaleOutcome &AOutcome)
{
    // Skipped when there is no event or PressSignOn has already written it. Clearing the event
    // afterwards makes a second call do nothing.
    if (AOutcome.JournalEvent.empty() || AOutcome.JournalEventWritten)
        return;
    TJournalLinesMissed Missed;
    WriteEventLine(AOutcome.JournalEvent, AOutcome.JournalWhat, Missed);
    AOutcome.JournalEvent.clear();
    AOutcome.JournalWhat.clear();
    // The existing bar title, if any, becomes the second half beside JOURNAL_NOT_WRITTEN.
    Missed.Tell(AOutcome, AOutcome.HasBar ? AOutcome.BarTitle : "");
}

bool TSaleStaff::ClerkMayTrade() const
{
    // A restricted end-of-day manager is signed on but may not trade.
    return SignedOn() && !FClerk.RestrictedEndOfDayManager;
}

TSaleOutcome TSaleStaff::RequireOpenTill(bool ADailyReconciliation)
{
    TSaleOutcome Outcome;
    // Enforced only when daily reconciliation is enabled; otherwise the till counts as open.
    if (!ADailyReconciliation || TillSessionOpen())
        return Outcome;
    Outcome.Done = false;
    Outcome.Bar("TILL CLOSED", "MANAGER MENU > OPEN TILL");
    return Outcome;
}

bool TSaleStaff::IdleSignOffWatched() const
{
    // The idle timer applies only to a signed-on clerk with no bill and refund mode off.
    return SignedOn() && FBill.Id == 0 && !FEntry->Modes().Refund;
}

TSaleOutcome TSaleStaff::IdleSignOff(int32_t ASeconds, uint32_t AIdleMs)
{
    // Zero or negative seconds turns the timer off. The product is taken in 64 bits so a large
    // setting cannot wrap: 60 seconds needs AIdleMs of at least 60000, so 45000 is not yet due.
    if (!IdleSignOffWatched() || ASeconds <= 0 ||
        static_cast<uint64_t>(AIdleMs) < static_cast<uint64_t>(ASeconds) * 1000u) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    TJournalLinesMissed Missed;
    const std::string Seconds = std::to_string(ASeconds);
    const std::string Idle = Seconds + " SECONDS WITHOUT ACTIVITY";
    TSaleOutcome Outcome = SignOff(Missed);
    Outcome.Bar("CLERK SIGNED OFF", Idle);
    // Beside "JOURNAL NOT WRITTEN" the bar's half holds a setting of two digits readably at
    // 1024x768, not a longer one: the box says it too.
    if (Missed.Any())
        Missed.Lines.back() += " after " + Seconds + " seconds without activity";
    TellMissed(Outcome, Missed, Idle);
    return Outcome;
}

// Done=false when nobody is signed on or the preference is off; the caller reports AMissed.
TSaleOutcome TSaleStaff::SignOffAfterOrder(bool ASignOffAfterOrder, TJournalLinesMissed &AMissed)
{
    if (!SignedOn() || !ASignOffAfterOrder) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    return SignOff(AMissed);
}

// Looks the clerk up again by number, keeping UserNumber and the restricted flag as they are. It
// returns false and clears the clerk and bill selection when the record is gone or inactive.
bool TSaleStaff::ReloadClerk()
{
    int32_t UserId = 0;
    std::string DisplayName;
    bool IsManager = false;
    bool IsActive = false;
    const bool Found = FStore.Staff().FindUserByNumber(FClerk.UserNumber, UserId, DisplayName,
                                                       IsManager, IsActive);
    if (!Found || !IsActive) {
        // A deleted clerk goes the same way as a deactivated one: no rights are kept for a
        // record that no longer says what they are.
        FClerk.Clear();
        FCurrentBill.ClearSelection();
        return false;
    }
    FClerk.UserId = UserId;
    FClerk.UserName = DisplayName;
    FClerk.UserType = UserTypeOf(UserId);
    FClerk.IsManager = IsManager;
    FClerk.AllowRefunds = UserAllowsRefunds(UserId);
    FClerk.AllowNoSale = UserAllowsNoSale(UserId);
    return true;
}

// Keyed on UserId rather than SignedOn(), and the trainee type is compared without regard to case.
std::string TSaleStaff::ClerkHeaderText() const
{
    if (FClerk.UserId == 0)
        return "Clerk not signed on";
    std::string Text = "Clerk " + FClerk.UserName;
    if (SameTextIgnoringCase(FClerk.UserType, "TRAINEE"))
        Text += " (TRAINING)";
    return Text;
}

// Returns flags telling the caller what to reload and redraw after an editor saves, plus a bar
// title. Editors that change items the sale grid shows reload both the page and the bill; some
// also request a sync.
TEditorSaved TSaleStaff::EditorSaved(TEditorKind AEditor)
{
    TEditorSaved Saved;
    const auto Bar = [&Saved](const char *ATitle) { Saved.Outcome.Bar(ATitle, ""); };
    // The catalogue changed under the grid and the bill.
    const auto Catalogue = [&Saved] {
        Saved.ReloadPage = true;
        Saved.ReloadBill = true;
    };
    switch (AEditor) {
    case ekPreferences:
        Saved.ReloadBill = true;
        Saved.Outcome.RequestSync = true;
        Bar("PREFERENCES SAVED");
        break;
    case ekClerks:
        Bar("CLERKS UPDATED");
        break;
    case ekRefundReasons:
        Bar("REFUND REASONS SAVED");
        break;
    case ekOrderLocations:
        Bar("ORDER LOCATIONS SAVED");
        break;
    case ekMenuLevels:
        // The page on show may be gone: the menu starts again at its default page.
        Saved.DefaultPage = true;
        Saved.ReloadPage = true;
        Bar("MENU LEVELS SAVED");
        break;
    case ekStockIn:
        Catalogue();
        Bar("STOCK IN COMMITTED");
        break;
    case ekWaste:
        Catalogue();
        Bar("WASTE COMMITTED");
        break;
    case ekTransferStock:
        Catalogue();
        Bar("TRANSFER COMMITTED");
        break;
    case ekTransferLocations:
        Bar("TRANSFER LOCATIONS SAVED");
        break;
    case ekPlus:
        Catalogue();
        Bar("PLUS UPDATED");
        break;
    case ekAddOns:
        Catalogue();
        Saved.Outcome.RequestSync = true;
        Bar("ADDONS UPDATED");
        break;
    case ekOptionItems:
        Catalogue();
        Saved.Outcome.RequestSync = true;
        Bar("OPTION ITEMS UPDATED");
        break;
    case ekOptionMenus:
        Catalogue();
        Saved.Outcome.RequestSync = true;
        Bar("OPTION MENUS UPDATED");
        break;
    case ekReceiptSettings:
        Bar("RECEIPT SETTINGS SAVED");
        break;
    case ekTestReceiptPrinter:
        Bar("TEST RECEIPT PRINTED");
        break;
    case ekCardPayments:
        Saved.CardFooter = true;
        Saved.Outcome.RequestSync = true;
        Bar("CARD PAYMENT SETTINGS SAVED");
        break;
    case ekKitchenPrinters:
        Bar("KITCHEN PRINTERS SAVED");
        break;
    }
    return Saved;
}

TSaleOutcome TSaleStaff::LayoutSaved(const std::string &APageTitle)
{
    return BarOutcome("LAYOUT SAVED", APageTitle);
}

TSaleOutcome TSaleStaff::CheckProgramPlu() const
{
    if (!FClerk.IsManager)
        return RefusedOutcome("MANAGER ACCESS REQUIRED", "");
    return TSaleOutcome();
}

// The guard has already drawn its own failure, so the result is silent, except that a restricted
// manager is let through to the manager check.
TSaleOutcome TSaleStaff::CheckManagerMenu(bool AGuardPassed) const
{
    // A clocked-out manager may still finish the day.
    if (!AGuardPassed && !FClerk.RestrictedEndOfDayManager)
        return Silent();
    if (!FClerk.IsManager)
        return RefusedOutcome("MANAGER ACCESS REQUIRED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleStaff::CheckConfigMenu() const
{
    if (!FClerk.IsManager)
        return RefusedOutcome("ADMIN ACCESS REQUIRED", "");
    return TSaleOutcome();
}

// Checks sign-on itself instead of relying on a guard run first.
TSaleOutcome TSaleStaff::CheckLayoutEditor() const
{
    if (!SignedOn() || !FClerk.IsManager)
        return RefusedOutcome("MANAGER SIGN ON REQUIRED", "");
    return TSaleOutcome();
}

// ClerkChanged is set even on failure, so the clerk display is redrawn either way.
TSaleOutcome TSaleStaff::ReloadEditedClerk()
{
    TSaleOutcome Outcome;
    if (!ReloadClerk())
        Outcome = RefusedOutcome("CLERK NOT SIGNED ON", "");
    Outcome.ClerkChanged = true;
    return Outcome;
}

// Refund mode is checked before SetRefundMode(false) clears it, so an open refund is cancelled
// first. The register is released last, after the bill and all modes are ended.
void TSaleStaff::DetachTradingView()
{
    // A refund bill cannot be taken up again once refund mode is gone: it ends here.
    if (FEntry->Modes().Refund)
        FCancelRefund();
    FCurrentBill.ForgetBill();
    FEntry->SetRefundMode(false);
    FEntry->EndSubtotalDiscount();
    FEntry->EndPriceQuery();
    FCurrentBill.ReleaseRegister();
}

// Returns whether the trading view was dropped. The register is released on both paths, since
// DetachTradingView releases it too.
bool TSaleStaff::TakeUpTill(const TSaleOutcome &ASignOn)
{
    if (ASignOn.DetachTradingView) {
        DetachTradingView();
        return true;
    }
    FCurrentBill.ReleaseRegister();
    return false;
}

// Cancelling the dialog is silent if a clerk is still on, and refused otherwise.
TSaleOutcome TSaleStaff::SignOnCancelled() const
{
    if (SignedOn())
        return TSaleOutcome();
    return RefusedOutcome("CLERK NOT SIGNED ON", "");
}

// --- the guards and the sign-on key ---

TSaleDraw TSaleStaff::Check(TStaffCheck ACheck, const TAppPreferences &APreferences,
                            ISaleDialogPort &ADialogs)
{
    // scManagerMenu draws the guard result and still runs the manager check, so a restricted
    // manager can reach end-of-day functions. scConfigMenu instead stops at a failed guard.
    switch (ACheck) {
    case scSignedOn:
        return SignedOnGuard(SIGN_ON_PLEASE, APreferences, ADialogs);
    case scOpenTill:
        return TSaleDraw::Of(RequireOpenTill(APreferences.DailyReconciliationEnabled));
    case scManagerMenu: {
        const TSaleDraw Guard = SignedOnGuard(MANAGER_SIGN_ON_REQUIRED, APreferences, ADialogs);
        ADialogs.Draw(Guard);
        return TSaleDraw::Of(CheckManagerMenu(Guard.Outcome.Done));
    }
    case scConfigMenu: {
        const TSaleDraw Guard = SignedOnGuard(MANAGER_SIGN_ON_REQUIRED, APreferences, ADialogs);
        if (!Guard.Outcome.Done)
            return Guard;
        ADialogs.Draw(Guard);
        return TSaleDraw::Of(CheckConfigMenu());
    }
    case scLayoutEditor:
        return TSaleDraw::Of(CheckLayoutEditor());
    case scProgramPlu:
        return TSaleDraw::Of(CheckProgramPlu());
    }
    return TSaleDraw();
}

// With nobody signed on, it shows the message and runs the sign-on key, then passes only if the
// new clerk may trade, so a restricted manager gets a silent refusal. A signed-on clerk is
// re-checked instead.
TSaleDraw TSaleStaff::SignedOnGuard(const std::string &ASignOnMessage,
                                    const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    if (!SignedOn()) {
        ADialogs.Draw(TSaleDraw::Of(BarOutcome(ASignOnMessage, "")));
        ADialogs.Draw(PressSignOn(APreferences, ADialogs));
        return TSaleDraw::Of(ClerkMayTrade() ? TSaleOutcome() : Silent());
    }
    const TSaleOutcome Outcome = CheckSignedOnClerk(APreferences.TillGroupNumber);
    if (Outcome.DetachTradingView)
        DetachTradingView();
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    Draw.Clerk = true;
    return Draw;
}

// Keypad "0" signs a clerk off instead of opening the dialog. After a successful sign-on, the till
// is taken up and the bill rows refreshed before the sign-on line is written under the new clerk's
// name.
TSaleDraw TSaleStaff::PressSignOn(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    const TSaleOutcome KeypadSignOff = SignOffWithKeypad();
    if (KeypadSignOff.Done) {
        TSaleDraw Draw = TSaleDraw::Of(KeypadSignOff);
        Draw.Clerk = true;
        Draw.Context = true;
        return Draw;
    }
    TSignOnAnswer Answer;
    if (!ADialogs.SignOn(Answer))
        return TSaleDraw::Of(SignOnCancelled());
    TJournalLinesMissed Missed;
    TSaleOutcome Outcome = SignOn(Answer, APreferences.TillGroupNumber, Missed);
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    TakeUpTill(Outcome);
    FCurrentBill.RefreshBillRows();
    // Written here, not by the screen, so that a refusal is told with the clerk it signed on.
    if (!WriteClerkLine(SIGN_ON_EVENT, SIGN_ON_WHAT, Missed))
        Outcome.JournalEvent.clear();
    Outcome.JournalEventWritten = true;
    TellMissed(Outcome, Missed);
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    Draw.Rows = true;
    Draw.Totals = true;
    Draw.Clerk = true;
    Draw.Header = true;
    Draw.Context = true;
    return Draw;
}

// Cancelling the number dialog draws nothing.
TSaleDraw TSaleStaff::PressClockInOut(ISaleDialogPort &ADialogs)
{
    std::string Answer;
    if (!ADialogs.KeyNumber("Clock In/Out", "Clerk No.", Answer))
        return TSaleDraw();
    return TSaleDraw::Of(ToggleAttendance(Answer));
}

// Preferences are fetched only when a cause actually applies, and an outcome that is not Done
// draws nothing.
TSaleDraw TSaleStaff::SignOffWhenDue(TSignOffCause ACause,
                                     const std::function<TAppPreferences()> &APreferences,
                                     uint32_t AIdleMs)
{
    TSaleOutcome Outcome = Silent();
    switch (ACause) {
    case socAfterOrder:
        if (SignedOn()) {
            TJournalLinesMissed Missed;
            Outcome = SignOffAfterOrder(APreferences().ClerkSignOffAfterOrder, Missed);
            TellMissed(Outcome, Missed);
        }
        break;
    case socIdle:
        if (IdleSignOffWatched())
            Outcome = IdleSignOff(APreferences().ClerkIdleLogoutSeconds, AIdleMs);
        break;
    }
    if (!Outcome.Done)
        return TSaleDraw();
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    Draw.Clerk = true;
    return Draw;
}

// Must be called before any method that uses FEntry or FCancelRefund.
void TSaleStaff::Attach(ISaleEntryState &AEntry, std::function<void()> ACancelRefund)
{
    FEntry = &AEntry;
    FCancelRefund = std::move(ACancelRefund);
}

// Clears the clerk without a sign-off line or any bill handling.
void TSaleStaff::Reset()
{
    FClerk.Clear();
}

void TSaleStaff::DrawBillKeptOpen(const TSaleOutcome &AOutcome, ISaleDialogPort &ADialogs)
{
    // The register is released only if the reloaded bill still exists.
    FCurrentBill.ReloadBill();
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Read;
    Read.Bill = true;
    Read.ActionPage = AOutcome.RedrawPage;
    ADialogs.Draw(Read);
    // The journal's correction was written before anything was shown, so no wait on the
    // clerk can keep it out.
    TSaleDraw Told = ShownDraw(AOutcome);
    Told.Outcome.JournalEvent.clear();
    ADialogs.Draw(Told);
}

// The sign-off is drawn first; any missed journal line is then reported in a separate draw.
void TSaleStaff::DrawPostOrderSignOff(const TAppPreferences &APreferences,
                                      ISaleDialogPort &ADialogs)
{
    TJournalLinesMissed Missed;
    DrawPostOrderSignOff(APreferences, ADialogs, Missed);
    if (!Missed.Any())
        return;
    TSaleOutcome Told;
    TellMissed(Told, Missed);
    ADialogs.Draw(ShownDraw(Told));
}

// Leaves AMissed to the caller, so the report can be combined with other refusals.
void TSaleStaff::DrawPostOrderSignOff(const TAppPreferences &APreferences,
                                      ISaleDialogPort &ADialogs, TJournalLinesMissed &AMissed)
{
    if (!SignedOn())
        return;
    const TSaleOutcome Off = SignOffAfterOrder(APreferences.ClerkSignOffAfterOrder, AMissed);
    if (!Off.Done)
        return;
    TSaleDraw Draw = ShownDraw(Off);
    Draw.Clerk = true;
    ADialogs.Draw(Draw);
}
