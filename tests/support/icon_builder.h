#pragma once

// Icon files made in code: BMP-coded and PNG-coded images and the icon
// directory that holds them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/bmp_builder.h"
#include "tests/support/png_builder.h"

namespace icon_builder {

using Bytes = std::vector<std::uint8_t>;

// A BMP-coded icon image: BITMAPINFOHEADER with the doubled height and
// biClrUsed counting the table given, the colour table, the colour rows and
// the AND-mask rows, each bottom row first and each padded to 4 bytes by the
// caller.
inline Bytes bmpImageOf(int width, int height, std::uint16_t depth,
                        const std::vector<std::uint32_t>& colorTable, const Bytes& colorRows,
                        const Bytes& maskRows) {
  Bytes out;
  BmpBuilder::put32(out, 40);
  BmpBuilder::put32(out, static_cast<std::uint32_t>(width));
  BmpBuilder::put32(out, static_cast<std::uint32_t>(2 * height));
  BmpBuilder::put16(out, 1);
  BmpBuilder::put16(out, depth);
  out.resize(32, 0);
  BmpBuilder::put32(out, static_cast<std::uint32_t>(colorTable.size()));  // biClrUsed
  out.resize(40, 0);
  for (std::uint32_t entry : colorTable) BmpBuilder::put32(out, entry);  // 0x00RRGGBB
  out.insert(out.end(), colorRows.begin(), colorRows.end());
  out.insert(out.end(), maskRows.begin(), maskRows.end());
  return out;
}

// A BMP-coded image whose table (a full one at 8 bits and below) and rows
// are filler: for tests of which image an icon shows, not of its pixels.
inline Bytes bmpImage(int width, int height, std::uint16_t depth, std::uint16_t planes = 1) {
  Bytes out;
  BmpBuilder::put32(out, 40);
  BmpBuilder::put32(out, static_cast<std::uint32_t>(width));
  BmpBuilder::put32(out, static_cast<std::uint32_t>(2 * height));
  BmpBuilder::put16(out, planes);
  BmpBuilder::put16(out, depth);
  out.resize(40, 0);
  if (depth <= 8) out.resize(out.size() + 4 * (std::size_t{1} << depth), 0x40);
  const std::size_t colorRow = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
  const std::size_t maskRow = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  out.resize(out.size() + (colorRow + maskRow) * height, 0x11);
  return out;
}

// A PNG-coded icon image: a sound PNG file of that size and kind, its rows
// all zeros, unless it claims more than a test should make.
inline Bytes pngImage(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 8,
                      std::uint8_t colorType = 6) {
  PngBuilder png;
  png.width = width;
  png.height = height;
  png.depth = bitDepth;
  png.colorType = colorType;
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  if (std::uint64_t{width} * height <= 1 << 16)
    png.rows = PngBuilder::blankRows(width, height, bitDepth * channels);
  if (colorType == 3) png.chunksBeforeData = {PngBuilder::chunk("PLTE", {0, 0, 0})};
  return png.bytes();
}

// The same at 8-bit RGBA with the filter of one row (the last unless said)
// unknown, as a damaged file has it; the rest of the file is sound.
inline Bytes damagedPngImage(std::uint32_t width, std::uint32_t height,
                             std::optional<std::uint32_t> damagedRow = std::nullopt) {
  PngBuilder png;
  png.width = width;
  png.height = height;
  png.rows = PngBuilder::blankRows(width, height, 32);
  png.rows[damagedRow.value_or(height - 1) * (1 + 4 * width)] = 5;
  return png.bytes();
}

// A PNG-coded image of one opaque colour at 8-bit RGBA.
inline Bytes filledPngImage(std::uint32_t width, std::uint32_t height, std::uint8_t red,
                            std::uint8_t green, std::uint8_t blue) {
  PngBuilder png;
  png.width = width;
  png.height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    png.rows.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < width; ++x)
      png.rows.insert(png.rows.end(), {red, green, blue, 255});
  }
  return png.bytes();
}

// The icon file: ICONDIR, an ICONDIRENTRY for each image, the images.
struct IconFile {
  std::uint16_t reserved = 0;
  std::uint16_t type = 1;
  std::vector<Bytes> images;
  // Entries whose stored size or offset is changed, so that they lie.
  std::vector<std::uint32_t> sizeOverrides;
  std::vector<std::uint32_t> offsetOverrides;

  Bytes bytes() const {
    Bytes out;
    BmpBuilder::put16(out, reserved);
    BmpBuilder::put16(out, type);
    BmpBuilder::put16(out, static_cast<std::uint16_t>(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t index = 0; index < images.size(); ++index) {
      out.insert(out.end(), {0, 0, 0, 0, 1, 0, 0, 0});  // sizes in the image itself
      const auto size = index < sizeOverrides.size()
                            ? sizeOverrides[index]
                            : static_cast<std::uint32_t>(images[index].size());
      BmpBuilder::put32(out, size);
      BmpBuilder::put32(out, index < offsetOverrides.size() ? offsetOverrides[index]
                                                            : static_cast<std::uint32_t>(offset));
      offset += images[index].size();
    }
    for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
  }
};

}  // namespace icon_builder
