// The clerk in the sale session, with no screen: signing on and off, the sign-on key and the
// sign-offs without a key, the compulsory clock-in and the clocked-out manager, training mode
// over a live bill, the clock-in/out key, the trading keys that need an open till, the
// managers' keys, a clerk taking up the till and what an editor's save brings up to date.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"
#include "uStaffStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class TSaleClerkTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        FClock.Now.Year = 2024;
        FClock.Now.Month = 3;
        FClock.Now.Day = 5;
        FClock.Now.Hour = 10;
        FSale = std::make_unique<TSaleSession>(Store());
    }
    void TearDown() override
    {
        FSale.reset();
        TClockedSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    int32_t AddClerk(int32_t ANumber, const std::string &AName, const std::string &AType,
                     const std::function<void(TPosUser &)> &AChange = {})
    {
        return AddActiveClerk(Store(), ANumber, AName, AType, AChange);
    }
    TSaleOutcome SignOn(int32_t AUserId, int32_t ANumber, const std::string &AName,
                        bool AManager = false)
    {
        return Sale().Staff().SignOn(TSignOnAnswer{AUserId, ANumber, AName, AManager}, 1);
    }
    std::string Journal() { return ReadFileText(FDir->Path() + "sales/2024-03-05.txt"); }

    std::unique_ptr<TSaleSession> FSale;
};

// Ann signed on, with a latte to sell.
class TSaleStaffSessionTest : public TAnnsSessionTest {
protected:
    // A bill of one latte, current and read.
    int32_t OpenBill() { return TAnnsSessionTest::OpenBill(3.00); }
};

} // namespace

TEST_F(TSaleClerkTest, SigningOnReadsTheClerksRightsAndWritesTheJournal)
{
    const int32_t AnnId = AddClerk(11, "Ann", " supervisor ", [](TPosUser &AUser) {
        AUser.AllowRefunds = true;
        AUser.AllowNoSale = true;
    });
    const int32_t BobId = AddClerk(12, "Bob", "");
    EXPECT_EQ(Sale().Staff().UserTypeOf(AnnId), "SUPERVISOR");
    EXPECT_EQ(Sale().Staff().UserTypeOf(AnnId + 99), "STANDARD");
    EXPECT_EQ(Sale().Staff().UserTypeOf(0), "STANDARD");
    EXPECT_TRUE(Sale().Staff().UserAllowsRefunds(AnnId));
    EXPECT_FALSE(Sale().Staff().UserAllowsNoSale(BobId));

    const TSaleOutcome Welcome = SignOn(AnnId, 11, "Ann");
    EXPECT_TRUE(Welcome.Done);
    EXPECT_TRUE(Welcome.ClerkChanged);
    EXPECT_FALSE(Welcome.DetachTradingView);
    ExpectBar(Welcome, "WELCOME Ann", "");
    // The sign-on line is the screen's to write, once it shows the new clerk.
    EXPECT_EQ(Welcome.JournalEvent, "SIGN ON");
    const TClerkSession &Clerk = Sale().Clerk();
    EXPECT_EQ(Clerk.UserId, AnnId);
    EXPECT_EQ(Clerk.UserNumber, 11);
    EXPECT_EQ(Clerk.UserType, "SUPERVISOR");
    EXPECT_TRUE(Clerk.AllowRefunds);
    EXPECT_TRUE(Clerk.AllowNoSale);

    // Another clerk takes over: the outgoing one signs off first, under their own name.
    ExpectBar(SignOn(BobId, 12, "Bob"), "WELCOME Bob", "");
    EXPECT_NE(Journal().find("SIGN OFF"), std::string::npos);
    EXPECT_NE(Journal().find("Ann"), std::string::npos);
    EXPECT_FALSE(Sale().Clerk().AllowRefunds);

    const TSaleOutcome Off = Sale().Staff().SignOff();
    EXPECT_TRUE(Off.Done);
    EXPECT_TRUE(Off.ClerkChanged);
    EXPECT_FALSE(Off.HasBar);
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_FALSE(Sale().Staff().SignOff().Done);
}

