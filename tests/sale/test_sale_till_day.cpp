// The till day in the sale session on a store alone: opening the till, cash in and out and
// their prompts, the read guards, the X and Z reads and the reconciled Z read that closes the
// till, the clocked-in clerks forced off, the manager menu's actions and the copy receipt.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class TSaleTillDayTest : public TAnnsSessionTest {
protected:
    static TCashCount Cash(int64_t APence)
    {
        TCashCount Count;
        Count.AmountsPence[0] = APence;
        return Count;
    }
    void OpenTill() { Sale().TillDay().OpenTill(Cash(5000)); }
    // The shift of a clerk just clocked in.
    int32_t ClockedInShift(int32_t ANumber, const std::string &AName)
    {
        AddActiveClerk(Store(), ANumber, AName, "STANDARD");
        std::string Name;
        bool ClockedIn = false;
        EXPECT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(ANumber, Name, ClockedIn));
        EXPECT_TRUE(ClockedIn);
        const TAttendanceShiftArray Shifts = Store().Attendance().LoadClockedInUsers(
            Store().Core().LoadPreferences().TillGroupNumber);
        EXPECT_EQ(Shifts.size(), 1u);
        return Shifts.empty() ? 0 : Shifts.front().Id;
    }
    // The action a manager's choice ran, as its first question, its refusal or what it left
    // the screen to open says.
    static TManagerAction ActionRun(const TManagerActionRun &ARun, const TScriptedDialogs &ADialogs)
    {
        if (ARun.Next == mnRefund)
            return maRefund;
        if (ARun.Next == mnReports)
            return maReports;
        const std::string Asked = ADialogs.Asked.empty() ? "" : ADialogs.Asked.front();
        const std::string Bar = ARun.Draw.Outcome.BarTitle;
        if (Asked == TSaleTillDay::StandardZReadQuestion())
            return maZRead;
        // Only the reconciled read needs the till open.
        if (Asked == TSaleTillDay::ReconciledZReadQuestion() || Bar == "TILL ALREADY CLOSED")
            return maReconciledZRead;
        if (Asked == TSaleTillDay::CancelTillOpeningQuestion())
            return maCancelTillOpening;
        if (Asked == "Start Of Day Till Float")
            return maOpenTill;
        if (Asked == "Cash In")
            return maCashIn;
        if (Asked == "Cash Out")
            return maCashOut;
        if (Bar == "NO USERS CLOCKED IN")
            return maClockedInUsers;
        return maNone;
    }
    static void ExpectRefused(const TSaleOutcome &AOutcome, const std::string &ATitle,
                              const std::string &ABoxStart)
    {
        EXPECT_FALSE(AOutcome.Done);
        EXPECT_EQ(AOutcome.BarTitle, ATitle);
        EXPECT_EQ(AOutcome.Box.rfind(ABoxStart, 0), 0u) << AOutcome.Box;
    }
};

} // namespace

