#include "effects/random_source.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t splitMix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr std::uint32_t rotateLeft(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

constexpr int kLanes = ClockRandomSource::kLanes;

// Written lane by lane so the compiler turns each step into vector
// instructions; cloned per instruction set and picked when the program loads.
__attribute__((target_clones("avx512f", "avx2", "default"))) void generateWords(
    std::uint32_t (&state)[4][kLanes], std::uint32_t* __restrict words, int steps) {
  for (int step = 0; step < steps; ++step) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const std::uint32_t s0 = state[0][lane], s1 = state[1][lane];
      const std::uint32_t s2 = state[2][lane] ^ s0, s3 = state[3][lane] ^ s1;
      words[step * kLanes + lane] = rotateLeft(s0 + state[3][lane], 7) + s0;
      state[0][lane] = s0 ^ s3;
      state[1][lane] = s1 ^ s2;
      state[2][lane] = s2 ^ (s1 << 9);
      state[3][lane] = rotateLeft(s3, 11);
    }
  }
}

// mapWordBlock, cloned per instruction set like the generator.
__attribute__((target_clones("avx512f", "avx2", "default"))) int mapWords(
    const std::uint32_t* __restrict words, std::int32_t* __restrict out, int count,
    std::uint32_t bound, std::uint32_t threshold) {
  return mapWordBlock(words, out, count, bound, threshold);
}

}  // namespace

void ClockRandomSource::reseed() {
  if (m_fixedSeed) {
    seed(splitMix(*m_fixedSeed + kGolden * ++m_reseeds));
    return;
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  seed(static_cast<std::uint32_t>(nanoseconds));
}

void ClockRandomSource::seed(std::uint64_t seed) {
  // SplitMix64 spreads one seed over all streams; no stream starts all zero.
  std::uint64_t counter = seed;
  for (int lane = 0; lane < kLanes; ++lane) {
    for (int word = 0; word < 4; word += 2) {
      const std::uint64_t bits = splitMix(counter += kGolden);
      m_state[word][lane] = static_cast<std::uint32_t>(bits);
      m_state[word + 1][lane] = static_cast<std::uint32_t>(bits >> 32) | 1;
    }
  }
  m_nextWord = kBufferedWords;
}

void ClockRandomSource::refill() {
  generateWords(m_state, m_words, kBufferedWords / kLanes);
  m_nextWord = 0;
}

void ClockRandomSource::drawMany(std::int32_t range, std::span<std::int32_t> out) {
  const auto bound = static_cast<std::uint32_t>(range);
  if (bound == 0) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  const std::uint32_t threshold = (0u - bound) % bound;
  std::size_t done = 0;
  while (done < out.size()) {
    if (m_nextWord == kBufferedWords) refill();
    const int count =
        static_cast<int>(std::min<std::size_t>(out.size() - done, kBufferedWords - m_nextWord));
    const int mapped = mapWords(m_words + m_nextWord, out.data() + done, count, bound, threshold);
    done += mapped;
    m_nextWord += mapped;
    if (mapped < count) ++m_nextWord;  // the word that would bias the result is skipped
  }
}
