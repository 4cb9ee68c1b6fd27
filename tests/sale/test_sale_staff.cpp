// The clerk in the sale session, with no screen: signing on and off, the sign-on key and the
// sign-offs without a key, the compulsory clock-in and the clocked-out manager, training mode
// over a live bill, the clock-in/out key, the trading keys that need an open till, the
// managers' keys, a clerk taking up the till and what an editor's save brings up to date.
#include "uAttendanceStore.h"
#include "uOnlineOrderFixture.h"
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

// The till group the clerks here sign on at.
TAppPreferences StaffTillGroup()
{
    TAppPreferences Preferences;
    Preferences.TillGroupNumber = 1;
    return Preferences;
}

// The stored clerk AUserId changed by AChange and saved, as the clerks' editor saves it.
void EditStoredClerk(TStore &AStore, int32_t AUserId,
                     const std::function<void(TPosUser &)> &AChange)
{
    for (TPosUser User : AStore.Staff().LoadUsers()) {
        if (User.Id != AUserId)
            continue;
        AChange(User);
        AStore.Staff().SaveUser(User);
        return;
    }
    ADD_FAILURE() << "no clerk " << AUserId;
}

// Clocks the clerk of the number in or out, as the clock key does.
void ToggleClerkClock(TStore &AStore, int32_t ANumber)
{
    std::string Name;
    bool ClockedIn = false;
    ASSERT_TRUE(AStore.Attendance().ToggleAttendanceByUserNumber(ANumber, Name, ClockedIn));
}

class TSaleClerkTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        // The date is fixed before the session is built, and Journal() reads the file named for
        // this day, sales/2024-03-05.txt; with another date set here the journal checks would read
        // a file that nothing writes.
        FClock.Now.Year = 2024;
        FClock.Now.Month = 3;
        FClock.Now.Day = 5;
        FClock.Now.Hour = 10;
        // The session is made after the base SetUp, so the store handed to it already exists.
        FSale = std::make_unique<TSaleSession>(Store());
    }
    void TearDown() override
    {
        // The session is destroyed before the base TearDown so it never outlives the store it was
        // given.
        FSale.reset();
        TClockedSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    // AChange, when given, edits the new clerk's record before it is stored; the value returned is
    // the stored user id, which the tests then pass to SignOn together with the clerk number.
    int32_t AddClerk(int32_t ANumber, const std::string &AName, const std::string &AType,
                     const std::function<void(TPosUser &)> &AChange = {})
    {
        return AddActiveClerk(Store(), ANumber, AName, AType, AChange);
    }
    TSaleOutcome SignOn(int32_t AUserId, int32_t ANumber, const std::string &AName,
                        bool AManager = false)
    {
        // The keypad's answer is built here and passed straight to the session's sign-on, so no
        // dialog is scripted, and the outcome is returned unchecked so a test can inspect a
        // refused sign-on.
        return Sale().Staff().SignOn(TSignOnAnswer{AUserId, ANumber, AName, AManager}, 1);
    }
    // The guard every key passes first, with a clerk signed on.
    TSaleOutcome Guard()
    {
        TScriptedDialogs Dialogs;
        // Nothing is scripted in these dialogs and only the Outcome of the draw is kept, so tests
        // call Guard where no keypad answer is needed.
        return Sale().Staff().Check(scSignedOn, StaffTillGroup(), Dialogs).Outcome;
    }
    // The clock-in/out key with ATyped in its box.
    TSaleOutcome ClockKey(const std::string &ATyped)
    {
        TScriptedDialogs Dialogs;
        // The text goes to the number box exactly as typed, spaces and signs included, so the
        // key's own parsing of the clerk number is what gets tested.
        Dialogs.Number(ATyped);
        return Sale().Staff().PressClockInOut(Dialogs).Outcome;
    }
    // The tests search this text with find, so a match shows a line was written somewhere that
    // day, not its position or neighbours.
    std::string Journal() { return ReadFileText(FDir->Path() + "sales/2024-03-05.txt"); }

    // Held by pointer so TearDown can destroy the session before the store fixture is torn down.
    std::unique_ptr<TSaleSession> FSale;
};

// Ann signed on, with a latte to sell.
class TSaleStaffSessionTest : public TAnnsSessionTest {
protected:
    // A bill of one latte, current and read.
    int32_t OpenBill() { return TAnnsSessionTest::OpenBill(3.00); }
    // The clerk signed on through the session's sign-on, as the keypad answers for them.
    void SignOn(int32_t AUserId, int32_t ANumber, const std::string &AName, bool AManager)
    {
        // A refused sign-on fails the test here, whereas TSaleClerkTest::SignOn hands the outcome
        // back; ASSERT_TRUE in a void helper returns from the helper only, so the calling test
        // goes on.
        ASSERT_TRUE(
            Sale().Staff().SignOn(TSignOnAnswer{AUserId, ANumber, AName, AManager}, 1).Done);
    }
};

} // namespace

TEST_F(TSaleClerkTest, SigningOnReadsTheClerksRightsAndWritesTheJournal)
{
    // The type is stored padded and in lower case, yet UserTypeOf reads it back trimmed and
    // upper-cased, while an unknown id or 0 reads as STANDARD.
    const int32_t AnnId = AddClerk(11, "Ann", " supervisor ", [](TPosUser &AUser) {
        AUser.AllowRefunds = true;
        AUser.AllowNoSale = true;
    });
    // Bob has an empty type and no rights set, so after he takes over, AllowRefunds and
    // AllowNoSale must read false, showing the rights are read afresh and not carried over from
    // Ann.
    const int32_t BobId = AddClerk(12, "Bob", "");
    EXPECT_EQ(Sale().Staff().UserTypeOf(AnnId), "SUPERVISOR");
    EXPECT_EQ(Sale().Staff().UserTypeOf(AnnId + 99), "STANDARD");
    EXPECT_EQ(Sale().Staff().UserTypeOf(0), "STANDARD");

    // Ann has no clock rule, so her sign-on is Done, changes the clerk and keeps the trading view.
    const TSaleOutcome Welcome = SignOn(AnnId, 11, "Ann");
    EXPECT_TRUE(Welcome.Done);
    EXPECT_TRUE(Welcome.ClerkChanged);
    EXPECT_FALSE(Welcome.DetachTradingView);
    ExpectBar(Welcome, "WELCOME Ann", "");
    // The sign-on line is left to the sign-on key, which writes it once the clerk has taken up
    // the till.
    EXPECT_EQ(Welcome.JournalEvent, "SIGN ON");
    // The type and rights come from the stored user record, since the keypad answer carries only
    // the id, number, name and manager flag.
    const TClerkSession &Clerk = Sale().Clerk();
    EXPECT_EQ(Clerk.UserId, AnnId);
    EXPECT_EQ(Clerk.UserNumber, 11);
    EXPECT_EQ(Clerk.UserType, "SUPERVISOR");
    EXPECT_TRUE(Clerk.AllowRefunds);
    EXPECT_TRUE(Clerk.AllowNoSale);

    // Another clerk takes over: the outgoing one signs off first, under their own name.
    ExpectBar(SignOn(BobId, 12, "Bob"), "WELCOME Bob", "");
    // Both finds search the whole day's text, so together they show a SIGN OFF and Ann's name were
    // written, not that they share one line.
    EXPECT_NE(Journal().find("SIGN OFF"), std::string::npos);
    EXPECT_NE(Journal().find("Ann"), std::string::npos);
    EXPECT_EQ(Sale().Clerk().UserId, BobId);
    EXPECT_FALSE(Sale().Clerk().AllowRefunds);
    EXPECT_FALSE(Sale().Clerk().AllowNoSale);

    // A sign-off with a clerk on is Done and changes the clerk but draws no bar.
    const TSaleOutcome Off = Sale().Staff().SignOff();
    EXPECT_TRUE(Off.Done);
    EXPECT_TRUE(Off.ClerkChanged);
    EXPECT_FALSE(Off.HasBar);
    EXPECT_FALSE(Sale().SignedOn());
    // With nobody left, a second SignOff is not Done, so the call reports whether it had anyone to
    // sign off.
    EXPECT_FALSE(Sale().Staff().SignOff().Done);
}

