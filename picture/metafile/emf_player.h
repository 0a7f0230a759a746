#pragma once

#include <cstdint>
#include <span>

#include "picture/metafile/metafile_canvas.h"

// Plays an enhanced metafile's records onto the canvas, its frame filling
// `width` x `height` device pixels. Records that are not drawn are passed
// over by their size; a record too short for its own fields is passed over
// the same way. Playback ends at the end record, or where a record's size is
// below 8, not a multiple of 4, or reaches past the bytes.
void playEnhancedMetafile(std::span<const std::uint8_t> bytes, int width, int height,
                          MetafileCanvas& canvas);

// The size of the paths the file's figure records (lines, polygons, curves
// and their poly-poly forms) make, points and steps, at the least, from
// their counts alone, without playing it.
std::uint64_t enhancedMetafilePathSize(std::span<const std::uint8_t> bytes);