TEST_F(TSaleTillDayTest, EachTillDayStepOpensTheDrawerAndAsksForASyncAsItNeeds)
{
    // Each step runs on the till as the one before left it.
    struct TCase {
        const char *Name;
        std::function<TSaleOutcome()> Step;
        bool Drawer;
        bool Sync;
        const char *Title;
    };
    TPosReconciliationSummary Closed;
    const TCase Cases[] = {
        {"opening", [this] { return Sale().TillDay().OpenTill(Cash(5000)); }, true, true,
         "TILL OPEN"},
        {"an opening undone", [this] { return Sale().TillDay().CancelTillOpening(); }, false, true,
         "TILL CLOSED"},
        {"opened again", [this] { return Sale().TillDay().OpenTill(Cash(5000)); }, true, true,
         "TILL OPEN"},
        {"cash in",
         [this] {
             return Sale().TillDay().RecordCashMovement(TSaleTillDay::CashMovementType(maCashIn),
                                                        Cash(1000), "Change");
         },
         true, true, "CASH IN RECORDED"},
        {"cash out",
         [this] {
             return Sale().TillDay().RecordCashMovement(TSaleTillDay::CashMovementType(maCashOut),
                                                        Cash(500), "Bank");
         },
         true, true, "CASH OUT RECORDED"},
        {"a Z read confirmed", [] { return TSaleTillDay::ZReadConfirmed(); }, true, false, ""},
        {"the X read",
         [this] { return Sale().TillDay().XReadDone(Sale().TillDay().CurrentReadSummary()); },
         false, false, "X READ COMPLETE"},
        {"the standard Z read",
         [this] { return Sale().TillDay().SaveZRead(Sale().TillDay().CurrentReadSummary()); },
         false, false, "Z READ COMPLETE"},
        {"the till closed",
         [&] { return Sale().TillDay().CloseTill(Cash(5500), Cash(5000), Closed); }, false, true,
         "Z READ COMPLETE"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TSaleOutcome Outcome = Case.Step();
        EXPECT_TRUE(Outcome.Done);
        EXPECT_EQ(Outcome.OpenDrawer, Case.Drawer);
        EXPECT_EQ(Outcome.RequestSync, Case.Sync);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        EXPECT_EQ(Outcome.HasBar, std::string(Case.Title) != "");
    }
    const std::vector<std::string> Movements = {"CASH_IN", "CASH_OUT"};
    for (const std::string &Type : Movements)
        EXPECT_EQ(
            Count("SELECT COUNT(*) FROM cash_reconciliation_movements WHERE movement_type=:p1;",
                  {Type}),
            1)
            << Type;
}

TEST_F(TSaleTillDayTest, OnlyTheCashKeysRecordAMovementEachInItsOwnDirection)
{
    for (int Value = maNone; Value <= maClockedInUsers; ++Value) {
        const auto Action = static_cast<TManagerAction>(Value);
        SCOPED_TRACE(Value);
        const std::string Type = TSaleTillDay::CashMovementType(Action);
        EXPECT_EQ(Type.empty(), Action != maCashIn && Action != maCashOut);
        EXPECT_EQ(TSaleTillDay::IsCashIn(Type), Action == maCashIn);
    }
}

TEST_F(TSaleTillDayTest, ClosingTheTillReleasesTheLastBillOnTheRegister)
{
    Sale().TillDay().OpenTill(Cash(5000));
    // The day's last bill, cancelled but still on the register.
    const int32_t BillId = OpenBill(10.00);
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='CANCELLED' WHERE id=:p1;", {BillId});
    Sale().CurrentBill().HoldRegister();
    Sale().CurrentBill().RememberCompletedBill();
    Sale().CurrentBill().RememberChange(Amount(2.50));
    TPosReconciliationSummary Closed;
    const TSaleOutcome Outcome = Sale().TillDay().CloseTill(Cash(5000), Cash(5000), Closed);
    ExpectBar(Outcome, "Z READ COMPLETE", "TILL CLOSED");
    EXPECT_EQ(Outcome.Redraw, srRegister);
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, 0);
    EXPECT_EQ(Sale().Bill().CompletedChange, Currency());
    EXPECT_FALSE(Sale().Staff().TillSessionOpen());
}

TEST_F(TSaleTillDayTest, AClerkForcedOffIsJournalledThenSyncedOnlyWhenTheStoreDidIt)
{
    const int32_t Shift = ClockedInShift(11, "Max");
    const TSaleOutcome Off = Sale().TillDay().ForceClockOff(Shift, "Max");
    EXPECT_TRUE(Off.Done);
    ExpectBar(Off, "USER CLOCKED OFF", "Max");
    EXPECT_EQ(Off.JournalEvent, "FORCE CLOCK OFF | Max");
    EXPECT_TRUE(Off.RequestSync);
    EXPECT_FALSE(Off.OpenDrawer);

    // The shift was closed meanwhile: nothing to journal, nothing to send.
    const TSaleOutcome Again = Sale().TillDay().ForceClockOff(Shift, "Max");
    EXPECT_FALSE(Again.Done);
    EXPECT_FALSE(Again.HasBar);
    EXPECT_EQ(Again.JournalEvent, "");
    EXPECT_FALSE(Again.RequestSync);
}

