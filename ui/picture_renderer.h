#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include "picture/picture.h"

// The one place that turns pictures into images Qt paints. Bitmaps are
// converted a region at a time straight from their rows, so a huge picture is
// never held twice. No image is converted or scaled by Qt: Qt does that for
// a large image on its thread pool (see ui/qt_thread_pool.h), so pixels are
// copied here, in the format they are shown in.

// The pixels of `region` (inside the bitmap) as an opaque 32-bit image.
QImage renderBitmapRegion(const TBitmap& bitmap, const QRect& region);

// The icon's shown image with its transparency, as the core decodes it
// (premultiplied); a null image when it cannot be decoded.
QImage renderIcon(const TIcon& icon);

// The metafile's drawing at its own size over `background`, which shows
// wherever the drawing leaves it; a null image for 0 x 0.
QImage renderMetafile(const TMetafile& metafile, const QColor& background);

// The pixels of `region` of that drawing: the whole file is played, and only
// the region is drawn and held.
QImage renderMetafileRegion(const TMetafile& metafile, const QRect& region,
                            const QColor& background);

// The whole metafile played straight at `size`, stretched to fill it, as a
// `format` image over `background`: a frame far larger than the image is
// never drawn whole first.
QImage renderMetafileAtSize(const TMetafile& metafile, const QSize& size, const QColor& background,
                            QImage::Format format = QImage::Format_RGB32);

// The whole picture over `background`: transparent parts of icons show it,
// and so does a metafile wherever it does not draw. Empty or 0 x 0 gives a
// null image.
QImage renderPicture(const TPicture& picture, const QColor& background);

// Draws an icon or a metafile over `background` onto `image`, an opaque
// 32-bit image (Format_RGB32) of the picture's size that the caller owns, so
// that a drawing can go straight into memory of the caller's; a bitmap is
// not drawn.
void paintGraphicOnto(const TPicture& picture, const QColor& background, QImage& image);

// A picture scaled down to fit `bound` (never up), reading only the pixels it
// shows, for the dialogs' preview.
QImage renderThumbnail(const TPicture& picture, const QSize& bound, const QColor& background);
