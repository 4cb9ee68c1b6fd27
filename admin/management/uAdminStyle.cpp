/*
 * Gives the admin dialogs a shared look and layout. StyleDialog turns a widget into a framed
 * dialog centred on its monitor, whose controls sit on a scrollable client of the design size, and
 * DialogClient finds that client again for the helpers that add controls. Positions and sizes are
 * given in 96-DPI design units and scaled for the control's monitor through SetDipBounds and
 * ScaleDipFor. The other helpers set fonts, palette roles and a minimum touch height. IsAligned is
 * checked at the moment StyleActionButton runs, so a button must already be in its parent's layout
 * for that layout alone to decide its height.
 */
#include "uAdminStyle.h"

#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These minimums are scaled when set on the form and passed unscaled to InstallResponsiveFormFit.
constexpr int32_t MIN_DIALOG_WIDTH = 320;
constexpr int32_t MIN_DIALOG_HEIGHT = 240;
constexpr int32_t LABEL_HEIGHT = 20;
constexpr int32_t CHECK_BOX_WIDTH = 18;
constexpr int32_t CHECK_BOX_HEIGHT = 24;
// A button that is not aligned and is shorter than this is raised to it.
constexpr int32_t MINIMUM_TOUCH_DIP = 48;
constexpr int ACTION_BUTTON_POINT_SIZE = 11;
// DialogClient finds the client's scroll area by this name, so it must match the name StyleDialog
// gives it.
const char CLIENT_SCROLL_NAME[] = "scrClient";

QFont DialogFont()
{
    return TouchDialogFont("Segoe UI", 0);
}

void SetColors(QWidget *AControl, const QColor &ABackground, const QColor &AText)
{
    // Background and text go on the window, base and button roles alike, so the colours hold
    // whichever role the widget paints with.
    QPalette Palette = AControl->palette();
    for (QPalette::ColorRole Role : {QPalette::Window, QPalette::Base, QPalette::Button})
        Palette.setColor(Role, ABackground);
    for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        Palette.setColor(Role, AText);
    AControl->setPalette(Palette);
}

// Searches nested layouts depth first. Spacers have neither a widget nor a layout, so they are
// passed over.
bool LayoutHolds(const QLayout *ALayout, const QWidget *AWidget)
{
    for (int Index = 0; Index < ALayout->count(); ++Index) {
        QLayoutItem *Item = ALayout->itemAt(Index);
        if (Item &&
            (Item->widget() == AWidget || (Item->layout() && LayoutHolds(Item->layout(), AWidget))))
            return true;
    }
    return false;
}

// A button placed by its parent's layout is aligned: its height is the layout's to decide.
bool IsAligned(const QPushButton *AButton)
{
    const QWidget *Parent = AButton->parentWidget();
    // Without a parent, or with a parent that has no layout, the button counts as not aligned.
    return Parent && Parent->layout() && LayoutHolds(Parent->layout(), AButton);
}

