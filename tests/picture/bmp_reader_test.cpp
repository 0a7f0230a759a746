#include "picture/bmp_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "picture/bmp_writer.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/load_failure.h"
#include "tests/support/png_image.h"

namespace {

constexpr TColor kRed = rgbColor(0xFF, 0, 0);
constexpr TColor kGreen = rgbColor(0, 0xFF, 0);
constexpr TColor kBlue = rgbColor(0, 0, 0xFF);
const std::string kNotValid(kBitmapNotValid);
const std::string kReadError(kStreamReadError);

// A 3 x 2 file at 4 bits: the top row holds indexes 0 1 2, the bottom row
// 2 2 0, stored bottom row first, each row padded to 4 bytes.
BmpBuilder threeByTwoAt4Bits() {
  BmpBuilder file;
  file.width = 3;
  file.height = 2;
  file.bitsPerPixel = 4;
  file.colorTable = {kRed, kGreen, kBlue};
  file.pixels = {0x22, 0x00, 0, 0,   // bottom row
                 0x01, 0x20, 0, 0};  // top row
  return file;
}

TEST(BmpReaderTest, ReadsAnIndexedFileAsItIsStored) {
  const BmpBuilder file = threeByTwoAt4Bits();
  const TBitmap bitmap = readBmp(file.bytes());
  EXPECT_EQ(bitmap.width(), 3);
  EXPECT_EQ(bitmap.height(), 2);
  EXPECT_EQ(bitmap.bitsPerPixel(), 4);
  EXPECT_EQ(bitmap.rowOrder(), RowOrder::BottomUp);
  EXPECT_EQ(bitmap.format().colorTable(), file.colorTable);
  EXPECT_EQ(pixelsOf(bitmap),
            (std::vector<std::vector<TColor>>{{kRed, kGreen, kBlue}, {kBlue, kBlue, kRed}}));
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.rows().begin(), bitmap.rows().end()), file.pixels);
  EXPECT_EQ(bitmap.encodedFile(), nullptr);
}

