/*
 * Exercises the bitmap class at two levels: colours read and written by position, and the raw bits
 * kept in its rows. Tests build a small picture from explicit colours, or from a shape and a
 * function giving the stored value at a position, then write with setPixel and check through
 * pixel, storedValue or the row bytes. Comparing raw bytes matters because different stored values
 * can read as the same colour. The later tests cover copies, which share rows until a write
 * separates them, the encoded file a bitmap may carry along, and the zeroed memory beneath.
 */
#include "picture/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "picture/system_colors.h"
#include "tests/support/bitmaps.h"

namespace {

constexpr TColor kRed = rgbColor(0xFF, 0, 0);
constexpr TColor kGreen = rgbColor(0, 0xFF, 0);
constexpr TColor kBlue = rgbColor(0, 0, 0xFF);

// Later tests rely on this layout: red and green on top, blue and white below, so (0, 0) is red
// and (1, 1) is white.
TBitmap twoByTwo() { return makeRgbBitmap({{kRed, kGreen}, {kBlue, clWhite}}); }

TEST(BitmapPixelTest, ReadsOutsideThePictureGiveNoColour) {
  const TBitmap bitmap = makeRgbBitmap({{kRed, kGreen, kBlue}, {clWhite, clBlack, kRed}});
  struct Case {
    const char* name;
    int x, y;
    TColor expected;
  };
  // The picture is 3 x 2, so x runs from 0 to 2 and y from 0 to 1; the first four rows miss by
  // exactly one. The far case pairs the smallest int with the largest, where a bounds check that
  // adds or subtracts first could overflow.
  const Case cases[] = {
      {"left of picture", -1, 0, kNoColor},
      {"above picture", 0, -1, kNoColor},
      {"right of picture", 3, 0, kNoColor},
      {"below picture", 0, 2, kNoColor},
      {"far outside", -2147483647 - 1, 2147483647, kNoColor},
      {"first pixel", 0, 0, kRed},
      {"last pixel", 2, 1, kRed},
      {"inside", 1, 1, clBlack},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(bitmap.pixel(row.x, row.y), row.expected);
  }
}

TEST(BitmapPixelTest, WritesOutsideThePictureChangeNothing) {
  TBitmap bitmap = twoByTwo();
  // The whole row storage is kept, not just four colours, so a stray write into padding would show
  // as well. Positions such as (2, 0) and (-1, 1) lie one step off a row, where a bare offset
  // could still land inside the storage.
  const std::vector<std::uint8_t> before(bitmap.rows().begin(), bitmap.rows().end());
  for (auto [x, y] : {std::pair{2, 0}, {0, 2}, {-3, -3}, {-1, 1}, {2147483647, 0}}) {
    bitmap.setPixel(x, y, kRed);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.rows().begin(), bitmap.rows().end()), before);
}

TEST(BitmapPixelTest, NegativeColoursDrawTheDesktopsColourOrBlack) {
  const SystemColors& defaults = SystemColors::standard();
  struct Case {
    const char* name;
    TColor written;
    TColor expected;
  };
  // The low byte picks the system colour: 0x8000000F ends in 0x0F and so gives the button face. A
  // number that has no colour, such as 0x40, falls back to black, as kNoColor does.
  const Case cases[] = {
      {"no colour draws black", kNoColor, clBlack},
      {"button face", systemColor(0x0F), defaults.rgb(0x0F)},
      {"window", systemColor(0x05), defaults.rgb(0x05)},
      {"number without a colour", systemColor(0x40), clBlack},
      {"any negative value uses its low byte", static_cast<TColor>(0x8000000F), defaults.rgb(0x0F)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TBitmap bitmap = twoByTwo();
    bitmap.setPixel(1, 0, row.written);
    EXPECT_EQ(bitmap.pixel(1, 0), row.expected);
  }
  // Were the default button face black, the rows above could not tell a real lookup from the
  // fallback to black.
  EXPECT_NE(defaults.rgb(0x0F), clBlack);
}

// The pixel stores the colour found at the time of the write, not a reference to the system entry.
// Changing entry 0x0F afterwards therefore affects the second write but leaves the first pixel at
// (1, 2, 3).
TEST(BitmapPixelTest, SystemColoursResolveWhenWritten) {
  TBitmap bitmap = twoByTwo();
  SystemColors colors;
  colors.set(0x0F, rgbColor(1, 2, 3));
  bitmap.setPixel(0, 0, systemColor(0x0F), colors);
  colors.set(0x0F, rgbColor(4, 5, 6));
  bitmap.setPixel(1, 0, systemColor(0x0F), colors);
  EXPECT_EQ(bitmap.pixel(0, 0), rgbColor(1, 2, 3));
  EXPECT_EQ(bitmap.pixel(1, 0), rgbColor(4, 5, 6));
}

TEST(BitmapPixelTest, EmptyBitmapHasNoPositions) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.width(), 0);
  EXPECT_EQ(bitmap.pixel(0, 0), kNoColor);
  bitmap.setPixel(0, 0, kRed);
  EXPECT_EQ(bitmap.pixel(0, 0), kNoColor);
  EXPECT_TRUE(bitmap.rows().empty());
}