TEST_F(TSaleClerkTest, ZeroOnTheKeypadSignsOffUnlessABillIsOpen)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    EXPECT_FALSE(Sale().Staff().SignOffWithKeypad().Done);
    SignOn(AnnId, 11, "Ann");
    Sale().Entry().KeyIn("5");
    EXPECT_FALSE(Sale().Staff().SignOffWithKeypad().Done);
    EXPECT_EQ(Sale().Keypad().Text(), "5");

    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("0");
    Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
    const TSaleOutcome Open = Sale().Staff().SignOffWithKeypad();
    EXPECT_TRUE(Open.Done);
    ExpectBar(Open, "ORDER STILL OPEN", "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
    EXPECT_TRUE(Sale().Keypad().Empty());
    EXPECT_TRUE(Sale().SignedOn());

    Sale().CurrentBill().ForgetBill();
    Sale().Entry().KeyIn("0");
    const TSaleOutcome Off = Sale().Staff().SignOffWithKeypad();
    ExpectBar(Off, "CLERK SIGNED OFF", "");
    EXPECT_TRUE(Off.ClerkChanged);
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleClerkTest, TheCompulsoryClockInStopsAClerkAndRestrictsAManager)
{
    const auto MustClockIn = [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; };
    const int32_t AnnId = AddClerk(11, "Ann", "", MustClockIn);
    const int32_t MaxId = AddClerk(12, "Max", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.IsManager = true;
    });

    const TSaleOutcome Refused = SignOn(AnnId, 11, "Ann");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "CLOCK IN REQUIRED", "Ann");
    EXPECT_TRUE(Refused.BoxFirst);
    EXPECT_EQ(Refused.BoxKind, sbWarning);
    EXPECT_EQ(Refused.Box, "Ann must clock in before using this till.\r\n\r\n"
                           "Use the Clock In/Out button, then sign on.");
    EXPECT_FALSE(Sale().SignedOn());

    const TSaleOutcome Restricted = SignOn(MaxId, 12, "Max", true);
    EXPECT_TRUE(Restricted.Done);
    EXPECT_TRUE(Restricted.DetachTradingView);
    ExpectBar(Restricted, "END OF DAY ACCESS ONLY", "Max");
    EXPECT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);

    // The guard keeps him restricted while clocked out, and frees him once clocked in.
    const TSaleOutcome StillOut = Sale().Staff().CheckSignedOnClerk(1);
    EXPECT_FALSE(StillOut.Done);
    EXPECT_TRUE(StillOut.DetachTradingView);
    ExpectBar(StillOut, "END OF DAY ACCESS ONLY", "Max");
    EXPECT_EQ(StillOut.Box, "Max is clocked out and cannot use normal till functions.\r\n\r\n"
                            "Manager > Clocked In Users and Z Read remain available so the end "
                            "of day can be completed.");
    ExpectBar(Sale().Staff().ToggleAttendance(" 12 "), "MAX CLOCKED IN", "");
    EXPECT_TRUE(Sale().Staff().CheckSignedOnClerk(1).Done);
    EXPECT_FALSE(Sale().Clerk().RestrictedEndOfDayManager);

    // A clerk whose clock-in lapses is signed off by the guard.
    ExpectBar(Sale().Staff().ToggleAttendance("11"), "ANN CLOCKED IN", "");
    ASSERT_TRUE(SignOn(AnnId, 11, "Ann").Done);
    const TSaleOutcome Out = Sale().Staff().ToggleAttendance("11");
    ExpectBar(Out, "ANN CLOCKED OUT", "");
    EXPECT_EQ(Out.JournalEvent, "CLOCK OUT | Ann");
    const TSaleOutcome Lapsed = Sale().Staff().CheckSignedOnClerk(1);
    EXPECT_FALSE(Lapsed.Done);
    EXPECT_TRUE(Lapsed.ClerkChanged);
    ExpectBar(Lapsed, "CLOCK IN REQUIRED", "Ann");
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleClerkTest, ARestrictedManagerNoLongerActiveIsSignedOff)
{
    const int32_t MaxId = AddClerk(12, "Max", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.IsManager = true;
    });
    ASSERT_TRUE(SignOn(MaxId, 12, "Max", true).Done);
    TPosUser Max;
    for (const TPosUser &User : Store().Staff().LoadUsers())
        if (User.Id == MaxId)
            Max = User;
    EXPECT_TRUE(Sale().Staff().ManagerStillValid());
    Max.IsActive = false;
    Store().Staff().SaveUser(Max);
    EXPECT_FALSE(Sale().Staff().ManagerStillValid());
    const TSaleOutcome Outcome = Sale().Staff().CheckSignedOnClerk(1);
    EXPECT_FALSE(Outcome.Done);
    ExpectBar(Outcome, "MANAGER SIGN ON REQUIRED", "");
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_FALSE(Sale().Clerk().RestrictedEndOfDayManager);
}