// One pixel per file, with the colour the format gives for its stored bits.
TEST(BmpReaderTest, ReadsEachDepthAndMaskLayout) {
  struct Case {
    const char* name;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    std::optional<ColorMasks> masks;
    std::vector<std::uint8_t> pixel;  // stored bytes, padded
    TColor expected;
  };
  const Case cases[] = {
      {"24 bits: blue, green, red",
       24,
       0,
       std::nullopt,
       {0x30, 0x20, 0x10, 0},
       rgbColor(0x10, 0x20, 0x30)},
      {"32 bits: the fourth byte is not colour",
       32,
       0,
       std::nullopt,
       {0x30, 0x20, 0x10, 0xFF},
       rgbColor(0x10, 0x20, 0x30)},
      {"16 bits without masks are 5-5-5",
       16,
       0,
       std::nullopt,
       {0x01, 0x7C, 0, 0},
       rgbColor(255, 0, 8)},  // 31 -> 255, 1 -> round(255 / 31)
      {"16 bits 5-6-5, blue 16 of 31",
       16,
       3,
       kMasks565,
       {0x10, 0xF8, 0, 0},
       rgbColor(255, 0, 132)},  // round(16 * 255 / 31) = 132
      {"16 bits 5-6-5, green 1 of 63", 16, 3, kMasks565, {0x20, 0x00, 0, 0}, rgbColor(0, 4, 0)},
      {"32 bits with unusual masks",
       32,
       3,
       ColorMasks{0xFF000000, 0x00000FF0, 0x00FF0000},
       {0x00, 0x0A, 0x0B, 0x0C},
       rgbColor(0x0C, 0xA0, 0x0B)},
      {"an empty mask is a channel that is always 0",
       16,
       3,
       ColorMasks{0xFF00, 0x00FF, 0},
       {0x11, 0x22, 0, 0},
       rgbColor(0x22, 0x11, 0)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = row.compression;
    file.masks = row.masks;
    file.pixels = row.pixel;
    const TBitmap bitmap = readBmp(file.bytes());
    EXPECT_EQ(bitmap.pixel(0, 0), row.expected);
    EXPECT_EQ(bitmap.format().masks(), row.masks);
    EXPECT_EQ(bitmap.bitsPerPixel(), row.bitsPerPixel);
  }
}

// Every header kind gives the same picture: masks after a header shorter
// than 52 bytes, inside a longer one; fields an OS/2 2.x header leaves out
// count as 0.
TEST(BmpReaderTest, ReadsEveryHeaderKind) {
  for (std::uint32_t headerSize : {12u, 16u, 40u, 52u, 56u, 64u, 66u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    BmpBuilder file = threeByTwoAt4Bits();
    file.headerSize = headerSize;
    if (headerSize <= 16) {
      // Without the colours-used field the table is the depth's 16 entries.
      file.colorTable.resize(16, clBlack);
    }
    const TBitmap bitmap = readBmp(file.bytes());
    EXPECT_EQ(pixelsOf(bitmap),
              (std::vector<std::vector<TColor>>{{kRed, kGreen, kBlue}, {kBlue, kBlue, kRed}}));
    EXPECT_EQ(bitmap.fileFields().headerSize, headerSize);
  }
  for (std::uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    BmpBuilder file;
    file.headerSize = headerSize;
    file.bitsPerPixel = 16;
    file.compression = 3;
    file.masks = kMasks565;
    file.pixels = {0x1F, 0xF8, 0, 0};
    const TBitmap bitmap = readBmp(file.bytes());
    EXPECT_EQ(bitmap.pixel(0, 0), rgbColor(255, 0, 255));
    EXPECT_EQ(bitmap.format().masks(), kMasks565);
  }
}

TEST(BmpReaderTest, KeepsWhatTheWriterNeedsOfTheFile) {
  BmpBuilder file = threeByTwoAt4Bits();
  file.headerSize = 108;
  file.xPixelsPerMeter = 3780;
  file.yPixelsPerMeter = -2;
  file.colorsImportant = 2;
  const TBitmap bitmap = readBmp(file.bytes());
  BitmapFileFields expected;
  expected.headerSize = 108;
  expected.compression = 0;
  expected.bitsPerPixel = 4;
  expected.xPixelsPerMeter = 3780;
  expected.yPixelsPerMeter = -2;
  expected.colorsImportant = 2;
  EXPECT_EQ(bitmap.fileFields(), expected);
}

TEST(BmpReaderTest, TopDownFilesKeepTheirRowOrder) {
  BmpBuilder file = threeByTwoAt4Bits();
  file.height = -2;
  file.pixels = {0x01, 0x20, 0, 0,   // top row
                 0x22, 0x00, 0, 0};  // bottom row
  const TBitmap bitmap = readBmp(file.bytes());
  EXPECT_EQ(bitmap.rowOrder(), RowOrder::TopDown);
  EXPECT_EQ(pixelsOf(bitmap),
            (std::vector<std::vector<TColor>>{{kRed, kGreen, kBlue}, {kBlue, kBlue, kRed}}));
}

TEST(BmpReaderTest, ColourTableSizeComesFromColoursUsedOrTheDepth) {
  struct Case {
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bitsPerPixel;
    std::size_t entriesWritten;
    std::optional<std::uint32_t> colorsUsed;
    std::optional<std::uint32_t> pixelOffset;
    std::size_t expectedEntries;
  };
  const Case cases[] = {
      {"colours used", 40, 8, 5, 5, std::nullopt, 5},
      {"0 at 1 bit is 2", 40, 1, 2, 0, std::nullopt, 2},
      {"0 at 8 bits is 256", 40, 8, 256, 0, std::nullopt, 256},
      {"0 above 8 bits is none", 40, 24, 0, 0, std::nullopt, 0},
      {"a table at 24 bits is kept", 40, 24, 3, 3, std::nullopt, 3},
      {"more than 256 entries are kept", 40, 8, 300, 300, std::nullopt, 300},
      {"a core header has the depth's table", 12, 4, 16, std::nullopt, std::nullopt, 16},
      // Entries that reach into the rows are not colours.
      {"a core table cut by the pixel offset", 12, 8, 256, std::nullopt, 14 + 12 + 3 * 252, 252},
      {"an info table cut by the pixel offset", 40, 8, 256, 0, 14 + 40 + 4 * 100, 100},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.headerSize = row.headerSize;
    file.bitsPerPixel = row.bitsPerPixel;
    for (std::size_t index = 0; index < row.entriesWritten; ++index) {
      file.colorTable.push_back(rgbColor(static_cast<std::uint8_t>(index), 1, 2));
    }
    file.colorsUsed = row.colorsUsed;
    file.pixelOffset = row.pixelOffset;
    file.pixels = {0, 0, 0, 0};
    const TBitmap bitmap = readBmp(file.bytes());
    ASSERT_EQ(bitmap.format().colorTable().size(), row.expectedEntries);
    if (row.expectedEntries > 0) {
      EXPECT_EQ(bitmap.format().colorTable().back(), file.colorTable[row.expectedEntries - 1]);
    }
  }
}

// A one-entry table of red: index 0 is red, every other index is past the
// table and reads as black, in every indexed layout and run-length encoding.
TEST(BmpReaderTest, IndexesPastTheTableReadAsBlack) {
  struct Case {
    const char* name;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    std::vector<std::uint8_t> data;  // index 0, then an index past the table
  };
  const Case cases[] = {
      {"1 bit", 1, 0, {0x40, 0, 0, 0}},
      {"4 bits", 4, 0, {0x0F, 0, 0, 0}},
      {"8 bits", 8, 0, {0, 7, 0, 0}},
      {"8 bits, run-length", 8, 1, {1, 0, 1, 255, 0, 1}},
      {"4 bits, run-length", 4, 2, {2, 0x09, 0, 1}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.width = 2;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = row.compression;
    file.colorTable = {kRed};
    file.pixels = row.data;
    const TBitmap bitmap = readBmp(file.bytes());
    EXPECT_EQ(bitmap.pixel(0, 0), kRed);
    EXPECT_EQ(bitmap.pixel(1, 0), clBlack);
  }
}

// Masks that are odd but describe a picture: an empty mask is a channel that
// is always 0, and a mask may take all 32 bits or lie above a 16-bit pixel.
TEST(BmpReaderTest, OddMasksThatShareNoBitsRead) {
  struct Case {
    const char* name;
    std::uint16_t bitsPerPixel;
    ColorMasks masks;
    std::vector<std::uint8_t> pixel;
    TColor expected;
  };
  const Case cases[] = {
      {"every mask empty", 16, ColorMasks{0, 0, 0}, {0xFF, 0xFF, 0, 0}, clBlack},
      {"red takes all 32 bits",
       32,
       ColorMasks{0xFFFFFFFF, 0, 0},
       {0, 0, 0, 0x80},
       rgbColor(128, 0, 0)},  // round(2^31 * 255 / (2^32 - 1))
      {"red above a 16-bit pixel",
       16,
       ColorMasks{0xFFFF0000, 0x07E0, 0x001F},
       {0xFF, 0xFF, 0, 0},
       rgbColor(0, 255, 255)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = 3;
    file.masks = row.masks;
    file.pixels = row.pixel;
    const TBitmap bitmap = readBmp(file.bytes());
    EXPECT_EQ(bitmap.pixel(0, 0), row.expected);
    EXPECT_EQ(bitmap.format().masks(), row.masks);
  }
}

TEST(BmpReaderTest, RowsStartAtThePixelOffset) {
  BmpBuilder file = threeByTwoAt4Bits();
  std::vector<std::uint8_t> gap(10, 0xEE);
  file.pixels.insert(file.pixels.begin(), gap.begin(), gap.end());
  file.pixelOffset = static_cast<std::uint32_t>(14 + 40 + 3 * 4 + gap.size());
  file.imageSize = 8;
  EXPECT_EQ(pixelsOf(readBmp(file.bytes())),
            (std::vector<std::vector<TColor>>{{kRed, kGreen, kBlue}, {kBlue, kBlue, kRed}}));
}

// Rows a file does not hold read as stored value 0: colour index 0 here.
TEST(BmpReaderTest, AShortFileGivesTheRowsItHas) {
  struct Case {
    const char* name;
    std::size_t bytesKept;
    std::optional<std::uint32_t> imageSize;
    std::vector<std::vector<TColor>> expected;
  };
  const Case cases[] = {
      {"file cut inside the top row",
       5,
       std::nullopt,
       {{kRed, kGreen, kRed}, {kBlue, kBlue, kRed}}},
      {"file cut after one byte", 1, std::nullopt, {{kRed, kRed, kRed}, {kBlue, kBlue, kRed}}},
      {"image size says one row", 8, 4, {{kRed, kRed, kRed}, {kBlue, kBlue, kRed}}},
      {"image size beyond the rows is ignored",
       8,
       4000,
       {{kRed, kGreen, kBlue}, {kBlue, kBlue, kRed}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file = threeByTwoAt4Bits();
    file.imageSize = row.imageSize;
    std::vector<std::uint8_t> bytes = file.bytes();
    bytes.resize(bytes.size() - file.pixels.size() + row.bytesKept);
    const TBitmap bitmap = readBmp(bytes);
    EXPECT_EQ(pixelsOf(bitmap), row.expected);
    EXPECT_EQ(bitmap.rows().size(), 8u);
  }
}

TEST(BmpReaderTest, AnEmptyFileIsAnEmptyBitmap) {
  const TBitmap bitmap = readBmp(std::vector<std::uint8_t>{});
  EXPECT_EQ(bitmap.width(), 0);
  EXPECT_EQ(bitmap.height(), 0);
}

// Run-length files: "count, index" runs, "0, n" literals padded to 16 bits,
// "0, 0" end of line, "0, 1" end of bitmap, "0, 2, dx, dy" jumps; rows
// bottom first. They decode into the display's depth.
TEST(BmpReaderTest, DecodesRunLengthFilesIntoTheDisplayDepth) {
  const std::vector<TColor> table = {clWhite, kRed, kGreen, kBlue};
  struct Case {
    const char* name;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    std::vector<std::uint8_t> data;
    std::vector<std::vector<TColor>> expected;  // top row first
  };
  const Case cases[] = {
      {"runs and a literal",
       8,
       1,
       {2, 1, 0, 3, 2, 3, 1, 0,  // bottom row: run of red, literal green blue red, pad
        0, 0,                    // end of line
        5, 3,                    // top row: blue
        0, 1},
       {{kBlue, kBlue, kBlue, kBlue, kBlue}, {kRed, kRed, kGreen, kBlue, kRed}}},
      {"a jump and early ends leave index 0",
       8,
       1,
       {1, 2, 0, 2, 2, 1,  // green, then right 2 and up 1
        1, 3,              // blue at (3, top)
        0, 1},
       {{clWhite, clWhite, clWhite, kBlue, clWhite}, {kGreen, clWhite, clWhite, clWhite, clWhite}}},
      {"data that ends without its end code",
       8,
       1,
       {5, 1, 0, 0, 2},
       {{clWhite, clWhite, clWhite, clWhite, clWhite}, {kRed, kRed, kRed, kRed, kRed}}},
      {"4 bits: runs alternate two indexes",
       4,
       2,
       {5, 0x12,                 // bottom: red green red green red
        0, 0, 0, 3, 0x32, 0x10,  // top: literal blue green red, pad
        0, 1},
       {{kBlue, kGreen, kRed, clWhite, clWhite}, {kRed, kGreen, kRed, kGreen, kRed}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.width = 5;
    file.height = 2;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = row.compression;
    file.colorTable = table;
    file.pixels = row.data;
    const std::vector<std::uint8_t> bytes = file.bytes();
    const TBitmap bitmap = readBmp(bytes);
    EXPECT_EQ(pixelsOf(bitmap), row.expected);
    EXPECT_EQ(bitmap.bitsPerPixel(), TBitmap::kDisplayBitsPerPixel);
    EXPECT_EQ(bitmap.format().masks(), std::nullopt);
    EXPECT_EQ(bitmap.format().colorTable(), table);
    ASSERT_NE(bitmap.encodedFile(), nullptr);
    EXPECT_EQ(*bitmap.encodedFile(), bytes);
    EXPECT_EQ(bitmap.fileFields().compression, row.compression);
  }
}

// Rows spelled in letters, top row first: W white (index 0 of the tables
// below), R red, G green, B blue, K black.
std::vector<std::vector<TColor>> lettered(const std::vector<std::string>& rows) {
  std::vector<std::vector<TColor>> colors;
  for (const std::string& row : rows) {
    colors.emplace_back();
    for (char letter : row) {
      colors.back().push_back(letter == 'R'   ? kRed
                              : letter == 'G' ? kGreen
                              : letter == 'B' ? kBlue
                              : letter == 'K' ? clBlack
                                              : clWhite);
    }
  }
  return colors;
}

std::string repeated(std::size_t count, char letter) { return std::string(count, letter); }

// Run-length data that reaches past a row's end or the picture's top, as
// real writers make it or damage leaves it, reads the way desktop decoders
// read it: pixels inside the row are kept and the rest dropped, a jump
// stops at the row's end or the top, and nothing above the top row is
// drawn. The decoder never writes outside the rows (the sanitizer build
// runs these too).
TEST(BmpReaderTest, RunLengthDataPastTheRowOrThePictureKeepsWhatFallsInside) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    std::vector<std::uint8_t> data;
    std::vector<std::string> expected;  // top row first
  };
  const Case cases[] = {
      // Every row coded out to its padded width: 37 pixels, 3 more, end of
      // line; the last row as one run of 40.
      {"8 bits: runs into the row's padding",
       37,
       2,
       8,
       1,
       {37, 1, 3, 2, 0, 0, 40, 3, 0, 0, 0, 1},
       {repeated(37, 'B'), repeated(37, 'R')}},
      // The last run of 2 covers pixel 60, and pixel 61 past the end.
      {"4 bits: an even run past an odd width",
       61,
       2,
       4,
       2,
       {58, 0x11, 2, 0x12, 2, 0x30, 0, 0, 60, 0x22, 1, 0x30, 0, 1},
       {repeated(60, 'G') + "B", repeated(59, 'R') + "GB"}},
      {"8 bits: a literal past the row",
       4,
       2,
       8,
       1,
       {0, 5, 1, 1, 2, 2, 3, 0,  // five pixels, padded to 16 bits
        0, 0, 2, 3, 0, 1},
       {"BBWW", "RRGG"}},
      {"4 bits: an odd literal past the row",
       3,
       2,
       4,
       2,
       {0, 5, 0x12, 0x31, 0x20, 0,  // five pixels in three bytes, padded
        0, 0, 1, 0x30, 0, 1},
       {"BWW", "RGB"}},
      {"a run after the row is full is dropped, not carried over",
       4,
       2,
       8,
       1,
       {6, 1, 2, 2, 0, 0, 1, 3, 0, 1},
       {"BWWW", "RRRR"}},
      {"rows past the top are not drawn",
       2,
       2,
       8,
       1,
       {2, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 0, 2, 3, 0, 1},
       {"GG", "RR"}},
      {"a jump past the right edge drops the rest of the row",
       4,
       3,
       8,
       1,
       {1, 1, 0, 2, 5, 0, 1, 2, 0, 0, 4, 3, 0, 0, 4, 1, 0, 1},
       {"RRRR", "BBBB", "RWWW"}},
      {"a jump past the right edge and up",
       4,
       3,
       8,
       1,
       {1, 1, 0, 2, 5, 1, 1, 2, 0, 0, 4, 3, 0, 0, 4, 1, 0, 1},
       {"BBBB", "WWWW", "RWWW"}},
      {"a jump past the top ends the picture",
       4,
       2,
       8,
       1,
       {1, 1, 0, 2, 0, 5, 1, 2, 0, 1},
       {"WWWW", "RWWW"}},
      {"4 bits: a jump of 255 right and 255 up",
       3,
       2,
       4,
       2,
       {1, 0x10, 0, 2, 255, 255, 3, 0x22, 0, 1},
       {"WWW", "RWW"}},
      // The OS/2 24-bit encoding: three bytes a value, blue first.
      {"24 bits: a run and a literal past the row",
       2,
       2,
       24,
       4,
       {3, 0, 0,    0xFF, 0, 0,                                // three red pixels; end of line
        0, 3, 0xFF, 0,    0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0,  // blue green white, padded
        0, 1},
       {"BG", "RR"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.width = row.width;
    file.height = row.height;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = row.compression;
    if (row.compression == 4) {
      file.headerSize = 64;
    } else {
      file.colorTable = {clWhite, kRed, kGreen, kBlue};
    }
    file.pixels = row.data;
    const std::vector<std::uint8_t> bytes = file.bytes();
    const TBitmap bitmap = readBmp(bytes);
    EXPECT_EQ(pixelsOf(bitmap), lettered(row.expected));
    ASSERT_NE(bitmap.encodedFile(), nullptr);
    EXPECT_EQ(*bitmap.encodedFile(), bytes);
  }
}

// A file that ends right where its rows begin is a short file with no rows:
// every pixel holds stored value 0, which is colour index 0 in an indexed
// or run-length file and black otherwise.
TEST(BmpReaderTest, AFileThatEndsWhereItsRowsBeginHasEveryPixelZero) {
  struct Case {
    const char* name;
    std::uint32_t headerSize;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
    TColor expected;
  };
  const Case cases[] = {
      {"4 bits", 40, 4, 0, kGreen},
      {"8 bits, core header", 12, 8, 0, kGreen},
      {"24 bits", 40, 24, 0, clBlack},
      {"16 bits, bit fields", 40, 16, 3, clBlack},
      {"8 bits, run-length", 40, 8, 1, kGreen},
      {"4 bits, run-length", 40, 4, 2, kGreen},
      {"24 bits, OS/2 run-length", 64, 24, 4, clBlack},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BmpBuilder file;
    file.headerSize = row.headerSize;
    file.width = 3;
    file.height = 2;
    file.bitsPerPixel = row.bitsPerPixel;
    file.compression = row.compression;
    if (row.compression == 3) file.masks = kMasks565;
    if (row.bitsPerPixel <= 8) file.colorTable.assign(std::size_t{1} << row.bitsPerPixel, kRed);
    if (!file.colorTable.empty()) file.colorTable[0] = kGreen;
    const std::vector<std::uint8_t> bytes = file.bytes();
    ASSERT_EQ(bytes[10] | bytes[11] << 8, static_cast<int>(bytes.size()));  // bfOffBits
    const TBitmap bitmap = readBmp(bytes);
    const std::vector<TColor> sameColor(3, row.expected);
    EXPECT_EQ(pixelsOf(bitmap), (std::vector<std::vector<TColor>>{sameColor, sameColor}));
  }
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<TColor>> pixelsOf(const PngImage& image) {
  std::vector<std::vector<TColor>> pixels(image.height, std::vector<TColor>(image.width));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* rgba = image.at(x, y);
      pixels[y][x] = rgbColor(rgba[0], rgba[1], rgba[2]);
    }
  }
  return pixels;
}

// Files that ImageMagick and GIMP wrote, each beside the pixels Pillow
// decodes from it (tests/data/bmp/README.md says how they were made).
TEST(BmpReaderTest, RunLengthFilesFromRealWritersReadAsPillowReadsThem) {
  for (const std::string name : {"imagemagick-rle8", "gimp-rle4"}) {
    SCOPED_TRACE(name);
    const std::string folder = std::string(DAPPLIX_TEST_DATA_DIR) + "/bmp/";
    const std::vector<std::uint8_t> bytes = fileBytes(folder + name + ".bmp");
    const std::optional<PngImage> expected = readPng(folder + name + ".pillow.png");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(expected);
    const TBitmap bitmap = readBmp(bytes);
    EXPECT_EQ(pixelsOf(bitmap), pixelsOf(*expected));
    // Saved untouched, the file's own bytes.
    EXPECT_EQ(bmpFileContent(bitmap).bytes(), bytes);
  }
}

// Damaged files, each with the message the user sees and the slots left as
// they were. Every case was once a way for a reader to crash, loop or
// allocate without limit.
TEST(BmpReaderTest, DamagedFilesFailWithTheirMessage) {
  const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  const auto with = [](auto change) {
    BmpBuilder file = threeByTwoAt4Bits();
    change(file);
    return file.bytes();
  };
  const auto patched = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    BmpBuilder::set32(bytes, at, value);
    return bytes;
  };
  const std::vector<std::uint8_t> good = threeByTwoAt4Bits().bytes();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"1 byte", cut(good, 1), kReadError},
      {"13 bytes", cut(good, 13), kReadError},
      {"file header only", cut(good, 14), kReadError},
      {"ends inside the info header", cut(good, 14 + 39), kReadError},
      {"ends inside the core header", cut(with([](BmpBuilder& f) { f.headerSize = 12; }), 14 + 11),
       kReadError},
      {"header claims more than the file", patched(good, 14, 4000), kReadError},
      {"ends inside the masks",
       cut(with([](BmpBuilder& f) {
             f.bitsPerPixel = 16;
             f.compression = 3;
             f.masks = kMasks565;
             f.colorTable = {};
           }),
           14 + 40 + 11),
       kReadError},
      {"ends inside the colour table", cut(good, 14 + 40 + 11), kReadError},
      {"table claims more than the file", with([](BmpBuilder& f) { f.colorsUsed = 305402420; }),
       kReadError},
      {"not BM", with([](BmpBuilder& f) { f.signature = "BA"; }), kNotValid},
      {"header size 8", with([](BmpBuilder& f) { f.headerSize = 8; }), kNotValid},
      {"header size 14", with([](BmpBuilder& f) { f.headerSize = 14; }), kNotValid},
      {"planes 0", with([](BmpBuilder& f) { f.planes = 0; }), kNotValid},
      {"planes 2", with([](BmpBuilder& f) { f.planes = 2; }), kNotValid},
      {"width 0", with([](BmpBuilder& f) { f.width = 0; }), kNotValid},
      {"height 0", with([](BmpBuilder& f) { f.height = 0; }), kNotValid},
      {"negative width", with([](BmpBuilder& f) { f.width = -3; }), kNotValid},
      {"lowest height", with([](BmpBuilder& f) { f.height = INT32_MIN; }), kNotValid},
      {"huge: 100000 x 100000 at 32 bits", with([](BmpBuilder& f) {
         f.width = f.height = 100000;
         f.bitsPerPixel = 32;
         f.colorTable = {};
       }),
       kNotValid},
      {"wider than any picture", with([](BmpBuilder& f) {
         f.width = (1 << 20) + 1;
         f.bitsPerPixel = 1;
       }),
       kNotValid},
      {"depth 0", with([](BmpBuilder& f) { f.bitsPerPixel = 0; }), kNotValid},
      {"depth 2", with([](BmpBuilder& f) { f.bitsPerPixel = 2; }), kNotValid},
      {"depth 64", with([](BmpBuilder& f) { f.bitsPerPixel = 64; }), kNotValid},
      {"run-length 8 at 4 bits", with([](BmpBuilder& f) { f.compression = 1; }), kNotValid},
      {"run-length 4 at 8 bits", with([](BmpBuilder& f) {
         f.bitsPerPixel = 8;
         f.compression = 2;
       }),
       kNotValid},
      {"OS/2 run-length 24 at 8 bits", with([](BmpBuilder& f) {
         f.headerSize = 64;
         f.bitsPerPixel = 8;
         f.compression = 4;
       }),
       kNotValid},
      {"bit fields at 4 bits", with([](BmpBuilder& f) { f.compression = 3; }), kNotValid},
      {"embedded JPEG", with([](BmpBuilder& f) { f.compression = 4; }), kNotValid},
      {"unknown compression", with([](BmpBuilder& f) { f.compression = 9; }), kNotValid},
      {"OS/2 Huffman coding", with([](BmpBuilder& f) {
         f.headerSize = 64;
         f.bitsPerPixel = 1;
         f.compression = 3;
       }),
       kNotValid},
      {"mask with a gap", with([](BmpBuilder& f) {
         f.bitsPerPixel = 16;
         f.compression = 3;
         f.masks = ColorMasks{0xF00F, 0x07E0, 0};
         f.colorTable = {};
       }),
       kNotValid},
      {"offset past the end", with([](BmpBuilder& f) { f.pixelOffset = 4000; }), kNotValid},
      {"offset one past the end", with([](BmpBuilder& f) { f.pixelOffset = 14 + 40 + 12 + 8 + 1; }),
       kNotValid},
      {"offset inside the header", with([](BmpBuilder& f) { f.pixelOffset = 20; }), kNotValid},
      // Run-length data is stored bottom row first; a top-down height
      // leaves no order to decode it in.
      {"top-down run-length", with([](BmpBuilder& f) {
         f.height = -2;
         f.compression = 2;
       }),
       kNotValid},

      // Claims no file of this size can back, checked before anything is
      // allocated; sizes are worked out in 64 bits, so no product wraps.
      {"higher than any picture", with([](BmpBuilder& f) {
         f.height = (1 << 20) + 1;
         f.bitsPerPixel = 1;
       }),
       kNotValid},
      {"each side allowed, the whole 128 GiB", with([](BmpBuilder& f) {
         f.width = f.height = 1 << 20;
         f.bitsPerPixel = 1;
       }),
       kNotValid},
      {"top-down 100000 x 100000", with([](BmpBuilder& f) {
         f.width = 100000;
         f.height = -100000;
       }),
       kNotValid},
      {"core header at its largest: 65535 x 65535 at 24 bits", with([](BmpBuilder& f) {
         f.headerSize = 12;
         f.width = f.height = 65535;
         f.bitsPerPixel = 24;
         f.colorTable = {};
       }),
       kNotValid},
      {"65536 x 65536 at 32 bits: 0 bytes in 32 bits", with([](BmpBuilder& f) {
         f.width = f.height = 65536;
         f.bitsPerPixel = 32;
         f.colorTable = {};
       }),
       kNotValid},
      {"rows of 4 MiB times 1025: 4 MiB in 32 bits", with([](BmpBuilder& f) {
         f.width = 1 << 20;
         f.height = 1025;
         f.bitsPerPixel = 32;
         f.colorTable = {};
       }),
       kNotValid},
      {"width times depth past 32 bits", with([](BmpBuilder& f) {
         f.width = 0x08000001;
         f.bitsPerPixel = 32;
         f.colorTable = {};
       }),
       kNotValid},
      {"2^31 - 1 on each side at 32 bits: past 64 bits", with([](BmpBuilder& f) {
         f.width = f.height = INT32_MAX;
         f.bitsPerPixel = 32;
         f.colorTable = {};
       }),
       kNotValid},
      {"run-length rows that fit, their display copy not",
       [] {
         BmpBuilder file;
         file.width = 1 << 20;
         file.height = 400;
         file.bitsPerPixel = 8;
         file.compression = 1;
         file.colorTable = {clWhite};
         file.pixels = {0, 1};
         return file.bytes();
       }(),
       kNotValid},

      // Colour tables that claim more than the file or any bitmap holds.
      {"colours used 2^32 - 1", with([](BmpBuilder& f) { f.colorsUsed = 0xFFFFFFFF; }), kReadError},
      {"more entries than a bitmap keeps, all in the file",
       with([](BmpBuilder& f) { f.colorTable.assign(65537, clWhite); }), kNotValid},

      // Masks: a bit in two channels, or a channel with a gap.
      {"red and green share bit 10", with([](BmpBuilder& f) {
         f.bitsPerPixel = 16;
         f.compression = 3;
         f.masks = ColorMasks{0xFC00, 0x07E0, 0x001F};
         f.colorTable = {};
       }),
       kNotValid},
      {"every mask all ones", with([](BmpBuilder& f) {
         f.bitsPerPixel = 32;
         f.compression = 3;
         f.masks = ColorMasks{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
         f.colorTable = {};
       }),
       kNotValid},
      {"blue with a gap, 32 bits, inside a V5 header", with([](BmpBuilder& f) {
         f.headerSize = 124;
         f.bitsPerPixel = 32;
         f.compression = 3;
         f.masks = ColorMasks{0x00FF0000, 0x0000FF00, 0x000000F7};
         f.colorTable = {};
       }),
       kNotValid},

      // Pixel offsets before the headers' end or past the file.
      {"offset inside the masks", with([](BmpBuilder& f) {
         f.bitsPerPixel = 16;
         f.compression = 3;
         f.masks = kMasks565;
         f.colorTable = {};
         f.pixelOffset = 14 + 40 + 4;
       }),
       kNotValid},
      {"offset 2^32 - 1", with([](BmpBuilder& f) { f.pixelOffset = 0xFFFFFFFF; }), kNotValid},

      // Header sizes the file cannot hold.
      {"header size 2^32 - 1", patched(good, 14, 0xFFFFFFFF), kReadError},
      {"header size 2^31", patched(good, 14, 0x80000000), kReadError},
      {"a V5 header in a file cut at 100 bytes",
       cut(with([](BmpBuilder& f) { f.headerSize = 124; }), 100), kReadError},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(loadFailure(row.bytes), row.message);
  }
}

TEST(BmpReaderTest, LimitsHoldTheLargestDesktopPictureAndNoMore) {
  using picture_limits::fitsPictureLimits;
  EXPECT_TRUE(fitsPictureLimits(1 << 20, 1, 32));
  EXPECT_FALSE(fitsPictureLimits(100000, 100000, 32));
  EXPECT_FALSE(fitsPictureLimits((1 << 20) + 1, 1, 1));
  EXPECT_FALSE(fitsPictureLimits(0xFFFFFFFFull, 0xFFFFFFFFull, 32));

  // 20000 x 15000 fits at every depth, a row more at none, and LOAD refuses
  // that with the reader's message.
  for (const int depth : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    EXPECT_TRUE(fitsPictureLimits(20000, 15000, depth));
    BmpBuilder file;
    file.width = 20000;
    file.height = 15001;
    file.bitsPerPixel = static_cast<std::uint16_t>(depth);
    if (depth <= 8) file.colorTable = {clWhite, clBlack};
    file.pixels = {0x80};
    EXPECT_EQ(loadFailure(file.bytes()), kNotValid);
  }

  // A large claim within the limits is read as a short file.
  BmpBuilder file;
  file.width = 20000;
  file.height = 15000;
  file.bitsPerPixel = 1;
  file.colorTable = {clWhite, clBlack};
  file.pixels = {0x80};
  const TBitmap bitmap = readBmp(file.bytes());
  EXPECT_EQ(bitmap.pixel(0, 14999), clBlack);
  EXPECT_EQ(bitmap.pixel(1, 14999), clWhite);
  EXPECT_EQ(bitmap.pixel(19999, 0), clWhite);
}

// Pictures far larger in pixels than in bytes: each would load at once, and
// an effect on it would hold the window for minutes.
TEST(BmpReaderTest, PicturesBeyondThePixelLimitAreNotValid) {
  BmpBuilder tiny;  // 66 bytes claiming 1048576 x 12288 pixels, 1.5 GiB of rows
  tiny.width = 1 << 20;
  tiny.height = 12288;
  tiny.bitsPerPixel = 1;
  tiny.colorTable = {clBlack, clWhite};
  tiny.pixels = {0, 0, 0, 0};
  ASSERT_EQ(tiny.bytes().size(), 66u);
  EXPECT_EQ(loadFailure(tiny.bytes()), kNotValid);

  BmpBuilder runLength;  // 8-bit run-length data, decoded at 32 bits
  runLength.width = 30000;
  runLength.height = 10001;
  runLength.bitsPerPixel = 8;
  runLength.compression = 1;
  runLength.colorTable = {clWhite};
  runLength.pixels = {0, 1};
  EXPECT_EQ(loadFailure(runLength.bytes()), kNotValid);
}

// A file read again while an earlier read of it is held: the second read
// compares its rows with the earlier ones in pieces of 1 MiB. This 24-bit
// file's rows take 1,440,000 bytes, so they end in the second piece.
constexpr int kLargeWidth = 800;
constexpr int kLargeHeight = 600;
constexpr std::size_t kLargeRowBytes = std::size_t{kLargeWidth} * 3 * kLargeHeight;

std::vector<std::uint8_t> largeFile() {
  BmpBuilder file;
  file.width = kLargeWidth;
  file.height = kLargeHeight;
  file.xPixelsPerMeter = 2835;
  file.pixels.resize(kLargeRowBytes);
  for (std::size_t at = 0; at < kLargeRowBytes; ++at) {
    file.pixels[at] = static_cast<std::uint8_t>(at * 7 + at / 4099);
  }
  return file.bytes();
}

// The bytes of a small run-length file and of one that keeps alpha bit
// fields: both decode into the display's depth and keep their bytes.
std::vector<std::uint8_t> runLengthFile() {
  BmpBuilder file = threeByTwoAt4Bits();
  file.bitsPerPixel = 8;
  file.compression = 1;
  file.pixels = {2, 1, 1, 2, 0, 0, 3, 0, 0, 1};
  return file.bytes();
}

std::vector<std::uint8_t> alphaBitFieldsFile() {
  BmpBuilder file;
  file.width = 2;
  file.height = 1;
  file.bitsPerPixel = 32;
  file.compression = 6;
  file.headerSize = 56;
  file.masks = kMasks888;
  file.pixels = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF};
  return file.bytes();
}

// A file whose reads fail from byte `failAt` on, as a read error or a file
// cut while it is read makes them fail.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::span<const std::uint8_t> bytes, std::uint64_t failAt)
      : m_bytes(bytes), m_failAt(failAt) {}
  std::uint64_t size() const override { return m_bytes.size(); }
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset + out.size() > m_failAt) throw CommandError(kReadError);
    MemoryByteSource(m_bytes).readAt(offset, out);
  }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::uint64_t m_failAt;
};

void expectSameBitmap(const TBitmap& read, const TBitmap& expected) {
  EXPECT_EQ(read.width(), expected.width());
  EXPECT_EQ(read.height(), expected.height());
  EXPECT_EQ(read.rowOrder(), expected.rowOrder());
  EXPECT_EQ(read.bitsPerPixel(), expected.bitsPerPixel());
  EXPECT_EQ(read.format().masks(), expected.format().masks());
  EXPECT_EQ(read.format().colorTable(), expected.format().colorTable());
  EXPECT_EQ(read.fileFields(), expected.fileFields());
  EXPECT_TRUE(std::ranges::equal(read.rows(), expected.rows()));
  ASSERT_EQ(read.encodedFile() == nullptr, expected.encodedFile() == nullptr);
  if (read.encodedFile()) {
    EXPECT_EQ(*read.encodedFile(), *expected.encodedFile());
  }
}

TEST(BmpReadAgainTest, AFileThatGivesThePictureAgainSharesTheEarlierRows) {
  std::vector<std::uint8_t> cut = largeFile();
  cut.resize(cut.size() - 500000);  // ends inside the first piece; the second is all 0
  BmpBuilder topDown = threeByTwoAt4Bits();
  topDown.height = -2;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"rows in two pieces", largeFile()},           {"a short file", cut},
      {"an indexed top-down file", topDown.bytes()}, {"run-length data", runLengthFile()},
      {"alpha bit fields", alphaBitFieldsFile()},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const TBitmap earlier = readBmp(row.bytes);
    const TBitmap again = readBmp(MemoryByteSource(row.bytes), &earlier);
    EXPECT_TRUE(again.sharesRowsWith(earlier));
    EXPECT_EQ(again.encodedFile(), earlier.encodedFile());  // the same bytes, not a copy
    expectSameBitmap(again, readBmp(row.bytes));
  }
}

