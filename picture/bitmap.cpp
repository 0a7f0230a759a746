/*
 * Holds a bitmap as a pixel format plus one block of rows that copies may share. The constructor
 * checks the size against the rows, and pixel reads and writes go through accessors that work in
 * the bitmap's own format. Before shared rows change, prepareForWrite gives this bitmap a block of
 * its own.
 */
#include "picture/bitmap.h"

#include <bit>
#include <cstring>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little,
              "pixel rows are stored little-endian, as in the file");

namespace {

std::shared_ptr<const PixelFormat> displayFormat() {
  // Built once, on the first call; default and blank bitmaps then share this one object.
  static const auto format = std::make_shared<const PixelFormat>(
      TBitmap::kDisplayBitsPerPixel, std::nullopt, std::vector<TColor>{});
  return format;
}

}  // namespace

TBitmap::TBitmap() : m_format(displayFormat()), m_rows(std::make_shared<PixelRows>()) {}

TBitmap TBitmap::blank(int width, int height) {
  const std::uint64_t bytes =
      rowStride(width, kDisplayBitsPerPixel) * static_cast<std::uint64_t>(height);
  // White, with the unused fourth byte 0 as a file would have it.
  PixelRows rows(bytes);
  for (std::size_t offset = 0; offset < rows.size(); offset += 4) {
    rows[offset] = rows[offset + 1] = rows[offset + 2] = 0xFF;
  }
  return TBitmap(width, height, displayFormat(), RowOrder::BottomUp, std::move(rows));
}

std::uint64_t TBitmap::rowStride(std::uint64_t width, int bitsPerPixel) {
  // A negative int from blank arrives here as a huge value and gives 0, so no rows are allocated
  // and the constructor rejects the width.
  if (width > 0xFFFFFFFFu) return 0;
  // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 4 units, or 16
  // bytes.
  return (width * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

TBitmap::TBitmap(int width, int height, std::shared_ptr<const PixelFormat> format, RowOrder order,
                 PixelRows rows)
    : m_width(width),
      m_height(height),
      m_format(std::move(format)),
      m_rowOrder(order),
      m_rows(std::make_shared<PixelRows>(std::move(rows))) {
  if (width < 0 || height < 0 || (width == 0) != (height == 0)) {
    throw std::invalid_argument("bitmap size must be 0 x 0 or positive");
  }
  // Reads m_format, since the format parameter has already been moved from.
  m_stride = static_cast<std::size_t>(
      rowStride(static_cast<std::uint64_t>(width), m_format->bitsPerPixel()));
  if (m_rows->size() != m_stride * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("bitmap rows do not match its size");
  }
}

TColor TBitmap::pixel(int x, int y) const {
  return withPixelReader([&](const auto& pixels) { return pixels.read(x, y); });
}

void TBitmap::setPixel(int x, int y, TColor color) {
  withPixelAccess([&](auto& access) { access.write(x, y, color); });
}

void TBitmap::setPixel(int x, int y, TColor color, const SystemColors& colors) {
  setPixel(x, y, colors.resolve(color));
}

void TBitmap::prepareForWrite(const ByteCopy* copy) {
  // A sole owner writes in place; otherwise the other holders keep the old rows unchanged.
  if (m_rows.use_count() > 1) {
    // Made without initialising its elements and filled in one copy: a
    // vector's own copy would store them one by one.
    auto own = std::make_shared<PixelRows>(
        m_rows->size(), PixelAllocator<std::uint8_t>(pixel_memory::Contents::Unset));
    if (copy != nullptr && !own->empty()) {
      (*copy)(own->data(), m_rows->data(), own->size());
    } else if (!own->empty()) {
      std::memcpy(own->data(), m_rows->data(), own->size());
    }
    m_rows = std::move(own);
  }
  // Dropped even when nothing was copied, as the rows are about to differ from it.
  m_encodedFile.reset();
}
