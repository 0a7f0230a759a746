#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "picture/bmp_format.h"
#include "picture/color.h"
#include "picture/pixel_codec.h"
#include "picture/pixel_format.h"
#include "picture/pixel_rows.h"
#include "picture/system_colors.h"

// Copies `bytes` bytes to `to` from `from` (which do not overlap), perhaps in
// parts at the same time on several threads.
using ByteCopy = std::function<void(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes)>;

// What a bitmap keeps of the BMP file it was read from, beyond its pixels, so
// that saving writes the file's own choices back. A bitmap made in memory
// has the defaults: a 40-byte info header, no compression, no resolution.
struct BitmapFileFields {
  std::uint32_t headerSize = bmp_format::kInfoHeaderSize;  // biSize as read
  std::uint32_t compression = 0;                           // biCompression as read
  int bitsPerPixel = 0;                                    // biBitCount as read; 0 for none
  std::int32_t xPixelsPerMeter = 0;                        // biXPelsPerMeter
  std::int32_t yPixelsPerMeter = 0;                        // biYPelsPerMeter
  std::uint32_t colorsImportant = 0;                       // biClrImportant

  bool coreHeader() const { return headerSize == bmp_format::kCoreHeaderSize; }
  friend bool operator==(const BitmapFileFields&, const BitmapFileFields&) = default;
};

// An editable picture, holding its pixel rows as a BMP file holds them: the
// file's depth, masks, colour table and row order, each row padded to 4 bytes.
// Copies share their rows until one of them is written to.
class TBitmap {
 public:
  // The display's depth, for new blank bitmaps and decoded run-length files.
  static constexpr int kDisplayBitsPerPixel = 32;

  // 0 x 0 pixels: nothing to read, nothing to write.
  TBitmap();
  // White, in the display's depth, without masks or colour table.
  static TBitmap blank(int width, int height);
  // Bytes of one stored row, or 0 when the row would not fit in memory.
  static std::uint64_t rowStride(std::uint64_t width, int bitsPerPixel);

  // `rows` must hold rowStride(width, depth) * height bytes, in `order`.
  TBitmap(int width, int height, std::shared_ptr<const PixelFormat> format, RowOrder order,
          PixelRows rows);

  int width() const { return m_width; }
  int height() const { return m_height; }
  int bitsPerPixel() const { return m_format->bitsPerPixel(); }
  const PixelFormat& format() const { return *m_format; }
  RowOrder rowOrder() const { return m_rowOrder; }
  std::size_t stride() const { return m_stride; }
  std::span<const std::uint8_t> rows() const { return *m_rows; }
  // Pixel row y, counted from the top whatever the row order.
  const std::uint8_t* row(int y) const { return m_rows->data() + storageOffset(y); }

  // The RGB of (x, y), or kNoColor outside the picture.
  TColor pixel(int x, int y) const;
  // Stores the nearest colour the depth can hold; negative colours are
  // system-colour references, resolved now in `colors` (the default table
  // when none is given). Outside the picture: ignored.
  void setPixel(int x, int y, TColor color);
  void setPixel(int x, int y, TColor color, const SystemColors& colors);

  // The bytes of the run-length-encoded file this bitmap was read from, kept
  // so that saving before any edit writes the file unchanged. Null otherwise.
  const std::shared_ptr<const std::vector<std::uint8_t>>& encodedFile() const {
    return m_encodedFile;
  }
  void setEncodedFile(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    m_encodedFile = std::move(bytes);
  }

  const BitmapFileFields& fileFields() const { return m_fileFields; }
  void setFileFields(const BitmapFileFields& fields) { m_fileFields = fields; }

  bool sharesRowsWith(const TBitmap& other) const { return m_rows == other.m_rows; }

  // Calls visitor(access) with a PixelAccess for this bitmap's layout, so
  // that a whole effect compiles once per layout with the same edge rules.
  template <class Visitor>
  decltype(auto) withPixelAccess(Visitor&& visitor);
  // The same for reading alone, through a PixelReader: it never copies rows
  // nor forgets the encoded file, and may read a bitmap it cannot change.
  template <class Visitor>
  decltype(auto) withPixelReader(Visitor&& visitor) const;

 private:
  template <class Codec>
  friend class PixelAccess;
  template <class Codec>
  friend class PixelReader;

  std::ptrdiff_t storageOffset(int y) const {
    const int storedRow = m_rowOrder == RowOrder::TopDown ? y : m_height - 1 - y;
    return static_cast<std::ptrdiff_t>(storedRow) * static_cast<std::ptrdiff_t>(m_stride);
  }
  // Where the top row starts in the rows, and how far on the next one down
  // starts: what the pixel doors walk the rows by.
  std::ptrdiff_t topRowOffset() const { return m_height == 0 ? 0 : storageOffset(0); }
  std::ptrdiff_t rowStep() const {
    const auto stride = static_cast<std::ptrdiff_t>(m_stride);
    return m_rowOrder == RowOrder::TopDown ? stride : -stride;
  }
  // Gives this bitmap rows of its own and forgets the encoded file: called
  // before the first pixel is stored. `copy` copies shared rows, when given.
  void prepareForWrite(const ByteCopy* copy = nullptr);