// The second read gives exactly what the file holds now, in rows of its own,
// wherever the first difference lies, and the earlier bitmap stays as read.
TEST(BmpReadAgainTest, AFileThatChangedGivesItsNewContentInRowsOfItsOwn) {
  const std::vector<std::uint8_t> large = largeFile();
  const std::size_t rowsStart = large.size() - kLargeRowBytes;
  const auto changed = [](std::vector<std::uint8_t> bytes, std::size_t at) {
    bytes[at] ^= 0x5A;
    return bytes;
  };
  std::vector<std::uint8_t> cut = large;
  cut.resize(cut.size() - 10);
  std::vector<std::uint8_t> runLength = runLengthFile();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> earlier;
    std::vector<std::uint8_t> now;
  };
  const Case cases[] = {
      {"first byte of the rows", large, changed(large, rowsStart)},
      {"inside the second piece", large, changed(large, rowsStart + 1200000)},
      {"last byte", large, changed(large, large.size() - 1)},
      {"a header field", large, changed(large, 38)},  // biXPelsPerMeter
      {"the file got shorter", large, cut},
      {"the file got longer", cut, large},
      {"a colour", runLength, changed(runLength, runLength.size() - 9)},
      {"alpha bit fields", alphaBitFieldsFile(), changed(alphaBitFieldsFile(), 70)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const TBitmap earlier = readBmp(row.earlier);
    const TBitmap again = readBmp(MemoryByteSource(row.now), &earlier);
    EXPECT_FALSE(again.sharesRowsWith(earlier));
    expectSameBitmap(again, readBmp(row.now));
    expectSameBitmap(earlier, readBmp(row.earlier));
  }
}

TEST(BmpReadAgainTest, AReadThatFailsFailsAsWithoutTheEarlierBitmap) {
  const std::vector<std::uint8_t> large = largeFile();
  const TBitmap earlier = readBmp(large);
  for (std::uint64_t failAt : {std::uint64_t{20}, large.size() - 1}) {
    SCOPED_TRACE(failAt);
    try {
      (void)readBmp(FailingSource(large, failAt), &earlier);
      ADD_FAILURE() << "read";
    } catch (const CommandError& error) {
      EXPECT_EQ(error.what(), kReadError);
    }
  }
  expectSameBitmap(earlier, readBmp(large));
}

}  // namespace
