// The sign-on keypad driven as a clerk would: taps, keys, the error box and the result.
#include "uLoginForm.h"
#include "uResponsiveUi.h"
#include "uStaffStore.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace {

// The exact text of the error box shown when a code matches no active clerk. The store-failure
// test checks that its box text differs from this, so a database error has a message of its own.
const char LOGIN_FAILED_TEXT[] = "Login code not found or inactive.";

// Sends a left press and then a release at the control's centre straight to the control, without
// the window system, so it also works on an offscreen form. The release reports NoButton as held,
// as a real release does. ASSERT_NE in a void helper returns only from this helper, so the calling
// test keeps running after a null control.
void Click(QWidget *AControl)
{
    ASSERT_NE(AControl, nullptr);
    const QPointF Centre = QRectF(AControl->rect()).center();
    const QPointF Global = AControl->mapToGlobal(Centre);
    QMouseEvent Press(QEvent::MouseButtonPress, Centre, Global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent Release(QEvent::MouseButtonRelease, Centre, Global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(AControl, &Press);
    QApplication::sendEvent(AControl, &Release);
}

// Sends a single KeyPress with no release. AText is empty by default, so Backspace, Return and
// Escape carry no text, while digit presses pass "5" so that a widget which inserts typed text
// would get a printable character.
void PressKey(QWidget *AControl, int AKey, const QString &AText = QString())
{
    QKeyEvent Event(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(AControl, &Event);
}

// Runs AAction on the modal window that is active once the event loop next turns, which is
// inside the exec() the caller is about to start. With no modal window it fails.
void OnNextModal(QObject *AContext, std::function<void(QWidget *)> AAction)
{
    // A zero-delay single shot runs only when the event loop next turns. For a modal form that
    // turn happens inside its exec(). Because AContext is the timer's context, the callback is
    // dropped if that object is destroyed before the loop turns.
    QTimer::singleShot(0, AContext, [AAction] {
        // activeModalWidget is the top of the modal stack, so a box opened over the form is found
        // ahead of the form itself.
        QWidget *Modal = QApplication::activeModalWidget();
        if (!Modal) {
            ADD_FAILURE() << "No modal window was open.";
            return;
        }
        AAction(Modal);
    });
}

// Closes a window a test did not expect, so the test fails instead of waiting for ever.
void CloseUnexpected(QWidget *AModal, const char *AExpected)
{
    // The failure names the expected window and also the class and title that were actually met,
    // so the log shows which box appeared.
    ADD_FAILURE() << "Expected " << AExpected << " but met " << AModal->metaObject()->className()
                  << " \"" << AModal->windowTitle().toStdString() << "\".";
    // A dialog is rejected so that its exec() returns to the waiting test; any other window is
    // simply closed.
    if (auto *Dialog = qobject_cast<QDialog *>(AModal))
        Dialog->reject();
    else
        AModal->close();
}

// This is filled inside a timer callback that runs after the caller's own statements, so tests
// hold it in a shared_ptr captured by value. Count stays 0 when no box appeared and Text keeps the
// last box's message.
struct TErrorBoxSeen {
    int Count = 0;
    QString Text;
};

// Expects the next modal window to be an error box with only an OK button, and presses OK.
void ExpectErrorBox(QObject *AContext, std::shared_ptr<TErrorBoxSeen> ASeen)
{
    // This only schedules work for the next turn of the event loop, and that turn is the box's own
    // exec(). It must therefore be called before the action that opens the box.
    OnNextModal(AContext, [ASeen](QWidget *AModal) {
        auto *Box = qobject_cast<QMessageBox *>(AModal);
        if (!Box) {
            CloseUnexpected(AModal, "an error box");
            return;
        }
        ++ASeen->Count;
        ASeen->Text = Box->text();
        // The box must be a critical error offering OK alone. Clicking OK closes it, so the submit
        // call that opened it can return.
        EXPECT_EQ(Box->icon(), QMessageBox::Critical);
        EXPECT_EQ(Box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        Box->button(QMessageBox::Ok)->click();
    });
}

// Each test gets a fresh keypad form over the store that TStoreTest provides. SetUp makes sure the
// QApplication exists before any widget is built, and TearDown destroys the form before the store
// it was built over.
class TLoginFormTest : public TStoreTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        TStoreTest::SetUp();
        FForm = std::make_unique<TfrmLogin>(Store());
    }

    void TearDown() override
    {
        FForm.reset();
        TStoreTest::TearDown();
    }

    // findChild searches all descendants. A missing name is recorded as a non-fatal failure that
    // names the control, and nullptr is returned, so callers that dereference the result must
    // assert first.
    template <typename T> T *Control(const char *AName)
    {
        auto *Found = FForm->findChild<T *>(AName);
        EXPECT_NE(Found, nullptr) << AName;
        return Found;
    }

    QLineEdit *Entry() { return Control<QLineEdit>("edtUserNumber"); }

    // Taps keys by their captions' first letters: digits, 'C'lear, 'B'ack, 'E'nter, 'X' Cancel.
    void Tap(const std::string &AKeys)
    {
        // Any other character becomes "btn" plus itself. For example "12E" clicks btn1, btn2 and
        // then btnEnter. An unknown letter finds no control; Control records that, and Click's
        // assertion stops at the null.
        for (char Key : AKeys) {
            std::string Name = std::string("btn") + Key;
            if (Key == 'C')
                Name = "btnClear";
            else if (Key == 'B')
                Name = "btnBack";
            else if (Key == 'E')
                Name = "btnEnter";
            else if (Key == 'X')
                Name = "btnCancel";
            Click(Control<TLoginKeyPanel>(Name.c_str()));
        }
    }

    // Creates a clerk named "Clerk " plus the number, e.g. "Clerk 7", and returns whatever
    // CreateUser returns; the sign-on test compares that value with the form's UserId.
    int32_t AddClerk(int32_t ANumber, const std::string &ACode, const std::string &AType,
                     bool AActive)
    {
        TPosUser Clerk;
        Clerk.UserNumber = ANumber;
        Clerk.LoginCode = ACode;
        Clerk.DisplayName = "Clerk " + std::to_string(ANumber);
        Clerk.UserType = AType;
        Clerk.IsActive = AActive;
        return Store().Staff().CreateUser(Clerk);
    }

    // Reads the default admin code from the core settings, or an empty string when there is no
    // row. The sign-on test asserts it is "1", so the admin rows tap a single key.
    std::string AdminLoginCode()
    {
        return Store().Sql().QueryString(TDbKind::dbCore,
                                         "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                         {"default_admin_login_code"}, "");
    }

    std::unique_ptr<TfrmLogin> FForm;
};

// Each of the fourteen keys is checked for its name, caption, background and font. Cancel alone is
// white. Then the starting state is checked: a read-only, empty entry and no clerk chosen.
TEST_F(TLoginFormTest, ControlsCarryTheirNamesCaptionsAndColours)
{
    struct TRow {
        const char *Name;
        const char *Caption;
        QColor Background;
        QColor Text;
    };
    const QColor KeyGrey(0x48, 0x48, 0x48);
    const TRow Rows[] = {
        {"btn0", "0", KeyGrey, Qt::white},         {"btn1", "1", KeyGrey, Qt::white},
        {"btn2", "2", KeyGrey, Qt::white},         {"btn3", "3", KeyGrey, Qt::white},
        {"btn4", "4", KeyGrey, Qt::white},         {"btn5", "5", KeyGrey, Qt::white},
        {"btn6", "6", KeyGrey, Qt::white},         {"btn7", "7", KeyGrey, Qt::white},
        {"btn8", "8", KeyGrey, Qt::white},         {"btn9", "9", KeyGrey, Qt::white},
        {"btnClear", "Clear", KeyGrey, Qt::white}, {"btnBack", "Back", KeyGrey, Qt::white},
        {"btnEnter", "Enter", KeyGrey, Qt::white}, {"btnCancel", "Cancel", Qt::white, Qt::black},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        auto *Key = Control<TLoginKeyPanel>(Row.Name);
        ASSERT_NE(Key, nullptr);
        EXPECT_EQ(Key->Caption(), Row.Caption);
        EXPECT_EQ(Key->Color(), Row.Background);
        EXPECT_EQ(Key->font().family(), "Segoe UI Semibold");
        EXPECT_EQ(Key->font().pointSize(), 15);
    }
    EXPECT_NE(Control<TLoginFramePanel>("FFrame"), nullptr);
    EXPECT_NE(Control<TPanel>("pnlKeys"), nullptr);
    EXPECT_EQ(Control<QLabel>("lblTitle")->text(), "Sign On");
    EXPECT_EQ(FForm->windowTitle(), "Sign On");
    EXPECT_TRUE(Entry()->isReadOnly());
    EXPECT_TRUE(Entry()->text().isEmpty());
    EXPECT_EQ(FForm->UserId(), 0);
    EXPECT_EQ(FForm->UserNumber(), 0);
    EXPECT_EQ(FForm->DisplayName(), "");
    EXPECT_FALSE(FForm->IsManager());
}

TEST_F(TLoginFormTest, KeysEditTheEntryWithoutAnyMessage)
{
    struct TRow {
        const char *Keys;
        const char *Entry;
    };
    // Every row starts from Clear, so rows do not affect each other. "12C3" taps 1 and 2, Clear
    // empties the entry, and 3 is left. "123456789" keeps eight digits.
    const TRow Rows[] = {
        {"", ""},
        {"1234", "1234"},
        {"123456789", "12345678"}, // a ninth digit is ignored
        {"1234567890", "12345678"},
        {"12B", "1"},
        {"B", ""},
        {"1BB", ""},
        {"C", ""},
        {"12C3", "3"},
        {"00", "00"},
    };
    // Any box opened by a key would run an event loop and meet this.
    OnNextModal(FForm.get(), [](QWidget *AModal) { CloseUnexpected(AModal, "no window"); });
    // The timer's context is the fixture's form, so if no box ever opens, the pending callback
    // goes away with the form in TearDown.
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Keys);
        Tap("C");
        Tap(Row.Keys);
        EXPECT_EQ(Entry()->text().toStdString(), Row.Entry);
        // The display is exactly as long as the code but shows no digit, so the code is masked one
        // character for one character.
        EXPECT_EQ(Entry()->displayText().size(), Entry()->text().size());
        for (QChar Shown : Entry()->displayText())
            EXPECT_FALSE(Shown.isDigit()) << "a digit of the login code is shown";
    }
}

// After "12" is tapped, a digit sent to the form, a digit sent to the entry and a Backspace on the
// entry must all leave "12". Only the on-screen keys edit the code.
TEST_F(TLoginFormTest, KeyboardDigitsAreIgnoredEvenOnTheEntry)
{
    Tap("12");
    PressKey(FForm.get(), Qt::Key_5, "5");
    PressKey(Entry(), Qt::Key_5, "5");
    PressKey(Entry(), Qt::Key_Backspace);
    EXPECT_EQ(Entry()->text(), "12");
}

// The two ways a clerk submits a code: the on-screen Enter key, or Return pressed on the entry.
enum TSubmit { smEnterKey, smReturnKey };

TEST_F(TLoginFormTest, EnterSignsOnAnActiveClerkOnly)
{
    const int32_t StandardId = AddClerk(7, "4321", "STANDARD", true);
    AddClerk(8, "5555", "STANDARD", false);
    AddClerk(9, "12345678", "MANAGER", true);
    // The admin is the user with user_number 1; the manager clerk's id is read the same way for
    // user_number 9.
    const int32_t AdminId = Store().Sql().QueryInteger(
        TDbKind::dbUsers, "SELECT id FROM users WHERE user_number=1 LIMIT 1;", {}, 0);
    const int32_t ManagerId = Store().Sql().QueryInteger(
        TDbKind::dbUsers, "SELECT id FROM users WHERE user_number=9 LIMIT 1;", {}, 0);
    ASSERT_EQ(AdminLoginCode(), "1");

    struct TRow {
        std::string Keys;
        TSubmit Submit;
        bool SignsOn;
        int32_t UserId;
        int32_t UserNumber;
        std::string DisplayName;
        bool IsManager;
    };
    // Failing rows cover an inactive clerk, an unknown code, an empty submit and "43210", which is
    // the standard clerk's code with one extra digit, so a near match does not sign on.
    const TRow Rows[] = {
        {AdminLoginCode(), smEnterKey, true, AdminId, 1, "Admin", true},
        {AdminLoginCode(), smReturnKey, true, AdminId, 1, "Admin", true},
        {"4321", smEnterKey, true, StandardId, 7, "Clerk 7", false},
        {"12345678", smReturnKey, true, ManagerId, 9, "Clerk 9", true},
        {"5555", smEnterKey, false, 0, 0, "", false}, // inactive
        {"999", smEnterKey, false, 0, 0, "", false},
        {"", smEnterKey, false, 0, 0, "", false},
        {"43210", smReturnKey, false, 0, 0, "", false},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Keys + (Row.Submit == smReturnKey ? " + Return" : " + Enter"));
        // A fresh form per row runs under exec(). The lambda captures Row, Form and
        // StayedOpenEmpty by reference, which holds because exec() returns within the same
        // iteration.
        TfrmLogin Form(Store());
        auto Seen = std::make_shared<TErrorBoxSeen>();
        bool StayedOpenEmpty = false;
        OnNextModal(&Form, [&, Seen](QWidget *AModal) {
            if (AModal != &Form) {
                CloseUnexpected(AModal, "the sign-on keypad");
                return;
            }
            for (char Digit : Row.Keys)
                Click(Form.findChild<TLoginKeyPanel *>(QString("btn") + Digit));
            // Armed before the submit so its timer fires inside the error box's own loop. When the
            // sign-on succeeds no box opens, and the pending timer goes away with Form at the end
            // of the iteration.
            ExpectErrorBox(&Form, Seen);
            if (Row.Submit == smReturnKey)
                PressKey(Form.findChild<QLineEdit *>("edtUserNumber"), Qt::Key_Return);
            else
                Click(Form.findChild<TLoginKeyPanel *>("btnEnter"));
            // A successful sign-on accepts and hides the form. Returning here lets exec() hand
            // back Accepted.
            if (!Form.isVisible())
                return;
            // Still open after the box: the clerk can try again at once, or cancel.
            StayedOpenEmpty = Form.findChild<QLineEdit *>("edtUserNumber")->text().isEmpty();
            Click(Form.findChild<TLoginKeyPanel *>("btnCancel"));
        });
        const int Result = Form.exec();

        // Success means no box and the chosen clerk's details. Failure means exactly one box with
        // the failed text, an entry already cleared when the box closed, and no clerk left on the
        // form after Cancel.
        if (Row.SignsOn) {
            EXPECT_EQ(Result, QDialog::Accepted);
            EXPECT_EQ(Seen->Count, 0);
            EXPECT_EQ(Form.UserId(), Row.UserId);
            EXPECT_EQ(Form.UserNumber(), Row.UserNumber);
            EXPECT_EQ(Form.DisplayName(), Row.DisplayName);
            EXPECT_EQ(Form.IsManager(), Row.IsManager);
        } else {
            EXPECT_EQ(Result, QDialog::Rejected);
            EXPECT_EQ(Seen->Count, 1);
            EXPECT_EQ(Seen->Text, LOGIN_FAILED_TEXT);
            EXPECT_TRUE(StayedOpenEmpty);
            EXPECT_EQ(Form.UserId(), 0);
            EXPECT_EQ(Form.UserNumber(), 0);
            EXPECT_EQ(Form.DisplayName(), "");
            EXPECT_FALSE(Form.IsManager());
        }
    }
}

