// The sale session's till day: opening the till with its float, cash in and out, undoing an
// opening counted wrongly, the guards of the X and Z reads, storing a Z read, closing the till
// with its counts and forcing a clerk off the clock. Session amounts are whole minor units;
// read amounts are money.
#include "uSaleSession.h"

#include "uSaleOutcomes.h"

#include "uAttendanceStore.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uStore.h"

#include <algorithm>

namespace {

// Line break used inside the box texts.
const char BOX_LINE_BREAK[] = "\r\n";
// Movement type that IsCashIn matches, after trimming and ignoring case.
const char CASH_IN[] = "CASH_IN";

// Minor units as the screen shows money.
std::string PenceMoney(int64_t APence, const std::string &ACurrencyCode)
{
    // For example, 1250 minor units are shown as 12.50 in the store's currency.
    return Money(Currency::FromMinorUnits(APence), ACurrencyCode);
}

// The drawer figures of an open session, one a line.
std::string DrawerText(const TPosTillSession &ASession, const std::string &ACurrencyCode)
{
    // Gives five lines with the same labels as the drawer part of the Z read question.
    return "Opening float: " + PenceMoney(ASession.OpeningFloatPence, ACurrencyCode) +
           BOX_LINE_BREAK +
           "Net cash sales/refunds: " + PenceMoney(ASession.NetCashSalesPence, ACurrencyCode) +
           BOX_LINE_BREAK + "Cash in: " + PenceMoney(ASession.CashInPence, ACurrencyCode) +
           BOX_LINE_BREAK + "Cash out: " + PenceMoney(ASession.CashOutPence, ACurrencyCode) +
           BOX_LINE_BREAK +
           "Expected drawer: " + PenceMoney(ASession.ExpectedCashPence, ACurrencyCode);
}

} // namespace

// --- the till session ---

TSaleOutcome TSaleSession::CheckTillClosedForOpening()
{
    // Refuses only when a session is already open; otherwise the result is a default, done
    // outcome.
    if (TillSessionOpen())
        return RefusedOutcome("TILL ALREADY OPEN", "");
    return TSaleOutcome();
}

std::string TSaleSession::OpeningFloatPrompt()
{
    std::string Prompt =
        "Count the starting till float and enter the total value for each denomination.";
    // The previous float is the total of the last retained cash count, and it is named only when
    // it is above zero.
    const int64_t PreviousFloat = CashCountTotalPence(FStore.Sales().LoadLastRetainedCashCount());
    if (PreviousFloat > 0)
        Prompt +=
            " The previous float was " + PenceMoney(PreviousFloat, FStore.CurrencyCode()) + ".";
    return Prompt;
}

TSaleOutcome TSaleSession::OpenTill(const TCashCount &ACount)
{
    TPosTillSession Session;
    // The bar shows the opening float as the store stored it in Session.
    FStore.Sales().OpenTillSession(FClerk.UserId, FClerk.UserName, ACount, Session);
    TSaleOutcome Outcome =
        BarOutcome("TILL OPEN", PenceMoney(Session.OpeningFloatPence, FStore.CurrencyCode()));
    // The float goes into the drawer, and the back office learns the day has begun.
    Outcome.OpenDrawer = true;
    Outcome.RequestSync = true;
    return Outcome;
}

TSaleOutcome TSaleSession::CheckTillOpenForCash()
{
    // Cash in and cash out are refused while no till session is open.
    if (!TillSessionOpen())
        return RefusedOutcome("TILL CLOSED", "OPEN TILL BEFORE CASH MOVEMENTS");
    return TSaleOutcome();
}

bool TSaleSession::IsCashIn(const std::string &AMovementType)
{
    // For example, " cash_in " counts as cash in; any other type is labelled cash out.
    return SameTextIgnoringCase(TrimText(AMovementType), CASH_IN);
}

TSaleOutcome TSaleSession::RecordCashMovement(const std::string &AMovementType,
                                              const TCashCount &ACount, const std::string &AReason)
{
    // The bar shows the amount the store returns as recorded, not a total worked out here.
    const int64_t Recorded = FStore.Sales().RecordCashMovement(AMovementType, FClerk.UserId,
                                                               FClerk.UserName, ACount, AReason);
    TSaleOutcome Outcome =
        BarOutcome(IsCashIn(AMovementType) ? "CASH IN RECORDED" : "CASH OUT RECORDED",
                   PenceMoney(Recorded, FStore.CurrencyCode()));
    Outcome.OpenDrawer = true;
    Outcome.RequestSync = true;
    return Outcome;
}

