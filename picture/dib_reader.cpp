#include "picture/dib_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "picture/bmp_reader.h"
#include "picture/byte_reader.h"
#include "picture/limits.h"
#include "picture/messages.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kHeaderWithMasks = 52;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value);
  put16(out, value >> 16);
}

// The fields of a bitmap header that say how long the info is and how many
// pixels it claims. Fields a short OS/2 header leaves out are 0.
struct InfoFields {
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colorsUsed = 0;
};

std::optional<InfoFields> readInfoFields(std::span<const std::uint8_t> info) {
  try {
    InfoFields fields;
    ByteReader header(info);
    fields.headerSize = header.u32();
    if (fields.headerSize == kCoreHeaderSize) {
      fields.width = header.u16();
      fields.height = header.u16();
      header.skip(2);
      fields.bitsPerPixel = header.u16();
      return fields;
    }
    if (fields.headerSize < 16 || fields.headerSize > info.size()) return std::nullopt;
    std::array<std::uint8_t, 40> padded{};
    const auto present = info.first(std::min<std::size_t>(fields.headerSize, padded.size()));
    std::copy(present.begin(), present.end(), padded.begin());
    ByteReader padding(padded);
    padding.skip(4);
    fields.width = padding.i32();
    fields.height = padding.i32();
    padding.skip(2);
    fields.bitsPerPixel = padding.u16();
    fields.compression = padding.u32();
    padding.skip(12);
    fields.colorsUsed = padding.u32();
    return fields;
  } catch (const CommandError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<TBitmap> readDib(std::span<const std::uint8_t> info,
                               std::span<const std::uint8_t> bits) {
  const std::optional<InfoFields> fields = readInfoFields(info);
  if (!fields) return std::nullopt;
  const std::uint64_t width = static_cast<std::uint64_t>(std::abs(fields->width));
  const std::uint64_t height = static_cast<std::uint64_t>(std::abs(fields->height));
  if (width > picture_limits::kMaxEmbeddedImagePixels ||
      height > picture_limits::kMaxEmbeddedImagePixels ||
      width * height > picture_limits::kMaxEmbeddedImagePixels)
    return std::nullopt;

  // BITMAPFILEHEADER in front, its bfOffBits right after the info.
  std::vector<std::uint8_t> file;
  file.reserve(kFileHeaderSize + info.size() + bits.size());
  file.push_back('B');
  file.push_back('M');
  put32(file, static_cast<std::uint32_t>(kFileHeaderSize + info.size() + bits.size()));
  put32(file, 0);
  put32(file, static_cast<std::uint32_t>(kFileHeaderSize + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), bits.begin(), bits.end());
  try {
    TBitmap bitmap = readBmp(std::span<const std::uint8_t>(file));
    if (bitmap.width() == 0) return std::nullopt;
    return bitmap;
  } catch (const CommandError&) {
    return std::nullopt;
  }
}

std::optional<TBitmap> readPackedDib(std::span<const std::uint8_t> dib) {
  const std::optional<InfoFields> fields = readInfoFields(dib);
  if (!fields) return std::nullopt;
  // The masks follow a header too short to hold them; the colour table
  // comes next: biClrUsed entries, or the depth's full table.
  const bool core = fields->headerSize == kCoreHeaderSize;
  std::uint64_t infoSize = fields->headerSize;
  if (fields->headerSize < kHeaderWithMasks && fields->compression == kBiBitFields) infoSize += 12;
  if (fields->headerSize < kHeaderWithMasks && fields->compression == kBiAlphaBitFields)
    infoSize += 16;
  const std::uint64_t fullTable =
      fields->bitsPerPixel <= 8 ? std::uint64_t{1} << fields->bitsPerPixel : 0;
  const std::uint64_t entries = core || fields->colorsUsed == 0 ? fullTable : fields->colorsUsed;
  if (entries > picture_limits::kMaxColorTableEntries) return std::nullopt;
  infoSize += entries * (core ? 3 : 4);
  if (infoSize >= dib.size()) return std::nullopt;
  const auto split = static_cast<std::size_t>(infoSize);
  return readDib(dib.first(split), dib.subspan(split));
}

std::optional<std::uint64_t> dibPixelCount(std::span<const std::uint8_t> info) {
  const std::optional<InfoFields> fields = readInfoFields(info);
  if (!fields) return std::nullopt;
  return static_cast<std::uint64_t>(std::abs(fields->width)) *
         static_cast<std::uint64_t>(std::abs(fields->height));
}

RgbaImage rgbaFromBitmap(const TBitmap& bitmap, AlphaUse alpha) {
  RgbaImage image(bitmap.width(), bitmap.height());
  // Only plain 32-bit rows carry a fourth byte as the file wrote it; other
  // layouts, and those decoded from compressed data, have no alpha.
  const BitmapFileFields& file = bitmap.fileFields();
  const bool alphaBytes = alpha != AlphaUse::Opaque && file.bitsPerPixel == 32 &&
                          file.compression == kBiRgb && !bitmap.format().masks() &&
                          bitmap.format().layout() == PixelFormat::Layout::Rgb32;
  bitmap.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* stored = bitmap.row(y);
      for (int x = 0; x < image.width; ++x) {
        const TColor color = pixels.read(x, y);
        std::uint8_t* out = image.at(x, y);
        out[0] = redOf(color);
        out[1] = greenOf(color);
        out[2] = blueOf(color);
        out[3] = alphaBytes ? stored[4 * x + 3] : 255;
        if (alpha == AlphaUse::Premultiplied && alphaBytes) {
          const int coverage = out[3];
          for (int channel = 0; channel < 3; ++channel) {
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
