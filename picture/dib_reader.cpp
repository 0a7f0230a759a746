/*
 * Turns bitmaps stored without a file header into a TBitmap, and a TBitmap into RGBA pixels. The
 * overloads that get only bytes parse the header first, then pass through the readDib that takes a
 * header, which checks the size before decoding and turns read failures into an empty result.
 * rgbaFromBitmap is a separate later step that takes colours from the bitmap's pixel reader and
 * alpha from its raw rows.
 */
#include "picture/dib_reader.h"

#include <algorithm>
#include <cstdlib>

#include "picture/bmp_reader.h"
#include "picture/byte_source.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/short_read.h"

namespace {

using bmp_format::BitmapHeader;

std::uint64_t widthOf(const BitmapHeader& header) {
  return static_cast<std::uint64_t>(std::abs(header.width));
}
std::uint64_t heightOf(const BitmapHeader& header) {
  return static_cast<std::uint64_t>(std::abs(header.height));
}

}  // namespace

std::optional<TBitmap> readDib(const BitmapHeader& header, std::span<const std::uint8_t> info,
                               std::span<const std::uint8_t> bits) {
  const std::uint64_t width = widthOf(header);
  const std::uint64_t height = heightOf(header);
  // Each side is checked as well as the product, because a bitmap with one side 0 has a product of
  // 0 however long the other side is.
  if (width > picture_limits::kMaxEmbeddedImagePixels ||
      height > picture_limits::kMaxEmbeddedImagePixels ||
      width * height > picture_limits::kMaxEmbeddedImagePixels)
    return std::nullopt;
  try {
    return readDibBitmap(header, info, bits);
  } catch (const ShortRead&) {
    return std::nullopt;
  } catch (const CommandError&) {
    return std::nullopt;
  }
}

std::optional<TBitmap> readDib(std::span<const std::uint8_t> info,
                               std::span<const std::uint8_t> bits) {
  const std::optional<BitmapHeader> header = bmp_format::bitmapHeaderAt(info);
  if (!header) return std::nullopt;
  return readDib(*header, info, bits);
}

std::optional<TBitmap> readPackedDib(std::span<const std::uint8_t> dib) {
  const std::optional<BitmapHeader> header = bmp_format::bitmapHeaderAt(dib);
  if (!header) return std::nullopt;
  // Where the info ends is known only from the table it claims, which
  // must be one that can be held.
  if (bmp_format::colorTableEntries(*header) > picture_limits::kMaxColorTableEntries)
    return std::nullopt;
  const std::uint64_t infoSize = bmp_format::bitmapInfoSize(*header);
  // At least one pixel byte must follow the info: with an info size of 1064, a block of 1064 bytes
  // is refused. This also keeps the split below inside the block.
  if (infoSize >= dib.size()) return std::nullopt;
  const auto split = static_cast<std::size_t>(infoSize);
  return readDib(*header, dib.first(split), dib.subspan(split));
}

std::optional<std::uint64_t> dibPixelCount(std::span<const std::uint8_t> info) {
  const std::optional<BitmapHeader> header = bmp_format::bitmapHeaderAt(info);
  if (!header) return std::nullopt;
  // No limit is applied here, so the count can be larger than readDib accepts.
  return widthOf(*header) * heightOf(*header);
}

RgbaImage rgbaFromBitmap(const TBitmap& bitmap, AlphaUse alpha) {
  RgbaImage image(bitmap.width(), bitmap.height());
  // Only plain 32-bit rows carry a fourth byte as the file wrote it; other
  // layouts, and those decoded from compressed data, have no alpha.
  const BitmapFileFields& file = bitmap.fileFields();
  const bool alphaBytes =
      alpha != AlphaUse::Opaque && file.bitsPerPixel == 32 &&
      file.compression == static_cast<std::uint32_t>(bmp_format::Compression::Rgb) &&
      !bitmap.format().masks() && bitmap.format().layout() == PixelFormat::Layout::Rgb32;
  bitmap.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* stored = bitmap.row(y);
      for (int x = 0; x < image.width; ++x) {
        const TColor color = pixels.read(x, y);
        std::uint8_t* out = image.at(x, y);
        out[0] = redOf(color);
        out[1] = greenOf(color);
        out[2] = blueOf(color);
        // The stored pixel is blue, green, red, then this byte, so pixel 2 has it at index 11.
        out[3] = alphaBytes ? stored[4 * x + 3] : 255;
        if (alpha == AlphaUse::Premultiplied && alphaBytes) {
          const int coverage = out[3];
          for (int channel = 0; channel < 3; ++channel) {
            // Divides the coverage back out, rounding to nearest: 64 at coverage 128 gives (16320
            // + 64) / 128 = 128. A channel above its coverage would pass 255 and is capped;
            // coverage 0 has no colour to recover and must not reach the division.
            out[channel] = coverage == 0
                               ? 0
                               : static_cast<std::uint8_t>(
                                     std::min(255, (out[channel] * 255 + coverage / 2) / coverage));
          }
        }
      }
    }
  });
  return image;
}
