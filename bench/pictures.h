#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "picture/bitmap.h"

// A picture of noise at the given depth, with a full colour table below 16
// bits, built the same way on every run.
inline TBitmap noisePicture(int width, int height, int bitsPerPixel,
                            std::optional<ColorMasks> masks = std::nullopt) {
  std::mt19937 generator(12345);
  std::vector<TColor> table;
  if (bitsPerPixel <= 8) {
    for (int index = 0; index < (1 << bitsPerPixel); ++index) {
      table.push_back(static_cast<TColor>(generator() & 0xFFFFFF));
    }
  }
  const std::uint64_t stride = TBitmap::rowStride(width, bitsPerPixel);
  PixelRows rows(stride * height);
  for (std::uint8_t& byte : rows) byte = static_cast<std::uint8_t>(generator());
  auto format = std::make_shared<const PixelFormat>(bitsPerPixel, masks, std::move(table));
  return TBitmap(width, height, std::move(format), RowOrder::BottomUp, std::move(rows));
}

// A 24-bit picture whose pixels each take one of four colours at random, so
// that whichever pixel an effect picks, its colour covers about a quarter.
inline TBitmap fourColorPicture(int width, int height) {
  std::mt19937 generator(12345);
  const std::uint64_t stride = TBitmap::rowStride(width, 24);
  PixelRows rows(stride * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto level = static_cast<std::uint8_t>(0x40 * (generator() % 4));
      std::uint8_t* pixel = rows.data() + y * stride + 3 * x;
      pixel[0] = pixel[1] = pixel[2] = level;
    }
  }
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(width, height, std::move(format), RowOrder::BottomUp, std::move(rows));
}

// Run-length (RLE8) bytes for rows of indexes, bottom row first: runs of
// equal indexes, literals for stretches without them, an end of line per
// row and the end of bitmap.
inline std::vector<std::uint8_t> encodeRle8(const std::vector<std::uint8_t>& indexes, int width,
                                            int height) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = indexes.data() + static_cast<std::size_t>(y) * width;
    int x = 0;
    while (x < width) {
      int run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
      if (run >= 3 || width - x < 3) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(row[x]);
        x += run;
        continue;
      }
      // A literal up to the next run of three.
      int count = 0;
      while (x + count < width && count < 255 &&
             !(x + count + 2 < width && row[x + count] == row[x + count + 1] &&
               row[x + count] == row[x + count + 2])) {
        ++count;
      }
      if (count < 3) count = std::min(3, width - x);
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(count));
      out.insert(out.end(), row + x, row + x + count);
      if (count % 2 != 0) out.push_back(0);
      x += count;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}
