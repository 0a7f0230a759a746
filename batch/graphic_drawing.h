#pragma once

#include <optional>

#include "picture/picture.h"

// An icon or a metafile drawn as the window's view shows it, over the
// window's background (the button-face colour), as a 24-bit bitmap; a
// picture with no area gives the empty bitmap (0 x 0), as the window shows
// nothing. Nothing where the tool is built without the window's drawing.
std::optional<TBitmap> drawGraphic(const TPicture& picture);