TEST(BitmapPixelTest, RowOrderMapsTopRowToItsStoredRow) {
  for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    SCOPED_TRACE(order == RowOrder::TopDown ? "top-down" : "bottom-up");
    BitmapShape shape{1, 3, 8, std::nullopt, {clBlack, kRed, kGreen}, order};
    const TBitmap bitmap =
        makeBitmap(shape, [](int, int y) { return static_cast<std::uint32_t>(y); });
    // Each pixel stores its own y, so the top row is the one holding 0. With three rows it comes
    // first when stored top-down and third, at index 2, when stored bottom-up; multiplying by the
    // stride turns that index into a byte offset.
    const std::size_t topRow = order == RowOrder::TopDown ? 0 : 2;
    EXPECT_EQ(bitmap.rows()[topRow * bitmap.stride()], 0);
    EXPECT_EQ(bitmap.pixel(0, 2), kGreen);
  }
}

TEST(BitmapPixelTest, BlankIsWhiteInTheDisplayDepth) {
  const TBitmap bitmap = TBitmap::blank(25, 24);
  EXPECT_EQ(bitmap.bitsPerPixel(), 32);
  EXPECT_FALSE(bitmap.format().masks());
  EXPECT_TRUE(bitmap.format().colorTable().empty());
  EXPECT_EQ(bitmap.pixel(0, 0), clWhite);
  EXPECT_EQ(bitmap.pixel(24, 23), clWhite);
}

// The stored bits for a written colour, worked out from each layout.
TEST(BitmapPixelTest, WritesStoreTheNearestColourTheDepthHolds) {
  const std::vector<TColor> fourColours = {clBlack, kRed, rgbColor(0x80, 0x80, 0x80), clWhite};
  struct Case {
    const char* name;
    BitmapShape shape;
    TColor written;
    std::uint32_t stored;
    TColor readBack;
  };
  // Channels scale to the nearest level and back. In 5-5-5, 0x84 is 132, and 132 * 31 / 255 is
  // about 16.05, so level 16 is stored as 16 << 10 = 0x4000. Blue 4 gives 0.49 and drops to 0,
  // while 5 gives 0.61, becomes 1 and reads back as 8. In 5-6-5, green 0x80 gives 31.6, so level
  // 32 is stored as 0x0400 and reads back as 0x82. With a table, the stored value is the index of
  // the closest entry.
  const Case cases[] = {
      {"24 bits exact", {3, 1, 24}, rgbColor(1, 2, 3), 0x010203, rgbColor(1, 2, 3)},
      {"32 bits exact", {3, 1, 32}, rgbColor(1, 2, 3), 0x010203, rgbColor(1, 2, 3)},
      {"5-5-5 pure red", {3, 1, 16}, kRed, 0x7C00, kRed},
      {"5-6-5 pure red", {3, 1, 16, kMasks565}, kRed, 0xF800, kRed},
      {"5-6-5 mid green",
       {3, 1, 16, kMasks565},
       rgbColor(0, 0x80, 0),
       0x0400,
       rgbColor(0, 0x82, 0)},
      {"5-5-5 rounds to nearest", {3, 1, 16}, rgbColor(0x84, 0, 0), 0x4000, rgbColor(0x84, 0, 0)},
      {"5-5-5 level 4", {3, 1, 16}, rgbColor(0, 0, 4), 0x0000, clBlack},
      {"5-5-5 level 5", {3, 1, 16}, rgbColor(0, 0, 5), 0x0001, rgbColor(0, 0, 8)},
      {"32 bits 10-10-10",
       {3, 1, 32, ColorMasks{0x3FF00000, 0x000FFC00, 0x000003FF}},
       rgbColor(0xFF, 0, 0x80),
       0x3FF00202,
       rgbColor(0xFF, 0, 0x80)},
      {"8 bits table colour", {3, 1, 8, std::nullopt, fourColours}, kRed, 1, kRed},
      {"8 bits nearest",
       {3, 1, 8, std::nullopt, fourColours},
       rgbColor(0x70, 0x90, 0x80),
       2,
       rgbColor(0x80, 0x80, 0x80)},
      {"4 bits nearest", {3, 1, 4, std::nullopt, fourColours}, rgbColor(0xF0, 0x10, 0x10), 1, kRed},
      {"1 bit nearest",
       {9, 1, 1, std::nullopt, {clBlack, clWhite}},
       rgbColor(0x90, 0x90, 0x90),
       1,
       clWhite},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Starting from all zero bits lets the check on pixel 0 below catch a write that spills over.
    // In the 1-bit shape the last of nine pixels sits in the second byte of its row.
    TBitmap bitmap = makeBitmap(row.shape, [](int, int) { return 0u; });
    const int x = row.shape.width - 1;  // the last, so row padding and bit order matter
    bitmap.setPixel(x, 0, row.written);
    EXPECT_EQ(storedValue(bitmap, x, 0), row.stored);
    EXPECT_EQ(storedValue(bitmap, 0, 0), 0u);
    EXPECT_EQ(bitmap.pixel(x, 0), row.readBack);
  }
}

