// The pictures each effect makes with the program's own generator for fixed
// seeds, at every depth, mask and kind of colour table, pinned by the
// checksum of their stored rows. `--seed` promises the same file from one
// version to the next, and on any number of threads, so a faster kernel
// must leave every one of these bytes as it is; the numbers were taken
// from the kernels that scanned pixel by pixel, before any depth had a path
// of its own.
#include <gtest/gtest.h>

#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/checksum.h"
#include "tests/support/test_threads.h"

namespace {

enum class Fill {
  Noise,      // any stored value, indexes past the table and bits outside the masks too
  FewValues,  // three stored values in patches, one of them over the top left corner
};

struct PinnedPicture {
  const char* name;
  BitmapShape shape;
  Fill fill;
};

std::vector<TColor> tableOf(int count, std::uint32_t seed) {
  std::vector<TColor> table;
  for (int index = 0; index < count; ++index) {
    table.push_back(static_cast<TColor>((seed + index * 0x9E3779B1u) * 2654435761u & 0xFFFFFF));
  }
  return table;
}

// Sixteen colours with each of the first four twice.
std::vector<TColor> tableWithRepeats() {
  std::vector<TColor> table = tableOf(12, 7);
  table.insert(table.begin() + 6, table.begin(), table.begin() + 4);
  return table;
}

const ColorMasks k101010{0x3FF00000, 0x000FFC00, 0x000003FF};
const ColorMasks k444{0x0F00, 0x00F0, 0x000F};

std::vector<PinnedPicture> pictures(int width, int height) {
  return {
      {"1 bit", {width, height, 1, std::nullopt, tableOf(2, 1)}, Fill::Noise},
      {"1 bit, one colour in the table",
       {width, height, 1, std::nullopt, tableOf(1, 2)},
       Fill::Noise},
      {"4 bits, repeated colours",
       {width, height, 4, std::nullopt, tableWithRepeats()},
       Fill::Noise},
      {"4 bits, short table, top down",
       {width, height, 4, std::nullopt, tableOf(5, 3), RowOrder::TopDown},
       Fill::Noise},
      {"8 bits, every index distinct",
       {width, height, 8, std::nullopt, tableOf(256, 4)},
       Fill::Noise},
      {"8 bits, short table", {width, height, 8, std::nullopt, tableOf(40, 5)}, Fill::Noise},
      {"16 bits, 5-5-5", {width, height, 16}, Fill::Noise},
      {"16 bits, 5-6-5, top down",
       {width, height, 16, kMasks565, {}, RowOrder::TopDown},
       Fill::Noise},
      {"16 bits, 4-4-4", {width, height, 16, k444}, Fill::Noise},
      {"24 bits", {width, height, 24}, Fill::Noise},
      {"24 bits, top down", {width, height, 24, std::nullopt, {}, RowOrder::TopDown}, Fill::Noise},
      {"32 bits", {width, height, 32}, Fill::Noise},
      {"32 bits, 10-10-10", {width, height, 32, k101010}, Fill::Noise},
      {"1 bit, patches", {width, height, 1, std::nullopt, tableOf(2, 6)}, Fill::FewValues},
      {"4 bits, patches", {width, height, 4, std::nullopt, tableWithRepeats()}, Fill::FewValues},
      {"8 bits, patches", {width, height, 8, std::nullopt, tableOf(256, 8)}, Fill::FewValues},
      {"16 bits, 5-6-5, patches", {width, height, 16, kMasks565}, Fill::FewValues},
      {"24 bits, patches", {width, height, 24}, Fill::FewValues},
      {"32 bits, patches", {width, height, 32}, Fill::FewValues},
  };
}

TBitmap makePicture(const PinnedPicture& picture) {
  const BitmapShape& shape = picture.shape;
  const std::uint32_t all = shape.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << shape.bitsPerPixel) - 1;
  const std::uint32_t patchValues[3] = {0x9E3779B9u & all, 0x7F4A7C15u & all, 0xF39CC060u & all};
  return makeBitmap(shape, [&](int x, int y) {
    if (picture.fill == Fill::FewValues) {
      if (x + y < 9) return patchValues[0];
      const std::uint32_t patch = static_cast<std::uint32_t>(x / 3) * 2654435761u ^
                                  static_cast<std::uint32_t>(y / 2) * 40503u;
      return patchValues[(patch >> 9) % 3];
    }
    std::uint64_t z = (static_cast<std::uint64_t>(y) << 32 | static_cast<std::uint32_t>(x)) +
                      0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(z ^ (z >> 31)) & all;
  });
}