// Ticks its box when the caption it watches is tapped.
class TCaptionTicksBox : public QObject {
public:
    // The filter's parent is the caption, so it is deleted with the label. The box is referenced
    // but not owned.
    TCaptionTicksBox(QLabel *ACaption, QCheckBox *ABox) : QObject(ACaption), FBox(ABox)
    {
        ACaption->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        // Only a left-button release on an enabled box counts. click() toggles the box and emits
        // its signals as a tap on the box would, and returning true keeps the release from the
        // label. Every other event passes through.
        if (AEvent->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton && FBox &&
            FBox->isEnabled()) {
            FBox->click();
            return true;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    QCheckBox *FBox;
};

} // namespace

void StyleDialog(QWidget *AForm, const QString &ACaption, int32_t AWidth, int32_t AHeight)
{
    if (!AForm)
        return;
    AForm->setWindowTitle(ACaption);
    // The till draws the border and caption itself, so they show on a kiosk with no window
    // manager; the frame lies round the client, which keeps the design size.
    ApplyTouchDialogFrame(AForm);
    // The outer size is the design size plus the drawn frame, so the client keeps the full design
    // size.
    const int32_t OuterWidth = AWidth + TouchDialogFrameWidthDip();
    const int32_t OuterHeight = AHeight + TouchDialogFrameHeightDip();

    const int32_t Width = ScaleDipFor(AForm, AWidth);
    const int32_t Height = ScaleDipFor(AForm, AHeight);
    const int32_t OuterScaledWidth = ScaleDipFor(AForm, OuterWidth);
    const int32_t OuterScaledHeight = ScaleDipFor(AForm, OuterHeight);
    const QRect Work = MonitorOfWidget(AForm).WorkRect;
    // Centred on the work area of the form's own monitor: a work area 1920 wide and an outer width
    // of 800 pixels put the left edge at 560.
    AForm->move(Work.left() + (Work.width() - OuterScaledWidth) / 2,
                Work.top() + (Work.height() - OuterScaledHeight) / 2);
    AForm->resize(OuterScaledWidth, OuterScaledHeight);
    AForm->setMinimumSize(ScaleDipFor(AForm, MIN_DIALOG_WIDTH),
                          ScaleDipFor(AForm, MIN_DIALOG_HEIGHT));

    // Auto-scroll: the controls sit on a client that keeps the design size and scrolls when
    // the window is made smaller than that. The scroll box takes its size before the client
    // goes in: scroll bars once shown for a passing smaller size stay on.
    auto *Layout = new QVBoxLayout(AForm);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto *Scroll = new QScrollArea(AForm);
    Scroll->setObjectName(CLIENT_SCROLL_NAME);
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setWidgetResizable(true);
    Layout->addWidget(Scroll);
    // Activating the layout sizes the scroll area now, before the client is set into it.
    Layout->activate();
    auto *Client = new QWidget;
    Client->setObjectName("pnlClient");
    // What the frame leaves of the scaled outer size, so rounding the frame on a scaled
    // monitor never leaves a one-pixel scroll at the design size. On a screen too short for
    // the dialog the vertical scroll bar takes its width from the right margin every dialog
    // keeps, so the client does not scroll sideways as well.
    const QMargins Frame = AForm->contentsMargins();
    const int32_t ScrollBarWidth =
        Scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Scroll);
    // The client width is always one scroll bar narrower than the smaller of the design width and
    // the inner width. With a design width of 600, an inner width of 600 and a 17-pixel scroll
    // bar, the client is 583 wide.
    Client->setMinimumSize(std::min(Width, OuterScaledWidth - Frame.left() - Frame.right()) -
                               ScrollBarWidth,
                           std::min(Height, OuterScaledHeight - Frame.top() - Frame.bottom()));
    // The area resizes its widget, so the client grows with the viewport beyond this minimum but
    // never shrinks below it, and it scrolls instead.
    Scroll->setWidget(Client);

    SetColors(AForm, TouchPalette::Background, TouchPalette::Text);
    AForm->setAutoFillBackground(true);
    Client->setAutoFillBackground(true);
    AForm->setFont(DialogFont());
    InstallResponsiveFormFit(AForm, OuterWidth, OuterHeight, MIN_DIALOG_WIDTH, MIN_DIALOG_HEIGHT,
                             true);
}

QPushButton *AddActionButton(QWidget *AParent, const QString &AName, const QString &ACaption,
                             int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight, bool APrimary)
{
    // The button is placed before it is styled, so unless a layout holds it, it is raised to the
    // minimum touch height.
    auto *Button = new QPushButton(AParent);
    Button->setObjectName(AName);
    SetDipBounds(Button, AX, AY, AWidth, AHeight);
    StyleActionButton(Button, ACaption, APrimary);
    return Button;
}

