#include "picture/metafile_reader.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "picture/byte_reader.h"
#include "picture/byte_source.h"
#include "picture/limits.h"
#include "picture/messages.h"

namespace {

constexpr double kPixelsPerInch = 96;
constexpr double kHundredthsOfMillimeterPerInch = 2540;

// Enhanced metafile: ENHMETAHEADER is its first record.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfHeaderSize = 88;
constexpr std::size_t kEmfSignatureOffset = 40;

// Windows metafile: an optional placeable header, then METAHEADER.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr std::uint16_t kMetaHeaderWords = 9;
constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;

[[noreturn]] void notValid() { throw CommandError(std::string(kMetafileNotValid)); }

int pixelsFrom(std::int64_t extent, double unitsPerInch) {
  const double pixels = static_cast<double>(std::llabs(extent)) * kPixelsPerInch / unitsPerInch;
  return static_cast<int>(pixels + 0.5);
}

// The view draws a metafile through a 32-bit image of its size.
void checkSize(const TMetafile& metafile) {
  const auto width = static_cast<std::uint64_t>(metafile.width);
  const auto height = static_cast<std::uint64_t>(metafile.height);
  if (!picture_limits::fitsPictureLimits(width, height, 32)) notValid();
}

// Reads the first bytes of each record a block of the file at a time, so
// that a walk over many small records makes few reads and a large record is
// stepped over unread.
class RecordHeads {
 public:
  explicit RecordHeads(const ByteSource& source) : m_source(source) {}

  // `count` bytes at `offset`; the caller has checked that the source holds
  // them.
  ByteReader at(std::uint64_t offset, std::size_t count) {
    if (offset < m_start || offset + count > m_start + m_block.size()) {
      m_start = offset;
      m_block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
          std::max<std::uint64_t>(kBlockSize, count), m_source.size() - offset)));
      m_source.readAt(offset, m_block);
    }
    return ByteReader(std::span<const std::uint8_t>(m_block).subspan(
        static_cast<std::size_t>(offset - m_start), count));
  }

 private:
  static constexpr std::uint64_t kBlockSize = 64 * 1024;

  const ByteSource& m_source;
  std::vector<std::uint8_t> m_block;
  std::uint64_t m_start = 0;
};

bool isEnhanced(const ByteSource& source) {
  if (source.size() < kEmfHeaderSize) return false;
  const std::vector<std::uint8_t> bytes = source.bytesAt(0, kEmfHeaderSize);
  ByteReader header(bytes);
  if (header.u32() != kEmrHeader) return false;
  header.skip(kEmfSignatureOffset - 4);
  return header.u32() == kEmfSignature;
}

void readEnhanced(const ByteSource& source, TMetafile& metafile) {
  const std::vector<std::uint8_t> bytes = source.bytesAt(0, kEmfHeaderSize);
  ByteReader header(bytes);
  header.skip(4);
  const std::uint32_t headerSize = header.u32();
  header.skip(16);  // rclBounds, in device pixels
  const std::int64_t frameLeft = header.i32();
  const std::int64_t frameTop = header.i32();
  const std::int64_t frameRight = header.i32();
  const std::int64_t frameBottom = header.i32();
  const std::uint64_t fileSize = source.size();
  if (headerSize < kEmfHeaderSize || headerSize % 4 != 0 || headerSize > fileSize) notValid();

  // Each record: type, size in bytes (a multiple of 4, at least 8). The walk
  // moves forward by at least 8 bytes each time, so it always ends.
  RecordHeads heads(source);
  std::uint64_t at = headerSize;
  while (true) {
    if (fileSize - at < 8) notValid();
    ByteReader record = heads.at(at, 8);
    const std::uint32_t type = record.u32();
    const std::uint32_t size = record.u32();
    if (size < 8 || size % 4 != 0 || size > fileSize - at) notValid();
    if (type == kEmrEof) break;
    at += size;
  }

  metafile.enhanced = true;
  metafile.width = pixelsFrom(frameRight - frameLeft, kHundredthsOfMillimeterPerInch);
  metafile.height = pixelsFrom(frameBottom - frameTop, kHundredthsOfMillimeterPerInch);
}

