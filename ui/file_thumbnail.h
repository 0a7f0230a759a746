#pragma once

#include <QImage>

#include "picture/picture.h"

// The picture as a file manager shows it in place of the file's icon: fitted
// into a square of `side` pixels with its aspect kept, transparent wherever
// the picture shows nothing. A metafile is drawn straight at that size, as
// large as it is asked for while its drawing stays within the budget that
// let it load; a bitmap or an icon is only ever made smaller.
// Every pixel is drawn or copied by hand, never by one of Qt's conversions
// or scalings of a whole image, which hand large images to Qt's thread pool.
// Format_ARGB32 (Format_RGB32 for a bitmap, which is opaque), or a null
// image for a picture with no area or where memory runs out.
QImage drawFileThumbnail(const TPicture& picture, int side);
