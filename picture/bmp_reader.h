#pragma once

#include <cstdint>
#include <span>

#include "picture/bitmap.h"
#include "picture/bmp_format.h"
#include "picture/byte_source.h"

// Reads a BMP file into a bitmap that keeps the file's depth, masks, colour
// table and row order; run-length-encoded files decode into the display's
// depth and keep their bytes for saving. A file of 0 bytes is a 0 x 0 bitmap.
// Fails with ShortRead when the file ends inside its headers, masks or
// colour table (its load reports "Stream read error"), and with "Bitmap image
// is not valid" when no bitmap can be made from it. Pixel rows that a short
// file lacks read as stored value 0.
//
// Given the bitmap of an earlier read of the same file, a read that gives
// that picture again (pixels, format, colour table, file fields and kept
// bytes) returns a copy of it, which shares its rows: a file read twice then
// takes the memory of one picture. The read itself, its failures included,
// is the same.
TBitmap readBmp(const ByteSource& file, const TBitmap* earlier = nullptr);
TBitmap readBmp(std::span<const std::uint8_t> file);

// What readBmp finds in the file's headers, masks and colour table, found
// without reading or decoding a pixel: the bitmap it would give has this
// size, row order, file fields and colour table. Fails where readBmp fails
// before the pixels.
struct BitmapDescription {
  int width = 0;
  int height = 0;
  RowOrder rowOrder = RowOrder::BottomUp;
  BitmapFileFields fileFields;
  std::size_t colorTableEntries = 0;
};
BitmapDescription describeBmp(const ByteSource& file);

// A device-independent bitmap without the file header, as icons and
// metafiles hold it: `info` is its bitmap header (already read as `header`,
// which the caller may correct), masks and colour table, and its pixel data
// follows in `bits`. It goes through the same stages as a file after its
// file header and fails the same way, but keeps no bytes for saving.
TBitmap readDibBitmap(const bmp_format::BitmapHeader& header, std::span<const std::uint8_t> info,
                      std::span<const std::uint8_t> bits);