TEST_F(TSaleTillDayTest, AReconciledZReadAsksItsCountsAndClosesTheTillInOneCall)
{
    Sale().TillDay().OpenTill(Cash(5000));
    OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    Sale().Tenders().ForgetCompletedBill();
    // With daily reconciliation the manager menu's Z read is the reconciled one.
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.DailyReconciliationEnabled = true;

    {
        SCOPED_TRACE("the figures not confirmed");
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(true).Count(6000).Count(5000).Confirm(false);
        const TManagerActionRun Read =
            Sale().TillDay().RunManagerAction(maZRead, Preferences, Dialogs);
        EXPECT_FALSE(Read.PrintReconciledZ);
        EXPECT_FALSE(Read.Draw.Outcome.HasBar);
        EXPECT_TRUE(Sale().Staff().TillSessionOpen());
        // The drawer opened once the read was confirmed, before the counts.
        ASSERT_EQ(Dialogs.Drawn.size(), 1u);
        EXPECT_TRUE(Dialogs.Drawn[0].Outcome.OpenDrawer);
    }
    {
        SCOPED_TRACE("closed");
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(true).Count(6500).Count(5000).Confirm(true);
        const TManagerActionRun Read =
            Sale().TillDay().RunManagerAction(maZRead, Preferences, Dialogs);
        ASSERT_EQ(Dialogs.Asked.size(), 4u);
        EXPECT_EQ(Dialogs.Asked[0], TSaleTillDay::ReconciledZReadQuestion());
        EXPECT_EQ(Dialogs.Asked[1], "End Of Day Drawer Count");
        EXPECT_EQ(Dialogs.Asked[2], "Float For Next Day");
        EXPECT_TRUE(Read.PrintReconciledZ);
        EXPECT_FALSE(Read.PrintStandardZ);
        EXPECT_TRUE(Read.Guarded);
        EXPECT_EQ(Read.Reconciliation.Session.ExpectedCashPence, 6000);
        EXPECT_EQ(Read.Reconciliation.Session.ClosingCountPence, 6500);
        EXPECT_EQ(Read.Reconciliation.Session.VariancePence, 500);
        EXPECT_EQ(Read.Reconciliation.Session.RetainedFloatPence, 5000);
        ExpectBar(Read.Draw.Outcome, "Z READ COMPLETE", "TILL CLOSED");
        EXPECT_TRUE(Read.Draw.Outcome.RequestSync);
        EXPECT_TRUE(Read.Draw.Bill);
        EXPECT_TRUE(Read.Draw.Header);
        EXPECT_FALSE(Sale().Staff().TillSessionOpen());
    }
    {
        SCOPED_TRACE("the till closed already: nothing is asked");
        TScriptedDialogs Dialogs;
        const TManagerActionRun Read =
            Sale().TillDay().RunManagerAction(maZRead, Preferences, Dialogs);
        ExpectBar(Read.Draw.Outcome, "TILL ALREADY CLOSED", "");
        EXPECT_FALSE(Read.PrintReconciledZ);
    }
}

TEST_F(TSaleTillDayTest, TheCountsAndQuestionsOfTheTillDaySayWhatHappensNext)
{
    const TCountPrompt First = Sale().TillDay().OpeningCountPrompt();
    EXPECT_EQ(First.Title, "Start Of Day Till Float");
    EXPECT_EQ(First.Text, "Count the starting till float and enter the total value for each "
                          "denomination.");

    // The next opening names the float the closed day kept.
    Sale().TillDay().OpenTill(Cash(5000));
    TPosReconciliationSummary Closed;
    Sale().TillDay().CloseTill(Cash(6000), Cash(4000), Closed);
    const TCountPrompt Next = Sale().TillDay().OpeningCountPrompt();
    EXPECT_EQ(Next.Title, First.Title);
    EXPECT_EQ(Next.Text,
              First.Text + " The previous float was " + Money(Amount(40.00), "GBP") + ".");

    EXPECT_EQ(TSaleTillDay::DrawerCountPrompt().Title, "End Of Day Drawer Count");
    EXPECT_EQ(TSaleTillDay::NextFloatCountPrompt().Title, "Float For Next Day");
    // Both Z reads warn that the drawer opens; only the reconciled one closes the till.
    struct TQuestion {
        const char *Name;
        std::string Text;
        bool ClosesTill;
    };
    for (const TQuestion &Question :
         {TQuestion{"standard", TSaleTillDay::StandardZReadQuestion(), false},
          TQuestion{"reconciled", TSaleTillDay::ReconciledZReadQuestion(), true}}) {
        SCOPED_TRACE(Question.Name);
        EXPECT_NE(Question.Text.find("\r\n\r\nThe enabled cash drawer will open"),
                  std::string::npos)
            << Question.Text;
        EXPECT_EQ(Question.Text.find("the till will be closed for trading") != std::string::npos,
                  Question.ClosesTill);
    }
    EXPECT_NE(TSaleTillDay::CancelTillOpeningQuestion().find("Close the till and count again?"),
              std::string::npos);
}

