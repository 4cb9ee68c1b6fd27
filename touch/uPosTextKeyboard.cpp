// The on-screen keyboard: upper-case letters, digits and a space bar over one edit.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

const QColor FORM_COLOR = TouchPalette::Background;
// The order of these rows sets the order of FKeyButtons, and LayoutKeyboard walks the same rows to
// place those buttons. Changing one without the other misplaces keys.
const char *const KEY_ROWS[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
// The dynamic property that holds each key's tag number.
const char *const TAG_PROPERTY = "tag";

} // namespace

// The widgets sit on FContent without any layout manager; LayoutKeyboard sets every position and
// size. The scroll area does not resize FContent, so LayoutKeyboard must also size it.
TTextKeyboardForm::TTextKeyboardForm(QWidget *AOwner, const std::string &ATitle) : QDialog(AOwner)
{
    setObjectName("TextKeyboardForm");
    const QString Title = QString::fromStdString(ATitle);
    setWindowTitle(Title);
    ConfigureResponsiveDialog(this, 760, 500);
    SetTouchDialogColors(this, FORM_COLOR, Qt::white);
    setFont(TouchDialogFont("Segoe UI", 0));

    // The window scrolls when the keys do not fit in it.
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName("scrKeyboard");
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setWidgetResizable(false);
    SetTouchDialogColors(FScroll, FORM_COLOR, Qt::white);
    SetTouchDialogColors(FScroll->viewport(), FORM_COLOR, Qt::white);
    Layout->addWidget(FScroll);
    // FContent has no parent until FScroll->setWidget takes it.
    FContent = new QWidget;
    FContent->setObjectName("pnlKeyboard");
    SetTouchDialogColors(FContent, FORM_COLOR, Qt::white);

    FHeader = new QLabel(Title, FContent);
    FHeader->setObjectName("FHeader");
    FHeader->setAlignment(Qt::AlignCenter);
    FHeader->setFont(TouchDialogFont("Segoe UI Semibold", 15));

    FEdit = new QLineEdit(FContent);
    FEdit->setObjectName("FEdit");
    FEdit->setFont(TouchDialogFont("Segoe UI", 15));
    QPalette EditPalette = FEdit->palette();
    EditPalette.setColor(QPalette::Base, Qt::white);
    EditPalette.setColor(QPalette::Text, Qt::black);
    FEdit->setPalette(EditPalette);

    int32_t Row = 0;
    for (const char *Keys : KEY_ROWS) {
        // Tag = row * 100 + position from 1. For example, "Q" is 101 and "M" (row 3, seventh key)
        // is 307. Command keys get tag 0.
        int32_t Position = 1;
        for (const char *Key = Keys; *Key; ++Key, ++Position)
            FKeyButtons.push_back(
                AddKey("FKeyButtons", QString(QChar(*Key)), Row * 100 + Position));
        ++Row;
    }
    FSpaceButton = AddKey("FSpaceButton", "SPACE", 0);
    FBackButton = AddKey("FBackButton", "BACK", 0);
    FClearButton = AddKey("FClearButton", "CLEAR", 0);
    FEnterButton = AddKey("FEnterButton", "ENTER", 0);
    // Cancel skips AddKey, so it never reaches KeyClick and rejects the dialog directly.
    FCancelButton = new QPushButton("Cancel", FContent);
    FCancelButton->setObjectName("FCancelButton");
    FCancelButton->setFont(TouchDialogFont("Segoe UI Semibold", 11));
    FCancelButton->setAutoDefault(false);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FScroll->setWidget(FContent);
    // The filter watches the viewport so every viewport resize re-runs the layout; the first
    // layout follows at once.
    FScroll->viewport()->installEventFilter(this);
    LayoutKeyboard();
}

QPushButton *TTextKeyboardForm::AddKey(const QString &AName, const QString &ACaption, int32_t ATag)
{
    auto *Key = new QPushButton(ACaption, FContent);
    Key->setObjectName(AName);
    Key->setProperty(TAG_PROPERTY, ATag);
    Key->setFont(TouchDialogFont("Segoe UI Semibold", 11));
    // A physical Return must not press a key.
    Key->setAutoDefault(false);
    // The lambda captures the button so KeyClick knows which key was tapped.
    connect(Key, &QPushButton::clicked, this, [this, Key] { KeyClick(Key); });
    return Key;
}

