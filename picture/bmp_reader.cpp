#include "picture/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "picture/byte_reader.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/short_read.h"

namespace {

using bmp_format::BitmapHeader;
using bmp_format::Compression;
using bmp_format::HeaderKind;
using bmp_format::kFileHeaderSize;
using picture_limits::fitsPictureLimits;
using picture_limits::kMaxColorTableEntries;
using picture_limits::kMaxWholeFileBytes;

[[noreturn]] void notValid() { throw CommandError(std::string(kBitmapNotValid)); }

// How the pixel data is stored.
enum class Encoding { Rows, Rle8, Rle4, Rle24, AlphaBitFields };

Encoding encodingOf(const BitmapHeader& header) {
  const int depth = header.bitsPerPixel;
  const bool os2 = header.kind == HeaderKind::Os2;
  switch (header.compression) {
    case Compression::Rgb:
      if (!PixelFormat::isSupportedDepth(depth)) notValid();
      return Encoding::Rows;
    case Compression::Rle8:
      if (depth != 8) notValid();
      return Encoding::Rle8;
    case Compression::Rle4:
      if (depth != 4) notValid();
      return Encoding::Rle4;
    case Compression::BitFields:
      // Under an OS/2 2.x header this is Huffman 1D fax coding, which no
      // desktop decoder reads.
      if (os2 || (depth != 16 && depth != 32)) notValid();
      return Encoding::Rows;
    case Compression::Rle24:
      // Under a Windows header this is an embedded JPEG stream.
      if (!os2 || depth != 24) notValid();
      return Encoding::Rle24;
    case Compression::AlphaBitFields:
      if (os2 || (depth != 16 && depth != 32)) notValid();
      return Encoding::AlphaBitFields;
  }
  notValid();
}

// A mask with a gap is not a channel; an empty one is a channel that is
// always 0.
bool isContiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

std::uint32_t bgrxOf(TColor color) {
  return static_cast<std::uint32_t>(blueOf(color)) |
         static_cast<std::uint32_t>(greenOf(color)) << 8 |
         static_cast<std::uint32_t>(redOf(color)) << 16;
}

void storePixel(std::uint8_t* pixel, std::uint32_t bgrx) {
  pixel[0] = static_cast<std::uint8_t>(bgrx);
  pixel[1] = static_cast<std::uint8_t>(bgrx >> 8);
  pixel[2] = static_cast<std::uint8_t>(bgrx >> 16);
  pixel[3] = 0;
}

// Decodes run-length data into 32-bit rows, bottom row first. Pixels that
// the data skips (with jumps, early line ends or an early end, with or
// without its end-of-bitmap code) take the background colour: the file
// gives the pixels it has.
//
// Common writers overshoot the row: one codes every row out to its padded
// width, another ends an odd-width 4-bit row with a run of two. Desktop
// decoders read such files, so this one does too, the same way: a run or
// a literal keeps the pixels that fall inside the row and drops the rest,
// a jump stops at the row's end or the picture's top, and data past the
// top row is not drawn. So no data makes the file not valid: the picture is
// whatever the codes draw inside it. Nothing is ever written outside the
// rows.
class RleDecoder {
 public:
  RleDecoder(Encoding encoding, const std::array<std::uint32_t, 256>& colors,
             std::uint32_t background, std::uint64_t width, std::uint64_t height, PixelRows& rows)
      : m_encoding(encoding),
        m_colors(colors),
        m_background(background),
        m_width(width),
        m_height(height),
        m_rows(rows) {}

  void decode(std::span<const std::uint8_t> data) {
    decodeUntilTheEnd(data);
    fillSkippedUntil(m_width * m_height);
  }

