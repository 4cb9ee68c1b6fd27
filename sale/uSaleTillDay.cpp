/*
 * Runs the manager's till-day actions: opening the till with a counted float, cash in and out,
 * undoing a wrong opening, the X read, the standard and reconciled Z reads, forcing clerks off the
 * clock, and reprinting the last receipt. PressManagerMenu passes the staff guard, asks ADialogs
 * for a choice and hands it to RunManagerAction. RunManagerAction filters the choice through
 * ManagerActionToRun, then dispatches to one flow per action. Each flow runs its Check guards
 * first, then asks through the dialog port, and writes to the store last, usually inside
 * TillDayStep. The store, staff, current bill, refunds and clerk session are shared references.
 * Results go back as draws and runs for the screen to print and show.
 */
#include "uSaleTillDay.h"
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleOutcomes.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uStore.h"
#include <algorithm>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

// IsCashIn compares against this after trimming and ignoring case. CashMovementType returns the
// same spelling for maCashIn, so that action always counts as cash in.
const char CASH_IN[] = "CASH_IN";

// Minor units as the screen shows money.
std::string PenceMoney(int64_t APence, const std::string &ACurrencyCode)
{
    // Till-session and cash-count figures are int64 minor units and come through here. The
    // read-summary totals are passed to Money directly instead.
    return Money(Currency::FromMinorUnits(APence), ACurrencyCode);
}

// The drawer figures of an open session, one a line.
std::string DrawerText(const TPosTillSession &ASession, const std::string &ACurrencyCode)
{
    // These five labels match the session block that ReconciledZQuestion builds. Change both
    // together so the X read and the Z confirmation agree.
    return "Opening float: " + PenceMoney(ASession.OpeningFloatPence, ACurrencyCode) +
           BOX_LINE_BREAK +
           "Net cash sales/refunds: " + PenceMoney(ASession.NetCashSalesPence, ACurrencyCode) +
           BOX_LINE_BREAK + "Cash in: " + PenceMoney(ASession.CashInPence, ACurrencyCode) +
           BOX_LINE_BREAK + "Cash out: " + PenceMoney(ASession.CashOutPence, ACurrencyCode) +
           BOX_LINE_BREAK +
           "Expected drawer: " + PenceMoney(ASession.ExpectedCashPence, ACurrencyCode);
}

// A blank line between the parts of a confirmation question.
const char PARAGRAPH[] = "\r\n\r\n";

// The step that writes: a store refusal is a warning box and nothing after it is drawn.
TSaleDraw TillDayStep(const std::function<TSaleOutcome()> &AStep, bool AHeader)
{
    // Only a std::exception is turned into a box. When AStep raises, the refusal replaces the
    // whole draw, so Header keeps its default. Header is set only after AStep returns normally.
    TSaleDraw Draw;
    try {
        Draw.Outcome = AStep();
    } catch (const std::exception &Error) {
        TSaleOutcome Refused;
        Refused.Show(sbWarning, Error.what());
        return TSaleDraw::Of(Refused);
    }
    Draw.Header = AHeader;
    return Draw;
}

// The box comes before the bar.
TSaleOutcome RefusedWithInformation(const std::string &ABox, const std::string &ATitle)
{
    // RefusedOutcome gets an empty second bar text; the explanation goes in the information box
    // instead.
    TSaleOutcome Outcome = RefusedOutcome(ATitle, "");
    Outcome.Show(sbInformation, ABox, true);
    return Outcome;
}

// The movement type the cash in or cash out action records; empty for any other action.
std::string CashMovementType(TManagerAction AAction)
{
    // RunManagerAction sends only maCashIn and maCashOut here. The empty string for any other
    // action is not CASH_IN, so PrepareCashMovement would treat it as cash out.
    switch (AAction) {
    case maCashIn:
        return "CASH_IN";
    case maCashOut:
        return "CASH_OUT";
    default:
        return std::string();
    }
}

// The question before an opening counted wrongly is undone.
std::string CancelTillOpeningQuestion()
{
    return "Use this only when the opening count was entered incorrectly. It is available only "
           "before any sale, refund, cash in or cash out. Close the till and count again?";
}

// The questions before the standard and the reconciled Z read.
std::string StandardZReadQuestion()
{
    return std::string("Run the Z read and close sales for the current period?") + PARAGRAPH +
           "The enabled cash drawer will open.";
}

std::string ReconciledZReadQuestion()
{
    return std::string("Run the end of day Z read?") + PARAGRAPH +
           "The enabled cash drawer will open so it can be counted. You will then enter the "
           "complete drawer count and the float for the next day." +
           PARAGRAPH +
           "Once the Z read is confirmed, the till will be closed for trading until a manager "
           "opens it again.";
}