TEST_F(TSaleClerkTest, ATraineeTakesNoLiveOrderAndLeavesNoTrainingBill)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    const int32_t TimId = AddClerk(13, "Tim", "Trainee");
    SignOn(AnnId, 11, "Ann");
    const int32_t LiveBillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(LiveBillId);
    Add(LiveBillId, AddProduct(Item("Latte")), 1);

    const TSaleOutcome Refused = SignOn(TimId, 13, "Tim");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "LIVE ORDER STILL OPEN", "");
    EXPECT_EQ(Refused.Box, "Complete, cancel or store the live order before signing on a trainee.");
    EXPECT_EQ(Sale().Clerk().UserId, AnnId);

    // An empty live bill is closed for the trainee, who starts afresh.
    const int32_t EmptyBillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(EmptyBillId);
    Sale().Entry().KeyIn("4");
    const TSaleOutcome Training = SignOn(TimId, 13, "Tim");
    ExpectBar(Training, "WELCOME Tim", "TRAINING MODE");
    EXPECT_TRUE(Sale().Staff().ClerkIsTrainee());
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Keypad().Text(), "4");
    EXPECT_NE(Bill(EmptyBillId).Status, "OPEN");

    // The trainee's bill goes when the next clerk signs on.
    const int32_t TrainingBillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(TrainingBillId);
    SignOn(AnnId, 11, "Ann");
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {TrainingBillId}), 0);
    EXPECT_EQ(Bill(LiveBillId).Status, "OPEN");
}

TEST_F(TSaleClerkTest, TheClockKeyReadsAWholeClerkNumber)
{
    AddClerk(11, "Ann", "");
    struct TCase {
        const char *Typed;
        const char *BarTitle;
        TSaleBoxKind Kind;
        const char *Box;
    };
    for (const TCase &Case :
         {TCase{"", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"0", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"-11", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"1.5", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"99", "CLERK NOT FOUND", sbError, "Clerk number not found or inactive."}}) {
        const TSaleOutcome Outcome = Sale().Staff().ToggleAttendance(Case.Typed);
        EXPECT_FALSE(Outcome.Done) << Case.Typed;
        ExpectBar(Outcome, Case.BarTitle, "");
        EXPECT_EQ(Outcome.BoxKind, Case.Kind) << Case.Typed;
        EXPECT_EQ(Outcome.Box, Case.Box) << Case.Typed;
        EXPECT_TRUE(Outcome.BoxFirst);
        EXPECT_FALSE(Outcome.RequestSync) << Case.Typed;
    }
    const TSaleOutcome In = Sale().Staff().ToggleAttendance(" 11");
    EXPECT_TRUE(In.Done);
    EXPECT_TRUE(In.RequestSync);
    EXPECT_EQ(In.JournalEvent, "CLOCK IN | Ann");
}

