// The sale session's last rules of the till day, the configuration menu and the footer on a
// store alone: what each till-day step sets off, the prompts of its counts, the movement a cash
// key records, what an editor's save brings up to date and the card reader's footer line.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uScriptedDialogs.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {
using TJson = nlohmann::ordered_json;

class TSaleDayKeysTest : public TAnnsSessionTest {
protected:
    static TCashCount Cash(int64_t APence)
    {
        TCashCount Count;
        Count.AmountsPence[0] = APence;
        return Count;
    }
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
};

} // namespace

TEST_F(TSaleDayKeysTest, EachTillDayStepOpensTheDrawerAndAsksForASyncAsItNeeds)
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

TEST_F(TSaleDayKeysTest, OnlyTheCashKeysRecordAMovementEachInItsOwnDirection)
{
    for (int Value = maNone; Value <= maClockedInUsers; ++Value) {
        const auto Action = static_cast<TManagerAction>(Value);
        SCOPED_TRACE(Value);
        const std::string Type = TSaleTillDay::CashMovementType(Action);
        EXPECT_EQ(Type.empty(), Action != maCashIn && Action != maCashOut);
        EXPECT_EQ(TSaleTillDay::IsCashIn(Type), Action == maCashIn);
    }
}

TEST_F(TSaleDayKeysTest, ClosingTheTillReleasesTheLastBillOnTheRegister)
{
    Sale().TillDay().OpenTill(Cash(5000));
    // The day's last bill, cancelled but still on the register.
    const int32_t BillId = OpenBill(10.00);
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='CANCELLED' WHERE id=:p1;", {BillId});
    Sale().CurrentBill().HoldRegister();
    TSaleArrange(Sale()).Bill().CompletedDisplayNo = 12;
    TSaleArrange(Sale()).Bill().CompletedChange = Amount(2.50);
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

TEST_F(TSaleDayKeysTest, AClerkForcedOffIsJournalledThenSyncedOnlyWhenTheStoreDidIt)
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

TEST_F(TSaleDayKeysTest, AReconciledZReadAsksItsCountsAndClosesTheTillInOneCall)
{
    Sale().TillDay().OpenTill(Cash(5000));
    OpenBill(10.00);
    ASSERT_EQ(Sale().Tenders().ApplyTender("TENDER_CASH", "Cash", Amount(10.00), "CASH").Stage,
              tsSettled);
    Sale().Tenders().ForgetCompletedBill();
    const TAppPreferences Preferences = Store().Core().LoadPreferences();

    {
        SCOPED_TRACE("the figures not confirmed");
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(true).Count(6000).Count(5000).Confirm(false);
        const TReconciledZRead Read = Sale().TillDay().ReconciledZRead(Preferences, Dialogs);
        EXPECT_FALSE(Read.Print);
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
        const TReconciledZRead Read = Sale().TillDay().ReconciledZRead(Preferences, Dialogs);
        ASSERT_EQ(Dialogs.Asked.size(), 4u);
        EXPECT_EQ(Dialogs.Asked[0], TSaleTillDay::ReconciledZReadQuestion());
        EXPECT_EQ(Dialogs.Asked[1], "End Of Day Drawer Count");
        EXPECT_EQ(Dialogs.Asked[2], "Float For Next Day");
        EXPECT_TRUE(Read.Print);
        EXPECT_EQ(Read.Summary.Session.ExpectedCashPence, 6000);
        EXPECT_EQ(Read.Summary.Session.ClosingCountPence, 6500);
        EXPECT_EQ(Read.Summary.Session.VariancePence, 500);
        EXPECT_EQ(Read.Summary.Session.RetainedFloatPence, 5000);
        ExpectBar(Read.Draw.Outcome, "Z READ COMPLETE", "TILL CLOSED");
        EXPECT_TRUE(Read.Draw.Outcome.RequestSync);
        EXPECT_TRUE(Read.Draw.Bill);
        EXPECT_TRUE(Read.Draw.Header);
        EXPECT_FALSE(Sale().Staff().TillSessionOpen());
    }
    {
        SCOPED_TRACE("the till closed already: nothing is asked");
        TScriptedDialogs Dialogs;
        const TReconciledZRead Read = Sale().TillDay().ReconciledZRead(Preferences, Dialogs);
        ExpectBar(Read.Draw.Outcome, "TILL ALREADY CLOSED", "");
        EXPECT_FALSE(Read.Print);
    }
}

TEST_F(TSaleDayKeysTest, TheCountsAndQuestionsOfTheTillDaySayWhatHappensNext)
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

TEST_F(TSaleDayKeysTest, AnEditorsSaveBringsUpToDateWhatItTouched)
{
    struct TCase {
        TEditorKind Editor;
        bool DefaultPage;
        bool ReloadPage;
        bool ReloadBill;
        bool CardFooter;
        bool Sync;
        const char *Title;
    };
    const TCase Cases[] = {
        {ekPreferences, false, false, true, false, true, "PREFERENCES SAVED"},
        {ekClerks, false, false, false, false, false, "CLERKS UPDATED"},
        {ekRefundReasons, false, false, false, false, false, "REFUND REASONS SAVED"},
        {ekOrderLocations, false, false, false, false, false, "ORDER LOCATIONS SAVED"},
        {ekMenuLevels, true, true, false, false, false, "MENU LEVELS SAVED"},
        {ekStockIn, false, true, true, false, false, "STOCK IN COMMITTED"},
        {ekWaste, false, true, true, false, false, "WASTE COMMITTED"},
        {ekTransferStock, false, true, true, false, false, "TRANSFER COMMITTED"},
        {ekTransferLocations, false, false, false, false, false, "TRANSFER LOCATIONS SAVED"},
        {ekPlus, false, true, true, false, false, "PLUS UPDATED"},
        {ekAddOns, false, true, true, false, true, "ADDONS UPDATED"},
        {ekOptionItems, false, true, true, false, true, "OPTION ITEMS UPDATED"},
        {ekOptionMenus, false, true, true, false, true, "OPTION MENUS UPDATED"},
        {ekReceiptSettings, false, false, false, false, false, "RECEIPT SETTINGS SAVED"},
        {ekTestReceiptPrinter, false, false, false, false, false, "TEST RECEIPT PRINTED"},
        {ekCardPayments, false, false, false, true, true, "CARD PAYMENT SETTINGS SAVED"},
        {ekKitchenPrinters, false, false, false, false, false, "KITCHEN PRINTERS SAVED"},
    };
    ASSERT_EQ(std::size(Cases), static_cast<size_t>(ekKitchenPrinters) + 1);
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        const TEditorSaved Saved = TSaleStaff::EditorSaved(Case.Editor);
        EXPECT_EQ(Saved.DefaultPage, Case.DefaultPage);
        EXPECT_EQ(Saved.ReloadPage, Case.ReloadPage);
        EXPECT_EQ(Saved.ReloadBill, Case.ReloadBill);
        EXPECT_EQ(Saved.CardFooter, Case.CardFooter);
        EXPECT_EQ(Saved.Outcome.RequestSync, Case.Sync);
        EXPECT_FALSE(Saved.Outcome.OpenDrawer);
        EXPECT_TRUE(Saved.Outcome.Done);
        ExpectBar(Saved.Outcome, Case.Title, "");
        EXPECT_EQ(Saved.Outcome.Box, "");
    }
}