 private:
  void decodeUntilTheEnd(std::span<const std::uint8_t> data) {
    std::size_t at = 0;
    const std::size_t end = data.size();
    const std::size_t valueBytes = m_encoding == Encoding::Rle24 ? 3 : 1;
    // Above the top row nothing more can be drawn, whatever the data holds.
    while (at < end && m_y < m_height) {
      const std::uint8_t count = data[at++];
      if (count != 0) {
        if (end - at < valueBytes) return;
        const std::uint8_t* value = data.data() + at;
        at += valueBytes;
        switch (m_encoding) {
          case Encoding::Rle4:
            fill(count, m_colors[*value >> 4], m_colors[*value & 0x0F]);
            break;
          case Encoding::Rle24:
            fill(count, bgrxAt(value));
            break;
          default:
            fill(count, m_colors[*value]);
            break;
        }
        continue;
      }
      if (at == end) return;
      const std::uint8_t escape = data[at++];
      if (escape == 0) {  // end of line
        moveTo(0, m_y + 1);
      } else if (escape == 1) {  // end of bitmap
        return;
      } else if (escape == 2) {  // jump right and up
        if (end - at < 2) return;
        // The rest of a row that a jump leaves is dropped, like the end of
        // a run too long for it; the next end of line goes on above.
        moveTo(std::min(m_x + data[at], m_width), std::min(m_y + data[at + 1], m_height));
        at += 2;
      } else {  // `escape` literal pixels, padded to a 16-bit boundary
        const std::size_t bytes = literalBytes(escape);
        const bool complete = end - at >= bytes;
        literal(escape, data.subspan(at, std::min(bytes, end - at)));
        if (!complete) return;
        at += std::min(bytes + bytes % 2, end - at);
      }
    }
  }

  // Moves forward to (x, y), at most to the row's end and the picture's
  // top: the pixels passed over are skipped. Runs and moves only go right
  // and up, so everything before the position is done.
  void moveTo(std::uint64_t x, std::uint64_t y) {
    fillSkippedUntil(std::min(y * m_width + x, m_width * m_height));
    m_x = x;
    m_y = y;
  }
  void fillSkippedUntil(std::uint64_t end) {
    std::uint8_t* pixel = m_rows.data() + m_done * 4;
    for (; m_done < end; ++m_done, pixel += 4) std::memcpy(pixel, &m_background, 4);
  }
  static std::uint32_t bgrxAt(const std::uint8_t* bytes) {
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16;
  }
  // How many of `count` pixels from the position fall inside the row.
  std::uint64_t insideTheRow(std::uint64_t count) const { return std::min(count, m_width - m_x); }
  std::uint8_t* position() { return m_rows.data() + (m_y * m_width + m_x) * 4; }
  // `count` pixels taking the two colours in turn (one colour: both alike).
  void fill(std::uint64_t count, std::uint32_t even, std::uint32_t odd) {
    const std::uint64_t inside = insideTheRow(count);
    std::uint8_t* pixel = position();
    for (std::uint64_t index = 0; index < inside; ++index, pixel += 4) {
      const std::uint32_t bgrx = index % 2 == 0 ? even : odd;
      std::memcpy(pixel, &bgrx, 4);
    }
    advance(inside);
  }
  void fill(std::uint64_t count, std::uint32_t bgrx) {
    const std::uint64_t inside = insideTheRow(count);
    std::uint8_t* pixel = position();
    for (std::uint64_t index = 0; index < inside; ++index, pixel += 4) std::memcpy(pixel, &bgrx, 4);
    advance(inside);
  }
  void advance(std::uint64_t count) {
    m_x += count;
    m_done = m_y * m_width + m_x;
  }
  std::size_t literalBytes(std::uint8_t count) const {
    switch (m_encoding) {
      case Encoding::Rle4:
        return (count + 1) / 2;
      case Encoding::Rle24:
        return std::size_t{count} * 3;
      default:
        return count;
    }
  }
  // The literal's pixels that fall inside the row and that `bytes` holds:
  // all of those unless the data ends inside it.
  void literal(std::uint8_t count, std::span<const std::uint8_t> bytes) {
    const std::uint64_t inside = insideTheRow(count);
    std::uint8_t* pixel = position();
    std::uint64_t written = 0;
    for (; written < inside; ++written, pixel += 4) {
      std::uint32_t bgrx;
      if (m_encoding == Encoding::Rle4) {
        if (written / 2 >= bytes.size()) break;
        const std::uint8_t pair = bytes[written / 2];
        bgrx = m_colors[written % 2 == 0 ? pair >> 4 : pair & 0x0F];
      } else if (m_encoding == Encoding::Rle24) {
        if (written * 3 + 3 > bytes.size()) break;
        bgrx = bgrxAt(bytes.data() + written * 3);
      } else {
        if (written >= bytes.size()) break;
        bgrx = m_colors[bytes[written]];
      }
      std::memcpy(pixel, &bgrx, 4);
    }
    advance(written);
  }

