#pragma once

#include <string_view>

#include "effects/effect_run.h"

// Draws a frayed border along the four edges: from every point of each edge a
// walk of ten random steps, of range A read from `widthText`, leaves a dot of
// `frameColor` after each step. A system colour is looked up at every dot.
void roughFrame(const EffectTarget& target, TColor frameColor, std::string_view widthText);
