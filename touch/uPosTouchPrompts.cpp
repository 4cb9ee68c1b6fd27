// The touch stand-ins for the toolkit's text-input box: a digits keypad and the on-screen
// keyboard, each with the box's title, prompt, Cancel and answer.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The money keypad's content column, one row of keys shorter.
constexpr int32_t CONTENT_WIDTH = 272;
// The dialog's desired height is this plus 16.
constexpr int32_t CONTENT_HEIGHT = 424;
constexpr int32_t KEY_LEFT = 16;
constexpr int32_t KEY_WIDTH = 76;
constexpr int32_t KEY_HEIGHT = 54;
// Pitch is size plus gap: 76 + 6 across and 54 + 4 down. Three columns span 2*82 + 76 = 240, the
// width of the prompt and entry.
constexpr int32_t KEY_PITCH_ACROSS = 82;
constexpr int32_t KEY_PITCH_DOWN = 58;
// Keys start below the entry, which ends at 50 + 52 = 102.
constexpr int32_t KEYS_TOP = 114;
// Two wide keys of 117 plus the 6 gap between them also span 240.
constexpr int32_t WIDE_KEY_WIDTH = (240 - 6) / 2;

// In keypad order, three to a row: "Clear" and "Back" flank the "0".
const char *const DIGIT_KEYS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

} // namespace

TNumberPromptForm::TNumberPromptForm(QWidget *AOwner, const std::string &ATitle,
                                     const std::string &APrompt)
    : QDialog(AOwner)
{
    setObjectName("NumberPromptForm");
    setWindowTitle(QString::fromStdString(ATitle));
    ConfigureResponsiveDialog(this, 310, CONTENT_HEIGHT + 16);
    SetTouchDialogColors(this, TouchPalette::Background, Qt::white);
    setFont(TouchDialogFont("Segoe UI", 0));

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName("FScroll");
    FScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus, so the dialog's keyPressEvent keeps receiving keys.
    FScroll->setFocusPolicy(Qt::NoFocus);
    FScroll->setWidgetResizable(false);
    // When the viewport is larger than the fixed content, the content stays centred horizontally
    // and at the top.
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTouchDialogColors(FScroll, TouchPalette::Background, Qt::white);
    SetTouchDialogColors(FScroll->viewport(), TouchPalette::Background, Qt::white);
    Layout->addWidget(FScroll);

    FContent = new QWidget;
    FContent->setObjectName("FContent");
    SetTouchDialogColors(FContent, TouchPalette::Background, Qt::white);

    FPrompt = new QLabel(QString::fromStdString(APrompt), FContent);
    FPrompt->setObjectName("lblPrompt");
    // Plain text keeps the prompt from being read as rich text.
    FPrompt->setTextFormat(Qt::PlainText);
    FPrompt->setAlignment(Qt::AlignCenter);

    FEntry = new QLabel(FContent);
    FEntry->setObjectName("FEntry");
    FEntry->setTextFormat(Qt::PlainText);
    FEntry->setAlignment(Qt::AlignCenter);
    SetTouchDialogColors(FEntry, Qt::black, Qt::white);
    FEntry->setFont(TouchDialogFont("Segoe UI Semibold", 22));

    const auto AddKey = [this](const QString &AName, const QString &ACaption, int32_t ATag,
                               bool AIsCancel) {
        TClickPanel *Key = CreateKeypadKey(FContent, AName, ACaption, ATag, AIsCancel);
        // Every keypad key, Cancel included, routes its click through KeyClick.
        Key->SetClickHandler([this](TClickPanel *APanel) { KeyClick(APanel); });
        return Key;
    };
    for (int32_t Index = 0; Index < 10; ++Index)
        FKeyButtons.push_back(AddKey("FKeyButtons", DIGIT_KEYS[Index], Index, false));
    FClearButton = AddKey("FClearButton", "Clear", KEYPAD_TAG_CLEAR, false);
    FBackButton = AddKey("FBackButton", "Back", KEYPAD_TAG_BACK, false);
    FCancelButton = AddKey("FCancelButton", "Cancel", KEYPAD_TAG_CANCEL, true);
    FEnterButton = AddKey("FEnterButton", "Enter", KEYPAD_TAG_ENTER, false);

    FScroll->setWidget(FContent);
    LayoutKeypad();
}

void TNumberPromptForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Every key event is consumed, so none reaches QDialog's own handling. Keys not listed do
    // nothing.
    AEvent->accept();
    const int Key = AEvent->key();
    if (Key == Qt::Key_Escape) {
        reject();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Return accepts at once, without going through KeypadKeyClick.
        accept();
    } else if (Key == Qt::Key_Backspace) {
        KeyClick(FBackButton);
    } else if (Key >= Qt::Key_0 && Key <= Qt::Key_9) {
        const int32_t Digit = Key - Qt::Key_0;
        // Qt::Key_0 maps to index 9 and Qt::Key_1 to index 0, matching DIGIT_KEYS.
        KeyClick(FKeyButtons[static_cast<size_t>(Digit == 0 ? 9 : Digit - 1)]);
    }
}

void TNumberPromptForm::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    LayoutKeypad();
}

void TNumberPromptForm::LayoutKeypad()
{
    // A resize can arrive before construction has built the scroll area and content.
    if (!FScroll || !FContent)
        return;
    const auto Dip = [this](int32_t AValue) { return ScaleDipFor(this, AValue); };
    // The content has a fixed size at the current density; a smaller window scrolls instead of
    // squeezing the keys.
    FContent->resize(Dip(CONTENT_WIDTH), Dip(CONTENT_HEIGHT));
    FPrompt->setGeometry(Dip(KEY_LEFT), Dip(12), Dip(240), Dip(28));
    FitKeypadTitleFont(FPrompt);
    FEntry->setGeometry(Dip(KEY_LEFT), Dip(50), Dip(240), Dip(52));
    // "1" to "9" in three rows, then "Clear", "0" and "Back".
    const auto PlaceKey = [&](QWidget *AKey, int32_t ARow, int32_t AColumn) {
        AKey->setGeometry(Dip(KEY_LEFT + AColumn * KEY_PITCH_ACROSS),
                          Dip(KEYS_TOP + ARow * KEY_PITCH_DOWN), Dip(KEY_WIDTH), Dip(KEY_HEIGHT));
    };
    // Example: index 7 ("8") goes to row 2, column 1, at x 16+82 = 98 and y 114+116 = 230.
    for (int32_t Index = 0; Index < 9; ++Index)
        PlaceKey(FKeyButtons[static_cast<size_t>(Index)], Index / 3, Index % 3);
    PlaceKey(FClearButton, 3, 0);
    PlaceKey(FKeyButtons[9], 3, 1);
    PlaceKey(FBackButton, 3, 2);
    // CommandTop is 114 + 232 = 346 dip, so the command keys end at 400, inside the 424 content
    // height.
    const int32_t CommandTop = KEYS_TOP + 4 * KEY_PITCH_DOWN;
    FCancelButton->setGeometry(Dip(KEY_LEFT), Dip(CommandTop), Dip(WIDE_KEY_WIDTH),
                               Dip(KEY_HEIGHT));
    FEnterButton->setGeometry(Dip(KEY_LEFT + WIDE_KEY_WIDTH + 6), Dip(CommandTop),
                              Dip(WIDE_KEY_WIDTH), Dip(KEY_HEIGHT));
}

void TNumberPromptForm::KeyClick(TClickPanel *AKey)
{
    if (!AKey)
        return;
    // The result of KeypadKeyClick decides the next step. A cancel returns without refreshing, and
    // an edit only redraws the entry. A character is appended from the key's caption, and only
    // while FDigits is shorter than MAX_DIGITS.
    switch (KeypadKeyClick(*this, AKey->Tag(), FDigits)) {
    case kkrCancelled:
        return;
    case kkrEnter:
        // As the input box: whatever is keyed, nothing included, is the answer.
        accept();
        return;
    case kkrCharacter:
        if (FDigits.size() < MAX_DIGITS)
            FDigits += AKey->text().toStdString();
        break;
    case kkrEdited:
        break;
    }
    RefreshDisplay();
}

void TNumberPromptForm::RefreshDisplay()
{
    FEntry->setText(QString::fromStdString(FDigits));
}

bool InputNumberPrompt(const std::string &ATitle, const std::string &APrompt, std::string &AValue)
{
    // AValue is empty after a cancel.
    AValue.clear();
    TNumberPromptForm Form(nullptr, ATitle, APrompt);
    if (Form.exec() != QDialog::Accepted)
        return false;
    AValue = Form.TextValue();
    return true;
}

bool InputTextPrompt(const std::string &ATitle, const std::string &APrompt, std::string &AValue)
{
    AValue.clear();
    // The text keyboard is reused with its own object name, and the prompt replaces the header.
    // Because empty text is allowed, Enter always accepts, and the untrimmed text is returned.
    TTextKeyboardForm Form(nullptr, ATitle);
    Form.setObjectName("TextPromptForm");
    Form.SetPrompt(APrompt);
    Form.AcceptEmptyText(true);
    if (Form.exec() != QDialog::Accepted)
        return false;
    AValue = Form.TextAsTyped();
    return true;
}
