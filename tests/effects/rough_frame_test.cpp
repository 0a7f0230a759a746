#include "effects/rough_frame.h"

#include <gtest/gtest.h>

#include "picture/system_colors.h"
#include "tests/support/bitmaps.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/jumbled_draws.h"

namespace {

using Pixels = std::vector<std::vector<TColor>>;

constexpr TColor A = 0x000001, B = 0x000002, C = 0x000003, D = 0x000004, E = 0x000005, G = 0x000007,
                 H = 0x000008, I = 0x000009, J = 0x00000A, L = 0x00000B, M = 0x00000C, N = 0x00000D;
constexpr TColor F = 0x00FF00;  // the frame

constexpr std::int32_t kMin = -2147483647 - 1, kMax = 2147483647;

// Every walk takes 10 steps of two draws; the first draw of a step moves the
// row, the second the column.
struct WalkDraw {
  std::int64_t walk;
  int step;
};
WalkDraw walkDrawOf(std::int64_t index) { return {index / 20, static_cast<int>(index % 20) / 2}; }

// Draw values for range 3 are the move plus one: 1 stays put. On 4 x 3 the
// walks are: top 0 ... 3 from (1, 0) ... (4, 0), bottom 4 ... 7 from (1, 3)
// ... (4, 3), right 8 ... 10 from (4, 1) ... (4, 3), left 11 ... 13 from
// (0, 1) ... (0, 3).
TEST(RoughFrameTest, WalksFromEveryEdgePointPassByPass) {
  EffectFixture fixture([](std::int32_t, std::int64_t index) {
    const bool rowDraw = index % 2 == 0;
    const auto [walk, step] = walkDrawOf(index);
    if (walk == 0 && step == 0 && rowDraw) return 2;   // top from (1, 0): down to (1, 1)
    if (walk == 4 && step == 0 && rowDraw) return 0;   // bottom from (1, 3): up to (1, 2)
    if (walk == 9 && step == 0 && !rowDraw) return 0;  // right from (4, 2): left to (3, 2)
    if (walk == 9 && step == 1) return 0;              //   then up-left to (2, 1)
    return 1;
  });
  fixture.working.assign(TPicture(makeRgbBitmap({{A, B, C, D}, {E, G, H, I}, {J, L, M, N}})));

  roughFrame(fixture.target(), F, "3");

  // The start point (1, 0) of the first walk is not drawn; every other walk
  // stays on its start point, which lies outside for (4, 0), the bottom, the
  // right and (0, 3).
  EXPECT_EQ(pixelsOf(fixture.picture()), (Pixels{{A, B, F, F}, {F, F, F, I}, {F, F, M, F}}));
  EXPECT_EQ(fixture.random.ranges, std::vector<std::int32_t>(14 * 20, 3));
  EXPECT_EQ(fixture.random.reseedsAtDraw, std::vector<std::int64_t>{0});
  EXPECT_EQ(pixelsOf(*fixture.snapshot.Picture().bitmap()),
            (Pixels{{A, B, C, D}, {E, G, H, I}, {J, L, M, N}}));
}

// Steps that come to nothing, and steps that come back to the start point
// around the ends of the 32-bit range, both leave one line along row 0 and
// column 0, without the corner (0, 0).
TEST(RoughFrameTest, WalksThatEndWhereTheyStartDrawTheTopAndLeftEdges) {
  struct Case {
    const char* name;
    const char* width;
    std::function<std::int32_t(int step)> draw;  // for both draws of a step
  };
  const Case cases[] = {
      {"A = 0", "0", [](int) { return 0; }},
      {"A = 1", "1", [](int) { return 0; }},
      // h = 0: twice 2^31 wraps around to 0.
      {"A = -1", "-1", [](int) { return kMin; }},
      // h = 2^30 - 1: +h, +h, -h, -h, the second far past the int range.
      {"A = 2147483647", "2147483647", [](int step) { return step % 4 < 2 ? kMax - 1 : 0; }},
      // h = -2^30: every step is 2^30, four of them wrap around to 0.
      {"A = -2147483648", "-2147483648", [](int) { return 0; }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EffectFixture fixture(
        [&](std::int32_t, std::int64_t index) { return row.draw(walkDrawOf(index).step); });
    fixture.working.assign(TPicture(makeRgbBitmap(Pixels(4, std::vector<TColor>(5, clWhite)))));

    roughFrame(fixture.target(), F, row.width);

    const Pixels pixels = pixelsOf(fixture.picture());
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixels[y][x], (x == 0) != (y == 0) ? F : clWhite) << x << ", " << y;
      }
    }
  }
}