QLabel *AddDialogHeading(QWidget *AParent, const QString &AName, const QString &ACaption,
                         int32_t AX, int32_t AY, int32_t AWidth)
{
    QLabel *Heading = CreateLabel(AParent, AName, TouchDialogFont("Segoe UI Semibold", 16),
                                  TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText(ACaption);
    // A heading is always 28 design units high.
    SetDipBounds(Heading, AX, AY, AWidth, 28);
    return Heading;
}

QPlainTextEdit *AddReadOnlyText(QWidget *AParent, const QString &AName, int32_t AX, int32_t AY,
                                int32_t AWidth, int32_t AHeight, int APointSize,
                                bool AHorizontalBar)
{
    auto *Text = new QPlainTextEdit(AParent);
    Text->setObjectName(AName);
    SetDipBounds(Text, AX, AY, AWidth, AHeight);
    Text->setReadOnly(true);
    Text->setFrameShape(QFrame::Box);
    Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (AHorizontalBar)
        Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines are not wrapped, so monospaced columns stay aligned; AHorizontalBar keeps a horizontal
    // bar on for long lines.
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setFont(MonospacedFont(APointSize));
    SetTouchDialogColors(Text, TouchPalette::Field, TouchPalette::Text);
    return Text;
}

QSize DialogRoom(const QWidget *AForm)
{
    const TMonitorSignature Monitor = MonitorOfWidget(AForm);
    const QRect Work = Monitor.WorkRect;
    // In pixels, as the fit counts them, then back in 96-DPI units.
    const int32_t Margin = std::max(4, ScaleDipFor(AForm, 16));
    // A monitor reporting no pixel density is treated as 96. At 144 the scale is 2/3: a work area
    // 1920 wide with a 24-pixel margin gives 1248 units, less the frame width.
    const double Scale = Monitor.Ppi > 0 ? 96.0 / Monitor.Ppi : 1.0;
    const auto Dip = [Scale](int32_t APixels) {
        return static_cast<int32_t>(std::floor(APixels * Scale));
    };
    return QSize(Dip(Work.width() - 2 * Margin) - TouchDialogFrameWidthDip(),
                 Dip(Work.height() - 2 * Margin) - TouchDialogFrameHeightDip());
}

bool DialogRoomFor(const QWidget *AForm, int32_t AWidth, int32_t AHeight)
{
    const QSize Room = DialogRoom(AForm);
    // Both sizes must fit, and an exact match counts as fitting.
    return Room.width() >= AWidth && Room.height() >= AHeight;
}

void MoveControlBand(QWidget *AFrom, int32_t ATop, int32_t ABottom, QWidget *ATo, int32_t ADeltaX,
                     int32_t ADeltaY)
{
    if (!AFrom || !ATo)
        return;
    // The band runs from Top, included, to Bottom, excluded, in AFrom's scaled pixels, and is
    // tested against each direct child's top. Windows are skipped.
    const int32_t Top = ScaleDipFor(AFrom, ATop);
    const int32_t Bottom = ScaleDipFor(AFrom, ABottom);
    const QPoint Delta(ScaleDipFor(AFrom, ADeltaX), ScaleDipFor(AFrom, ADeltaY));
    for (QWidget *Control : AFrom->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (Control->isWindow() || Control->y() < Top || Control->y() >= Bottom)
            continue;
        // The target is taken from the position within AFrom before any reparenting, so in ATo the
        // control keeps its offset plus the delta.
        const QPoint Target = Control->pos() + Delta;
        if (ATo != AFrom) {
            // setParent hides the widget, so its hidden state is saved and restored; without this
            // a visible control would vanish.
            const bool Hidden = Control->isHidden();
            Control->setParent(ATo);
            Control->setHidden(Hidden);
        }
        Control->move(Target);
    }
}

QTabWidget *AddTabs(QWidget *AParent, const QString &AName, int32_t AX, int32_t AY, int32_t AWidth,
                    int32_t AHeight)
{
    auto *Tabs = new QTabWidget(AParent);
    Tabs->setObjectName(AName);
    SetDipBounds(Tabs, AX, AY, AWidth, AHeight);
    // Light tabs with black captions above the dark pages.
    QPalette TabPalette = Tabs->tabBar()->palette();
    TabPalette.setColor(QPalette::WindowText, Qt::black);
    TabPalette.setColor(QPalette::ButtonText, Qt::black);
    TabPalette.setColor(QPalette::Window, QColor(0xE6, 0xE8, 0xEC));
    TabPalette.setColor(QPalette::Button, QColor(0xE6, 0xE8, 0xEC));
    Tabs->tabBar()->setPalette(TabPalette);
    Tabs->tabBar()->setFont(TouchDialogFont("Segoe UI", 0));
    // Tabs a finger can hit.
    Tabs->tabBar()->setStyleSheet("QTabBar::tab { min-height: 40px; min-width: 110px; }");
    return Tabs;
}

QWidget *AddTabPage(QTabWidget *ATabs, const QString &AName, const QString &ACaption)
{
    // The page has no parent until addTab puts it into the tab widget.
    auto *Page = new QWidget;
    Page->setObjectName(AName);
    SetTouchDialogColors(Page, TouchPalette::Background, TouchPalette::Text);
    Page->setAutoFillBackground(true);
    ATabs->addTab(Page, ACaption);
    return Page;
}

QWidget *DialogClient(QWidget *AForm)
{
    if (!AForm)
        return nullptr;
    // Only a direct child with the client scroll name counts. A form never passed through
    // StyleDialog gets itself back, so controls go straight onto it.
    auto *Scroll = AForm->findChild<QScrollArea *>(CLIENT_SCROLL_NAME, Qt::FindDirectChildrenOnly);
    return Scroll && Scroll->widget() ? Scroll->widget() : AForm;
}

void SetDipBounds(QWidget *AControl, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight)
{
    if (!AControl)
        return;
    // Each value is scaled for the control's own monitor.
    AControl->setGeometry(ScaleDipFor(AControl, AX), ScaleDipFor(AControl, AY),
                          ScaleDipFor(AControl, AWidth), ScaleDipFor(AControl, AHeight));
}

void StyleLabel(QLabel *ALabel, const QString &ACaption, int32_t AX, int32_t AY, int32_t AWidth)
{
    if (!ALabel)
        return;
    ALabel->setFont(DialogFont());
    SetTextColor(ALabel, TouchPalette::Text);
    // Captions come from the store as well; they are never read as markup.
    ALabel->setTextFormat(Qt::PlainText);
    ALabel->setText(ACaption);
    // Labels are always 20 design units high.
    SetDipBounds(ALabel, AX, AY, AWidth, LABEL_HEIGHT);
}

// The caption and width are ignored: the box has no text, and AddCaptionedCheckBox shows the
// caption as a separate label.
void StyleCheckBox(QCheckBox *ACheckBox, const QString & /*ACaption*/, int32_t AX, int32_t AY,
                   int32_t /*AWidth*/)
{
    if (!ACheckBox)
        return;
    ACheckBox->setFont(DialogFont());
    SetTextColor(ACheckBox, TouchPalette::Text);
    // A light box: the dark one of the dialog palette is lost against the page.
    QPalette Palette = ACheckBox->palette();
    // Base takes the text colour and Text takes the background, giving a light box with a dark
    // tick.
    Palette.setColor(QPalette::Base, TouchPalette::Text);
    Palette.setColor(QPalette::Text, TouchPalette::Background);
    ACheckBox->setPalette(Palette);
    ACheckBox->setText(QString());
    SetDipBounds(ACheckBox, AX, AY, CHECK_BOX_WIDTH, CHECK_BOX_HEIGHT);
}

QLabel *AddCheckBoxLabel(QWidget *AParent, const QString &ACaption, int32_t AX, int32_t AY,
                         int32_t AWidth)
{
    if (!AParent)
        return nullptr;
    auto *Label = new QLabel(AParent);
    StyleLabel(Label, ACaption, AX, AY, AWidth);
    return Label;
}

QCheckBox *AddCaptionedCheckBox(QWidget *AParent, const QString &AName, const QString &ACaption,
                                int32_t AX, int32_t AY, int32_t ALabelWidth)
{
    if (!AParent)
        return nullptr;
    auto *Box = new QCheckBox(AParent);
    Box->setObjectName(AName);
    StyleCheckBox(Box, ACaption, AX, AY, ALabelWidth);
    // The caption sits 22 units right of the box and 2 units down, beside the fixed 18 by 24 box.
    QLabel *Caption = AddCheckBoxLabel(AParent, ACaption, AX + 22, AY + 2, ALabelWidth);
    // mid(3) drops the first three characters whatever they are, so chkCashDrawer gives
    // lblCashDrawer.
    Caption->setObjectName("lbl" + AName.mid(3));
    // The caption owns the filter, so tapping the caption ticks the box for as long as the label
    // lives.
    new TCaptionTicksBox(Caption, Box);
    return Box;
}

void StyleEdit(QLineEdit *AEdit)
{
    if (!AEdit)
        return;
    SetColors(AEdit, TouchPalette::Field, TouchPalette::Text);
    QPalette Palette = AEdit->palette();
    // Placeholder text gets the hint colour, set after SetColors so that it keeps it.
    Palette.setColor(QPalette::PlaceholderText, AdminPalette::HintText);
    AEdit->setPalette(Palette);
    AEdit->setFont(DialogFont());
}

void StyleCombo(QComboBox *ACombo)
{
    if (!ACombo)
        return;
    SetColors(ACombo, TouchPalette::Field, TouchPalette::Text);
    ACombo->setFont(DialogFont());
    ACombo->setEditable(false);
}

void StyleActionButton(QPushButton *AButton, const QString &ACaption, bool APrimary)
{
    if (!AButton)
        return;
    AButton->setText(ACaption);
    AButton->setFont(TouchDialogFont("Segoe UI Semibold", ACTION_BUTTON_POINT_SIZE));
    SetColors(AButton, APrimary ? TouchPalette::Primary : TouchPalette::Button, TouchPalette::Text);
    // Only a tap presses a button: Return in an edit box must not reach Cancel.
    AButton->setAutoDefault(false);
    // A button held by a layout keeps whatever height the layout gives it.
    if (IsAligned(AButton))
        return;
    // A button with no parent is its own window, and it gets the unscaled minimum of 48 pixels.
    const bool HasForm = AButton->window() != AButton;
    const int32_t Minimum =
        HasForm ? ScaleDipFor(AButton->window(), MINIMUM_TOUCH_DIP) : MINIMUM_TOUCH_DIP;
    // Only the height changes, and it only grows: a button already taller than the minimum keeps
    // its height.
    AButton->resize(AButton->width(), std::max(AButton->height(), Minimum));
}

QFont MonospacedFont(int APointSize)
{
    QFont Font("Consolas", APointSize);
    // Where even the substitutes are missing, any fixed-pitch face keeps the columns.
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    return Font;
}