TEST_F(TSaleClerkTest, ZeroOnTheKeypadSignsOffUnlessABillIsOpen)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    // The key asks the keypad for a clerk unless one is on with 0 typed.
    const auto KeypadOpens = [this] {
        // The lambda is true only when the single question asked was the sign-on keypad; the
        // keypad is cancelled, so no clerk comes of it.
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        Sale().Staff().PressSignOn(StaffTillGroup(), Dialogs);
        return Dialogs.Asked == std::vector<std::string>{"sign on"};
    };
    // With nobody on, a typed 0 is not a sign-off: there is no one to sign off, so the key opens
    // the keypad as usual.
    Sale().Entry().KeyIn("0");
    EXPECT_TRUE(KeypadOpens());
    EXPECT_FALSE(Sale().SignedOn());
    Sale().Entry().ClearEntry();
    SignOn(AnnId, 11, "Ann");
    // With Ann on, a figure other than 0 also opens the keypad, the 5 stays in the keypad
    // afterwards, and the cancelled keypad leaves Ann on.
    Sale().Entry().KeyIn("5");
    EXPECT_TRUE(KeypadOpens());
    EXPECT_EQ(Sale().Keypad().Text(), "5");
    EXPECT_TRUE(Sale().SignedOn());

    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("0");
    // A bill created and taken up as the current bill is all it takes for the same 0 to refuse the
    // sign-off.
    Sale().CurrentBill().TakeBill(Sale().CurrentBill().CreateBill());
    TScriptedDialogs Dialogs;
    // The refusal still counts as Done: it is told through the bar alone, the typed 0 is cleared
    // and Ann stays on.
    const TSaleDraw Open = Sale().Staff().PressSignOn(StaffTillGroup(), Dialogs);
    EXPECT_TRUE(Open.Outcome.Done);
    ExpectBar(Open.Outcome, "ORDER STILL OPEN", "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
    EXPECT_TRUE(Sale().Keypad().Empty());
    EXPECT_TRUE(Sale().SignedOn());

    // ForgetBill drops the current bill, so the same 0 and key now sign Ann off; Dialogs, reused
    // from the refusal, is still empty, so neither press asked the keypad.
    Sale().CurrentBill().ForgetBill();
    Sale().Entry().KeyIn("0");
    const TSaleDraw Off = Sale().Staff().PressSignOn(StaffTillGroup(), Dialogs);
    ExpectBar(Off.Outcome, "CLERK SIGNED OFF", "");
    EXPECT_TRUE(Off.Outcome.ClerkChanged);
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_TRUE(Dialogs.Asked.empty());
}

TEST_F(TSaleClerkTest, TheCompulsoryClockInStopsAClerkAndRestrictsAManager)
{
    // Ann's edit is named once; Max's lambda sets the same clock rule and makes him a manager too.
    const auto MustClockIn = [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; };
    const int32_t AnnId = AddClerk(11, "Ann", "", MustClockIn);
    const int32_t MaxId = AddClerk(12, "Max", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.IsManager = true;
    });

    // Ann has not clocked in, so her sign-on is refused outright: not Done, a bar naming her, a
    // warning box with BoxFirst set, and nobody signed on.
    const TSaleOutcome Refused = SignOn(AnnId, 11, "Ann");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "CLOCK IN REQUIRED", "Ann");
    EXPECT_TRUE(Refused.BoxFirst);
    EXPECT_EQ(Refused.BoxKind, sbWarning);
    EXPECT_EQ(Refused.Box, "Ann must clock in before using this till.\r\n\r\n"
                           "Use the Clock In/Out button, then sign on.");
    EXPECT_FALSE(Sale().SignedOn());

    // Max has not clocked in either, but signing on as a manager he is let on restricted: Done,
    // with DetachTradingView set and the session flagging him as the restricted end-of-day
    // manager.
    const TSaleOutcome Restricted = SignOn(MaxId, 12, "Max", true);
    EXPECT_TRUE(Restricted.Done);
    EXPECT_TRUE(Restricted.DetachTradingView);
    ExpectBar(Restricted, "END OF DAY ACCESS ONLY", "Max");
    EXPECT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);

    // The guard keeps him restricted while clocked out, and frees him once clocked in.
    const TSaleOutcome StillOut = Guard();
    EXPECT_FALSE(StillOut.Done);
    EXPECT_TRUE(StillOut.DetachTradingView);
    ExpectBar(StillOut, "END OF DAY ACCESS ONLY", "Max");
    EXPECT_EQ(StillOut.Box, "Max is clocked out and cannot use normal till functions.\r\n\r\n"
                            "Manager > Clocked In Users and Z Read remain available so the end "
                            "of day can be completed.");
    // The clock key trims the spaces round 12; once Max is clocked in, the very next guard passes
    // and clears the restriction flag.
    ExpectBar(ClockKey(" 12 "), "MAX CLOCKED IN", "");
    EXPECT_TRUE(Guard().Done);
    EXPECT_FALSE(Sale().Clerk().RestrictedEndOfDayManager);

    // A clerk whose clock-in lapses is signed off by the guard.
    ExpectBar(ClockKey("11"), "ANN CLOCKED IN", "");
    // Ann clocks in first so her sign-on passes, then clocks out below while still signed on.
    ASSERT_TRUE(SignOn(AnnId, 11, "Ann").Done);
    const TSaleOutcome Out = ClockKey("11");
    ExpectBar(Out, "ANN CLOCKED OUT", "");
    // The clock-out journal event names the clerk after a bar, in the same form as the clock-in
    // event.
    EXPECT_EQ(Out.JournalEvent, "CLOCK OUT | Ann");
    // The guard checks the clock-in again on each pass: Ann's lapse signs her off, which is why
    // ClerkChanged is set, and refuses the key under the bar her first sign-on got.
    const TSaleOutcome Lapsed = Guard();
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
    // Max never clocked in, so this sign-on leaves him restricted.
    ASSERT_TRUE(SignOn(MaxId, 12, "Max", true).Done);
    // Still an active manager: the guard keeps him to the end of the day.
    ExpectBar(Guard(), "END OF DAY ACCESS ONLY", "Max");
    EXPECT_TRUE(Sale().SignedOn());
    EXPECT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);
    // Deactivating the stored record signs nobody off by itself; the next guard reads the record,
    // finds no active manager, signs him off and clears the restriction flag.
    EditStoredClerk(Store(), MaxId, [](TPosUser &AUser) { AUser.IsActive = false; });
    const TSaleOutcome Outcome = Guard();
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
    // A live bill with a latte on it is current before the trainee tries to sign on.
    const int32_t LiveBillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(LiveBillId);
    Add(LiveBillId, AddProduct(Item("Latte")), 1);

    // A trainee is refused while a live bill with lines is current, and Ann stays the clerk, so
    // the refusal changes nothing.
    const TSaleOutcome Refused = SignOn(TimId, 13, "Tim");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "LIVE ORDER STILL OPEN", "");
    EXPECT_EQ(Refused.Box, "Complete, cancel or store the live order before signing on a trainee.");
    EXPECT_EQ(Sale().Clerk().UserId, AnnId);

    // An empty live bill is closed for the trainee, who starts afresh.
    const int32_t EmptyBillId = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(EmptyBillId);
    // The 4 typed now survives the change of clerk below, showing the keypad text is kept across a
    // trainee sign-on.
    Sale().Entry().KeyIn("4");
    // An empty current bill does not block the trainee: it is closed, no longer OPEN, the trainee
    // starts with no bill, and the bar's value reads TRAINING MODE.
    const TSaleOutcome Training = SignOn(TimId, 13, "Tim");
    ExpectBar(Training, "WELCOME Tim", "TRAINING MODE");
    EXPECT_TRUE(Sale().Staff().ClerkIsTrainee());
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Keypad().Text(), "4");
    EXPECT_NE(Bill(EmptyBillId).Status, "OPEN");

    // The trainee's bill goes when the next clerk signs on.
    const int32_t TrainingBillId = Sale().CurrentBill().CreateBill();
    // The trainee's own bill is made current so the next sign-on has to deal with it.
    Sale().CurrentBill().TakeBill(TrainingBillId);
    // When Ann signs on over the trainee, the training bill's row is deleted from bills, not
    // merely closed, and the first live bill with the latte is still OPEN.
    SignOn(AnnId, 11, "Ann");
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {TrainingBillId}), 0);
    EXPECT_EQ(Bill(LiveBillId).Status, "OPEN");
}

