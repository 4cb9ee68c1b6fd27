// The clerk in the sale session, with no screen: signing on and off, the compulsory clock-in
// and the clocked-out manager, training mode over a live bill, the clock-in/out key and the
// trading keys that need an open till.
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleTestSupport.h"
#include "uStaffStore.h"

#include <functional>
#include <memory>

namespace {

// Fixture for these tests: each test gets its own clerk-free TSaleSession, built over the clocked
// store after the clock has been set, and destroyed before the base fixture tears that store down.
class TSaleClerkTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        // The clock fields are set before the session is built, so every journal line the session
        // writes lands in the day file that Journal() opens.
        FClock.Now.Year = 2024;
        FClock.Now.Month = 3;
        FClock.Now.Day = 5;
        FClock.Now.Hour = 10;
        FSale = std::make_unique<TSaleSession>(Store());
    }
    void TearDown() override
    {
        // The session goes first because it was built from Store(), which the base TearDown takes
        // away.
        FSale.reset();
        TClockedSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    // Saves an active clerk through AddActiveClerk and answers the stored id that SignOn and the
    // rights queries take; AChange can set rights or flags on the user before it is saved.
    int32_t AddClerk(int32_t ANumber, const std::string &AName, const std::string &AType,
                     const std::function<void(TPosUser &)> &AChange = {})
    {
        return AddActiveClerk(Store(), ANumber, AName, AType, AChange);
    }
    // Builds the answer a sign-on dialog would give and passes it to the session with a fixed 1 as
    // the second argument.
    TSaleOutcome SignOn(int32_t AUserId, int32_t ANumber, const std::string &AName,
                        bool AManager = false)
    {
        return Sale().SignOn(TSignOnAnswer{AUserId, ANumber, AName, AManager}, 1);
    }
    // Reads the whole day file each time, so the tests check only that a text is present, not
    // where it is.
    std::string Journal() { return ReadFileText(FDir->Path() + "sales/2024-03-05.txt"); }

    std::unique_ptr<TSaleSession> FSale;
};

} // namespace

TEST_F(TSaleClerkTest, SigningOnReadsTheClerksRightsAndWritesTheJournal)
{
    // The type is given padded and in lower case and comes back as "SUPERVISOR", so it is trimmed
    // and upper-cased; an empty type and unknown ids such as 0 or AnnId + 99 fall back to
    // "STANDARD".
    const int32_t AnnId = AddClerk(11, "Ann", " supervisor ", [](TPosUser &AUser) {
        AUser.AllowRefunds = true;
        AUser.AllowNoSale = true;
    });
    const int32_t BobId = AddClerk(12, "Bob", "");
    EXPECT_EQ(Sale().UserTypeOf(AnnId), "SUPERVISOR");
    EXPECT_EQ(Sale().UserTypeOf(AnnId + 99), "STANDARD");
    EXPECT_EQ(Sale().UserTypeOf(0), "STANDARD");
    EXPECT_TRUE(Sale().UserAllowsRefunds(AnnId));
    EXPECT_FALSE(Sale().UserAllowsNoSale(BobId));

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
    // The take-over sign-off is written at once, unlike the sign-on line, which is left to the
    // screen through JournalEvent.
    EXPECT_NE(Journal().find("SIGN OFF"), std::string::npos);
    EXPECT_NE(Journal().find("Ann"), std::string::npos);
    // Bob's own rights replace Ann's: her refund right does not carry over.
    EXPECT_FALSE(Sale().Clerk().AllowRefunds);

    const TSaleOutcome Off = Sale().SignOff();
    EXPECT_TRUE(Off.Done);
    EXPECT_TRUE(Off.ClerkChanged);
    EXPECT_FALSE(Off.HasBar);
    EXPECT_FALSE(Sale().SignedOn());
    // A second sign-off with nobody signed on is refused.
    EXPECT_FALSE(Sale().SignOff().Done);
}

