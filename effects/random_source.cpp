#include "effects/random_source.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <chrono>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    ClockRandomSource::LaneState& lanes, std::uint32_t* __restrict words, int steps) {
  auto& state = lanes.words;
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

// Jumping ahead. A step of a stream is a linear map T on its 128 bits of
// state over GF(2), so T^m is p(T) for the remainder p of x^m divided by
// T's characteristic polynomial (Cayley-Hamilton): the state m steps on is
// the sum (exclusive or) of T^i applied to the state for the i where p has
// a term. Those 128 states are made once for a starting state (JumpBasis),
// and every lane takes the same polynomial, so a jump is one remainder and
// some 64 exclusive ors of the 16 lanes' states, whatever its length.
using Polynomial = unsigned __int128;  // the terms x^0 ... x^127, lowest bit first

constexpr int kStateBits = 128;

void stepLane(std::uint32_t (&s)[4]) {
  const std::uint32_t shifted = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= shifted;
  s[3] = rotateLeft(s[3], 11);
}

// The characteristic polynomial is x^128 plus what this returns. The
// generator has full period, so the polynomial is primitive and the
// shortest recurrence of any state bit (found by Berlekamp-Massey from 256
// of its values) is it.
Polynomial findCharacteristic() {
  std::uint32_t state[4] = {1, 2, 3, 4};
  std::bitset<2 * kStateBits> sequence;
  for (int step = 0; step < 2 * kStateBits; ++step) {
    sequence[step] = state[0] & 1;
    stepLane(state);
  }
  std::bitset<2 * kStateBits + 1> connection, previous;
  connection[0] = previous[0] = true;
  int length = 0;
  int sinceChange = 1;
  for (int n = 0; n < 2 * kStateBits; ++n) {
    bool discrepancy = sequence[n];
    for (int i = 1; i <= length; ++i) discrepancy ^= connection[i] && sequence[n - i];
    if (!discrepancy) {
      ++sinceChange;
    } else if (2 * length <= n) {
      const auto kept = connection;
      connection ^= previous << sinceChange;
      length = n + 1 - length;
      previous = kept;
      sinceChange = 1;
    } else {
      connection ^= previous << sinceChange;
      ++sinceChange;
    }
  }
  // The characteristic polynomial is the connection polynomial reversed.
  Polynomial low = 0;
  for (int term = 0; term < kStateBits; ++term) {
    if (connection[kStateBits - term]) low |= Polynomial{1} << term;
  }
  return low;
}

// The product of two polynomials of degree < 128, in two halves.
struct WideProduct {
  Polynomial low;
  Polynomial high;
};

#if defined(__x86_64__)
// With the processor's carry-less multiplication, four products of 64 bits.
__attribute__((target("pclmul"))) WideProduct carrylessProduct(Polynomial a, Polynomial b) {
  const auto half = [](Polynomial value, bool high) {
    return static_cast<long long>(static_cast<std::uint64_t>(high ? value >> 64 : value));
  };
  const __m128i left = _mm_set_epi64x(half(a, true), half(a, false));
  const __m128i right = _mm_set_epi64x(half(b, true), half(b, false));
  const __m128i lowLow = _mm_clmulepi64_si128(left, right, 0x00);
  const __m128i highHigh = _mm_clmulepi64_si128(left, right, 0x11);
  const __m128i middle = _mm_xor_si128(_mm_clmulepi64_si128(left, right, 0x01),
                                       _mm_clmulepi64_si128(left, right, 0x10));
  const auto wide = [](__m128i value) {
    std::uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), value);
    return Polynomial{halves[1]} << 64 | halves[0];
  };
  const Polynomial mid = wide(middle);
  return {wide(lowLow) ^ (mid << 64), wide(highHigh) ^ (mid >> 64)};
}

bool hasCarrylessProduct() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
#else
WideProduct carrylessProduct(Polynomial, Polynomial) { return {}; }
bool hasCarrylessProduct() { return false; }
#endif