TEST_F(TSaleClerkTest, TheClockKeyReadsAWholeClerkNumber)
{
    AddClerk(11, "Ann", "");
    // Each typed entry below is checked for a refusal: not Done, its bar, box kind and text,
    // BoxFirst, and no sync request.
    struct TCase {
        const char *Typed;
        const char *BarTitle;
        TSaleBoxKind Kind;
        const char *Box;
    };
    // Blank, zero, negative and fractional entries are all invalid numbers; 99 is well formed but
    // matches no active clerk, so it gets its own bar and an error box instead of information.
    for (const TCase &Case :
         {TCase{"", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"0", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"-11", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"1.5", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"99", "CLERK NOT FOUND", sbError, "Clerk number not found or inactive."}}) {
        const TSaleOutcome Outcome = ClockKey(Case.Typed);
        EXPECT_FALSE(Outcome.Done) << Case.Typed;
        ExpectBar(Outcome, Case.BarTitle, "");
        EXPECT_EQ(Outcome.BoxKind, Case.Kind) << Case.Typed;
        EXPECT_EQ(Outcome.Box, Case.Box) << Case.Typed;
        EXPECT_TRUE(Outcome.BoxFirst);
        EXPECT_FALSE(Outcome.RequestSync) << Case.Typed;
    }
    // A leading space is accepted; a clock-in that succeeds asks for a sync and journals the
    // clerk's name after a bar.
    const TSaleOutcome In = ClockKey(" 11");
    EXPECT_TRUE(In.Done);
    EXPECT_TRUE(In.RequestSync);
    EXPECT_EQ(In.JournalEvent, "CLOCK IN | Ann");
}

TEST_F(TSaleClerkTest, TheClockKeyAsksForTheClerkNumberWithNobodySignedOn)
{
    AddClerk(11, "Ann", "");
    TScriptedDialogs Dialogs;
    // Answers are used in order: an empty number that is cancelled for the first press, then 11
    // for each of the next two.
    Dialogs.Number("").Cancelled().Number("11").Number("11");
    const TSaleDraw Cancelled = Sale().Staff().PressClockInOut(Dialogs);
    // A cancelled box draws no bar and leaves no journal event.
    EXPECT_FALSE(Cancelled.Outcome.HasBar);
    EXPECT_TRUE(Cancelled.Outcome.JournalEvent.empty());
    const TSaleDraw In = Sale().Staff().PressClockInOut(Dialogs);
    ExpectBar(In.Outcome, "ANN CLOCKED IN", "");
    EXPECT_TRUE(In.Outcome.RequestSync);
    EXPECT_EQ(In.Outcome.JournalEvent, "CLOCK IN | Ann");
    // The second 11 toggles Ann back out, so the same number works as clock-in and clock-out.
    const TSaleDraw Out = Sale().Staff().PressClockInOut(Dialogs);
    ExpectBar(Out.Outcome, "ANN CLOCKED OUT", "");
    // With nobody signed on, each of the three presses asked in a box titled Clock In/Out, and
    // clocking in never signed anyone on.
    EXPECT_EQ(Dialogs.Asked, std::vector<std::string>(3, "Clock In/Out"));
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleClerkTest, TradingKeysNeedAnOpenTillOutsideThePriceQuery)
{
    struct TCase {
        const char *Code;
        bool Needs;
    };
    // Codes are read regardless of case and surrounding spaces, as " cash_off " shows, and codes
    // with a value after them, such as DISCOUNT:10, QUICK_20 and KEY_5, still count as trading
    // keys.
    for (const TCase &Case :
         {TCase{"NEW_BILL", true}, TCase{" cash_off ", true}, TCase{"REFUND", true},
          TCase{"DISCOUNT:10", true}, TCase{"QUICK_20", true}, TCase{"KEY_5", true},
          TCase{"CLOCK_IN_OUT", false}, TCase{"PRICE_QUERY", false}, TCase{"HOME", false},
          TCase{"MANAGER_MENU", false}, TCase{"PLU_LOOKUP", false}})
        EXPECT_EQ(Sale().Staff().FunctionNeedsOpenTill(Case.Code), Case.Needs) << Case.Code;
    // Once the price query runs, even NEW_BILL no longer needs an open till while the till is
    // still closed, so the exemption comes from the price query and not from the till.
    Sale().Entry().StartPriceQuery();
    EXPECT_FALSE(Sale().Staff().FunctionNeedsOpenTill("NEW_BILL"));
    EXPECT_FALSE(Sale().Staff().TillSessionOpen());
}

TEST_F(TSaleClerkTest, TheOpenTillGuardFollowsDailyReconciliation)
{
    // With false the guard passes although no till is open; with true it refuses until a till
    // session is open.
    EXPECT_TRUE(Sale().Staff().RequireOpenTill(false).Done);
    const TSaleOutcome Closed = Sale().Staff().RequireOpenTill(true);
    EXPECT_FALSE(Closed.Done);
    ExpectBar(Closed, "TILL CLOSED", "MANAGER MENU > OPEN TILL");
    TPosTillSession Session;
    // Opening a till session in the sales store is enough: the guard's next call passes without
    // the session being told anything.
    ASSERT_TRUE(Store().Sales().OpenTillSession(7, "Ann", TCashCount(), Session));
    EXPECT_TRUE(Sale().Staff().RequireOpenTill(true).Done);
}