// A Z read confirmed opens the drawer: to take the day's cash, or to count it.
TSaleOutcome ZReadConfirmed()
{
    TSaleOutcome Outcome;
    Outcome.OpenDrawer = true;
    return Outcome;
}

// The reconciled read's counts: the drawer as it is, then the float for the next day.
TCountPrompt DrawerCountPrompt()
{
    return {"End Of Day Drawer Count", "Count the cash currently in the drawer."};
}

TCountPrompt NextFloatCountPrompt()
{
    return {"Float For Next Day", "Enter the complete next-day float. This may include cash "
                                  "added from outside the drawer."};
}

// Only the clocked-in users and the final Z read are open to a clocked-out manager.
bool ManagerActionAllowedWhileClockedOut(TManagerAction AAction)
{
    // ManagerActionToRun checks this only when FClerk.RestrictedEndOfDayManager is set. A refund,
    // X read or cash movement is then refused.
    return AAction == maZRead || AAction == maReconciledZRead || AAction == maClockedInUsers;
}

// The clocked-in clerk AEntryId names among AShifts, and the question before the clerk is
// forced off the clock; false when the entry is not among them.
bool ForceClockOffQuestion(const TAttendanceShiftArray &AShifts, int32_t AEntryId,
                           std::string &AUserName, std::string &AQuestion)
{
    // Linear search by shift Id; the first match wins. The chooser returned AEntryId, but the list
    // may not hold it.
    const auto Chosen =
        std::find_if(AShifts.begin(), AShifts.end(),
                     [AEntryId](const TAttendanceShift &AShift) { return AShift.Id == AEntryId; });
    if (Chosen == AShifts.end())
        return false;
    AUserName = Chosen->UserName;
    AQuestion = "Force " + AUserName + " to clock off?";
    return true;
}

} // namespace

TSaleOutcome TSaleTillDay::CheckTillClosedForOpening()
{
    // A second open is refused before any count is asked for.
    if (FStaff.TillSessionOpen())
        return RefusedOutcome("TILL ALREADY OPEN", "");
    return TSaleOutcome();
}

std::string TSaleTillDay::OpeningFloatPrompt()
{
    std::string Prompt =
        "Count the starting till float and enter the total value for each denomination.";
    // The total of the last retained cash count, in minor units. Zero or less adds nothing to the
    // prompt; for example 15000 appends the previous float as money in the till's currency.
    const int64_t PreviousFloat = CashCountTotalPence(FStore.Sales().LoadLastRetainedCashCount());
    if (PreviousFloat > 0)
        Prompt +=
            " The previous float was " + PenceMoney(PreviousFloat, FStore.CurrencyCode()) + ".";
    return Prompt;
}

TSaleOutcome TSaleTillDay::OpenTill(const TCashCount &ACount)
{
    TPosTillSession Session;
    // The store fills Session. The bar shows the float the store recorded, not a total worked out
    // here. A store refusal raises out of this method and OpenTillDay's TillDayStep turns it into
    // a warning box.
    FStore.Sales().OpenTillSession(FClerk.UserId, FClerk.UserName, ACount, Session);
    TSaleOutcome Outcome =
        BarOutcome("TILL OPEN", PenceMoney(Session.OpeningFloatPence, FStore.CurrencyCode()));
    // The float goes into the drawer, and the back office learns the day has begun.
    Outcome.OpenDrawer = true;
    Outcome.RequestSync = true;
    return Outcome;
}

TSaleOutcome TSaleTillDay::CheckTillOpenForCash()
{
    if (!FStaff.TillSessionOpen())
        return RefusedOutcome("TILL CLOSED", "OPEN TILL BEFORE CASH MOVEMENTS");
    return TSaleOutcome();
}

bool TSaleTillDay::IsCashIn(const std::string &AMovementType)
{
    // Trimmed and case-blind: " cash_in " is cash in. Empty text or any other text is cash out.
    return SameTextIgnoringCase(TrimText(AMovementType), CASH_IN);
}

TSaleOutcome TSaleTillDay::RecordCashMovement(const std::string &AMovementType,
                                              const TCashCount &ACount, const std::string &AReason)
{
    // The store returns the amount it recorded in minor units; that amount, not the count, is what
    // the bar shows.
    const int64_t Recorded = FStore.Sales().RecordCashMovement(AMovementType, FClerk.UserId,
                                                               FClerk.UserName, ACount, AReason);
    TSaleOutcome Outcome =
        BarOutcome(IsCashIn(AMovementType) ? "CASH IN RECORDED" : "CASH OUT RECORDED",
                   PenceMoney(Recorded, FStore.CurrencyCode()));
    Outcome.OpenDrawer = true;
    Outcome.RequestSync = true;
    return Outcome;
}

