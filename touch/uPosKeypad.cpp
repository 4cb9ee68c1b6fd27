// The money keypad: cash handed over and open prices.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QColor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The form, the scroll area, its viewport and the content all take this colour, so any room the
// window has beyond the fixed-size content matches the keypad's background.
const QColor FORM_COLOR = TouchPalette::Background;
const QColor KEY_COLOR = TouchPalette::Key;

// Tag of the "." key, the twelfth entry of CHARACTER_KEYS. The constructor tags keys by their
// index, so tags 0 to 10 are the digits and "00".
constexpr int32_t TAG_POINT = 11;
// Checked in TypeCharacters before a digit key is added; the point key does not look at it.
constexpr size_t MAX_ENTRY_LENGTH = 10;
constexpr size_t MAX_DECIMALS = 2;
constexpr int TITLE_POINT_SIZE = 20;
constexpr int MIN_TITLE_POINT_SIZE = 11;

// LayoutKeypad sets these three to a row in this order, giving four rows: 1-3, 4-6, 7-9, then 0,
// 00 and the point.
const char *const CHARACTER_KEYS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "00", "."};

// A positive amount as "0.00" with '.' whatever the regional settings; halves round up.
std::string AmountText(Currency AValue)
{
    // Drops the last two raw digits and rounds on them: raw 123450 gives 1234 plus 1 for the
    // remainder 50, so 1235 and "12.35", while raw 123449 gives "12.34".
    const int64_t Hundredths = AValue.Raw() / 100 + (AValue.Raw() % 100 >= 50 ? 1 : 0);
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%lld.%02lld", static_cast<long long>(Hundredths / 100),
                  static_cast<long long>(Hundredths % 100));
    return Buffer;
}

// The entry holds digits and at most one '.' with at most two digits behind it.
bool ReadEntry(const std::string &AText, Currency &AAmount)
{
    int64_t Units = 0;
    int64_t Fraction = 0;
    size_t FractionDigits = 0;
    bool SeenPoint = false;
    bool SeenDigit = false;
    for (const char Character : AText) {
        if (Character == '.') {
            if (SeenPoint)
                return false;
            SeenPoint = true;
        } else if (Character >= '0' && Character <= '9') {
            SeenDigit = true;
            if (!SeenPoint) {
                // Checked before each shift, so the whole part never goes past twelve digits.
                if (Units > 99999999999LL)
                    return false;
                Units = Units * 10 + (Character - '0');
            } else {
                // Up to four digits behind the point are read; a fifth makes the entry invalid.
                if (++FractionDigits > 4)
                    return false;
                Fraction = Fraction * 10 + (Character - '0');
            }
        } else {
            return false;
        }
    }
    // A text with no digit at all, such as "." or an empty one, is refused.
    if (!SeenDigit)
        return false;
    // Pads the fraction to four digits: "12.5" leaves Fraction 5 after one digit, padded to 5000,
    // giving 12 * Currency::Scale + 5000.
    for (size_t Digit = FractionDigits; Digit < 4; ++Digit)
        Fraction *= 10;
    AAmount = Currency::FromRaw(Units * Currency::Scale + Fraction);
    return true;
}

} // namespace

void FitKeypadTitleFont(QLabel *ATitle)
{
    // Each call starts again from the full size, so a title that was shrunk grows back when the
    // label widens.
    QFont Font = TouchDialogFont("Segoe UI Semibold", TITLE_POINT_SIZE);
    // Steps down one point at a time and stops at 11 even if the text still overflows. It measures
    // against the label's current width, so the label needs its geometry before this call.
    while (Font.pointSize() > MIN_TITLE_POINT_SIZE &&
           QFontMetrics(Font).horizontalAdvance(ATitle->text()) > ATitle->width())
        Font.setPointSize(Font.pointSize() - 1);
    ATitle->setFont(Font);
}

