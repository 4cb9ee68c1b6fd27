// The layout editor's small modal dialogs: the wizard's list picker, the caption dialog and the
// touch colour swatches.
#include "uLayoutEditor.h"

#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The strip's buttons are 72 minus 24 = 48 pixels high, which fills the strip between its 12-pixel
// top and bottom margins.
constexpr int32_t STRIP_HEIGHT = 72;
constexpr int32_t STRIP_BUTTON_WIDTH = 96;
// The length limit handed to the on-screen keyboard when one caption line is edited.
constexpr int32_t CAPTION_KEYBOARD_LIMIT = 160;

QPushButton *AddStripButton(QWidget *AStrip, const QString &AName, const QString &ACaption)
{
    auto *Button = new QPushButton(ACaption, AStrip);
    Button->setObjectName(AName);
    Button->setFixedWidth(STRIP_BUTTON_WIDTH);
    Button->setMinimumHeight(STRIP_HEIGHT - 24);
    Button->setFont(TouchDialogFont("Segoe UI", 10));
    // Not auto-default, so Qt does not make a focused strip button the dialog's default for Enter.
    Button->setAutoDefault(false);
    return Button;
}

// A strip across the bottom of a dialog for its Cancel and OK buttons.
QWidget *AddStrip(QDialog *ADialog, QBoxLayout *ALayout, const QColor &AColor)
{
    // Parented to the dialog, which owns and deletes it.
    auto *Strip = new QWidget(ADialog);
    Strip->setObjectName("pnlButtons");
    Strip->setFixedHeight(STRIP_HEIGHT);
    SetTouchDialogColors(Strip, AColor, Qt::white);
    ALayout->addWidget(Strip);
    return Strip;
}

// The dialog's name, caption, size and look, and its column of parts with no margins between
// them.
QVBoxLayout *StartDialog(QDialog &AForm, const char *AName, const QString &ACaption, int32_t AWidth,
                         int32_t AHeight)
{
    // Every dialog here lives on the stack and starts with this; the returned column holds
    // everything added below it.
    AForm.setObjectName(AName);
    AForm.setWindowTitle(ACaption);
    ConfigureEditorDialog(&AForm, AWidth, AHeight);
    SetTouchDialogColors(&AForm, TouchPalette::Background, Qt::white);
    AForm.setFont(TouchDialogFont("Segoe UI", 0));
    auto *Layout = new QVBoxLayout(&AForm);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    return Layout;
}

// Cancel on the left and OK on the right of a black strip, rejecting and accepting the dialog.
void AddCancelOkStrip(QDialog &AForm, QBoxLayout *ALayout)
{
    QWidget *Strip = AddStrip(&AForm, ALayout, Qt::black);
    auto *StripLayout = new QHBoxLayout(Strip);
    StripLayout->setContentsMargins(12, 12, 12, 12);
    QPushButton *Cancel = AddStripButton(Strip, "btnCancel", "Cancel");
    QPushButton *Ok = AddStripButton(Strip, "btnOK", "OK");
    StripLayout->addWidget(Cancel);
    StripLayout->addStretch(1);
    StripLayout->addWidget(Ok);
    QObject::connect(Cancel, &QPushButton::clicked, &AForm, &QDialog::reject);
    QObject::connect(Ok, &QPushButton::clicked, &AForm, &QDialog::accept);
}

// The caption's memo: a tap opens the on-screen keyboard over the line tapped, since the till
// has no keyboard; a keyboard's own typing still works.
class TCaptionTapFilter : public QObject {
public:
    // Parented to the memo, so the filter is deleted with it.
    TCaptionTapFilter(QPlainTextEdit *AMemo) : QObject(AMemo), FMemo(AMemo) {}

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        // Only the release is handled; by then the press has moved the text cursor, so the
        // cursor's block is the line that was tapped.
        if (AEvent->type() != QEvent::MouseButtonRelease)
            return false;
        QTextCursor Cursor = FMemo->textCursor();
        const QString Line = Cursor.block().text();
        TfrmFieldKeyboard Keyboard(FMemo->window(), "Edit Button Text", Line, tekText,
                                   CAPTION_KEYBOARD_LIMIT);
        // The line changes only when the keyboard is accepted with different text. The cursor
        // first selects the whole block, so insertText replaces it.
        if (Keyboard.exec() == QDialog::Accepted && Keyboard.Text() != Line) {
            Cursor.movePosition(QTextCursor::StartOfBlock);
            Cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            Cursor.insertText(Keyboard.Text());
            FMemo->setTextCursor(Cursor);
        }
        // Returns false, so the memo still receives the release.
        return false;
    }

private:
    QPlainTextEdit *FMemo;
};