// Remainders of powers of x, and the products of remainders.
class PowersOfX {
 public:
  PowersOfX() : m_low(findCharacteristic()) {
    m_overflow[0] = 0;
    m_overflow[1] = m_low;
    for (int high = 2; high < 16; ++high) {
      m_overflow[high] =
          high % 2 == 0 ? timesX(m_overflow[high / 2]) : m_overflow[high - 1] ^ m_overflow[1];
    }
    // Barrett's reduction needs x^256 divided by the polynomial, whose
    // terms below x^128 long division finds from the top.
    std::bitset<2 * kStateBits + 1> remainder, divisor;
    remainder[2 * kStateBits] = true;
    divisor[kStateBits] = true;
    for (int term = 0; term < kStateBits; ++term)
      divisor[term] = static_cast<bool>((m_low >> term) & 1);
    for (int term = 2 * kStateBits; term >= kStateBits; --term) {
      if (!remainder[term]) continue;
      remainder ^= divisor << (term - kStateBits);
      if (term < 2 * kStateBits) m_quotientLow |= Polynomial{1} << (term - kStateBits);
    }
    m_fast = hasCarrylessProduct();
    for (int digit = 0; digit < kDigits; ++digit) {
      m_table[digit][0] = 1;
      if (digit == 0) {
        for (int value = 1; value < 256; ++value) m_table[0][value] = timesX(m_table[0][value - 1]);
        continue;
      }
      // x^(256^digit) is x^(255 * 256^(digit-1)) times x^(256^(digit-1)).
      m_table[digit][1] = times(m_table[digit - 1][255], m_table[digit - 1][1]);
      for (int value = 2; value < 256; ++value) {
        m_table[digit][value] = times(m_table[digit][value - 1], m_table[digit][1]);
      }
    }
  }

  static const PowersOfX& instance() {
    static const PowersOfX powers;
    return powers;
  }

  // x^exponent, reduced.
  Polynomial power(std::uint64_t exponent) const {
    Polynomial result = 1;
    for (int digit = 0; digit < kDigits && exponent != 0; ++digit, exponent >>= 8) {
      if ((exponent & 0xFF) != 0) result = times(result, m_table[digit][exponent & 0xFF]);
    }
    return result;
  }

  Polynomial timesX(Polynomial a) const {
    return (a << 1) ^ (static_cast<bool>(a >> (kStateBits - 1)) ? m_low : 0);
  }

  // a times b, reduced.
  Polynomial times(Polynomial a, Polynomial b) const {
    if (!m_fast) return slowTimes(a, b);
    // Barrett: the quotient is the high half of high * x^256 / polynomial,
    // and the remainder the low half of the product less quotient times the
    // polynomial, whose x^128 cancels.
    const WideProduct product = carrylessProduct(a, b);
    const Polynomial quotient = product.high ^ carrylessProduct(product.high, m_quotientLow).high;
    return product.low ^ carrylessProduct(quotient, m_low).low;
  }

  // The same without the processor's help, four terms of b at a time.
  Polynomial slowTimes(Polynomial a, Polynomial b) const {
    Polynomial multiples[16];
    multiples[0] = 0;
    multiples[1] = a;
    for (int j = 2; j < 16; ++j) {
      multiples[j] = j % 2 == 0 ? timesX(multiples[j / 2]) : multiples[j - 1] ^ a;
    }
    Polynomial result = 0;
    for (int shift = kStateBits - 4; shift >= 0; shift -= 4) {
      result = (result << 4) ^ m_overflow[static_cast<int>(result >> (kStateBits - 4))];
      result ^= multiples[static_cast<int>(b >> shift) & 15];
    }
    return result;
  }

 private:
  static constexpr int kDigits = 8;  // of 8 bits: any 64-bit exponent
  Polynomial m_low;
  Polynomial m_overflow[16];     // high(x) * x^128, reduced, for the 16 polynomials of degree < 4
  Polynomial m_quotientLow = 0;  // x^256 divided by the polynomial, less x^128
  bool m_fast = false;
  Polynomial m_table[kDigits][256];  // x^(value * 256^digit), reduced
};

using LaneState = ClockRandomSource::LaneState;

// The sum (exclusive or) of the basis states of the terms of `terms`,
// going from term to term without a branch on each, in a local sum that
// stays in registers.
__attribute__((target_clones("avx512f", "avx2", "default"))) void sumOfTerms(
    LaneState& sum, const LaneState* __restrict basis, Polynomial terms) {
  std::uint32_t total[4 * kLanes] = {};
  for (int half = 0; half < 2; ++half) {
    for (auto bits = static_cast<std::uint64_t>(terms >> (64 * half)); bits != 0;
         bits &= bits - 1) {
      const std::uint32_t* from = &basis[64 * half + std::countr_zero(bits)].words[0][0];
      for (int word = 0; word < 4 * kLanes; ++word) total[word] ^= from[word];
    }
  }
  std::copy(std::begin(total), std::end(total), &sum.words[0][0]);
}

// The states 0 ... 127 steps on from a starting state, to jump from it.
class JumpBasis {
 public:
  explicit JumpBasis(const LaneState& start) : m_states(kStateBits) {
    m_states[0] = start;
    std::uint32_t unused[kLanes];
    for (int term = 1; term < kStateBits; ++term) {
      m_states[term] = m_states[term - 1];
      generateWords(m_states[term], unused, 1);
    }
  }

