#include "picture/bmp_reader.h"

#include "picture/byte_reader.h"
#include "picture/limits.h"
#include "picture/messages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

using picture_limits::fitsPictureLimits;
using picture_limits::kMaxColorTableEntries;
using picture_limits::kMaxWholeFileBytes;

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The longest header whose fields the reader uses (the V5 header); a longer
// one must be in the file, but its further bytes are skipped.
constexpr std::uint32_t kLongestKnownHeader = 124;
// From 52 bytes on, the red, green and blue masks lie inside the header.
constexpr std::uint32_t kHeaderWithMasks = 52;
constexpr std::uint32_t kOs2HeaderSize = 64;
constexpr std::uint32_t kShortestOs2Header = 16;

// biCompression values. OS/2 2.x headers give 3 and 4 other meanings.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kOs2Rle24 = 4;
constexpr std::uint32_t kBiAlphaBitFields = 6;

[[noreturn]] void notValid() { throw CommandError(std::string(kBitmapNotValid)); }
[[noreturn]] void streamReadError() { throw CommandError(std::string(kStreamReadError)); }

enum class HeaderKind { Core, Os2, Info };

// How the pixel data is stored.
enum class Encoding { Rows, Rle8, Rle4, Rle24, AlphaBitFields };

// The core, OS/2 2.x, info, V4 and V5 headers, read into one shape. Fields a
// short header lacks are 0.
struct BitmapHeader {
  std::uint32_t size = 0;
  HeaderKind kind = HeaderKind::Info;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top row first
  std::uint16_t planes = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t imageSize = 0;
  std::int32_t xPixelsPerMeter = 0;
  std::int32_t yPixelsPerMeter = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t colorsImportant = 0;
  ColorMasks masks;  // bytes 40 ... 51 of a header that long
};

BitmapHeader readHeader(const ByteSource& file, std::uint32_t headerSize) {
  BitmapHeader header;
  header.size = headerSize;
  // A file that ends inside its header cannot be read, like one that ends
  // inside its colour table.
  if (kFileHeaderSize + headerSize > file.size()) streamReadError();

  if (headerSize == kCoreHeaderSize) {
    const auto bytes = file.bytesAt(kFileHeaderSize, headerSize);
    ByteReader fields(bytes);
    fields.skip(4);
    header.kind = HeaderKind::Core;
    header.width = fields.u16();
    header.height = fields.u16();
    header.planes = fields.u16();
    header.bitsPerPixel = fields.u16();
    return header;
  }

  // An OS/2 2.x header may stop after any field from 16 bytes on; what it
  // leaves out counts as 0. Padding every header to the longest known one
  // gives that for free.
  std::array<std::uint8_t, kLongestKnownHeader> padded{};
  const auto bytes = file.bytesAt(kFileHeaderSize, std::min(headerSize, kLongestKnownHeader));
  std::copy(bytes.begin(), bytes.end(), padded.begin());
  ByteReader fields(padded);
  fields.skip(4);
  header.kind = headerSize < kInfoHeaderSize || headerSize == kOs2HeaderSize ? HeaderKind::Os2
                                                                             : HeaderKind::Info;
  header.width = fields.i32();
  header.height = fields.i32();
  header.planes = fields.u16();
  header.bitsPerPixel = fields.u16();
  header.compression = fields.u32();
  header.imageSize = fields.u32();
  header.xPixelsPerMeter = fields.i32();
  header.yPixelsPerMeter = fields.i32();
  header.colorsUsed = fields.u32();
  header.colorsImportant = fields.u32();
  header.masks.red = fields.u32();
  header.masks.green = fields.u32();
  header.masks.blue = fields.u32();
  return header;
}

