#include "uCaptionFit.h"

#include <QFontMetrics>
#include <QRect>

namespace {

QFont AtPointSize(QFont AFont, int APointSize)
{
    AFont.setPointSize(APointSize);
    return AFont;
}

int StartingPointSize(const QFont &AFont)
{
    const int Size = AFont.pointSize();
    return Size > 0 ? Size : MIN_CAPTION_POINT_SIZE;
}

} // namespace

bool CaptionFits(const QFont &AFont, const QString &ACaption, const QSize &ABox)
{
    if (ABox.width() < 1 || ABox.height() < 1)
        return false;
    // With word wrapping only, a word wider than the box overhangs it, and the measure says so.
    const QRect Needed = QFontMetrics(AFont).boundingRect(
        QRect(QPoint(0, 0), ABox), Qt::AlignHCenter | Qt::TextWordWrap, ACaption);
    return Needed.width() <= ABox.width() && Needed.height() <= ABox.height();
}

int CaptionPointSizeToFit(const QFont &AFont, const QString &ACaption, const QSize &ABox)
{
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
