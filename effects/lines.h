#pragma once

#include <string_view>

#include "effects/effect_run.h"

// Picks the colour of a random pixel and, from every pixel of that colour,
// draws a stroke of L random steps up and to the left in it, L read from
// `lengthText`. The scan runs column by column from (1, 1) to (W, H), so
// pixels of that colour in column 0 or row 0 start no stroke.
void drawLines(const EffectTarget& target, std::string_view lengthText);