// The algorithm as plainly as it can be written, through the bitmap's own
// pixel doors.
void plainFrame(TBitmap& bitmap, int width, int height, TColor color, std::int32_t range,
                const ScriptedRandomSource::Script& script) {
  std::int64_t index = 0;
  const std::int32_t half = range / 2;
  const auto walk = [&](std::int32_t x, std::int32_t y) {
    for (int step = 0; step < 10; ++step) {
      y = wrappingAdd(y, wrappingSub(script(range, index++), half));
      x = wrappingAdd(x, wrappingSub(script(range, index++), half));
      bitmap.setPixel(x, y, color);
    }
  };
  for (int x = 1; x <= width; ++x) walk(x, 0);
  for (int x = 1; x <= width; ++x) walk(x, height);
  for (int y = 1; y <= height; ++y) walk(width, y);
  for (int y = 1; y <= height; ++y) walk(0, y);
}

TEST(RoughFrameTest, MatchesThePlainAlgorithmAtEveryDepthAndWidth) {
  const std::vector<TColor> table = {clBlack, clWhite, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
  const BitmapShape shapes[] = {
      {23, 17, 1, std::nullopt, {0x0000FF, 0x00FF00}},
      {23, 17, 4, std::nullopt, table},
      {23, 17, 8, std::nullopt, table, RowOrder::TopDown},
      {23, 17, 16, kMasks565},
      {23, 17, 24},
      {23, 17, 32},
      {23, 17, 32, ColorMasks{0x3FF00000, 0x000FFC00, 0x000003FF}},
  };
  const TColor color = 0x3080F0;  // in no table: stored as the nearest table colour
  for (const BitmapShape& shape : shapes) {
    for (std::int32_t range : {0, 2, 3, 4, 7, 51, -3, -1}) {
      SCOPED_TRACE(testing::Message() << shape.bitsPerPixel << " bits, width " << range);
      const auto valueAt = [&](int x, int y) {
        const std::uint32_t mixed =
            static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
        if (shape.bitsPerPixel == 32) return mixed;
        if (shape.bitsPerPixel >= 16) return mixed & ((1u << shape.bitsPerPixel) - 1);
        return mixed % std::min<std::uint32_t>(1u << shape.bitsPerPixel, shape.colorTable.size());
      };
      TBitmap expected = makeBitmap(shape, valueAt);
      plainFrame(expected, shape.width, shape.height, color, range, jumble);

      EffectFixture fixture(jumble);
      fixture.working.assign(TPicture(makeBitmap(shape, valueAt)));
      roughFrame(fixture.target(), color, std::to_string(range));

      const TBitmap& result = fixture.picture();
      EXPECT_EQ(result.bitsPerPixel(), shape.bitsPerPixel);
      EXPECT_EQ(result.format().colorTable(), shape.colorTable);
      EXPECT_TRUE(std::ranges::equal(result.rows(), expected.rows()));
      EXPECT_EQ(fixture.random.draws, 20 * 2 * (shape.width + shape.height));
    }
  }
}

// Looks the button face up anew at every dot: a gauge that changes the
// desktop's colour at each step shows which dots came after it.
TEST(RoughFrameTest, ASystemColourIsLookedUpAtEveryDot) {
  struct RecolouringSink : ProgressSink {
    explicit RecolouringSink(SystemColors& colors) : colors(colors) {}
    void progressChanged(int progress) override {
      colors.set(0x0F, rgbColor(static_cast<std::uint8_t>(progress), 0, 0));
    }
    SystemColors& colors;
  };
  EffectFixture fixture([](std::int32_t, std::int64_t) { return 0; });  // A = 0: no moves
  RecolouringSink sink(fixture.session.systemColors());
  fixture.gauge.setSink(&sink);
  fixture.working.assign(TPicture(TBitmap::blank(30, 20)));  // 100 walks: a step each

  roughFrame(fixture.target(), systemColor(0x0F), "0");

  const TBitmap& result = fixture.picture();
  EXPECT_EQ(result.pixel(1, 0), rgbColor(1, 0, 0));  // top walk 1: the gauge's first step
  EXPECT_EQ(result.pixel(29, 0), rgbColor(29, 0, 0));
  EXPECT_EQ(result.pixel(0, 1), rgbColor(81, 0, 0));  // left walks follow 80 others
  EXPECT_EQ(result.pixel(0, 19), rgbColor(99, 0, 0));
  EXPECT_EQ(result.pixel(0, 0), clWhite);
}

}  // namespace