TEST_F(TSaleTillDayTest, AFailedPrintSaysWhatStaysDoneAndWhy)
{
    struct TCase {
        TTillDayPrint Print;
        const char *Box;
    };
    for (const TCase &Case :
         {TCase{tpStandardZ, "The Z read was saved, but the print failed: Paper out"},
          TCase{tpReconciledZ, "Till closed, but the Z print failed: Paper out"},
          TCase{tpCopyReceipt, "The previous receipt could not be printed: Paper out"}}) {
        SCOPED_TRACE(Case.Box);
        const TSaleOutcome Outcome = TSaleTillDay::TillDayPrintFailed(Case.Print, "Paper out");
        EXPECT_FALSE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Outcome.Box, Case.Box);
        EXPECT_EQ(Outcome.BoxKind, sbWarning);
        EXPECT_EQ(Outcome.JournalEvent, "");
    }
    ExpectBar(TSaleStaff::LayoutSaved("Drinks"), "LAYOUT SAVED", "Drinks");
}

TEST_F(TSaleTillDayTest, OnlyTheZReadsAndClockedInUsersAreOpenToAClockedOutManager)
{
    for (int Value = maNone; Value <= maClockedInUsers; ++Value) {
        const auto Action = static_cast<TManagerAction>(Value);
        EXPECT_EQ(TSaleTillDay::ManagerActionAllowedWhileClockedOut(Action),
                  Action == maZRead || Action == maReconciledZRead || Action == maClockedInUsers)
            << Value;
    }
}

