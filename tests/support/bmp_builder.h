#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/pixel_format.h"

// Writes BMP files byte by byte for tests: a file header, any header kind,
// masks, a colour table, then rows or run-length bytes. Every field can be
// set to a wrong value, so a test shows exactly the bytes that matter.
struct BmpBuilder {
  // The header to write: 12 (core), 16 and 64 (OS/2 2.x), 40, 52, 56, 108,
  // 124, or any other size (the info fields, then zeros).
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: top row first
  std::uint16_t planes = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::optional<std::uint32_t> imageSize;  // default: the pixel bytes written
  std::int32_t xPixelsPerMeter = 0;
  std::int32_t yPixelsPerMeter = 0;
  std::optional<std::uint32_t> colorsUsed;  // default: the table's entries (0 for a core header)
  std::uint32_t colorsImportant = 0;
  // Written after a header shorter than 52 bytes, inside a longer one.
  std::optional<ColorMasks> masks;
  std::vector<TColor> colorTable;
  std::vector<std::uint8_t> pixels;          // rows or run-length data, as stored
  std::optional<std::uint32_t> pixelOffset;  // default: right after the table
  std::optional<std::uint32_t> fileSize;     // default: the bytes written
  std::string signature = "BM";

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    out.insert(out.end(), signature.begin(), signature.end());
    put32(out, 0);  // bfSize, set below
    put32(out, 0);
    put32(out, 0);  // bfOffBits, set below
    const std::size_t headerStart = out.size();
    put32(out, headerSize);
    if (headerSize == 12) {
      put16(out, static_cast<std::uint16_t>(width));
      put16(out, static_cast<std::uint16_t>(height));
      put16(out, planes);
      put16(out, bitsPerPixel);
    } else {
      put32(out, static_cast<std::uint32_t>(width));
      put32(out, static_cast<std::uint32_t>(height));
      put16(out, planes);
      put16(out, bitsPerPixel);
      put32(out, compression);
      put32(out, imageSize.value_or(static_cast<std::uint32_t>(pixels.size())));
      put32(out, static_cast<std::uint32_t>(xPixelsPerMeter));
      put32(out, static_cast<std::uint32_t>(yPixelsPerMeter));
      put32(out, colorsUsed.value_or(static_cast<std::uint32_t>(colorTable.size())));
      put32(out, colorsImportant);
      if (headerSize >= 52 && masks) {
        put32(out, masks->red);
        put32(out, masks->green);
        put32(out, masks->blue);
      }
      // Shorter headers are cut, longer ones padded with zeros.
      out.resize(headerStart + headerSize, 0);
      if (headerSize < 52 && masks) {
        put32(out, masks->red);
        put32(out, masks->green);
        put32(out, masks->blue);
      }
    }
    for (TColor color : colorTable) {
      out.push_back(blueOf(color));
      out.push_back(greenOf(color));
      out.push_back(redOf(color));
      if (headerSize != 12) out.push_back(0);
    }
    const auto offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), pixels.begin(), pixels.end());
    set32(out, 2, fileSize.value_or(static_cast<std::uint32_t>(out.size())));
    set32(out, 10, pixelOffset.value_or(offset));
    return out;
  }

  static void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  static void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value);
    put16(out, value >> 16);
  }
  static void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte)
      out[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
  }
};

// Stored rows, each padded to 4 bytes with zeros: `row(y)` gives the bytes
// of stored row y.
template <class RowBytes>
std::vector<std::uint8_t> paddedRows(int height, RowBytes&& row) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const std::vector<std::uint8_t> bytes = row(y);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}
