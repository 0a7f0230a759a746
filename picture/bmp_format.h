#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "picture/byte_source.h"
#include "picture/pixel_format.h"

// The BMP format as the readers and the writer share it. A BMP file is a
// 14-byte file header and a device-independent bitmap (DIB): a bitmap
// header, the bit masks where the compression asks for them, a colour table
// and the pixel data. Icons and metafiles hold DIBs without the file header.
namespace bmp_format {

// BITMAPFILEHEADER: "BM", bfSize, two reserved words, bfOffBits.
inline constexpr std::uint64_t kFileHeaderSize = 14;

// Bitmap header sizes (biSize). Below 40 bytes only the core header and the
// OS/2 2.x header exist; the latter may stop after any field from 16 bytes on.
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kShortestOs2Header = 16;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
// From 52 bytes on, the red, green and blue masks lie inside the header.
inline constexpr std::uint32_t kHeaderWithMasks = 52;
inline constexpr std::uint32_t kOs2HeaderSize = 64;
// The longest header whose fields are used (the V5 header); a longer one
// must be in the file, but its further bytes are skipped.
inline constexpr std::uint32_t kLongestKnownHeader = 124;

// The red, green and blue masks after a header too short to hold them, and
// the alpha mask after those with Compression::AlphaBitFields.
inline constexpr std::uint64_t kMaskBytes = 12;
inline constexpr std::uint64_t kMaskBytesWithAlpha = 16;

// biCompression. Under an OS/2 2.x header, 3 is Huffman 1D fax coding and 4
// run-length coding at 24 bits; under a Windows header 4 is an embedded
// JPEG stream. Any other value is unknown; the field may hold it all the same.
enum class Compression : std::uint32_t {
  Rgb = 0,
  Rle8 = 1,
  Rle4 = 2,
  BitFields = 3,
  Rle24 = 4,
  AlphaBitFields = 6,
};

enum class HeaderKind { Core, Os2, Info };

// The core, OS/2 2.x, info, V4 and V5 headers, read into one shape. Fields a
// short header lacks are 0.
struct BitmapHeader {
  std::uint32_t size = 0;  // biSize
  HeaderKind kind = HeaderKind::Info;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top row first
  std::uint16_t planes = 0;
  std::uint16_t bitsPerPixel = 0;
  Compression compression = Compression::Rgb;
  std::uint32_t imageSize = 0;
  std::int32_t xPixelsPerMeter = 0;
  std::int32_t yPixelsPerMeter = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t colorsImportant = 0;
  ColorMasks masks;  // bytes 40 ... 51 of a header that long

  // Bytes of one colour-table entry: blue, green, red, and a reserved byte
  // that a core header's table leaves out.
  std::uint64_t colorEntrySize() const { return kind == HeaderKind::Core ? 3 : 4; }
};

// The bitmap header at `offset`. Fails as a short read when the source ends
// inside it, and with "Bitmap image is not valid" for a size that no header
// has.
BitmapHeader readBitmapHeader(const ByteSource& source, std::uint64_t offset);

// The bitmap header at the start of `bytes`, as an icon or a metafile holds
// it; nothing when `bytes` ends inside it or its size is none that a header
// has.
std::optional<BitmapHeader> bitmapHeaderAt(std::span<const std::uint8_t> bytes);
std::optional<BitmapHeader> bitmapHeaderAt(const ByteSource& source);

// Bytes of the masks that follow the header: none when the compression has
// no masks or the header holds them.
std::uint64_t maskBytesAfter(const BitmapHeader& header);

// The depth's whole table: 2, 16 or 256 entries at 1, 4 and 8 bits a pixel,
// none above.
std::uint64_t fullColorTable(int bitsPerPixel);

// The colour-table entries that the header claims: biClrUsed, or the
// depth's whole table when that is 0. A core header has no such field, and
// its writers may leave out the end of the table: its table is at most
// `roomBeforeRows` entries long, the room left before the pixel data, where
// that is known (a DIB whose pixel data follows right after its table does
// not say).
std::uint64_t colorTableEntries(
    const BitmapHeader& header,
    std::uint64_t roomBeforeRows = std::numeric_limits<std::uint64_t>::max());

// The bytes of the header, masks and colour table together (BITMAPINFO), as
// in a DIB whose pixel data follows right after its table.
std::uint64_t bitmapInfoSize(const BitmapHeader& header);

}  // namespace bmp_format