TEST_F(TSaleTillDayTest, TheManagersChoiceRunsItsActionOrSaysWhyNot)
{
    struct TCase {
        const char *Name;
        bool Restricted;
        bool Reconciliation;
        bool TillOpen;
        TManagerAction Chosen;
        TManagerAction Run;
        const char *Title;
        const char *Value;
    };
    const std::vector<TCase> Cases = {
        {"nothing chosen", false, true, false, maNone, maNone, "", ""},
        {"nothing chosen, clocked out", true, true, false, maNone, maNone, "", ""},
        {"standard Z read", false, false, false, maZRead, maZRead, "", ""},
        {"reconciled Z read", false, true, true, maZRead, maReconciledZRead, "", ""},
        {"Z read, clocked out", true, true, true, maZRead, maReconciledZRead, "", ""},
        {"standard Z read, clocked out", true, false, false, maZRead, maZRead, "", ""},
        {"clocked-in users, clocked out", true, true, false, maClockedInUsers, maClockedInUsers, "",
         ""},
        {"cash in, clocked out", true, true, true, maCashIn, maNone, "END OF DAY ACCESS ONLY", ""},
        {"X read, clocked out", true, false, true, maXRead, maNone, "END OF DAY ACCESS ONLY", ""},
        {"refund, clocked out", true, true, false, maRefund, maNone, "END OF DAY ACCESS ONLY", ""},
        {"refund, till closed", false, true, false, maRefund, maNone, "TILL CLOSED",
         "MANAGER MENU > OPEN TILL"},
        {"refund, till open", false, true, true, maRefund, maRefund, "", ""},
        {"refund without reconciliation", false, false, false, maRefund, maRefund, "", ""},
        {"open till", false, true, false, maOpenTill, maOpenTill, "", ""},
        {"cancel the opening", false, true, true, maCancelTillOpening, maCancelTillOpening, "", ""},
        {"cash out", false, true, true, maCashOut, maCashOut, "", ""},
        {"reports", false, false, false, maReports, maReports, "", ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        if (Case.TillOpen != Sale().Staff().TillSessionOpen()) {
            if (Case.TillOpen)
                OpenTill();
            else
                Sale().TillDay().CancelTillOpening();
        }
        TSaleArrange(Sale()).Clerk().RestrictedEndOfDayManager = Case.Restricted;
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.DailyReconciliationEnabled = Case.Reconciliation;
        // Each action that asks is cancelled at its first question.
        TScriptedDialogs Dialogs;
        switch (Case.Run) {
        case maZRead:
        case maCancelTillOpening:
            Dialogs.Confirm(false);
            break;
        case maReconciledZRead:
            if (Case.TillOpen)
                Dialogs.Confirm(false);
            break;
        case maOpenTill:
        case maCashIn:
        case maCashOut:
            Dialogs.Count(0).Cancelled();
            break;
        default:
            break;
        }
        const TManagerActionRun Run =
            Sale().TillDay().RunManagerAction(Case.Chosen, Preferences, Dialogs);
        EXPECT_EQ(ActionRun(Run, Dialogs), Case.Run);
        const bool Refused = std::string(Case.Title).empty() == false;
        if (!Refused)
            continue;
        const TSaleOutcome &Outcome = Run.Draw.Outcome;
        EXPECT_FALSE(Outcome.Done);
        EXPECT_TRUE(Outcome.HasBar);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        EXPECT_EQ(Outcome.BarValue, Case.Value);
        EXPECT_TRUE(Outcome.Box.empty());
        EXPECT_TRUE(Dialogs.Asked.empty());
    }
}

// The manager menu key is one call: its guard, the choice asked, and a refund chosen run as the
// refund key itself; only the reports are left to the screen.
TEST_F(TSaleTillDayTest, TheManagerMenuKeyAsksTheChoiceAndRunsARefundAsTheRefundKey)
{
    OpenTill();
    TSaleArrange(Sale()).Clerk().AllowRefunds = true;
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.DailyReconciliationEnabled = false;

    TSaleArrange(Sale()).Clerk().IsManager = false;
    TScriptedDialogs NotAManager;
    const TManagerActionRun Refused = Sale().TillDay().PressManagerMenu(Preferences, NotAManager);
    EXPECT_EQ(Refused.Draw.Outcome.BarTitle, "MANAGER ACCESS REQUIRED");
    EXPECT_TRUE(NotAManager.Asked.empty());

    TSaleArrange(Sale()).Clerk().IsManager = true;
    TScriptedDialogs Closed;
    Closed.ManagerAction(maNone);
    EXPECT_EQ(Sale().TillDay().PressManagerMenu(Preferences, Closed).Next, mnNone);
    EXPECT_EQ(Closed.Asked, std::vector<std::string>{"manager action"});
    EXPECT_FALSE(Sale().Modes().Refund);

    TScriptedDialogs Reports;
    Reports.ManagerAction(maReports);
    EXPECT_EQ(Sale().TillDay().PressManagerMenu(Preferences, Reports).Next, mnReports);

    TScriptedDialogs Refund;
    Refund.ManagerAction(maRefund);
    const TManagerActionRun Run = Sale().TillDay().PressManagerMenu(Preferences, Refund);
    EXPECT_EQ(Run.Next, mnNone);
    EXPECT_TRUE(Sale().Modes().Refund);
    const bool RefundShown = std::any_of(Refund.Drawn.begin(), Refund.Drawn.end(),
                                         [](const TSaleDraw &ADraw) {
                                             return ADraw.Outcome.BarTitle == "REFUND MODE";
                                         }) ||
                             Run.Draw.Outcome.BarTitle == "REFUND MODE";
    EXPECT_TRUE(RefundShown);
}

TEST_F(TSaleTillDayTest, TheReadGuardsStopAtTheFirstHoldUpInTheirOwnOrder)
{
    // A sale of the period in another currency, a bill still open, a clerk still clocked in
    // and the till closed: each read names the first of these it meets.
    const int32_t Sold = OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    ASSERT_EQ(Bill(Sold).Status, "PAID");
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='EUR';");
    const int32_t Open = Sale().CurrentBill().CreateBill();
    AddActiveClerk(Store(), 11, "Max", "STANDARD");
    std::string Name;
    bool ClockedIn = false;
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(11, Name, ClockedIn));
    ASSERT_TRUE(ClockedIn);
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.AllowZReadWhileClockedIn = false;

    const std::string Currency = "The current sales period is in EUR";
    const std::string Bills = "All bills must be closed before a Z read.";
    const std::string Clerks = "Every user in till group ";
    ExpectRefused(Sale().TillDay().CheckXRead(), "CURRENCY CHECK FAILED", Currency);
    ExpectRefused(Sale().TillDay().CheckStandardZRead(Preferences), "CLOSE ALL BILLS BEFORE Z READ",
                  Bills);
    ExpectRefused(Sale().TillDay().CheckReconciledZRead(Preferences), "CURRENCY CHECK FAILED",
                  Currency);

    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='GBP';");
    EXPECT_TRUE(Sale().TillDay().CheckXRead().Done);
    ExpectRefused(Sale().TillDay().CheckStandardZRead(Preferences), "CLOSE ALL BILLS BEFORE Z READ",
                  Bills);
    ExpectRefused(Sale().TillDay().CheckReconciledZRead(Preferences), "TILL ALREADY CLOSED", "");

    // The till opens with no bill open; one is opened again after.
    const auto Cancel = [this](int32_t ABillId) {
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='CANCELLED' WHERE id=:p1;",
                              {ABillId});
    };
    Cancel(Open);
    OpenTill();
    const int32_t Reopened = Sale().CurrentBill().CreateBill();
    ExpectRefused(Sale().TillDay().CheckStandardZRead(Preferences), "CLOSE ALL BILLS BEFORE Z READ",
                  Bills);
    // The reconciled read says so in its box only.
    ExpectRefused(Sale().TillDay().CheckReconciledZRead(Preferences), "", Bills);

    Cancel(Reopened);
    for (const bool Reconciled : {false, true}) {
        SCOPED_TRACE(Reconciled ? "reconciled" : "standard");
        const auto Check = [&] {
            return Reconciled ? Sale().TillDay().CheckReconciledZRead(Preferences)
                              : Sale().TillDay().CheckStandardZRead(Preferences);
        };
        ExpectRefused(Check(), "CLOCK OUT ALL USERS BEFORE Z READ", Clerks);
        Preferences.AllowZReadWhileClockedIn = true;
        EXPECT_TRUE(Check().Done);
        EXPECT_FALSE(Check().HasBar);
        Preferences.AllowZReadWhileClockedIn = false;
    }
}

