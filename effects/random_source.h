#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>

// Runs part(0) ... part(count - 1), each once, maybe several at the same
// time on other threads; returns when all have run.
using ForEachPart =
    std::function<void(std::size_t count, const std::function<void(std::size_t part)>& part)>;

// The draws a source would give next for one range, read ahead of it: any
// stretch of them from its first index, on several threads at once, so that
// the parts of an effect each draw their own stretch and the whole gives
// the draws of one pass.
class DrawsAhead {
 public:
  // Reads the draws in order from where it was put; one thread at a time.
  class Reader {
   public:
    virtual ~Reader() = default;
    // Puts the reader at draw `first` (0 is the source's next draw).
    virtual void moveTo(std::int64_t first) = 0;
    // The next out.size() draws.
    virtual void read(std::span<std::int32_t> out) = 0;
  };

  virtual ~DrawsAhead() = default;
  virtual std::unique_ptr<Reader> reader() const = 0;
  // The reader of worker `worker` of a run on threads: worker 0, the
  // calling thread, has `callers`, made before the run so that the work is
  // done even where no other thread finds memory for one; another gets one
  // of its own in `own`, or null where there is no memory for it (it then
  // leaves its share to the others).
  Reader* readerFor(int worker, Reader& callers, std::unique_ptr<Reader>& own) const {
    if (worker == 0) return &callers;
    try {
      own = reader();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return own.get();
  }
  // Moves the source on past the first `count` draws, as drawing them one
  // by one would; the source draws nothing else meanwhile.
  virtual void take(std::int64_t count) = 0;
};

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

  // The next `count` draws of `range`, to be read ahead (at most `count` of
  // them, the source drawing nothing until take()), or null where this
  // source can only draw them one after another. `parts` may run the work
  // of finding them on several threads.
  virtual std::unique_ptr<DrawsAhead> drawsAhead(std::int32_t /*range*/, std::int64_t /*count*/,
                                                 const ForEachPart& /*parts*/) {
    return nullptr;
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
  // Reads ahead by jumping each stream to the word a stretch starts at (see
  // random_source.cpp); a range whose mapping draws words again first finds
  // those words among the next ones.
  std::unique_ptr<DrawsAhead> drawsAhead(std::int32_t range, std::int64_t count,
                                         const ForEachPart& parts) override;

  // Sets the state directly, as a reseed from this clock reading would.
  void seed(std::uint64_t seed);

  // The streams' four words each, as they stand before a step of all of them.
  struct LaneState {
    alignas(64) std::uint32_t words[4][kLanes];
  };

 private:
  friend class ClockDrawsAhead;
  static constexpr int kBufferedWords = 64 * kLanes;

  void refill();

  std::optional<std::uint64_t> m_fixedSeed;
  std::uint64_t m_reseeds = 0;
  LaneState m_state = {};
  alignas(64) std::uint32_t m_words[kBufferedWords] = {};
  int m_nextWord = kBufferedWords;
};
