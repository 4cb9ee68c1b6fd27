// The till day in the sale session on a store alone: opening the till, cash in and out and
// their prompts, the read guards, the X and Z reads and the reconciled Z read that closes the
// till, the clocked-in clerks forced off, the manager menu's actions and the copy receipt.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleBuilder.h"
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

// Runs the sale session's till-day actions against the fixture's store, answering each prompt from
// a queue of scripted replies and checking both the outcomes drawn and the rows stored. Each test
// sets up its state with the fixture helpers, such as OpenTill, OpenBill, ClockedInShift and
// SignOnClerk, and that state carries from one step to the next within the test. RunAction loads
// the stored preferences and sets daily reconciliation on or off, so the same action can take
// either the standard path or the reconciled one. CancelAtFirstQuestion and ActionRun work as a
// pair: the first scripts a refusal of an action's first prompt, and the second works out which
// action ran from that prompt, the bar title or the screen it left to open. The three question
// constants must match the session's wording exactly, character for character.
const char STANDARD_Z_QUESTION[] = "Run the Z read and close sales for the current period?"
                                   "\r\n\r\nThe enabled cash drawer will open.";
// ActionRun treats this exact text as the sign that the reconciled Z read ran. The reconciled
// tests also expect it to be the first thing asked, before the two counts.
const char RECONCILED_Z_QUESTION[] =
    "Run the end of day Z read?\r\n\r\nThe enabled cash drawer will open so it can be counted. "
    "You will then enter the complete drawer count and the float for the next day.\r\n\r\n"
    "Once the Z read is confirmed, the till will be closed for trading until a manager opens it "
    "again.";
// Both ActionRun and the undo tests compare against this wording, so any change to the session's
// text must be copied here.
const char CANCEL_OPENING_QUESTION[] =
    "Use this only when the opening count was entered incorrectly. It is available only before "
    "any sale, refund, cash in or cash out. Close the till and count again?";

// The scripted dialogs, also keeping the words under each count and reason asked, the reads
// shown and the clerks offered; Meanwhile runs just before the next confirmation is answered,
// as another till would act while the question is open.
class TTillDayDialogs : public TScriptedDialogs {
public:
    using TScriptedDialogs::Confirm;

    // Holds the explanatory text of each count and reason prompt in the order they were asked,
    // with counts and reasons mixed together. This is how tests check that the wording follows the
    // direction of a cash movement.
    std::vector<std::string> Texts;
    // Gets one entry for each read shown, so a test can check the transaction count and the cash
    // total that the read displayed.
    std::vector<TPosReadSummary> Reads;
    // Overwritten on every call, so it holds only the list of shifts offered most recently, after
    // any clerk was forced off.
    TAttendanceShiftArray Offered;
    // A one-shot hook. It lets a test change the store between a question being asked and being
    // answered.
    std::function<void()> Meanwhile;

    bool CountCash(const std::string &ATitle, const std::string &AText, TCashCount &ACount) override
    {
        Texts.push_back(AText);
        return TScriptedDialogs::CountCash(ATitle, AText, ACount);
    }
    bool KeyReason(const std::string &ATitle, const std::string &AText,
                   std::string &AReason) override
    {
        Texts.push_back(AText);
        return TScriptedDialogs::KeyReason(ATitle, AText, AReason);
    }
    void ShowRead(const std::string &ATitle, const TPosReadSummary &ASummary) override
    {
        Reads.push_back(ASummary);
        TScriptedDialogs::ShowRead(ATitle, ASummary);
    }
    // Copies the shifts before answering, so the list can be checked even after the scripted reply
    // has ended the prompt.
    bool ChooseClockedInClerk(const TAttendanceShiftArray &AShifts, int32_t &AEntryId) override
    {
        Offered = AShifts;
        return TScriptedDialogs::ChooseClockedInClerk(AShifts, AEntryId);
    }
    bool Confirm(const std::string &AQuestion) override
    {
        if (Meanwhile) {
            // Moves the hook out and clears it before calling it. The hook therefore runs at only
            // one confirmation, and a Confirm reached from inside the hook cannot run it again.
            // The explicit nullptr is needed because a moved-from std::function is not guaranteed
            // to be empty.
            const std::function<void()> Act = std::move(Meanwhile);
            Meanwhile = nullptr;
            Act();
        }
        return TScriptedDialogs::Confirm(AQuestion);
    }
};