TEST_F(TSaleTillDayTest, ACashMovementAsksInTheWordsOfItsDirection)
{
    TCashMovementPrompts Prompts;
    Prompts.CountTitle = "left over";
    const TSaleOutcome Closed = Sale().TillDay().PrepareCashMovement("CASH_IN", Prompts);
    EXPECT_FALSE(Closed.Done);
    ExpectBar(Closed, "TILL CLOSED", "OPEN TILL BEFORE CASH MOVEMENTS");
    EXPECT_TRUE(Prompts.CountTitle.empty());

    OpenTill();
    struct TCase {
        const char *Type;
        const char *CountTitle;
        const char *CountText;
        const char *ReasonTitle;
        const char *ReasonText;
    };
    const TCase In{"", "Cash In", "Enter the cash being put into the drawer.", "Cash In Reason",
                   "Reason for cash in:"};
    const TCase Out{"", "Cash Out", "Enter the cash being taken from the drawer.",
                    "Cash Out Reason", "Safe, bank, offsite or other reason:"};
    for (const auto &[Type, Expected] : {std::pair{"CASH_IN", In}, std::pair{" cash_in ", In},
                                         std::pair{"CASH_OUT", Out}, std::pair{"", Out}}) {
        SCOPED_TRACE(Type);
        const TSaleOutcome Outcome = Sale().TillDay().PrepareCashMovement(Type, Prompts);
        EXPECT_TRUE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Prompts.CountTitle, Expected.CountTitle);
        EXPECT_EQ(Prompts.CountText, Expected.CountText);
        EXPECT_EQ(Prompts.ReasonTitle, Expected.ReasonTitle);
        EXPECT_EQ(Prompts.ReasonText, Expected.ReasonText);
    }
}

