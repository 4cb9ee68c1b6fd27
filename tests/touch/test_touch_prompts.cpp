// The touch stand-ins for the text-input box, the message boxes in the touch look and the
// dialog frame the till draws itself. Set ZELKO_SCREENSHOT_DIR to keep pictures of them.
#include "uModalDriver.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The dark body colour every touch message box must show; the message box test compares the box
// palette's Window colour with it exactly.
const QColor DARK(0x12, 0x17, 0x1F);

// Saves a PNG of the widget only when the screenshot folder variable is set and not empty and the
// widget exists; otherwise it does nothing, so the tests run the same without it.
void SavePromptScreenshot(QWidget *AWidget, const char *AName)
{
    const QByteArray Folder = qgetenv("ZELKO_SCREENSHOT_DIR");
    if (Folder.isEmpty() || !AWidget)
        return;
    // Lets pending events run first, so the grab reflects layout and painting that are still
    // queued.
    QApplication::processEvents();
    // The path is the folder, a slash, the given name and ".png"; for example, "number-prompt" is
    // saved as number-prompt.png in that folder, and a failed save is ignored.
    AWidget->grab().save(QString::fromUtf8(Folder) + "/" + AName + ".png");
}

// Taps the keypad's or keyboard's key by its caption; the keypad's digits by their name, since
// the entry shows digits too.
void Tap(QWidget *AModal, const QString &ACaption)
{
    // The first key label whose text matches is clicked and ends the search; only when no
    // FKeyButtons label matches does the tap fall back to ClickCaption on the whole modal.
    for (QLabel *Key : AModal->findChildren<QLabel *>("FKeyButtons"))
        if (Key->text() == ACaption) {
            ClickWidget(Key);
            return;
        }
    ClickCaption(AModal, ACaption);
}

// Sends a single key press with no modifiers and no release; sendEvent delivers it before Type
// returns.
void Type(QWidget *AModal, int AKey)
{
    QKeyEvent Press(QEvent::KeyPress, AKey, Qt::NoModifier);
    QApplication::sendEvent(AModal, &Press);
}

// Each test gets a fresh modal driver, made after the application exists and dropped at tear-down.
class TTouchPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // Built in SetUp after EnsureApplication, not with the fixture object, which is why the
        // driver is held as an optional.
        FDriver.emplace();
    }
    void TearDown() override { FDriver.reset(); }

    TModalDriver &Driver() { return *FDriver; }
    std::optional<TModalDriver> FDriver;
};

// ---------------------------------------------------------------------------------------------
// Digits keypad

struct TNumberCase {
    const char *Name;
    // The taps or key presses run against the open prompt.
    std::function<void(QWidget *)> Keys;
    // What InputNumberPrompt must return.
    bool ExpectedResult;
    // The value it must leave behind, which is "" when the prompt is cancelled.
    std::string ExpectedValue;
};

