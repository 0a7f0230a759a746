#pragma once

#include "picture/picture.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

// The one place that turns pictures into images Qt paints. Bitmaps are
// converted a region at a time straight from their rows, so a huge picture is
// never held twice.

// The pixels of `region` (inside the bitmap) as an opaque 32-bit image.
QImage renderBitmapRegion(const TBitmap& bitmap, const QRect& region);

// The icon's shown image with its transparency; a null image when Qt cannot
// decode it.
QImage renderIcon(const TIcon& icon);

// The whole picture over `background`: transparent parts of icons show it,
// a metafile is a white area of its size. Empty or 0 x 0 gives a null image.
QImage renderPicture(const TPicture& picture, const QColor& background);

// A picture scaled down to fit `bound` (never up), reading only the pixels it
// shows, for the dialogs' preview.
QImage renderThumbnail(const TPicture& picture, const QSize& bound, const QColor& background);
