#include "picture/metafile/image_budget.h"

#include <bit>

#include "picture/dib_reader.h"

namespace {

// Every one of a channel's 256 levels has the value it is stored as; a
// channel of up to 16 bits also has the level of every value it can hold.
std::uint64_t channelEntries(std::uint32_t mask) {
  if (mask == 0) return 0;
  const std::uint64_t largest = mask >> std::countr_zero(mask);
  return 256 + (largest <= 0xFFFF ? largest + 1 : 0);
}

std::uint64_t channelEntries(const ColorMasks& masks) {
  return channelEntries(masks.red) + channelEntries(masks.green) + channelEntries(masks.blue);
}

}  // namespace

std::uint64_t formatTableEntries(const PixelFormat& format) {
  switch (format.layout()) {
    case PixelFormat::Layout::Indexed1:
    case PixelFormat::Layout::Indexed4:
    case PixelFormat::Layout::Indexed8:
      // The palette keeps 256 colours and looks up the index that each of
      // them is written back as.
      return 2 * 256;
    case PixelFormat::Layout::Masked16:
      // Whole 16-bit values decode through a table of 65,536 colours.
      return 0x10000 + channelEntries(format.effectiveMasks());
    case PixelFormat::Layout::Rgb32:
    case PixelFormat::Layout::Masked32:
      return channelEntries(format.effectiveMasks());
    case PixelFormat::Layout::Rgb24:
      return 0;
  }
  return 0;
}

std::optional<TBitmap> ImageBudget::read(std::span<const std::uint8_t> info,
                                         std::span<const std::uint8_t> bits) {
  if (!allows(info)) return std::nullopt;
  return charged(readDib(info, bits));
}

std::optional<TBitmap> ImageBudget::readPacked(std::span<const std::uint8_t> dib) {
  if (!allows(dib)) return std::nullopt;
  return charged(readPackedDib(dib));
}

bool ImageBudget::allows(std::span<const std::uint8_t> info) {
  const std::optional<std::uint64_t> pixels = dibPixelCount(info);
  if (m_left == 0 || !pixels || *pixels > m_left) return false;
  m_left -= *pixels;
  return true;
}

// The tables are made by then; a bitmap whose tables take more than is
// left is still drawn, and the next finds nothing left.
std::optional<TBitmap> ImageBudget::charged(std::optional<TBitmap> bitmap) {
  if (bitmap) m_left -= std::min(m_left, formatTableEntries(bitmap->format()));
  return bitmap;
}