// METAHEADER and the records after it, up to the end record. Gives the
// extent of the first SetWindowExt record, if any.
std::optional<std::pair<int, int>> readWindows(const ByteSource& source) {
  const std::uint64_t fileSize = source.size();
  if (fileSize < kMetaHeaderSize) notValid();
  const std::vector<std::uint8_t> bytes = source.bytesAt(0, kMetaHeaderSize);
  ByteReader header(bytes);
  const std::uint16_t type = header.u16();
  const std::uint16_t headerWords = header.u16();
  const std::uint16_t version = header.u16();
  if (type != 1 && type != 2) notValid();  // in memory, on disk
  if (headerWords != kMetaHeaderWords) notValid();
  if (version != 0x0100 && version != 0x0300) notValid();

  // Each record: size in 16-bit words (at least 3: the size and the
  // function), function, parameters. Each step moves at least 6 bytes.
  RecordHeads heads(source);
  std::optional<std::pair<int, int>> windowExtent;
  std::uint64_t at = kMetaHeaderSize;
  while (true) {
    if (fileSize - at < 6) notValid();
    ByteReader record =
        heads.at(at, static_cast<std::size_t>(std::min<std::uint64_t>(10, fileSize - at)));
    const std::uint64_t size = std::uint64_t{record.u32()} * 2;
    const std::uint16_t function = record.u16();
    if (size < 6 || size > fileSize - at) notValid();
    if (function == kMetaEof) break;
    if (function == kMetaSetWindowExt && size >= 10 && !windowExtent) {
      const int height = std::abs(record.i16());  // the parameters come in reverse order
      const int width = std::abs(record.i16());
      windowExtent = {width, height};
    }
    at += size;
  }
  return windowExtent;
}

TMetafile metafileFrom(const ByteSource& source) {
  TMetafile metafile;
  const std::uint64_t fileSize = source.size();
  const auto startsWithPlaceableKey = [&] {
    if (fileSize < 4) return false;
    const std::vector<std::uint8_t> key = source.bytesAt(0, 4);
    return ByteReader(key).u32() == kPlaceableKey;
  };
  if (isEnhanced(source)) {
    readEnhanced(source, metafile);
  } else if (startsWithPlaceableKey()) {
    // The placeable header: key, handle, bounding box (left, top, right,
    // bottom, 16-bit), units per inch, reserved, checksum. The checksum is
    // not checked: files whose writers got it wrong are common and harmless.
    if (fileSize < kPlaceableHeaderSize) notValid();
    const std::vector<std::uint8_t> bytes = source.bytesAt(0, kPlaceableHeaderSize);
    ByteReader header(bytes);
    header.skip(6);
    const std::int64_t left = header.i16();
    const std::int64_t top = header.i16();
    const std::int64_t right = header.i16();
    const std::int64_t bottom = header.i16();
    const std::uint16_t unitsPerInch = header.u16();
    if (unitsPerInch == 0) notValid();
    readWindows(ByteRange(source, kPlaceableHeaderSize, fileSize - kPlaceableHeaderSize));
    metafile.placeable = true;
    metafile.width = pixelsFrom(right - left, unitsPerInch);
    metafile.height = pixelsFrom(bottom - top, unitsPerInch);
  } else {
    if (const auto extent = readWindows(source)) {
      metafile.width = extent->first;
      metafile.height = extent->second;
    }
  }
  checkSize(metafile);
  return metafile;
}

}  // namespace

TMetafile readMetafile(std::shared_ptr<const std::vector<std::uint8_t>> file) {
  TMetafile metafile = metafileFrom(MemoryByteSource(*file));
  metafile.bytes = std::move(file);
  return metafile;
}

TMetafile describeMetafile(const ByteSource& file) {
  if (file.size() > picture_limits::kMaxWholeFileBytes) notValid();
  return metafileFrom(file);
}
