#include "picture/icon_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "picture/bmp_format.h"
#include "picture/byte_reader.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/png_decoder.h"

namespace {

constexpr std::uint16_t kIconType = 1;
constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The most bytes that checking one icon's PNG-coded images may read and
// decompress: the largest image allowed, at 16 bits for each of four
// channels, with room to spare for the compressed data and the row filters.
constexpr std::uint64_t kPngCheckBudget = 10 * picture_limits::kMaxEmbeddedImagePixels;

[[noreturn]] void notValid() { throw CommandError(std::string(kIconNotValid)); }

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The window draws an icon through a 32-bit image of its size.
bool fitsTheLimits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && picture_limits::fitsPictureLimits(width, height, 32);
}

// A PNG-coded image: the signature and a well-formed IHDR chunk first.
std::optional<IconImage> pngImage(const ByteSource& data) {
  constexpr std::size_t kHeadSize = 8 + 8 + 13;
  if (data.size() < kHeadSize) return std::nullopt;
  const std::vector<std::uint8_t> head = data.bytesAt(0, kHeadSize);
  const std::span<const std::uint8_t> bytes(head);
  if (!std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) return std::nullopt;
  const auto chunk = bytes.subspan(8);
  if (bigEndian32(chunk) != 13) return std::nullopt;
  if (!std::equal(chunk.begin() + 4, chunk.begin() + 8, "IHDR")) return std::nullopt;
  const std::uint32_t width = bigEndian32(chunk.subspan(8));
  const std::uint32_t height = bigEndian32(chunk.subspan(12));
  const int bitDepth = chunk[16];
  const int colorType = chunk[17];
  if (!fitsTheLimits(width, height)) return std::nullopt;
  int channels = 0;
  switch (colorType) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16)
    return std::nullopt;
  IconImage image;
  image.coding = IconImage::Coding::Png;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.bitsPerPixel = bitDepth * channels;
  return image;
}

// A BMP-coded image: a BITMAPINFOHEADER whose height covers the colour rows
// and the AND-mask rows, its colour table, and all its colour rows. A mask
// cut short is tolerated: what it lacks shows as opaque.
std::optional<IconImage> bmpImage(const ByteSource& data) {
  const std::optional<bmp_format::BitmapHeader> found = bmp_format::bitmapHeaderAt(data);
  if (!found) return std::nullopt;  // cut short, or no header has its size
  const bmp_format::BitmapHeader& header = *found;
  const int depth = header.bitsPerPixel;
  if (header.size < bmp_format::kInfoHeaderSize) return std::nullopt;
  if (header.planes != 1) return std::nullopt;
  if (!PixelFormat::isSupportedDepth(depth)) return std::nullopt;
  if (header.compression != bmp_format::Compression::Rgb) return std::nullopt;
  if (header.width <= 0 || header.height < 2) return std::nullopt;
  const std::uint64_t width = static_cast<std::uint64_t>(header.width);
  const std::uint64_t height = static_cast<std::uint64_t>(header.height) / 2;
  if (!fitsTheLimits(width, height)) return std::nullopt;
  const std::uint64_t colorRows = TBitmap::rowStride(width, depth) * height;
  if (bmp_format::bitmapInfoSize(header) + colorRows > data.size()) return std::nullopt;
  IconImage image;
  image.coding = IconImage::Coding::Bmp;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.bitsPerPixel = depth;
  return image;
}

bool showsMore(const IconImage& candidate, const IconImage& best) {
  const auto area = [](const IconImage& image) { return std::int64_t{image.width} * image.height; };
  if (area(candidate) != area(best)) return area(candidate) > area(best);
  return candidate.bitsPerPixel > best.bitsPerPixel;
}

// The directory, and the header of each image it lists: every image's
// bytes are read only where a PNG-coded one must be checked, which
// `pngSound` does, taking from the budget.
using PngCheck = bool (*)(const ByteSource& source, const IconImage& image, std::uint64_t& budget);

TIcon iconFrom(const ByteSource& source, PngCheck pngSound) {
  if (source.size() < kDirectoryHeaderSize) notValid();
  const std::vector<std::uint8_t> header = source.bytesAt(0, kDirectoryHeaderSize);
  ByteReader directoryHeader(header);
  // ICONDIR: reserved 0, type 1 (icon), then the number of images.
  if (directoryHeader.u16() != 0) notValid();
  if (directoryHeader.u16() != kIconType) notValid();
  const std::uint16_t count = directoryHeader.u16();
  if (count == 0) notValid();
  const std::uint64_t directorySize = std::uint64_t{count} * kDirectoryEntrySize;
  if (kDirectoryHeaderSize + directorySize > source.size()) notValid();
  const std::vector<std::uint8_t> entries = source.bytesAt(kDirectoryHeaderSize, directorySize);
  ByteReader directory(entries);

  std::vector<IconImage> images;
  for (int index = 0; index < count; ++index) {
    // ICONDIRENTRY: width, height, colour count, reserved, planes, bit
    // count (all as the image itself says better), bytes, offset.
    directory.skip(8);
    const std::uint64_t size = directory.u32();
    const std::uint64_t offset = directory.u32();
    if (offset + size > source.size()) continue;
    const ByteRange data(source, offset, size);
    std::optional<IconImage> image = pngImage(data);
    if (!image) image = bmpImage(data);
    if (!image) continue;
    image->index = index;
    image->offset = static_cast<std::size_t>(offset);
    image->size = static_cast<std::size_t>(size);
    images.push_back(*image);
  }

  // A PNG-coded image is only known to be sound once its rows decompress, so
  // the images are checked in the order they would be shown, and the first
  // sound one is. The checks share one budget: whatever the directory
  // claims, they decompress no more than the largest image may hold.
  std::stable_sort(images.begin(), images.end(), showsMore);
  std::uint64_t pngBudget = kPngCheckBudget;
  const auto sound = std::find_if(images.begin(), images.end(), [&](const IconImage& image) {
    return image.coding != IconImage::Coding::Png || pngSound(source, image, pngBudget);
  });
  if (sound == images.end()) notValid();
  const IconImage& shown = *sound;

  TIcon icon;
  icon.width = shown.width;
  icon.height = shown.height;
  icon.shown = shown;
  icon.imageCount = count;
  return icon;
}

}  // namespace

TIcon readIcon(std::shared_ptr<const std::vector<std::uint8_t>> file) {
  const std::span<const std::uint8_t> bytes(*file);
  const MemoryByteSource source(bytes);
  TIcon icon =
      iconFrom(source, [](const ByteSource& whole, const IconImage& image, std::uint64_t& budget) {
        // The file is in memory: its image is checked where it lies.
        const auto& memory = static_cast<const MemoryByteSource&>(whole);
        return checkPng(memory.bytes().subspan(image.offset, image.size), budget);
      });
  icon.bytes = std::move(file);
  return icon;
}

TIcon describeIcon(const ByteSource& file) {
  if (file.size() > picture_limits::kMaxWholeFileBytes) notValid();
  return iconFrom(file, [](const ByteSource& whole, const IconImage& image, std::uint64_t& budget) {
    // An image larger than what is left fails its check unread.
    if (image.size > budget) return false;
    return checkPng(whole.bytesAt(image.offset, image.size), budget);
  });
}
