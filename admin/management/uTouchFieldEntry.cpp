/*
 * Provides the on-screen keyboard and digit keypad that open when a line edit offered for touch
 * entry is tapped. OfferTouchEntry installs a filter on the edit. A left-button release on an
 * enabled, editable edit opens the keypad for digit fields or the keyboard otherwise, modally over
 * the edit's window, and copies the dialog's text back on Enter. Both dialogs edit their own line
 * edit and place their keys at fixed positions through AddTouchKey, so the field changes only when
 * a dialog is accepted. The keypad also limits length and decimals as TKeypadInput sets them.
 */
#include "uTouchFieldEntry.h"

#include "uAdminStyle.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uTouchPalette.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <string>

namespace {

const char *const LETTER_ROWS[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// What web addresses, merchant codes and provider keys are written with.
const char *const SYMBOL_ROWS[] = {"-_.:/@~?=&", "%+,'#!*$()"};
// Keys are 64 wide on a 72 pitch, leaving an 8 gap. Ten keys span 10*72-8 = 712, which is the
// width used for the heading, the edit and the two bottom rows.
constexpr int32_t KEY_WIDTH = 64;
constexpr int32_t KEY_HEIGHT = 52;
constexpr int32_t KEY_PITCH = 72;
constexpr int32_t ROW_PITCH = 60;
constexpr int32_t MARGIN = 24;
constexpr int32_t HEADING_HEIGHT = 36;
// The keypad: three columns of keys, four rows of digits and two rows of actions.
constexpr int32_t PAD_LEFT = 20;
constexpr int32_t PAD_TOP = 80;
constexpr int32_t PAD_KEY_WIDTH = 80;
constexpr int32_t PAD_KEY_HEIGHT = 56;
constexpr int32_t PAD_COLUMN_PITCH = 90;
constexpr int32_t PAD_ROW_PITCH = 64;
constexpr int32_t PAD_ACTION_WIDTH = 125;

// A key of the keyboard or keypad on AForm; a caption is never a mnemonic, so "&" types itself.
QPushButton *AddTouchKey(QDialog *AForm, const QString &AName, const QString &ACaption,
                         int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                         bool APrimary)
{
    auto *Key = new QPushButton(DialogClient(AForm));
    Key->setObjectName(AName);
    SetDipBounds(Key, ALeft, ATop, AWidth, AHeight);
    StyleActionButton(Key, ACaption, APrimary);
    // Set after the styling, so that this escaped text is what the key ends up showing.
    Key->setText(QString(ACaption).replace("&", "&&"));
    return Key;
}

// Opens the keyboard or the keypad when its edit box is tapped.
class TTouchEntryFilter : public QObject {
public:
    // Parented to the edit, so the filter goes away with it.
    TTouchEntryFilter(QLineEdit *AEdit, const QString &ACaption, TTouchEntryKind AKind)
        : QObject(AEdit), FEdit(AEdit), FCaption(ACaption), FKind(AKind)
    {
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched == FEdit && AEvent->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton && FEdit->isEnabled() &&
            !FEdit->isReadOnly()) {
            if (FKind == tekDigits) {
                TKeypadInput Input;
                Input.MaxLength = FEdit->maxLength();
                // The keypad starts from the edit's text and maximum length; every other
                // TKeypadInput value keeps its default.
                TfrmFieldKeypad Keypad(FEdit->window(), FCaption, FEdit->text(), Input);
                if (Keypad.exec() == QDialog::Accepted)
                    Accept(Keypad.Text());
            } else {
                TfrmFieldKeyboard Keyboard(FEdit->window(), FCaption, FEdit->text(), FKind,
                                           FEdit->maxLength());
                if (Keyboard.exec() == QDialog::Accepted)
                    Accept(Keyboard.Text());
            }
            // Returning true consumes the release, so the edit itself does not also handle it.
            return true;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    // Puts the accepted text in the edit; an unchanged text leaves it untouched.
    void Accept(const QString &AText)
    {
        if (AText != FEdit->text())
            FEdit->setText(AText);
    }

    QLineEdit *FEdit;
    QString FCaption;
    TTouchEntryKind FKind;
};

} // namespace

TfrmFieldKeyboard::TfrmFieldKeyboard(QWidget *AOwner, const QString &ACaption, const QString &AText,
                                     TTouchEntryKind AKind, int AMaxLength)
    : QDialog(AOwner)
{
    setObjectName("frmFieldKeyboard");
    // The width is the 712 span plus both margins, 760; the height is 576 plus the heading, 612.
    StyleDialog(this, ACaption, 10 * KEY_PITCH - 8 + 2 * MARGIN, 576 + HEADING_HEIGHT);
    // The field's name over the keys, for a screen that shows no title bar.
    QLabel *Heading =
        CreateLabel(DialogClient(this), "lblCaption", TouchDialogFont("Segoe UI Semibold", 13),
                    TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText(ACaption);
    SetDipBounds(Heading, MARGIN, 10, 10 * KEY_PITCH - 8, 26);
    edtValue = new QLineEdit(DialogClient(this));
    edtValue->setObjectName("edtValue");
    StyleEdit(edtValue);
    edtValue->setFont(TouchDialogFont("Segoe UI", 14));
    edtValue->setMaxLength(AMaxLength);
    if (AKind == tekSecret)
        edtValue->setEchoMode(QLineEdit::Password);
    edtValue->setText(AText);
    BuildKeyboard();
}

QString TfrmFieldKeyboard::Text() const
{
    return edtValue->text();
}

QPushButton *TfrmFieldKeyboard::AddKey(const QString &AName, const QString &ACaption, int32_t ALeft,
                                       int32_t ATop, int32_t AWidth, bool APrimary)
{
    return AddTouchKey(this, AName, ACaption, ALeft, ATop, AWidth, KEY_HEIGHT, APrimary);
}

void TfrmFieldKeyboard::BuildKeyboard()
{
    const int32_t Width = 10 * KEY_PITCH - 8;
    SetDipBounds(edtValue, MARGIN, 16 + HEADING_HEIGHT, Width, 44);
    int32_t Top = 72 + HEADING_HEIGHT;
    int32_t Index = 0;
    const auto AddRow = [&](const QString &AKeys, bool ALetters) {
        // A row shorter than ten keys is centred by half a pitch per missing key: the nine-key row
        // starts 36 to the right, the seven-key row 108.
        const int32_t Left = MARGIN + (10 - static_cast<int32_t>(AKeys.size())) * KEY_PITCH / 2;
        for (int32_t Position = 0; Position < AKeys.size(); ++Position) {
            const QString Character = AKeys.mid(Position, 1);
            // Index runs across all rows, so the 56 keys are named btnKey0 to btnKey55 (10 digits,
            // 26 letters, then 20 symbols).
            QPushButton *Key = AddKey("btnKey" + QString::number(Index++), Character,
                                      Left + Position * KEY_PITCH, Top, KEY_WIDTH, false);
            if (ALetters) {
                FLetterKeys.push_back(Key);
                // The captured letter is lower case and the shift state is read at click time, so
                // the same key types upper or lower case as Shift is toggled.
                connect(Key, &QPushButton::clicked, this, [this, Character] {
                    TypeText(FShifted ? Character.toUpper() : Character);
                });
            } else {
                connect(Key, &QPushButton::clicked, this,
                        [this, Character] { TypeText(Character); });
            }
        }
        Top += ROW_PITCH;
    };
    // After the six character rows, Top is 468 for the Shift row and 528 for the Cancel and Enter
    // row.
    AddRow("1234567890", false);
    for (const char *Row : LETTER_ROWS)
        AddRow(Row, true);
    for (const char *Row : SYMBOL_ROWS)
        AddRow(Row, false);

    btnShift = AddKey("btnShift", "Shift", MARGIN, Top, 136, false);
    connect(btnShift, &QPushButton::clicked, this, [this] { ShiftClick(); });
    connect(AddKey("btnSpace", "Space", MARGIN + 144, Top, 280, false), &QPushButton::clicked, this,
            [this] { TypeText(" "); });
    connect(AddKey("btnBack", "Back", MARGIN + 432, Top, 136, false), &QPushButton::clicked, this,
            [this] { edtValue->backspace(); });
    connect(AddKey("btnClear", "Clear", MARGIN + 576, Top, 136, false), &QPushButton::clicked, this,
            [this] { edtValue->clear(); });
    Top += ROW_PITCH;
    connect(AddKey("btnCancel", "Cancel", MARGIN, Top, 352, false), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(AddKey("btnEnter", "Enter", MARGIN + 360, Top, 352, true), &QPushButton::clicked, this,
            &QDialog::accept);
}

void TfrmFieldKeyboard::TypeText(const QString &AText)
{
    // The edit keeps its own length limit.
    edtValue->end(false);
    edtValue->insert(AText);
}

void TfrmFieldKeyboard::ShiftClick()
{
    FShifted = !FShifted;
    // Shift is shown in the primary style while it is on.
    StyleActionButton(btnShift, "Shift", FShifted);
    for (QPushButton *Key : FLetterKeys)
        Key->setText(FShifted ? Key->text().toUpper() : Key->text().toLower());
}

// ---------------------------------------------------------------------------------------------
// The digit keypad

TfrmFieldKeypad::TfrmFieldKeypad(QWidget *AOwner, const QString &ACaption, const QString &AText,
                                 const TKeypadInput &AInput)
    : QDialog(AOwner), FInput(AInput)
{
    setObjectName("frmFieldKeypad");
    StyleDialog(this, ACaption, 300, 470);
    edtValue = new QLineEdit(DialogClient(this));
    edtValue->setObjectName("edtValue");
    StyleEdit(edtValue);
    edtValue->setFont(TouchDialogFont("Segoe UI Semibold", 20));
    edtValue->setAlignment(Qt::AlignRight);
    edtValue->setMaxLength(FInput.MaxLength);
    edtValue->setText(AText);
    SetDipBounds(edtValue, PAD_LEFT, 16, 260, 52);

    // Digits 7 to 1 in three rows; the last row has the extra key, the 0 and the "00".
    const QString Digits = "7894561230";
    for (int32_t Index = 0; Index < Digits.size(); ++Index) {
        const QString Digit = Digits.mid(Index, 1);
        // The 0 moves to cell 10, the middle of the fourth row, leaving cell 9 on the left for the
        // extra key and cell 11 on the right for "00". For example, "7" (cell 0) sits at left 20,
        // top 80, and "0" sits at left 110, top 272.
        const int32_t Cell = Index == 9 ? 10 : Index;
        connect(AddKey("btnKey" + Digit, Digit, PAD_LEFT + (Cell % 3) * PAD_COLUMN_PITCH,
                       PAD_TOP + (Cell / 3) * PAD_ROW_PITCH, PAD_KEY_WIDTH),
                &QPushButton::clicked, this, [this, Digit] { TypeKey(Digit); });
    }
    const int32_t LastRow = PAD_TOP + 3 * PAD_ROW_PITCH;
    if (!FInput.ExtraKey.isEmpty())
        connect(AddKey("btnKeyExtra", FInput.ExtraKey, PAD_LEFT, LastRow, PAD_KEY_WIDTH),
                &QPushButton::clicked, this, [this] { TypeKey(FInput.ExtraKey); });
    if (FInput.DoubleZero)
        connect(AddKey("btnKey00", "00", PAD_LEFT + 2 * PAD_COLUMN_PITCH, LastRow, PAD_KEY_WIDTH),
                &QPushButton::clicked, this, [this] { TypeKey("00"); });

    // 20 + 125 + 10 = 155, so the right action column ends at 280, level with the edit's right
    // edge.
    const int32_t RightLeft = PAD_LEFT + PAD_ACTION_WIDTH + 10;
    const int32_t ActionTop = LastRow + PAD_ROW_PITCH;
    connect(AddKey("btnClear", "Clear", PAD_LEFT, ActionTop, PAD_ACTION_WIDTH),
            &QPushButton::clicked, this, [this] { edtValue->clear(); });
    connect(AddKey("btnBack", "Back", RightLeft, ActionTop, PAD_ACTION_WIDTH),
            &QPushButton::clicked, this, [this] {
                // Moving to the end first means Back always removes the last character, not the
                // one before the cursor.
                edtValue->end(false);
                edtValue->backspace();
            });
    connect(AddKey("btnCancel", "Cancel", PAD_LEFT, ActionTop + PAD_ROW_PITCH, PAD_ACTION_WIDTH),
            &QPushButton::clicked, this, &QDialog::reject);
    connect(
        AddKey("btnEnter", "Enter", RightLeft, ActionTop + PAD_ROW_PITCH, PAD_ACTION_WIDTH, true),
        &QPushButton::clicked, this, &QDialog::accept);
}

QString TfrmFieldKeypad::Text() const
{
    return edtValue->text();
}

QPushButton *TfrmFieldKeypad::AddKey(const QString &AName, const QString &ACaption, int32_t ALeft,
                                     int32_t ATop, int32_t AWidth, bool APrimary)
{
    return AddTouchKey(this, AName, ACaption, ALeft, ATop, AWidth, PAD_KEY_HEIGHT, APrimary);
}

// Builds the new text and sets it whole, so these checks, not the edit's own limit, decide what
// gets in. Decimal limits apply only when MaxDecimals is not negative and an extra key is set. For
// example, with MaxDecimals 2 and text "12.5", typing "00" adds a single 0 to give "12.50", then
// stops because two digits already follow the point.
void TfrmFieldKeypad::TypeKey(const QString &AKey)
{
    QString Text = edtValue->text();
    const QString &Extra = FInput.ExtraKey;
    const bool Decimals = FInput.MaxDecimals >= 0 && !Extra.isEmpty();
    if (AKey == Extra) {
        // One decimal point or one colon is all a number or a time takes.
        if (Text.contains(Extra))
            return;
        // An amount starts at "0." rather than at a bare point.
        const QString Typed = Decimals && Text.isEmpty() ? "0" + Extra : Extra;
        // The "0." start counts as two characters, so it is refused when only one fits.
        if (Text.size() + Typed.size() > FInput.MaxLength)
            return;
        Text += Typed;
    } else {
        // A "00" types what fits of it.
        for (const QChar Digit : AKey) {
            // With no decimal limit ExtraAt stays -1, and only the length check can stop a digit.
            const qsizetype ExtraAt = Decimals ? Text.indexOf(Extra) : -1;
            if (Text.size() >= FInput.MaxLength ||
                (ExtraAt >= 0 && Text.size() - ExtraAt - Extra.size() >= FInput.MaxDecimals))
                break;
            Text += Digit;
        }
    }
    edtValue->setText(Text);
}

void OfferTouchEntry(QLineEdit *AEdit, const QString &ACaption, TTouchEntryKind AKind)
{
    if (AEdit)
        AEdit->installEventFilter(new TTouchEntryFilter(AEdit, ACaption, AKind));
}