std::string TTextKeyboardForm::GetTextValue() const
{
    // Surrounding spaces are trimmed here; TextAsTyped returns the raw text.
    return TrimText(FEdit->text().toStdString());
}

std::string TTextKeyboardForm::TextAsTyped() const
{
    return FEdit->text().toStdString();
}

void TTextKeyboardForm::SetPrompt(const std::string &APrompt)
{
    FHeader->setText(QString::fromStdString(APrompt));
}

void TTextKeyboardForm::SetTextValue(const std::string &AText)
{
    FEdit->setText(QString::fromStdString(AText));
    // The cursor is moved to the end so typing continues after the preset text.
    FEdit->setCursorPosition(static_cast<int>(FEdit->text().size()));
}

bool TTextKeyboardForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Only viewport resizes trigger a layout; the event is always passed on to QDialog.
    if (FScroll && AWatched == FScroll->viewport() && AEvent->type() == QEvent::Resize)
        LayoutKeyboard();
    return QDialog::eventFilter(AWatched, AEvent);
}

void TTextKeyboardForm::LayoutKeyboard()
{
    // Returns when a layout is already running, since moving widgets can resize the viewport
    // again. Also returns when the widgets are not yet built.
    if (FLayoutBusy || !FEdit || !FHeader || !FCancelButton)
        return;
    const TBusyScope Busy(FLayoutBusy);

    // These are pixel floors after scaling. At 96 ppi they are Margin 12, Gap 6 and Touch 48.
    const int32_t Margin = std::max(8, ScaleDipFor(this, 12));
    const int32_t Gap = std::max(4, ScaleDipFor(this, 6));
    const int32_t Touch = std::max(40, ScaleDipFor(this, 48));
    // A scroll bar that comes or goes while the keys are placed changes the width: place
    // them once more for the new width.
    for (int Pass = 0; Pass < 2; ++Pass) {
        const int32_t ClientWidth = FScroll->viewport()->width();
        // Content is never narrower than four keys plus margins: 3*6 + 2*12 + 4*48 = 234 px at 96
        // ppi. A narrower viewport scrolls sideways.
        const int32_t ContentWidth = std::max(ClientWidth, 3 * Gap + 2 * Margin + 4 * Touch);
        const int32_t Usable = ContentWidth - 2 * Margin;

        const int32_t TextHeight =
            QFontMetrics(FHeader->font()).size(Qt::TextSingleLine, "Ag").height();
        const int32_t HeaderHeight = std::max(TextHeight + Gap, ScaleDipFor(this, 32));
        FHeader->setGeometry(Margin, Margin, Usable, HeaderHeight);
        const int32_t EditTop = Margin + HeaderHeight + Gap;
        FEdit->setGeometry(Margin, EditTop, Usable, Touch);

        // Example: a viewport of 760 gives Usable 736, and (736+6)/54 = 13 is clamped to 10
        // columns. KeyWidth is then (736-54)/10 = 68. With Usable 210, 216/54 gives 4 columns, so
        // the digit row wraps as 4, 4 and 2 keys.
        const int32_t Columns = std::clamp((Usable + Gap) / (Touch + Gap), 3, 10);
        const int32_t KeyWidth = std::max(Touch, (Usable - (Columns - 1) * Gap) / Columns);
        const int32_t KeyHeight = Touch;
        int32_t Top = EditTop + Touch + 2 * Gap;
        size_t KeyIndex = 0;
        for (const char *Keys : KEY_ROWS) {
            const int32_t RowLength = static_cast<int32_t>(std::char_traits<char>::length(Keys));
            for (int32_t Start = 0; Start < RowLength; Start += Columns) {
                const int32_t Count = std::min(Columns, RowLength - Start);
                // Each line of keys is centred. Continuing the 736 example, the 7-key row starts
                // at 12 + (736-476-36)/2 = 124.
                const int32_t Left = Margin + (Usable - Count * KeyWidth - (Count - 1) * Gap) / 2;
                // The size check keeps a shorter FKeyButtons from being indexed past its end.
                for (int32_t Key = 0; Key < Count && KeyIndex < FKeyButtons.size(); ++Key)
                    FKeyButtons[KeyIndex++]->setGeometry(Left + Key * (KeyWidth + Gap), Top,
                                                         KeyWidth, KeyHeight);
                Top += KeyHeight + Gap;
            }
            // An extra gap separates the rows of KEY_ROWS, including the lines a wrapped row
            // produced.
            Top += Gap;
        }

        // The four command keys share one row in equal widths, never narrower than Touch.
        const int32_t CommandWidth = std::max(Touch, (Usable - 3 * Gap) / 4);
        QPushButton *const Commands[] = {FSpaceButton, FBackButton, FClearButton, FEnterButton};
        for (int32_t Index = 0; Index < 4; ++Index)
            Commands[Index]->setGeometry(Margin + Index * (CommandWidth + Gap), Top, CommandWidth,
                                         KeyHeight);
        const int32_t CancelTop = Top + KeyHeight + 2 * Gap;
        // Cancel is 150 dip wide, capped at the usable width but never below Touch.
        FCancelButton->setGeometry(Margin, CancelTop,
                                   std::max(Touch, std::min(ScaleDipFor(this, 150), Usable)),
                                   KeyHeight);

        // The content is at least as tall as the viewport, so its background fills the visible
        // area.
        FContent->resize(ContentWidth,
                         std::max(FScroll->viewport()->height(), CancelTop + KeyHeight + Margin));
        // If resizing the content did not change the viewport width, the layout holds. Otherwise a
        // second pass uses the new width, and there are never more than two.
        if (FScroll->viewport()->width() == ClientWidth)
            break;
    }
}