TEST_F(TSaleClerkTest, IdleSignOffFollowsTheSettingAndTheSale)
{
    // The idle sign-off after AIdleMs at a setting of ASeconds, the reads of it counted.
    int Reads = 0;
    // Reads is reset on every call, so afterwards it counts only that call's reads; the
    // preferences are passed as a function so SignOffWhenDue can skip reading them.
    const auto IdleFor = [this, &Reads](int32_t ASeconds, uint32_t AIdleMs) {
        Reads = 0;
        return Sale().Staff().SignOffWhenDue(
            socIdle,
            [&Reads, ASeconds] {
                ++Reads;
                TAppPreferences Preferences;
                Preferences.ClerkIdleLogoutSeconds = ASeconds;
                return Preferences;
            },
            AIdleMs);
    };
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
    // Worked case: 45 seconds is 45000 ms, so 44999 ms idle leaves Ann on and 45000 ms signs her
    // off; 50 days is 4320000 s, or 4320000000 ms, more than the 4294967295 ms that 0xFFFFFFFF
    // holds, so even the longest idle stays short of it.
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Ann is signed on afresh in each case, since the case before may have signed her off.
        SignOn(AnnId, 11, "Ann");
        if (Case.WithBill)
            Sale().CurrentBill().OpenNewBill();
        // Refund mode is set on every pass, false included, so no case's mode leaks into the next.
        Sale().Entry().SetRefundMode(Case.RefundMode);
        const TSaleDraw Draw = IdleFor(Case.Seconds, Case.IdleMs);
        // The setting is read only while the idle sign-off watches the clerk.
        EXPECT_EQ(Reads == 1, !Case.WithBill && !Case.RefundMode);
        EXPECT_EQ(Draw.Clerk, Case.SignedOff);
        EXPECT_EQ(Sale().SignedOn(), !Case.SignedOff);
        if (Case.SignedOff) {
            // The bar's value gives the setting in seconds, and the journal line names Ann after
            // CLERK.
            ExpectBar(Draw.Outcome, "CLERK SIGNED OFF", "45 SECONDS WITHOUT ACTIVITY");
            EXPECT_TRUE(Draw.Outcome.ClerkChanged);
            EXPECT_NE(Journal().find("SIGN OFF  |  CLERK Ann"), std::string::npos);
        } else {
            EXPECT_FALSE(Draw.Outcome.HasBar);
        }
        // The mode and the bill are cleared after every case so the next sign-on starts from an
        // empty sale.
        Sale().Entry().SetRefundMode(false);
        Sale().CurrentBill().ForgetBill();
    }
    // Nobody to sign off.
    Sale().Staff().SignOff();
    // With nobody on, the setting is never read and nothing is drawn, whatever the idle time.
    const TSaleDraw Nobody = IdleFor(30, 90000);
    EXPECT_EQ(Reads, 0);
    EXPECT_FALSE(Nobody.Clerk);
    EXPECT_FALSE(Nobody.Outcome.HasBar);
}

TEST_F(TSaleClerkTest, SignOffAfterOrderFollowsThePreference)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    // The after-order cause is called without an idle time; the draw is returned so each call can
    // be checked for a change to the clerk.
    const auto AfterOrder = [this](bool AOn) {
        return Sale().Staff().SignOffWhenDue(socAfterOrder, [AOn] {
            TAppPreferences Preferences;
            Preferences.ClerkSignOffAfterOrder = AOn;
            return Preferences;
        });
    };
    // Nobody is on yet, so even with the preference on there is no one to sign off.
    EXPECT_FALSE(AfterOrder(true).Clerk);
    SignOn(AnnId, 11, "Ann");
    EXPECT_FALSE(AfterOrder(false).Clerk);
    EXPECT_TRUE(Sale().SignedOn());
    // With the preference on, Ann is signed off silently: Done and ClerkChanged, but unlike the
    // idle sign-off no bar explains it.
    const TSaleDraw Off = AfterOrder(true);
    EXPECT_TRUE(Off.Clerk);
    EXPECT_TRUE(Off.Outcome.Done);
    EXPECT_TRUE(Off.Outcome.ClerkChanged);
    EXPECT_FALSE(Off.Outcome.HasBar);
    EXPECT_FALSE(Sale().SignedOn());
}

TEST_F(TSaleClerkTest, ReloadingTheClerkReadsTheEditedRecordOrSignsOff)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    SignOn(AnnId, 11, "Ann");
    Sale().CurrentBill().SelectLine(4, 0);
    EditStoredClerk(Store(), AnnId, [](TPosUser &AUser) {
        AUser.DisplayName = "Annie";
        AUser.UserType = "TRAINEE";
        AUser.AllowRefunds = true;
    });
    // The reload reads the saved record: the new name, type and refund right take effect at once,
    // with no bar and the selected line kept.
    const TSaleOutcome Read = Sale().Staff().ReloadEditedClerk();
    EXPECT_TRUE(Read.Done);
    EXPECT_TRUE(Read.ClerkChanged);
    EXPECT_FALSE(Read.HasBar);
    EXPECT_EQ(Sale().Clerk().UserName, "Annie");
    EXPECT_EQ(Sale().Clerk().UserType, "TRAINEE");
    EXPECT_TRUE(Sale().Clerk().AllowRefunds);
    EXPECT_EQ(Sale().Register().SelectedLineId, 4);

    EditStoredClerk(Store(), AnnId, [](TPosUser &AUser) { AUser.IsActive = false; });
    // An inactive record signs the clerk off: not Done, the not-signed-on bar, and the selection
    // cleared along with the clerk.
    const TSaleOutcome Gone = Sale().Staff().ReloadEditedClerk();
    EXPECT_FALSE(Gone.Done);
    EXPECT_TRUE(Gone.ClerkChanged);
    ExpectBar(Gone, "CLERK NOT SIGNED ON", "");
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    // No journal line: the clerk record said nothing more.
    EXPECT_EQ(Journal().find("SIGN OFF"), std::string::npos);
}