TEST_F(TSaleClerkTest, TheClockKeyAsksForTheClerkNumberWithNobodySignedOn)
{
    AddClerk(11, "Ann", "");
    TScriptedDialogs Dialogs;
    Dialogs.Number("").Cancelled().Number("11").Number("11");
    const TSaleDraw Cancelled = Sale().Staff().PressClockInOut(Dialogs);
    EXPECT_FALSE(Cancelled.Outcome.HasBar);
    EXPECT_TRUE(Cancelled.Outcome.JournalEvent.empty());
    const TSaleDraw In = Sale().Staff().PressClockInOut(Dialogs);
    ExpectBar(In.Outcome, "ANN CLOCKED IN", "");
    EXPECT_TRUE(In.Outcome.RequestSync);
    EXPECT_EQ(In.Outcome.JournalEvent, "CLOCK IN | Ann");
    const TSaleDraw Out = Sale().Staff().PressClockInOut(Dialogs);
    ExpectBar(Out.Outcome, "ANN CLOCKED OUT", "");
    EXPECT_EQ(Dialogs.Asked, std::vector<std::string>(3, "Clock In/Out"));
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleClerkTest, TradingKeysNeedAnOpenTillOutsideThePriceQuery)
{
    struct TCase {
        const char *Code;
        bool Needs;
    };
    for (const TCase &Case :
         {TCase{"NEW_BILL", true}, TCase{" cash_off ", true}, TCase{"REFUND", true},
          TCase{"DISCOUNT:10", true}, TCase{"QUICK_20", true}, TCase{"KEY_5", true},
          TCase{"CLOCK_IN_OUT", false}, TCase{"PRICE_QUERY", false}, TCase{"HOME", false},
          TCase{"MANAGER_MENU", false}, TCase{"PLU_LOOKUP", false}})
        EXPECT_EQ(Sale().Staff().FunctionNeedsOpenTill(Case.Code), Case.Needs) << Case.Code;
    Sale().Entry().StartPriceQuery();
    EXPECT_FALSE(Sale().Staff().FunctionNeedsOpenTill("NEW_BILL"));
    EXPECT_FALSE(Sale().Staff().TillSessionOpen());
}

TEST_F(TSaleClerkTest, TheOpenTillGuardFollowsDailyReconciliation)
{
    EXPECT_TRUE(Sale().Staff().RequireOpenTill(false).Done);
    const TSaleOutcome Closed = Sale().Staff().RequireOpenTill(true);
    EXPECT_FALSE(Closed.Done);
    ExpectBar(Closed, "TILL CLOSED", "MANAGER MENU > OPEN TILL");
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO cash_reconciliation_sessions (status) VALUES ('OPEN');");
    EXPECT_TRUE(Sale().Staff().RequireOpenTill(true).Done);
}

TEST_F(TSaleClerkTest, IdleSignOffFollowsTheSettingAndTheSale)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    struct TCase {
        const char *Name;
        int32_t Seconds;
        uint32_t IdleMs;
        bool WithBill;
        bool RefundMode;
        bool SignedOff;
    };
    // Milliseconds are counted past 32 bits: a setting of days is never cut short.
    const TCase Cases[] = {
        {"a setting below 0 never signs off", -5, 10000000, false, false, false},
        {"a setting of 50 days", 4320000, 0xFFFFFFFFu, false, false, false},
        {"one millisecond short", 45, 44999, false, false, false},
        {"at the setting", 45, 45000, false, false, true},
        {"with a bill on screen", 45, 90000, true, false, false},
        {"in refund mode", 45, 90000, false, true, false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SignOn(AnnId, 11, "Ann");
        if (Case.WithBill)
            Sale().CurrentBill().OpenNewBill();
        Sale().Entry().SetRefundMode(Case.RefundMode);
        EXPECT_EQ(Sale().Staff().IdleSignOffWatched(), !Case.WithBill && !Case.RefundMode);
        const TSaleOutcome Outcome = Sale().Staff().IdleSignOff(Case.Seconds, Case.IdleMs);
        EXPECT_EQ(Outcome.Done, Case.SignedOff);
        EXPECT_EQ(Sale().SignedOn(), !Case.SignedOff);
        if (Case.SignedOff) {
            ExpectBar(Outcome, "CLERK SIGNED OFF", "45 SECONDS WITHOUT ACTIVITY");
            EXPECT_TRUE(Outcome.ClerkChanged);
            EXPECT_NE(Journal().find("SIGN OFF  |  CLERK Ann"), std::string::npos);
        } else {
            EXPECT_FALSE(Outcome.HasBar);
        }
        Sale().Entry().SetRefundMode(false);
        Sale().CurrentBill().ForgetBill();
    }
    // Nobody to sign off.
    Sale().Staff().SignOff();
    EXPECT_FALSE(Sale().Staff().IdleSignOffWatched());
    EXPECT_FALSE(Sale().Staff().IdleSignOff(30, 90000).Done);
}

