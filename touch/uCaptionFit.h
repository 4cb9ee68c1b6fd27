// Captions that must be read whole in a fixed box: wrapped at spaces first, then set smaller.
// The sizes the screens ask for were chosen for narrower fonts than the ones that stand in for
// them here, so a caption is never simply cut.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

// Below this a caption is no longer read at arm's length.
constexpr int MIN_CAPTION_POINT_SIZE = 7;

// Whether ACaption fits ABox in AFont, its lines broken at spaces and at its own line breaks
// only: no word may be wider than the box.
bool CaptionFits(const QFont &AFont, const QString &ACaption, const QSize &ABox);

// The largest point size from AFont's own down to 7 at which the caption fits ABox; 0 when
// even 7 points does not.
int CaptionPointSizeToFit(const QFont &AFont, const QString &ACaption, const QSize &ABox);

// One line of text: the largest point size from AFont's own down to 7 at which it fits
// AWidth; 0 when even 7 points does not.
int LinePointSizeToFit(const QFont &AFont, const QString &AText, int AWidth);

// Where and how large a tile's caption is drawn.
struct TTileCaptionLayout {
    QFont Font;
    QRect TextArea;
    // Nothing fits whole even at the smallest size: words break wherever they must.
    bool BreakWords = false;
};
// The caption within the tile's inner rectangle: at the tile's size in the padded text area
// when it fits there, else in a narrower margin at the largest size that fits. The sale
// screen's tiles and the layout editor's picture of them are drawn alike.
TTileCaptionLayout ActionTileCaptionLayout(const QString &ACaption, const QRect &AInner);