TEST_F(TSaleClerkTest, HeaderNamesTheClerkAndTheBill)
{
    // Online orders come in while the till is open for the day.
    OpenTillForOnlineOrders(Store());
    // The till has no call that adds a table: the back office's tables arrive as rows.
    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES (' T4 ');");
    // Only one table has been inserted, so the single id the query returns is T4's.
    const int32_t T4 =
        Store().Sql().QueryInteger(SALES, "SELECT id FROM restaurant_tables;", {}, 0);
    // How the bill on show came to be.
    enum TBill { bNone, bParkedAtTable, bOnlineForCustomer, bOnlineAtTable, bAtTable, bUnnumbered };
    struct TCase {
        const char *UserType;
        TBill Bill;
        const char *Clerk;
        // Empty: "Bill" and the number the bill was given, worked out below.
        const char *Register;
    };
    // The table name shows trimmed, a parked bill adds its stored name after a bar, an online
    // order shows its customer or else its trimmed order number even when at a table, and only a
    // trainee's clerk header adds (TRAINING).
    const TCase Cases[] = {
        {nullptr, bNone, "Clerk not signed on", "No bill"},
        {"STANDARD", bParkedAtTable, "Clerk Sam", "T4 | Ann"},
        {"TRAINEE", bOnlineForCustomer, "Clerk Sam (TRAINING)", "Ann"},
        {"MANAGER", bOnlineAtTable, "Clerk Sam", "Order W-991"},
        {"ADMIN", bAtTable, "Clerk Sam", ""},
        {"ADMIN", bUnnumbered, "Clerk Sam", ""},
    };
    // Each case that signs on adds a new Sam under the next number, 21 to 25, so no two cases
    // share a clerk.
    int32_t Number = 20;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Clerk + std::string(" ") + Case.Register);
        // Reset signs off and clears the bill, so each case starts with nobody and no bill.
        Sale().Reset();
        if (Case.UserType) {
            ++Number;
            ASSERT_TRUE(SignOn(AddClerk(Number, "Sam", Case.UserType), Number, "Sam").Done);
        }
        const auto Online = [&](const char *ACustomer, const char *AOrderNumber) {
            // The order id is built from the case's index so each import is distinct; the first
            // open bill is the new one, because every earlier case's bill is closed at the end of
            // its pass.
            nlohmann::ordered_json Order = OnlineOrder("order-" + std::to_string(&Case - Cases));
            Order["customer_name"] = ACustomer;
            Order["external_order_number"] = AOrderNumber;
            EXPECT_TRUE(Store().Sales().ImportOnlineOrder(Order));
            const TPosBillSummaryArray Bills = Store().Sales().LoadOpenBills();
            return Bills.empty() ? 0 : Bills.front().Id;
        };
        int32_t BillId = 0;
        switch (Case.Bill) {
        case bNone:
            break;
        case bParkedAtTable:
            BillId = Sale().CurrentBill().CreateBill();
            // The name is stored padded, and the header shows it trimmed as Ann.
            ASSERT_TRUE(Store().Sales().StoreBillAtTable(BillId, T4, " Ann "));
            break;
        case bOnlineForCustomer:
            BillId = Online("Ann", "W-990");
            break;
        case bOnlineAtTable:
            BillId = Online("", " W-991 ");
            ASSERT_TRUE(Store().Sales().AssignBillToTable(BillId, T4));
            break;
        case bAtTable:
            // The next day's display numbers start again; the internal ones carry on.
            ++FClock.Now.Day;
            // The clock has moved on a day, so this bill's display number starts again and differs
            // from its internal number, which the check below requires.
            BillId = Sale().CurrentBill().CreateBill();
            ASSERT_TRUE(Store().Sales().AssignBillToTable(BillId, T4));
            break;
        case bUnnumbered:
            // Only a bill an older till wrote lacks its display number.
            BillId = Sale().CurrentBill().CreateBill();
            // Zeroing display_bill_no makes the header fall back on the internal bill number.
            Store().Sql().ExecSQL(SALES, "UPDATE bills SET display_bill_no=0 WHERE id=:p1;",
                                  {BillId});
            break;
        }
        // Cases with an empty Register get theirs worked out below from the stored bill numbers.
        std::string Register = Case.Register;
        if (BillId != 0) {
            Sale().CurrentBill().TakeBill(BillId);
            // The bill is reloaded after the store calls above so the header is drawn from the
            // bill as now stored.
            ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
            const TPosBillSummary Stored = Bill(BillId);
            // The display number, or the internal one when there is none.
            if (Case.Bill == bAtTable) {
                // Unless the two numbers differ this case could not tell which one the header
                // used; the header then reads "Bill " with the display number.
                EXPECT_NE(Stored.DisplayBillNo, Stored.BillNo);
                Register = "Bill " + std::to_string(Stored.DisplayBillNo);
            }
            if (Case.Bill == bUnnumbered)
                Register = "Bill " + std::to_string(Stored.BillNo);
            // Every bill here must have an internal number, since the unnumbered case falls back
            // on it.
            EXPECT_NE(Stored.BillNo, 0);
        }
        // The clerk header reads "Clerk not signed on" with nobody on, otherwise "Clerk " and the
        // name, with " (TRAINING)" only for a trainee; MANAGER and ADMIN add nothing.
        EXPECT_EQ(Sale().Staff().ClerkHeaderText(), Case.Clerk);
        EXPECT_EQ(Sale().CurrentBill().BillHeaderText(), Register);
        // The table is free for the next bill.
        if (BillId != 0)
            Store().Sales().CloseBillWithReason(BillId, 0, "", "header shown");
    }
}

TEST_F(TSaleClerkTest, ResetLeavesNobodyNoBillAndNoMode)
{
    const int32_t AnnId = AddClerk(11, "Ann", "STANDARD");
    SignOn(AnnId, 11, "Ann");
    // The reset below must undo every one of these: an open bill, a remembered completed bill,
    // typed digits, the price query, refund and subtotal modes, and a selected line.
    Sale().CurrentBill().OpenNewBill();
    Sale().CurrentBill().RememberCompletedBill();
    Sale().Entry().KeyIn("12");
    // The price query holds the register on its own rows.
    Sale().Entry().StartPriceQuery();
    Sale().Entry().SetRefundMode(true);
    Sale().Entry().Subtotal();
    Sale().CurrentBill().SelectLine(4, 5);
    // One Reset clears the clerk, both bill ids, the keypad, the modes, the price query, the hold
    // and the register rows.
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
    // Nobody may trade: the guard asks the keypad for a clerk.
    TScriptedDialogs Dialogs;
    Dialogs.SignOn(TSignOnAnswer()).Cancelled();
    // With nobody on, the signed-on guard opens the sign-on keypad, and a cancelled keypad leaves
    // the check not Done.
    EXPECT_FALSE(Sale().Staff().Check(scSignedOn, StaffTillGroup(), Dialogs).Outcome.Done);
    EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{"sign on"});
}

TEST_F(TSaleClerkTest, TheSignOnKeySignsOffWithZeroOrAsksTheKeypadForTheNextClerk)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    // The same preferences StaffTillGroup gives, kept in one variable for the three steps below.
    TAppPreferences Preferences;
    Preferences.TillGroupNumber = 1;
    {
        SCOPED_TRACE("the keypad accepts Ann, who takes up the till");
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer{AnnId, 11, "Ann", false});
        // A sign-on from the keypad asks for rows, totals, clerk, header and context to be
        // redrawn, releases any hold, and leaves SIGN ON as the outcome's journal event.
        const TSaleDraw Draw = Sale().Staff().PressSignOn(Preferences, Dialogs);
        EXPECT_EQ(Sale().Clerk().UserId, AnnId);
        ExpectBar(Draw.Outcome, "WELCOME Ann", "");
        EXPECT_EQ(Draw.Outcome.JournalEvent, "SIGN ON");
        EXPECT_TRUE(Draw.Rows && Draw.Totals && Draw.Clerk && Draw.Header && Draw.Context);
        EXPECT_FALSE(Sale().Register().Held);
    }
    {
        SCOPED_TRACE("0 typed signs Ann off without the keypad");
        // With Ann on, a typed 0 signs her off without the keypad, as no answer is scripted, and
        // the journal now holds a SIGN OFF line.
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
        // Nobody is on after the step above, so a cancelled keypad is not Done and draws the
        // not-signed-on bar.
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        const TSaleDraw Draw = Sale().Staff().PressSignOn(Preferences, Dialogs);
        ExpectBar(Draw.Outcome, "CLERK NOT SIGNED ON", "");
        EXPECT_FALSE(Draw.Outcome.Done);
    }
}

TEST_F(TSaleClerkTest, ASignOffWithoutAKeyReadsThePreferencesOnlyWhenItMayBeDue)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    // The rows show when the reader runs: never with nobody on, never for the idle cause with a
    // bill open, but once for the after-order cause even with a bill open, which then signs off.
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
        // Each row starts from nobody and no bill before setting up its own clerk and bill.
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
        // Both causes get the idle time, but only the socIdle rows depend on it: at the 30-second
        // setting 29999 ms keeps Ann on and 30000 ms signs her off.
        const TSaleDraw Draw = Sale().Staff().SignOffWhenDue(Case.Cause, Preferences, Case.IdleMs);
        EXPECT_EQ(Reads, Case.Reads);
        EXPECT_EQ(Sale().SignedOn(), Case.SignedOn && !Case.Off);
        EXPECT_EQ(Draw.Clerk, Case.Off);
        EXPECT_EQ(Draw.Outcome.ClerkChanged, Case.Off);
        // The bar is folded to TITLE|VALUE, or empty when none is drawn, so one check compares it
        // with the row.
        EXPECT_EQ(Draw.Outcome.HasBar ? Draw.Outcome.BarTitle + "|" + Draw.Outcome.BarValue : "",
                  Case.Bar);
    }
}