// The fixture for these tests. It adds helpers that drive the till day through the manager menu
// and read the drawer and attendance state back from the store.
class TSaleTillDayTest : public TAnnsSessionTest {
protected:
    // Puts all the pence into the first slot of the count, so the total equals APence. For
    // example, 5000 later shows as a 50.00 float.
    static TCashCount Cash(int64_t APence)
    {
        TCashCount Count;
        Count.AmountsPence[0] = APence;
        return Count;
    }
    // Opens the till directly with a 5000 pence float, skipping the menu and its prompts. Use this
    // when the opening itself is not what the test is checking.
    void OpenTill() { Sale().TillDay().OpenTill(Cash(5000)); }
    // The stored preferences, with or without daily reconciliation.
    TAppPreferences DayPreferences(bool ADailyReconciliation)
    {
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.DailyReconciliationEnabled = ADailyReconciliation;
        return Preferences;
    }
    // The manager menu's choice run as the screen runs it.
    TManagerActionRun RunAction(TManagerAction AChosen, ISaleDialogPort &ADialogs,
                                bool ADailyReconciliation = false)
    {
        // Reloads the preferences on every call, so changes made to the store between calls are
        // picked up. Only the reconciliation flag is forced.
        return Sale().TillDay().RunManagerAction(AChosen, DayPreferences(ADailyReconciliation),
                                                 ADialogs);
    }
    // The opening undone through the manager menu, by a clerk with full access.
    void UndoOpening()
    {
        TScriptedDialogs Dialogs;
        // The single confirmation answers the undo question. The till must be open and the clerk
        // must have full access, or the action is refused and the check below fails.
        Dialogs.Confirm(true);
        RunAction(maCancelTillOpening, Dialogs);
        EXPECT_FALSE(Sale().Staff().TillSessionOpen());
    }
    // The drawer's running figures of the open till.
    TPosTillSession Drawer()
    {
        TPosReconciliationSummary Summary;
        // Loading the summary only succeeds while a till session exists, so calling this with the
        // till closed reports a failure.
        EXPECT_TRUE(Store().Sales().LoadCurrentReconciliationSummary(Summary));
        return Summary.Session;
    }
    // The shift clerk ANumber just clocked in on.
    int32_t ClockIn(int32_t ANumber)
    {
        std::string Name;
        bool ClockedIn = false;
        // The toggle flips attendance. It is expected to clock the clerk in here, so calling it
        // for a clerk already in would clock them out instead.
        EXPECT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(ANumber, Name, ClockedIn));
        EXPECT_TRUE(ClockedIn);
        // Finds the new shift's id among the clerks clocked in for the till group in the stored
        // preferences. A clerk outside that group would not be found.
        for (const TAttendanceShift &Shift : Store().Attendance().LoadClockedInUsers(
                 Store().Core().LoadPreferences().TillGroupNumber))
            if (Shift.UserNumber == ANumber)
                return Shift.Id;
        // Returning 0 after the failure lets the test carry on. The shift ids the store hands out
        // are never expected to be 0.
        ADD_FAILURE() << "clerk " << ANumber << " is not clocked in";
        return 0;
    }
    int32_t ClockedInShift(int32_t ANumber, const std::string &AName)
    {
        AddActiveClerk(Store(), ANumber, AName, "STANDARD");
        return ClockIn(ANumber);
    }
    void ClockOut(int32_t ANumber)
    {
        std::string Name;
        // Starts as true so the check below proves the toggle really clocked the clerk out.
        bool ClockedIn = true;
        EXPECT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(ANumber, Name, ClockedIn));
        EXPECT_FALSE(ClockedIn);
    }
    // Each action that asks is cancelled at its first question; the X read, which only shows,
    // is let through.
    static void CancelAtFirstQuestion(TManagerAction ARun, bool ATillOpen,
                                      TScriptedDialogs &ADialogs)
    {
        // Queues only the reply to the action's first prompt. An action refused before it asks
        // anything gets no reply, so no answer is left over to be used by a later prompt.
        switch (ARun) {
        case maZRead:
            // Both Z reads ask their question. With reconciliation on, it is the reconciled
            // question that this reply declines.
            ADialogs.Confirm(false);
            break;
        case maCancelTillOpening:
        case maReconciledZRead:
            // With the till closed, both actions are refused before any question is asked.
            if (ATillOpen)
                ADialogs.Confirm(false);
            break;
        case maOpenTill:
            // Opening is only asked for on a closed till. On an open one it is refused with TILL
            // ALREADY OPEN and asks nothing.
            if (!ATillOpen)
                ADialogs.Count(0).Cancelled();
            break;
        case maCashIn:
        case maCashOut:
            if (ATillOpen)
                ADialogs.Count(0).Cancelled();
            break;
        case maXRead:
            // The X read has no question to decline. This reply only lets it show its figures.
            ADialogs.Read();
            break;
        default:
            break;
        }
    }
    // The action a manager's choice ran, as its first question, its refusal or what it left
    // the screen to open says.
    static TManagerAction ActionRun(const TManagerActionRun &ARun, const TScriptedDialogs &ADialogs)
    {
        // The refund and the reports hand control back to the screen through Next rather than
        // through a prompt, so they are checked first.
        if (ARun.Next == mnRefund)
            return maRefund;
        if (ARun.Next == mnReports)
            return maReports;
        // With nothing asked this becomes an empty string, which matches no question or title
        // below, so only a bar title can identify the action.
        const std::string Asked = ADialogs.Asked.empty() ? "" : ADialogs.Asked.front();
        const std::string Bar = ARun.Draw.Outcome.BarTitle;
        // The standard question is tested first. After that, a TILL ALREADY CLOSED bar counts as
        // the reconciled read, because it was refused before asking.
        if (Asked == STANDARD_Z_QUESTION)
            return maZRead;
        // Only the reconciled read needs the till open.
        if (Asked == RECONCILED_Z_QUESTION || Bar == "TILL ALREADY CLOSED")
            return maReconciledZRead;
        if (Asked == CANCEL_OPENING_QUESTION)
            return maCancelTillOpening;
        // The count prompts are known by their titles, which are what Asked holds for counts.
        if (Asked == "Start Of Day Till Float")
            return maOpenTill;
        if (Asked == "Cash In")
            return maCashIn;
        if (Asked == "Cash Out")
            return maCashOut;
        // The clocked-in list asks nothing when nobody is in, so its bar is the only thing that
        // identifies it.
        if (Bar == "NO USERS CLOCKED IN")
            return maClockedInUsers;
        return maNone;
    }
    static void ExpectRefused(const TSaleOutcome &AOutcome, const std::string &ATitle,
                              const std::string &ABoxStart)
    {
        EXPECT_FALSE(AOutcome.Done);
        EXPECT_EQ(AOutcome.BarTitle, ATitle);
        // rfind at position 0 checks for a prefix. An empty ABoxStart therefore accepts any box.
        EXPECT_EQ(AOutcome.Box.rfind(ABoxStart, 0), 0u) << AOutcome.Box;
    }
};

} // namespace