TClickPanel *CreateKeypadKey(QWidget *AParent, const QString &AName, const QString &ACaption,
                             int32_t ATag, bool AIsCancel)
{
    auto *Key = new TClickPanel(AParent, AName, ACaption, ATag);
    if (AIsCancel)
        SetTouchDialogColors(Key, Qt::white, Qt::black);
    else
        SetTouchDialogColors(Key, KEY_COLOR, Qt::white);
    Key->setFont(TouchDialogFont("Segoe UI Semibold", 15));
    Key->setCursor(Qt::PointingHandCursor);
    return Key;
}

TKeypadKeyResult KeypadKeyClick(QDialog &ADialog, int32_t ATag, std::string &AEntry)
{
    switch (ATag) {
    case KEYPAD_TAG_CLEAR:
        AEntry.clear();
        return kkrEdited;
    case KEYPAD_TAG_BACK:
        if (!AEntry.empty())
            AEntry.pop_back();
        return kkrEdited;
    case KEYPAD_TAG_CANCEL:
        // The dialog is rejected here, so KeyClick returns at once on kkrCancelled instead of
        // refreshing.
        ADialog.reject();
        return kkrCancelled;
    case KEYPAD_TAG_ENTER:
        return kkrEnter;
    // Any tag other than the four command tags counts as a character, so character keys must be
    // tagged below 101.
    default:
        return kkrCharacter;
    }
}

// ---------------------------------------------------------------------------------------------
// Clickable panel

TClickPanel::TClickPanel(QWidget *AParent, const QString &AName, const QString &ACaption,
                         int32_t ATag)
    : QLabel(ACaption, AParent), FTag(ATag)
{
    setObjectName(AName);
    setAlignment(Qt::AlignCenter);
}

void TClickPanel::mousePressEvent(QMouseEvent *AEvent)
{
    // Only a left press arms the panel; a press with any other button disarms it.
    FPressed = AEvent->button() == Qt::LeftButton;
    AEvent->accept();
}

void TClickPanel::mouseReleaseEvent(QMouseEvent *AEvent)
{
    const bool WasPressed = FPressed;
    // Cleared on every release, so a release with no matching press on this panel reports nothing.
    FPressed = false;
    AEvent->accept();
    // A press that slides off the panel before the release is not a click.
    if (WasPressed && AEvent->button() == Qt::LeftButton &&
        rect().contains(AEvent->position().toPoint()) && FOnClick)
        FOnClick(this);
}

// ---------------------------------------------------------------------------------------------
// Keypad window

TCashTenderForm::TCashTenderForm(QWidget *AOwner, Currency ABalanceDue, const std::string &ATitle,
                                 const std::string &ACurrencyCode)
    : QDialog(AOwner), FBalanceDue(ABalanceDue), FCurrencyCode(ACurrencyCode)
{
    setObjectName("CashTenderForm");
    const QString Title = QString::fromStdString(ATitle);
    setWindowTitle(Title);
    ConfigureResponsiveDialog(this, 310, 540);
    SetTouchDialogColors(this, FORM_COLOR, Qt::white);
    setFont(TouchDialogFont("Segoe UI", 0));

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName("FScroll");
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setFocusPolicy(Qt::NoFocus);
    // Not resizable: the content keeps the fixed size LayoutKeypad gives it, and the scroll area
    // scrolls it when the window is smaller.
    FScroll->setWidgetResizable(false);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTouchDialogColors(FScroll, FORM_COLOR, Qt::white);
    SetTouchDialogColors(FScroll->viewport(), FORM_COLOR, Qt::white);
    Layout->addWidget(FScroll);

    // Made without a parent; setWidget below hands it to the scroll area, which then owns it and
    // the keys made on it.
    FContent = new QWidget;
    FContent->setObjectName("FContent");
    SetTouchDialogColors(FContent, FORM_COLOR, Qt::white);

    FTitle = new QLabel(Title, FContent);
    FTitle->setObjectName("FTitle");
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->setFont(TouchDialogFont("Segoe UI Semibold", TITLE_POINT_SIZE));

    FEntry = new QLabel(FContent);
    FEntry->setObjectName("FEntry");
    FEntry->setAlignment(Qt::AlignCenter);
    SetTouchDialogColors(FEntry, Qt::black, Qt::white);
    FEntry->setFont(TouchDialogFont("Segoe UI Semibold", 22));
    FEntry->setToolTip("Cash amount");

    // Each tag is the index into CHARACTER_KEYS, which KeyClick uses to tell the point (11) from
    // the typing keys (0 to 10).
    for (int32_t Index = 0; Index < 12; ++Index)
        FKeyButtons.push_back(AddKey("FKeyButtons", CHARACTER_KEYS[Index], Index, false));
    FClearButton = AddKey("FClearButton", "Clear", KEYPAD_TAG_CLEAR, false);
    FBackButton = AddKey("FBackButton", "Back", KEYPAD_TAG_BACK, false);
    FCancelButton = AddKey("FCancelButton", "Cancel", KEYPAD_TAG_CANCEL, true);
    FEnterButton = AddKey("FEnterButton", "Enter", KEYPAD_TAG_ENTER, false);

    FScroll->setWidget(FContent);
    LayoutKeypad();
}

