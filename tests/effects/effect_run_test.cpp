/*
 * Tests how the gauge moves while a run scans its positions, and the 32-bit arithmetic that wraps
 * on overflow. A sink records the values shown, so the tests compare whole sequences and not just
 * the end value. A scan runs as startScan, one tick per position, then finish.
 */
#include "effects/effect_run.h"

#include <gtest/gtest.h>

#include <numeric>

#include "session/session.h"
#include "tests/support/recording_progress_sink.h"

namespace {

std::vector<int> oneTo(int last, std::vector<int> then) {
  std::vector<int> values(last);
  std::iota(values.begin(), values.end(), 1);
  values.insert(values.end(), then.begin(), then.end());
  return values;
}

TEST(GaugeTest, StoresValuesOutsideTheRangeAsItsEnds) {
  RecordingProgressSink sink;
  Gauge gauge(&sink);
  // -5 is stored as 0, which the gauge already holds, so the sink gets nothing for it.
  gauge.setProgress(-5);
  EXPECT_EQ(gauge.Progress(), 0);
  gauge.setProgress(250);
  EXPECT_EQ(gauge.Progress(), 100);
  gauge.setProgress(100);
  gauge.setProgress(0);
  EXPECT_EQ(sink.shown, (std::vector<int>{100, 0}));  // repaints only on a change
}

// Ticks `positions` times, as a scan of that many positions does.
std::vector<int> gaugeOverScan(std::int64_t positions, int startValue = 0) {
  struct NoRandom : RandomSource {
    void reseed() override {}
    void drawMany(std::int32_t, std::span<std::int32_t>) override {}
  };
  Session session(std::make_unique<NoRandom>());
  RecordingProgressSink sink;
  Gauge& gauge = session.gauge();
  // Set before the sink is attached, so the start value is missing from the recorded course.
  gauge.setProgress(startValue);
  gauge.setSink(&sink);
  EffectRun run(session.effectTarget());
  run.startScan(positions);
  for (std::int64_t i = 0; i < positions; ++i) run.tick();
  run.finish();
  return sink.shown;
}

TEST(EffectRunTest, GaugeCourseOverAScan) {
  struct Case {
    const char* name;
    std::int64_t positions;
    int startValue;
    std::vector<int> shown;
  };
  // With 190 positions the gauge reaches 100 at the 100th tick, and the other 90 change nothing.
  // From 40, the 60 steps to 100 take 12000 of the 20000 ticks.
  const Case cases[] = {
      {"200 x 100: a step every 200 positions", 200 * 100, 0, oneTo(100, {0})},
      {"10 x 19: a step every position, held at 100", 10 * 19, 0, oneTo(100, {0})},
      {"100 positions", 100, 0, oneTo(100, {0})},
      {"fewer than 100 positions: no steps", 99, 0, {100, 0}},
      {"after a failed run, steps go on from its value", 200 * 100, 40,
       [] {
         std::vector<int> v(60);
         std::iota(v.begin(), v.end(), 41);
         v.push_back(0);
         return v;
       }()},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(gaugeOverScan(row.positions, row.startValue), row.shown);
  }
}

TEST(EffectRunTest, WrappingArithmetic) {
  // The least int is written as -2147483647 - 1 because 2147483648 does not fit an int.
  EXPECT_EQ(wrappingAdd(2147483647, 1), -2147483647 - 1);
  EXPECT_EQ(wrappingSub(-2147483647 - 1, 1), 2147483647);
  EXPECT_EQ(wrappingAdd(5, -7), -2);
}

}  // namespace
