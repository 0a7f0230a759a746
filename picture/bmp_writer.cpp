#include "picture/bmp_writer.h"

#include <cstdint>

#include "picture/bmp_format.h"

namespace {

using bmp_format::Compression;
using bmp_format::kFileHeaderSize;

class HeadWriter {
 public:
  explicit HeadWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
  void u8(std::uint32_t value) { m_out.push_back(static_cast<std::uint8_t>(value)); }
  void u16(std::uint32_t value) {
    u8(value);
    u8(value >> 8);
  }
  void u32(std::uint32_t value) {
    u16(value);
    u16(value >> 16);
  }

 private:
  std::vector<std::uint8_t>& m_out;
};

// BITMAPFILEHEADER. Sizes stay far below 4 GB: the reader's limits bound
// every bitmap that can exist here.
void writeFileHeader(HeadWriter& out, std::uint64_t fileSize, std::uint64_t pixelOffset) {
  out.u8('B');
  out.u8('M');
  out.u32(static_cast<std::uint32_t>(fileSize));
  out.u16(0);
  out.u16(0);
  out.u32(static_cast<std::uint32_t>(pixelOffset));
}

void writeColor(HeadWriter& out, TColor color, bool withReserved) {
  out.u8(blueOf(color));
  out.u8(greenOf(color));
  out.u8(redOf(color));
  if (withReserved) out.u8(0);
}

// BITMAPCOREHEADER with its 3-byte table, which holds exactly the depth's
// 2, 16 or 256 colours; a shorter table read from the file is filled up with
// black, which its pixels never index.
FileContent coreFile(const TBitmap& bitmap) {
  const int depth = bitmap.bitsPerPixel();
  const auto entries = static_cast<std::size_t>(bmp_format::fullColorTable(depth));
  const std::uint64_t pixelOffset = kFileHeaderSize + bitmap.fileFields().headerSize + 3 * entries;
  FileContent content;
  content.head.reserve(static_cast<std::size_t>(pixelOffset));
  HeadWriter out(content.head);
  writeFileHeader(out, pixelOffset + bitmap.rows().size(), pixelOffset);
  out.u32(bmp_format::kCoreHeaderSize);
  out.u16(static_cast<std::uint32_t>(bitmap.width()));
  out.u16(static_cast<std::uint32_t>(bitmap.height()));
  out.u16(1);
  out.u16(static_cast<std::uint32_t>(depth));
  const auto& table = bitmap.format().colorTable();
  for (std::size_t index = 0; index < entries; ++index) {
    writeColor(out, index < table.size() ? table[index] : clBlack, false);
  }
  content.body = bitmap.rows();
  return content;
}

FileContent infoFile(const TBitmap& bitmap) {
  const PixelFormat& format = bitmap.format();
  const auto& masks = format.masks();
  const auto& table = format.colorTable();
  const BitmapFileFields& fields = bitmap.fileFields();
  // An info header cannot say that an indexed bitmap has no colours: 0
  // colours used means the depth's whole table. A bitmap read from a file
  // whose rows began right after its header has none, and every pixel of it
  // reads black; it gets the depth's table in black, which reads the same.
  const int depth = bitmap.bitsPerPixel();
  const std::size_t entries =
      table.empty() ? static_cast<std::size_t>(bmp_format::fullColorTable(depth)) : table.size();
  const std::uint64_t pixelOffset = kFileHeaderSize + bmp_format::kInfoHeaderSize +
                                    (masks ? bmp_format::kMaskBytes : 0) + 4 * entries;
  const std::uint64_t rowBytes = bitmap.rows().size();

  FileContent content;
  content.head.reserve(static_cast<std::size_t>(pixelOffset));
  HeadWriter out(content.head);
  writeFileHeader(out, pixelOffset + rowBytes, pixelOffset);
  // BITMAPINFOHEADER
  out.u32(bmp_format::kInfoHeaderSize);
  out.u32(static_cast<std::uint32_t>(bitmap.width()));
  const std::int32_t height =
      bitmap.rowOrder() == RowOrder::TopDown ? -bitmap.height() : bitmap.height();
  out.u32(static_cast<std::uint32_t>(height));
  out.u16(1);
  out.u16(static_cast<std::uint32_t>(depth));
  out.u32(static_cast<std::uint32_t>(masks ? Compression::BitFields : Compression::Rgb));
  out.u32(static_cast<std::uint32_t>(rowBytes));
  out.u32(static_cast<std::uint32_t>(fields.xPixelsPerMeter));
  out.u32(static_cast<std::uint32_t>(fields.yPixelsPerMeter));
  out.u32(static_cast<std::uint32_t>(entries));
  out.u32(fields.colorsImportant);
  if (masks) {
    out.u32(masks->red);
    out.u32(masks->green);
    out.u32(masks->blue);
  }
  for (std::size_t index = 0; index < entries; ++index) {
    writeColor(out, index < table.size() ? table[index] : clBlack, true);
  }
  content.body = bitmap.rows();
  return content;
}

}  // namespace

FileContent bmpFileContent(const TBitmap& bitmap) {
  if (bitmap.width() == 0 || bitmap.height() == 0) return {};
  if (const auto& encoded = bitmap.encodedFile()) return FileContent{{}, *encoded};
  if (bitmap.fileFields().coreHeader()) return coreFile(bitmap);
  return infoFile(bitmap);
}
