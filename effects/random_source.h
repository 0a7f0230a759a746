#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The program's one random generator, as the effects see it. draw(N) is spread
// evenly over 0 ... N-1 for N >= 1, and draw(0) is 0. A negative N stands for
// the unsigned 2^32 + N, and the result is read back as signed.
class RandomSource {
 public:
  virtual ~RandomSource() = default;

  virtual void reseed() = 0;
  // Fills `out` with successive draws of draw(range), in order: the same
  // values as out.size() calls of draw(range).
  virtual void drawMany(std::int32_t range, std::span<std::int32_t> out) = 0;

  std::int32_t draw(std::int32_t range) {
    std::int32_t value;
    drawMany(range, {&value, 1});
    return value;
  }
};

// Maps 32-bit words onto 0 ... bound-1 without bias (Lemire's method): the
// high word of word * bound, drawing again for the few low words that would
// make some results more likely than others. bound must not be 0.
template <class NextWord>
std::uint32_t mapOntoRange(std::uint32_t bound, NextWord&& nextWord) {
  std::uint64_t product = std::uint64_t{nextWord()} * bound;
  auto low = static_cast<std::uint32_t>(product);
  if (low < bound) {
    const std::uint32_t threshold = (0u - bound) % bound;
    while (low < threshold) {
      product = std::uint64_t{nextWord()} * bound;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

// Maps words onto 0 ... bound-1 as mapOntoRange does, for a whole block at
// once, with the threshold (0 - bound) % bound. Returns how many it mapped
// before the first word that must be drawn again (count when none must).
inline int mapWordBlock(const std::uint32_t* __restrict words, std::int32_t* __restrict out,
                        int count, std::uint32_t bound, std::uint32_t threshold) {
  std::uint32_t anyRejected = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t product = std::uint64_t{words[i]} * bound;
    out[i] = static_cast<std::int32_t>(product >> 32);
    anyRejected |= static_cast<std::uint32_t>(product) < threshold;
  }
  if (anyRejected == 0) return count;
  int first = 0;
  while (static_cast<std::uint32_t>(std::uint64_t{words[first]} * bound) >= threshold) ++first;
  return first;
}

// The program's generator: 16 xoshiro128++ streams side by side, their words
// taken in turn (word k comes from stream k mod 16), so that blocks of words
// come out of vector instructions. Reseeding takes the low 32 bits of a
// monotonic nanosecond clock; with a fixed seed, each reseed instead derives
// from that seed and the number of reseeds so far, so a run can be repeated.
class ClockRandomSource final : public RandomSource {
 public:
  static constexpr int kLanes = 16;

  ClockRandomSource() { seed(0); }
  explicit ClockRandomSource(std::uint64_t fixedSeed) : m_fixedSeed(fixedSeed) { seed(0); }

  void reseed() override;
  void drawMany(std::int32_t range, std::span<std::int32_t> out) override;

  // Sets the state directly, as a reseed from this clock reading would.
  void seed(std::uint64_t seed);

 private:
  static constexpr int kBufferedWords = 64 * kLanes;

  void refill();

  std::optional<std::uint64_t> m_fixedSeed;
  std::uint64_t m_reseeds = 0;
  alignas(64) std::uint32_t m_state[4][kLanes] = {};
  alignas(64) std::uint32_t m_words[kBufferedWords] = {};
  int m_nextWord = kBufferedWords;
};
