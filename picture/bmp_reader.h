#pragma once

#include "picture/bitmap.h"
#include "picture/bmp_format.h"
#include "picture/byte_source.h"

#include <cstdint>
#include <span>

// Reads a BMP file into a bitmap that keeps the file's depth, masks, colour
// table and row order; run-length-encoded files decode into the display's
// depth and keep their bytes for saving. A file of 0 bytes is a 0 x 0 bitmap.
// Fails with ShortRead when the file ends inside its headers, masks or
// colour table (its load reports "Stream read error"), and with "Bitmap image
// is not valid" when no bitmap can be made from it. Pixel rows that a short file lacks read as stored value 0.
TBitmap readBmp(const ByteSource& file);
TBitmap readBmp(std::span<const std::uint8_t> file);

// A device-independent bitmap without the file header, as icons and
// metafiles hold it: `info` is its bitmap header (already read as `header`,
// which the caller may correct), masks and colour table, and its pixel data
// follows in `bits`. It goes through the same stages as a file after its
// file header and fails the same way, but keeps no bytes for saving.
TBitmap readDibBitmap(const bmp_format::BitmapHeader& header, std::span<const std::uint8_t> info,
                      std::span<const std::uint8_t> bits);
