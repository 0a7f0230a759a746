#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture/bitmap.h"
#include "picture/bmp_format.h"
#include "picture/rgba_image.h"

// Device-independent bitmaps as metafiles and icon files hold them: a bitmap
// header with its masks and colour table ("info"), and the pixel bits, without
// the BMP file header. They decode through the BMP reader's stages, so every
// depth, header kind and compression it reads is read here too.

// Nothing when the bitmap cannot be read or is larger than an embedded
// image may be.
std::optional<TBitmap> readDib(std::span<const std::uint8_t> info,
                               std::span<const std::uint8_t> bits);
// The same with the header at the start of `info` already read, and perhaps
// corrected by the caller.
std::optional<TBitmap> readDib(const bmp_format::BitmapHeader& header,
                               std::span<const std::uint8_t> info,
                               std::span<const std::uint8_t> bits);
// Info and bits back to back, as one block.
std::optional<TBitmap> readPackedDib(std::span<const std::uint8_t> dib);
// The pixels that the header at the start of `info` claims, before anything
// is decoded; nothing when the header cannot be read.
std::optional<std::uint64_t> dibPixelCount(std::span<const std::uint8_t> info);

// How the fourth byte of a 32-bit pixel without masks is taken.
enum class AlphaUse {
  Opaque,         // not at all
  Straight,       // as the pixel's coverage
  Premultiplied,  // as coverage that the colour was already multiplied by
};

RgbaImage rgbaFromBitmap(const TBitmap& bitmap, AlphaUse alpha);
