// The clerk session on the till screen, offscreen: sign-on through the keypad and sign-off,
// compulsory clock-in and the end-of-day manager, training mode, the idle sign-off on a fake
// clock, the clock-in dialog and the guards.
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uIdleInput.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTimerEvent>

#include <memory>
#include <string>
#include <utility>

namespace {

// Caption of the menu tile that SetUp adds to both pages. PressTile is given this caption to find
// the tile.
const char SWITCH_TILE[] = "SWITCH";

// Fixture over the till screen. Its helpers turn one key press into a yes or no answer about
// whether a particular guard let the press through, so the tests can ask that without reading the
// guard's messages.
class TClerkSessionTest : public TTillScreenTest {
protected:
    // Idle times are measured from a tick well past zero.
    TClerkSessionTest() { FClock.Tick = 5000000; }
    // Two pages of the template's keys, each with a menu tile to the other: a menu tile passes
    // the sign-on guard and nothing else, so the page it leads to tells whether it did.
    void SetUp() override
    {
        // The base SetUp opens the screen, so the current page code read on the next line is the
        // page it opened on.
        TTillScreenTest::SetUp();
        const std::string Main = FForm->CurrentPageCode();
        // Every copy of the page starts from these keys, so both pages keep the template's
        // function keys and only the tiles' page codes differ.
        const TPosActionButtonArray Keys = FStore->Catalog().LoadButtonsForPage(Main);
        // The two entries link Main to OTHER and OTHER back to Main. Because of that, a press that
        // passes always changes the page, whichever of the two is showing.
        for (const auto &[Page, Target] :
             {std::pair<std::string, std::string>{Main, "OTHER"}, {"OTHER", Main}}) {
            TPosActionButtonArray Buttons = Keys;
            for (TPosActionButton &Button : Buttons)
                Button.PageCode = Page;
            // The switch tile sits at column 1, row 1 of the left grid on each page. It is
            // appended after the template keys.
            TPosActionButton Switch = LeftTile(Page, 1, 1);
            Switch.ActionKind = pakMenu;
            Switch.TargetPage = Target;
            Switch.Caption = SWITCH_TILE;
            Buttons.push_back(Switch);
            // Each page's layout is saved whole: its template keys plus its own switch tile.
            FStore->Catalog().SaveButtonsLayout(Page, Buttons);
        }
        // The screen reads its first page as it opens.
        CloseScreen();
        // Closing before reopening matters, because a screen left open would keep the page it
        // already read without the switch tiles.
        OpenScreen();
    }

    // Touches the menu tile; true when the sign-on guard let the touch through.
    bool SignOnGuardLetsThrough()
    {
        // Because the two pages point at each other, this comparison holds from either page. The
        // helper can therefore be called any number of times in a row.
        const std::string Before = FForm->CurrentPageCode();
        PressTile(SWITCH_TILE);
        return FForm->CurrentPageCode() != Before;
    }
    // Touches the subtotal key with a clerk on; true when the open-till guard let it through.
    bool OpenTillGuardLetsThrough()
    {
        // Ends any leftover subtotal-discount mode first. A mode left on by an earlier press would
        // otherwise read as a pass.
        Sale().Entry().EndSubtotalDiscount();
        PressFunctionTile({"SUBTOTAL"});
        // The mode is only set when the subtotal handler ran, so it tells a pass from a refusal.
        const bool Through = Sale().Modes().SubtotalDiscount;
        // Ends the mode again so that later presses and checks start from a plain entry state.
        Sale().Entry().EndSubtotalDiscount();
        return Through;
    }
    // One second of the idle sign-off's timer.
    void IdleTick()
    {
        // The timer is found by its object name. The ASSERT returns from this void helper if the
        // timer is missing.
        auto *Timer = FForm->findChild<QTimer *>("IdleLogoutTimer");
        ASSERT_NE(Timer, nullptr);
        // Sending a QTimerEvent with the timer's own id runs its handler at once, without waiting
        // in real time. How much time has passed comes from FClock, not from the timer.
        QTimerEvent Tick(Timer->timerId());
        QApplication::sendEvent(Timer, &Tick);
    }
    void PressSignOn() { PressFunctionTile({"SIGN_ON"}); }