TEST(BitmapPixelTest, WritesNeverChangeDepthMasksOrTable) {
  // With green in all 16 entries, red has nothing nearer to match. The write must settle for green
  // rather than add or replace an entry.
  const std::vector<TColor> table(16, kGreen);
  TBitmap bitmap = makeBitmap({4, 2, 4, std::nullopt, table}, [](int, int) { return 3u; });
  bitmap.setPixel(1, 1, kRed);
  EXPECT_EQ(bitmap.bitsPerPixel(), 4);
  EXPECT_EQ(bitmap.format().colorTable(), table);
  EXPECT_EQ(bitmap.pixel(1, 1), kGreen);
}

// Reading a pixel and writing the colour back must keep every stored bit,
// or a scatter of range 1 would change the picture.
TEST(BitmapPixelTest, WritingBackWhatWasReadKeepsTheStoredBits) {
  // Red sits at indexes 0 and 2, green at 1 and 4. A plain nearest-colour search would turn a
  // stored 2 into 0, so writing back an unchanged colour has to leave the index alone.
  const std::vector<TColor> withDuplicates = {kRed, kGreen, kRed, kBlue, kGreen, clBlack};
  struct Case {
    const char* name;
    BitmapShape shape;
    std::uint32_t valueCount;
  };
  const Case cases[] = {
      {"1 bit", {7, 3, 1, std::nullopt, {kRed, kRed}}, 2},
      {"4 bits, duplicates and indexes past the table",
       {5, 3, 4, std::nullopt, withDuplicates},
       16},
      {"8 bits, duplicates and indexes past the table",
       {16, 16, 8, std::nullopt, withDuplicates},
       256},
      {"16 bits 5-5-5 with top bit", {256, 256, 16}, 0x10000},
      {"16 bits 5-6-5", {256, 256, 16, kMasks565}, 0x10000},
      {"16 bits 4-4-4 with alpha", {256, 256, 16, ColorMasks{0x0F00, 0x00F0, 0x000F}}, 0x10000},
      {"32 bits fourth byte", {256, 256, 32}, 0x10000},
      {"32 bits 10-10-10-2",
       {256, 256, 32, ColorMasks{0x3FF00000, 0x000FFC00, 0x000003FF}},
       0x10000},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Spread each stored value's bits over the whole word at 32 bits.
    const auto valueAt = [&](int x, int y) {
      const std::uint32_t value =
          static_cast<std::uint32_t>(y * row.shape.width + x) % row.valueCount;
      // The multiplication copies the 16-bit value into both halves, and the XOR then makes the
      // top byte differ from its twin: 0x1234 becomes 0x12341234, then 0xB7341234. Bits outside
      // the colour masks are thus set too and must survive.
      return row.shape.bitsPerPixel == 32 ? value * 0x10001u ^ 0xA5000000u : value;
    };
    TBitmap bitmap = makeBitmap(row.shape, valueAt);
    for (int y = 0; y < bitmap.height(); ++y) {
      for (int x = 0; x < bitmap.width(); ++x) bitmap.setPixel(x, y, bitmap.pixel(x, y));
    }
    // Built afresh from the same function, so it shares no rows with the bitmap under test and
    // cannot change along with it.
    const TBitmap original = makeBitmap(row.shape, valueAt);
    EXPECT_TRUE(std::equal(bitmap.rows().begin(), bitmap.rows().end(), original.rows().begin(),
                           original.rows().end()));
  }
}

