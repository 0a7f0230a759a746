#pragma once

#include <string_view>

#include "effects/effect_run.h"

// Every pixel takes the colour of a random pixel in a square of side R around
// it, R read from `rangeText`. The scan runs column by column from (1, 1) to
// (W, H), in place, so pixels already visited pass their new colours on.
void scatterPoints(const EffectTarget& target, std::string_view rangeText);