TClickPanel *TCashTenderForm::AddKey(const QString &AName, const QString &ACaption, int32_t ATag,
                                     bool AIsCancel)
{
    TClickPanel *Key = CreateKeypadKey(FContent, AName, ACaption, ATag, AIsCancel);
    Key->SetClickHandler([this](TClickPanel *APanel) { KeyClick(APanel); });
    return Key;
}

int32_t TCashTenderForm::ScaleDip(int32_t AValue) const
{
    return ScaleDipFor(this, AValue);
}

void TCashTenderForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Only Escape means anything here; the keys are for fingers.
    AEvent->accept();
    // Every key is accepted and QDialog's handler is never called, so Return cannot press a
    // default button and close the keypad without an amount.
    if (AEvent->key() == Qt::Key_Escape)
        reject();
}

void TCashTenderForm::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    LayoutKeypad();
}

void TCashTenderForm::LayoutKeypad()
{
    // A resize can arrive before the constructor has made the scroll area and the content.
    if (!FScroll || !FContent)
        return;
    // The scroll box centres the content across itself and keeps it at the top.
    FContent->resize(ScaleDip(272), ScaleDip(486));
    FTitle->setGeometry(ScaleDip(16), ScaleDip(12), ScaleDip(240), ScaleDip(28));
    FitKeypadTitleFont(FTitle);
    FEntry->setGeometry(ScaleDip(16), ScaleDip(50), ScaleDip(240), ScaleDip(52));
    for (size_t Index = 0; Index < FKeyButtons.size(); ++Index) {
        const int32_t Row = static_cast<int32_t>(Index) / 3;
        const int32_t Column = static_cast<int32_t>(Index) % 3;
        // Columns step 82 DIP for 76-DIP keys and rows step 58 DIP for 54-DIP keys; the fourth row
        // ends at 114 + 3 * 58 + 54 = 342, just above the command keys at 346.
        FKeyButtons[Index]->setGeometry(ScaleDip(16 + Column * 82), ScaleDip(114 + Row * 58),
                                        ScaleDip(76), ScaleDip(54));
    }
    // 117 DIP: two halves and a 6-DIP gap fill the 240-DIP width the title and entry use, inside
    // 16-DIP margins of the 272-DIP content.
    const int32_t HalfWidth = (240 - 6) / 2;
    FClearButton->setGeometry(ScaleDip(16), ScaleDip(346), ScaleDip(HalfWidth), ScaleDip(54));
    FBackButton->setGeometry(ScaleDip(16 + HalfWidth + 6), ScaleDip(346), ScaleDip(HalfWidth),
                             ScaleDip(54));
    FCancelButton->setGeometry(ScaleDip(16), ScaleDip(408), ScaleDip(HalfWidth), ScaleDip(54));
    FEnterButton->setGeometry(ScaleDip(16 + HalfWidth + 6), ScaleDip(408), ScaleDip(HalfWidth),
                              ScaleDip(54));
}