// 40 swatches, eight to a row, in five rows.
const char *const SWATCHES[] = {
    "#FFFFFF", "#EEF1F4", "#C0C0C0", "#A0A7B5", "#707070", "#484848", "#262E40", "#000000",
    "#FF0000", "#C62828", "#8B0000", "#FF7F50", "#FF8C00", "#FFA500", "#FFD700", "#FFFF00",
    "#00FF00", "#32CD32", "#2E7D32", "#006400", "#808000", "#9ACD32", "#00FA9A", "#20B2AA",
    "#0000FF", "#1595F8", "#1E90FF", "#00BFFF", "#00FFFF", "#000080", "#4169E1", "#111827",
    "#800080", "#8A2BE2", "#FF00FF", "#FF69B4", "#FFC0CB", "#A52A2A", "#8B4513", "#D2B48C"};
constexpr int32_t SWATCH_COLUMNS = 8;
constexpr int32_t SWATCH_WIDTH = 64;
constexpr int32_t SWATCH_HEIGHT = 48;
constexpr int32_t SWATCH_GAP = 8;

void ShowChosenColor(QLabel *APreview, const QColor &AColor)
{
    // Colours with a lightness above 140 get black preview text; darker ones get white.
    const QColor Text = AColor.lightness() > 140 ? QColor(Qt::black) : QColor(Qt::white);
    APreview->setStyleSheet(
        QString("background-color: %1; color: %2;").arg(AColor.name(), Text.name()));
    APreview->setText(QString::fromStdString(ColorToHtmlHex(AColor)));
}

} // namespace

bool SelectItemFromList(const std::string &ACaption, const std::string &APrompt,
                        const std::vector<std::string> &AItems, int32_t &AIndex)
{
    // Set before any return, so a false result always leaves AIndex at -1.
    AIndex = -1;
    if (AItems.empty())
        return false;
    QDialog Form;
    QVBoxLayout *Layout =
        StartDialog(Form, "frmSelectItem", QString::fromStdString(ACaption), 620, 640);
    auto *Body = new QVBoxLayout;
    Body->setContentsMargins(16, 16, 16, 12);
    Body->setSpacing(10);
    Layout->addLayout(Body, 1);
    auto *Prompt = new QLabel(QString::fromStdString(APrompt), &Form);
    Prompt->setObjectName("lblPrompt");
    Prompt->setWordWrap(true);
    Prompt->setFixedHeight(42);
    Prompt->setFont(TouchDialogFont("Segoe UI Semibold", 11));
    Body->addWidget(Prompt);
    auto *List = new QListWidget(&Form);
    List->setObjectName("lstItems");
    List->setFrameShape(QFrame::NoFrame);
    List->setFont(TouchDialogFont("Segoe UI", 11));
    SetTouchDialogColors(List, TouchPalette::Field, Qt::white);
    for (const std::string &Item : AItems)
        List->addItem(QString::fromStdString(Item));
    SetListItemHeight(List, 48);
    // The first row is preselected, so OK with no tap picks item 0.
    List->setCurrentRow(0);
    Body->addWidget(List, 1);

    AddCancelOkStrip(Form, Layout);
    // Activating an item accepts the dialog with that row, just as OK does.
    QObject::connect(List, &QListWidget::itemActivated, &Form, &QDialog::accept);

    if (Form.exec() != QDialog::Accepted)
        return false;
    AIndex = List->currentRow();
    return AIndex >= 0;
}