TEST_F(TSaleTillDayTest, AClerkForcedOffTheClockIsNamedFromTheShiftsShown)
{
    TAttendanceShiftArray Shifts(2);
    Shifts[0].Id = 4;
    Shifts[0].UserName = "Max";
    Shifts[1].Id = 9;
    Shifts[1].UserName = "Zoe";
    std::string Name = "unchanged";
    std::string Question = "unchanged";
    ASSERT_TRUE(TSaleTillDay::ForceClockOffQuestion(Shifts, 9, Name, Question));
    EXPECT_EQ(Name, "Zoe");
    EXPECT_EQ(Question, "Force Zoe to clock off?");
    // A shift gone from the list meanwhile is not asked about.
    EXPECT_FALSE(TSaleTillDay::ForceClockOffQuestion(Shifts, 5, Name, Question));
    EXPECT_FALSE(TSaleTillDay::ForceClockOffQuestion({}, 4, Name, Question));
}

TEST_F(TSaleTillDayTest, TheTillDayOpensMovesCashAndUndoesAWrongOpening)
{
    ExpectBar(Sale().TillDay().CheckTillOpenForCash(), "TILL CLOSED",
              "OPEN TILL BEFORE CASH MOVEMENTS");
    ExpectBar(Sale().TillDay().CheckTillOpenForClosing(), "TILL ALREADY CLOSED", "");
    EXPECT_TRUE(Sale().TillDay().CheckTillClosedForOpening().Done);
    TCashCount Count;
    Count.AmountsPence[0] = 5000;
    ExpectBar(Sale().TillDay().OpenTill(Count), "TILL OPEN", Money(Amount(50.00), "GBP"));
    ExpectBar(Sale().TillDay().CheckTillClosedForOpening(), "TILL ALREADY OPEN", "");
    EXPECT_FALSE(Sale().TillDay().CheckTillClosedForOpening().Done);
    ExpectBar(Sale().TillDay().CancelTillOpening(), "TILL CLOSED", "USE OPEN TILL TO START AGAIN");
    EXPECT_FALSE(Sale().Staff().TillSessionOpen());

    Sale().TillDay().OpenTill(Count);
    EXPECT_TRUE(Sale().TillDay().CheckTillOpenForCash().Done);
    EXPECT_TRUE(Sale().TillDay().CheckTillOpenForClosing().Done);
    ExpectBar(Sale().TillDay().RecordCashMovement("cash_in ", Count, "Change"), "CASH IN RECORDED",
              Money(Amount(50.00), "GBP"));
    ExpectBar(Sale().TillDay().RecordCashMovement("CASH_OUT", Count, "Bank"), "CASH OUT RECORDED",
              Money(Amount(50.00), "GBP"));
}

TEST_F(TSaleTillDayTest, AZReadWaitsForEveryBillToClose)
{
    EXPECT_TRUE(Sale().TillDay().CheckNoOpenBills(true).Done);
    NewBill();
    for (const bool Bar : {true, false}) {
        const TSaleOutcome Outcome = Sale().TillDay().CheckNoOpenBills(Bar);
        EXPECT_FALSE(Outcome.Done);
        EXPECT_EQ(Outcome.HasBar, Bar);
        EXPECT_EQ(Outcome.BarTitle, Bar ? "CLOSE ALL BILLS BEFORE Z READ" : "");
        EXPECT_EQ(Outcome.Box, "All bills must be closed before a Z read.");
        EXPECT_TRUE(Outcome.BoxFirst);
    }
}

