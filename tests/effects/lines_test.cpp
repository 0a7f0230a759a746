#include "effects/lines.h"

#include <gtest/gtest.h>

#include "tests/support/bitmaps.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/jumbled_draws.h"

namespace {

using Pixels = std::vector<std::vector<TColor>>;

// Ink and paper.
constexpr TColor K = clBlack, o = clWhite;

// The effect takes the strokes' draws from the random source 256 at a time,
// when a step needs one and none is left, and leaves what the last chunk has
// over. So a run whose steps use n draws takes 2 (the target) plus n rounded
// up to whole chunks; which draws the steps used shows in the picture.
constexpr std::int64_t kChunk = 256;

// Draw values for range 2 are the move plus one: 0 moves up or left, 1 stays.
// Each step draws the row first, then the column.
TEST(LinesTest, DrawsAStrokeFromEachTargetPixelColumnByColumn) {
  EffectFixture fixture({
      2, 2,  // the target is (2, 2): black
      1, 0,  // stroke from (2, 2): left to (1, 2)
      0, 0,  //   up-left to (0, 1)
      1, 1,  //   stays at (0, 1)
      0, 1,  // stroke from (3, 1): up to (3, 0)
      0, 0,  //   up-left, above the picture: it stops with a step to spare
      0, 1,  // stroke from (4, 2): up to (4, 1)
      1, 0,  //   left to (3, 1), already black
      1, 0,  //   left to (2, 1)
  });
  // Black in row 0 and column 0 starts no stroke.
  const Pixels before = {
      {o, o, o, o, K},
      {o, o, o, K, o},
      {o, o, K, o, K},
      {K, o, o, o, o},
  };
  fixture.working.assign(TPicture(makeRgbBitmap(before)));

  drawLines(fixture.target(), "3");

  const Pixels after = {
      {o, o, o, K, K},
      {K, o, K, K, K},
      {o, K, K, o, K},
      {K, o, o, o, o},
  };
  EXPECT_EQ(pixelsOf(fixture.picture()), after);
  EXPECT_EQ(pixelsOf(*fixture.snapshot.Picture().bitmap()), before);
  std::vector<std::int32_t> ranges = {4, 5};  // the row first, then the column
  ranges.resize(2 + kChunk, 2);
  EXPECT_EQ(fixture.random.ranges, ranges);
  EXPECT_EQ(fixture.random.reseedsAtDraw, (std::vector<std::int64_t>{0, 2}));
}

// Once every pixel left of and above a stroke, itself included, is black, the
// stroke can change nothing more and takes no further draws.
TEST(LinesTest, StrokesEndWhereAllTheyCouldStillReachHasTheTargetColour) {
  EffectFixture fixture({
      0, 0,  // the target is (0, 0): black
             // (1, 1) starts nothing: all of columns 0 ... 1, rows 0 ... 1 is black
      0, 1,  // stroke from (3, 2): up to (3, 1)
      0, 1,  //   up to (3, 0)
      1, 0,  //   left to (2, 0): now columns 0 ... 2 of row 0 are black, and it ends
      1, 0,  // stroke from (4, 2): left to (3, 2)
      0, 0,  //   up-left to (2, 1): columns 0 ... 2 of rows 0 ... 1 are black, it ends
  });
  fixture.working.assign(TPicture(makeRgbBitmap({
      {K, K, o, o, o},
      {K, K, o, o, o},
      {o, o, o, K, K},
  })));

  drawLines(fixture.target(), "5");

  const Pixels after = {
      {K, K, K, K, o},
      {K, K, K, K, o},
      {o, o, o, K, K},
  };
  EXPECT_EQ(pixelsOf(fixture.picture()), after);
  EXPECT_EQ(fixture.random.draws, 2 + kChunk);
}

// Whether no pixel of the picture in columns 0 ... x and rows 0 ... y differs
// from `target`: then a stroke at (x, y) can change nothing more.
bool onlyTargetUpLeft(const TBitmap& bitmap, int x, int y, TColor target) {
  for (int column = 0; column <= std::min(x, bitmap.width() - 1); ++column) {
    for (int row = 0; row <= std::min(y, bitmap.height() - 1); ++row) {
      if (bitmap.pixel(column, row) != target) return false;
    }
  }
  return true;
}

// The k-th draw that stroke s asks for (s = -1 for the target's draws).
using PlainDraw = std::function<std::int32_t(std::int32_t range, std::int64_t stroke)>;
enum class Stop { Never, Early };

// The algorithm as plainly as it can be written, through the bitmap's own
// pixel doors. With Stop::Early a stroke ends before any step where it can
// change nothing more, the rule by which the effect saves its work.
void plainLines(TBitmap& bitmap, int width, int height, std::int32_t length, Stop stop,
                const PlainDraw& draw) {
  const std::int32_t targetY = draw(height, -1);
  const std::int32_t targetX = draw(width, -1);
  const TColor target = bitmap.pixel(targetX, targetY);
  std::int64_t stroke = 0;
  for (int x = 1; x <= width; ++x) {
    for (int y = 1; y <= height; ++y) {
      if (bitmap.pixel(x, y) != target) continue;
      int strokeX = x, strokeY = y;
      for (std::int32_t step = 0; step < length; ++step) {
        if (stop == Stop::Early && onlyTargetUpLeft(bitmap, strokeX, strokeY, target)) break;
        strokeY += draw(2, stroke) - 1;
        strokeX += draw(2, stroke) - 1;
        bitmap.setPixel(strokeX, strokeY, target);
      }
      ++stroke;
    }
  }
}

// Pictures of a few colours, mostly the first one near the top left corner,
// so that strokes run into areas of their own colour. Below 16 bits the
// indexes go one past the table, which reads as black; the 4-bit table lacks
// black, so writing it there stores the nearest table colour instead.
struct DepthCase {
  BitmapShape shape;
  std::array<std::uint32_t, 3> values;
};

std::vector<DepthCase> depthCases() {
  const std::vector<TColor> table = {0x0000FF, 0x00FF00, 0x404040};
  return {
      {{13, 9, 1, std::nullopt, {0x0000FF}}, {0, 1, 0}},
      {{13, 9, 4, std::nullopt, table}, {0, 1, 3}},
      {{13, 9, 8, std::nullopt, {0x0000FF, 0x00FF00, 0x0000FF}, RowOrder::TopDown}, {2, 1, 3}},
      {{13, 9, 16}, {0x8000, 0x7FFF, 0x0000}},  // two values that read as black
      {{13, 9, 16, kMasks565}, {0xF800, 0x07E0, 0x001F}},
      {{13, 9, 24}, {0x000000, 0xFFFFFF, 0x123456}},
      {{13, 9, 32}, {0xFF000000, 0x00FFFFFF, 0x00123456}},
      {{13, 9, 32, ColorMasks{0x3FF00000, 0x000FFC00, 0x000003FF}}, {0, 0x3FFFFFFF, 0x12345678}},
  };
}

std::function<std::uint32_t(int, int)> fewColors(const DepthCase& depth) {
  return [&depth](int x, int y) {
    if (x + y < 7) return depth.values[0];
    const std::uint32_t mixed =
        static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    return depth.values[(mixed >> 7) % 3];
  };
}

TEST(LinesTest, MatchesThePlainAlgorithmAtEveryDepthAndLength) {
  for (const DepthCase& depth : depthCases()) {
    for (std::int32_t length : {1, 3, 8, 2147483647}) {
      for (std::int64_t seed : {0, 3000, 12000}) {  // targets of each of the three values
        SCOPED_TRACE(testing::Message() << depth.shape.bitsPerPixel << " bits, length " << length
                                        << ", seed " << seed);
        const auto script = [seed](std::int32_t range, std::int64_t index) {
          return jumble(range, seed + index);
        };
        // A picture read from a run-length file, as far as writes can tell.
        const auto file = std::make_shared<const std::vector<std::uint8_t>>(3, 0x42);
        TBitmap expected = makeBitmap(depth.shape, fewColors(depth));
        expected.setEncodedFile(file);
        std::int64_t index = 0;
        plainLines(expected, depth.shape.width, depth.shape.height, length, Stop::Early,
                   [&](std::int32_t range, std::int64_t) { return script(range, index++); });

        EffectFixture fixture(script);
        TBitmap original = makeBitmap(depth.shape, fewColors(depth));
        original.setEncodedFile(file);
        fixture.working.assign(TPicture(original));
        drawLines(fixture.target(), std::to_string(length));

        const TBitmap& result = fixture.picture();
        EXPECT_EQ(result.bitsPerPixel(), depth.shape.bitsPerPixel);
        EXPECT_EQ(result.format().colorTable(), depth.shape.colorTable);
        EXPECT_TRUE(std::ranges::equal(result.rows(), expected.rows()));
        EXPECT_EQ(result.encodedFile(), expected.encodedFile());
        // The steps used `index` draws; the source gave them in whole chunks.
        EXPECT_EQ(fixture.random.draws, 2 + (index - 2 + kChunk - 1) / kChunk * kChunk);
      }
    }
  }
}

// Ending a stroke where it can change nothing more must leave the picture
// that all L steps leave. Each stroke gets draws of its own here, so that
// the strokes after an early end still take the same steps.
TEST(LinesTest, EndingStrokesEarlyLeavesWhatTheirFullLengthLeaves) {
  for (const DepthCase& depth : depthCases()) {
    for (std::int32_t length : {3, 20}) {
      for (std::int64_t seed : {3000, 12000}) {
        SCOPED_TRACE(testing::Message() << depth.shape.bitsPerPixel << " bits, length " << length
                                        << ", seed " << seed);
        const auto runPlain = [&](Stop stop) {
          TBitmap bitmap = makeBitmap(depth.shape, fewColors(depth));
          std::int64_t lastStroke = -2, step = 0;
          plainLines(bitmap, depth.shape.width, depth.shape.height, length, stop,
                     [&](std::int32_t range, std::int64_t stroke) {
                       if (stroke != lastStroke) step = 0;
                       lastStroke = stroke;
                       return jumble(range, seed + (stroke + 1) * 1000003 + step++);
                     });
          return std::vector<std::uint8_t>(bitmap.rows().begin(), bitmap.rows().end());
        };
        EXPECT_EQ(runPlain(Stop::Early), runPlain(Stop::Never));
      }
    }
  }
}

// No step, no stroke, or strokes that only draw their own colour: the
// pixels keep every bit, the strokes take no draws, the snapshot is taken and
// the gauge runs. A started stroke's first step always lands inside, so the
// picture counts as written as soon as one starts: it then has rows of its
// own and forgets the run-length file it was read from.
TEST(LinesTest, PixelsKeepTheirBitsWithoutStepsOrOnAPictureOfOneColour) {
  const auto varied = [](int x, int y) {
    return static_cast<std::uint32_t>(x * 977 + y * 31) & 0xFFFF;
  };
  const auto oneColour = [](int, int) { return 0x8123u; };
  // Black only in row 0 and column 0, which start no strokes.
  const auto blackEdges = [](int x, int y) { return x == 0 || y == 0 ? 0x0000u : 0x7FFFu; };
  struct Case {
    const char* name;
    const char* length;
    std::function<std::uint32_t(int, int)> valueAt;
    ScriptedRandomSource::Script script;
    bool written;
  };
  const auto targetAt7x0 = [](std::int32_t, std::int64_t index) { return index == 1 ? 7 : 0; };
  const Case cases[] = {
      {"length 0", "0", varied, jumble, false},
      {"negative length", "-5", varied, jumble, false},
      {"$FFFFFFFF is -1", "$FFFFFFFF", varied, jumble, false},
      {"the least length", "-2147483648", varied, jumble, false},
      {"the target only in row 0 and column 0", "5", blackEdges, targetAt7x0, false},
      {"one colour", "5", oneColour, jumble, true},
      {"one colour, the greatest length", "2147483647", oneColour, jumble, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EffectFixture fixture(row.script);
    const BitmapShape shape{200, 100, 16};
    TBitmap original = makeBitmap(shape, row.valueAt);
    original.setEncodedFile(std::make_shared<const std::vector<std::uint8_t>>(3, 0x42));
    fixture.working.assign(TPicture(original));

    drawLines(fixture.target(), row.length);

    EXPECT_TRUE(std::ranges::equal(fixture.picture().rows(), original.rows()));
    EXPECT_EQ(fixture.picture().encodedFile() == nullptr, row.written);
    EXPECT_EQ(fixture.picture().sharesRowsWith(original), !row.written);
    EXPECT_EQ(fixture.random.draws, 2);
    EXPECT_EQ(fixture.random.reseedsAtDraw, (std::vector<std::int64_t>{0, 2}));
    // 200 x 100: a step every 200 positions.
    EXPECT_EQ(fixture.progress.shown, oneTo100ThenZero());
  }
}

}  // namespace