Encoding encodingOf(const BitmapHeader& header) {
  const int depth = header.bitsPerPixel;
  const bool os2 = header.kind == HeaderKind::Os2;
  switch (header.compression) {
    case kBiRgb:
      if (!PixelFormat::isSupportedDepth(depth)) notValid();
      return Encoding::Rows;
    case kBiRle8:
      if (depth != 8) notValid();
      return Encoding::Rle8;
    case kBiRle4:
      if (depth != 4) notValid();
      return Encoding::Rle4;
    case kBiBitFields:
      // Under an OS/2 2.x header this is Huffman 1D fax coding, which no
      // desktop decoder reads.
      if (os2 || (depth != 16 && depth != 32)) notValid();
      return Encoding::Rows;
    case kOs2Rle24:
      // Under a Windows header this is an embedded JPEG stream.
      if (!os2 || depth != 24) notValid();
      return Encoding::Rle24;
    case kBiAlphaBitFields:
      if (os2 || (depth != 16 && depth != 32)) notValid();
      return Encoding::AlphaBitFields;
    default:
      notValid();
  }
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

std::vector<TColor> readColorTable(const ByteSource& file, std::uint64_t start,
                                   std::uint64_t entries, std::uint64_t entrySize) {
  const auto bytes = file.bytesAt(start, entries * entrySize);
  std::vector<TColor> table;
  table.reserve(static_cast<std::size_t>(entries));
  for (std::size_t at = 0; at + 3 <= bytes.size(); at += entrySize) {
    table.push_back(rgbColor(bytes[at + 2], bytes[at + 1], bytes[at]));
  }
  return table;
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
    PixelRows rows(size);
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

// Whether a decoded bitmap is the one read earlier, pixels and kept bytes
// alike.
bool sameDecoded(const TBitmap* earlier, const TBitmap& decoded) {
  if (earlier == nullptr) return false;
  const auto& kept = earlier->encodedFile();
  const auto& now = decoded.encodedFile();
  return sameLayout(*earlier, decoded.width(), decoded.height(), decoded.rowOrder(),
                    decoded.format(), decoded.fileFields()) &&
         (kept == now || (kept && now && *kept == *now)) &&
         std::ranges::equal(earlier->rows(), decoded.rows());
}

}  // namespace

TBitmap readBmp(const ByteSource& file, const TBitmap* earlier) {
  const std::uint64_t fileSize = file.size();
  if (fileSize == 0) {
    // No header was read: say so to whoever asks what the file held.
    TBitmap empty;
    BitmapFileFields fields;
    fields.headerSize = 0;
    empty.setFileFields(fields);
    return empty;
  }
  if (fileSize < kFileHeaderSize) streamReadError();

  // BITMAPFILEHEADER: "BM", bfSize (not trusted: files get it wrong, and the
  // file's real size is known), two reserved words, bfOffBits.
  const auto front = file.bytesAt(0, kFileHeaderSize + 4);
  ByteReader fileHeader(front);
  if (fileHeader.u8() != 'B' || fileHeader.u8() != 'M') notValid();
  fileHeader.skip(8);
  const std::uint64_t pixelOffset = fileHeader.u32();
  const std::uint32_t headerSize = fileHeader.u32();
  // Below 40 bytes only the core header (12) and shortened OS/2 2.x headers
  // (16 and up) exist.
  if (headerSize < kCoreHeaderSize) notValid();
  if (headerSize > kCoreHeaderSize && headerSize < kShortestOs2Header) notValid();

  const BitmapHeader header = readHeader(file, headerSize);
  if (header.planes != 1) notValid();
  if (header.width <= 0) notValid();
  if (header.height == 0) notValid();
  const std::uint64_t width = static_cast<std::uint64_t>(header.width);
  const std::uint64_t height =
      static_cast<std::uint64_t>(header.height < 0 ? -header.height : header.height);
  const RowOrder order = header.height < 0 ? RowOrder::TopDown : RowOrder::BottomUp;

  const Encoding encoding = encodingOf(header);
  const bool runLength =
      encoding == Encoding::Rle8 || encoding == Encoding::Rle4 || encoding == Encoding::Rle24;
  // Run-length data is always stored bottom row first.
  if (runLength && order == RowOrder::TopDown) notValid();
  // Every encoding but plain rows decodes into the display's depth and
  // keeps the whole file for saving.
  const bool decodes = encoding != Encoding::Rows;
  const int depth = header.bitsPerPixel;
  // A picture too large to hold fails before anything is allocated for it.
  if (!fitsPictureLimits(width, height, depth)) notValid();
  if (decodes && !fitsPictureLimits(width, height, TBitmap::kDisplayBitsPerPixel)) notValid();
  if (decodes && fileSize > kMaxWholeFileBytes) notValid();
  const std::uint64_t fileStride = TBitmap::rowStride(width, depth);
  const std::uint64_t heldStride =
      decodes ? TBitmap::rowStride(width, TBitmap::kDisplayBitsPerPixel) : fileStride;

  // Bit-field masks follow a header shorter than 52 bytes and lie inside a
  // longer one. Files without masks read through their depth's implicit ones.
  std::uint64_t position = kFileHeaderSize + headerSize;
  std::optional<ColorMasks> masks;
  if (header.compression == kBiBitFields || encoding == Encoding::AlphaBitFields) {
    if (headerSize >= kHeaderWithMasks) {
      masks = header.masks;
    } else {
      const std::uint64_t maskBytes = encoding == Encoding::AlphaBitFields ? 16 : 12;
      const auto bytes = file.bytesAt(position, maskBytes);
      ByteReader fields(bytes);
      ColorMasks read;
      read.red = fields.u32();
      read.green = fields.u32();
      read.blue = fields.u32();
      if (maskBytes == 16) fields.skip(4);  // the alpha mask: pictures here have no alpha
      masks = read;
      position += maskBytes;
    }
    if (!isContiguous(masks->red) || !isContiguous(masks->green) || !isContiguous(masks->blue))
      notValid();
    // A bit belongs to one channel at most; masks that share bits are damage.
    if ((masks->red & masks->green) != 0) notValid();
    if ((masks->red & masks->blue) != 0) notValid();
    if ((masks->green & masks->blue) != 0) notValid();
  }

  // The colour table: biClrUsed entries, or the depth's full table when that
  // is 0. A core header has no such field, and its writers may leave out
  // the end of the table: its size is what lies before the rows, at most
  // the depth's. The file must hold the table it claims.
  const bool core = header.kind == HeaderKind::Core;
  const std::uint64_t entrySize = core ? 3 : 4;
  const std::uint64_t fullTable = depth <= 8 ? std::uint64_t{1} << depth : 0;
  const std::uint64_t spaceBeforeRows =
      pixelOffset > position ? (pixelOffset - position) / entrySize : 0;
  const std::uint64_t declaredEntries = core ? std::min(fullTable, spaceBeforeRows)
                                        : header.colorsUsed != 0 ? header.colorsUsed
                                                                 : fullTable;
  if (position + declaredEntries * entrySize > fileSize) streamReadError();
  if (declaredEntries > kMaxColorTableEntries) notValid();
  // The rows start where bfOffBits says, never inside the headers nor past
  // the file's end. A file that ends right there holds no rows: it reads
  // like any other short file.
  if (pixelOffset < position || pixelOffset > fileSize) notValid();
  // Entries that reach into the pixel rows are not colours: a writer that
  // left out part of the table still points bfOffBits past the part it wrote.
  const std::uint64_t entries = std::min(declaredEntries, spaceBeforeRows);
  std::vector<TColor> colorTable = readColorTable(file, position, entries, entrySize);

  BitmapFileFields fields;
  fields.headerSize = headerSize;
  fields.compression = header.compression;
  fields.bitsPerPixel = depth;
  fields.xPixelsPerMeter = header.xPixelsPerMeter;
  fields.yPixelsPerMeter = header.yPixelsPerMeter;
  fields.colorsImportant = header.colorsImportant;

  // The pixel data: biSizeImage bytes, or all the rows when that is 0, and
  // never more than the file still holds.
  const std::uint64_t available = fileSize - pixelOffset;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);

  if (encoding == Encoding::Rows || encoding == Encoding::AlphaBitFields) {
    // An image size above what the rows need is ignored: the rows' size is
    // known from the header, and the extra bytes are not pixels.
    const std::uint64_t rowBytes = fileStride * height;
    const std::uint64_t claimed = header.imageSize != 0 ? header.imageSize : rowBytes;
    const std::uint64_t present = std::min({rowBytes, claimed, available});
    auto format = std::make_shared<const PixelFormat>(depth, masks, std::move(colorTable));
    const bool comparable = encoding == Encoding::Rows && earlier != nullptr &&
                            !earlier->encodedFile() &&
                            sameLayout(*earlier, w, h, order, *format, fields);
    std::optional<PixelRows> rows =
        readRows(file, pixelOffset, static_cast<std::size_t>(rowBytes),
                 static_cast<std::size_t>(present),
                 comparable ? earlier->rows() : std::span<const std::uint8_t>());
    if (!rows) return *earlier;
    TBitmap bitmap(w, h, format, order, std::move(*rows));
    bitmap.setFileFields(fields);
    if (encoding == Encoding::Rows) return bitmap;

    // Alpha bit fields: the colours through the red, green and blue masks,
    // held in the display's depth like any other compression.
    PixelRows display(static_cast<std::size_t>(heldStride * height));
    bitmap.withPixelAccess([&](const auto& pixels) {
      for (int y = 0; y < h; ++y) {
        const std::ptrdiff_t storedRow = order == RowOrder::TopDown ? y : h - 1 - y;
        std::uint8_t* out = display.data() + storedRow * static_cast<std::ptrdiff_t>(heldStride);
        for (int x = 0; x < w; ++x) storePixel(out + 4 * x, bgrxOf(pixels.read(x, y)));
      }
    });
    auto displayFormat = std::make_shared<const PixelFormat>(TBitmap::kDisplayBitsPerPixel,
                                                             std::nullopt, format->colorTable());
    TBitmap decoded(w, h, std::move(displayFormat), order, std::move(display));
    decoded.setFileFields(fields);
    decoded.setEncodedFile(
        std::make_shared<const std::vector<std::uint8_t>>(file.bytesAt(0, fileSize)));
    if (sameDecoded(earlier, decoded)) return *earlier;
    return decoded;
  }

  // Run-length data decodes into the display's depth. Pixels the data skips
  // show colour index 0, as they would in a file whose rows were all zero
  // bytes.
  auto wholeFile = std::make_shared<std::vector<std::uint8_t>>(file.bytesAt(0, fileSize));
  const std::uint64_t claimed = header.imageSize != 0 ? header.imageSize : available;
  const auto data = std::span<const std::uint8_t>(*wholeFile)
                        .subspan(static_cast<std::size_t>(pixelOffset),
                                 static_cast<std::size_t>(std::min(claimed, available)));

  // Indexes past the table read as black, as in uncompressed files.
  std::array<std::uint32_t, 256> colors{};
  for (std::size_t index = 0; index < colors.size() && index < colorTable.size(); ++index) {
    colors[index] = bgrxOf(colorTable[index]);
  }
  PixelRows rows(static_cast<std::size_t>(heldStride * height));
  RleDecoder(encoding, colors, encoding == Encoding::Rle24 ? 0 : colors[0], width, height, rows)
      .decode(data);

  auto format = std::make_shared<const PixelFormat>(TBitmap::kDisplayBitsPerPixel, std::nullopt,
                                                    std::move(colorTable));
  TBitmap bitmap(w, h, std::move(format), RowOrder::BottomUp, std::move(rows));
  bitmap.setFileFields(fields);
  bitmap.setEncodedFile(std::move(wholeFile));
  if (sameDecoded(earlier, bitmap)) return *earlier;
  return bitmap;
}

TBitmap readBmp(std::span<const std::uint8_t> file) { return readBmp(MemoryByteSource(file)); }