TEST_F(TSaleTillDayTest, TheReadsCountThePeriodAndTheClockedInClerksAreListed)
{
    OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    const TPosReadSummary Summary = Sale().TillDay().CurrentReadSummary();
    EXPECT_EQ(Summary.TransactionCount, 1);
    EXPECT_EQ(Summary.CashTotal, Amount(10.00));

    const int32_t Group = Store().Core().LoadPreferences().TillGroupNumber;
    TAttendanceShiftArray Shifts;
    const TSaleOutcome Nobody = Sale().TillDay().ClockedInUsers(Group, Shifts);
    EXPECT_FALSE(Nobody.Done);
    ExpectBar(Nobody, "NO USERS CLOCKED IN", "");
    EXPECT_EQ(Nobody.Box, "No users are clocked in for till group " + std::to_string(Group) + ".");
    EXPECT_EQ(Nobody.BoxKind, sbInformation);
    EXPECT_TRUE(Nobody.BoxFirst);

    AddActiveClerk(Store(), 11, "Max", "STANDARD");
    std::string Name;
    bool ClockedIn = false;
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(11, Name, ClockedIn));
    ASSERT_TRUE(ClockedIn);
    EXPECT_TRUE(Sale().TillDay().ClockedInUsers(Group, Shifts).Done);
    ASSERT_EQ(Shifts.size(), 1u);
    EXPECT_EQ(Shifts.front().UserName, "Max");
}

TEST_F(TSaleTillDayTest, TheCopyReceiptIsTheLatestCompletedBillAndIsJournalled)
{
    TScriptedDialogs NothingPrinted;
    const TSaleOutcome None = Sale().TillDay().PrintPreviousReceipt(NothingPrinted).Outcome;
    EXPECT_TRUE(NothingPrinted.Copied.empty());
    EXPECT_FALSE(None.Done);
    ExpectBar(None, "NO PREVIOUS RECEIPT", "");
    EXPECT_EQ(None.Box, "There is no completed receipt to print.");
    EXPECT_EQ(None.BoxKind, sbInformation);
    EXPECT_TRUE(None.BoxFirst);

    const int32_t BillId = OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(12.00), "CASH").Stage,
              tsSettled);
    // A bill still open is not a receipt.
    OpenBill(3.00);
    TScriptedDialogs Dialogs;
    const TSaleDraw Copy = Sale().TillDay().PrintPreviousReceipt(Dialogs);
    ASSERT_TRUE(Copy.Outcome.Done);
    ASSERT_EQ(Dialogs.Copied.size(), 1u);
    TPreviousReceipt Receipt = Dialogs.Copied.front();
    EXPECT_EQ(Receipt.BillId, BillId);
    EXPECT_EQ(Receipt.Summary.Id, BillId);
    EXPECT_EQ(Receipt.Lines.size(), 1u);
    ASSERT_EQ(Receipt.Tenders.size(), 1u);
    EXPECT_EQ(Receipt.Tenders.front().Amount, Amount(12.00));
    EXPECT_EQ(Copy.Outcome.BarTitle, "COPY RECEIPT PRINTED");
    EXPECT_FALSE(Copy.Outcome.JournalEvent.empty());
    // A copy the printer did not take is not journalled.
    TScriptedDialogs Jammed;
    Jammed.CopyError = "paper out";
    const TSaleOutcome NotPrinted = Sale().TillDay().PrintPreviousReceipt(Jammed).Outcome;
    EXPECT_FALSE(NotPrinted.Done);
    EXPECT_EQ(NotPrinted.Box, "The previous receipt could not be printed: paper out");
    EXPECT_TRUE(NotPrinted.JournalEvent.empty());

    struct TCase {
        int32_t DisplayNo;
        int32_t BillNo;
        const char *Number;
    };
    for (const TCase &Case : {TCase{31, 5, "31"}, TCase{0, 5, "5"}}) {
        SCOPED_TRACE(Case.Number);
        Receipt.Summary.DisplayBillNo = Case.DisplayNo;
        Receipt.Summary.BillNo = Case.BillNo;
        const TSaleOutcome Printed = Sale().TillDay().PreviousReceiptPrinted(Receipt);
        ExpectBar(Printed, "COPY RECEIPT PRINTED", std::string("BILL ") + Case.Number);
        EXPECT_EQ(Printed.JournalEvent,
                  std::string("PRINT PREVIOUS RECEIPT | Bill ") + Case.Number);
    }
}