TEST_F(TSaleTillDayTest, EachTillDayStepOpensTheDrawerAndAsksForASyncAsItNeeds)
{
    // Each step is the manager menu's action, run on the till as the one before left it.
    struct TCase {
        const char *Name;
        TManagerAction Action;
        bool Reconciled;
        std::function<void(TScriptedDialogs &)> Script;
        bool Drawer;
        bool Sync;
        const char *Title;
    };
    // The steps run in order on one till. The float is 5000, then 1000 is paid in and 500 taken
    // out, so the final count of 5500 matches 5000 + 1000 − 500, and the 5000 entered as the next
    // float is kept.
    const TCase Cases[] = {
        {"opening", maOpenTill, false, [](TScriptedDialogs &A) { A.Count(5000); }, true, true,
         "TILL OPEN"},
        {"an opening undone", maCancelTillOpening, false,
         [](TScriptedDialogs &A) { A.Confirm(true); }, false, true, "TILL CLOSED"},
        {"opened again", maOpenTill, false, [](TScriptedDialogs &A) { A.Count(5000); }, true, true,
         "TILL OPEN"},
        {"cash in", maCashIn, false, [](TScriptedDialogs &A) { A.Count(1000).Reason("Change"); },
         true, true, "CASH IN RECORDED"},
        {"cash out", maCashOut, false, [](TScriptedDialogs &A) { A.Count(500).Reason("Bank"); },
         true, true, "CASH OUT RECORDED"},
        {"the X read", maXRead, false, [](TScriptedDialogs &A) { A.Read(); }, false, false,
         "X READ COMPLETE"},
        {"the standard Z read", maZRead, false, [](TScriptedDialogs &A) { A.Confirm(true).Read(); },
         false, false, "Z READ COMPLETE"},
        {"the till closed", maZRead, true,
         [](TScriptedDialogs &A) { A.Confirm(true).Count(5500).Count(5000).Confirm(true); }, false,
         true, "Z READ COMPLETE"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TScriptedDialogs Dialogs;
        Case.Script(Dialogs);
        // Only the reconciled case turns daily reconciliation on. Its maZRead therefore runs the
        // reconciled read, which asks for the two counts and a final confirmation.
        const TSaleOutcome Outcome = RunAction(Case.Action, Dialogs, Case.Reconciled).Draw.Outcome;
        EXPECT_TRUE(Outcome.Done);
        EXPECT_EQ(Outcome.OpenDrawer, Case.Drawer);
        EXPECT_EQ(Outcome.RequestSync, Case.Sync);
        EXPECT_EQ(Outcome.BarTitle, Case.Title);
        // Every title here is non-empty, so each step is expected to show a bar.
        EXPECT_EQ(Outcome.HasBar, std::string(Case.Title) != "");
        // Only the Z reads draw the extra drawer-opening outcome before their final one.
        if (Case.Action != maZRead)
            continue;
        // A Z read confirmed opens the drawer first: to take the day's cash, or to count it.
        ASSERT_FALSE(Dialogs.Drawn.empty());
        // The first outcome drawn is the drawer opening. It is finished, sends no sync and shows
        // no bar, so the final outcome alone carries the result.
        const TSaleOutcome &Confirmed = Dialogs.Drawn.front().Outcome;
        EXPECT_TRUE(Confirmed.Done);
        EXPECT_TRUE(Confirmed.OpenDrawer);
        EXPECT_FALSE(Confirmed.RequestSync);
        EXPECT_FALSE(Confirmed.HasBar);
    }
    // Only one cash in and one cash out were recorded. The undone opening and the reads add no
    // movement rows.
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
    OpenTill();
    // Walks every enumerator from maNone to maClockedInUsers, so it relies on these two bounding a
    // contiguous range.
    for (int Value = maNone; Value <= maClockedInUsers; ++Value) {
        const auto Action = static_cast<TManagerAction>(Value);
        SCOPED_TRACE(Value);
        const bool In = Action == maCashIn;
        const bool Out = Action == maCashOut;
        TScriptedDialogs Dialogs;
        if (In || Out)
            Dialogs.Count(100).Reason("Float");
        else
            CancelAtFirstQuestion(Action, true, Dialogs);
        // The drawer totals are compared before and after each action. Only the change counts, so
        // the earlier iterations do not affect the result.
        const TPosTillSession Before = Drawer();
        RunAction(Action, Dialogs);
        const TPosTillSession After = Drawer();
        // Each cash key moves exactly 100 pence, and only in its own direction. Every other
        // action, cancelled at its first prompt, leaves both totals as they were.
        EXPECT_EQ(After.CashInPence - Before.CashInPence, In ? 100 : 0);
        EXPECT_EQ(After.CashOutPence - Before.CashOutPence, Out ? 100 : 0);
    }
    // The stored type reads as cash in whatever its case and spacing; anything else is out.
    for (const char *Type : {"CASH_IN", " cash_in ", "cash_in "})
        EXPECT_TRUE(TSaleTillDay::IsCashIn(Type)) << Type;
    // An empty type is not read as cash in.
    for (const char *Type : {"CASH_OUT", ""})
        EXPECT_FALSE(TSaleTillDay::IsCashIn(Type)) << Type;
}

TEST_F(TSaleTillDayTest, ClosingTheTillReleasesTheLastBillOnTheRegister)
{
    // The day's last bill, left on the register as the clerk last saw it.
    struct TCase {
        const char *Name;
        std::function<void()> LastBill;
    };
    // Each case leaves the register in a state that closing the day must clear: change still shown
    // after payment, or a bill the session still holds although the store has cancelled it.
    const TCase Cases[] = {
        {"paid with change on show",
         [this] {
             OpenBill(10.00);
             TScriptedDialogs Paid;
             // The clerk pays 12.50 on a 10.00 bill, so the register is held showing 2.50 change.
             Paid.Cash(Amount(12.50));
             Sale().Tenders().PressTenderKey(TSaleEntry::FunctionKeyOf("TENDER_CASH", "Cash"),
                                             TAppPreferences(), Paid);
             EXPECT_TRUE(Sale().Register().Held);
             EXPECT_GT(Sale().Bill().CompletedDisplayNo, 0);
             EXPECT_EQ(Sale().Bill().CompletedChange, Amount(2.50));
         }},
        {"cancelled on another till",
         [this] {
             const int32_t BillId = OpenBill(10.00);
             // The bill is cancelled through the store directly, as another till would do it, so
             // this session still holds it.
             Store().Sales().CancelOpenBill(BillId, 7, "Ann", "Cancelled elsewhere");
             EXPECT_TRUE(Sale().CurrentBill().HasBill());
         }},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Opened again on each pass, because the previous case's reconciled Z read closed the
        // till.
        OpenTill();
        Case.LastBill();
        TScriptedDialogs Dialogs;
        // Confirm the read, count 5000, keep 5000 as the float, then confirm the figures.
        Dialogs.Confirm(true).Count(5000).Count(5000).Confirm(true);
        const TSaleOutcome Outcome = RunAction(maZRead, Dialogs, true).Draw.Outcome;
        ExpectBar(Outcome, "Z READ COMPLETE", "TILL CLOSED");
        EXPECT_EQ(Outcome.Redraw, srRegister);
        EXPECT_FALSE(Sale().CurrentBill().HasBill());
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Bill().CompletedDisplayNo, 0);
        EXPECT_EQ(Sale().Bill().CompletedChange, Currency());
        EXPECT_FALSE(Sale().Staff().TillSessionOpen());
    }
}

