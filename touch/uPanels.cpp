/*
 * Keeps each control's alignment, border spacing, hint and tag as dynamic properties on the widget
 * itself, so any QWidget can take part without subclassing. AlignControls reads the alignment back
 * and lays the children out edge by edge, carving a shrinking free rectangle, then descends into
 * child panels. TPanel realigns its children on every resize, so a change made with SetAlign or
 * SetBorderSpacing takes effect on the next resize, SetAlignedHeight or explicit AlignControls
 * call. The font, colour and label helpers give every region the same look, and TPaintPanel hands
 * painting and presses to callbacks set by its owner.
 */
#include "uPanels.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QVariant>

#include <algorithm>
#include <array>

namespace {

const char ALIGN_PROPERTY[] = "zelkoAlign";
const char HINT_PROPERTY[] = "zelkoHint";
const char TAG_PROPERTY[] = "zelkoTag";

// Returns the bounds for one control and shrinks ARemaining by the room it took, spacing included.
// Example: ARemaining 0,0 300x200, alTop, height 40, spacing 2/4/2/6 (left/top/right/bottom) gives
// 2,4 296x40 and leaves top at 0+4+40+6 = 50. Edge kinds stretch across and keep the control's own
// height or width; alClient fills what is left without shrinking it; alNone returns an empty rect.
QRect PlaceAligned(QRect &ARemaining, const QWidget *AControl, const TAlignInfo &AInfo)
{
    const TBorderSpacing &S = AInfo.Spacing;
    // Clamped so spacing wider than the free room yields an empty size, not a negative one.
    const int InnerWidth = std::max(0, ARemaining.width() - S.Left - S.Right);
    const int InnerHeight = std::max(0, ARemaining.height() - S.Top - S.Bottom);
    QRect Result;
    switch (AInfo.Align) {
    case alTop:
        Result = QRect(ARemaining.left() + S.Left, ARemaining.top() + S.Top, InnerWidth,
                       AControl->height());
        ARemaining.setTop(ARemaining.top() + S.Top + AControl->height() + S.Bottom);
        break;
    case alBottom:
        Result = QRect(ARemaining.left() + S.Left,
                       ARemaining.top() + ARemaining.height() - S.Bottom - AControl->height(),
                       InnerWidth, AControl->height());
        // This may go negative when the edges overfill the parent; the caller clamps it after each
        // placement.
        ARemaining.setHeight(ARemaining.height() - S.Top - AControl->height() - S.Bottom);
        break;
    case alLeft:
        Result = QRect(ARemaining.left() + S.Left, ARemaining.top() + S.Top, AControl->width(),
                       InnerHeight);
        ARemaining.setLeft(ARemaining.left() + S.Left + AControl->width() + S.Right);
        break;
    case alRight:
        Result = QRect(ARemaining.left() + ARemaining.width() - S.Right - AControl->width(),
                       ARemaining.top() + S.Top, AControl->width(), InnerHeight);
        ARemaining.setWidth(ARemaining.width() - S.Left - AControl->width() - S.Right);
        break;
    case alClient:
        Result =
            QRect(ARemaining.left() + S.Left, ARemaining.top() + S.Top, InnerWidth, InnerHeight);
        break;
    case alNone:
        break;
    }
    return Result;
}

} // namespace

// Overwrites both alignment and spacing; nothing is realigned until AlignControls runs.
void SetAlign(QWidget *AControl, TAlign AAlign, const TBorderSpacing &ASpacing)
{
    AControl->setProperty(ALIGN_PROPERTY, QVariant::fromValue(TAlignInfo{AAlign, ASpacing}));
}

void SetBorderSpacing(QWidget *AControl, const TBorderSpacing &ASpacing)
{
    // Keeps the current alignment, alNone if the control was never aligned.
    TAlignInfo Info = AlignInfoOf(AControl);
    Info.Spacing = ASpacing;
    AControl->setProperty(ALIGN_PROPERTY, QVariant::fromValue(Info));
}

TAlignInfo AlignInfoOf(const QWidget *AControl)
{
    const QVariant Value = AControl->property(ALIGN_PROPERTY);
    // A control with no stored alignment reads as alNone with zero spacing.
    return Value.canConvert<TAlignInfo>() ? Value.value<TAlignInfo>() : TAlignInfo();
}

