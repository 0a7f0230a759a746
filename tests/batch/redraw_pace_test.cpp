/*
 * Runs one pace through rising, made-up times, without sleeping, so each answer depends on the
 * draws before it.
 */
#include "batch/redraw_pace.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(RedrawPaceTest, DrawsAtOnceThenAtMostOnceATenthOfASecond) {
  const RedrawPace::Clock::time_point start{};
  struct Case {
    int atMilliseconds;
    bool drawn;
  };
  // The 100 ms run from the last draw, and a refusal does not extend them: after 105, 150 is
  // refused yet 205 draws.
  const Case cases[] = {{5, true},   {6, false},  {104, false}, {105, true}, {150, false},
                        {205, true}, {900, true}, {999, false}, {1000, true}};
  RedrawPace pace;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.atMilliseconds);
    const auto now = start + milliseconds(row.atMilliseconds);
    EXPECT_EQ(pace.take(now), row.drawn);
  }
  EXPECT_EQ(pace.next(), start + milliseconds(1100));
}

}  // namespace
