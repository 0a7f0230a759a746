#pragma once

#include <cstdint>

#include "picture/picture.h"

// What drawing a metafile costs, counted before it is drawn: the frame's
// pixels (filled, turned into the picture and written), the records walked,
// and for each figure, text and image that playback hands over, the points
// and the pixels it may touch, clipped to the frame; for a fill, the cells
// its outline passes times the bands of rows it is cut into; for each
// clipping area, the edges of its steps and the rows they cross, and under
// it, the pixels around each drawing. The unit is about a nanosecond of the
// window's painter on a two-core desktop of 2024; the weights and the budget
// come from bench/metafile_bench.cpp.
std::uint64_t metafileDrawingWork(const TMetafile& metafile, std::uint64_t stopAbove);

// Whether the metafile draws within the budget: a few seconds at most. One
// that does not is refused as not valid when loaded, so that nothing sits
// drawing for minutes or shows a picture half drawn.
bool drawsWithinBudget(const TMetafile& metafile);