void AlignControls(QWidget *AParent)
{
    if (!AParent)
        return;
    QRect Remaining = AParent->rect();
    // alNone is left out, so hand-placed controls are never moved; tops and bottoms claim the full
    // width before lefts and rights are placed between them.
    constexpr std::array<TAlign, 5> Order = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign Kind : Order) {
        // Within one kind, children are served in the parent's child order, so earlier ones sit
        // nearer the edge.
        for (QObject *Child : AParent->children()) {
            auto *Control = qobject_cast<QWidget *>(Child);
            // Top-level children such as dialogs are skipped, and hidden controls take no room.
            if (!Control || Control->isWindow() || Control->isHidden())
                continue;
            const TAlignInfo Info = AlignInfoOf(Control);
            if (Info.Align != Kind)
                continue;
            const QRect Bounds = PlaceAligned(Remaining, Control, Info);
            // Clamping after each placement gives later controls empty rects instead of negative
            // ones.
            Remaining.setWidth(std::max(0, Remaining.width()));
            Remaining.setHeight(std::max(0, Remaining.height()));
            Control->setGeometry(Bounds);
        }
    }
    // Only TPanel children are descended into; their own resize also realigns them, but a panel
    // whose size did not change still needs this pass.
    for (QObject *Child : AParent->children())
        if (auto *Panel = dynamic_cast<TPanel *>(Child))
            AlignControls(Panel);
}

void SetAlignedHeight(QWidget *AControl, int AHeight)
{
    // A negative height becomes zero; with no parent, AlignControls returns at once.
    AControl->resize(AControl->width(), std::max(0, AHeight));
    AlignControls(AControl->parentWidget());
}

void SetHintText(QWidget *AControl, const QString &AText)
{
    AControl->setProperty(HINT_PROPERTY, AText);
}

QString HintText(const QWidget *AControl)
{
    // A null control or one with no hint gives an empty string.
    return AControl ? AControl->property(HINT_PROPERTY).toString() : QString();
}

void SetTag(QWidget *AControl, int ATag)
{
    AControl->setProperty(TAG_PROPERTY, ATag);
}

int TagOf(const QWidget *AControl)
{
    // Zero stands both for a null control and for a tag never set.
    return AControl ? AControl->property(TAG_PROPERTY).toInt() : 0;
}

QFont UiFont(int APointSize, bool ABold)
{
    // The point size is raised to at least 1, which QFont needs.
    QFont Font("Segoe UI", std::max(1, APointSize));
    Font.setBold(ABold);
    return Font;
}

QFont SemiboldUiFont(int APointSize)
{
    // The weight keeps captions heavy where the face is substituted.
    QFont Font("Segoe UI Semibold", std::max(1, APointSize));
    Font.setWeight(QFont::DemiBold);
    return Font;
}

void SetTextColor(QWidget *AControl, const QColor &AColor)
{
    QPalette Palette = AControl->palette();
    Palette.setColor(QPalette::WindowText, AColor);
    // Both roles are set so plain labels and text-entry controls take the colour alike.
    Palette.setColor(QPalette::Text, AColor);
    AControl->setPalette(Palette);
}

QLabel *CreateLabel(QWidget *AParent, const QString &AName, const QFont &AFont,
                    const QColor &AColor, Qt::Alignment AAlignment)
{
    auto *Label = new QLabel(AParent);
    Label->setObjectName(AName);
    Label->setFont(AFont);
    SetTextColor(Label, AColor);
    Label->setAlignment(AAlignment);
    // Plain text so a caption containing markup is shown as written.
    Label->setTextFormat(Qt::PlainText);
    return Label;
}

TPanel::TPanel(QWidget *AParent, const QString &AName, const QColor &AColor) : QWidget(AParent)
{
    setObjectName(AName);
    // Without automatic filling the Window colour set below would not be painted.
    setAutoFillBackground(true);
    SetColor(AColor);
}

void TPanel::SetColor(const QColor &AColor)
{
    FColor = AColor;
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, AColor);
    setPalette(Palette);
}

void TPanel::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    AlignControls(this);
}

void TPanel::mousePressEvent(QMouseEvent *AEvent)
{
    // Accepting keeps the press from reaching the parent and makes this panel receive the release.
    AEvent->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent *AEvent)
{
    AEvent->accept();
    // The click fires only when the release lands inside the panel, so sliding off before lifting
    // cancels it.
    if (FOnClick && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->pos()))
        FOnClick();
}

TPaintPanel::TPaintPanel(QWidget *AParent, const QString &AName, const QColor &AColor)
    : TPanel(AParent, AName, AColor)
{
}

void TPaintPanel::paintEvent(QPaintEvent *AEvent)
{
    // The owner draws on top of the background already filled from the palette.
    QWidget::paintEvent(AEvent);
    if (!FOnPaint)
        return;
    QPainter Painter(this);
    FOnPaint(Painter);
}

void TPaintPanel::mousePressEvent(QMouseEvent *AEvent)
{
    // A mouse-down handler replaces the panel's own press handling entirely, so the handler
    // decides whether the event is accepted.
    if (FOnMouseDown)
        FOnMouseDown(AEvent);
    else
        TPanel::mousePressEvent(AEvent);
}