// Each road that signs a clerk on or off, with the journal refusing the clerk's line: who is
// signed on is decided as if it had been written, the header is drawn again, and the refusal
// is one box in the journal refusals' words under a bar that tells who is on, in the road's
// own words where it has them.
TEST_F(TSaleClerkTest, AClerkLineTheJournalRefusesNeverDecidesWhoIsSignedOn)
{
    // Ann must clock in and is clocked in below; Bob and Tia have no clock rule; Max must clock in
    // and never does.
    const int32_t AnnId =
        AddClerk(11, "Ann", "", [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; });
    const int32_t BobId = AddClerk(12, "Bob", "");
    // A manager who must clock in and never has.
    const int32_t MaxId = AddClerk(13, "Max", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.IsManager = true;
    });
    const int32_t TiaId = AddClerk(14, "Tia", "TRAINEE");
    // Ann is clocked in once here, for every case that signs her on.
    ToggleClerkClock(Store(), 11);
    const std::string DayFile = FDir->Path() + "sales/2024-03-05.txt";
    // Both sign-off preferences are on so each timed road is due: the after-order sign-off
    // applies, and the 30000 ms passed below meets the 30-second setting.
    TAppPreferences Preferences = StaffTillGroup();
    Preferences.ClerkSignOffAfterOrder = true;
    Preferences.ClerkIdleLogoutSeconds = 30;
    // What the sign-on keypad answers for each clerk.
    const auto AnswerFor = [&](int32_t AUserId) {
        // The clerk is looked up among four fixed answers, and only Max's is flagged as a manager.
        for (const TSignOnAnswer &Answer :
             {TSignOnAnswer{AnnId, 11, "Ann", false}, TSignOnAnswer{BobId, 12, "Bob", false},
              TSignOnAnswer{MaxId, 13, "Max", true}, TSignOnAnswer{TiaId, 14, "Tia", false}})
            if (Answer.UserId == AUserId)
                return Answer;
        // An unknown id fails the test yet still returns an empty answer, so the caller can go on.
        ADD_FAILURE() << "no clerk " << AUserId;
        return TSignOnAnswer();
    };
    const auto SignOnAs = [&](int32_t AUserId) {
        // Each action returned scripts the keypad's answer for that clerk, then presses the
        // sign-on key with the shared preferences.
        return [&, AUserId](TScriptedDialogs &ADialogs) {
            ADialogs.SignOn(AnswerFor(AUserId));
            return Sale().Staff().PressSignOn(Preferences, ADialogs);
        };
    };
    const auto SignOnAnn = SignOnAs(AnnId);
    const auto SignOffWith = [&](TSignOffCause ACause) {
        // The dialogs go unused: the timed sign-offs read the shared preferences and are given
        // 30000 ms of idle time.
        return [&, ACause](TScriptedDialogs &) {
            return Sale().Staff().SignOffWhenDue(
                ACause, [&] { return Preferences; }, 30000);
        };
    };
    // For the guard's sign-off of Ann, her clock-in warning comes first in the same box, followed
    // by a blank line and then the journal text.
    const std::string MustClockIn = "Ann must clock in before using this till.\r\n\r\n"
                                    "Use the Clock In/Out button, then sign on.\r\n\r\n";
    struct TCase {
        const char *Name;
        // Signed on before: 0 for nobody.
        int32_t Before;
        std::function<TSaleDraw(TScriptedDialogs &)> Act;
        int32_t After;
        // Beside "JOURNAL NOT WRITTEN" on the bar.
        std::string Done;
        // The box before the journal's reason.
        std::string Box;
    };
    // Done is the bar value beside JOURNAL NOT WRITTEN and Box is the start of the only box; a
    // sign-on over another clerk names both the sign-off and the sign-on it could not journal.
    const TCase Cases[] = {
        {"the keypad signs Ann on", 0, SignOnAnn, AnnId, "CLERK SIGNED ON",
         "The sales journal could not be written, so Ann's sign-on was not journalled: "},
        {"Ann signs on over Bob", BobId, SignOnAnn, AnnId, "CLERK SIGNED ON",
         "The sales journal could not be written, so Bob's sign-off and Ann's sign-on were not "
         "journalled: "},
        // Told of the restriction now, not at the next key.
        {"a clocked-out manager signs on", 0, SignOnAs(MaxId), MaxId, "END OF DAY ACCESS ONLY",
         "The sales journal could not be written, so Max's sign-on was not journalled: "},
        {"a trainee signs on over Bob", BobId, SignOnAs(TiaId), TiaId, "TRAINING MODE",
         "The sales journal could not be written, so Bob's sign-off and Tia's sign-on were not "
         "journalled: "},
        {"0 and the sign-on key", AnnId,
         [&](TScriptedDialogs &ADialogs) {
             // A typed 0 with Ann on turns the sign-on key into a sign-off.
             Sale().Entry().KeyIn("0");
             return Sale().Staff().PressSignOn(Preferences, ADialogs);
         },
         0, "CLERK SIGNED OFF",
         "The sales journal could not be written, so Ann's sign-off was not journalled: "},
        {"the idle sign-off", AnnId, SignOffWith(socIdle), 0, "30 SECONDS WITHOUT ACTIVITY",
         "The sales journal could not be written, so Ann's sign-off after 30 seconds without "
         "activity was not journalled: "},
        {"the sign-off after an order", AnnId, SignOffWith(socAfterOrder), 0, "CLERK SIGNED OFF",
         "The sales journal could not be written, so Ann's sign-off was not journalled: "},
        {"the sign-off at a sale's end", AnnId,
         [&](TScriptedDialogs &ADialogs) {
             // This road shows everything through the dialogs and returns nothing, so an empty
             // draw is handed back and what it showed is read from Dialogs.Drawn.
             Sale().Staff().DrawPostOrderSignOff(Preferences, ADialogs);
             return TSaleDraw();
         },
         0, "CLERK SIGNED OFF",
         "The sales journal could not be written, so Ann's sign-off was not journalled: "},
        // Last for Max: he is left inactive.
        {"the guard signs off a restricted manager no longer active", MaxId,
         [&](TScriptedDialogs &ADialogs) {
             // Max is deactivated just before the guard runs, so its reading of the record finds
             // no active manager.
             EditStoredClerk(Store(), MaxId, [](TPosUser &AUser) { AUser.IsActive = false; });
             return Sale().Staff().Check(scSignedOn, Preferences, ADialogs);
         },
         0, "MANAGER SIGN ON REQUIRED",
         "The sales journal could not be written, so Max's sign-off was not journalled: "},
        // Last: Ann is left clocked out.
        {"the guard signs off Ann, clocked out", AnnId,
         [&](TScriptedDialogs &ADialogs) {
             // Ann clocks out here after signing on clocked in, so the guard finds her clock-in
             // lapsed.
             ToggleClerkClock(Store(), 11);
             return Sale().Staff().Check(scSignedOn, Preferences, ADialogs);
         },
         0, "CLOCK IN REQUIRED",
         MustClockIn +
             "The sales journal could not be written, so Ann's sign-off was not journalled: "},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts with nobody on and a writable journal, so the Before clerk's sign-on is
        // journalled normally.
        Sale().Reset();
        SetJournalRefusing(DayFile, false);
        if (Case.Before != 0) {
            const TSignOnAnswer Before = AnswerFor(Case.Before);
            ASSERT_TRUE(
                SignOn(Before.UserId, Before.UserNumber, Before.Name, Before.IsManager).Done);
        }
        // Only the road under test meets the refusing journal.
        SetJournalRefusing(DayFile, true);
        TScriptedDialogs Dialogs;
        const TSaleDraw Last = Case.Act(Dialogs);
        // Everything the road drew through the dialogs, followed by the draw it returned, is the
        // order the screen would show them in.
        std::vector<TSaleDraw> Shown = Dialogs.Drawn;
        Shown.push_back(Last);

        // The clerk left on is the same as with a working journal, so the refusal decides nothing.
        EXPECT_EQ(Sale().Clerk().UserId, Case.After);
        std::vector<std::string> Boxes;
        std::string Bar;
        bool ClerkDrawn = false;
        for (const TSaleDraw &Draw : Shown) {
            if (!Draw.Outcome.Box.empty())
                Boxes.push_back(Draw.Outcome.Box);
            if (Draw.Outcome.HasBar)
                Bar = Draw.Outcome.BarTitle + "|" + Draw.Outcome.BarValue;
            // At least one draw must redraw the clerk part with the clerk changed.
            ClerkDrawn = ClerkDrawn || (Draw.Clerk && Draw.Outcome.ClerkChanged);
            // Nothing is left for the screen to write.
            EXPECT_TRUE(Draw.Outcome.JournalEvent.empty() || Draw.Outcome.JournalEventWritten);
        }
        // The last bar drawn wins, so the journal refusal's bar must come last.
        EXPECT_EQ(Bar, "JOURNAL NOT WRITTEN|" + Case.Done);
        EXPECT_TRUE(ClerkDrawn);
        // Exactly one box, even when a sign-on over another clerk failed to journal two lines.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].substr(0, Case.Box.size()), Case.Box) << Boxes[0];
        // The journal's own reason, naming the file, on the same line.
        EXPECT_NE(Boxes[0].find(DayFile, Case.Box.size()), std::string::npos) << Boxes[0];
        // No line break follows the expected text, so the journal's reason and the file name run
        // on in that same line.
        EXPECT_EQ(Boxes[0].find_first_of("\r\n", Case.Box.size()), std::string::npos);
    }
    SetJournalRefusing(DayFile, false);
}

