#include "picture/icon_image.h"

#include <algorithm>
#include <vector>

#include "picture/bmp_format.h"
#include "picture/dib_reader.h"
#include "picture/messages.h"
#include "picture/png_decoder.h"

std::optional<RgbaImage> decodeIconImage(const TIcon& icon) {
  const std::span<const std::uint8_t> bytes = icon.shownBytes();
  if (icon.shown.coding == IconImage::Coding::Png) return decodePng(bytes);
  std::optional<bmp_format::BitmapHeader> found = bmp_format::bitmapHeaderAt(bytes);
  if (!found) return std::nullopt;
  bmp_format::BitmapHeader& header = *found;
  // The reader has checked the header, the table and the colour rows.
  const int width = icon.shown.width;
  const int height = icon.shown.height;
  const int depth = icon.shown.bitsPerPixel;
  const std::uint64_t infoSize = bmp_format::bitmapInfoSize(header);
  const std::uint64_t colorBytes = TBitmap::rowStride(static_cast<std::uint64_t>(width), depth) *
                                   static_cast<std::uint64_t>(height);
  if (infoSize + colorBytes > bytes.size()) return std::nullopt;

  // The header's height counts the colour rows and the mask rows; the
  // colours alone are a bitmap of half that height, whose size the header's
  // biSizeImage does not give.
  header.height = height;
  header.imageSize = 0;
  const auto info = bytes.first(static_cast<std::size_t>(infoSize));
  const auto colorRows =
      bytes.subspan(static_cast<std::size_t>(infoSize), static_cast<std::size_t>(colorBytes));
  const std::optional<TBitmap> colors = readDib(header, info, colorRows);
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