TEST_F(TSaleClerkTest, SignOffAfterOrderFollowsThePreference)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    EXPECT_FALSE(Sale().Staff().SignOffAfterOrder(true).Done);
    SignOn(AnnId, 11, "Ann");
    EXPECT_FALSE(Sale().Staff().SignOffAfterOrder(false).Done);
    EXPECT_TRUE(Sale().SignedOn());
    const TSaleOutcome Outcome = Sale().Staff().SignOffAfterOrder(true);
    EXPECT_TRUE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleClerkTest, ReloadingTheClerkReadsTheEditedRecordOrSignsOff)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    SignOn(AnnId, 11, "Ann");
    Sale().CurrentBill().SelectLine(4, 0);
    Store().Sql().ExecSQL(
        TDbKind::dbUsers,
        "UPDATE users SET display_name='Annie', user_type='TRAINEE', allow_refunds=1 "
        "WHERE id=:p1;",
        {AnnId});
    EXPECT_TRUE(Sale().Staff().ReloadClerk());
    EXPECT_EQ(Sale().Clerk().UserName, "Annie");
    EXPECT_EQ(Sale().Clerk().UserType, "TRAINEE");
    EXPECT_TRUE(Sale().Clerk().AllowRefunds);
    EXPECT_EQ(Sale().Register().SelectedLineId, 4);

    Store().Sql().ExecSQL(TDbKind::dbUsers, "UPDATE users SET is_active=0 WHERE id=:p1;", {AnnId});
    EXPECT_FALSE(Sale().Staff().ReloadClerk());
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    // No journal line: the clerk record said nothing more.
    EXPECT_EQ(Journal().find("SIGN OFF"), std::string::npos);
}

TEST_F(TSaleClerkTest, HeaderNamesTheClerkAndTheBill)
{
    struct TCase {
        int32_t UserId;
        const char *UserType;
        int32_t BillId;
        const char *Customer;
        const char *Table;
        const char *Order;
        int32_t DisplayNo;
        const char *Clerk;
        const char *Register;
    };
    const TCase Cases[] = {
        {0, "", 0, "", "", "", 0, "Clerk not signed on", "No bill"},
        {3, "STANDARD", 5, " Ann ", " T4 ", "", 12, "Clerk Sam", "T4 | Ann"},
        {3, "TRAINEE", 5, "Ann", "", "", 12, "Clerk Sam (TRAINING)", "Ann"},
        {3, "MANAGER", 5, "", "T4", " W-991 ", 12, "Clerk Sam", "Order W-991"},
        {3, "ADMIN", 5, "  ", "T4", "", 12, "Clerk Sam", "Bill 12"},
        {3, "ADMIN", 5, "", "", "", 0, "Clerk Sam", "Bill 77"},
    };
    for (const TCase &Case : Cases) {
        TSaleArrange(Sale()).Clerk().UserId = Case.UserId;
        TSaleArrange(Sale()).Clerk().UserName = Case.UserId ? "Sam" : "";
        TSaleArrange(Sale()).Clerk().UserType = Case.UserType;
        TPosBillSummary Bill;
        Bill.Id = Case.BillId;
        Bill.BillNo = 77;
        Bill.CustomerName = Case.Customer;
        Bill.TableName = Case.Table;
        Bill.ExternalOrderNumber = Case.Order;
        Bill.DisplayBillNo = Case.DisplayNo;
        TSaleArrange(Sale()).Bill().Id = Bill.Id;
        TSaleArrange(Sale()).Bill().Summary = Bill;
        EXPECT_EQ(Sale().Staff().ClerkHeaderText(), Case.Clerk);
        EXPECT_EQ(Sale().CurrentBill().BillHeaderText(), Case.Register);
    }
}