// --- the managers' keys, a clerk edited, and the clerk taking up the till ---

TEST_F(TSaleStaffSessionTest, ManagersKeysFollowTheClerksRights)
{
    // Nobody, a standard clerk, an active manager, and a manager who must clock in and has not.
    enum TClerk { Nobody, Standard, Manager, ClockedOutManager };
    const struct {
        TClerk Clerk;
        // PROGRAM_PLU, the config menu, the layout editor: the bar "TITLE|VALUE" refusing
        // each, or "" when it opens.
        const char *Plu;
        const char *Config;
        const char *Layout;
        // The bars the config menu's sign-on guard drew on the way.
        std::vector<std::string> GuardBars;
    } Cases[] = {
        // Nobody: the config menu asks the keypad for a manager, which closes without one.
        {Nobody,
         "MANAGER ACCESS REQUIRED|",
         "",
         "MANAGER SIGN ON REQUIRED|",
         {"MANAGER SIGN ON REQUIRED|", "CLERK NOT SIGNED ON|"}},
        {Standard,
         "MANAGER ACCESS REQUIRED|",
         "ADMIN ACCESS REQUIRED|",
         "MANAGER SIGN ON REQUIRED|",
         {}},
        {Manager, "", "", "", {}},
        // The PLU and layout keys pass no sign-on guard; the config menu's keeps a manager
        // who has not clocked in to the end of the day.
        {ClockedOutManager, "", "END OF DAY ACCESS ONLY|Max", "", {}},
    };
    // Max's clock-in is never met, so signing him on as a manager leaves him restricted.
    const int32_t BobId = AddActiveClerk(Store(), 12, "Bob", "STANDARD");
    const int32_t MiaId = AddActiveClerk(Store(), 13, "Mia", "MANAGER");
    const int32_t MaxId = AddActiveClerk(Store(), 14, "Max", "MANAGER",
                                         [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; });
    // Reset signs off whoever the fixture or the previous case left on, so each case begins with
    // nobody before its own sign-on.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Clerk);
        Sale().Reset();
        if (Case.Clerk == Standard)
            SignOn(BobId, 12, "Bob", false);
        if (Case.Clerk == Manager)
            SignOn(MiaId, 13, "Mia", true);
        if (Case.Clerk == ClockedOutManager) {
            SignOn(MaxId, 14, "Max", true);
            ASSERT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);
        }
        TScriptedDialogs Dialogs;
        // Only the Nobody case needs a keypad answer, and it is cancelled; GuardBars records which
        // check asked for it.
        if (Case.Clerk == Nobody)
            Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        // All three checks share Dialogs, so the bars any guard drew on the way gather in one
        // list.
        const auto Key = [this, &Dialogs](TStaffCheck ACheck) {
            return Sale().Staff().Check(ACheck, StaffTillGroup(), Dialogs).Outcome;
        };
        // The checks run in array order, PLU, config menu, layout editor, which decides which
        // check meets the single scripted keypad answer.
        const std::pair<TSaleOutcome, const char *> Checks[] = {
            {Key(scProgramPlu), Case.Plu},
            {Key(scConfigMenu), Case.Config},
            {Key(scLayoutEditor), Case.Layout},
        };
        for (const auto &[Outcome, Bar] : Checks) {
            SCOPED_TRACE(Bar);
            // Done exactly when someone is on and no refusing bar is expected; for Nobody even the
            // config menu's empty bar is not Done.
            EXPECT_EQ(Outcome.Done, Case.Clerk != Nobody && *Bar == '\0');
            EXPECT_EQ(Outcome.HasBar ? Outcome.BarTitle + "|" + Outcome.BarValue : "", Bar);
        }
        EXPECT_EQ(Dialogs.Bars(), Case.GuardBars);
    }
}

TEST_F(TSaleStaffSessionTest, AClockedOutManagerReachesTheManagerMenuWithoutTheSignOnGuard)
{
    enum TClerk { Standard, Manager, ClockedOutManager };
    // GuardPassed is whether the signed-on guard's first draw was Done; Opens is whether the
    // manager-menu check as a whole is.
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
    // Each case adds a new Kim numbered from 21, so no earlier case's clock or active state
    // carries over.
    int32_t Number = 20;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Clerk) + (Case.GuardPassed ? " passed" : " stopped"));
        Sale().Reset();
        // Kim must clock in: clocked in at sign-on, except the clocked-out manager.
        const bool IsManager = Case.Clerk != Standard;
        const int32_t KimId =
            AddActiveClerk(Store(), ++Number, "Kim", IsManager ? "MANAGER" : "STANDARD",
                           [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; });
        // Every Kim must clock in; all but the clocked-out manager are clocked in before signing
        // on.
        if (Case.Clerk != ClockedOutManager)
            ToggleClerkClock(Store(), Number);
        SignOn(KimId, Number, "Kim", IsManager);
        EXPECT_EQ(Sale().Clerk().RestrictedEndOfDayManager, Case.Clerk == ClockedOutManager);
        // A restricted manager who clocks in after signing on passes the guard.
        if (Case.Clerk == ClockedOutManager && Case.GuardPassed)
            ToggleClerkClock(Store(), Number);
        // Clocked out since: the guard signs off a clerk, and a manager no longer active.
        if (Case.Clerk != ClockedOutManager && !Case.GuardPassed) {
            // A clerk or manager who clocks out and is made inactive fails the guard, and the menu
            // then opens for neither.
            ToggleClerkClock(Store(), Number);
            EditStoredClerk(Store(), KimId, [](TPosUser &AUser) { AUser.IsActive = false; });
        }
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome =
            Sale().Staff().Check(scManagerMenu, StaffTillGroup(), Dialogs).Outcome;
        // The first draw is the signed-on guard's result, recorded even when the menu opens
        // despite it.
        ASSERT_FALSE(Dialogs.Drawn.empty());
        EXPECT_EQ(Dialogs.Drawn.front().Outcome.Done, Case.GuardPassed);
        // The clocked-out manager opens the menu whether or not the guard passed, while a standard
        // clerk who passes the guard is refused by the manager-access check.
        EXPECT_EQ(Outcome.Done, Case.Opens);
        if (*Case.Bar != '\0')
            ExpectBar(Outcome, Case.Bar, "");
        else
            EXPECT_FALSE(Outcome.HasBar);
    }
}

