// Captions that must be read whole in a fixed box: wrapped at spaces first, then set smaller.
// The sizes the screens ask for were chosen for narrower fonts than the ones that stand in for
// them here, so a caption is never simply cut.
#pragma once

#include <QFont>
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
