#include "effects/scatter_points.h"

#include <gtest/gtest.h>

#include "tests/support/bitmaps.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/jumbled_draws.h"

namespace {

constexpr TColor A = 0x000001, B = 0x000002, C = 0x000003, D = 0x000004, E = 0x000005, F = 0x000006,
                 G = 0x000007, H = 0x000008, I = 0x000009;

// Draw values for a range of 3, the offset plus one, row first: (dy, dx).
TEST(ScatterPointsTest, RewritesEachPositionInPlaceColumnByColumn) {
  EffectFixture fixture({
      2, 2,  // (1, 1) reads (2, 2): I
      0, 1,  // (1, 2) reads (1, 1), already I
      1, 1,  // (1, 3) lies below the picture: drawn for, never written
      1, 2,  // (2, 1) reads (3, 1), right of the picture: black
      0, 1,  // (2, 2) reads (2, 1), already black
  });
  fixture.working.assign(TPicture(makeRgbBitmap({{A, B, C}, {D, E, F}, {G, H, I}})));

  scatterPoints(fixture.target(), "3");

  EXPECT_EQ(pixelsOf(fixture.picture()),
            (std::vector<std::vector<TColor>>{{A, B, C}, {D, I, clBlack}, {G, I, clBlack}}));
  EXPECT_EQ(fixture.random.draws, 2 * 9);  // column 3 and row 3 cost their draws too
  EXPECT_EQ(fixture.random.ranges, std::vector<std::int32_t>(18, 3));
  EXPECT_EQ(fixture.random.reseedsAtDraw, std::vector<std::int64_t>{0});
  EXPECT_EQ(pixelsOf(*fixture.snapshot.Picture().bitmap()),
            (std::vector<std::vector<TColor>>{{A, B, C}, {D, E, F}, {G, H, I}}));
}

// The algorithm as plainly as it can be written, through the bitmap's own
// pixel doors, to hold the effect's arranged loops to the same result.
void plainScatter(TBitmap& bitmap, int width, int height, std::int32_t range,
                  const ScriptedRandomSource::Script& script) {
  std::int64_t index = 0;
  const std::int32_t half = range / 2;
  for (int x = 1; x <= width; ++x) {
    for (int y = 1; y <= height; ++y) {
      const std::int32_t dy = wrappingSub(script(range, index++), half);
      const std::int32_t dx = wrappingSub(script(range, index++), half);
      bitmap.setPixel(x, y, bitmap.pixel(wrappingAdd(x, dx), wrappingAdd(y, dy)));
    }
  }
}

TEST(ScatterPointsTest, MatchesThePlainAlgorithmAtEveryDepthAndRange) {
  // White twice, so that equal colours at different indexes are met.
  const std::vector<TColor> table = {clBlack,  clWhite,  0x0000FF, 0x00FF00, 0xFF0000, 0x808080,
                                     0x00FFFF, 0xFF00FF, 0x123456, 0x654321, clWhite,  0x0F0F0F};
  std::vector<TColor> distinct(256);  // every index its own colour
  for (int index = 0; index < 256; ++index)
    distinct[index] = rgbColor(index, 255 - index, index * 7);
  const BitmapShape shapes[] = {
      {13, 9, 8, std::nullopt, distinct},
      {13, 9, 1, std::nullopt, {0x0000FF, 0x00FF00}},
      {13, 9, 4, std::nullopt, table},
      {13, 9, 8, std::nullopt, table, RowOrder::TopDown},
      {13, 9, 16},
      {13, 9, 16, kMasks565},
      {13, 9, 24},
      {13, 9, 32},
      {13, 9, 32, ColorMasks{0x3FF00000, 0x000FFC00, 0x000003FF}},
      // Wide and tall enough for bands of columns with no edge in them.
      {45, 41, 24},
      {45, 41, 4, std::nullopt, table, RowOrder::TopDown},
  };
  for (const BitmapShape& shape : shapes) {
    for (std::int32_t range : {1, 2, 3, 4, 5, 8, 9, 11}) {
      SCOPED_TRACE(testing::Message() << shape.bitsPerPixel << " bits, range " << range);
      const auto valueAt = [&](int x, int y) {
        const std::uint32_t mixed =
            static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
        if (shape.bitsPerPixel == 32) return mixed;
        if (shape.bitsPerPixel == 16 || shape.bitsPerPixel == 24)
          return mixed & ((1u << shape.bitsPerPixel) - 1);
        // Table colours, and a few indexes past the table.
        return mixed %
               std::min<std::uint32_t>(1u << shape.bitsPerPixel, shape.colorTable.size() + 2);
      };
      TBitmap expected = makeBitmap(shape, valueAt);
      plainScatter(expected, shape.width, shape.height, range, jumble);

      EffectFixture fixture(jumble);
      fixture.working.assign(TPicture(makeBitmap(shape, valueAt)));
      scatterPoints(fixture.target(), std::to_string(range));

      const TBitmap& result = fixture.picture();
      EXPECT_EQ(result.bitsPerPixel(), shape.bitsPerPixel);
      EXPECT_EQ(result.format().colorTable(), shape.colorTable);
      EXPECT_EQ(result.format().masks(), shape.masks);
      EXPECT_TRUE(std::ranges::equal(result.rows(), expected.rows()));
      EXPECT_EQ(pixelsOf(result)[0], pixelsOf(makeBitmap(shape, valueAt))[0]);  // row 0 kept
    }
  }
}

TEST(ScatterPointsTest, RangesZeroAndOneLeaveEveryStoredBit) {
  for (const char* range : {"0", "1"}) {
    SCOPED_TRACE(range);
    EffectFixture fixture(jumble);
    const BitmapShape shape{7, 5, 16};
    const auto valueAt = [](int x, int y) {
      return static_cast<std::uint32_t>(0x8000 | (x * 977 + y * 31));
    };
    fixture.working.assign(TPicture(makeBitmap(shape, valueAt)));
    scatterPoints(fixture.target(), range);
    EXPECT_TRUE(std::ranges::equal(fixture.picture().rows(), makeBitmap(shape, valueAt).rows()));
    EXPECT_EQ(fixture.progress.shown, (std::vector<int>{100, 0}));
  }
}

TEST(ScatterPointsTest, PicturesWithoutInnerPixelsNeverChange) {
  for (auto [width, height] : {std::pair{1, 1}, {1, 40}, {40, 1}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    EffectFixture fixture(jumble);
    const BitmapShape shape{width, height, 24};
    const auto valueAt = [](int x, int y) { return static_cast<std::uint32_t>(x * 1000 + y); };
    fixture.working.assign(TPicture(makeBitmap(shape, valueAt)));
    scatterPoints(fixture.target(), "5");
    EXPECT_TRUE(std::ranges::equal(fixture.picture().rows(), makeBitmap(shape, valueAt).rows()));
    // With nothing written, the snapshot still shares the rows: no copy was made.
    EXPECT_TRUE(fixture.picture().sharesRowsWith(*fixture.snapshot.Picture().bitmap()));
  }
}

// Scanned by columns, a column's draws are taken 1024 positions at a time.
// With a range of 2100 on 2200 x 2200 the positions whose sources always lie
// inside start at row 1050, past the first 1024; the first position of the
// next 1024, (1100, 1025), must still get its own draws and no other. They
// move it nowhere, so it keeps the one white pixel; every other draw reads
// 1050 up and to the left, a black pixel or outside.
TEST(ScatterPointsTest, EachColumnsDrawsGoOnFromOneBlockToTheNext) {
  constexpr int kSide = 2200;
  constexpr std::int64_t kRowDraw = 2 * ((1100 - 1) * std::int64_t{kSide} + (1025 - 1));
  EffectFixture fixture([](std::int32_t range, std::int64_t index) {
    return index == kRowDraw || index == kRowDraw + 1 ? range / 2 : 0;
  });
  const BitmapShape shape{kSide, kSide, 1, std::nullopt, {clBlack, clWhite}};
  fixture.working.assign(
      TPicture(makeBitmap(shape, [](int x, int y) { return x == 1100 && y == 1025 ? 1u : 0u; })));

  scatterPoints(fixture.target(), "2100");

  EXPECT_EQ(fixture.picture().pixel(1100, 1025), clWhite);
  EXPECT_EQ(fixture.random.draws, 2 * std::int64_t{kSide} * kSide);
}

// Offsets at the ends of the 32-bit range must wrap, not overflow; every
// source then lies outside, so every inner pixel turns black.
TEST(ScatterPointsTest, ExtremeRangesWrapAroundAndDrawBlack) {
  constexpr std::int32_t kMin = -2147483647 - 1, kMax = 2147483647;
  struct Case {
    const char* text;
    std::int32_t low, high;  // the two draws the script alternates
  };
  const Case cases[] = {{"-1", kMin, kMax},
                        {"2147483647", 0, kMax - 1},
                        {"-2147483648", 0, kMax},
                        {"$80000000", kMax, 0}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EffectFixture fixture(
        [&](std::int32_t, std::int64_t index) { return index % 3 == 0 ? row.low : row.high; });
    fixture.working.assign(
        TPicture(makeRgbBitmap(std::vector(4, std::vector<TColor>(5, clWhite)))));
    scatterPoints(fixture.target(), row.text);
    const auto pixels = pixelsOf(fixture.picture());
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels[y][x], x == 0 || y == 0 ? clWhite : clBlack);
    }
  }
}

}  // namespace
