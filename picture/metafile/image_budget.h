#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture/bitmap.h"
#include "picture/limits.h"

// What decoding a metafile's bitmaps may cost one playback, in decoded
// pixels. A bitmap is decoded only while some of the allowance is left and
// that holds the pixels its header claims: a few bytes of run-length data
// can claim millions, and a file can hold many bitmaps. Once decoded, it also
// pays for the lookup tables its format made, so that thousands of bitmaps
// of one pixel each do not each build a 65,536-entry table for free.
class ImageBudget {
 public:
  explicit ImageBudget(std::uint64_t pixels = picture_limits::kMaxImagePixelsPerPlayback)
      : m_left(pixels) {}

  // The bitmap header and colour table (`info`) and the pixel bits apart,
  // or back to back in one block.
  std::optional<TBitmap> read(std::span<const std::uint8_t> info,
                              std::span<const std::uint8_t> bits);
  std::optional<TBitmap> readPacked(std::span<const std::uint8_t> dib);

  std::uint64_t left() const { return m_left; }

 private:
  bool allows(std::span<const std::uint8_t> info);
  std::optional<TBitmap> charged(std::optional<TBitmap> bitmap);

  std::uint64_t m_left;
};

// The entries of the lookup tables that making a pixel format computes,
// each about the work of decoding a pixel.
std::uint64_t formatTableEntries(const PixelFormat& format);