TEST_F(TSaleTillDayTest, AClerkForcedOffIsJournalledThenSyncedOnlyWhenTheStoreDidIt)
{
    // Adds Max as an active clerk and clocks him in, giving the shift id that the clerk list
    // should offer.
    const int32_t Shift = ClockedInShift(11, "Max");
    TTillDayDialogs Dialogs;
    // Picks Max's shift and confirms the force off. The list is then read again and found empty,
    // so no more prompts are needed.
    Dialogs.Clerk(Shift).Confirm(true);
    const TManagerActionRun Run = RunAction(maClockedInUsers, Dialogs);
    ASSERT_EQ(Dialogs.Drawn.size(), 1u);
    const TSaleOutcome &Off = Dialogs.Drawn[0].Outcome;
    EXPECT_TRUE(Off.Done);
    ExpectBar(Off, "USER CLOCKED OFF", "Max");
    EXPECT_EQ(Off.JournalEvent, "FORCE CLOCK OFF | Max");
    EXPECT_TRUE(Off.RequestSync);
    EXPECT_FALSE(Off.OpenDrawer);
    // The list is read again, and nobody is left on it.
    ExpectBar(Run.Draw.Outcome, "NO USERS CLOCKED IN", "");

    // The shift was closed meanwhile: nothing to journal, nothing to send.
    const int32_t Again = ClockIn(11);
    // The second round answers the same way, but Max clocks himself out while the question is
    // open.
    TTillDayDialogs Late;
    Late.Clerk(Again).Confirm(true);
    Late.Meanwhile = [this] { ClockOut(11); };
    RunAction(maClockedInUsers, Late);
    ASSERT_EQ(Late.Drawn.size(), 1u);
    const TSaleOutcome &Closed = Late.Drawn[0].Outcome;
    // A shift already closed by the time the answer comes makes the step not done, with nothing
    // shown, journalled or synced.
    EXPECT_FALSE(Closed.Done);
    EXPECT_FALSE(Closed.HasBar);
    EXPECT_EQ(Closed.JournalEvent, "");
    EXPECT_FALSE(Closed.RequestSync);
}

TEST_F(TSaleTillDayTest, AReconciledZReadAsksItsCountsAndClosesTheTillInOneCall)
{
    Sale().TillDay().OpenTill(Cash(5000));
    OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    // Clears the completed bill that the cash payment left on show, so the register is empty when
    // the Z read runs.
    Sale().Tenders().ForgetCompletedBill();
    // With daily reconciliation the manager menu's Z read is the reconciled one.
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    // Makes the menu's Z read take the reconciled path.
    Preferences.DailyReconciliationEnabled = true;

    {
        SCOPED_TRACE("the figures not confirmed");
        TScriptedDialogs Dialogs;
        // The counts are entered, but the last confirmation is declined, so the till stays open
        // and nothing is printed.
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
        // The day's cash is 5000 float plus the 1000 sale, so 6000 is expected. Counting 6500
        // gives a variance of 500, and 5000 is kept as the next float.
        Dialogs.Confirm(true).Count(6500).Count(5000).Confirm(true);
        const TManagerActionRun Read =
            Sale().TillDay().RunManagerAction(maZRead, Preferences, Dialogs);
        // The fourth prompt is the confirmation of the figures, which is answered yes.
        ASSERT_EQ(Dialogs.Asked.size(), 4u);
        EXPECT_EQ(Dialogs.Asked[0], RECONCILED_Z_QUESTION);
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
        // A closed till redraws both the bill and the header.
        EXPECT_TRUE(Read.Draw.Bill);
        EXPECT_TRUE(Read.Draw.Header);
        EXPECT_FALSE(Sale().Staff().TillSessionOpen());
    }
    {
        SCOPED_TRACE("the till closed already: nothing is asked");
        TScriptedDialogs Dialogs;
        // No replies are scripted. A read that asked anything here would find no answer waiting.
        const TManagerActionRun Read =
            Sale().TillDay().RunManagerAction(maZRead, Preferences, Dialogs);
        ExpectBar(Read.Draw.Outcome, "TILL ALREADY CLOSED", "");
        EXPECT_FALSE(Read.PrintReconciledZ);
    }
}

TEST_F(TSaleTillDayTest, TheCountsAndQuestionsOfTheTillDaySayWhatHappensNext)
{
    const std::string Opening =
        "Count the starting till float and enter the total value for each denomination.";
    // Cancelling at the count leaves the till closed, so the opening can be asked again further
    // down.
    TTillDayDialogs First;
    First.Count(0).Cancelled();
    RunAction(maOpenTill, First);
    EXPECT_EQ(First.Asked, std::vector<std::string>{"Start Of Day Till Float"});
    // No day has closed yet, so the opening text does not mention a previous float.
    EXPECT_EQ(First.Texts, std::vector<std::string>{Opening});

    // The next opening names the float the closed day kept.
    OpenTill();
    TTillDayDialogs Closing;
    // The 6000 count is taken against a 5000 float with no sales. The 4000 entered as the next
    // float is what the next opening will name.
    Closing.Confirm(true).Count(6000).Count(4000).Confirm(true);
    RunAction(maZRead, Closing, true);
    ASSERT_EQ(Closing.Asked.size(), 4u);
    EXPECT_EQ(Closing.Asked[1], "End Of Day Drawer Count");
    EXPECT_EQ(Closing.Asked[2], "Float For Next Day");
    EXPECT_EQ(Closing.Texts,
              (std::vector<std::string>{"Count the cash currently in the drawer.",
                                        "Enter the complete next-day float. This may include "
                                        "cash added from outside the drawer."}));
    TTillDayDialogs Next;
    Next.Count(0).Cancelled();
    RunAction(maOpenTill, Next);
    EXPECT_EQ(Next.Asked, First.Asked);
    // The 4000 pence kept by the closed day appears as the previous float of 40.00, formatted in
    // GBP.
    EXPECT_EQ(Next.Texts, std::vector<std::string>{Opening + " The previous float was " +
                                                   Money(Amount(40.00), "GBP") + "."});

    // Both Z reads warn that the drawer opens; only the reconciled one closes the till.
    struct TQuestion {
        const char *Name;
        bool Reconciled;
        bool ClosesTill;
    };
    // Both questions are declined, so the till opened here stays open for the undo check below.
    OpenTill();
    for (const TQuestion &Question :
         {TQuestion{"standard", false, false}, TQuestion{"reconciled", true, true}}) {
        SCOPED_TRACE(Question.Name);
        TScriptedDialogs Dialogs;
        // Declining at the question stops each read before the drawer opens or anything is
        // counted.
        Dialogs.Confirm(false);
        RunAction(maZRead, Dialogs, Question.Reconciled);
        ASSERT_EQ(Dialogs.Asked.size(), 1u);
        const std::string &Text = Dialogs.Asked.front();
        EXPECT_EQ(Text, Question.Reconciled ? RECONCILED_Z_QUESTION : STANDARD_Z_QUESTION);
        EXPECT_NE(Text.find("\r\n\r\nThe enabled cash drawer will open"), std::string::npos)
            << Text;
        EXPECT_EQ(Text.find("the till will be closed for trading") != std::string::npos,
                  Question.ClosesTill);
    }
    TScriptedDialogs Undo;
    // Declining the undo leaves the till open.
    Undo.Confirm(false);
    RunAction(maCancelTillOpening, Undo);
    ASSERT_EQ(Undo.Asked.size(), 1u);
    EXPECT_EQ(Undo.Asked.front(), CANCEL_OPENING_QUESTION);
    EXPECT_NE(Undo.Asked.front().find("Close the till and count again?"), std::string::npos);
    EXPECT_TRUE(Sale().Staff().TillSessionOpen());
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
        // Static, so it is called without a session. Each kind of print has its own wording, which
        // says what was kept even though printing failed.
        const TSaleOutcome Outcome = TSaleTillDay::TillDayPrintFailed(Case.Print, "Paper out");
        EXPECT_FALSE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Outcome.Box, Case.Box);
        EXPECT_EQ(Outcome.BoxKind, sbWarning);
        EXPECT_EQ(Outcome.JournalEvent, "");
    }
    // The layout confirmation shows the saved layout's name as the bar value.
    ExpectBar(TSaleStaff::LayoutSaved("Drinks"), "LAYOUT SAVED", "Drinks");
}