bool EditButtonCaption(std::string &ACaption)
{
    QDialog Form;
    QVBoxLayout *Layout = StartDialog(Form, "frmEditButtonText", "Edit Button Text", 420, 320);
    auto *Memo = new QPlainTextEdit(&Form);
    Memo->setObjectName("memCaption");
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setFont(TouchDialogFont("Segoe UI", 12));
    SetTouchDialogColors(Memo, TouchPalette::Field, Qt::white);
    // Stored captions use CR LF, but they are shown with plain LF; Shown is kept to tell
    // afterwards whether anything was edited.
    const QString Shown = QString::fromStdString(ACaption).replace("\r\n", "\n");
    Memo->setPlainText(Shown);
    // Installed on the viewport, since that is where the memo's mouse events arrive.
    Memo->viewport()->installEventFilter(new TCaptionTapFilter(Memo));
    auto *MemoBox = new QVBoxLayout;
    MemoBox->setContentsMargins(12, 12, 12, 12);
    MemoBox->addWidget(Memo);
    Layout->addLayout(MemoBox, 1);

    QWidget *Strip = AddStrip(&Form, Layout, TouchPalette::Background);
    auto *StripLayout = new QHBoxLayout(Strip);
    StripLayout->setContentsMargins(12, 12, 12, 12);
    StripLayout->setSpacing(8);
    // A second line without a keyboard's Enter key.
    QPushButton *NewLine = AddStripButton(Strip, "btnNewLine", "New Line");
    QPushButton *Save = AddStripButton(Strip, "btnSave", "Save");
    QPushButton *Cancel = AddStripButton(Strip, "btnCancel", "Cancel");
    StripLayout->addWidget(NewLine);
    StripLayout->addStretch(1);
    StripLayout->addWidget(Save);
    StripLayout->addWidget(Cancel);
    // Adds a line break at the end of the cursor's current line and leaves the cursor after it.
    QObject::connect(NewLine, &QPushButton::clicked, Memo, [Memo] {
        QTextCursor Cursor = Memo->textCursor();
        Cursor.movePosition(QTextCursor::EndOfBlock);
        Cursor.insertText("\n");
        Memo->setTextCursor(Cursor);
    });
    QObject::connect(Save, &QPushButton::clicked, &Form, &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, &Form, &QDialog::reject);
    Memo->setFocus();

    if (Form.exec() != QDialog::Accepted)
        return false;
    QString Text = Memo->toPlainText();
    // An unchanged caption keeps its stored bytes, even those that are not UTF-8.
    if (Text == Shown)
        return true;
    // Trailing line breaks are dropped, and then every LF becomes CR LF; e.g. "A\nB\n" is stored
    // as "A\r\nB".
    while (Text.endsWith('\n') || Text.endsWith('\r'))
        Text.chop(1);
    // Captions keep CR LF line breaks, as the register keys' captions do.
    ACaption = Text.replace("\r\n", "\n").replace("\n", "\r\n").toStdString();
    return true;
}

bool ChooseTouchColor(const std::string &ACaption, QColor &AColor)
{
    // With 40 swatches in 8 columns there are 5 rows. The width is 32 + 512 + 56 = 600, and the
    // height is 16 + 48 + 12 + 5 × 56 + 72 = 428.
    const int32_t Rows = static_cast<int32_t>(std::size(SWATCHES)) / SWATCH_COLUMNS;
    const int32_t Width =
        2 * 16 + SWATCH_COLUMNS * SWATCH_WIDTH + (SWATCH_COLUMNS - 1) * SWATCH_GAP;
    const int32_t Height = 16 + 48 + 12 + Rows * (SWATCH_HEIGHT + SWATCH_GAP) + STRIP_HEIGHT;
    QDialog Form;
    QVBoxLayout *Layout =
        StartDialog(Form, "frmTouchColor", QString::fromStdString(ACaption), Width, Height);
    auto *Body = new QVBoxLayout;
    Body->setContentsMargins(16, 16, 16, 12);
    Body->setSpacing(12);
    Layout->addLayout(Body, 1);
    auto *Preview = new QLabel(&Form);
    Preview->setObjectName("lblChosen");
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setFixedHeight(48);
    Preview->setFont(TouchDialogFont("Segoe UI Semibold", 12));
    Body->addWidget(Preview);
    // An invalid starting colour is shown as white.
    QColor Chosen = AColor.isValid() ? AColor : QColor(Qt::white);
    ShowChosenColor(Preview, Chosen);

    auto *Grid = new QGridLayout;
    Grid->setSpacing(SWATCH_GAP);
    for (int32_t Index = 0; Index < static_cast<int32_t>(std::size(SWATCHES)); ++Index) {
        const QColor Color(SWATCHES[Index]);
        auto *Swatch = new QPushButton(&Form);
        Swatch->setObjectName(QString("btnSwatch") + QString(SWATCHES[Index]).mid(1));
        Swatch->setFixedSize(SWATCH_WIDTH, SWATCH_HEIGHT);
        Swatch->setStyleSheet(
            QString("background-color: %1; border: 1px solid #000000;").arg(Color.name()));
        // The lambda holds Chosen by reference, which works because exec returns before this
        // function does. A tap only updates the preview until OK is pressed.
        QObject::connect(Swatch, &QPushButton::clicked, &Form, [&Chosen, Preview, Color] {
            Chosen = Color;
            ShowChosenColor(Preview, Chosen);
        });
        // Row and column come from the index; e.g. swatch 9 goes to row 1, column 1.
        Grid->addWidget(Swatch, Index / SWATCH_COLUMNS, Index % SWATCH_COLUMNS);
    }
    Body->addLayout(Grid);
    Body->addStretch(1);

    AddCancelOkStrip(Form, Layout);

    if (Form.exec() != QDialog::Accepted)
        return false;
    // A cancel leaves AColor as it was passed in.
    AColor = Chosen;
    return true;
}

std::string ColorToHtmlHex(const QColor &AColor)
{
    // toRgb converts colours held in other specs before the channels are read.
    const QColor Rgb = AColor.toRgb();
    return RgbToHtmlHex(Rgb.red(), Rgb.green(), Rgb.blue());
}
