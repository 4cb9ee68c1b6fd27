// The standard frame of the touch dialogs, the message boxes in their look and the small
// pieces of style they share.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPalette>

namespace {
// Minimums in DIPs; they are scaled for the monitor for setMinimumSize and passed unscaled to the
// fitter.
constexpr int32_t MIN_DIALOG_WIDTH = 240;
constexpr int32_t MIN_DIALOG_HEIGHT = 200;
// Lets a stock that floating arithmetic leaves just under a whole unit count as one: 0.99999995 +
// 0.0000001 is not below 1.0.
constexpr double STOCK_TOLERANCE = 0.0000001;
constexpr int32_t FRAME_BORDER_DIP = 1;
// Height of the caption strip; with the top and bottom border the frame adds 32 + 2 = 34 DIPs of
// height.
constexpr int32_t FRAME_CAPTION_DIP = 32;
constexpr int32_t FRAME_CAPTION_INDENT_DIP = 12;
constexpr int32_t MESSAGE_BUTTON_WIDTH_DIP = 120;
constexpr int32_t TOUCH_TARGET_DIP = 48;
const char FRAME_NAME[] = "TouchDialogFrame";
const QColor FRAME_BORDER_COLOR = TouchPalette::Text;
const QColor FRAME_CAPTION_COLOR(0x00, 0x00, 0x00);

// Paints the border and the caption strip of its window before the window's own painting;
// the window's contents margins keep its controls off them.
class TTouchDialogFrame : public QObject {
public:
    // The margins reserve the border on each side and the caption plus border at the top, so the
    // dialog's layout keeps its controls off the painted parts. As a child of the dialog, the
    // frame is deleted with it, and its object name lets ApplyTouchDialogFrame find it.
    explicit TTouchDialogFrame(QWidget *ADialog) : QObject(ADialog), FDialog(ADialog)
    {
        setObjectName(FRAME_NAME);
        const int32_t Border = ScaleDipFor(ADialog, FRAME_BORDER_DIP);
        const int32_t Caption = ScaleDipFor(ADialog, FRAME_CAPTION_DIP);
        ADialog->setContentsMargins(Border, Border + Caption, Border, Border);
        ADialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched != FDialog)
            return false;
        // Returning false lets the dialog paint its own contents after the frame has been drawn.
        if (AEvent->type() == QEvent::Paint)
            Paint();
        else if (AEvent->type() == QEvent::WindowTitleChange)
            FDialog->update();
        return false;
    }

private:
    void Paint()
    {
        const int32_t Border = ScaleDipFor(FDialog, FRAME_BORDER_DIP);
        const int32_t Caption = ScaleDipFor(FDialog, FRAME_CAPTION_DIP);
        const QRect Whole = FDialog->rect();
        QPainter Painter(FDialog);
        // The strip includes the top border rows; the border rings drawn afterwards paint over
        // them.
        const QRect Strip(Whole.left(), Whole.top(), Whole.width(), Border + Caption);
        Painter.fillRect(Strip, FRAME_CAPTION_COLOR);
        Painter.setFont(TouchDialogFont("Segoe UI Semibold", 11));
        Painter.setPen(TouchPalette::Text);
        const int32_t Indent = ScaleDipFor(FDialog, FRAME_CAPTION_INDENT_DIP);
        // Starts below the top border so the title is centred in the caption itself.
        const QRect TitleRect = Strip.adjusted(Indent, Border, -Indent, 0);
        Painter.drawText(TitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         Painter.fontMetrics().elidedText(FDialog->windowTitle(), Qt::ElideRight,
                                                          TitleRect.width()));
        // Edge pixels on every side, however thick the border is on this monitor.
        for (int32_t Ring = 0; Ring < Border; ++Ring) {
            // Each ring steps one pixel inwards: with a border of 2 on a 200x100 dialog, ring 0
            // draws the outermost lines and ring 1 the rect 1,1 198x98.
            const QRect Edge = Whole.adjusted(Ring, Ring, -Ring, -Ring);
            Painter.fillRect(QRect(Edge.left(), Edge.top(), Edge.width(), 1), FRAME_BORDER_COLOR);
            Painter.fillRect(QRect(Edge.left(), Edge.bottom(), Edge.width(), 1),
                             FRAME_BORDER_COLOR);
            Painter.fillRect(QRect(Edge.left(), Edge.top(), 1, Edge.height()), FRAME_BORDER_COLOR);
            Painter.fillRect(QRect(Edge.right(), Edge.top(), 1, Edge.height()), FRAME_BORDER_COLOR);
        }
    }

    QWidget *FDialog;
};

} // namespace

void ApplyTouchDialogFrame(QWidget *ADialog)
{
    // A dialog that already has a frame is left unchanged, so repeated calls are harmless.
    if (!ADialog || ADialog->findChild<QObject *>(FRAME_NAME, Qt::FindDirectChildrenOnly))
        return;
    // Drawn by the till, so it looks the same with a window manager and without one.
    ADialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    new TTouchDialogFrame(ADialog);
}

int32_t TouchDialogFrameHeightDip()
{
    // Sums in unscaled DIPs; callers scale the result for the monitor.
    return FRAME_CAPTION_DIP + 2 * FRAME_BORDER_DIP;
}

int32_t TouchDialogFrameWidthDip()
{
    return 2 * FRAME_BORDER_DIP;
}

