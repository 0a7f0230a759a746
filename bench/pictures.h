#pragma once

#include "picture/bitmap.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// A picture of noise at the given depth, with a full colour table below 16
// bits, built the same way on every run.
inline TBitmap noisePicture(int width, int height, int bitsPerPixel) {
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
  auto format = std::make_shared<const PixelFormat>(bitsPerPixel, std::nullopt, std::move(table));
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