  Encoding m_encoding;
  const std::array<std::uint32_t, 256>& m_colors;
  std::uint32_t m_background;
  std::uint64_t m_width;
  std::uint64_t m_height;
  PixelRows& m_rows;
  // The writing position: 0 <= m_x <= m_width, and m_y < m_height while
  // anything is drawn.
  std::uint64_t m_x = 0;
  std::uint64_t m_y = 0;     // rows from the bottom
  std::uint64_t m_done = 0;  // pixels, counted from the bottom left, that are set
};

// A DIB as the stages before its pixel data found it: the header's claims
// checked, its masks and its colour table read.
struct Dib {
  BitmapHeader header;
  Encoding encoding = Encoding::Rows;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  RowOrder order = RowOrder::BottomUp;
  std::uint64_t pixelOffset = 0;
  std::optional<ColorMasks> masks;
  std::vector<TColor> colorTable;

  // Every encoding but plain rows decodes into the display's depth, and a
  // file read that way keeps its bytes for saving.
  bool decodes() const { return encoding != Encoding::Rows; }
  int depth() const { return header.bitsPerPixel; }
  int intWidth() const { return static_cast<int>(width); }
  int intHeight() const { return static_cast<int>(height); }
};

// BITMAPFILEHEADER: "BM", bfSize (not trusted: files get it wrong, and the
// file's real size is known), two reserved words, bfOffBits. Gives bfOffBits.
std::uint64_t readFileHeader(const ByteSource& file) {
  if (file.size() < kFileHeaderSize) throw ShortRead();
  const auto bytes = file.bytesAt(0, kFileHeaderSize);
  ByteReader fields(bytes);
  if (fields.u8() != 'B' || fields.u8() != 'M') notValid();
  fields.skip(8);
  return fields.u32();
}

// The header's claims that the later stages rely on: a picture that can be
// held, and a compression that its depth and header kind allow.
Dib checkHeader(const BitmapHeader& header, std::uint64_t sourceSize) {
  if (header.planes != 1) notValid();
  if (header.width <= 0) notValid();
  if (header.height == 0) notValid();
  Dib dib;
  dib.header = header;
  dib.width = static_cast<std::uint64_t>(header.width);
  dib.height = static_cast<std::uint64_t>(header.height < 0 ? -header.height : header.height);
  dib.order = header.height < 0 ? RowOrder::TopDown : RowOrder::BottomUp;

  dib.encoding = encodingOf(header);
  const bool runLength = dib.encoding == Encoding::Rle8 || dib.encoding == Encoding::Rle4 ||
                         dib.encoding == Encoding::Rle24;
  // Run-length data is always stored bottom row first.
  if (runLength && dib.order == RowOrder::TopDown) notValid();
  // A picture too large to hold fails before anything is allocated for it.
  if (!fitsPictureLimits(dib.width, dib.height, dib.depth())) notValid();
  if (dib.decodes() && !fitsPictureLimits(dib.width, dib.height, TBitmap::kDisplayBitsPerPixel))
    notValid();
  if (dib.decodes() && sourceSize > kMaxWholeFileBytes) notValid();
  return dib;
}

// Bit-field masks follow a header shorter than 52 bytes and lie inside a
// longer one. Files without masks read through their depth's implicit ones.
std::optional<ColorMasks> readMasks(const ByteSource& source, const BitmapHeader& header,
                                    std::uint64_t position) {
  if (header.compression != Compression::BitFields &&
      header.compression != Compression::AlphaBitFields)
    return std::nullopt;
  ColorMasks masks = header.masks;
  if (const std::uint64_t maskBytes = bmp_format::maskBytesAfter(header); maskBytes != 0) {
    const auto bytes = source.bytesAt(position, maskBytes);
    ByteReader fields(bytes);
    masks.red = fields.u32();
    masks.green = fields.u32();
    masks.blue = fields.u32();
    // The alpha mask: pictures here have no alpha.
    if (maskBytes == bmp_format::kMaskBytesWithAlpha) fields.skip(4);
  }
  if (!isContiguous(masks.red) || !isContiguous(masks.green) || !isContiguous(masks.blue))
    notValid();
  // A bit belongs to one channel at most; masks that share bits are damage.
  if ((masks.red & masks.green) != 0) notValid();
  if ((masks.red & masks.blue) != 0) notValid();
  if ((masks.green & masks.blue) != 0) notValid();
  return masks;
}

// The colour table at `position`, as long as the header claims; the source
// must hold it all. Entries that reach into the pixel data are not colours:
// a writer that left out part of the table still points the pixel offset
// past the part it wrote.
std::vector<TColor> readColorTable(const ByteSource& source, const BitmapHeader& header,
                                   std::uint64_t position, std::uint64_t pixelOffset) {
  const std::uint64_t entrySize = header.colorEntrySize();
  const std::uint64_t roomBeforeRows =
      pixelOffset > position ? (pixelOffset - position) / entrySize : 0;
  const std::uint64_t declaredEntries = bmp_format::colorTableEntries(header, roomBeforeRows);
  if (position + declaredEntries * entrySize > source.size()) throw ShortRead();
  if (declaredEntries > kMaxColorTableEntries) notValid();
  // The rows start at the pixel offset, never inside the headers nor past
  // the source's end. A source that ends right there holds no rows: it reads
  // like any other short file.
  if (pixelOffset < position || pixelOffset > source.size()) notValid();

  const std::uint64_t entries = std::min(declaredEntries, roomBeforeRows);
  const auto bytes = source.bytesAt(position, entries * entrySize);
  std::vector<TColor> table;
  table.reserve(static_cast<std::size_t>(entries));
  for (std::size_t at = 0; at + 3 <= bytes.size(); at += entrySize) {
    table.push_back(rgbColor(bytes[at + 2], bytes[at + 1], bytes[at]));
  }
  return table;
}

// The stages from the bitmap header on: its checks, the masks and the
// colour table, for a bitmap header at `infoOffset` whose pixel data starts
// at `pixelOffset`.
Dib readDibInfo(const ByteSource& source, const BitmapHeader& header, std::uint64_t infoOffset,
                std::uint64_t pixelOffset) {
  Dib dib = checkHeader(header, source.size());
  dib.pixelOffset = pixelOffset;
  const std::uint64_t masksAt = infoOffset + header.size;
  dib.masks = readMasks(source, header, masksAt);
  const std::uint64_t tableAt = masksAt + bmp_format::maskBytesAfter(header);
  dib.colorTable = readColorTable(source, header, tableAt, pixelOffset);
  return dib;
}

// Pieces of this size are compared at a time when a file is read again, so
// that the comparison never holds more of a second copy than fits in cache.
constexpr std::size_t kComparedPiece = std::size_t{1} << 20;

// The rows of an uncompressed file: `present` bytes from `offset`, zeros
// after them, read straight into the memory that keeps them. Given the rows
// of an earlier read with the same layout, they are compared piece by piece
// while read instead, and nothing is returned while every byte matches: the
// caller then shares the earlier rows. The first piece that differs starts
// rows of the read's own, from the part that matched and the rest of the
// file.
std::optional<PixelRows> readRows(const ByteSource& file, std::uint64_t offset, std::size_t size,
                                  std::size_t present, std::span<const std::uint8_t> earlier) {
  if (earlier.size() != size) {
    // Rows the file holds whole may go into memory that held other rows.
    PixelRows rows(size,
                   PixelAllocator<std::uint8_t>(present == size ? pixel_memory::Contents::Unset
                                                                : pixel_memory::Contents::Zeroed));
    file.readAt(offset, std::span(rows).first(present));
    return rows;
  }
  const std::size_t pieceSize = std::min(kComparedPiece, size);
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(pieceSize);
  for (std::size_t at = 0; at < size; at += pieceSize) {
    const std::size_t count = std::min(pieceSize, size - at);
    const std::size_t read = at < present ? std::min(count, present - at) : 0;
    file.readAt(offset + at, std::span(piece.get(), read));
    std::fill(piece.get() + read, piece.get() + count, std::uint8_t{0});
    if (std::memcmp(piece.get(), earlier.data() + at, count) == 0) continue;

    PixelRows rows(size);
    std::memcpy(rows.data(), earlier.data(), at);
    std::memcpy(rows.data() + at, piece.get(), read);
    if (present > at + read) {
      file.readAt(offset + at + read, std::span(rows).subspan(at + read, present - at - read));
    }
    return rows;
  }
  return std::nullopt;
}

// Whether a bitmap read earlier has the size, layout, format and file fields
// that this read found: then only its pixels and the bytes it keeps can
// differ.
bool sameLayout(const TBitmap& earlier, int width, int height, RowOrder order,
                const PixelFormat& format, const BitmapFileFields& fields) {
  return earlier.width() == width && earlier.height() == height && earlier.rowOrder() == order &&
         earlier.bitsPerPixel() == format.bitsPerPixel() &&
         earlier.format().masks() == format.masks() &&
         earlier.format().colorTable() == format.colorTable() && earlier.fileFields() == fields;
}

BitmapFileFields fileFieldsOf(const BitmapHeader& header) {
  BitmapFileFields fields;
  fields.headerSize = header.size;
  fields.compression = static_cast<std::uint32_t>(header.compression);
  fields.bitsPerPixel = header.bitsPerPixel;
  fields.xPixelsPerMeter = header.xPixelsPerMeter;
  fields.yPixelsPerMeter = header.yPixelsPerMeter;
  fields.colorsImportant = header.colorsImportant;
  return fields;
}

// The rows as stored, in the file's depth: biSizeImage bytes, or all the
// rows when that is 0, and never more than the source still holds. An image
// size above what the rows need is ignored: the rows' size is known from the
// header, and the extra bytes are not pixels.
//
// Given the bitmap of an earlier read with the same layout, rows that match
// it are not kept twice: the earlier bitmap is returned, sharing its rows.
TBitmap readStoredRows(const ByteSource& source, Dib& dib, const TBitmap* earlier = nullptr) {
  const std::uint64_t available = source.size() - dib.pixelOffset;
  const std::uint64_t rowBytes = TBitmap::rowStride(dib.width, dib.depth()) * dib.height;
  const std::uint64_t claimed = dib.header.imageSize != 0 ? dib.header.imageSize : rowBytes;
  const std::uint64_t present = std::min({rowBytes, claimed, available});
  auto format =
      std::make_shared<const PixelFormat>(dib.depth(), dib.masks, std::move(dib.colorTable));
  const BitmapFileFields fields = fileFieldsOf(dib.header);
  const bool comparable =
      earlier != nullptr && !earlier->encodedFile() &&
      sameLayout(*earlier, dib.intWidth(), dib.intHeight(), dib.order, *format, fields);
  std::optional<PixelRows> rows =
      readRows(source, dib.pixelOffset, static_cast<std::size_t>(rowBytes),
               static_cast<std::size_t>(present),
               comparable ? earlier->rows() : std::span<const std::uint8_t>());
  if (!rows) return *earlier;
  TBitmap bitmap(dib.intWidth(), dib.intHeight(), std::move(format), dib.order, std::move(*rows));
  bitmap.setFileFields(fields);
  return bitmap;
}

// Alpha bit fields: the colours through the red, green and blue masks, held
// in the display's depth like any other compression.
TBitmap decodeAlphaBitFields(const TBitmap& stored) {
  const int width = stored.width();
  const int height = stored.height();
  const RowOrder order = stored.rowOrder();
  const std::uint64_t stride =
      TBitmap::rowStride(static_cast<std::uint64_t>(width), TBitmap::kDisplayBitsPerPixel);
  PixelRows display(static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height)));
  stored.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < height; ++y) {
      const std::ptrdiff_t storedRow = order == RowOrder::TopDown ? y : height - 1 - y;
      std::uint8_t* out = display.data() + storedRow * static_cast<std::ptrdiff_t>(stride);
      for (int x = 0; x < width; ++x) storePixel(out + 4 * x, bgrxOf(pixels.read(x, y)));
    }
  });
  auto format = std::make_shared<const PixelFormat>(TBitmap::kDisplayBitsPerPixel, std::nullopt,
                                                    stored.format().colorTable());
  TBitmap decoded(width, height, std::move(format), order, std::move(display));
  decoded.setFileFields(stored.fileFields());
  return decoded;
}