// Each row enters the admin code and then closes by one route. exec() must still return Rejected
// with no user, so digits waiting in the entry never turn Cancel or Escape into a sign-on.
TEST_F(TLoginFormTest, CancelAndEscapeCloseWithCancelEvenWithDigitsShown)
{
    struct TRow {
        const char *Name;
        std::function<void(TfrmLogin &)> Close;
    };
    const TRow Rows[] = {
        {"Cancel key",
         [](TfrmLogin &AForm) { Click(AForm.findChild<TLoginKeyPanel *>("btnCancel")); }},
        {"Escape on the window", [](TfrmLogin &AForm) { PressKey(&AForm, Qt::Key_Escape); }},
        {"Escape on the entry",
         [](TfrmLogin &AForm) {
             PressKey(AForm.findChild<QLineEdit *>("edtUserNumber"), Qt::Key_Escape);
         }},
    };
    const std::string AdminCode = AdminLoginCode();
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TfrmLogin Form(Store());
        OnNextModal(&Form, [&](QWidget *AModal) {
            if (AModal != &Form) {
                CloseUnexpected(AModal, "the sign-on keypad");
                return;
            }
            for (char Digit : AdminCode)
                Click(Form.findChild<TLoginKeyPanel *>(QString("btn") + Digit));
            Row.Close(Form);
        });
        EXPECT_EQ(Form.exec(), QDialog::Rejected);
        EXPECT_EQ(Form.UserId(), 0);
    }
}

