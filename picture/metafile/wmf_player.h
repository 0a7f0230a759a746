#pragma once

#include <cstdint>
#include <span>

#include "picture/metafile/metafile_canvas.h"

// Plays a Windows metafile's records (after its placeable header, if any)
// onto the canvas at `width` x `height` device pixels. The placeable
// header's box, or else the first window extent, is mapped onto that area,
// as a program showing the file sets up the device before playing it.
// Records that are not drawn, or are too short for their own fields, are
// passed over by their size; playback ends at the end record, or where a
// record is shorter than its own header or reaches past the bytes.
void playWindowsMetafile(std::span<const std::uint8_t> bytes, int width, int height,
                         MetafileCanvas& canvas);

// The size of the paths the file's polyline, polygon and poly-polygon
// records make, points and steps, from their counts alone, without playing
// it.
std::uint64_t windowsMetafilePathSize(std::span<const std::uint8_t> bytes);
