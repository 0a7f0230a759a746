#include "effects/random_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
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

// A block maps up to its first word that must be drawn again. With bound
// 2^31 + 1 the threshold is 2^31 - 1: 0xFFFFFFFF's product has exactly
// that low half and is kept; 2's has low half 2 and is drawn again.
TEST(MapOntoRangeTest, ABlockEndsBeforeItsFirstWordThatMustBeDrawnAgain) {
  const std::uint32_t bound = 0x80000001u;
  const std::uint32_t threshold = (0u - bound) % bound;
  ASSERT_EQ(threshold, 0x7FFFFFFFu);
  const std::uint32_t words[] = {5, 0xFFFFFFFFu, 2, 9};
  std::int32_t out[4] = {};
  EXPECT_EQ(mapWordBlock(words, out, 4, bound, threshold), 2);
  EXPECT_EQ(out[0], 2);                                         // 5 * bound >> 32
  EXPECT_EQ(out[1], -2147483647 - 1);                           // 0x80000000
  EXPECT_EQ(mapWordBlock(words, out, 2, bound, threshold), 2);  // none drawn again
  EXPECT_EQ(mapWordBlock(words + 2, out, 2, bound, threshold), 0);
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
  EXPECT_EQ(std::set<std::int32_t>(values.begin(), values.end()),
            (std::set<std::int32_t>{0, 1, 2}));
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

// Draws read ahead from any point give what drawing them in turn gives, for
// ranges that never, rarely and often draw words again, from a source that
// has already drawn part of its buffer; taking some of them leaves the
// source where drawing them would have.
TEST(ClockRandomSourceTest, DrawsReadAheadFromAnyPointAreTheDrawsInTurn) {
  const ForEachPart inTurn = [](std::size_t count, const std::function<void(std::size_t)>& part) {
    for (std::size_t at = 0; at < count; ++at) part(at);
  };
  constexpr std::int64_t kCount = 70000;
  for (const std::int32_t range : {2, 3, 7, 0, -2147483647, -5}) {
    for (const int drawnBefore : {0, 5, 1023, 1024, 3000}) {
      SCOPED_TRACE(testing::Message() << "range " << range << ", drawn before " << drawnBefore);
      ClockRandomSource ahead(21);
      ClockRandomSource inOrder(21);
      ahead.reseed();
      inOrder.reseed();
      std::vector<std::int32_t> before(static_cast<std::size_t>(drawnBefore));
      ahead.drawMany(1000, before);
      inOrder.drawMany(1000, before);
      std::vector<std::int32_t> expected(kCount);
      inOrder.drawMany(range, expected);

      const std::unique_ptr<DrawsAhead> draws = ahead.drawsAhead(range, kCount, inTurn);
      ASSERT_NE(draws, nullptr);
      const std::unique_ptr<DrawsAhead::Reader> reader = draws->reader();
      for (const std::int64_t first : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1023},
                                       std::int64_t{40000}, std::int64_t{17}, kCount - 300}) {
        reader->moveTo(first);
        std::vector<std::int32_t> read(300);
        reader->read(read);
        ASSERT_TRUE(std::equal(read.begin(), read.end(), expected.begin() + first)) << first;
      }

      // Drawn on from the draws taken, as the source that drew them does.
      ClockRandomSource taken(21);
      taken.reseed();
      taken.drawMany(1000, before);
      const std::unique_ptr<DrawsAhead> someDraws = taken.drawsAhead(range, kCount, inTurn);
      someDraws->take(kCount - 1234);
      ClockRandomSource drawn(21);
      drawn.reseed();
      drawn.drawMany(1000, before);
      std::vector<std::int32_t> skipped(kCount - 1234);
      drawn.drawMany(range, skipped);
      EXPECT_EQ(drawSeries(taken, range, 3000), drawSeries(drawn, range, 3000));
    }
  }
}

// Known answers. They were computed once, outside this code, by a short
// Python script written from the published algorithms. The n-th reseed
// with a fixed seed S starts a SplitMix64 generator from SplitMix64's mixing
// step applied to S + n * 0x9E3779B97F4A7C15; its outputs give 16
// xoshiro128++ streams their state, each output two words, the second with
// its lowest bit set; word k comes from stream k mod 16; Lemire's method
// maps each word, drawing again for those whose product with the bound has
// a low half below (2^32 - bound) mod bound.
// `--seed` promises the same picture from one version to the next, so these
// numbers must never change.
TEST(ClockRandomSourceTest, AFixedSeedDrawsTheSameNumbersFromOneVersionToTheNext) {
  ClockRandomSource random(7);
  random.reseed();
  EXPECT_EQ(drawSeries(random, 3, 12),
            (std::vector<std::int32_t>{2, 0, 2, 1, 2, 2, 1, 2, 0, 2, 1, 1}));
  EXPECT_EQ(random.draw(0), 0);  // takes no word
  EXPECT_EQ(drawSeries(random, 1000000, 6),
            (std::vector<std::int32_t>{677383, 573854, 586049, 755168, 640519, 742748}));
  random.reseed();
  EXPECT_EQ(drawSeries(random, 5, 8), (std::vector<std::int32_t>{4, 2, 0, 0, 3, 1, 2, 2}));
}

