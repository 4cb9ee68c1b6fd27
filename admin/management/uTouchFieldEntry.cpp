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
constexpr int32_t KEY_WIDTH = 64;
constexpr int32_t KEY_HEIGHT = 52;
constexpr int32_t KEY_PITCH = 72;
constexpr int32_t ROW_PITCH = 60;
constexpr int32_t MARGIN = 24;
constexpr int32_t HEADING_HEIGHT = 36;

// Opens the keyboard when its edit box is tapped.
class TTouchEntryFilter : public QObject {
public:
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
            TfrmFieldKeyboard Keyboard(FEdit->window(), FCaption, FEdit->text(), FKind,
                                       FEdit->maxLength());
            if (Keyboard.exec() == QDialog::Accepted && Keyboard.Text() != FEdit->text())
                FEdit->setText(Keyboard.Text());
            return true;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    QLineEdit *FEdit;
    QString FCaption;
    TTouchEntryKind FKind;
};

} // namespace

TfrmFieldKeyboard::TfrmFieldKeyboard(QWidget *AOwner, const QString &ACaption, const QString &AText,
                                     TTouchEntryKind AKind, int AMaxLength)
    : QDialog(AOwner), FKind(AKind)
{
    setObjectName("frmFieldKeyboard");
    const bool Digits = AKind == tekDigits;
    StyleDialog(this, ACaption, Digits ? 300 : 10 * KEY_PITCH - 8 + 2 * MARGIN,
                Digits ? 420 + HEADING_HEIGHT : 576 + HEADING_HEIGHT);
    // The field's name over the keys, for a screen that shows no title bar.
    QLabel *Heading =
        CreateLabel(DialogClient(this), "lblCaption", TouchDialogFont("Segoe UI Semibold", 13),
                    TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText(ACaption);
    SetDipBounds(Heading, Digits ? 20 : MARGIN, 10, Digits ? 260 : 10 * KEY_PITCH - 8, 26);
    edtValue = new QLineEdit(DialogClient(this));
    edtValue->setObjectName("edtValue");
    StyleEdit(edtValue);
    edtValue->setFont(TouchDialogFont("Segoe UI", 14));
    edtValue->setMaxLength(AMaxLength);
    if (AKind == tekSecret)
        edtValue->setEchoMode(QLineEdit::Password);
    edtValue->setText(AText);
    if (Digits)
        BuildKeypad();
    else
        BuildKeyboard();
}

QString TfrmFieldKeyboard::Text() const
{
    return edtValue->text();
}

QPushButton *TfrmFieldKeyboard::AddKey(const QString &AName, const QString &ACaption, int32_t ALeft,
                                       int32_t ATop, int32_t AWidth, bool APrimary)
{
    auto *Key = new QPushButton(DialogClient(this));
    Key->setObjectName(AName);
    SetDipBounds(Key, ALeft, ATop, AWidth, KEY_HEIGHT);
    StyleActionButton(Key, ACaption, APrimary);
    // A caption is never a mnemonic: "&" types itself.
    Key->setText(QString(ACaption).replace("&", "&&"));
    return Key;
}

void TfrmFieldKeyboard::BuildKeyboard()
{
    const int32_t Width = 10 * KEY_PITCH - 8;
    SetDipBounds(edtValue, MARGIN, 16 + HEADING_HEIGHT, Width, 44);
    int32_t Top = 72 + HEADING_HEIGHT;
    int32_t Index = 0;
    const auto AddRow = [&](const QString &AKeys, bool ALetters) {
        const int32_t Left = MARGIN + (10 - static_cast<int32_t>(AKeys.size())) * KEY_PITCH / 2;
        for (int32_t Position = 0; Position < AKeys.size(); ++Position) {
            const QString Character = AKeys.mid(Position, 1);
            QPushButton *Key = AddKey("btnKey" + QString::number(Index++), Character,
                                      Left + Position * KEY_PITCH, Top, KEY_WIDTH, false);
            if (ALetters) {
                FLetterKeys.push_back(Key);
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

void TfrmFieldKeyboard::BuildKeypad()
{
    constexpr int32_t Shift = HEADING_HEIGHT;
    SetDipBounds(edtValue, 20, 16 + Shift, 260, 52);
    edtValue->setAlignment(Qt::AlignRight);
    const char *const Keys[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3"};
    for (int32_t Index = 0; Index < 9; ++Index) {
        const QString Digit = Keys[Index];
        connect(AddKey("btnKey" + Digit, Digit, 20 + (Index % 3) * 90,
                       80 + Shift + (Index / 3) * 64, 80, false),
                &QPushButton::clicked, this, [this, Digit] { TypeText(Digit); });
    }
    connect(AddKey("btnBack", "Back", 20, 272 + Shift, 80, false), &QPushButton::clicked, this,
            [this] { edtValue->backspace(); });
    connect(AddKey("btnKey0", "0", 110, 272 + Shift, 80, false), &QPushButton::clicked, this,
            [this] { TypeText("0"); });
    connect(AddKey("btnClear", "Clear", 200, 272 + Shift, 80, false), &QPushButton::clicked, this,
            [this] { edtValue->clear(); });
    connect(AddKey("btnCancel", "Cancel", 20, 344 + Shift, 125, false), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(AddKey("btnEnter", "Enter", 155, 344 + Shift, 125, true), &QPushButton::clicked, this,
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
    StyleActionButton(btnShift, "Shift", FShifted);
    for (QPushButton *Key : FLetterKeys)
        Key->setText(FShifted ? Key->text().toUpper() : Key->text().toLower());
}

void OfferTouchEntry(QLineEdit *AEdit, const QString &ACaption, TTouchEntryKind AKind)
{
    if (AEdit)
        AEdit->installEventFilter(new TTouchEntryFilter(AEdit, ACaption, AKind));
}