TSaleOutcome TSaleTillDay::CheckTillOpenForClosing()
{
    if (!FStaff.TillSessionOpen())
        return RefusedOutcome("TILL ALREADY CLOSED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleTillDay::CancelTillOpening()
{
    // The store performs the undo. Any refusal it raises reaches the warning box through
    // CancelTillOpeningDay's TillDayStep. Unlike opening or cash movements, no drawer is opened.
    FStore.Sales().CancelOpenTillSession(FClerk.UserId, FClerk.UserName);
    TSaleOutcome Outcome = BarOutcome("TILL CLOSED", "USE OPEN TILL TO START AGAIN");
    Outcome.RequestSync = true;
    return Outcome;
}

TSaleOutcome TSaleTillDay::CheckReadCurrency()
{
    std::string CurrencyCode;
    std::string Error;
    // On failure the store's Error text becomes the warning box under the bar.
    if (FStore.Sales().ValidateCurrentReadCurrency(CurrencyCode, Error))
        return TSaleOutcome();
    TSaleOutcome Outcome = RefusedOutcome("CURRENCY CHECK FAILED", "");
    Outcome.Show(sbWarning, Error, true);
    return Outcome;
}

TSaleOutcome TSaleTillDay::CheckNobodyClockedIn(const TAppPreferences &APreferences)
{
    // When the preference allows it, nobody's shift is looked at.
    if (APreferences.AllowZReadWhileClockedIn)
        return TSaleOutcome();
    std::string Names;
    for (const TAttendanceShift &Shift :
         FStore.Attendance().LoadClockedInUsers(APreferences.TillGroupNumber)) {
        // An administrator still clocked in never holds the day's end up.
        if (FStore.Staff().UserIsAdmin(Shift.UserId, Shift.UserNumber))
            continue;
        // Joins the names with commas; two clerks give "first, second". An empty result means only
        // administrators, or nobody, are clocked in.
        Names += (Names.empty() ? "" : ", ") + Shift.UserName;
    }
    if (Names.empty())
        return TSaleOutcome();
    TSaleOutcome Outcome = RefusedOutcome("CLOCK OUT ALL USERS BEFORE Z READ", "");
    Outcome.Show(sbWarning,
                 "Every user in till group " + std::to_string(APreferences.TillGroupNumber) +
                     " must be clocked out before the Z read." + BOX_LINE_BREAK + BOX_LINE_BREAK +
                     "Currently clocked in: " + Names + BOX_LINE_BREAK + BOX_LINE_BREAK +
                     "Use Manager Menu > Clocked In Users to force a clock off if required.",
                 true);
    return Outcome;
}

std::string TSaleTillDay::XReadDrawerText(bool ADailyReconciliation)
{
    TPosReconciliationSummary Reconciliation;
    // The summary is loaded only with daily reconciliation on. A failed load returns empty text,
    // and XRead then draws no box.
    if (ADailyReconciliation && FStore.Sales().LoadCurrentReconciliationSummary(Reconciliation))
        return DrawerText(Reconciliation.Session, FStore.CurrencyCode());
    return std::string();
}

TSaleOutcome TSaleTillDay::XReadDone(const TPosReadSummary &ASummary) const
{
    return BarOutcome("X READ COMPLETE", Money(ASummary.TotalSales, FStore.CurrencyCode()));
}

TSaleOutcome TSaleTillDay::CheckNoOpenBills(bool ABar)
{
    // With no open bills the empty outcome lets the read go on.
    if (!FStore.Sales().HasOpenBills())
        return TSaleOutcome();
    TSaleOutcome Outcome;
    // Set explicitly so the caller stops. The standard Z read passes ABar true and gets the bar
    // text as well; the reconciled read shows only the box.
    Outcome.Done = false;
    if (ABar)
        Outcome.Bar("CLOSE ALL BILLS BEFORE Z READ", "");
    Outcome.Show(sbWarning, "All bills must be closed before a Z read.", true);
    return Outcome;
}

TSaleOutcome TSaleTillDay::SaveZRead(const TPosReadSummary &ASummary)
{
    // Stores the read with the clerk's identity. StandardZRead calls this directly, not through
    // TillDayStep.
    FStore.Sales().SaveZRead(FClerk.UserId, FClerk.UserName, ASummary);
    return BarOutcome("Z READ COMPLETE", Money(ASummary.TotalSales, FStore.CurrencyCode()));
}

bool TSaleTillDay::ReconciledZQuestion(const TCashCount &ADrawer, const TCashCount &AFloat,
                                       std::string &AQuestion)
{
    TPosReconciliationSummary Running;
    // Without running figures there is nothing to confirm, and ReconciledZRead ends with the till
    // left open.
    if (!FStore.Sales().LoadCurrentReconciliationSummary(Running))
        return false;
    const int64_t DrawerPence = CashCountTotalPence(ADrawer);
    const int64_t FloatPence = CashCountTotalPence(AFloat);
    const TPosReadSummary &Read = Running.ReadSummary;
    const TPosTillSession &Session = Running.Session;
    std::string Text;
    // Each call appends one label, its amount and a line break to Text.
    const auto Line = [&Text](const char *ALabel, const std::string &AAmount) {
        Text += ALabel + AAmount + BOX_LINE_BREAK;
    };
    Line("Cash taken after refunds: ", Money(Read.CashTotal, FStore.CurrencyCode()));
    Line("Cash refunds: ", Money(Read.CashRefundTotal, FStore.CurrencyCode()));
    Line("Card taken after refunds: ", Money(Read.CardTotal, FStore.CurrencyCode()));
    Line("Card refunds: ", Money(Read.CardRefundTotal, FStore.CurrencyCode()));
    Line("Online taken after refunds: ", Money(Read.OnlineTotal, FStore.CurrencyCode()));
    Line("Online refunds: ", Money(Read.OnlineRefundTotal, FStore.CurrencyCode()));
    Line("Net sales total: ", Money(Read.TotalSales, FStore.CurrencyCode()));
    Text += BOX_LINE_BREAK;
    Line("Opening float: ", PenceMoney(Session.OpeningFloatPence, FStore.CurrencyCode()));
    Line("Net cash sales/refunds: ", PenceMoney(Session.NetCashSalesPence, FStore.CurrencyCode()));
    Line("Cash in: ", PenceMoney(Session.CashInPence, FStore.CurrencyCode()));
    Line("Cash out: ", PenceMoney(Session.CashOutPence, FStore.CurrencyCode()));
    Line("Expected drawer: ", PenceMoney(Session.ExpectedCashPence, FStore.CurrencyCode()));
    Line("Counted drawer: ", PenceMoney(DrawerPence, FStore.CurrencyCode()));
    // Counted minus expected: counted 10500 against expected 10000 shows 500; counted 9800 shows
    // -200.
    Line("Variance: ", PenceMoney(DrawerPence - Session.ExpectedCashPence, FStore.CurrencyCode()));
    Text += BOX_LINE_BREAK;
    Line("Float for next day: ", PenceMoney(FloatPence, FStore.CurrencyCode()));
    // Only one of these two lines can be above zero. A drawer of 25000 with a float of 10000
    // removes 15000 and adds 0. A drawer of 8000 with a float of 10000 removes 0 and adds 2000.
    Line("Removed to safe, bank or offsite: ",
         PenceMoney(std::max<int64_t>(DrawerPence - FloatPence, 0), FStore.CurrencyCode()));
    Line("Cash added to float: ",
         PenceMoney(std::max<int64_t>(FloatPence - DrawerPence, 0), FStore.CurrencyCode()));
    AQuestion = Text + BOX_LINE_BREAK + "Confirm Z read and close the till?";
    return true;
}

TSaleOutcome TSaleTillDay::CloseTill(const TCashCount &ADrawer, const TCashCount &AFloat,
                                     TPosReconciliationSummary &AClosed)
{
    // The store fills AClosed, which in ReconciledZRead is the summary later printed.
    FStore.Sales().CloseTillSession(FClerk.UserId, FClerk.UserName, ADrawer, AFloat, AClosed);
    // The last bill of the closed day leaves with its change and number.
    FCurrentBill.LetGoOfBill();
    FCurrentBill.ReleaseRegister();
    TSaleOutcome Outcome = BarOutcome("Z READ COMPLETE", "TILL CLOSED");
    // The register is redrawn because the bill and register were just released.
    Outcome.Redraw = srRegister;
    Outcome.RequestSync = true;
    return Outcome;
}

TSaleOutcome TSaleTillDay::ForceClockOff(int32_t AEntryId, const std::string &AUserName)
{
    // When the store declines, the outcome is not Done and shows nothing. ForceClockOffs draws it
    // and lists the clerks again.
    if (!FStore.Attendance().ForceClockOutAttendance(AEntryId, FClerk.UserId, FClerk.UserName)) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    TSaleOutcome Outcome = BarOutcome("USER CLOCKED OFF", AUserName);
    // The journal records the forced clock-off under the user's name.
    Outcome.Journal("FORCE CLOCK OFF | " + AUserName, "the forced clock-off of " + AUserName);
    Outcome.RequestSync = true;
    return Outcome;
}

TCountPrompt TSaleTillDay::OpeningCountPrompt()
{
    // The title is fixed; the text may name the previous float.
    return {"Start Of Day Till Float", OpeningFloatPrompt()};
}

TSaleOutcome TSaleTillDay::TillDayPrintFailed(TTillDayPrint APrint, const std::string &AError)
{
    TSaleOutcome Outcome;
    // Every print failure leaves the outcome not Done. Each warning says what was already stored,
    // for example that the Z read was saved even though its print failed.
    Outcome.Done = false;
    switch (APrint) {
    case tpStandardZ:
        Outcome.Show(sbWarning, "The Z read was saved, but the print failed: " + AError);
        break;
    case tpReconciledZ:
        Outcome.Show(sbWarning, "Till closed, but the Z print failed: " + AError);
        break;
    case tpCopyReceipt:
        Outcome.Show(sbWarning, "The previous receipt could not be printed: " + AError);
        break;
    }
    return Outcome;
}

TSaleDraw TSaleTillDay::OpenTillDay(ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Closed = CheckTillClosedForOpening();
    if (!Closed.Done)
        return TSaleDraw::Of(Closed);
    const TCountPrompt Prompt = OpeningCountPrompt();
    TCashCount Count;
    // A cancelled count returns an empty draw and nothing is written.
    if (!ADialogs.CountCash(Prompt.Title, Prompt.Text, Count))
        return TSaleDraw();
    // The lambda runs inside TillDayStep before this method returns, so the reference to Count is
    // still in scope.
    return TillDayStep([this, &Count] { return OpenTill(Count); }, true);
}

TSaleDraw TSaleTillDay::MoveTillCash(TManagerAction AAction, ISaleDialogPort &ADialogs)
{
    // PrepareCashMovement decides the till must be open and builds the prompt wording for this
    // type.
    const std::string MovementType = CashMovementType(AAction);
    TCashMovementPrompts Prompts;
    const TSaleOutcome Prepared = PrepareCashMovement(MovementType, Prompts);
    if (!Prepared.Done)
        return TSaleDraw::Of(Prepared);
    TCashCount Count;
    if (!ADialogs.CountCash(Prompts.CountTitle, Prompts.CountText, Count))
        return TSaleDraw();
    std::string Reason;
    // A cancelled count or reason ends the action with nothing recorded.
    if (!ADialogs.KeyReason(Prompts.ReasonTitle, Prompts.ReasonText, Reason))
        return TSaleDraw();
    return TillDayStep([&] { return RecordCashMovement(MovementType, Count, Reason); }, false);
}

TSaleDraw TSaleTillDay::CancelTillOpeningDay(ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Open = CheckTillOpenForClosing();
    if (!Open.Done)
        return TSaleDraw::Of(Open);
    if (!ADialogs.Confirm(CancelTillOpeningQuestion()))
        return TSaleDraw();
    return TillDayStep([this] { return CancelTillOpening(); }, true);
}

TSaleDraw TSaleTillDay::XRead(bool ADailyReconciliation, ISaleDialogPort &ADialogs)
{
    // The X read writes nothing, so the currency check is its only guard.
    const TSaleOutcome Allowed = CheckXRead();
    if (!Allowed.Done)
        return TSaleDraw::Of(Allowed);
    const TPosReadSummary Summary = CurrentReadSummary();
    // The figures are shown first. The drawer box, when there is one, is drawn straight away, and
    // the returned bar comes last.
    ADialogs.ShowRead("X Read", Summary);
    const std::string Drawer = XReadDrawerText(ADailyReconciliation);
    if (!Drawer.empty()) {
        TSaleOutcome Shown;
        Shown.Show(sbInformation, Drawer);
        ADialogs.Draw(TSaleDraw::Of(Shown));
    }
    return TSaleDraw::Of(XReadDone(Summary));
}

TZRead TSaleTillDay::StandardZRead(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // A default TZRead has Print false and an empty draw. A refusal fills only Draw; a declined
    // question returns it unchanged.
    TZRead Read;
    const TSaleOutcome Allowed = CheckStandardZRead(APreferences);
    if (!Allowed.Done) {
        Read.Draw = TSaleDraw::Of(Allowed);
        return Read;
    }
    if (!ADialogs.Confirm(StandardZReadQuestion()))
        return Read;
    // The drawer opens once the clerk confirms, before the figures are loaded.
    ADialogs.Draw(TSaleDraw::Of(ZReadConfirmed()));
    Read.Summary = CurrentReadSummary();
    // The summary only informs: the read is stored once it is closed.
    ADialogs.ShowRead("Z Read", Read.Summary);
    // Print is set only after SaveZRead returns.
    Read.Draw = TSaleDraw::Of(SaveZRead(Read.Summary));
    Read.Print = true;
    return Read;
}

TReconciledZRead TSaleTillDay::ReconciledZRead(const TAppPreferences &APreferences,
                                               ISaleDialogPort &ADialogs)
{
    // Every cancelled step before CloseTill returns the defaults, so the till stays open and
    // nothing is printed.
    TReconciledZRead Read;
    const TSaleOutcome Allowed = CheckReconciledZRead(APreferences);
    if (!Allowed.Done) {
        Read.Draw = TSaleDraw::Of(Allowed);
        return Read;
    }
    if (!ADialogs.Confirm(ReconciledZReadQuestion()))
        return Read;
    // The drawer opens before the counts so the cash can be counted.
    ADialogs.Draw(TSaleDraw::Of(ZReadConfirmed()));
    const TCountPrompt DrawerPrompt = DrawerCountPrompt();
    TCashCount Drawer;
    if (!ADialogs.CountCash(DrawerPrompt.Title, DrawerPrompt.Text, Drawer))
        return Read;
    const TCountPrompt FloatPrompt = NextFloatCountPrompt();
    TCashCount Float;
    if (!ADialogs.CountCash(FloatPrompt.Title, FloatPrompt.Text, Float))
        return Read;
    std::string Question;
    // A false here, from missing running figures or a declined question, ends the read with
    // nothing written.
    if (!ReconciledZQuestion(Drawer, Float, Question) || !ADialogs.Confirm(Question))
        return Read;
    Read.Draw = TillDayStep(
        [&] {
            TSaleOutcome Closed = CloseTill(Drawer, Float, Read.Summary);
            // Reached only when CloseTill did not raise. A refusal leaves Print false and Draw as
            // the warning box.
            Read.Print = true;
            // The bill on show is read again once the till is closed.
            FCurrentBill.ReloadBill();
            // The reloaded bill, if any, also gives up the register.
            if (FCurrentBill.HasBill())
                FCurrentBill.ReleaseRegister();
            return Closed;
        },
        true);
    // Header is true only when the close succeeded, so Bill follows success too.
    Read.Draw.Bill = Read.Draw.Header;
    return Read;
}

TSaleDraw TSaleTillDay::ForceClockOffs(int32_t ATillGroupNumber, ISaleDialogPort &ADialogs)
{
    // The list is loaded again on each pass, so a clerk just forced off drops out. The loop ends
    // only when the list is empty or refused, or the chooser is cancelled.
    for (;;) {
        TAttendanceShiftArray Shifts;
        const TSaleOutcome Listed = ClockedInUsers(ATillGroupNumber, Shifts);
        if (!Listed.Done)
            return TSaleDraw::Of(Listed);
        int32_t EntryId = 0;
        if (!ADialogs.ChooseClockedInClerk(Shifts, EntryId))
            return TSaleDraw();
        std::string UserName;
        std::string Question;
        // An id missing from the list, or a declined question, goes back to the list without
        // writing.
        if (!ForceClockOffQuestion(Shifts, EntryId, UserName, Question) ||
            !ADialogs.Confirm(Question))
            continue;
        // A shift closed meanwhile is passed over without a word.
        ADialogs.Draw(TSaleDraw::Of(ForceClockOff(EntryId, UserName)));
    }
}

TManagerActionRun TSaleTillDay::PressManagerMenu(const TAppPreferences &APreferences,
                                                 ISaleDialogPort &ADialogs)
{
    TManagerActionRun Run;
    // A refused guard is returned to be drawn. An allowed one is drawn at once, before the menu
    // opens.
    const TSaleDraw Allowed = FStaff.Check(scManagerMenu, APreferences, ADialogs);
    if (!Allowed.Outcome.Done) {
        Run.Draw = Allowed;
        return Run;
    }
    ADialogs.Draw(Allowed);
    // The restricted flag reaches the chooser too, and ManagerActionToRun checks it again.
    Run = RunManagerAction(ADialogs.ChooseManagerAction(FClerk.RestrictedEndOfDayManager),
                           APreferences, ADialogs);
    // Only the refund is finished here; any other Next, such as the reports, stays with the
    // screen.
    if (Run.Next != mnRefund)
        return Run;
    // The manager menu opens with nobody signed on; the refund needs a clerk.
    Run.Next = mnNone;
    // The refund goes on only once the sign-on guard passes and is drawn.
    const TSaleDraw SignedOn = FStaff.Check(scSignedOn, APreferences, ADialogs);
    if (!SignedOn.Outcome.Done) {
        Run.Draw = SignedOn;
        return Run;
    }
    ADialogs.Draw(SignedOn);
    Run.Draw = FRefunds.PressRefund(ADialogs);
    return Run;
}

TManagerActionRun TSaleTillDay::RunManagerAction(TManagerAction AChosen,
                                                 const TAppPreferences &APreferences,
                                                 ISaleDialogPort &ADialogs)
{
    TManagerActionRun Run;
    TManagerAction Action = maNone;
    // On refusal Action stays maNone and only the refusal is drawn.
    const TSaleOutcome Allowed =
        ManagerActionToRun(AChosen, APreferences.DailyReconciliationEnabled, Action);
    if (!Allowed.Done) {
        Run.Draw = TSaleDraw::Of(Allowed);
        return Run;
    }
    switch (Action) {
    // Guarded is set for open, cash in and out, undoing an opening, and the reconciled Z read. The
    // X read, the standard Z read and the clocked-in users leave it false.
    case maOpenTill:
        Run.Guarded = true;
        Run.Draw = OpenTillDay(ADialogs);
        break;
    case maCashIn:
    case maCashOut:
        Run.Guarded = true;
        Run.Draw = MoveTillCash(Action, ADialogs);
        break;
    case maCancelTillOpening:
        Run.Guarded = true;
        Run.Draw = CancelTillOpeningDay(ADialogs);
        break;
    case maRefund:
        Run.Next = mnRefund;
        break;
    case maXRead:
        Run.Draw = XRead(APreferences.DailyReconciliationEnabled, ADialogs);
        break;
    case maZRead: {
        const TZRead Read = StandardZRead(APreferences, ADialogs);
        Run.PrintStandardZ = Read.Print;
        // The summary and print flag are copied for the screen, which prints before drawing.
        Run.Read = Read.Summary;
        Run.Draw = Read.Draw;
        break;
    }
    case maReconciledZRead: {
        const TReconciledZRead Read = ReconciledZRead(APreferences, ADialogs);
        Run.Guarded = true;
        Run.PrintReconciledZ = Read.Print;
        Run.Reconciliation = Read.Summary;
        Run.Draw = Read.Draw;
        break;
    }
    case maReports:
        Run.Next = mnReports;
        // The screen opens the reports first; this bar is drawn after they close.
        Run.Draw = TSaleDraw::Of(BarOutcome("REPORTS CLOSED", ""));
        break;
    case maClockedInUsers:
        // The loop runs until the manager stops choosing clerks.
        Run.Draw = ForceClockOffs(APreferences.TillGroupNumber, ADialogs);
        break;
    case maNone:
        break;
    }
    return Run;
}

TSaleDraw TSaleTillDay::PrintPreviousReceipt(ISaleDialogPort &ADialogs)
{
    TPreviousReceipt Receipt;
    const TSaleOutcome Found = PreviousReceipt(Receipt);
    // A missing receipt is refused with an information box before any printing.
    if (!Found.Done)
        return TSaleDraw::Of(Found);
    std::string Error;
    if (!ADialogs.PrintReceiptCopy(Receipt, Error))
        return TSaleDraw::Of(TillDayPrintFailed(tpCopyReceipt, Error));
    return TSaleDraw::Of(PreviousReceiptPrinted(Receipt));
}

TSaleOutcome TSaleTillDay::ManagerActionToRun(TManagerAction AChosen, bool ADailyReconciliation,
                                              TManagerAction &ARun)
{
    // Reset first so every refusal leaves maNone.
    ARun = maNone;
    if (AChosen == maNone)
        return TSaleOutcome();
    // The restricted check comes before the refund check, so a restricted manager always sees the
    // end-of-day refusal.
    if (FClerk.RestrictedEndOfDayManager && !ManagerActionAllowedWhileClockedOut(AChosen))
        return RefusedOutcome("END OF DAY ACCESS ONLY", "");
    if (AChosen == maRefund) {
        // Only a refund needs the open-till check, which depends on daily reconciliation.
        TSaleOutcome Open = FStaff.RequireOpenTill(ADailyReconciliation);
        if (!Open.Done)
            return Open;
    }
    // With daily reconciliation on, maZRead becomes maReconciledZRead. A directly chosen
    // maReconciledZRead stays as it is either way.
    ARun = AChosen == maZRead && ADailyReconciliation ? maReconciledZRead : AChosen;
    return TSaleOutcome();
}

TSaleOutcome TSaleTillDay::CheckXRead()
{
    return CheckReadCurrency();
}

TSaleOutcome TSaleTillDay::CheckStandardZRead(const TAppPreferences &APreferences)
{
    // Open bills, then currency, then clocked-in clerks; the first refusal is returned.
    TSaleOutcome Outcome = CheckNoOpenBills(true);
    if (Outcome.Done)
        Outcome = CheckReadCurrency();
    if (Outcome.Done)
        Outcome = CheckNobodyClockedIn(APreferences);
    return Outcome;
}

TSaleOutcome TSaleTillDay::CheckReconciledZRead(const TAppPreferences &APreferences)
{
    // The till must still be open: the reconciled read is what closes it.
    TSaleOutcome Outcome = CheckReadCurrency();
    if (Outcome.Done)
        Outcome = CheckTillOpenForClosing();
    if (Outcome.Done)
        Outcome = CheckNoOpenBills(false);
    if (Outcome.Done)
        Outcome = CheckNobodyClockedIn(APreferences);
    return Outcome;
}

TSaleOutcome TSaleTillDay::PrepareCashMovement(const std::string &AMovementType,
                                               TCashMovementPrompts &APrompts)
{
    // Reset so a refusal hands back empty prompts.
    APrompts = TCashMovementPrompts();
    TSaleOutcome Outcome = CheckTillOpenForCash();
    if (!Outcome.Done)
        return Outcome;
    const bool CashIn = IsCashIn(AMovementType);
    APrompts.CountTitle = CashIn ? "Cash In" : "Cash Out";
    APrompts.CountText = CashIn ? "Enter the cash being put into the drawer."
                                : "Enter the cash being taken from the drawer.";
    // Gives "Cash In Reason" or "Cash Out Reason".
    APrompts.ReasonTitle = APrompts.CountTitle + " Reason";
    APrompts.ReasonText = CashIn ? "Reason for cash in:" : "Safe, bank, offsite or other reason:";
    return Outcome;
}

TPosReadSummary TSaleTillDay::CurrentReadSummary()
{
    TPosReadSummary Summary;
    FStore.Sales().LoadCurrentReadSummary(Summary);
    return Summary;
}

TSaleOutcome TSaleTillDay::ClockedInUsers(int32_t ATillGroupNumber, TAttendanceShiftArray &AShifts)
{
    // An empty list becomes an information box refusal, not an empty chooser.
    AShifts = FStore.Attendance().LoadClockedInUsers(ATillGroupNumber);
    if (!AShifts.empty())
        return TSaleOutcome();
    return RefusedWithInformation("No users are clocked in for till group " +
                                      std::to_string(ATillGroupNumber) + ".",
                                  "NO USERS CLOCKED IN");
}

TSaleOutcome TSaleTillDay::PreviousReceipt(TPreviousReceipt &AReceipt)
{
    AReceipt = TPreviousReceipt();
    AReceipt.BillId = FStore.Sales().LatestCompletedBillId();
    // A BillId of 0 means no completed bill, and LoadBillSummary is then not called. A failed
    // summary load is refused the same way.
    if (AReceipt.BillId == 0 || !FStore.Sales().LoadBillSummary(AReceipt.BillId, AReceipt.Summary))
        return RefusedWithInformation("There is no completed receipt to print.",
                                      "NO PREVIOUS RECEIPT");
    // Lines and tenders are loaded only once the summary is found.
    AReceipt.Lines = FStore.Sales().LoadBillLines(AReceipt.BillId);
    AReceipt.Tenders = FStore.Sales().LoadBillTenders(AReceipt.BillId);
    return TSaleOutcome();
}

TSaleOutcome TSaleTillDay::PreviousReceiptPrinted(const TPreviousReceipt &AReceipt) const
{
    const TPosBillSummary &Bill = AReceipt.Summary;
    const std::string Number =
        std::to_string(Bill.DisplayBillNo > 0 ? Bill.DisplayBillNo : Bill.BillNo);
    TSaleOutcome Outcome = BarOutcome("COPY RECEIPT PRINTED", "BILL " + Number);
    Outcome.Journal("PRINT PREVIOUS RECEIPT | Bill " + Number,
                    "the copy receipt of bill " + Number);
    return Outcome;
}