TEST_F(TLoginFormTest, StoreFailureIsShownAndTheKeypadStaysOpen)
{
    // Dropping the users table makes the lookup fail inside the store rather than find no match.
    Store().Sql().ExecSQL(TDbKind::dbUsers, "DROP TABLE users;", {});
    auto Seen = std::make_shared<TErrorBoxSeen>();
    Tap("1");
    // The form is not run under exec() here. Tapping Enter opens the box directly, and the box's
    // nested loop runs the armed check.
    ExpectErrorBox(FForm.get(), Seen);
    Tap("E");
    EXPECT_EQ(Seen->Count, 1);
    EXPECT_FALSE(Seen->Text.isEmpty());
    EXPECT_NE(Seen->Text, LOGIN_FAILED_TEXT);
    // result() stays 0, the value a dialog starts with, because the failed lookup neither accepts
    // nor rejects the keypad.
    EXPECT_EQ(FForm->result(), 0);
}

TEST_F(TLoginFormTest, FrameIsCentredAndClampsToTheTopLeftWhenTooSmall)
{
    struct TRow {
        int Width;
        int Height;
        QPoint FrameAt;
        bool Scrolls;
    };
    // The frame is always 274x418. At 800x600 it is centred: (800-274)/2 = 263 and (600-418)/2 =
    // 91. A window one pixel larger than the frame keeps it at the origin. At 240x300 it sits at
    // the origin and the scroll area gains a range.
    const TRow Rows[] = {
        {274, 418, {0, 0}, false},
        {800, 600, {263, 91}, false},
        {275, 419, {0, 0}, false},
        {240, 300, {0, 0}, true},
    };
    auto *Frame = Control<TLoginFramePanel>("FFrame");
    auto *Scroll = Control<QScrollArea>("sbxClient");
    ASSERT_NE(Frame, nullptr);
    ASSERT_NE(Scroll, nullptr);
    FForm->show();
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(std::to_string(Row.Width) + "x" + std::to_string(Row.Height));
        FForm->resize(Row.Width, Row.Height);
        QApplication::processEvents();
        EXPECT_EQ(Frame->geometry(), QRect(Row.FrameAt, QSize(274, 418)));
        // The frame overflows if either scroll bar has a range; both count because the small row
        // is short in both directions.
        const bool Scrolls = Scroll->verticalScrollBar()->maximum() > 0 ||
                             Scroll->horizontalScrollBar()->maximum() > 0;
        EXPECT_EQ(Scrolls, Row.Scrolls);
    }
    FForm->hide();
}

