// What every effect promises about its run, whatever it draws: how it fails
// on text that is no integer and on an icon or metafile, what it makes of an
// empty slot and of a bitmap without pixels, and how the gauge steps.
#include <gtest/gtest.h>

#include <optional>

#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "tests/support/bitmaps.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/jumbled_draws.h"

namespace {

using Pixels = std::vector<std::vector<TColor>>;

constexpr TColor A = 0x000001, B = 0x000002, C = 0x000003, D = 0x000004;
constexpr TColor F = 0x00FF00;  // the frame
constexpr int kViewWidth = Session::kWorkingViewWidth;
constexpr int kViewHeight = Session::kWorkingViewHeight;

struct GaugeCase {
  const char* name;
  int width, height;
  std::vector<int> shown;
};

struct EffectContract {
  const char* name;
  void (*run)(const EffectTarget& target, std::string_view text);

  // Text that is no integer, its message, and the reseeds before it fails.
  const char* badText;
  const char* badTextMessage;
  std::vector<std::int64_t> reseedsBeforeBadText;

  // An icon or metafile of this size fails with the gauge at this value, the
  // draws before the failure showing where it comes, when they say anything.
  int iconWidth, iconHeight;
  int gaugeWhenIconFails;
  std::optional<std::vector<std::int32_t>> rangesBeforeIconFails;

  // An empty slot: the effect draws on a white picture of the view size.
  ScriptedRandomSource::Script emptySlotScript;
  const char* emptySlotText;
  std::function<TColor(int x, int y)> emptySlotPixel;
  std::vector<std::int32_t> emptySlotRanges;

  // A bitmap without pixels stays so, scanned over the view size.
  const char* emptyBitmapText;
  std::int64_t emptyBitmapDraws;
  std::vector<int> emptyBitmapShown;