  int m_width = 0;
  int m_height = 0;
  std::shared_ptr<const PixelFormat> m_format;
  RowOrder m_rowOrder = RowOrder::BottomUp;
  std::size_t m_stride = 0;
  std::shared_ptr<PixelRows> m_rows;
  std::shared_ptr<const std::vector<std::uint8_t>> m_encodedFile;
  BitmapFileFields m_fileFields;
};

// Whether (x, y) lies in a picture of that size: a negative coordinate
// compares as a very large one.
inline bool insidePicture(int x, int y, int width, int height) {
  return static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(height);
}

// Pixel reads and writes with the bitmap's edge rules, for one layout. Rows
// are copied (if shared) only when the first pixel is written. It keeps its
// own copies of sizes and row pointers, so that a loop holding it by value can
// keep them in registers across byte stores.
template <class Codec>
class PixelAccess {
 public:
  PixelAccess(TBitmap& bitmap, Codec codec)
      : m_bitmap(&bitmap), m_codec(codec), m_width(bitmap.m_width), m_height(bitmap.m_height) {
    locateRows();
  }

  int width() const { return m_width; }
  int height() const { return m_height; }

  bool contains(int x, int y) const { return insidePicture(x, y, m_width, m_height); }
  TColor read(int x, int y) const {
    if (!contains(x, y)) return kNoColor;
    return m_codec.read(rowAt(y), x);
  }
  // A system-colour reference that the caller has not resolved in a table
  // of its own draws as the default table has it; the no-colour value that
  // a read outside gives draws black.
  void write(int x, int y, TColor color) {
    if (!contains(x, y)) return;
    prepareWrites();
    if (isSystemColor(color)) color = SystemColors::standard().rgb(color & 0xFF);
    m_codec.write(rowAt(y), x, color);
  }

  // Calls visit(x, read(x, y)) for x = firstX ... width() - 1, in the order
  // the pixels lie in memory; row y must lie inside.
  template <class Visit>
  void readRow(int y, int firstX, Visit&& visit) const {
    const std::uint8_t* row = rowAt(y);
    for (int x = firstX; x < m_width; ++x) visit(x, m_codec.read(row, x));
  }

  // Gives the bitmap rows of its own now rather than at the first write, for
  // a loop that is certain to write inside the picture; `copy` copies them
  // where they are shared.
  void prepareWrites(const ByteCopy* copy = nullptr) {
    if (m_writable) return;
    m_bitmap->prepareForWrite(copy);
    locateRows();
    m_writable = true;
  }
  // What write(x, y, read(fromX, fromY)) does, for two positions known to be
  // inside, after prepareWrites().
  void copyInside(int fromX, int fromY, int x, int y) {
    m_codec.copy(rowAt(fromY), fromX, rowAt(y), x);
  }

 private:
  std::uint8_t* rowAt(int y) const { return m_top + y * m_rowStep; }
  void locateRows() {
    m_top = m_bitmap->m_rows->data() + m_bitmap->topRowOffset();
    m_rowStep = m_bitmap->rowStep();
  }

  TBitmap* m_bitmap;
  Codec m_codec;
  int m_width;
  int m_height;
  std::uint8_t* m_top = nullptr;
  std::ptrdiff_t m_rowStep = 0;
  bool m_writable = false;
};

// Pixel reads with the bitmap's edge rules, for one layout.
template <class Codec>
class PixelReader {
 public:
  PixelReader(const TBitmap& bitmap, Codec codec)
      : m_codec(codec),
        m_width(bitmap.m_width),
        m_height(bitmap.m_height),
        m_top(bitmap.m_rows->data() + bitmap.topRowOffset()),
        m_rowStep(bitmap.rowStep()) {}

  int width() const { return m_width; }
  int height() const { return m_height; }

  bool contains(int x, int y) const { return insidePicture(x, y, m_width, m_height); }
  TColor read(int x, int y) const {
    if (!contains(x, y)) return kNoColor;
    return m_codec.read(m_top + y * m_rowStep, x);
  }

 private:
  Codec m_codec;
  int m_width;
  int m_height;
  const std::uint8_t* m_top;
  std::ptrdiff_t m_rowStep;
};

template <class Visitor>
decltype(auto) TBitmap::withPixelReader(Visitor&& visitor) const {
  return pixel_codec::visit(*m_format, [&](auto codec) {
    const PixelReader reader(*this, codec);
    return visitor(reader);
  });
}

template <class Visitor>
decltype(auto) TBitmap::withPixelAccess(Visitor&& visitor) {
  return pixel_codec::visit(*m_format, [&](auto codec) {
    PixelAccess access(*this, codec);
    return visitor(access);
  });
}
