/*
 * Captions are measured with font metrics, and the point size steps down one at a time until the
 * wrapped text fits its box. An action tile first tries its height-based size in a padded area,
 * then a narrow margin with shrinking, and at last breaks words at the minimum size.
 */
#include "uCaptionFit.h"

#include "uPanels.h"

#include <QFontMetrics>
#include <QRect>

namespace {

constexpr int CAPTION_PAD_ACROSS = 10;
constexpr int CAPTION_PAD_DOWN = 8;
// On a small screen a readable word matters more than the margin round it.
constexpr int CAPTION_NARROW_PAD = 4;

// The font is taken by value, so the caller's font stays unchanged.
QFont AtPointSize(QFont AFont, int APointSize)
{
    AFont.setPointSize(APointSize);
    return AFont;
}

// A font sized in pixels reports a point size of -1. The search then starts at the minimum, so
// only 7 points is tried.
int StartingPointSize(const QFont &AFont)
{
    const int Size = AFont.pointSize();
    return Size > 0 ? Size : MIN_CAPTION_POINT_SIZE;
}

// For example, a 70-pixel-high tile gets 13 points, and one under 44 pixels gets 10.
int ActionButtonFontSize(const QRect &ARect)
{
    const int Height = ARect.height();
    if (Height >= 88)
        return 16;
    if (Height >= 64)
        return 13;
    if (Height >= 44)
        return 11;
    return 10;
}

} // namespace

bool CaptionFits(const QFont &AFont, const QString &ACaption, const QSize &ABox)
{
    // A box with no width or no height never fits, even for an empty caption.
    if (ABox.width() < 1 || ABox.height() < 1)
        return false;
    // With word wrapping only, a word wider than the box overhangs it, and the measure says so.
    const QRect Needed = QFontMetrics(AFont).boundingRect(
        QRect(QPoint(0, 0), ABox), Qt::AlignHCenter | Qt::TextWordWrap, ACaption);
    return Needed.width() <= ABox.width() && Needed.height() <= ABox.height();
}

int CaptionPointSizeToFit(const QFont &AFont, const QString &ACaption, const QSize &ABox)
{
    // This is a linear search from the largest size down. A 16-point font tries 16 down to 7, ten
    // measurements, and returns the first that fits.
    for (int Size = StartingPointSize(AFont); Size >= MIN_CAPTION_POINT_SIZE; --Size)
        if (CaptionFits(AtPointSize(AFont, Size), ACaption, ABox))
            return Size;
    return 0;
}

int LinePointSizeToFit(const QFont &AFont, const QString &AText, int AWidth)
{
    for (int Size = StartingPointSize(AFont); Size >= MIN_CAPTION_POINT_SIZE; --Size)
        if (QFontMetrics(AtPointSize(AFont, Size)).horizontalAdvance(AText) <= AWidth)
            return Size;
    return 0;
}

TTileCaptionLayout ActionTileCaptionLayout(const QString &ACaption, const QRect &AInner)
{
    TTileCaptionLayout Layout;
    const QFont Base = SemiboldUiFont(ActionButtonFontSize(AInner));
    Layout.Font = Base;
    Layout.TextArea = AInner.adjusted(CAPTION_PAD_ACROSS, CAPTION_PAD_DOWN, -CAPTION_PAD_ACROSS,
                                      -CAPTION_PAD_DOWN);
    if (CaptionFits(Base, ACaption, Layout.TextArea.size()))
        return Layout;
    // The margin gives way before the size does.
    Layout.TextArea = AInner.adjusted(CAPTION_NARROW_PAD, CAPTION_NARROW_PAD, -CAPTION_NARROW_PAD,
                                      -CAPTION_NARROW_PAD);
    const int Size = CaptionPointSizeToFit(Base, ACaption, Layout.TextArea.size());
    // When nothing fits even at 7 points, the font is set to 7 in the narrow area and words are
    // marked to break.
    Layout.BreakWords = Size == 0;
    Layout.Font.setPointSize(Size > 0 ? Size : MIN_CAPTION_POINT_SIZE);
    return Layout;
}