  const LaneState& start() const { return m_states[0]; }
  // The state `steps` steps on from the start.
  LaneState after(std::uint64_t steps) const {
    LaneState state;
    sumOfTerms(state, m_states.data(), PowersOfX::instance().power(steps));
    return state;
  }

 private:
  std::vector<LaneState> m_states;
};

// Whether any of `count` words must be drawn again.
__attribute__((target_clones("avx512f", "avx2", "default"))) bool anyDrawnAgain(
    const std::uint32_t* __restrict words, int count, std::uint32_t bound,
    std::uint32_t threshold) {
  std::uint32_t any = 0;
  for (int i = 0; i < count; ++i) any |= words[i] * bound < threshold;
  return any != 0;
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
      m_state.words[word][lane] = static_cast<std::uint32_t>(bits);
      m_state.words[word + 1][lane] = static_cast<std::uint32_t>(bits >> 32) | 1;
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

// The draws ahead of a ClockRandomSource. Words are counted from the
// source's next one: first those left in its buffer, then the streams' own
// from its state on. A draw takes one word, and a word whose product with
// the bound would bias the result is passed over; those words are found
// first, so that the word of any draw is known.
class ClockDrawsAhead final : public DrawsAhead {
 public:
  ClockDrawsAhead(ClockRandomSource& source, std::int32_t range, std::int64_t count,
                  const ForEachPart& parts)
      : m_source(source),
        m_bound(static_cast<std::uint32_t>(range)),
        m_threshold(m_bound == 0 ? 0 : (0u - m_bound) % m_bound),
        m_buffered(source.m_words + source.m_nextWord, source.m_words + kBufferedWords),
        m_basis(source.m_state) {
    if (m_threshold != 0 && count > 0) findDrawnAgain(count, parts);
  }

  std::unique_ptr<Reader> reader() const override;
  void take(std::int64_t count) override {
    if (m_bound == 0 || count <= 0) return;  // draw(0) takes no word
    const std::int64_t words = wordOf(count - 1) + 1;
    const auto left = static_cast<std::int64_t>(m_buffered.size());
    if (words <= left) {
      m_source.m_nextWord += static_cast<int>(words);
      return;
    }
    const std::int64_t past = words - left;
    m_source.m_state = m_basis.after(static_cast<std::uint64_t>(past / kBufferedWords) *
                                     (kBufferedWords / kLanes));
    m_source.refill();
    m_source.m_nextWord = static_cast<int>(past % kBufferedWords);
  }

  // The word that draw `draw` takes: one further for each word passed over
  // up to it.
  std::int64_t wordOf(std::int64_t draw) const {
    std::size_t before = 0;
    for (;;) {
      const auto passed =
          static_cast<std::size_t>(std::upper_bound(m_drawnAgain.begin(), m_drawnAgain.end(),
                                                    draw + static_cast<std::int64_t>(before)) -
                                   m_drawnAgain.begin());
      if (passed == before) return draw + static_cast<std::int64_t>(before);
      before = passed;
    }
  }

  std::uint32_t bound() const { return m_bound; }
  std::uint32_t threshold() const { return m_threshold; }
  const std::vector<std::uint32_t>& buffered() const { return m_buffered; }
  const JumpBasis& basis() const { return m_basis; }

 private:
  static constexpr int kBufferedWords = ClockRandomSource::kBufferedWords;

  void findDrawnAgain(std::int64_t count, const ForEachPart& parts);

  ClockRandomSource& m_source;
  std::uint32_t m_bound;
  std::uint32_t m_threshold;
  std::vector<std::uint32_t> m_buffered;
  JumpBasis m_basis;
  std::vector<std::int64_t> m_drawnAgain;  // the words passed over, in order
};

namespace {

// Words from any point of a ClockDrawsAhead's words, a block at a time.
class WordCursor {
 public:
  static constexpr int kBlockSteps = 16;
  static constexpr int kBlockWords = kBlockSteps * kLanes;

  explicit WordCursor(const ClockDrawsAhead& words) : m_words(words) {}

  // Puts the cursor at word `word`, going on from where it stands when that
  // is close ahead, jumping otherwise.
  void moveTo(std::int64_t word) {
    const std::int64_t here = m_blockWord + m_next;
    if (m_block != nullptr && word >= here && word - here <= kGoOnWords) {
      while (word >= m_blockWord + m_count) nextBlock();
      m_next = static_cast<int>(word - m_blockWord);
      return;
    }
    const auto buffered = static_cast<std::int64_t>(m_words.buffered().size());
    if (word < buffered) {
      m_block = m_words.buffered().data();
      m_count = static_cast<int>(buffered);
      m_blockWord = 0;
      m_next = static_cast<int>(word);
      m_state = m_words.basis().start();
      return;
    }
    const std::int64_t steps = (word - buffered) / kLanes;
    m_state = m_words.basis().after(static_cast<std::uint64_t>(steps));
    generate();
    m_blockWord = buffered + steps * kLanes;
    m_next = static_cast<int>((word - buffered) % kLanes);
  }

  // The words of the block from the cursor on; next() moves past them.
  const std::uint32_t* words() const { return m_block + m_next; }
  int left() const { return m_count - m_next; }
  void skip(int count) { m_next += count; }
  std::int64_t position() const { return m_blockWord + m_next; }
  // Moves on to the next block; left() is then never 0.
  void nextBlock() {
    m_blockWord += m_count;
    generate();
    m_next = 0;
  }

 private:
  // Ahead by no more than this, generating the words between costs less
  // than a jump.
  static constexpr std::int64_t kGoOnWords = 4 * kBlockWords;

  void generate() {
    generateWords(m_state, m_own, kBlockSteps);
    m_block = m_own;
    m_count = kBlockWords;
  }

  const ClockDrawsAhead& m_words;
  LaneState m_state = {};  // before the streams' next block
  alignas(64) std::uint32_t m_own[kBlockWords] = {};
  const std::uint32_t* m_block = nullptr;
  int m_count = 0;
  int m_next = 0;
  std::int64_t m_blockWord = 0;  // the word m_block starts with
};

class ClockReader final : public DrawsAhead::Reader {
 public:
  explicit ClockReader(const ClockDrawsAhead& draws) : m_draws(draws), m_cursor(draws) {}

  void moveTo(std::int64_t first) override { m_cursor.moveTo(m_draws.wordOf(first)); }
  void read(std::span<std::int32_t> out) override {
    const std::uint32_t bound = m_draws.bound();
    if (bound == 0) {
      std::fill(out.begin(), out.end(), 0);
      return;
    }
    std::size_t done = 0;
    while (done < out.size()) {
      if (m_cursor.left() == 0) m_cursor.nextBlock();
      const int count = static_cast<int>(std::min<std::size_t>(out.size() - done, m_cursor.left()));
      const int mapped =
          mapWords(m_cursor.words(), out.data() + done, count, bound, m_draws.threshold());
      done += mapped;
      m_cursor.skip(mapped < count ? mapped + 1 : mapped);
    }
  }

 private:
  const ClockDrawsAhead& m_draws;
  WordCursor m_cursor;
};

// A stretch of words looked through by one part.
constexpr std::int64_t kWordsAPart = std::int64_t{1} << 20;

}  // namespace

std::unique_ptr<DrawsAhead::Reader> ClockDrawsAhead::reader() const {
  return std::make_unique<ClockReader>(*this);
}

void ClockDrawsAhead::findDrawnAgain(std::int64_t count, const ForEachPart& parts) {
  // Words [from, to) of the draws, looked through in parts side by side.
  const auto lookThrough = [&](std::int64_t from, std::int64_t to) {
    const auto partCount = static_cast<std::size_t>((to - from + kWordsAPart - 1) / kWordsAPart);
    std::vector<std::vector<std::int64_t>> found(partCount);
    parts(partCount, [&](std::size_t part) {
      WordCursor cursor(*this);
      const std::int64_t first = from + static_cast<std::int64_t>(part) * kWordsAPart;
      const std::int64_t end = std::min(to, first + kWordsAPart);
      cursor.moveTo(first);
      while (cursor.position() < end) {
        if (cursor.left() == 0) cursor.nextBlock();
        const int count =
            static_cast<int>(std::min<std::int64_t>(end - cursor.position(), cursor.left()));
        if (anyDrawnAgain(cursor.words(), count, m_bound, m_threshold)) {
          for (int at = 0; at < count; ++at) {
            if (cursor.words()[at] * m_bound < m_threshold) {
              found[part].push_back(cursor.position() + at);
            }
          }
        }
        cursor.skip(count);
      }
    });
    for (const std::vector<std::int64_t>& words : found) {
      m_drawnAgain.insert(m_drawnAgain.end(), words.begin(), words.end());
    }
  };
  // Each word passed over makes the draws reach one word further, where
  // more may be passed over.
  lookThrough(0, count);
  for (std::int64_t end = count; end < count + static_cast<std::int64_t>(m_drawnAgain.size());) {
    const std::int64_t further = count + static_cast<std::int64_t>(m_drawnAgain.size());
    lookThrough(end, further);
    end = further;
  }
}

std::unique_ptr<DrawsAhead> ClockRandomSource::drawsAhead(std::int32_t range, std::int64_t count,
                                                          const ForEachPart& parts) {
  return std::make_unique<ClockDrawsAhead>(*this, range, count, parts);
}
