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
