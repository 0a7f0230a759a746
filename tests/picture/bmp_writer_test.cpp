#include "picture/bmp_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/bmp_reader.h"
#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"

namespace {

constexpr TColor kRed = rgbColor(0xFF, 0, 0);
constexpr TColor kGreen = rgbColor(0, 0xFF, 0);
constexpr TColor kBlue = rgbColor(0, 0, 0xFF);

std::vector<std::uint8_t> written(const TBitmap& bitmap) { return bmpFileContent(bitmap).bytes(); }

std::vector<TColor> someColors(std::size_t count) {
  std::vector<TColor> colors;
  for (std::size_t index = 0; index < count; ++index) {
    colors.push_back(rgbColor(static_cast<std::uint8_t>(index * 7),
                              static_cast<std::uint8_t>(index * 13 + 1),
                              static_cast<std::uint8_t>(255 - index)));
  }
  return colors;
}

// Rows of any bytes, padding included: the writer writes rows as held.
std::vector<std::uint8_t> patternedRows(int width, int height, int bitsPerPixel) {
  std::vector<std::uint8_t> rows(TBitmap::rowStride(width, bitsPerPixel) * height);
  for (std::size_t index = 0; index < rows.size(); ++index)
    rows[index] = static_cast<std::uint8_t>(index * 37 + 11);
  return rows;
}

// The bytes of a 3 x 2 bitmap at 4 bits (top row red green blue, bottom row
// blue blue red), worked out from the format by hand.
TEST(BmpWriterTest, WritesTheFileHeaderInfoHeaderTableAndRows) {
  auto format = std::make_shared<const PixelFormat>(4, std::nullopt,
                                                    std::vector<TColor>{kRed, kGreen, kBlue});
  PixelRows rows{0x22, 0x00, 0, 0, 0x01, 0x20, 0, 0};
  const TBitmap bitmap(3, 2, format, RowOrder::BottomUp, std::move(rows));
  const std::vector<std::uint8_t> expected = {
      'B',  'M',  74,   0, 0,    0,    0, 0, 0,    0, 66, 0, 0, 0,  // file size 74, rows at 66
      40,   0,    0,    0, 3,    0,    0, 0, 2,    0, 0,  0, 1, 0,
      4,    0,                                // header size, width, height, planes, depth
      0,    0,    0,    0, 8,    0,    0, 0,  // no compression, 8 bytes of rows
      0,    0,    0,    0, 0,    0,    0, 0,  // resolution
      3,    0,    0,    0, 0,    0,    0, 0,  // 3 colours used, 0 important
      0,    0,    0xFF, 0, 0,    0xFF, 0, 0, 0xFF, 0, 0,  0,  // red, green, blue
      0x22, 0x00, 0,    0, 0x01, 0x20, 0, 0};                 // bottom row, top row
  EXPECT_EQ(written(bitmap), expected);
}

// A file in the writer's own layout reads and writes back byte for byte:
// every depth, with and without masks and tables, both row orders, widths
// that need each amount of row padding.
TEST(BmpWriterTest, RoundTripsEveryDepthByteForByte) {
  struct Layout {
    const char* name;
    std::uint16_t bitsPerPixel;
    std::optional<ColorMasks> masks;
    std::size_t tableEntries;
  };
  const Layout layouts[] = {
      {"1 bit", 1, std::nullopt, 2},
      {"4 bits", 4, std::nullopt, 16},
      {"4 bits, 5 colours", 4, std::nullopt, 5},
      {"8 bits", 8, std::nullopt, 256},
      {"8 bits, 7 colours", 8, std::nullopt, 7},
      {"16 bits without masks", 16, std::nullopt, 0},
      {"16 bits 5-5-5", 16, kMasks555, 0},
      {"16 bits 5-6-5", 16, kMasks565, 0},
      {"16 bits with a table", 16, kMasks565, 3},
      {"24 bits", 24, std::nullopt, 0},
      {"24 bits with a table", 24, std::nullopt, 4},
      {"32 bits without masks", 32, std::nullopt, 0},
      {"32 bits 8-8-8", 32, kMasks888, 0},
      {"32 bits, unusual masks", 32, ColorMasks{0xFF000000, 0x00000FF0, 0x00FF0000}, 0},
  };
  for (const Layout& layout : layouts) {
    for (int width : {1, 2, 3, 5, 7}) {
      for (int height : {2, -2}) {
        SCOPED_TRACE(::testing::Message()
                     << layout.name << ", width " << width << ", height " << height);
        BmpBuilder file;
        file.width = width;
        file.height = height;
        file.bitsPerPixel = layout.bitsPerPixel;
        file.compression = layout.masks ? 3 : 0;
        file.masks = layout.masks;
        file.colorTable = someColors(layout.tableEntries);
        file.xPixelsPerMeter = 3780;
        file.yPixelsPerMeter = 2835;
        file.colorsImportant = static_cast<std::uint32_t>(layout.tableEntries / 2);
        file.pixels = patternedRows(width, 2, layout.bitsPerPixel);
        const std::vector<std::uint8_t> bytes = file.bytes();
        EXPECT_EQ(written(readBmp(bytes)), bytes);
      }
    }
  }
}

// Pixel writes change the written rows and nothing else.
TEST(BmpWriterTest, WritesEditedRowsInTheFilesLayout) {
  BmpBuilder file;
  file.width = 3;
  file.bitsPerPixel = 16;
  file.compression = 3;
  file.masks = kMasks565;
  file.pixels = {0, 0, 0, 0, 0, 0, 0, 0};
  TBitmap bitmap = readBmp(file.bytes());
  bitmap.setPixel(1, 0, kRed);
  file.pixels = {0, 0, 0x00, 0xF8, 0, 0, 0, 0};  // pure red at 5-6-5 is 0xF800
  EXPECT_EQ(written(bitmap), file.bytes());
}

TEST(BmpWriterTest, LongerHeadersAreWrittenAsInfoHeaders) {
  for (std::uint32_t headerSize : {16u, 52u, 56u, 64u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    BmpBuilder file;
    file.headerSize = headerSize;
    file.width = 5;
    file.height = 3;
    file.bitsPerPixel = 4;
    file.colorTable = someColors(16);
    file.pixels = patternedRows(5, 3, 4);
    BmpBuilder expected = file;
    expected.headerSize = 40;
    if (headerSize == 16) {
      expected.colorsUsed = 16;  // the short header had no such field
    }
    EXPECT_EQ(written(readBmp(file.bytes())), expected.bytes());
  }
  BmpBuilder masked;
  masked.headerSize = 124;
  masked.width = 3;
  masked.bitsPerPixel = 16;
  masked.compression = 3;
  masked.masks = kMasks565;
  masked.pixels = patternedRows(3, 1, 16);
  BmpBuilder expected = masked;
  expected.headerSize = 40;  // the masks then follow the header
  EXPECT_EQ(written(readBmp(masked.bytes())), expected.bytes());
}

TEST(BmpWriterTest, WritesTheFieldsItOwnsAfresh) {
  BmpBuilder file;
  file.width = 3;
  file.bitsPerPixel = 8;
  file.colorTable = someColors(256);
  file.colorsUsed = 0;
  file.imageSize = 0;
  file.fileSize = 12;
  file.pixels = {0xEE, 0xEE, 1, 2, 3, 0};
  file.pixelOffset = 14 + 40 + 1024 + 2;  // rows after a gap
  BmpBuilder expected = file;
  expected.colorsUsed = std::nullopt;
  expected.imageSize = std::nullopt;
  expected.fileSize = std::nullopt;
  expected.pixelOffset = std::nullopt;
  expected.pixels = {1, 2, 3, 0};
  EXPECT_EQ(written(readBmp(file.bytes())), expected.bytes());
}

TEST(BmpWriterTest, ACoreHeaderIsWrittenBackAsACoreHeader) {
  for (std::uint16_t depth : {1, 4, 8, 24}) {
    SCOPED_TRACE(depth);
    BmpBuilder file;
    file.headerSize = 12;
    file.width = 5;
    file.height = 2;
    file.bitsPerPixel = depth;
    file.colorTable = someColors(depth <= 8 ? std::size_t{1} << depth : 0);
    file.pixels = patternedRows(5, 2, depth);
    EXPECT_EQ(written(readBmp(file.bytes())), file.bytes());
  }
  // A table cut short by the pixel offset is filled up to the depth's 256
  // entries with black.
  BmpBuilder file;
  file.headerSize = 12;
  file.bitsPerPixel = 8;
  file.colorTable = someColors(252);
  file.pixels = {1, 2, 3, 4};
  BmpBuilder expected = file;
  expected.colorTable.resize(256, clBlack);
  EXPECT_EQ(written(readBmp(file.bytes())), expected.bytes());
}

// A file whose rows start right after its header has no colours, and its
// pixels read black. Written with 0 colours used, it would claim the depth's
// whole table and read back the rows as colours, or fail as a file that ends
// inside its table; so it is written with that table, in black.
TEST(BmpWriterTest, AnIndexedBitmapWithoutColoursGetsTheDepthsTableInBlack) {
  for (std::uint16_t depth : {1, 4, 8}) {
    SCOPED_TRACE(depth);
    BmpBuilder file;
    file.width = 3;
    file.bitsPerPixel = depth;
    // A row, then enough bytes past it that a whole table would fit.
    file.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    file.pixels.resize(1024, 0xAA);
    file.imageSize = 4;
    const TBitmap bitmap = readBmp(file.bytes());
    ASSERT_TRUE(bitmap.format().colorTable().empty());

    BmpBuilder expected;
    expected.width = 3;
    expected.bitsPerPixel = depth;
    expected.colorTable.assign(std::size_t{1} << depth, clBlack);
    expected.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(written(bitmap), expected.bytes());
    const TBitmap readBack = readBmp(written(bitmap));
    EXPECT_EQ(pixelsOf(readBack), pixelsOf(bitmap));
  }
}

// Also for files whose runs reach past a row or the top, and for one that
// ends where its rows begin.
TEST(BmpWriterTest, ARunLengthFileIsWrittenUnchangedUntilItsFirstPixelWrite) {
  // Pixel rows at 32 bits, blue green red 0, bottom row first.
  const auto displayRows = [](const std::vector<std::vector<TColor>>& topFirst) {
    std::vector<std::uint8_t> rows;
    for (auto row = topFirst.rbegin(); row != topFirst.rend(); ++row) {
      for (TColor color : *row) {
        rows.insert(rows.end(), {blueOf(color), greenOf(color), redOf(color), 0});
      }
    }
    return rows;
  };
  struct Case {
    const char* name;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    std::vector<std::uint8_t> data;
    std::vector<std::vector<TColor>> edited;  // after blue at the bottom left, top row first
  };
  const Case cases[] = {
      {"runs that fill the rows",
       8,
       1,
       {3, 1, 0, 0, 1, 2, 2, 3, 0, 1},  // bottom red; top green blue blue
       {{kGreen, kBlue, kBlue}, {kBlue, kRed, kRed}}},
      {"runs past the row's end and the top",
       8,
       1,
       {5, 1, 0, 0, 1, 2, 4, 3, 0, 0, 3, 1, 0, 1},
       {{kGreen, kBlue, kBlue}, {kBlue, kRed, kRed}}},
      {"4 bits: an even run past the odd width",
       4,
       2,
       {4, 0x11, 0, 0, 1, 0x20, 2, 0x33, 0, 1},
       {{kGreen, kBlue, kBlue}, {kBlue, kRed, kRed}}},
      {"no pixel data", 8, 1, {}, {{clWhite, clWhite, clWhite}, {kBlue, clWhite, clWhite}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.width = 3;
    file.height = 2;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = row.compression;
    file.colorTable = {clWhite, kRed, kGreen, kBlue};
    file.xPixelsPerMeter = 2835;
    file.colorsImportant = 3;
    file.pixels = row.data;
    const std::vector<std::uint8_t> bytes = file.bytes();
    TBitmap bitmap = readBmp(bytes);
    EXPECT_EQ(written(bitmap), bytes);
    const TBitmap copy = bitmap;

    bitmap.setPixel(0, 1, kBlue);
    // Uncompressed now, in the display's depth, with the file's table.
    BmpBuilder expected;
    expected.width = 3;
    expected.height = 2;
    expected.bitsPerPixel = 32;
    expected.colorTable = file.colorTable;
    expected.xPixelsPerMeter = 2835;
    expected.colorsImportant = 3;
    expected.pixels = displayRows(row.edited);
    EXPECT_EQ(written(bitmap), expected.bytes());
    EXPECT_EQ(written(copy), bytes);
  }
}

TEST(BmpWriterTest, AnEmptyBitmapIsAnEmptyFile) {
  EXPECT_TRUE(written(TBitmap()).empty());
  EXPECT_TRUE(written(readBmp(std::vector<std::uint8_t>{})).empty());
}

TEST(BmpWriterTest, ABlankBitmapIsWrittenInTheDisplayDepth) {
  BmpBuilder expected;
  expected.width = 2;
  expected.bitsPerPixel = 32;
  expected.pixels = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(written(TBitmap::blank(2, 1)), expected.bytes());
}

}  // namespace