// The generator makes words 1024 at a time. With a bound of 2^31 + 1 about
// every other word is drawn again; with seed 10 those include words 0,
// 1023, 1024, 2047 and 2048, the first and last of the first blocks, and
// runs of them in the middle. Whatever the batch a caller asks for, the
// draws are the same.
TEST(ClockRandomSourceTest, WordsDrawnAgainAtTheStartMiddleOrEndOfABlockAreSkippedInEveryBatch) {
  constexpr std::int32_t kHalfRejected = -2147483647;  // 2^31 + 1 as unsigned
  for (std::size_t batch : {1u, 7u, 1000u, 1600u}) {
    SCOPED_TRACE(batch);
    ClockRandomSource random(10);
    random.reseed();
    std::vector<std::int32_t> draws(1600);
    for (std::size_t at = 0; at < draws.size(); at += batch) {
      const std::size_t count = std::min(batch, draws.size() - at);
      random.drawMany(kHalfRejected, std::span(draws).subspan(at, count));
    }
    // Words 0 and 1 are drawn again; these take words 2, 3, 5 and 6.
    EXPECT_EQ(std::vector(draws.begin(), draws.begin() + 4),
              (std::vector<std::int32_t>{1249600461, 923248411, 224117341, 525324311}));
    // Words 1018 and 1020, then 1026 and 1031 after the first block.
    EXPECT_EQ(std::vector(draws.begin() + 516, draws.begin() + 520),
              (std::vector<std::int32_t>{60758224, 82587958, 1716636689, 1032621712}));
    // Words 2044 and 2045, then 2050 and 2052 after the second block.
    EXPECT_EQ(std::vector(draws.begin() + 1029, draws.begin() + 1033),
              (std::vector<std::int32_t>{343849942, 1184188297, 670943165, 318382933}));
    EXPECT_EQ(std::accumulate(draws.begin(), draws.end(), std::int64_t{0}), 1712822931492);
    // The next draw takes word 3188, as a single draw would.
    EXPECT_EQ(random.draw(1000000), 765712);
  }
}

// The generator as its parts are published, one word at a time: SplitMix64
// for the seeds, 16 xoshiro128++ streams taken in turn, Lemire's mapping.
class PlainGenerator {
 public:
  explicit PlainGenerator(std::uint64_t fixedSeed) : m_fixedSeed(fixedSeed) { seed(0); }

  void reseed() { seed(mix(m_fixedSeed + 0x9E3779B97F4A7C15ull * ++m_reseeds)); }
  std::int32_t draw(std::int32_t range) {
    const auto bound = static_cast<std::uint32_t>(range);
    if (bound == 0) return 0;
    const std::uint32_t threshold = (0u - bound) % bound;
    for (;;) {
      const std::uint64_t product = std::uint64_t{nextWord()} * bound;
      if (static_cast<std::uint32_t>(product) >= threshold) {
        return static_cast<std::int32_t>(product >> 32);
      }
    }
  }

 private:
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  static std::uint32_t rotl(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
  }
  // Each stream's four words: two SplitMix64 outputs, low half first, the
  // high halves with their lowest bit set.
  void seed(std::uint64_t value) {
    for (auto& stream : m_streams) {
      for (int word = 0; word < 4; word += 2) {
        const std::uint64_t bits = mix(value += 0x9E3779B97F4A7C15ull);
        stream[word] = static_cast<std::uint32_t>(bits);
        stream[word + 1] = static_cast<std::uint32_t>(bits >> 32) | 1;
      }
    }
    m_nextStream = 0;
  }
  std::uint32_t nextWord() {
    auto& s = m_streams[m_nextStream];
    m_nextStream = (m_nextStream + 1) % m_streams.size();
    const std::uint32_t result = rotl(s[0] + s[3], 7) + s[0];
    const std::uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
  }

  std::uint64_t m_fixedSeed;
  std::uint64_t m_reseeds = 0;
  std::array<std::array<std::uint32_t, 4>, 16> m_streams{};
  std::size_t m_nextStream = 0;
};

// Batches of every size, across the generator's blocks of words, for ranges
// that never and that often draw again, with reseeds between them.
TEST(ClockRandomSourceTest, DrawsWhatThePlainGeneratorDraws) {
  const std::int32_t ranges[] = {0,  1,          2,     3, 7, 1000, -2147483647, -2147483647 - 1,
                                 -1, 2147483647, 65537, -5};
  std::uint64_t state = 3;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (std::uint64_t seed : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
    SCOPED_TRACE(seed);
    ClockRandomSource random(seed);
    PlainGenerator plain(seed);
    for (int call = 0; call < 400; ++call) {
      if (next() % 20 == 0) {
        random.reseed();
        plain.reseed();
      }
      const std::int32_t range = ranges[next() % std::size(ranges)];
      std::vector<std::int32_t> drawn(next() % 3 == 0 ? next() % 2100 : next() % 9);
      random.drawMany(range, drawn);
      for (std::size_t at = 0; at < drawn.size(); ++at) {
        ASSERT_EQ(drawn[at], plain.draw(range)) << "call " << call << ", draw " << at;
      }
    }
  }
}

}  // namespace