    // Text of the header label that names the clerk, or says that nobody is on.
    QString ClerkLabel() const { return Label("lblClerk")->text(); }

    // Clerks here may refund; AClockIn makes clocking in compulsory.
    int32_t AddClerk(int32_t ANumber, const std::string &AName, const std::string &AType,
                     bool AClockIn = false)
    {
        // Forwards to the base helper with a lambda that turns refunds on and sets the clock-in
        // flag. AClockIn is captured by value. The clerk's id is returned.
        return TTillScreenTest::AddClerk(ANumber, AName, AType, [AClockIn](TPosUser &AUser) {
            AUser.AllowRefunds = true;
            AUser.CompulsoryClockIn = AClockIn;
        });
    }
    void QueueCancelSignOn()
    {
        // The handler runs on the next modal the driver sees and clicks its btnCancel, so the
        // sign-on keypad closes with no answer.
        FDriver.Queue(
            [](QWidget *AModal) { ClickWidget(AModal->findChild<QWidget *>("btnCancel")); });
    }
    std::string BillNotes(int32_t ABillId)
    {
        return FStore->Sql().QueryString(SALES, "SELECT notes FROM bills WHERE id=:p1;", {ABillId},
                                         "<none>");
    }
};

TEST_F(TClerkSessionTest, AdministratorSignsOnAndOffWithJournalLines)
{
    // The administrator signs on through the keypad using the fixture's login code.
    SignOn(ADMIN_LOGIN_CODE);
    EXPECT_EQ(Bar(), "WELCOME ADMIN");
    EXPECT_EQ(BarValue(), "");
    EXPECT_EQ(Sale().Clerk().UserType, "ADMIN");
    EXPECT_TRUE(Sale().Clerk().IsManager);
    EXPECT_EQ(ClerkLabel(), "Clerk Admin");
    EXPECT_NE(Journal().find("  |  JOURNAL  |  SIGN ON  |  CLERK Admin\r\n"), std::string::npos);

    // Clears the entry so nothing left from the sign-on prefixes the 0 that follows.
    Sale().Entry().ClearEntry();
    // The spaces around the 0 show that the entry is trimmed before the sign-off code is
    // recognised.
    Sale().Entry().KeyIn(" 0 ");
    PressSignOn();
    EXPECT_EQ(Bar(), "CLERK SIGNED OFF");
    EXPECT_EQ(Sale().Clerk().UserId, 0);
    // The keypad text is emptied after a sign-off.
    EXPECT_EQ(Sale().Keypad().Text(), "");
    EXPECT_EQ(ClerkLabel(), "Clerk not signed on");
    EXPECT_NE(Journal().find("  |  JOURNAL  |  SIGN OFF  |  CLERK Admin\r\n"), std::string::npos);
}

// With the journal refusing the clerk's lines, each sign-on and sign-off still happens: the
// header names whoever is on, the bar says so, and one box says what was not journalled.
TEST_F(TClerkSessionTest, ClerkLinesTheJournalRefusesAreToldOnceAndDecideNothing)
{
    AddClerk(7, "Sam", "STANDARD");
    // The journal is refused at the dated file path, which the box text is checked against below.
    SetJournalRefusing(FDir.Path() + "sales/2024-03-05.txt", true);
    QString BoxText;
    // Returns a closure rather than running the sign-on. ACode is copied because the inner closure
    // outlives this call, while BoxText and the driver are used by reference.
    const auto SignOnWithBox = [&](const char *ACode) {
        return [&, ACode] {
            // The message-box handler is queued from QueueSignOn's callback, so it is queued only
            // when that callback runs, after the sign-on keypad.
            QueueSignOn(ACode, [&] { FDriver.QueueMessageBox(&BoxText); });
            PressSignOn();
        };
    };
    // The cases run in order and each builds on the session the previous one left. Sam's case
    // needs Admin on, and the sign-off needs Sam on.
    const struct {
        const char *Name;
        std::function<void()> Press;
        // Who is signed on after, as the session says; "" for nobody.
        const char *Who;
        const char *Value;
        const char *Clerk;
        std::string Box;
    } Cases[] = {
        {"Admin signs on", SignOnWithBox(ADMIN_LOGIN_CODE), "Admin", "CLERK SIGNED ON",
         "Clerk Admin",
         "The sales journal could not be written, so Admin's sign-on was not journalled: "},
        {"Sam signs on over Admin", SignOnWithBox("7"), "Sam", "CLERK SIGNED ON", "Clerk Sam",
         "The sales journal could not be written, so Admin's sign-off and Sam's sign-on were "
         "not journalled: "},
        {"0 and the sign-on key",
         [&] {
             // With a 0 keyed, the sign-on key signs off without opening the keypad, so the box
             // handler is queued directly.
             Sale().Entry().KeyIn("0");
             FDriver.QueueMessageBox(&BoxText);
             PressSignOn();
         },
         "", "CLERK SIGNED OFF", "Clerk not signed on",
         "The sales journal could not be written, so Sam's sign-off was not journalled: "},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        BoxText.clear();
        Case.Press();
        EXPECT_EQ(Sale().Clerk().UserName, Case.Who);
        // SignedOn must agree with the session's user name: true exactly when Who is not empty.
        EXPECT_EQ(Sale().SignedOn(), *Case.Who != '\0');
        EXPECT_EQ(Bar(), "JOURNAL NOT WRITTEN");
        EXPECT_EQ(BarValue(), Case.Value);
        EXPECT_EQ(ClerkLabel().toStdString(), Case.Clerk);
        // Only the prefix, the length of Case.Box, is compared. The rest of the box names the
        // file, which is checked on the next line.
        EXPECT_EQ(BoxText.left(static_cast<int>(Case.Box.size())).toStdString(), Case.Box)
            << BoxText.toStdString();
        EXPECT_TRUE(BoxText.contains("sales/2024-03-05.txt")) << BoxText.toStdString();
        // No dialog may be left open after each step, or the next case's press would land behind
        // it.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(TClerkSessionTest, SigningOffWithABillOpenIsRefused)
{
    SignOn(ADMIN_LOGIN_CODE);
    // A bill opened for the signed-on administrator blocks the sign-off that follows.
    Sale().CurrentBill().OpenNewBill();
    ASSERT_NE(Sale().Bill().Id, 0);
    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("0");
    PressSignOn();
    EXPECT_EQ(Bar(), "ORDER STILL OPEN");
    EXPECT_EQ(BarValue(), "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
    // The refusal keeps the clerk on, yet it still empties the keypad, as the next check shows.
    EXPECT_NE(Sale().Clerk().UserId, 0);
    EXPECT_EQ(Sale().Keypad().Text(), "");
    // No SIGN OFF text anywhere in the journal: the refused sign-off writes nothing.
    EXPECT_EQ(Journal().find("SIGN OFF"), std::string::npos);
}

TEST_F(TClerkSessionTest, CancellingTheKeypadKeepsWhoeverWasSignedOn)
{
    // The bar is set to something else first, so the check below proves that the cancelled keypad
    // rewrote it.
    FForm->ShowMessageBar("something else", "");
    QueueCancelSignOn();
    PressSignOn();
    EXPECT_EQ(Bar(), "CLERK NOT SIGNED ON");

    // With a clerk on, a cancelled keypad leaves both the clerk and the bar exactly as the sign-on
    // set them.
    SignOn(ADMIN_LOGIN_CODE);
    QueueCancelSignOn();
    PressSignOn();
    EXPECT_EQ(Sale().Clerk().UserName, "Admin");
    EXPECT_EQ(Bar(), "WELCOME ADMIN");
}

TEST_F(TClerkSessionTest, ANewClerkTakesOverTheBillOfTheLastOne)
{
    AddClerk(7, "Sam", "STANDARD");
    SignOn(ADMIN_LOGIN_CODE);
    Sale().CurrentBill().OpenNewBill();
    const int32_t BillId = Sale().Bill().Id;
    // Signing on Sam over Admin keeps the open bill on screen for Sam.
    SignOn("7");
    EXPECT_EQ(Bar(), "WELCOME SAM");
    EXPECT_EQ(Sale().Bill().Id, BillId);
    // AllowRefunds comes from the fixture's AddClerk. It shows the new clerk's own rights replaced
    // Admin's.
    EXPECT_TRUE(Sale().Clerk().AllowRefunds);
    const std::string Text = Journal();
    const size_t SignOff = Text.find("SIGN OFF  |  CLERK Admin");
    ASSERT_NE(SignOff, std::string::npos);
    // The search starts at the sign-off, so Sam's sign-on must come after Admin's sign-off in the
    // journal.
    EXPECT_NE(Text.find("SIGN ON  |  CLERK Sam", SignOff), std::string::npos);
}

TEST_F(TClerkSessionTest, ATraineeWorksInTrainingModeAndLeavesNoBillBehind)
{
    // The lower-case type still gives training mode, as the checks below show.
    AddClerk(8, "Tia", "trainee");
    SignOn("8");
    EXPECT_EQ(Bar(), "WELCOME TIA");
    EXPECT_EQ(BarValue(), "TRAINING MODE");
    EXPECT_EQ(ClerkLabel(), "Clerk Tia (TRAINING)");
    Sale().CurrentBill().OpenNewBill();
    const int32_t BillId = Sale().Bill().Id;
    // Training bills carry this note in the sales store.
    EXPECT_EQ(BillNotes(BillId), "__TRAINING__");

    // Whoever replaces the trainee, the training bill goes.
    SignOn(ADMIN_LOGIN_CODE);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_EQ(BillNotes(BillId), "<none>");
    EXPECT_EQ(BarValue(), "");
}

TEST_F(TClerkSessionTest, ATraineeCannotSignOnOverALiveOrder)
{
    AddClerk(8, "Tia", "TRAINEE");
    const int32_t ProductId = AddProduct("COLA", "Cola", 1.50);
    struct TCase {
        const char *Name;
        bool SignedOn;
        bool WithLine;
        bool Refused;
    };
    // Refused decides whether the trainee's sign-on is turned away. An empty order is closed
    // instead, and the trainee goes on.
    const TCase Cases[] = {
        {"live order of a signed-on clerk", true, true, true},
        // A guard may have signed its clerk off; the order is still live.
        {"live order with nobody signed on", false, true, true},
        {"empty order", true, false, false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case signs Admin on afresh and opens its own bill.
        SignOn(ADMIN_LOGIN_CODE);
        Sale().CurrentBill().OpenNewBill();
        const int32_t BillId = Sale().Bill().Id;
        if (Case.WithLine) {
            // The line is written straight into the store, so the bill is live without going
            // through the screen's sale keys.
            FStore->Sales().AddProductVariantToBill(BillId, ProductId, "Cola",
                                                    Currency::FromDouble(1.5), 1.0, 1.0);
        }
        // A guard may sign its clerk off and leave the bill on screen.
        if (!Case.SignedOn)
            Sale().Staff().SignOff();
        QString BoxText;
        // The box handler is queued only in refused cases, where a box is expected.
        QueueSignOn("8", [&] {
            if (Case.Refused)
                FDriver.QueueMessageBox(&BoxText);
        });
        PressSignOn();
        if (Case.Refused) {
            EXPECT_EQ(Bar(), "LIVE ORDER STILL OPEN");
            EXPECT_EQ(BoxText.toStdString(),
                      "Complete, cancel or store the live order before signing on a trainee.");
            EXPECT_EQ(Sale().Bill().Id, BillId);
            EXPECT_NE(Sale().Clerk().UserType, "TRAINEE");
            // A refusal keeps whoever was on: Admin in the first case, nobody in the second.
            EXPECT_EQ(Sale().Clerk().UserId != 0, Case.SignedOn);
            TPosBillSummary Bill;
            ASSERT_TRUE(FStore->Sales().LoadBillSummary(BillId, Bill));
            EXPECT_EQ(Bill.Status, "OPEN");
        } else {
            EXPECT_EQ(Sale().Clerk().UserType, "TRAINEE");
            EXPECT_EQ(Sale().Bill().Id, 0);
            TPosBillSummary Bill;
            ASSERT_TRUE(FStore->Sales().LoadBillSummary(BillId, Bill));
            EXPECT_EQ(Bill.Status, "CLOSED");
            // The empty bill is closed under the clerk who had it, Admin, with this note.
            EXPECT_EQ(Bill.Notes, "Empty order closed before training sign on");
            EXPECT_EQ(Bill.UserName, "Admin");
        }
        // Drops the bill from the screen so the next case opens a new one.
        Sale().CurrentBill().ForgetBill();
    }
}

TEST_F(TClerkSessionTest, CompulsoryClockInRefusesAClerkAndRestrictsAManager)
{
    // Both clerks must clock in, and neither has done so yet.
    AddClerk(7, "Sam", "STANDARD", true);
    AddClerk(9, "Mia", "MANAGER", true);
    SignOn(ADMIN_LOGIN_CODE);

    // A clerk who must clock in cannot sign on; the one signed on stays.
    QString BoxText;
    QueueSignOn("7", [&] { FDriver.QueueMessageBox(&BoxText); });
    PressSignOn();
    EXPECT_EQ(BoxText.toStdString(), "Sam must clock in before using this till.\r\n\r\n"
                                     "Use the Clock In/Out button, then sign on.");
    EXPECT_EQ(Bar(), "CLOCK IN REQUIRED");
    EXPECT_EQ(BarValue(), "Sam");
    EXPECT_EQ(Sale().Clerk().UserName, "Admin");

    // A manager in the same position gets the end-of-day work only.
    Sale().CurrentBill().OpenNewBill();
    SignOn("9");
    EXPECT_EQ(Bar(), "END OF DAY ACCESS ONLY");
    EXPECT_EQ(BarValue(), "Mia");
    EXPECT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);
    EXPECT_EQ(Sale().Bill().Id, 0);
    // The guard refuses and shows the same box on every attempt, not only the first. The
    // restriction stays in place throughout.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        FDriver.QueueMessageBox(&BoxText);
        EXPECT_FALSE(SignOnGuardLetsThrough());
        EXPECT_EQ(BoxText.toStdString(),
                  "Mia is clocked out and cannot use normal till functions.\r\n\r\n"
                  "Manager > Clocked In Users and Z Read remain available so the end of day "
                  "can be completed.");
        EXPECT_EQ(Bar(), "END OF DAY ACCESS ONLY");
    }

    // Once clocked in, the same manager has full access.
    std::string Name;
    bool ClockedIn = false;
    // The toggle clocks Mia in. Name and ClockedIn are out parameters and are not checked here.
    ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(9, Name, ClockedIn));
    // The next guarded press lifts the restriction without a new sign-on.
    EXPECT_TRUE(SignOnGuardLetsThrough());
    EXPECT_FALSE(Sale().Clerk().RestrictedEndOfDayManager);
}

TEST_F(TClerkSessionTest, TheGuardSignsOffAClerkWhoseClockInLapsed)
{
    AddClerk(7, "Sam", "STANDARD", true);
    std::string Name;
    bool ClockedIn = false;
    // This first toggle clocks Sam in, so his sign-on is allowed.
    ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(7, Name, ClockedIn));
    SignOn("7");
    EXPECT_TRUE(SignOnGuardLetsThrough());

    // A second toggle clocks Sam out while he is still signed on.
    ASSERT_TRUE(FStore->Attendance().ToggleAttendanceByUserNumber(7, Name, ClockedIn));
    QString BoxText;
    FDriver.QueueMessageBox(&BoxText);
    EXPECT_FALSE(SignOnGuardLetsThrough());
    EXPECT_EQ(Sale().Clerk().UserId, 0);
    EXPECT_EQ(Bar(), "CLOCK IN REQUIRED");
    EXPECT_EQ(BarValue(), "Sam");
    // 41 is the length of the box's first sentence: the text up to "till." with its full stop.
    EXPECT_EQ(BoxText.left(41).toStdString(), "Sam must clock in before using this till.");
    EXPECT_NE(Journal().find("SIGN OFF  |  CLERK Sam"), std::string::npos);
}

TEST_F(TClerkSessionTest, ARestrictedManagerWhoLostManagerAccessIsSignedOff)
{
    const int32_t ManagerId = AddClerk(9, "Mia", "MANAGER", true);
    SignOn("9");
    ASSERT_TRUE(Sale().Clerk().RestrictedEndOfDayManager);
    // Users are copied by value. Only the matching one is changed and saved as inactive.
    for (TPosUser User : FStore->Staff().LoadUsers()) {
        if (User.Id != ManagerId)
            continue;
        User.IsActive = false;
        FStore->Staff().SaveUser(User);
    }
    EXPECT_FALSE(SignOnGuardLetsThrough());
    EXPECT_EQ(Sale().Clerk().UserId, 0);
    // The guard signs the restricted manager off and asks for a manager, rather than passing the
    // press through.
    EXPECT_EQ(Bar(), "MANAGER SIGN ON REQUIRED");
}

TEST_F(TClerkSessionTest, TheGuardAsksForSignOnWhenNobodyIsSignedOn)
{
    // The sign-on is queued before the press. The guard, with nobody on, opens the keypad, and
    // once Admin signs on the tile still changes the page.
    QueueSignOn(ADMIN_LOGIN_CODE);
    EXPECT_TRUE(SignOnGuardLetsThrough());
    EXPECT_EQ(Bar(), "WELCOME ADMIN");

    Sale().Entry().ClearEntry();
    Sale().Entry().KeyIn("0");
    PressSignOn();
    // The admin key asks in its own words; a guard that let it through would say the clerk
    // has no admin access.
    std::string Asked;
    // The bar is read while the manager modal is up, because cancelling it replaces the text.
    FDriver.Queue([&](QWidget *AModal) {
        Asked = Bar();
        ClickWidget(AModal->findChild<QWidget *>("btnCancel"));
    });
    PressFunctionTile({"CONFIG_MENU"});
    EXPECT_EQ(Asked, "MANAGER SIGN ON REQUIRED");
    // Cancelling the manager request leaves the bar saying that nobody is on.
    EXPECT_EQ(Bar(), "CLERK NOT SIGNED ON");
}

TEST_F(TClerkSessionTest, IdleSignOffFollowsTheSettingAndTheScreenState)
{
    struct TCase {
        const char *Name;
        int Seconds;
        int64_t IdleMs;
        bool WithBill;
        bool RefundMode;
        bool SignedOff;
    };
    // 29999 ms stays on and 30000 ms signs off, so sign-off happens once the idle time reaches the
    // setting times 1000. A setting of 0 stays on even after 10,000,000 ms. An open bill or refund
    // mode also keeps the clerk on.
    const TCase Cases[] = {
        {"setting 0 never signs off", 0, 10000000, false, false, false},
        {"just under the setting", 30, 29999, false, false, false},
        {"at the setting", 30, 30000, false, false, true},
        {"a current bill", 30, 90000, true, false, false},
        {"refund mode", 30, 90000, false, true, false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SignOn(ADMIN_LOGIN_CODE);
        if (Case.WithBill)
            Sale().CurrentBill().OpenNewBill();
        // Refund mode is set in every case. Only the refund case turns it on.
        Sale().Entry().SetRefundMode(Case.RefundMode);
        SetPreferences([&](TAppPreferences &APreferences) {
            APreferences.ClerkIdleLogoutSeconds = Case.Seconds;
        });
        // Input now, then time passes without any.
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        // The key press goes to the form and marks the last input at the current fake tick. FClock
        // only moves forward, so each case's idle time starts here.
        QApplication::sendEvent(FForm.get(), &Key);
        FClock.Tick += Case.IdleMs;
        IdleTick();
        if (Case.SignedOff) {
            EXPECT_EQ(Sale().Clerk().UserId, 0);
            EXPECT_EQ(Bar(), "CLERK SIGNED OFF");
            EXPECT_EQ(BarValue(), "30 SECONDS WITHOUT ACTIVITY");
        } else {
            EXPECT_NE(Sale().Clerk().UserId, 0);
        }
        // Undoes this case's refund mode, bill and clerk so the next case starts with nobody on.
        Sale().Entry().SetRefundMode(false);
        Sale().CurrentBill().ForgetBill();
        Sale().Staff().SignOff();
    }
}

TEST_F(TClerkSessionTest, IdleTimeIsMeasuredAcrossTheWrapOfTheTick)
{
    // 0x100000000 minus 0xFFFFF000 is 4096 ms before the wrap, and 0x00006590 is 26000 ms after
    // it.
    EXPECT_EQ(IdleMillisecondsSince(0xFFFFF000u, 0x00006590u), 4096u + 26000u);
    SetPreferences([](TAppPreferences &APreferences) { APreferences.ClerkIdleLogoutSeconds = 30; });
    SignOn(ADMIN_LOGIN_CODE);
    // The last input just before the 32-bit tick wraps.
    FClock.Tick = 0x1FFFFF000LL;
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(FForm.get(), &Key);
    // 4096 + 25000 = 29096 ms of idle time, under the 30000 ms setting, so the clerk stays on.
    FClock.Tick = 0x200000000LL + 25000;
    IdleTick();
    EXPECT_NE(Sale().Clerk().UserId, 0);
    // 4096 + 26000 = 30096 ms, at least 30000, so the next tick signs the clerk off.
    FClock.Tick = 0x200000000LL + 26000;
    IdleTick();
    EXPECT_EQ(Sale().Clerk().UserId, 0);
}

TEST_F(TClerkSessionTest, ADialogInFrontStopsTheIdleSignOff)
{
    SetPreferences([](TAppPreferences &APreferences) { APreferences.ClerkIdleLogoutSeconds = 30; });
    SignOn(ADMIN_LOGIN_CODE);
    // The clock is moved 60 s on, twice the setting, before the dialog opens.
    FClock.Tick += 60000;
    int32_t UserInside = 0;
    FDriver.Queue([&](QWidget *AModal) {
        // The idle tick fires while the clock-in dialog is modal. The user id is read before the
        // dialog is dismissed.
        IdleTick();
        UserInside = Sale().Clerk().UserId;
        DismissDialog(AModal);
    });
    PressFunctionTile({"CLOCK_IN_OUT"});
    EXPECT_NE(UserInside, 0);
}

TEST_F(TClerkSessionTest, ClockInOutDialogTogglesAttendance)
{
    AddClerk(7, "Sam", "STANDARD", true);
    struct TCase {
        const char *Typed;
        const char *Box;
        const char *Title;
    };
    // The keypad offers digits only: no number at all or 0 is what a clerk can get wrong.
    const TCase Cases[] = {
        {"", "Please enter a valid clerk number.", "INVALID CLERK NO"},
        {"0", "Please enter a valid clerk number.", "INVALID CLERK NO"},
        {"99", "Clerk number not found or inactive.", "CLERK NOT FOUND"},
        {"7", nullptr, "SAM CLOCKED IN"},
        {"7", nullptr, "SAM CLOCKED OUT"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        QString BoxText;
        const std::string Typed = Case.Typed;
        const bool WantBox = Case.Box != nullptr;
        // Typed and WantBox are copied because the handler runs later, during the press. BoxText
        // is shared by reference.
        FDriver.Queue([&, Typed, WantBox](QWidget *AModal) {
            const TTouchPromptShown Shown = ReadTouchPrompt(AModal);
            EXPECT_EQ(Shown.Title, "Clock In/Out");
            EXPECT_EQ(Shown.Prompt, "Clerk No.");
            // The prompt opens empty every time; it does not keep the last number typed.
            EXPECT_EQ(Shown.Entry, "");
            if (WantBox)
                FDriver.QueueMessageBox(&BoxText);
            AnswerTouchPrompt(AModal, Typed.c_str());
        });
        PressFunctionTile({"CLOCK_IN_OUT"});
        EXPECT_EQ(Bar(), Case.Title);
        EXPECT_EQ(BarValue(), "");
        if (WantBox) {
            EXPECT_EQ(BoxText.toStdString(), Case.Box);
        }
    }
    // After an even number of toggles Sam is clocked out again. The user id comes from a query on
    // the user number.
    EXPECT_FALSE(
        FStore->Attendance().IsUserClockedIn(FStore->Sql().QueryInteger(TDbKind::dbUsers,
                                                                        "SELECT id FROM users "
                                                                        "WHERE user_number=7;",
                                                                        {}, 0),
                                             1));
    const std::string Text = Journal();
    // Nobody is signed on during these toggles, so the journal lines name no clerk. The clock-out
    // line is searched for after the clock-in.
    const size_t In = Text.find("JOURNAL  |  CLOCK IN | Sam  |  CLERK Not signed on");
    ASSERT_NE(In, std::string::npos);
    EXPECT_NE(Text.find("JOURNAL  |  CLOCK OUT | Sam  |  CLERK Not signed on", In),
              std::string::npos);

    // Cancel asks nothing more.
    FForm->ShowMessageBar("unchanged", "");
    FDriver.Queue([](QWidget *AModal) { DismissDialog(AModal); });
    PressFunctionTile({"CLOCK_IN_OUT"});
    EXPECT_EQ(Bar(), "UNCHANGED");
}

TEST_F(TClerkSessionTest, TheOpenTillGuardFollowsDailyReconciliation)
{
    // With reconciliation off, an open till is not required.
    PutClerk(1, "Admin", "ADMIN", true);
    EXPECT_TRUE(OpenTillGuardLetsThrough());
    SetPreferences(
        [](TAppPreferences &APreferences) { APreferences.DailyReconciliationEnabled = true; });
    // Reconciliation on with no till session refuses the subtotal key.
    EXPECT_FALSE(OpenTillGuardLetsThrough());
    EXPECT_EQ(Bar(), "TILL CLOSED");
    EXPECT_EQ(BarValue(), "MANAGER MENU > OPEN TILL");
    TPosTillSession Session;
    // Opening a till session for user 1 with an empty cash count lets the key through again.
    ASSERT_TRUE(FStore->Sales().OpenTillSession(1, "Admin", TCashCount(), Session));
    EXPECT_TRUE(OpenTillGuardLetsThrough());
}

TEST_F(TClerkSessionTest, FunctionCodesThatNeedAnOpenTill)
{
    struct TCase {
        const char *Code;
        bool Needs;
    };
    // The cases show codes matched after trimming and regardless of case, codes with an argument
    // or a number matched by their stem, and an empty code needing nothing.
    const TCase Cases[] = {
        {"NEW_BILL", true},
        {" discount:10 ", true},
        {"quick_20", true},
        {"KEY_7", true},
        {"Suspend", true},
        {"REFUND", true},
        {"CLOCK_IN_OUT", false},
        {"PRICE_QUERY", false},
        {"OPEN_BILLS", false},
        {"NO_SALE", false},
        {"", false},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(Sale().Staff().FunctionNeedsOpenTill(Case.Code), Case.Needs) << Case.Code;
    // In price-query mode even NEW_BILL needs no open till.
    Sale().Entry().StartPriceQuery();
    EXPECT_FALSE(Sale().Staff().FunctionNeedsOpenTill("NEW_BILL"));
}

TEST_F(TClerkSessionTest, SignOffAfterOrderFollowsThePreference)
{
    const int32_t ProductId = AddProduct("COLA", "Cola", 1.50);
    // A receipt printer that takes the receipt and opens the drawer.
    TTcpListener Printer;
    // The printer listens on a local port, so the cash sale can print and open the drawer.
    UseNetworkReceiptPrinter(Printer.Port(), true);
    for (const bool SignOff : {false, true}) {
        SCOPED_TRACE(SignOff);
        // The preference is set before each sale, so both the false and the true cases are tested
        // on the same screen.
        SetPreferences([SignOff](TAppPreferences &APreferences) {
            APreferences.ClerkSignOffAfterOrder = SignOff;
            APreferences.LocationsEnabled = false;
        });
        SignOn(ADMIN_LOGIN_CODE);
        SellForCash(ProductId, "Cola", Amount(1.50), {"2", "Enter"});
        // The clerk is signed off after the sale only when the preference is on.
        EXPECT_EQ(Sale().Clerk().UserId == 0, SignOff);
        // The sign-off leaves the completed bill's message on the bar.
        EXPECT_EQ(Bar(), "CHANGE DUE");
    }
}

TEST_F(TClerkSessionTest, UnknownUsersAreStandardWithoutRights)
{
    // Id 0 and an unknown id both give STANDARD.
    EXPECT_EQ(Sale().Staff().UserTypeOf(0), "STANDARD");
    EXPECT_EQ(Sale().Staff().UserTypeOf(999), "STANDARD");
    // The spaces and lower case in the type read back as TRAINEE.
    const int32_t TraineeId = AddClerk(8, "Tia", " trainee ");
    EXPECT_EQ(Sale().Staff().UserTypeOf(TraineeId), "TRAINEE");
}

} // namespace