TEST_F(TSaleClerkTest, ResetLeavesNobodyNoBillAndNoMode)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    SignOn(AnnId, 11, "Ann");
    Sale().CurrentBill().OpenNewBill();
    Sale().CurrentBill().RememberCompletedBill();
    Sale().Entry().KeyIn("12");
    // The price query holds the register on its own rows.
    Sale().Entry().StartPriceQuery();
    Sale().Entry().SetRefundMode(true);
    Sale().Entry().Subtotal();
    Sale().CurrentBill().SelectLine(4, 5);
    Sale().Reset();
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Bill().CompletedDisplayNo, 0);
    EXPECT_TRUE(Sale().Keypad().Empty());
    EXPECT_FALSE(Sale().Modes().Refund);
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    EXPECT_FALSE(Sale().PriceQuery().Active);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().Register().SelectedModifierLineId, 0);
    EXPECT_TRUE(Sale().Register().Rows.empty());
    EXPECT_FALSE(Sale().Staff().ClerkMayTrade());
}

TEST_F(TSaleClerkTest, TheSignOnKeySignsOffWithZeroOrAsksTheKeypadForTheNextClerk)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    TAppPreferences Preferences;
    Preferences.TillGroupNumber = 1;
    {
        SCOPED_TRACE("the keypad accepts Ann, who takes up the till");
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer{AnnId, 11, "Ann", false});
        const TSaleDraw Draw = Sale().Staff().PressSignOn(Preferences, Dialogs);
        EXPECT_EQ(Sale().Clerk().UserId, AnnId);
        ExpectBar(Draw.Outcome, "WELCOME Ann", "");
        EXPECT_EQ(Draw.Outcome.JournalEvent, "SIGN ON");
        EXPECT_TRUE(Draw.Rows && Draw.Totals && Draw.Clerk && Draw.Header && Draw.Context);
        EXPECT_FALSE(Sale().Register().Held);
    }
    {
        SCOPED_TRACE("0 typed signs Ann off without the keypad");
        Sale().Entry().KeyIn("0");
        TScriptedDialogs Dialogs;
        const TSaleDraw Draw = Sale().Staff().PressSignOn(Preferences, Dialogs);
        ExpectBar(Draw.Outcome, "CLERK SIGNED OFF", "");
        EXPECT_TRUE(Draw.Clerk && Draw.Context);
        EXPECT_FALSE(Sale().SignedOn());
        EXPECT_NE(Journal().find("SIGN OFF"), std::string::npos);
    }
    {
        SCOPED_TRACE("the keypad closed without a clerk");
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        const TSaleDraw Draw = Sale().Staff().PressSignOn(Preferences, Dialogs);
        ExpectBar(Draw.Outcome, "CLERK NOT SIGNED ON", "");
        EXPECT_FALSE(Draw.Outcome.Done);
    }
}