TEST_F(TSaleTillDayTest, OnlyTheZReadsAndClockedInUsersAreOpenToAClockedOutManager)
{
    OpenTill();
    // A manager who must clock in and has not.
    SignOnClerk(Sale(), Store(),
                TClerkSpec{.Name = "Meg", .Type = "MANAGER", .Manager = true, .MustClockIn = true});
    // A manager who must clock in and has not is limited to end-of-day actions.
    ASSERT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);
    for (int Value = maNone; Value <= maClockedInUsers; ++Value) {
        const auto Action = static_cast<TManagerAction>(Value);
        SCOPED_TRACE(Value);
        const bool Allowed =
            Action == maZRead || Action == maReconciledZRead || Action == maClockedInUsers;
        TScriptedDialogs Dialogs;
        // Only the allowed actions get a reply to their first prompt. A refused action must ask
        // nothing, so it is given none.
        if (Allowed)
            CancelAtFirstQuestion(Action, true, Dialogs);
        const TManagerActionRun Run = RunAction(Action, Dialogs);
        // Nothing chosen is neither run nor refused.
        EXPECT_EQ(Run.Draw.Outcome.BarTitle == "END OF DAY ACCESS ONLY",
                  !Allowed && Action != maNone);
        // With no users clocked in, the clocked-in list is identified by its bar. The refused
        // actions map to maNone.
        EXPECT_EQ(ActionRun(Run, Dialogs), Allowed ? Action : maNone);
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
    // Each case gives the menu choice, the action expected to run and any refusal bar. A maZRead
    // chosen with reconciliation on runs as maReconciledZRead. A refund on a closed till is
    // refused only when reconciliation is on.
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
        // A manager with full access sets the till up; a clocked-out one takes over after.
        SignOnClerk(Sale(), Store(), TClerkSpec{.Name = "Sam", .Type = "MANAGER", .Manager = true});
        // The till state carries over from the previous case, so it is only changed when this case
        // needs the other state.
        if (Case.TillOpen != Sale().Staff().TillSessionOpen()) {
            if (Case.TillOpen)
                OpenTill();
            else
                UndoOpening();
        }
        // Meg signs on after the till has been set up, because a restricted manager could not open
        // the till or undo its opening.
        if (Case.Restricted)
            SignOnClerk(
                Sale(), Store(),
                TClerkSpec{.Name = "Meg", .Type = "MANAGER", .Manager = true, .MustClockIn = true});
        ASSERT_EQ(Sale().Clerk().RestrictedEndOfDayManager, Case.Restricted);
        TScriptedDialogs Dialogs;
        // The reply is scripted for the action expected to run, not the one chosen, because the
        // reconciled question comes from a maZRead choice.
        CancelAtFirstQuestion(Case.Run, Case.TillOpen, Dialogs);
        const TManagerActionRun Run = RunAction(Case.Chosen, Dialogs, Case.Reconciliation);
        EXPECT_EQ(ActionRun(Run, Dialogs), Case.Run);
        // A case with a refusal bar must have asked nothing and drawn no box.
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
    // Reconciliation is off, so the manager menu's Z read would be the standard one.
    const TAppPreferences Preferences = DayPreferences(false);

    SignOnClerk(Sale(), Store(), TClerkSpec{.Name = "Sam", .AllowRefunds = true});
    TScriptedDialogs NotAManager;
    // A clerk who is not a manager is refused before the choice is asked, even with refunds
    // allowed.
    const TManagerActionRun Refused = Sale().TillDay().PressManagerMenu(Preferences, NotAManager);
    EXPECT_EQ(Refused.Draw.Outcome.BarTitle, "MANAGER ACCESS REQUIRED");
    EXPECT_TRUE(NotAManager.Asked.empty());

    SignOnClerk(
        Sale(), Store(),
        TClerkSpec{.Name = "Meg", .Type = "MANAGER", .Manager = true, .AllowRefunds = true});
    TScriptedDialogs Closed;
    // Choosing nothing leaves the screen with nothing to open and turns no mode on.
    Closed.ManagerAction(maNone);
    EXPECT_EQ(Sale().TillDay().PressManagerMenu(Preferences, Closed).Next, mnNone);
    EXPECT_EQ(Closed.Asked, std::vector<std::string>{"manager action"});
    EXPECT_FALSE(Sale().Modes().Refund);

    TScriptedDialogs Reports;
    Reports.ManagerAction(maReports);
    // The reports are the only choice left to the screen, which it does through Next.
    EXPECT_EQ(Sale().TillDay().PressManagerMenu(Preferences, Reports).Next, mnReports);

    TScriptedDialogs Refund;
    Refund.ManagerAction(maRefund);
    const TManagerActionRun Run = Sale().TillDay().PressManagerMenu(Preferences, Refund);
    EXPECT_EQ(Run.Next, mnNone);
    EXPECT_TRUE(Sale().Modes().Refund);
    // The refund mode bar may be among the outcomes drawn during the call or may be the final
    // outcome, so both are checked.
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
    // This cash sale settles the bill, which puts it into the period.
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    ASSERT_EQ(Bill(Sold).Status, "PAID");
    // The till refuses to change its currency once it has traded; only a sale stored elsewhere
    // brings another into the period.
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='EUR';");
    // A bill left open stops the Z reads.
    const int32_t Open = Sale().CurrentBill().CreateBill();
    ClockedInShift(11, "Max");
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    // With this off, a clerk still clocked in stops the Z reads.
    Preferences.AllowZReadWhileClockedIn = false;
    // Each read through the manager menu; a refused one asks nothing.
    const auto Read = [&](TManagerAction AAction, bool AReconciled) {
        Preferences.DailyReconciliationEnabled = AReconciled;
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome =
            Sale().TillDay().RunManagerAction(AAction, Preferences, Dialogs).Draw.Outcome;
        // A refusal asks nothing, because no replies are scripted. Anything that was asked must
        // have ended in a finished outcome.
        EXPECT_TRUE(Outcome.Done || Dialogs.Asked.empty());
        return Outcome;
    };
    const auto XRead = [&] { return Read(maXRead, false); };
    const auto StandardZRead = [&] { return Read(maZRead, false); };
    const auto ReconciledZRead = [&] { return Read(maZRead, true); };

    const std::string Currency = "The current sales period is in EUR";
    const std::string Bills = "All bills must be closed before a Z read.";
    const std::string Clerks = "Every user in till group ";
    // Each read checks its guards in its own order. The X read and the reconciled read stop at the
    // foreign currency, while the standard Z read stops at the open bill first.
    ExpectRefused(XRead(), "CURRENCY CHECK FAILED", Currency);
    ExpectRefused(StandardZRead(), "CLOSE ALL BILLS BEFORE Z READ", Bills);
    ExpectRefused(ReconciledZRead(), "CURRENCY CHECK FAILED", Currency);

    // Puts the sale back into GBP, so the currency guard now passes.
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='GBP';");
    {
        // The X read is let through to show its figures.
        TScriptedDialogs Shown;
        Shown.Read();
        Preferences.DailyReconciliationEnabled = false;
        const TSaleOutcome Done =
            Sale().TillDay().RunManagerAction(maXRead, Preferences, Shown).Draw.Outcome;
        EXPECT_TRUE(Done.Done);
        EXPECT_EQ(Done.BarTitle, "X READ COMPLETE");
    }
    ExpectRefused(StandardZRead(), "CLOSE ALL BILLS BEFORE Z READ", Bills);
    // The reconciled read finds the till closed before it checks the bills.
    ExpectRefused(ReconciledZRead(), "TILL ALREADY CLOSED", "");

    // The till opens with no bill open; one is opened again after.
    const auto Cancel = [this](int32_t ABillId) {
        // The cancel goes through the store with a fixed clerk number and name.
        Store().Sales().CancelOpenBill(ABillId, 7, "Ann", "Opened by mistake");
    };
    // The till can only open with no bill open, so the first bill is cancelled before opening.
    Cancel(Open);
    OpenTill();
    const int32_t Reopened = Sale().CurrentBill().CreateBill();
    // With the till open, both reads now stop at the bill.
    ExpectRefused(StandardZRead(), "CLOSE ALL BILLS BEFORE Z READ", Bills);
    // The reconciled read says so in its box only.
    ExpectRefused(ReconciledZRead(), "", Bills);

    // The Z read let through to its question, which is declined.
    const auto ExpectAsked = [&](bool AReconciled) {
        Preferences.DailyReconciliationEnabled = AReconciled;
        TScriptedDialogs Asked;
        Asked.Confirm(false);
        const TSaleOutcome Outcome =
            Sale().TillDay().RunManagerAction(maZRead, Preferences, Asked).Draw.Outcome;
        EXPECT_TRUE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Asked.Asked.size(), 1u);
    };
    // With no bills left, the clerk still clocked in is the next guard.
    Cancel(Reopened);
    for (const bool Reconciled : {false, true}) {
        SCOPED_TRACE(Reconciled ? "reconciled" : "standard");
        ExpectRefused(Read(maZRead, Reconciled), "CLOCK OUT ALL USERS BEFORE Z READ", Clerks);
        // Allowing Z reads while clerks are clocked in lets each read reach its question. The
        // setting is turned off again afterwards.
        Preferences.AllowZReadWhileClockedIn = true;
        ExpectAsked(Reconciled);
        Preferences.AllowZReadWhileClockedIn = false;
    }

    // An administrator still clocked in is neither named nor holds the read up.
    AddActiveClerk(Store(), 12, "Ada", "ADMIN");
    ClockIn(12);
    const TSaleOutcome BothIn = StandardZRead();
    ExpectRefused(BothIn, "CLOCK OUT ALL USERS BEFORE Z READ", Clerks);
    EXPECT_NE(BothIn.Box.find("Currently clocked in: Max"), std::string::npos) << BothIn.Box;
    EXPECT_EQ(BothIn.Box.find("Ada"), std::string::npos) << BothIn.Box;
    // Once Max is out, only the administrator remains clocked in, and the standard read reaches
    // its question.
    ClockOut(11);
    ExpectAsked(false);
}