// Every pin holds on one thread and on several, in bands of a few columns
// so that these small pictures have many (the threads read the generator's
// words from far ahead, where one thread draws them in turn).
const ThreadUse kThreadUses[] = {
    {}, threadsEvenForSmallPictures(3, 8), threadsEvenForSmallPictures(4, 16)};
const ThreadUse* g_threads = &kThreadUses[0];

// Runs `effect` with the generator of `--seed seed` and returns the checksum
// of the rows it leaves.
template <class Effect>
std::uint64_t seededRun(const TBitmap& original, std::uint64_t seed, Effect&& effect) {
  Session session(std::make_unique<ClockRandomSource>(seed));
  session.setThreads(*g_threads);
  session.working().assign(TPicture(original));
  effect(session.effectTarget());
  const TBitmap& result = *session.working().Picture().bitmap();
  return fnv1a(std::vector<std::uint8_t>(result.rows().begin(), result.rows().end()));
}

// Folds the checksums of one picture's runs into one.
class PinnedRuns {
 public:
  void add(std::uint64_t checksum) {
    for (int byte = 0; byte < 8; ++byte)
      m_hash.add(static_cast<std::uint8_t>(checksum >> (8 * byte)));
  }
  std::uint64_t value() const { return m_hash.value(); }

 private:
  Fnv1a m_hash;
};

// Each picture of the table, with every run `runs` makes of it.
template <class Runs>
void expectPins(const std::vector<PinnedPicture>& table, const std::vector<std::uint64_t>& expected,
                Runs&& runs) {
  ASSERT_EQ(table.size(), expected.size());
  for (const ThreadUse& threads : kThreadUses) {
    g_threads = &threads;
    for (std::size_t at = 0; at < table.size(); ++at) {
      PinnedRuns pinned;
      runs(makePicture(table[at]), pinned);
      EXPECT_EQ(pinned.value(), expected[at])
          << table[at].name << " " << table[at].shape.width << " x " << table[at].shape.height
          << " on " << threads.threads << " threads: 0x" << std::hex << pinned.value() << "ull";
    }
  }
  g_threads = &kThreadUses[0];
}