TSaleOutcome TSaleSession::CheckTillOpenForClosing()
{
    if (!TillSessionOpen())
        return RefusedOutcome("TILL ALREADY CLOSED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CancelTillOpening()
{
    // Undoes the open session so the float can be counted again; the back office is asked to sync.
    FStore.Sales().CancelOpenTillSession(FClerk.UserId, FClerk.UserName);
    TSaleOutcome Outcome = BarOutcome("TILL CLOSED", "USE OPEN TILL TO START AGAIN");
    Outcome.RequestSync = true;
    return Outcome;
}

// --- the reads ---

TSaleOutcome TSaleSession::CheckReadCurrency()
{
    std::string CurrencyCode;
    std::string Error;
    // The error the store gives is shown in a warning box under a refused bar.
    if (FStore.Sales().ValidateCurrentReadCurrency(CurrencyCode, Error))
        return TSaleOutcome();
    TSaleOutcome Outcome = RefusedOutcome("CURRENCY CHECK FAILED", "");
    Outcome.Show(sbWarning, Error, true);
    return Outcome;
}

TSaleOutcome TSaleSession::CheckNobodyClockedIn(const TAppPreferences &APreferences)
{
    // The preference skips the clocked-in check entirely.
    if (APreferences.AllowZReadWhileClockedIn)
        return TSaleOutcome();
    std::string Names;
    // Only users in the preferences' till group are loaded, and the names of non-administrators
    // are joined with commas.
    for (const TAttendanceShift &Shift :
         FStore.Attendance().LoadClockedInUsers(APreferences.TillGroupNumber)) {
        // An administrator still clocked in never holds the day's end up.
        if (FStore.Staff().UserIsAdmin(Shift.UserId, Shift.UserNumber))
            continue;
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

std::string TSaleSession::XReadDrawerText(bool ADailyReconciliation)
{
    TPosReconciliationSummary Reconciliation;
    // Empty when daily reconciliation is off or the running summary cannot be loaded.
    if (ADailyReconciliation && FStore.Sales().LoadCurrentReconciliationSummary(Reconciliation))
        return DrawerText(Reconciliation.Session, FStore.CurrencyCode());
    return std::string();
}

TSaleOutcome TSaleSession::XReadDone(const TPosReadSummary &ASummary) const
{
    return BarOutcome("X READ COMPLETE", Money(ASummary.TotalSales, FStore.CurrencyCode()));
}

TSaleOutcome TSaleSession::CheckNoOpenBills(bool ABar)
{
    // With no open bills this returns a done outcome; ABar adds only the bar, and the box is shown
    // either way.
    if (!FStore.Sales().HasOpenBills())
        return TSaleOutcome();
    TSaleOutcome Outcome;
    Outcome.Done = false;
    if (ABar)
        Outcome.Bar("CLOSE ALL BILLS BEFORE Z READ", "");
    Outcome.Show(sbWarning, "All bills must be closed before a Z read.", true);
    return Outcome;
}

TSaleOutcome TSaleSession::SaveZRead(const TPosReadSummary &ASummary)
{
    FStore.Sales().SaveZRead(FClerk.UserId, FClerk.UserName, ASummary);
    return BarOutcome("Z READ COMPLETE", Money(ASummary.TotalSales, FStore.CurrencyCode()));
}

bool TSaleSession::ReconciledZQuestion(const TCashCount &ADrawer, const TCashCount &AFloat,
                                       std::string &AQuestion)
{
    TPosReconciliationSummary Running;
    // Without a running summary, the result is false and AQuestion is left untouched.
    if (!FStore.Sales().LoadCurrentReconciliationSummary(Running))
        return false;
    const int64_t DrawerPence = CashCountTotalPence(ADrawer);
    const int64_t FloatPence = CashCountTotalPence(AFloat);
    const TPosReadSummary &Read = Running.ReadSummary;
    const TPosTillSession &Session = Running.Session;
    std::string Text;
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
    // Counted minus expected: 98.50 counted against 100.00 expected shows -1.50.
    Line("Variance: ", PenceMoney(DrawerPence - Session.ExpectedCashPence, FStore.CurrencyCode()));
    Text += BOX_LINE_BREAK;
    Line("Float for next day: ", PenceMoney(FloatPence, FStore.CurrencyCode()));
    // At most one of the two amounts is above zero; a 300.00 drawer with a 100.00 float removes
    // 200.00 and adds 0.00.
    Line("Removed to safe, bank or offsite: ",
         PenceMoney(std::max<int64_t>(DrawerPence - FloatPence, 0), FStore.CurrencyCode()));
    Line("Cash added to float: ",
         PenceMoney(std::max<int64_t>(FloatPence - DrawerPence, 0), FStore.CurrencyCode()));
    AQuestion = Text + BOX_LINE_BREAK + "Confirm Z read and close the till?";
    return true;
}

TSaleOutcome TSaleSession::CloseTill(const TCashCount &ADrawer, const TCashCount &AFloat,
                                     TPosReconciliationSummary &AClosed)
{
    // The store fills AClosed with the closed session's summary.
    FStore.Sales().CloseTillSession(FClerk.UserId, FClerk.UserName, ADrawer, AFloat, AClosed);
    // The last bill of the closed day leaves with its change and number.
    FBill.Id = 0;
    ReleaseRegister();
    TSaleOutcome Outcome = BarOutcome("Z READ COMPLETE", "TILL CLOSED");
    Outcome.Redraw = srRegister;
    Outcome.RequestSync = true;
    return Outcome;
}

// --- clerks ---

TSaleOutcome TSaleSession::ForceClockOff(int32_t AEntryId, const std::string &AUserName)
{
    // If the store refuses the clock-off, the result is not done and shows nothing.
    if (!FStore.Attendance().ForceClockOutAttendance(AEntryId, FClerk.UserId, FClerk.UserName)) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    TSaleOutcome Outcome = BarOutcome("USER CLOCKED OFF", AUserName);
    // The journal event names the user who was clocked off.
    Outcome.JournalEvent = "FORCE CLOCK OFF | " + AUserName;
    Outcome.RequestSync = true;
    return Outcome;
}
