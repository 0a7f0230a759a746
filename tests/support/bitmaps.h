/*
 * Builds small bitmaps for tests from stored values or colours, and reads bitmaps back in either
 * form. makeBitmap lays out the rows from a shape and a value function, makeRgbBitmap feeds it a
 * grid of colours, and pixelsOf turns a bitmap back into such a grid. storedValue unpacks with the
 * same bit and byte order that makeBitmap packs with, so the two must change together.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "picture/bitmap.h"

// Builds bitmaps by their stored values, so tests can state exact bits.
struct BitmapShape {
  int width = 1;
  int height = 1;
  int bitsPerPixel = 24;
  std::optional<ColorMasks> masks = std::nullopt;
  std::vector<TColor> colorTable = {};
  RowOrder rowOrder = RowOrder::BottomUp;
};

// The raw value stored for pixel (x, y), x from the left and y from the top.
inline std::uint32_t storedValue(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* row = bitmap.row(y);
  const int bits = bitmap.bitsPerPixel();
  if (bits < 8) {
    const int perByte = 8 / bits;
    // The leftmost pixel has the highest bits: at 4 bits, x = 3 is in byte 1 with a shift of (2 -
    // 1 - 1) * 4 = 0.
    return (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1u << bits) - 1);
  }
  std::uint32_t value = 0;
  for (int byte = bits / 8 - 1; byte >= 0; --byte) value = value << 8 | row[x * bits / 8 + byte];
  return value;
}

inline TBitmap makeBitmap(const BitmapShape& shape,
                          const std::function<std::uint32_t(int x, int y)>& valueAt) {
  const auto stride = static_cast<std::size_t>(TBitmap::rowStride(shape.width, shape.bitsPerPixel));
  PixelRows rows(stride * shape.height);
  for (int y = 0; y < shape.height; ++y) {
    // Bottom-up storage puts the top row last: with height 3, y = 0 goes to stored row 2.
    const int storedRow = shape.rowOrder == RowOrder::TopDown ? y : shape.height - 1 - y;
    std::uint8_t* row = rows.data() + storedRow * stride;
    for (int x = 0; x < shape.width; ++x) {
      const std::uint32_t value = valueAt(x, y);
      if (shape.bitsPerPixel < 8) {
        const int perByte = 8 / shape.bitsPerPixel;
        // Pixels share the byte, so the value is merged in; one wider than bitsPerPixel would
        // spill into its left neighbour.
        row[x / perByte] |= value << ((perByte - 1 - x % perByte) * shape.bitsPerPixel);
      } else {
        for (int byte = 0; byte < shape.bitsPerPixel / 8; ++byte) {
          row[x * shape.bitsPerPixel / 8 + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
        }
      }
    }
  }
  auto format =
      std::make_shared<const PixelFormat>(shape.bitsPerPixel, shape.masks, shape.colorTable);
  return TBitmap(shape.width, shape.height, std::move(format), shape.rowOrder, std::move(rows));
}

// A 24-bit bitmap whose pixels have the given colours, rows top first.
inline TBitmap makeRgbBitmap(const std::vector<std::vector<TColor>>& rows) {
  // Needs at least one row, and no row shorter than the first, which sets the width.
  BitmapShape shape{static_cast<int>(rows.front().size()), static_cast<int>(rows.size())};
  return makeBitmap(shape, [&](int x, int y) {
    const TColor color = rows[y][x];
    return static_cast<std::uint32_t>(blueOf(color) | greenOf(color) << 8 | redOf(color) << 16);
  });
}

inline std::vector<std::vector<TColor>> pixelsOf(const TBitmap& bitmap) {
  std::vector<std::vector<TColor>> pixels(bitmap.height(), std::vector<TColor>(bitmap.width()));
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) pixels[y][x] = bitmap.pixel(x, y);
  }
  return pixels;
}