TEST_F(TLoginFormTest, ShownOnASmallWorkAreaItFitsAndScrolls)
{
    // The form is given a 260x320 work area in place of the real monitor's. When shown, it must
    // come out smaller than the frame in both directions while the frame keeps its full size at
    // the origin, so the vertical bar gains a range.
    SetWindowMonitorSource(FForm.get(), [](const QWidget *) {
        return TMonitorSignature{1, 96, QRect(0, 0, 260, 320)};
    });
    FForm->show();
    QApplication::processEvents();
    const QSize Shown = FForm->size();
    const QRect Frame = Control<TLoginFramePanel>("FFrame")->geometry();
    const int ScrollRange = Control<QScrollArea>("sbxClient")->verticalScrollBar()->maximum();
    FForm->hide();

    EXPECT_LT(Shown.width(), 274);
    EXPECT_LT(Shown.height(), 418);
    EXPECT_EQ(Frame, QRect(0, 0, 274, 418));
    EXPECT_GT(ScrollRange, 0);
}

TEST_F(TLoginFormTest, KeysSitOnTheirGrid)
{
    struct TRow {
        const char *Name;
        QRect Bounds;
    };
    // Key rects are relative to pnlKeys. Keys are 76 wide with 6 between them (82 = 76 + 6) and 54
    // high with 4 between rows (58 = 54 + 4), so the panel is 3*76 + 2*6 = 240 wide and 4*54 + 3*4
    // = 228 high. Cancel and Enter are each 117 wide with 6 between them: 17 + 117 + 6 = 140.
    const TRow Rows[] = {
        {"btn1", {0, 0, 76, 54}},
        {"btn2", {82, 0, 76, 54}},
        {"btn3", {164, 0, 76, 54}},
        {"btn4", {0, 58, 76, 54}},
        {"btn9", {164, 116, 76, 54}},
        {"btnClear", {0, 174, 76, 54}},
        {"btn0", {82, 174, 76, 54}},
        {"btnBack", {164, 174, 76, 54}},
        {"pnlKeys", {17, 114, 240, 228}},
        {"lblTitle", {17, 12, 240, 28}},
        {"edtUserNumber", {17, 50, 240, 52}},
        {"btnCancel", {17, 350, 117, 54}},
        {"btnEnter", {140, 350, 117, 54}},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        auto *Found = Control<QWidget>(Row.Name);
        ASSERT_NE(Found, nullptr);
        EXPECT_EQ(Found->geometry(), Row.Bounds);
    }
}