// One checksum for each picture of the table, in its order.
const std::vector<std::uint64_t> kScatterPins = {
    0x974dfef2958a9d16ull, 0x1ea4cd92c4be78a6ull, 0xb1125e3d0a12a7a8ull, 0xe64d15da10a2d9fbull,
    0xdf0e73821aeac447ull, 0xb4df487da619dcbfull, 0x5a067979b4872d72ull, 0xdffce26f7105d3c3ull,
    0x921d7d99b9ee6a79ull, 0xa7694534e956082aull, 0xec4087e370dcbd71ull, 0x53fef503e15dc8b4ull,
    0x1c8427b800aa22ccull, 0xd7e3ed28a732646aull, 0x71feed40c15f653eull, 0x8271a0e4c35e4007ull,
    0x3774fa4ca97c7024ull, 0xf16c604a10aec446ull, 0x299ead1db2f00d04ull,
};
const std::vector<std::uint64_t> kTallScatterPins = {
    0x859c224af9016e6dull, 0xc988d8f496acd8f7ull, 0xb45e445e616dc2ddull, 0x716751a4bbef2a83ull,
    0xe0c6ff61d1003b6dull, 0x7282ba58bcb32f26ull, 0xbb4505b2bb0f5a82ull, 0x63fe1c8ea4f0b25ull,
    0x74e404e89890d1deull, 0xda4baaad260dbd8bull, 0x6682a7a53317e759ull, 0xcc797c6a382694e7ull,
    0xef1cb5e77099876cull, 0xa0db206caf31c3full,  0xf79f67f6a7923f8cull, 0xc56d5aa8ad922b15ull,
    0xa6fb0dbaaaa169f4ull, 0x29a3ecaf252c0f74ull, 0x8f782cd3b2602c4bull,
};
const std::vector<std::uint64_t> kLinesPins = {
    0xb603fb69452257a9ull, 0x2b90e50423de56b3ull, 0x4ddc0ccc937e3541ull, 0x35a6203273427aeeull,
    0xdcda8daf3f7153cdull, 0x8f3ad7f85771c9ffull, 0xc04be48b2b03853full, 0x39a8d4796782d694ull,
    0x1827434c74c1d5bdull, 0xbe5a98f20d4b8dffull, 0xc5481ac510d7ac12ull, 0x4ab0746d65ef38full,
    0xa3b23475a6d575d3ull, 0x148de26a64dd429eull, 0xf470f46d5f53b494ull, 0x7540a6d991a2c988ull,
    0x1037d3aba9fe710bull, 0x2b679de74d6b0565ull, 0xb7e4e9c1b482600aull,
};
const std::vector<std::uint64_t> kTallLinesPins = {
    0x61b13adee51f2c89ull, 0xabe1f15bdd12ea4aull, 0xd60e01353830507cull, 0xa717aa8dd891bdb7ull,
    0x3e68a7ec47e29f85ull, 0x312ea61aac8305e9ull, 0xf1e6ae4cc90d5085ull, 0x5e8a031d6dcd2b8aull,
    0xfa486b71f3d57ed2ull, 0xe30bf3282f1991f7ull, 0x5945f824b652810aull, 0x791c9dee7c5dbba8ull,
    0x73cff0bd6ee67c86ull, 0xe3a5da819a9fa0adull, 0x21dcaea97f698900ull, 0xc6a7cfd2aa7d285ull,
    0x3ad9f22c83afe49ull,  0x453f10f55312130bull, 0x4ba2d7b299d27cb7ull,
};
const std::vector<std::uint64_t> kFramePins = {
    0xbf23cd1a1cf17525ull, 0xbf23cd1a1cf17525ull, 0xf66d50c0cf60140aull, 0xd59bac3eabd4ba75ull,
    0x93f6ef3c327cc016ull, 0x4d40d23ee03ea666ull, 0x8f5d559bf653d69dull, 0x8b672a2f1debbd26ull,
    0x2022b49324f11008ull, 0x429f293459d8ae6dull, 0x21d844c0b145be1eull, 0x757572edd8af5188ull,
    0x8bbd568aa6b7139cull, 0x69122f1095acf8a5ull, 0xe6f8ad749f76bf27ull, 0x5ee445c7978a7006ull,
    0xd361a305e3297417ull, 0x972b7783f0bc884eull, 0xfc6fed2ea91c715full,
};

// Bands of columns with edges on every side; the tall picture is scanned by
// columns, as is every range whose offsets reach past the bands' skew.
TEST(SeededPicturesTest, Scatter) {
  const auto runs = [](const TBitmap& original, PinnedRuns& pinned) {
    for (const char* range : {"3", "2", "8", "10", "-3"}) {
      pinned.add(seededRun(original, 1,
                           [&](const EffectTarget& target) { scatterPoints(target, range); }));
    }
  };
  expectPins(pictures(67, 45), kScatterPins, runs);
  expectPins(pictures(5, 33000), kTallScatterPins, [](const TBitmap& original, PinnedRuns& pinned) {
    pinned.add(
        seededRun(original, 1, [](const EffectTarget& target) { scatterPoints(target, "3"); }));
  });
}

TEST(SeededPicturesTest, Lines) {
  const auto runs = [](const TBitmap& original, PinnedRuns& pinned) {
    for (const char* length : {"5", "40", "2147483647"}) {
      for (std::uint64_t seed : {1, 2, 3}) {
        pinned.add(seededRun(original, seed,
                             [&](const EffectTarget& target) { drawLines(target, length); }));
      }
    }
  };
  expectPins(pictures(67, 45), kLinesPins, runs);
  expectPins(pictures(13, 2100), kTallLinesPins, runs);
}

TEST(SeededPicturesTest, RoughFrame) {
  expectPins(pictures(67, 45), kFramePins, [](const TBitmap& original, PinnedRuns& pinned) {
    for (const char* width : {"3", "4", "-1"}) {
      for (TColor color : {TColor{0x3080F0}, systemColor(0x0F)}) {
        pinned.add(seededRun(
            original, 1, [&](const EffectTarget& target) { roughFrame(target, color, width); }));
      }
    }
  });
}

}  // namespace