TEST_F(TTouchPromptTest, NumberPromptAnswersWithTheDigitsAsKeyed)
{
    // Builds a case action that taps the captions in order; the vector is captured by copy, so it
    // outlives this call.
    const auto Taps = [](std::vector<QString> ACaptions) {
        return [ACaptions](QWidget *AModal) {
            for (const QString &Caption : ACaptions)
                Tap(AModal, Caption);
        };
    };
    // The "nine digits" case keys ten digits and expects only the first nine, so the tenth key is
    // dropped; the cancel cases expect "" although "stale" went in.
    const TNumberCase Cases[] = {
        {"digits", Taps({"1", "2", "0", "Enter"}), true, "120"},
        {"nothing keyed is an answer too", Taps({"Enter"}), true, ""},
        {"back drops the last digit", Taps({"4", "5", "Back", "6", "Enter"}), true, "46"},
        {"clear starts again", Taps({"7", "Clear", "8", "Enter"}), true, "8"},
        {"nine digits at most", Taps({"1", "2", "3", "4", "5", "6", "7", "8", "9", "1", "Enter"}),
         true, "123456789"},
        {"cancel", Taps({"3", "Cancel"}), false, ""},
        {"a keyboard keys the same",
         [](QWidget *AModal) {
             // Backspace removes the 0, so 3, 0, Back, 5 gives "35", the same result the Back
             // caption gives.
             for (int Key : {Qt::Key_3, Qt::Key_0, Qt::Key_Backspace, Qt::Key_5, Qt::Key_Return})
                 Type(AModal, Key);
         },
         true, "35"},
        {"escape", [](QWidget *AModal) { Type(AModal, Qt::Key_Escape); }, false, ""},
    };
    for (const TNumberCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTouchPromptShown Shown;
        Driver().Queue([&](QWidget *AModal) {
            // The title, prompt and entry are read before any key is pressed, so Entry shows what
            // the prompt opens with.
            Shown = ReadTouchPrompt(AModal);
            Case.Keys(AModal);
        });
        // Starting from "stale" shows that every path overwrites the value, cancel and Escape
        // included.
        std::string Value = "stale";
        EXPECT_EQ(InputNumberPrompt("Clock In/Out", "Clerk No.", Value), Case.ExpectedResult);
        EXPECT_EQ(Value, Case.ExpectedValue);
        EXPECT_EQ(Shown.Title, "Clock In/Out");
        EXPECT_EQ(Shown.Prompt, "Clerk No.");
        // The entry opens blank even though Value held "stale", so the prompt does not show the
        // caller's value.
        EXPECT_EQ(Shown.Entry, "");
    }
}

TEST_F(TTouchPromptTest, NumberPromptShowsTheDigitsOnKeysOfTheMoneyKeypad)
{
    // Built directly and shown without exec, so its key labels can be tapped and measured in
    // place.
    TNumberPromptForm Form(nullptr, "Clock In/Out", "Clerk No.");
    Form.show();
    QApplication::processEvents();
    // Tap finds digits by the FKeyButtons name, so the entry label, which also shows digits, is
    // never hit.
    for (const char *Digit : {"4", "0", "2"})
        Tap(&Form, Digit);
    EXPECT_EQ(Form.findChild<QLabel *>("FEntry")->text(), "402");
    SavePromptScreenshot(&Form, "number-prompt");

    // Expected rectangles in content coordinates: the keys are 76 wide with 6-pixel gaps (16+76+6
    // = 98, 98+76+6 = 180), rows step by 58 (54 high plus 4), and Cancel and Enter share the
    // bottom row at 117 each (16+117+6 = 139).
    const struct {
        const char *Caption;
        QRect Bounds;
    } Keys[] = {
        {"1", {16, 114, 76, 54}},       {"9", {180, 230, 76, 54}},
        {"Clear", {16, 288, 76, 54}},   {"0", {98, 288, 76, 54}},
        {"Back", {180, 288, 76, 54}},   {"Cancel", {16, 346, 117, 54}},
        {"Enter", {139, 346, 117, 54}},
    };
    QWidget *Content = Form.findChild<QWidget *>("FContent");
    ASSERT_NE(Content, nullptr);
    for (const auto &Key : Keys) {
        SCOPED_TRACE(Key.Caption);
        QLabel *Found = nullptr;
        // The last label matching the caption wins; FEntry is skipped so that an entry showing the
        // same text cannot match.
        for (QLabel *Label : Content->findChildren<QLabel *>())
            if (Label->text() == Key.Caption && Label->objectName() != "FEntry")
                Found = Label;
        ASSERT_NE(Found, nullptr);
        EXPECT_EQ(Found->geometry(), Key.Bounds);
        // Only Cancel is expected to have a white Window colour; every other listed key, Enter
        // included, expects the same grey.
        const bool IsCancel = Key.Caption == QString("Cancel");
        EXPECT_EQ(Found->palette().color(QPalette::Window),
                  IsCancel ? QColor(Qt::white) : QColor(0x48, 0x48, 0x48));
    }
}

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

