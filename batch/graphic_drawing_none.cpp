/*
 * Gives nothing for every picture, whatever its kind or size.
 */
#include "batch/graphic_drawing.h"

std::optional<TBitmap> drawGraphic(const TPicture&) { return std::nullopt; }