TEST_F(TLoginFormTest, PaintsKeysOutlineAndDisplay)
{
    FForm->resize(274, 418);
    FForm->show();
    QApplication::processEvents();
    Tap("1234");
    // The grab is taken after four digits are tapped, so the display point is checked while the
    // entry holds masked text. When ZELKO_SCREENSHOT_DIR is set, the image is also saved there.
    const QImage Shot = FForm->grab().toImage();
    if (const QByteArray Folder = qgetenv("ZELKO_SCREENSHOT_DIR"); !Folder.isEmpty())
        Shot.save(QString::fromLocal8Bit(Folder) + "/login-keypad.png");
    FForm->hide();

    struct TRow {
        const char *Where;
        QPoint At;
        QColor Expected;
    };
    // Key points lie two pixels in from each key's top-left corner as given by the grid layout,
    // and the display point lies three pixels into the entry.
    const TRow Rows[] = {
        {"outline top left", {0, 0}, Qt::white},
        {"outline bottom right", {273, 417}, Qt::white},
        {"window", {8, 8}, QColor(0x12, 0x17, 0x1F)},
        {"display", {20, 53}, Qt::black},
        {"digit key", {17 + 2, 114 + 2}, QColor(0x48, 0x48, 0x48)},
        {"Cancel key", {17 + 2, 350 + 2}, Qt::white},
        {"Enter key", {140 + 2, 350 + 2}, QColor(0x48, 0x48, 0x48)},
    };
    for (const TRow &Row : Rows) {
        SCOPED_TRACE(Row.Where);
        // Points are logical, so they are scaled by the image's device pixel ratio to land on the
        // same spot in a high-DPI grab.
        EXPECT_EQ(Shot.pixelColor(Row.At * Shot.devicePixelRatio()).rgb(), Row.Expected.rgb());
    }
}

} // namespace