TEST_F(TSaleStaffSessionTest, AClerkNoLongerActiveAfterTheEditIsSignedOff)
{
    const int32_t UserId = AddActiveClerk(Store(), 41, "Old name", "STANDARD");
    SignOn(UserId, 41, "Old name", false);
    // A rename alone keeps the clerk on, and the new name is read at once.
    EditStoredClerk(Store(), UserId, [](TPosUser &AUser) { AUser.DisplayName = "Bea"; });
    TSaleOutcome Outcome = Sale().Staff().ReloadEditedClerk();
    EXPECT_TRUE(Outcome.Done);
    EXPECT_TRUE(Outcome.ClerkChanged);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Sale().Clerk().UserName, "Bea");

    // The record is saved whole here, not edited, with IsActive false; the reload then signs the
    // clerk off.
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
    // Max must clock in, and has: he trades until he clocks out.
    const int32_t MaxId = AddActiveClerk(Store(), 12, "Max", "MANAGER", [](TPosUser &AUser) {
        AUser.CompulsoryClockIn = true;
        AUser.AllowRefunds = true;
    });
    // Max clocks in before signing on, so he starts unrestricted.
    ToggleClerkClock(Store(), 12);
    SignOn(MaxId, 12, "Max", true);
    for (const bool Refund : {false, true}) {
        SCOPED_TRACE(Refund);
        // The refund pass starts from an empty bill, the sale pass from a bill with a latte on it.
        const int32_t BillId = Refund ? Sale().CurrentBill().CreateBill() : OpenBill();
        Sale().CurrentBill().TakeBill(BillId);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        if (Refund) {
            ASSERT_TRUE(Sale().Refunds().StartRefund().Done);
        }
        // Subtotal, the price query, refund mode and a typed 5 are each put in place so the detach
        // can be seen to clear every one.
        Sale().Entry().Subtotal();
        // The price query, which holds the register, as it stood beside the refund.
        Sale().Entry().SetRefundMode(false);
        // Refund mode is turned off around StartPriceQuery and set back afterwards, so both stand
        // at once.
        Sale().Entry().StartPriceQuery();
        Sale().Entry().SetRefundMode(Refund);
        Sale().Entry().KeyIn("5");
        // Clocked out: the guard keeps Max to the end of the day, without the trading view.
        ToggleClerkClock(Store(), 12);
        TScriptedDialogs Dialogs;
        // With Max clocked out, the guard keeps him signed on but drops the bill, the modes, the
        // price query, the hold and the keypad text.
        const TSaleDraw Guard = Sale().Staff().Check(scSignedOn, StaffTillGroup(), Dialogs);
        EXPECT_TRUE(Guard.Outcome.DetachTradingView);
        EXPECT_TRUE(Sale().SignedOn());
        EXPECT_EQ(Sale().Bill().Id, 0);
        EXPECT_FALSE(Sale().Modes().Refund);
        EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
        EXPECT_FALSE(Sale().PriceQuery().Active);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Keypad().Text(), "");
        // A refund bill cannot be taken up again: it is cancelled; a sale stays open.
        EXPECT_EQ(Bill(BillId).Status, Refund ? "CLOSED" : "OPEN");
        // Clocked in again, he has the till back.
        ToggleClerkClock(Store(), 12);
        // Clocking in again frees him, so the next pass starts with Max unrestricted.
        EXPECT_TRUE(Sale().Staff().Check(scSignedOn, StaffTillGroup(), Dialogs).Outcome.Done);
    }
}

TEST_F(TSaleStaffSessionTest, TheClerkSignedOnTakesUpTheTillOrOnlyItsEndOfDay)
{
    const int32_t BobId = AddActiveClerk(Store(), 12, "Bob", "STANDARD");
    // Max must clock in and has not: he may finish the day only.
    const int32_t MaxId = AddActiveClerk(Store(), 14, "Max", "MANAGER",
                                         [](TPosUser &AUser) { AUser.CompulsoryClockIn = true; });
    // Each pass opens a bill and holds the register before the sign-on key is pressed.
    for (const bool Detach : {false, true}) {
        SCOPED_TRACE(Detach);
        const int32_t BillId = OpenBill();
        Sale().CurrentBill().HoldRegister();
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(Detach ? TSignOnAnswer{MaxId, 14, "Max", true}
                              : TSignOnAnswer{BobId, 12, "Bob", false});
        // Bob takes up the bill that was open, while the restricted Max gets the detached view and
        // no bill; either way the hold is released.
        const TSaleDraw Draw = Sale().Staff().PressSignOn(StaffTillGroup(), Dialogs);
        EXPECT_TRUE(Draw.Outcome.Done);
        EXPECT_EQ(Draw.Outcome.DetachTradingView, Detach);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Bill().Id, Detach ? 0 : BillId);
    }
}

TEST_F(TSaleStaffSessionTest, ASignOnCancelledLeavesTheClerkOnOrSaysNobodyIs)
{
    // The sign-on key, its keypad closed without a clerk.
    const auto Cancelled = [this] {
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        return Sale().Staff().PressSignOn(StaffTillGroup(), Dialogs).Outcome;
    };
    // Ann is on from the fixture, so a cancelled keypad changes nothing and is Done without a bar.
    const TSaleOutcome StillOn = Cancelled();
    EXPECT_TRUE(StillOn.Done);
    EXPECT_FALSE(StillOn.HasBar);
    EXPECT_TRUE(Sale().SignedOn());

    Sale().Staff().SignOff();
    // With nobody on, the same cancel is not Done, draws the not-signed-on bar and shows no box.
    const TSaleOutcome Nobody = Cancelled();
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
    // Only menu levels return to the default page, only the card payment settings touch the card
    // footer, and only preferences, add-ons, option items, option menus and card payments ask for
    // a sync.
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
    // The row count must equal ekKitchenPrinters plus one, keeping the table in step with the enum
    // up to that kind.
    ASSERT_EQ(std::size(Cases), static_cast<size_t>(ekKitchenPrinters) + 1);
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        // EditorSaved is static and works from the editor kind alone, without a session.
        const TEditorSaved Saved = TSaleStaff::EditorSaved(Case.Editor);
        EXPECT_EQ(Saved.DefaultPage, Case.DefaultPage);
        EXPECT_EQ(Saved.ReloadPage, Case.ReloadPage);
        EXPECT_EQ(Saved.ReloadBill, Case.ReloadBill);
        EXPECT_EQ(Saved.CardFooter, Case.CardFooter);
        EXPECT_EQ(Saved.Outcome.RequestSync, Case.Sync);
        // No save opens the drawer, leaves the outcome undone or shows a box.
        EXPECT_FALSE(Saved.Outcome.OpenDrawer);
        EXPECT_TRUE(Saved.Outcome.Done);
        ExpectBar(Saved.Outcome, Case.Title, "");
        EXPECT_EQ(Saved.Outcome.Box, "");
    }
}
