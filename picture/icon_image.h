#pragma once

#include <optional>

#include "picture/picture.h"
#include "picture/rgba_image.h"

// The icon's shown image as it is drawn: its colours, and its transparency
// from the AND mask, or from the alpha bytes of a 32-bit image that has any
// (a desktop then ignores the mask). Pixels that the mask leaves out are
// transparent also where their colour is not black, which a desktop would
// draw by inverting what lies below. A PNG-coded image has its own alpha.
// Nothing when the image cannot be decoded.
std::optional<RgbaImage> decodeIconImage(const TIcon& icon);