// Run-length data decodes into the display's depth: biSizeImage bytes of
// `pixelData`, or all of it when that is 0. Pixels the data skips show
// colour index 0, as they would in a file whose rows were all zero bytes.
TBitmap decodeRunLength(std::span<const std::uint8_t> pixelData, Dib& dib) {
  const std::uint64_t claimed = dib.header.imageSize != 0 ? dib.header.imageSize : pixelData.size();
  const auto data =
      pixelData.first(static_cast<std::size_t>(std::min<std::uint64_t>(claimed, pixelData.size())));

  // Indexes past the table read as black, as in uncompressed files.
  std::array<std::uint32_t, 256> colors{};
  for (std::size_t index = 0; index < colors.size() && index < dib.colorTable.size(); ++index) {
    colors[index] = bgrxOf(dib.colorTable[index]);
  }
  const std::uint64_t stride = TBitmap::rowStride(dib.width, TBitmap::kDisplayBitsPerPixel);
  PixelRows rows(static_cast<std::size_t>(stride * dib.height));
  const std::uint32_t background = dib.encoding == Encoding::Rle24 ? 0 : colors[0];
  RleDecoder(dib.encoding, colors, background, dib.width, dib.height, rows).decode(data);

  auto format = std::make_shared<const PixelFormat>(TBitmap::kDisplayBitsPerPixel, std::nullopt,
                                                    std::move(dib.colorTable));
  TBitmap bitmap(dib.intWidth(), dib.intHeight(), std::move(format), RowOrder::BottomUp,
                 std::move(rows));
  bitmap.setFileFields(fileFieldsOf(dib.header));
  return bitmap;
}