  std::vector<GaugeCase> gauge;
};

// A failure names the effect, not the row's bytes.
void PrintTo(const EffectContract& effect, std::ostream* out) { *out << effect.name; }

const std::vector<EffectContract> kEffects = {
    {
        .name = "ScatterPoints",
        .run = scatterPoints,
        // The range is read before the reseed.
        .badText = "3a",
        .badTextMessage = "'3a' is not a valid integer value",
        .reseedsBeforeBadText = {},
        // 190 positions: a step on every tick; it fails at the first pixel
        // operation, after its tick.
        .iconWidth = 10,
        .iconHeight = 19,
        .gaugeWhenIconFails = 1,
        .rangesBeforeIconFails = std::nullopt,
        // Range 5: (1, 1) reads (1, -1), above the picture; every other
        // position itself.
        .emptySlotScript = [](std::int32_t, std::int64_t index) { return index == 0 ? 0 : 2; },
        .emptySlotText = "5",
        .emptySlotPixel = [](int x, int y) { return x == 1 && y == 1 ? clBlack : clWhite; },
        .emptySlotRanges = std::vector<std::int32_t>(2 * kViewWidth * kViewHeight, 5),
        .emptyBitmapText = "3",
        .emptyBitmapDraws = 2 * kViewWidth * kViewHeight,
        .emptyBitmapShown = oneTo100ThenZero(),
        .gauge =
            {
                {"200 x 100: a step every 200 positions", 200, 100, oneTo100ThenZero()},
                {"11 x 9: fewer than 100 positions, no steps", 11, 9, {100, 0}},
            },
    },
    {
        .name = "Lines",
        .run = drawLines,
        .badText = "5 ",
        .badTextMessage = "'5 ' is not a valid integer value",
        .reseedsBeforeBadText = {0},
        // It fails when the target pixel is read, after the target's draws
        // and before the scan's first tick.
        .iconWidth = 30,
        .iconHeight = 20,
        .gaugeWhenIconFails = 0,
        .rangesBeforeIconFails = std::vector<std::int32_t>{20, 30},
        // A white target: the strokes draw white on white and take no draws.
        .emptySlotScript = jumble,
        .emptySlotText = "5",
        .emptySlotPixel = [](int, int) { return clWhite; },
        .emptySlotRanges = {kViewHeight, kViewWidth},
        // Every position reads as no colour, and so does the target: each
        // starts a stroke that has nowhere to draw.
        .emptyBitmapText = "2147483647",
        .emptyBitmapDraws = 2,
        .emptyBitmapShown = oneTo100ThenZero(),
        .gauge =
            {
                {"200 x 100: a step every 200 positions", 200, 100, oneTo100ThenZero()},
                {"11 x 9: fewer than 100 positions, no steps", 11, 9, {100, 0}},
            },
    },
    {
        .name = "RoughFrame",
        .run = [](const EffectTarget& target,
                  std::string_view text) { roughFrame(target, F, text); },
        .badText = "1.5",
        .badTextMessage = "'1.5' is not a valid integer value",
        .reseedsBeforeBadText = {0},
        // 100 start points: a step on every tick; it fails at the first dot,
        // after its tick.
        .iconWidth = 30,
        .iconHeight = 20,
        .gaugeWhenIconFails = 1,
        .rangesBeforeIconFails = std::nullopt,
        // Width 1: no walk moves, so each leaves its dot on its start point,
        // which lies inside only on row 0 and column 0, without (0, 0).
        .emptySlotScript = [](std::int32_t, std::int64_t) { return 0; },
        .emptySlotText = "1",
        .emptySlotPixel = [](int x, int y) { return (x == 0) != (y == 0) ? F : clWhite; },
        .emptySlotRanges = std::vector<std::int32_t>(20 * 2 * (kViewWidth + kViewHeight), 1),
        .emptyBitmapText = "3",
        .emptyBitmapDraws = 20 * 2 * (kViewWidth + kViewHeight),
        .emptyBitmapShown = {100, 0},  // 98 start points
        // One count runs through all four passes: 2 x (W + H) start points.
        .gauge =
            {
                {"200 x 100: a step every 6 start points", 200, 100, oneTo100ThenZero()},
                {"30 x 20: a step at each, held at 100", 30, 20, oneTo100ThenZero()},
                {"25 x 24: fewer than 100, no steps", 25, 24, {100, 0}},
            },
    },
};

class EffectContractTest : public testing::TestWithParam<EffectContract> {};

INSTANTIATE_TEST_SUITE_P(Effects, EffectContractTest, testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

// The snapshot is taken first, so a step back after the failure shows the
// picture as it was; the gauge keeps its value and nothing is drawn for.
TEST_P(EffectContractTest, TextThatIsNoIntegerFailsAfterTheSnapshot) {
  const EffectContract& effect = GetParam();
  EffectFixture fixture(jumble);
  fixture.working.assign(TPicture(makeRgbBitmap({{A, B}, {C, D}})));
  fixture.snapshot.assign(TPicture());
  fixture.gauge.setProgress(17);

  EXPECT_EQ(failureOf([&] { effect.run(fixture.target(), effect.badText); }),
            effect.badTextMessage);
  EXPECT_EQ(pixelsOf(fixture.picture()), (Pixels{{A, B}, {C, D}}));
  EXPECT_EQ(pixelsOf(*fixture.snapshot.Picture().bitmap()), pixelsOf(fixture.picture()));
  EXPECT_EQ(fixture.gauge.Progress(), 17);
  EXPECT_EQ(fixture.random.reseedsAtDraw, effect.reseedsBeforeBadText);
  EXPECT_EQ(fixture.random.draws, 0);
}

TEST_P(EffectContractTest, IconsAndMetafilesFailAfterTheSnapshotAndTheReseed) {
  const EffectContract& effect = GetParam();
  for (const bool metafile : {false, true}) {
    SCOPED_TRACE(metafile ? "metafile" : "icon");
    EffectFixture fixture(jumble);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>();
    fixture.working.assign(metafile
                               ? TPicture(TMetafile{bytes, effect.iconWidth, effect.iconHeight})
                               : TPicture(TIcon{bytes, effect.iconWidth, effect.iconHeight}));

    EXPECT_EQ(failureOf([&] { effect.run(fixture.target(), "3"); }),
              "Can only modify an image if it contains a bitmap");
    EXPECT_EQ(fixture.snapshot.Picture().icon() != nullptr, !metafile);
    EXPECT_EQ(fixture.snapshot.Picture().metafile() != nullptr, metafile);
    EXPECT_EQ(fixture.gauge.Progress(), effect.gaugeWhenIconFails);
    EXPECT_EQ(fixture.random.reseedsAtDraw, (std::vector<std::int64_t>{0}));
    if (effect.rangesBeforeIconFails) {
      EXPECT_EQ(fixture.random.ranges, *effect.rangesBeforeIconFails);
    }
  }
}

// The snapshot keeps the empty slot, so a step back empties it again.
TEST_P(EffectContractTest, AnEmptySlotGetsAWhitePictureOfTheViewSize) {
  const EffectContract& effect = GetParam();
  EffectFixture fixture(effect.emptySlotScript);
  fixture.working.assign(TPicture());

  effect.run(fixture.target(), effect.emptySlotText);

  EXPECT_TRUE(fixture.snapshot.Picture().empty());
  Pixels expected(kViewHeight, std::vector<TColor>(kViewWidth));
  for (int y = 0; y < kViewHeight; ++y) {
    for (int x = 0; x < kViewWidth; ++x) expected[y][x] = effect.emptySlotPixel(x, y);
  }
  EXPECT_EQ(pixelsOf(fixture.picture()), expected);
  EXPECT_EQ(fixture.random.ranges, effect.emptySlotRanges);
}

TEST_P(EffectContractTest, ABitmapWithoutPixelsStaysEmpty) {
  const EffectContract& effect = GetParam();
  EffectFixture fixture(jumble);
  fixture.working.assign(TPicture(TBitmap()));

  effect.run(fixture.target(), effect.emptyBitmapText);

  EXPECT_EQ(fixture.picture().width(), 0);
  EXPECT_EQ(fixture.picture().height(), 0);
  EXPECT_EQ(fixture.random.draws, effect.emptyBitmapDraws);
  EXPECT_EQ(fixture.progress.shown, effect.emptyBitmapShown);
}

TEST_P(EffectContractTest, GaugeCourse) {
  const EffectContract& effect = GetParam();
  for (const GaugeCase& row : effect.gauge) {
    SCOPED_TRACE(row.name);
    EffectFixture fixture(jumble);
    fixture.working.assign(TPicture(TBitmap::blank(row.width, row.height)));
    effect.run(fixture.target(), "3");
    EXPECT_EQ(fixture.progress.shown, row.shown);
  }
}

}  // namespace