TEST_F(TSaleClerkTest, ASignOffWithoutAKeyReadsThePreferencesOnlyWhenItMayBeDue)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    const struct {
        TSignOffCause Cause;
        bool SignedOn;
        bool BillOpen;
        bool AfterOrder;
        uint32_t IdleMs;
        int Reads;
        const char *Bar;
        bool Off;
    } Cases[] = {
        {socAfterOrder, false, false, true, 0, 0, "", false},
        {socAfterOrder, true, false, false, 0, 1, "", false},
        {socAfterOrder, true, true, true, 0, 1, "", true},
        {socIdle, false, false, false, 90000, 0, "", false},
        {socIdle, true, true, false, 90000, 0, "", false},
        {socIdle, true, false, false, 29999, 1, "", false},
        {socIdle, true, false, false, 30000, 1, "CLERK SIGNED OFF|30 SECONDS WITHOUT ACTIVITY",
         true},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(&Case - Cases));
        Sale().Reset();
        if (Case.SignedOn) {
            ASSERT_TRUE(SignOn(AnnId, 11, "Ann").Done);
        }
        if (Case.BillOpen)
            Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
        int Reads = 0;
        const auto Preferences = [&Reads, &Case] {
            ++Reads;
            TAppPreferences Read;
            Read.ClerkSignOffAfterOrder = Case.AfterOrder;
            Read.ClerkIdleLogoutSeconds = 30;
            return Read;
        };
        const TSaleDraw Draw = Sale().Staff().SignOffWhenDue(Case.Cause, Preferences, Case.IdleMs);
        EXPECT_EQ(Reads, Case.Reads);
        EXPECT_EQ(Sale().SignedOn(), Case.SignedOn && !Case.Off);
        EXPECT_EQ(Draw.Clerk, Case.Off);
        EXPECT_EQ(Draw.Outcome.ClerkChanged, Case.Off);
        EXPECT_EQ(Draw.Outcome.HasBar ? Draw.Outcome.BarTitle + "|" + Draw.Outcome.BarValue : "",
                  Case.Bar);
    }
}

// --- the managers' keys, a clerk edited, and the clerk taking up the till ---

TEST_F(TSaleStaffSessionTest, ManagersKeysFollowTheClerksRights)
{
    enum TClerk { Nobody, Standard, Manager, ClockedOutManager };
    const struct {
        TClerk Clerk;
        // PROGRAM_PLU, the config menu, the layout editor.
        const char *Plu;
        const char *Config;
        const char *Layout;
    } Cases[] = {
        {Nobody, "MANAGER ACCESS REQUIRED", "ADMIN ACCESS REQUIRED", "MANAGER SIGN ON REQUIRED"},
        {Standard, "MANAGER ACCESS REQUIRED", "ADMIN ACCESS REQUIRED", "MANAGER SIGN ON REQUIRED"},
        {Manager, "", "", ""},
        {ClockedOutManager, "", "", ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Clerk);
        Sale().Staff().Reset();
        if (Case.Clerk != Nobody) {
            TSaleArrange(Sale()).Clerk().UserId = 7;
            TSaleArrange(Sale()).Clerk().UserName = "Ann";
            TSaleArrange(Sale()).Clerk().IsManager = Case.Clerk != Standard;
            TSaleArrange(Sale()).Clerk().RestrictedEndOfDayManager =
                Case.Clerk == ClockedOutManager;
        }
        const std::pair<TSaleOutcome, const char *> Checks[] = {
            {Sale().Staff().CheckProgramPlu(), Case.Plu},
            {Sale().Staff().CheckConfigMenu(), Case.Config},
            {Sale().Staff().CheckLayoutEditor(), Case.Layout},
        };
        for (const auto &[Outcome, Title] : Checks) {
            EXPECT_EQ(Outcome.Done, *Title == '\0') << Title;
            if (*Title != '\0')
                ExpectBar(Outcome, Title, "");
        }
    }
}

TEST_F(TSaleStaffSessionTest, AClockedOutManagerReachesTheManagerMenuWithoutTheSignOnGuard)
{
    enum TClerk { Standard, Manager, ClockedOutManager };
    const struct {
        TClerk Clerk;
        bool GuardPassed;
        bool Opens;
        const char *Bar;
    } Cases[] = {
        {Manager, true, true, ""},
        {Manager, false, false, ""},
        {ClockedOutManager, false, true, ""},
        {ClockedOutManager, true, true, ""},
        {Standard, true, false, "MANAGER ACCESS REQUIRED"},
        {Standard, false, false, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Clerk) + (Case.GuardPassed ? " passed" : " stopped"));
        TSaleArrange(Sale()).Clerk().IsManager = Case.Clerk != Standard;
        TSaleArrange(Sale()).Clerk().RestrictedEndOfDayManager = Case.Clerk == ClockedOutManager;
        const TSaleOutcome Outcome = Sale().Staff().CheckManagerMenu(Case.GuardPassed);
        EXPECT_EQ(Outcome.Done, Case.Opens);
        if (*Case.Bar != '\0')
            ExpectBar(Outcome, Case.Bar, "");
        else
            EXPECT_FALSE(Outcome.HasBar);
    }
}