TEST(BitmapCopyTest, CopiesShareRowsUntilEitherIsWritten) {
  const TBitmap original = twoByTwo();
  TBitmap copy = original;
  EXPECT_TRUE(copy.sharesRowsWith(original));
  (void)copy.pixel(0, 0);
  EXPECT_TRUE(copy.sharesRowsWith(original));

  // The first write gives the copy rows of its own before changing them, so the original still
  // shows red.
  copy.setPixel(0, 0, clBlack);
  EXPECT_FALSE(copy.sharesRowsWith(original));
  EXPECT_EQ(original.pixel(0, 0), kRed);
  EXPECT_EQ(copy.pixel(0, 0), clBlack);
}

// A reader of a shared bitmap that still keeps its file leaves both as
// they were, whatever it reads.
TEST(BitmapCopyTest, TheReaderNeitherCopiesRowsNorForgetsTheFile) {
  const TBitmap original = twoByTwo();
  TBitmap copy = original;
  copy.setEncodedFile(std::make_shared<const std::vector<std::uint8_t>>(3, 0));
  // Reading goes through a const reference, which cannot reach setPixel or any other non-const
  // member.
  const TBitmap& readOnly = copy;
  readOnly.withPixelReader([](const auto& pixels) {
    EXPECT_EQ(pixels.width(), 2);
    EXPECT_EQ(pixels.height(), 2);
    EXPECT_EQ(pixels.read(0, 0), kRed);
    EXPECT_EQ(pixels.read(1, 1), clWhite);
    EXPECT_EQ(pixels.read(2, 0), kNoColor);
  });
  EXPECT_TRUE(copy.sharesRowsWith(original));
  EXPECT_TRUE(copy.encodedFile());
  TBitmap().withPixelReader([](const auto& pixels) { EXPECT_EQ(pixels.read(0, 0), kNoColor); });
}

// The reverse of the sharing test: here the source is written after the copy was taken, and the
// copy must keep the old white.
TEST(BitmapCopyTest, WritingTheOriginalLeavesTheCopy) {
  TBitmap original = twoByTwo();
  const TBitmap copy = original;
  original.setPixel(1, 1, clBlack);
  EXPECT_EQ(copy.pixel(1, 1), clWhite);
  EXPECT_EQ(original.pixel(1, 1), clBlack);
}

TEST(BitmapCopyTest, FirstWriteInsideForgetsTheEncodedFile) {
  TBitmap bitmap = twoByTwo();
  bitmap.setEncodedFile(std::make_shared<const std::vector<std::uint8_t>>(3, 0));
  // This write must come first: it lies outside the 2 x 2 picture, changes no pixel and so keeps
  // the file. The write at (0, 0) alters the picture, after which the encoded bytes would no
  // longer describe it.
  bitmap.setPixel(5, 5, kRed);
  EXPECT_TRUE(bitmap.encodedFile());
  bitmap.setPixel(0, 0, kRed);
  EXPECT_FALSE(bitmap.encodedFile());
}

// A file's rows are read into fresh rows and whatever it lacks reads as
// stored value 0, so new rows must be zero, also in memory a freed
// picture used before, small or large.
TEST(PixelRowsTest, NewRowsAreZeroEvenWhereAnotherPictureWas) {
  // One size is 100 bytes, the other 5 << 20, or 5 MiB.
  for (std::size_t size : {std::size_t{100}, std::size_t{5} << 20}) {
    SCOPED_TRACE(size);
    // Rounds after the first matter most, since memory fresh from the system is often zero anyway.
    // Each round leaves its rows full of 0xA5 when they are freed, so a later round given the same
    // memory would see those bytes if they were not cleared.
    for (int round = 0; round < 3; ++round) {
      PixelRows rows(size);
      ASSERT_TRUE(
          std::all_of(rows.begin(), rows.end(), [](std::uint8_t byte) { return byte == 0; }));
      std::fill(rows.begin(), rows.end(), 0xA5);
    }
  }
}

}  // namespace