TEST_F(TSaleTillDayTest, ACashMovementAsksInTheWordsOfItsDirection)
{
    TScriptedDialogs NotOpen;
    // On a closed till the cash movement is refused before its count is asked.
    const TSaleOutcome Closed = RunAction(maCashIn, NotOpen).Draw.Outcome;
    EXPECT_FALSE(Closed.Done);
    ExpectBar(Closed, "TILL CLOSED", "OPEN TILL BEFORE CASH MOVEMENTS");
    EXPECT_TRUE(NotOpen.Asked.empty());

    OpenTill();
    struct TCase {
        TManagerAction Action;
        const char *CountTitle;
        const char *CountText;
        const char *ReasonTitle;
        const char *ReasonText;
    };
    for (const TCase &Case :
         {TCase{maCashIn, "Cash In", "Enter the cash being put into the drawer.", "Cash In Reason",
                "Reason for cash in:"},
          TCase{maCashOut, "Cash Out", "Enter the cash being taken from the drawer.",
                "Cash Out Reason", "Safe, bank, offsite or other reason:"}}) {
        SCOPED_TRACE(Case.CountTitle);
        // Declined at the reason: nothing is recorded.
        TTillDayDialogs Dialogs;
        // An amount of 100 is entered, then the reason prompt is cancelled. Nothing is recorded,
        // even though the count was taken.
        Dialogs.Count(100).Reason("").Cancelled();
        const TSaleOutcome Outcome = RunAction(Case.Action, Dialogs).Draw.Outcome;
        EXPECT_TRUE(Outcome.Done);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Dialogs.Asked, (std::vector<std::string>{Case.CountTitle, Case.ReasonTitle}));
        EXPECT_EQ(Dialogs.Texts, (std::vector<std::string>{Case.CountText, Case.ReasonText}));
    }
    // Both directions were cancelled at the reason, so the open drawer shows no movement either
    // way.
    EXPECT_EQ(Drawer().CashInPence, 0);
    EXPECT_EQ(Drawer().CashOutPence, 0);
}