void TCashTenderForm::KeyClick(TClickPanel *AKey)
{
    if (!AKey)
        return;
    // Clear and Back have already edited FAmount inside KeypadKeyClick; only character keys need
    // handling here.
    switch (KeypadKeyClick(*this, AKey->Tag(), FAmount)) {
    case kkrCancelled:
        return;
    case kkrEnter:
        EnterPressed();
        return;
    case kkrCharacter:
        // A second point is ignored; on an empty entry the point comes out as "0.", so the display
        // never starts with a bare point.
        if (AKey->Tag() == TAG_POINT) {
            if (FAmount.find('.') == std::string::npos)
                FAmount += FAmount.empty() ? "0." : ".";
        } else if (AKey->Tag() >= 0 && AKey->Tag() < TAG_POINT) {
            TypeCharacters(AKey->text().toStdString());
        }
        break;
    case kkrEdited:
        break;
    }
    // Reached for edits and character keys only; Enter refreshes on its own and Cancel has already
    // rejected.
    RefreshDisplay();
}

void TCashTenderForm::TypeCharacters(const std::string &ACaption)
{
    // The length limit looks at the entry before the key, so "00" may pass it by one.
    if (FAmount.size() >= MAX_ENTRY_LENGTH)
        return;
    const size_t Point = FAmount.find('.');
    if (Point == std::string::npos) {
        // Before a point, only the length limit above restricts the digits.
        FAmount += ACaption;
        return;
    }
    const size_t Decimals = FAmount.size() - Point - 1;
    if (Decimals >= MAX_DECIMALS)
        return;
    // Trims the caption to the decimals left: "5.1" has one decimal, so "00" adds only "0" and
    // gives "5.10".
    FAmount += ACaption.substr(0, MAX_DECIMALS - Decimals);
}

void TCashTenderForm::EnterPressed()
{
    if (FAmount.empty()) {
        // The first Enter offers the balance; a second one tenders it.
        FAmount = FBalanceDue > Currency() ? AmountText(FBalanceDue) : std::string("0.00");
        RefreshDisplay();
        return;
    }
    Currency Amount;
    // Entries such as "0." or "0.00" read as 0 and fail the check; the entry stays on display for
    // editing after the information box.
    if (ReadEntry(FAmount, Amount) && Amount > Currency()) {
        FTenderAmount = Amount;
        accept();
        return;
    }
    ShowDialogInformation("Enter a valid cash amount.");
}

void TCashTenderForm::RefreshDisplay()
{
    // An empty entry shows nothing, not even the currency symbol.
    if (FAmount.empty())
        FEntry->clear();
    else
        FEntry->setText(QString::fromStdString(CurrencySymbol(FCurrencyCode) + FAmount));
}

bool InputCashTender(Currency ABalanceDue, const std::string &ACurrencyCode,
                     Currency &ATenderAmount)
{
    // Cleared first, so a cancelled keypad leaves 0.
    ATenderAmount = Currency();
    TCashTenderForm Form(nullptr, ABalanceDue, "Enter Cash", ACurrencyCode);
    const bool Accepted = Form.exec() == QDialog::Accepted;
    if (Accepted)
        ATenderAmount = Form.TenderAmount();
    return Accepted && ATenderAmount > Currency();
}

bool InputOpenPrice(const std::string &AProductName, const std::string &ACurrencyCode,
                    Currency &APrice)
{
    APrice = Currency();
    // A zero balance makes this a price entry: the first Enter offers "0.00" rather than an amount
    // due.
    TCashTenderForm Form(nullptr, Currency(), "Enter " + AProductName + " Price", ACurrencyCode);
    const bool Accepted = Form.exec() == QDialog::Accepted;
    if (Accepted)
        APrice = Form.TenderAmount();
    return Accepted && APrice > Currency();
}