// Keys are told apart by caption, compared without regard to case. Any other caption is appended
// as typed, and the cursor is then moved to the end.
void TTextKeyboardForm::KeyClick(QPushButton *AKey)
{
    const QString Caption = AKey->text();
    QString Text = FEdit->text();
    if (Caption.compare("SPACE", Qt::CaseInsensitive) == 0) {
        Text += ' ';
    } else if (Caption.compare("BACK", Qt::CaseInsensitive) == 0) {
        Text.chop(1);
    } else if (Caption.compare("CLEAR", Qt::CaseInsensitive) == 0) {
        Text.clear();
    } else if (Caption.compare("ENTER", Qt::CaseInsensitive) == 0) {
        // Empty or all-space text is refused unless empty text was allowed. The notice always
        // speaks of a kitchen message, whatever the title.
        if (GetTextValue().empty() && !FAcceptEmptyText) {
            ShowDialogInformation("Enter a kitchen message first.");
            FEdit->setCursorPosition(static_cast<int>(Text.size()));
            return;
        }
        accept();
        return;
    } else {
        Text += Caption;
    }
    FEdit->setText(Text);
    FEdit->setCursorPosition(static_cast<int>(Text.size()));
}

bool InputTextKeyboard(const std::string &ATitle, const std::string &AInitialValue,
                       std::string &AValue)
{
    // AValue starts as the initial text, so a cancelled keyboard leaves it unchanged; on Enter it
    // gets the trimmed text.
    AValue = AInitialValue;
    TTextKeyboardForm Form(nullptr, ATitle);
    Form.SetTextValue(AInitialValue);
    if (Form.exec() != QDialog::Accepted)
        return false;
    AValue = Form.GetTextValue();
    return true;
}

bool InputKitchenMessage(std::string &AMessageText)
{
    // Returns false on cancel and also when the trimmed message is empty.
    AMessageText.clear();
    TTextKeyboardForm Form(nullptr, "Kitchen Message");
    if (Form.exec() != QDialog::Accepted)
        return false;
    AMessageText = Form.GetTextValue();
    return !AMessageText.empty();
}