TEST_F(TSaleTillDayTest, AClerkForcedOffTheClockIsNamedFromTheShiftsShown)
{
    const int32_t Max = ClockedInShift(11, "Max");
    const int32_t Zoe = ClockedInShift(12, "Zoe");
    // Different shift ids are needed so that an id matching neither of them can be made from their
    // sum.
    ASSERT_NE(Max, Zoe);
    TTillDayDialogs Dialogs;
    // A shift gone from the list meanwhile is not asked about: the list is offered again.
    Dialogs.Clerk(Max + Zoe + 1).Clerk(Zoe).Confirm(true).Clerk(0).Cancelled();
    // The made-up id, one more than the two ids added together, matches neither shift, so the list
    // is offered again. Zoe is then forced off, and a last reply of 0 cancels the list that is
    // offered after that.
    RunAction(maClockedInUsers, Dialogs);
    EXPECT_EQ(Dialogs.Asked,
              (std::vector<std::string>{"clocked-in clerk", "clocked-in clerk",
                                        "Force Zoe to clock off?", "clocked-in clerk"}));
    // Only one clerk was forced off, so only one bar shows.
    EXPECT_EQ(Dialogs.Bars(), std::vector<std::string>{"USER CLOCKED OFF|Zoe"});
    // Offered holds the last list only. After Zoe left, it held Max alone.
    ASSERT_EQ(Dialogs.Offered.size(), 1u);
    EXPECT_EQ(Dialogs.Offered.front().UserName, "Max");
}

TEST_F(TSaleTillDayTest, TheTillDayOpensMovesCashAndUndoesAWrongOpening)
{
    // One set of dialogs with no replies serves both refused actions. Neither of them asks
    // anything.
    TScriptedDialogs Closed;
    ExpectBar(RunAction(maCashIn, Closed).Draw.Outcome, "TILL CLOSED",
              "OPEN TILL BEFORE CASH MOVEMENTS");
    ExpectBar(RunAction(maCancelTillOpening, Closed).Draw.Outcome, "TILL ALREADY CLOSED", "");
    EXPECT_TRUE(Closed.Asked.empty());
    TScriptedDialogs Opening;
    // The float of 5000 pence opens the till and shows as 50.00.
    Opening.Count(5000);
    ExpectBar(RunAction(maOpenTill, Opening).Draw.Outcome, "TILL OPEN",
              Money(Amount(50.00), "GBP"));
    TScriptedDialogs Open;
    // A second opening is refused without asking, so no reply is needed.
    const TSaleOutcome Again = RunAction(maOpenTill, Open).Draw.Outcome;
    ExpectBar(Again, "TILL ALREADY OPEN", "");
    EXPECT_FALSE(Again.Done);
    EXPECT_TRUE(Open.Asked.empty());
    TScriptedDialogs Undo;
    Undo.Confirm(true);
    ExpectBar(RunAction(maCancelTillOpening, Undo).Draw.Outcome, "TILL CLOSED",
              "USE OPEN TILL TO START AGAIN");
    EXPECT_FALSE(Sale().Staff().TillSessionOpen());

    OpenTill();
    // With the till open, undoing the opening and moving cash are let through to their
    // questions.
    TScriptedDialogs Kept;
    Kept.Confirm(false);
    RunAction(maCancelTillOpening, Kept);
    EXPECT_EQ(Kept.Asked.size(), 1u);
    TScriptedDialogs Moves;
    // One queue serves both movements, and the replies are used in the order of the prompts: a
    // count and reason for the cash in, then for the cash out.
    Moves.Count(5000).Reason("Change").Count(5000).Reason("Bank");
    ExpectBar(RunAction(maCashIn, Moves).Draw.Outcome, "CASH IN RECORDED",
              Money(Amount(50.00), "GBP"));
    ExpectBar(RunAction(maCashOut, Moves).Draw.Outcome, "CASH OUT RECORDED",
              Money(Amount(50.00), "GBP"));
    EXPECT_EQ(Moves.Asked, (std::vector<std::string>{"Cash In", "Cash In Reason", "Cash Out",
                                                     "Cash Out Reason"}));
}