// The last stage: rows, alpha bit fields or run-length data. `pixelData` is
// the source from the pixel offset to its end, which only decoding reads.
TBitmap readPixels(const ByteSource& source, Dib dib, std::span<const std::uint8_t> pixelData,
                   const TBitmap* earlier = nullptr) {
  switch (dib.encoding) {
    case Encoding::Rows:
      return readStoredRows(source, dib, earlier);
    case Encoding::AlphaBitFields:
      return decodeAlphaBitFields(readStoredRows(source, dib));
    default:
      return decodeRunLength(pixelData, dib);
  }
}

// A DIB's info and pixel data back to back, read without copying them
// together.
class DibSource final : public ByteSource {
 public:
  DibSource(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits)
      : m_info(info), m_bits(bits) {}
  std::uint64_t size() const override { return m_info.size() + m_bits.size(); }
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // An empty read (a colour table of no entries) may have no buffer at all,
    // and memcpy must not be given a null pointer even for no bytes.
    if (out.empty()) return;
    if (offset < m_info.size()) {
      const std::size_t fromInfo =
          std::min(out.size(), m_info.size() - static_cast<std::size_t>(offset));
      std::memcpy(out.data(), m_info.data() + offset, fromInfo);
      out = out.subspan(fromInfo);
      offset = m_info.size();
    }
    if (!out.empty()) std::memcpy(out.data(), m_bits.data() + (offset - m_info.size()), out.size());
  }

 private:
  std::span<const std::uint8_t> m_info;
  std::span<const std::uint8_t> m_bits;
};

}  // namespace