TEST_F(TTouchPromptTest, TextPromptAnswersWithTheTextAsTypedEmptyIncluded)
{
    struct TCase {
        const char *Name;
        std::vector<QString> Keys;
        bool ExpectedResult;
        std::string ExpectedValue;
    };
    // "SPACE" leaves a trailing blank in "C1 ", so the answer is not trimmed; the cancel case
    // types X first and still expects "".
    const TCase Cases[] = {
        {"keys as typed, blanks kept", {"C", "1", "SPACE", "ENTER"}, true, "C1 "},
        {"an empty answer is an answer", {"ENTER"}, true, ""},
        {"cancel", {"X", "Cancel"}, false, ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTouchPromptShown Shown;
        bool ClosedOnEnter = true;
        Driver().Queue([&](QWidget *AModal) {
            Shown = ReadTouchPrompt(AModal);
            for (const QString &Key : Case.Keys)
                Tap(AModal, Key);
            // Checked after the last key: false when the prompt is still the active modal, which
            // happens if another box opened on top of it or the prompt stayed open.
            ClosedOnEnter = QApplication::activeModalWidget() != AModal;
        });
        std::string Value = "stale";
        EXPECT_EQ(InputTextPrompt("PLU Lookup", "Enter the exact PLU code:", Value),
                  Case.ExpectedResult);
        EXPECT_EQ(Value, Case.ExpectedValue);
        EXPECT_TRUE(ClosedOnEnter) << "no box asks for a text first";
        EXPECT_EQ(Shown.Title, "PLU Lookup");
        EXPECT_EQ(Shown.Prompt, "Enter the exact PLU code:");
        EXPECT_EQ(Shown.Entry, "");
    }
}

// ---------------------------------------------------------------------------------------------
// Message boxes and the frame

// The look of the modal box on top, read while it is open.
struct TBoxLook {
    // True when the box carries FramelessWindowHint, so the till draws the frame itself.
    bool Frameless = false;
    QColor Body;
    QColor Text;
    // The pixel 4 in from the top-right corner, inside the drawn caption strip.
    QColor CaptionStrip;
    // The pixel in column 0 at half height, on the drawn border.
    QColor Edge;
    // The smallest height among visible buttons; it stays 1000 when no button is visible.
    int ShortestButton = 0;
    int NarrowestButton = 0;
    QString Title;
};

TBoxLook ReadBoxLook(QWidget *AModal)
{
    TBoxLook Look;
    // Lets pending events run so the palette, flags and layout are settled before they are read
    // and grabbed.
    QApplication::processEvents();
    Look.Frameless = AModal->windowFlags().testFlag(Qt::FramelessWindowHint);
    Look.Body = AModal->palette().color(QPalette::Window);
    Look.Text = AModal->palette().color(QPalette::WindowText);
    Look.Title = AModal->windowTitle();
    const QImage Shot = AModal->grab().toImage();
    Look.CaptionStrip = Shot.pixelColor(Shot.width() - 4, 4);
    Look.Edge = Shot.pixelColor(0, Shot.height() / 2);
    // 1000 stands for "no button seen yet"; each visible button can only lower the two minimums.
    Look.ShortestButton = 1000;
    Look.NarrowestButton = 1000;
    for (QAbstractButton *Button : AModal->findChildren<QAbstractButton *>()) {
        // Hidden buttons are skipped, so buttons the box does not show never lower the minimums.
        if (!Button->isVisible())
            continue;
        Look.ShortestButton = std::min(Look.ShortestButton, Button->height());
        Look.NarrowestButton = std::min(Look.NarrowestButton, Button->width());
    }
    return Look;
}

TEST_F(TTouchPromptTest, MessageBoxesAreDarkWithTouchSizedButtonsAndTheTillsFrame)
{
    struct TCase {
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
        const char *Press; // nullptr: cancelled as Escape would
        QMessageBox::StandardButton Expected;
        const char *Screenshot;
    };
    // Both Escape cases still expect an answer: Ok for the box with only OK, and No for the Yes/No
    // box.
    const TCase Cases[] = {
        {QMessageBox::Warning, QMessageBox::Ok, "OK", QMessageBox::Ok, "message-warning"},
        {QMessageBox::Information, QMessageBox::Ok, nullptr, QMessageBox::Ok, nullptr},
        {QMessageBox::Critical, QMessageBox::Ok, "OK", QMessageBox::Ok, nullptr},
        {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, "Yes", QMessageBox::Yes,
         "message-question"},
        {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, nullptr, QMessageBox::No,
         nullptr},
    };
    for (const TCase &Case : Cases) {
        // The trace names the pressed caption, or "escape", and the icon's enum number.
        SCOPED_TRACE(std::string(Case.Press ? Case.Press : "escape") + " on icon " +
                     std::to_string(Case.Icon));
        TBoxLook Look;
        Driver().Queue([&](QWidget *AModal) {
            Look = ReadBoxLook(AModal);
            if (Case.Screenshot)
                SavePromptScreenshot(AModal, Case.Screenshot);
            // Presses the button by its visible text, such as "OK" or "Yes".
            if (Case.Press)
                ClickCaption(AModal, Case.Press);
            else
                Type(AModal, Qt::Key_Escape);
        });
        EXPECT_EQ(ShowTouchMessageBox(nullptr, Case.Icon, "Zelko EPOS",
                                      "Please enter a valid clerk number.", Case.Buttons),
                  Case.Expected);
        EXPECT_TRUE(Look.Frameless);
        EXPECT_EQ(Look.Title, "Zelko EPOS");
        EXPECT_EQ(Look.Body, DARK);
        EXPECT_EQ(Look.Text, QColor(Qt::white));
        EXPECT_EQ(Look.CaptionStrip, QColor(Qt::black));
        EXPECT_EQ(Look.Edge, QColor(Qt::white));
        // The touch size floor is that every visible button is at least 48 high and 120 wide.
        EXPECT_GE(Look.ShortestButton, 48);
        EXPECT_GE(Look.NarrowestButton, 120);
    }
}

TEST_F(TTouchPromptTest, TouchDialogsDrawTheirFrameRoundTheContentTheyAskFor)
{
    TCashTenderForm Form(nullptr, Amount(12.50), "Enter Cash", "GBP");
    // Pins the monitor source to a fixed signature with a 1366 by 768 area, so the sizes checked
    // below do not depend on the test machine's screen.
    SetWindowMonitorSource(&Form, [](const QWidget *) {
        return TMonitorSignature{1, 96, QRect(0, 0, 1366, 768)};
    });
    Form.show();
    QApplication::processEvents();
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The keypad asks for 310 x 540: that much is left inside the border and caption.
    const QSize Content = Form.findChild<QScrollArea *>("FScroll")->size();
    EXPECT_EQ(Content, QSize(310, 540));
    // The window is the content plus the frame's added width and height, for example 310 plus
    // TouchDialogFrameWidthDip() across.
    EXPECT_EQ(Form.size(),
              QSize(310 + TouchDialogFrameWidthDip(), 540 + TouchDialogFrameHeightDip()));
    const QImage Shot = Form.grab().toImage();
    // The left edge at mid height and the bottom-right corner are both white border, and the pixel
    // near the top-right is the black caption strip.
    EXPECT_EQ(Shot.pixelColor(0, Shot.height() / 2), QColor(Qt::white));
    EXPECT_EQ(Shot.pixelColor(Shot.width() - 1, Shot.height() - 1), QColor(Qt::white));
    EXPECT_EQ(Shot.pixelColor(Shot.width() - 4, 4), QColor(Qt::black));
    // The caption shows the title in white on the strip.
    bool TitleDrawn = false;
    // Scans the left half of the caption band, rows 2 to the frame height minus 3, for a pixel
    // whose lightness is over 200; columns 0 to 2 hold the white border and are ignored.
    for (int X = 0; X < Shot.width() / 2 && !TitleDrawn; ++X)
        for (int Y = 2; Y < TouchDialogFrameHeightDip() - 2; ++Y)
            if (Shot.pixelColor(X, Y).lightness() > 200 && X > 2)
                TitleDrawn = true;
    EXPECT_TRUE(TitleDrawn);
    SavePromptScreenshot(&Form, "money-keypad-framed");
}

} // namespace
