/*
 * Turns the first bytes of a bitmap header into one BitmapHeader and works out from it how many
 * bytes of masks and colour table come next. The header's own size field picks the layout: the
 * 12-byte core form has 16-bit fields, and the longer ones share a single field order. The size
 * helpers rely only on the parsed header, so it must be read first. Failures leave
 * readBitmapHeader as exceptions, while bitmapHeaderAt turns them into an empty result.
 */
#include "picture/bmp_format.h"

#include <algorithm>
#include <array>
#include <string>

#include "picture/byte_reader.h"
#include "picture/messages.h"
#include "picture/short_read.h"

namespace bmp_format {

namespace {

[[noreturn]] void notValid() { throw CommandError(std::string(kBitmapNotValid)); }

}  // namespace

BitmapHeader readBitmapHeader(const ByteSource& source, std::uint64_t offset) {
  BitmapHeader header;
  header.size = ByteReader(source.bytesAt(offset, 4)).u32();
  if (header.size < kCoreHeaderSize) notValid();
  // Sizes 13 to 15 fall between the core header and the shortest OS/2 2.x one.
  if (header.size > kCoreHeaderSize && header.size < kShortestOs2Header) notValid();
  // A file that ends inside its header cannot be read, like one that ends
  // inside its colour table.
  if (offset + header.size > source.size()) throw ShortRead();

  if (header.size == kCoreHeaderSize) {
    const auto bytes = source.bytesAt(offset, kCoreHeaderSize);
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
  // The cap keeps the copy below inside `padded`: a 200-byte header gives only its first 124
  // bytes.
  const auto bytes = source.bytesAt(offset, std::min(header.size, kLongestKnownHeader));
  std::copy(bytes.begin(), bytes.end(), padded.begin());
  ByteReader fields(padded);
  fields.skip(4);
  // Sizes 16 to 39 and exactly 64 count as OS/2; 40, 52, 108 and 124 give Info.
  header.kind = header.size < kInfoHeaderSize || header.size == kOs2HeaderSize ? HeaderKind::Os2
                                                                               : HeaderKind::Info;
  header.width = fields.i32();
  header.height = fields.i32();
  header.planes = fields.u16();
  header.bitsPerPixel = fields.u16();
  header.compression = Compression{fields.u32()};
  header.imageSize = fields.u32();
  header.xPixelsPerMeter = fields.i32();
  header.yPixelsPerMeter = fields.i32();
  header.colorsUsed = fields.u32();
  header.colorsImportant = fields.u32();
  // The fields so far take 40 bytes, so a 40-byte header yields zero masks here from the padding.
  header.masks.red = fields.u32();
  header.masks.green = fields.u32();
  header.masks.blue = fields.u32();
  return header;
}

std::optional<BitmapHeader> bitmapHeaderAt(std::span<const std::uint8_t> bytes) {
  return bitmapHeaderAt(MemoryByteSource(bytes));
}

std::optional<BitmapHeader> bitmapHeaderAt(const ByteSource& source) {
  try {
    return readBitmapHeader(source, 0);
  } catch (const ShortRead&) {
    return std::nullopt;
  } catch (const CommandError&) {
    return std::nullopt;
  }
}

std::uint64_t maskBytesAfter(const BitmapHeader& header) {
  if (header.size >= kHeaderWithMasks) return 0;
  switch (header.compression) {
    case Compression::BitFields:
      return kMaskBytes;
    case Compression::AlphaBitFields:
      return kMaskBytesWithAlpha;
    default:
      return 0;
  }
}

std::uint64_t fullColorTable(int bitsPerPixel) {
  return bitsPerPixel <= 8 ? std::uint64_t{1} << bitsPerPixel : 0;
}

std::uint64_t colorTableEntries(const BitmapHeader& header, std::uint64_t roomBeforeRows) {
  const std::uint64_t full = fullColorTable(header.bitsPerPixel);
  if (header.kind == HeaderKind::Core) return std::min(full, roomBeforeRows);
  // The claimed count is passed on unchecked, even above the depth's full table, so callers must
  // limit it before allocating.
  return header.colorsUsed != 0 ? header.colorsUsed : full;
}

std::uint64_t bitmapInfoSize(const BitmapHeader& header) {
  // With a 40-byte header, 8 bits a pixel, no compression and colorsUsed 0, this is 40 + 0 + 256 *
  // 4 = 1064.
  return header.size + maskBytesAfter(header) + colorTableEntries(header) * header.colorEntrySize();
}

}  // namespace bmp_format