TEST_F(TSaleStaffSessionTest, AClerkNoLongerActiveAfterTheEditIsSignedOff)
{
    const int32_t UserId = AddActiveClerk(Store(), 41, "Bea", "STANDARD");
    TSaleArrange(Sale()).Clerk().UserId = UserId;
    TSaleArrange(Sale()).Clerk().UserNumber = 41;
    TSaleArrange(Sale()).Clerk().UserName = "Old name";
    TSaleOutcome Outcome = Sale().Staff().ReloadEditedClerk();
    EXPECT_TRUE(Outcome.Done);
    EXPECT_TRUE(Outcome.ClerkChanged);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Sale().Clerk().UserName, "Bea");

    TPosUser User;
    User.Id = UserId;
    User.UserNumber = 41;
    User.LoginCode = "41";
    User.DisplayName = "Bea";
    User.UserType = "STANDARD";
    User.IsActive = false;
    Store().Staff().SaveUser(User);
    Outcome = Sale().Staff().ReloadEditedClerk();
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.ClerkChanged);
    ExpectBar(Outcome, "CLERK NOT SIGNED ON", "");
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleStaffSessionTest, ADetachedViewKeepsNoBillModeOrHold)
{
    for (const bool Refund : {false, true}) {
        SCOPED_TRACE(Refund);
        const int32_t BillId = Refund ? Sale().CurrentBill().CreateBill() : OpenBill();
        Sale().CurrentBill().TakeBill(BillId);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        if (Refund) {
            ASSERT_TRUE(Sale().Refunds().StartRefund().Done);
        }
        Sale().Entry().Subtotal();
        // The price query, which holds the register, as it stood beside the refund.
        Sale().Entry().SetRefundMode(false);
        Sale().Entry().StartPriceQuery();
        Sale().Entry().SetRefundMode(Refund);
        Sale().Entry().KeyIn("5");
        Sale().Staff().DetachTradingView();
        EXPECT_EQ(Sale().Bill().Id, 0);
        EXPECT_FALSE(Sale().Modes().Refund);
        EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
        EXPECT_FALSE(Sale().PriceQuery().Active);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Keypad().Text(), "");
        // A refund bill cannot be taken up again: it is cancelled; a sale stays open.
        EXPECT_EQ(Bill(BillId).Status, Refund ? "CLOSED" : "OPEN");
    }
}

TEST_F(TSaleStaffSessionTest, TheClerkSignedOnTakesUpTheTillOrOnlyItsEndOfDay)
{
    for (const bool Detach : {false, true}) {
        SCOPED_TRACE(Detach);
        const int32_t BillId = OpenBill();
        Sale().CurrentBill().HoldRegister();
        TSaleOutcome SignOn;
        SignOn.DetachTradingView = Detach;
        EXPECT_EQ(Sale().Staff().TakeUpTill(SignOn), Detach);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Bill().Id, Detach ? 0 : BillId);
    }
}

TEST_F(TSaleStaffSessionTest, ASignOnCancelledLeavesTheClerkOnOrSaysNobodyIs)
{
    const TSaleOutcome StillOn = Sale().Staff().SignOnCancelled();
    EXPECT_TRUE(StillOn.Done);
    EXPECT_FALSE(StillOn.HasBar);
    EXPECT_TRUE(Sale().SignedOn());

    Sale().Staff().SignOff();
    const TSaleOutcome Nobody = Sale().Staff().SignOnCancelled();
    EXPECT_FALSE(Nobody.Done);
    ExpectBar(Nobody, "CLERK NOT SIGNED ON", "");
    EXPECT_TRUE(Nobody.Box.empty());
}

TEST_F(TSaleStaffSessionTest, AnEditorsSaveBringsUpToDateWhatItTouched)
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