TEST_F(TSaleTillDayTest, AZReadWaitsForEveryBillToClose)
{
    // No bill has been started yet, so the read passes the bill guard and reaches its question.
    OpenTill();
    // With no bill open the read goes on to its question.
    TScriptedDialogs NoneOpen;
    NoneOpen.Confirm(false);
    EXPECT_TRUE(RunAction(maZRead, NoneOpen).Draw.Outcome.Done);
    EXPECT_EQ(NoneOpen.Asked.size(), 1u);
    // A new bill left open now stops the read.
    NewBill();
    // The standard read names it on the bar too; the reconciled one in its box only.
    for (const bool Bar : {true, false}) {
        TScriptedDialogs Dialogs;
        // Bar true runs the standard read and bar false runs the reconciled one, which names the
        // open bill in its box only.
        const TSaleOutcome Outcome = RunAction(maZRead, Dialogs, !Bar).Draw.Outcome;
        EXPECT_FALSE(Outcome.Done);
        EXPECT_EQ(Outcome.HasBar, Bar);
        EXPECT_EQ(Outcome.BarTitle, Bar ? "CLOSE ALL BILLS BEFORE Z READ" : "");
        EXPECT_EQ(Outcome.Box, "All bills must be closed before a Z read.");
        EXPECT_TRUE(Outcome.BoxFirst);
        EXPECT_TRUE(Dialogs.Asked.empty());
    }
}

TEST_F(TSaleTillDayTest, TheReadsCountThePeriodAndTheClockedInClerksAreListed)
{
    // The sale is taken without opening the till. The X read, with reconciliation off, still
    // counts it.
    OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    TTillDayDialogs XRead;
    XRead.Read();
    RunAction(maXRead, XRead);
    ASSERT_EQ(XRead.Reads.size(), 1u);
    // The single cash sale is the period's only transaction, for 10.00.
    EXPECT_EQ(XRead.Reads.front().TransactionCount, 1);
    EXPECT_EQ(XRead.Reads.front().CashTotal, Amount(10.00));

    const int32_t Group = Store().Core().LoadPreferences().TillGroupNumber;
    TScriptedDialogs NobodyIn;
    const TSaleOutcome Nobody = RunAction(maClockedInUsers, NobodyIn).Draw.Outcome;
    EXPECT_FALSE(Nobody.Done);
    ExpectBar(Nobody, "NO USERS CLOCKED IN", "");
    // The box names the till group from the stored preferences.
    EXPECT_EQ(Nobody.Box, "No users are clocked in for till group " + std::to_string(Group) + ".");
    EXPECT_EQ(Nobody.BoxKind, sbInformation);
    EXPECT_TRUE(Nobody.BoxFirst);
    // Nobody is offered, and so nobody is asked about.
    EXPECT_TRUE(NobodyIn.Asked.empty());

    ClockedInShift(11, "Max");
    TTillDayDialogs Listed;
    // Cancelling the list still counts as done, and the one shift is offered.
    Listed.Clerk(0).Cancelled();
    EXPECT_TRUE(RunAction(maClockedInUsers, Listed).Draw.Outcome.Done);
    ASSERT_EQ(Listed.Offered.size(), 1u);
    EXPECT_EQ(Listed.Offered.front().UserName, "Max");
}

TEST_F(TSaleTillDayTest, TheCopyReceiptIsTheLatestCompletedBillAndIsJournalled)
{
    TScriptedDialogs NothingPrinted;
    // With no completed bill, nothing is sent to the printer.
    const TSaleOutcome None = Sale().TillDay().PrintPreviousReceipt(NothingPrinted).Outcome;
    EXPECT_TRUE(NothingPrinted.Copied.empty());
    EXPECT_FALSE(None.Done);
    ExpectBar(None, "NO PREVIOUS RECEIPT", "");
    EXPECT_EQ(None.Box, "There is no completed receipt to print.");
    EXPECT_EQ(None.BoxKind, sbInformation);
    EXPECT_TRUE(None.BoxFirst);

    // A bill of the day before: the bill numbers run on, the display numbers start again
    // each business day.
    FClock.Now = {2024, 3, 4, 10, 0, 0, 0, 1};
    // This bill is made on the first day, so it takes the first bill number.
    NewBill();
    FClock.Now = {2024, 3, 5, 10, 0, 0, 0, 2};
    // Completed on the second day, this bill gets bill number 2 but display number 1, because
    // display numbers start again each day.
    const int32_t BillId = OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(12.00), "CASH").Stage,
              tsSettled);
    // A bill still open is not a receipt.
    OpenBill(3.00);
    TScriptedDialogs Dialogs;
    const TSaleDraw Copy = Sale().TillDay().PrintPreviousReceipt(Dialogs);
    ASSERT_TRUE(Copy.Outcome.Done);
    ASSERT_EQ(Dialogs.Copied.size(), 1u);
    // The copy holds the whole bill: its one line and the 12.00 tendered.
    const TPreviousReceipt Receipt = Dialogs.Copied.front();
    EXPECT_EQ(Receipt.BillId, BillId);
    EXPECT_EQ(Receipt.Summary.Id, BillId);
    EXPECT_EQ(Receipt.Lines.size(), 1u);
    ASSERT_EQ(Receipt.Tenders.size(), 1u);
    EXPECT_EQ(Receipt.Tenders.front().Amount, Amount(12.00));
    // A copy the printer did not take is not journalled.
    TScriptedDialogs Jammed;
    // Setting an error makes the copy print fail with that message, and the failure wording
    // includes it.
    Jammed.CopyError = "paper out";
    const TSaleOutcome NotPrinted = Sale().TillDay().PrintPreviousReceipt(Jammed).Outcome;
    EXPECT_FALSE(NotPrinted.Done);
    EXPECT_EQ(NotPrinted.Box, "The previous receipt could not be printed: paper out");
    EXPECT_TRUE(NotPrinted.JournalEvent.empty());

    // The copy names the bill as the clerk saw it: by its display number, and a row stored
    // without one (only stored bytes can say so) by its bill number.
    EXPECT_EQ(Receipt.Summary.DisplayBillNo, 1);
    EXPECT_EQ(Receipt.Summary.BillNo, 2);
    ExpectBar(Copy.Outcome, "COPY RECEIPT PRINTED", "BILL 1");
    EXPECT_EQ(Copy.Outcome.JournalEvent, "PRINT PREVIOUS RECEIPT | Bill 1");
    // Clears the stored display number, so the copy falls back to bill number 2.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET display_bill_no=0 WHERE id=:p1;", {BillId});
    TScriptedDialogs Numberless;
    const TSaleOutcome Printed = Sale().TillDay().PrintPreviousReceipt(Numberless).Outcome;
    ExpectBar(Printed, "COPY RECEIPT PRINTED", "BILL 2");
    EXPECT_EQ(Printed.JournalEvent, "PRINT PREVIOUS RECEIPT | Bill 2");
}