void ConfigureResponsiveDialog(QWidget *AForm, int32_t AWidth, int32_t AHeight)
{
    if (!AForm)
        return;
    // The frame is not for the clerk to resize: the fitter sizes it. It lies round the
    // content, so the content keeps the size asked for.
    ApplyTouchDialogFrame(AForm);
    if (auto *Dialog = qobject_cast<QDialog *>(AForm))
        Dialog->setSizeGripEnabled(false);
    // Content size plus frame: asking for 400x300 gives an outer size of 402x334 DIPs before
    // scaling.
    const int32_t OuterWidth = AWidth + TouchDialogFrameWidthDip();
    const int32_t OuterHeight = AHeight + TouchDialogFrameHeightDip();
    const int32_t Width = ScaleDipFor(AForm, OuterWidth);
    const int32_t Height = ScaleDipFor(AForm, OuterHeight);
    const QRect Work = MonitorOfWidget(AForm).WorkRect;
    // Centres the scaled size on the work area of the dialog's monitor.
    AForm->move(Work.left() + (Work.width() - Width) / 2,
                Work.top() + (Work.height() - Height) / 2);
    AForm->resize(Width, Height);
    AForm->setMinimumSize(ScaleDipFor(AForm, MIN_DIALOG_WIDTH),
                          ScaleDipFor(AForm, MIN_DIALOG_HEIGHT));
    InstallResponsiveFormFit(AForm, OuterWidth, OuterHeight, MIN_DIALOG_WIDTH, MIN_DIALOG_HEIGHT,
                             true);
}

void ApplyTouchMessageBoxLook(QMessageBox *ABox)
{
    if (!ABox)
        return;
    ApplyTouchDialogFrame(ABox);
    // Window and text colours come first, so the palette copied next already holds them and only
    // the button roles are added.
    SetTouchDialogColors(ABox, TouchPalette::Background, TouchPalette::Text);
    QPalette Palette = ABox->palette();
    Palette.setColor(QPalette::Button, TouchPalette::Button);
    Palette.setColor(QPalette::ButtonText, TouchPalette::Text);
    ABox->setPalette(Palette);
    ABox->setFont(TouchDialogFont("Segoe UI", 11));
    // Only the buttons present at this call are styled; buttons added later keep the default look.
    const QList<QAbstractButton *> Buttons = ABox->buttons();
    for (QAbstractButton *Button : Buttons) {
        // A desktop theme's icons on the buttons; the touch dialogs show words only.
        Button->setIcon(QIcon());
        Button->setFont(TouchDialogFont("Segoe UI Semibold", 11));
        Button->setMinimumSize(ScaleDipFor(ABox, MESSAGE_BUTTON_WIDTH_DIP),
                               ScaleDipFor(ABox, TOUCH_TARGET_DIP));
    }
}

QMessageBox::StandardButton ShowTouchMessageBox(QWidget *AParent, QMessageBox::Icon AIcon,
                                                const QString &ATitle, const QString &AText,
                                                QMessageBox::StandardButtons AButtons,
                                                QMessageBox::StandardButton ADefaultButton)
{
    QMessageBox Box(AIcon, ATitle, AText, AButtons, AParent);
    Box.setObjectName("TouchMessageBox");
    if (ADefaultButton != QMessageBox::NoButton)
        Box.setDefaultButton(ADefaultButton);
    ApplyTouchMessageBoxLook(&Box);
    // As the toolkit's own boxes answer: the button pressed, Cancel when none was.
    if (Box.exec() == -1)
        return QMessageBox::Cancel;
    // A button without a standard role would map to NoButton here.
    return Box.standardButton(Box.clickedButton());
}

QFont TouchDialogFont(const QString &AFamily, int APointSize)
{
    QFont Font(AFamily);
    // A zero or negative size falls back to the application font's size.
    if (APointSize > 0)
        Font.setPointSize(APointSize);
    else
        Font.setPointSizeF(QApplication::font().pointSizeF());
    // Where the family is missing, its stand-in still gets the semibold weight.
    if (AFamily.endsWith("Semibold"))
        Font.setWeight(QFont::DemiBold);
    return Font;
}

void SetTouchDialogColors(QWidget *AWidget, const QColor &ABackground, const QColor &AText)
{
    if (!AWidget)
        return;
    QPalette Palette = AWidget->palette();
    // Window and Base share the background so panels and input fields look the same.
    Palette.setColor(QPalette::Window, ABackground);
    Palette.setColor(QPalette::WindowText, AText);
    Palette.setColor(QPalette::Base, ABackground);
    Palette.setColor(QPalette::Text, AText);
    AWidget->setPalette(Palette);
    AWidget->setAutoFillBackground(true);
}

void ShowDialogInformation(const std::string &AText)
{
    // With no parent the toolkit places the box; the program title becomes its caption.
    ShowTouchMessageBox(nullptr, QMessageBox::Information, PROGRAM_TITLE,
                        QString::fromStdString(AText), QMessageBox::Ok);
}

bool ModifierIsOutOfStock(const TPosModifier &AModifier)
{
    // Counts as out of stock only when selling deducts stock, negative stock is barred and less
    // than one whole unit is left.
    return AModifier.DeductStockWhenSold && !AModifier.AllowNegativeStock &&
           AModifier.CurrentStock + STOCK_TOLERANCE < 1.0;
}