TBitmap readBmp(const ByteSource& file, const TBitmap* earlier) {
  if (file.size() == 0) {
    // No header was read: say so to whoever asks what the file held.
    TBitmap empty;
    BitmapFileFields fields;
    fields.headerSize = 0;
    empty.setFileFields(fields);
    return empty;
  }
  const std::uint64_t pixelOffset = readFileHeader(file);
  const BitmapHeader header = bmp_format::readBitmapHeader(file, kFileHeaderSize);
  Dib dib = readDibInfo(file, header, kFileHeaderSize, pixelOffset);
  if (!dib.decodes()) return readPixels(file, std::move(dib), {}, earlier);
  // A decoded file keeps its bytes: saving writes them back unchanged.
  auto wholeFile = std::make_shared<const std::vector<std::uint8_t>>(file.bytesAt(0, file.size()));
  // The same bytes as an earlier read kept decode to its picture again:
  // that one is shared rather than decoded a second time.
  if (earlier != nullptr && earlier->encodedFile() && *earlier->encodedFile() == *wholeFile) {
    return *earlier;
  }
  TBitmap bitmap = readPixels(file, std::move(dib),
                              std::span(*wholeFile).subspan(static_cast<std::size_t>(pixelOffset)));
  bitmap.setEncodedFile(std::move(wholeFile));
  return bitmap;
}

TBitmap readBmp(std::span<const std::uint8_t> file) { return readBmp(MemoryByteSource(file)); }

BitmapDescription describeBmp(const ByteSource& file) {
  BitmapDescription description;
  if (file.size() == 0) {
    description.fileFields.headerSize = 0;
    return description;
  }
  const std::uint64_t pixelOffset = readFileHeader(file);
  const BitmapHeader header = bmp_format::readBitmapHeader(file, kFileHeaderSize);
  const Dib dib = readDibInfo(file, header, kFileHeaderSize, pixelOffset);
  description.width = dib.intWidth();
  description.height = dib.intHeight();
  description.rowOrder = dib.order;
  description.fileFields = fileFieldsOf(dib.header);
  description.colorTableEntries = dib.colorTable.size();
  return description;
}

TBitmap readDibBitmap(const BitmapHeader& header, std::span<const std::uint8_t> info,
                      std::span<const std::uint8_t> bits) {
  const DibSource source(info, bits);
  return readPixels(source, readDibInfo(source, header, 0, info.size()), bits);
}