TEST_F(TSaleClerkTest, ZeroOnTheKeypadSignsOffUnlessABillIsOpen)
{
    const int32_t AnnId = AddClerk(11, "Ann", "");
    // With no clerk signed on, the keypad sign-off does nothing; with "5" typed it also does
    // nothing and leaves the entry as it was.
    EXPECT_FALSE(Sale().SignOffWithKeypad().Done);
    SignOn(AnnId, 11, "Ann");
    Sale().KeyIn("5");
    EXPECT_FALSE(Sale().SignOffWithKeypad().Done);
    EXPECT_EQ(Sale().Keypad().Text(), "5");

    Sale().ClearEntry();
    Sale().KeyIn("0");
    // An open bill blocks the "0" sign-off, yet the outcome is Done with a warning bar and the
    // keypad is cleared, so the "0" is spent.
    Sale().TakeBill(Sale().CreateBill());
    const TSaleOutcome Open = Sale().SignOffWithKeypad();
    EXPECT_TRUE(Open.Done);
    ExpectBar(Open, "ORDER STILL OPEN", "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
    EXPECT_TRUE(Sale().Keypad().Empty());
    EXPECT_TRUE(Sale().SignedOn());

    // Once the bill is forgotten, the same "0" signs the clerk off.
    Sale().ForgetBill();
    Sale().KeyIn("0");
    const TSaleOutcome Off = Sale().SignOffWithKeypad();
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

    // Ann is not clocked in, so she is refused outright, with the warning box shown before the
    // bar.
    const TSaleOutcome Refused = SignOn(AnnId, 11, "Ann");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "CLOCK IN REQUIRED", "Ann");
    EXPECT_TRUE(Refused.BoxFirst);
    EXPECT_EQ(Refused.BoxKind, sbWarning);
    EXPECT_EQ(Refused.Box, "Ann must clock in before using this till.\r\n\r\n"
                           "Use the Clock In/Out button, then sign on.");
    EXPECT_FALSE(Sale().SignedOn());

    // Max is a manager who is clocked out, so he gets on, but only for end-of-day work, and the
    // trading view is detached.
    const TSaleOutcome Restricted = SignOn(MaxId, 12, "Max", true);
    EXPECT_TRUE(Restricted.Done);
    EXPECT_TRUE(Restricted.DetachTradingView);
    ExpectBar(Restricted, "END OF DAY ACCESS ONLY", "Max");
    EXPECT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);

    // The guard keeps him restricted while clocked out, and frees him once clocked in.
    const TSaleOutcome StillOut = Sale().CheckSignedOnClerk(1);
    EXPECT_FALSE(StillOut.Done);
    EXPECT_TRUE(StillOut.DetachTradingView);
    ExpectBar(StillOut, "END OF DAY ACCESS ONLY", "Max");
    EXPECT_EQ(StillOut.Box, "Max is clocked out and cannot use normal till functions.\r\n\r\n"
                            "Manager > Clocked In Users and Z Read remain available so the end "
                            "of day can be completed.");
    // The clock key takes the clerk number as text, with the spaces trimmed.
    ExpectBar(Sale().ToggleAttendance(" 12 "), "MAX CLOCKED IN", "");
    EXPECT_TRUE(Sale().CheckSignedOnClerk(1).Done);
    EXPECT_FALSE(Sale().Clerk().RestrictedEndOfDayManager);

    // A clerk whose clock-in lapses is signed off by the guard.
    ExpectBar(Sale().ToggleAttendance("11"), "ANN CLOCKED IN", "");
    ASSERT_TRUE(SignOn(AnnId, 11, "Ann").Done);
    // Pressing the clock key again for the same number clocks Ann out and hands the clock-out line
    // to the screen.
    const TSaleOutcome Out = Sale().ToggleAttendance("11");
    ExpectBar(Out, "ANN CLOCKED OUT", "");
    EXPECT_EQ(Out.JournalEvent, "CLOCK OUT | Ann");
    // Unlike the manager, a plain clerk whose clock-in has lapsed is signed off by the guard.
    const TSaleOutcome Lapsed = Sale().CheckSignedOnClerk(1);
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
    // Copies Max's stored record so that it can be saved again as inactive.
    TPosUser Max;
    for (const TPosUser &User : Store().Staff().LoadUsers())
        if (User.Id == MaxId)
            Max = User;
    EXPECT_TRUE(Sale().ManagerStillValid());
    Max.IsActive = false;
    Store().Staff().SaveUser(Max);
    EXPECT_FALSE(Sale().ManagerStillValid());
    // An inactive manager cannot keep restricted access: he is signed off, and the restriction
    // flag is cleared with him.
    const TSaleOutcome Outcome = Sale().CheckSignedOnClerk(1);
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
    const int32_t LiveBillId = Sale().CreateBill();
    Sale().TakeBill(LiveBillId);
    // The live bill has a line on it, so it must not be lost to a training session.
    Add(LiveBillId, AddProduct(Item("Latte")), 1);

    const TSaleOutcome Refused = SignOn(TimId, 13, "Tim");
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "LIVE ORDER STILL OPEN", "");
    EXPECT_EQ(Refused.Box, "Complete, cancel or store the live order before signing on a trainee.");
    EXPECT_EQ(Sale().Clerk().UserId, AnnId);

    // An empty live bill is closed for the trainee, who starts afresh.
    const int32_t EmptyBillId = Sale().CreateBill();
    Sale().TakeBill(EmptyBillId);
    Sale().KeyIn("4");
    const TSaleOutcome Training = SignOn(TimId, 13, "Tim");
    ExpectBar(Training, "WELCOME Tim", "TRAINING MODE");
    EXPECT_TRUE(Sale().ClerkIsTrainee());
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(Sale().Keypad().Text(), "4");
    EXPECT_NE(Bill(EmptyBillId).Status, "OPEN");

    // The trainee's bill goes when the next clerk signs on.
    const int32_t TrainingBillId = Sale().CreateBill();
    Sale().TakeBill(TrainingBillId);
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
    // The first four entries fail as clerk numbers, so the key wants a positive whole number; "99"
    // parses but matches no active clerk.
    for (const TCase &Case :
         {TCase{"", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"0", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"-11", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"1.5", "INVALID CLERK NO", sbInformation, "Please enter a valid clerk number."},
          TCase{"99", "CLERK NOT FOUND", sbError, "Clerk number not found or inactive."}}) {
        const TSaleOutcome Outcome = Sale().ToggleAttendance(Case.Typed);
        EXPECT_FALSE(Outcome.Done) << Case.Typed;
        ExpectBar(Outcome, Case.BarTitle, "");
        EXPECT_EQ(Outcome.BoxKind, Case.Kind) << Case.Typed;
        EXPECT_EQ(Outcome.Box, Case.Box) << Case.Typed;
        EXPECT_TRUE(Outcome.BoxFirst);
    }
    // A leading space is accepted, as in " 12 " above.
    const TSaleOutcome In = Sale().ToggleAttendance(" 11");
    EXPECT_TRUE(In.Done);
    EXPECT_EQ(In.JournalEvent, "CLOCK IN | Ann");
}

TEST_F(TSaleClerkTest, TradingKeysNeedAnOpenTillOutsideThePriceQuery)
{
    struct TCase {
        const char *Code;
        bool Needs;
    };
    // Codes are matched after trimming and without regard to case (" cash_off "), and codes that
    // carry a value after a colon or underscore still count as trading keys.
    for (const TCase &Case :
         {TCase{"NEW_BILL", true}, TCase{" cash_off ", true}, TCase{"REFUND", true},
          TCase{"DISCOUNT:10", true}, TCase{"QUICK_20", true}, TCase{"KEY_5", true},
          TCase{"CLOCK_IN_OUT", false}, TCase{"PRICE_QUERY", false}, TCase{"HOME", false},
          TCase{"MANAGER_MENU", false}, TCase{"PLU_LOOKUP", false}})
        EXPECT_EQ(Sale().FunctionNeedsOpenTill(Case.Code), Case.Needs) << Case.Code;
    // An active price query lifts the rule, even though no till session is open in this fixture.
    Sale().PriceQuery().Active = true;
    EXPECT_FALSE(Sale().FunctionNeedsOpenTill("NEW_BILL"));
    EXPECT_FALSE(Sale().TillSessionOpen());
}
