#include "effects/random_source.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<std::int32_t> drawSeries(ClockRandomSource& random, std::int32_t range, int count) {
  std::vector<std::int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(random.draw(range));
  return values;
}

// With bound 2^31 + 1, words whose product's low half falls under
// 2^31 - 1 would favour some results and must be drawn again.
TEST(MapOntoRangeTest, DrawsAgainForWordsThatWouldBias) {
  const std::uint32_t bound = 0x80000001u;
  const std::vector<std::uint32_t> words = {2, 0xFFFFFFFFu};
  std::size_t used = 0;
  const auto next = [&] { return words.at(used++); };
  // 2 * bound has low half 2, under the threshold; the next word is taken.
  EXPECT_EQ(mapOntoRange(bound, next), 0x80000000u);
  EXPECT_EQ(used, 2u);

  used = 1;
  EXPECT_EQ(mapOntoRange(3, next), 2u);  // 0xFFFFFFFF * 3 >> 32
  EXPECT_EQ(used, 2u);
}

TEST(ClockRandomSourceTest, DrawsStayInTheirRange) {
  ClockRandomSource random(7);
  random.reseed();
  for (std::int32_t range : {1, 2, 3, 5, 1000, 2147483647}) {
    SCOPED_TRACE(range);
    for (std::int32_t value : drawSeries(random, range, 2000)) {
      ASSERT_GE(value, 0);
      ASSERT_LT(value, range);
    }
  }
  EXPECT_EQ(drawSeries(random, 0, 5), std::vector<std::int32_t>(5, 0));
  EXPECT_EQ(drawSeries(random, 1, 5), std::vector<std::int32_t>(5, 0));
}

TEST(ClockRandomSourceTest, SmallRangesReachEveryValue) {
  ClockRandomSource random(11);
  random.reseed();
  const std::vector<std::int32_t> values = drawSeries(random, 3, 300);
  EXPECT_EQ(std::set<std::int32_t>(values.begin(), values.end()), (std::set<std::int32_t>{0, 1, 2}));
}

// A negative range N draws from 0 ... 2^32 + N - 1, read back as signed.
TEST(ClockRandomSourceTest, NegativeRangesAreTakenAsUnsigned) {
  ClockRandomSource random(3);
  random.reseed();
  bool sawNegative = false;
  for (std::int32_t value : drawSeries(random, -1, 1000)) {
    EXPECT_NE(value, -1);  // 2^32 - 1 lies past the range
    sawNegative = sawNegative || value < 0;
  }
  EXPECT_TRUE(sawNegative);
  for (std::int32_t value : drawSeries(random, -2147483647 - 1, 1000)) EXPECT_GE(value, 0);
}

TEST(ClockRandomSourceTest, ABlockOfDrawsEqualsSingleDraws) {
  ClockRandomSource single(5);
  ClockRandomSource block(5);
  single.reseed();
  block.reseed();
  std::vector<std::int32_t> fromBlock(1001);
  block.drawMany(7, fromBlock);
  EXPECT_EQ(fromBlock, drawSeries(single, 7, 1001));
  // Both go on from the same place.
  EXPECT_EQ(block.draw(1000000), single.draw(1000000));
}

TEST(ClockRandomSourceTest, AFixedSeedRepeatsRunsAndEachReseedStartsAnew) {
  ClockRandomSource first(42);
  ClockRandomSource second(42);
  first.reseed();
  second.reseed();
  const auto firstValues = drawSeries(first, 1000000, 20);
  EXPECT_EQ(firstValues, drawSeries(second, 1000000, 20));
  first.reseed();
  EXPECT_NE(drawSeries(first, 1000000, 20), firstValues);
}

}  // namespace