TEST_F(TSaleDayKeysTest, TheFooterNamesTheActiveProviderAndWhetherItWorksHere)
{
    struct TCase {
        TCardProvider Provider;
        const char *Code;
        const char *Line;
    };
    for (const TCase &Case : {
             TCase{cpExternalTerminal, "EXTERNAL", "CARD READER: EXTERNAL TERMINAL"},
             TCase{cpCardReader, "SUMUP", "CARD READER: SUMUP"},
             TCase{cpIntegrated, "WORLDPAY", "CARD READER: WORLDPAY (CONNECTOR UNAVAILABLE)"},
             TCase{cpPlanned, "DOJO", "CARD READER: DOJO (PLANNED)"},
             TCase{cpPlanned, "BARCLAYCARD", "CARD READER: BARCLAYCARD (PLANNED)"},
             TCase{cpUnsupported, "", "CARD READER: UNSUPPORTED PROVIDER"},
         }) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(TSaleCardPayments::CardProviderFooter(Case.Provider, Case.Code), Case.Line);
    }
    EXPECT_EQ(TSaleCardPayments::CardProviderUnreadableFooter(),
              "CARD READER: SETTINGS UNAVAILABLE");
}

TEST_F(TSaleDayKeysTest, AFailedPrintSaysWhatStaysDoneAndWhy)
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
