#include "picture/icon_image.h"

#include <algorithm>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/dib_reader.h"
#include "picture/messages.h"
#include "picture/png_decoder.h"

namespace {

constexpr std::size_t kHeightOffset = 8;
constexpr std::size_t kImageSizeOffset = 20;

void set32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t byte = 0; byte < 4; ++byte)
    bytes[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

}  // namespace

std::optional<RgbaImage> decodeIconImage(const TIcon& icon) {
  const std::span<const std::uint8_t> bytes = icon.shownBytes();
  if (icon.shown.coding == IconImage::Coding::Png) return decodePng(bytes);
  std::uint32_t headerSize = 0;
  std::uint32_t colorsUsed = 0;
  try {
    ByteReader header(bytes);
    headerSize = header.u32();
    header.skip(28);
    colorsUsed = header.u32();
  } catch (const CommandError&) {
    return std::nullopt;
  }
  // The reader has checked the header, the table and the colour rows.
  const int width = icon.shown.width;
  const int height = icon.shown.height;
  const int depth = icon.shown.bitsPerPixel;
  const std::uint64_t entries = colorsUsed != 0 ? colorsUsed : depth <= 8 ? 1u << depth : 0;
  const std::uint64_t infoSize = headerSize + entries * 4;
  const std::uint64_t colorBytes = TBitmap::rowStride(static_cast<std::uint64_t>(width), depth) *
                                   static_cast<std::uint64_t>(height);
  if (infoSize + colorBytes > bytes.size()) return std::nullopt;

  // The header's height counts the colour rows and the mask rows; the
  // colours alone are a bitmap of half that height.
  std::vector<std::uint8_t> info(bytes.begin(),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(infoSize));
  set32(info, kHeightOffset, static_cast<std::uint32_t>(height));
  set32(info, kImageSizeOffset, 0);
  const auto colorRows =
      bytes.subspan(static_cast<std::size_t>(infoSize), static_cast<std::size_t>(colorBytes));
  const std::optional<TBitmap> colors = readDib(info, colorRows);
  if (!colors) return std::nullopt;

  bool hasAlpha = false;
  if (depth == 32) {
    for (std::size_t at = 3; at < colorRows.size() && !hasAlpha; at += 4)
      hasAlpha = colorRows[at] != 0;
  }
  RgbaImage image = rgbaFromBitmap(*colors, hasAlpha ? AlphaUse::Straight : AlphaUse::Opaque);
  if (hasAlpha) return image;

  // The AND mask: 1 bit a pixel, rows bottom first and padded to 4 bytes.
  // Rows the file lacks leave their pixels opaque.
  const std::size_t maskStride =
      static_cast<std::size_t>(TBitmap::rowStride(static_cast<std::uint64_t>(width), 1));
  const auto mask = bytes.subspan(static_cast<std::size_t>(infoSize + colorBytes));
  for (int y = 0; y < height; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(height - 1 - y) * maskStride;
    if (rowStart + maskStride > mask.size()) continue;
    const std::uint8_t* row = mask.data() + rowStart;
    for (int x = 0; x < width; ++x) {
      if ((row[x / 8] >> (7 - x % 8)) & 1) image.at(x, y)[3] = 0;
    }
  }
  return image;
}
