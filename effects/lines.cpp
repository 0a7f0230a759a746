#include "effects/lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

// Ending strokes early. A stroke moves only up and left, so from (x, y) every
// pixel it can still draw lies in columns 0 ... x and rows 0 ... y; its other
// positions are outside the picture, where writes are dropped. Strokes write
// only the target colour c, and writing c onto a pixel that reads as c keeps
// every stored bit. So once no pixel of the picture in columns 0 ... x and
// rows 0 ... y differs from c, which is always so after the stroke has left
// the picture above row 0 or left of column 0, its remaining steps cannot
// change a pixel, and it ends there. That the picture was written into at all
// also shows (a picture read from a run-length file is saved as that file
// until its first write), so a stroke that ends before its first step still
// counts as a write (see the scan). The picture left behind is then exactly
// the one the remaining steps would have left. Only the draws shift: the next
// stroke takes the draws this one would have used. Every draw is independent
// and evenly spread, and whether a stroke ends depends only on draws already
// made, so the next stroke's steps are as random as before and the resulting
// picture has the same distribution. This is what lets a long stroke on a
// picture of one colour cost nothing instead of L steps.

namespace {

// Where the picture is known to have the target colour c, as a staircase from
// the top left corner: the top m_run[x] pixels of column x have c, and
// m_corner[x] is the least of m_run[0 ... x], so every pixel in columns
// 0 ... x and rows 0 ... m_corner[x] - 1 has c. A pixel of colour c keeps it
// to the end of the run (see above), so both only grow, and each value rises
// at most H times: keeping them costs about one more read of the picture.
class TargetCorner {
 public:
  template <class Access>
  TargetCorner(const Access& pixels, TColor target);

  // Whether every pixel in columns 0 ... x and rows 0 ... y has c; (x, y)
  // must lie inside.
  bool covers(int x, int y) const { return m_corner[x] > y; }

  // Called after c was written at (x, y), inside.
  template <class Access>
  void wrote(const Access& pixels, int x, int y);

 private:
  TColor m_target;
  std::vector<int> m_run;
  std::vector<int> m_corner;
};

template <class Access>
TargetCorner::TargetCorner(const Access& pixels, TColor target)
    : m_target(target), m_run(pixels.width(), 0), m_corner(pixels.width(), 0) {
  // Row by row, in the order the pixels lie in memory, while some run goes on.
  bool goesOn = true;
  for (int y = 0; y < pixels.height() && goesOn; ++y) {
    goesOn = false;
    for (int x = 0; x < pixels.width(); ++x) {
      if (m_run[x] == y && pixels.read(x, y) == target) {
        m_run[x] = y + 1;
        goesOn = true;
      }
    }
  }
  int least = pixels.height();
  for (int x = 0; x < pixels.width(); ++x) m_corner[x] = least = std::min(least, m_run[x]);
}

template <class Access>
void TargetCorner::wrote(const Access& pixels, int x, int y) {
  if (y != m_run[x]) return;
  // A table without c stores its nearest colour instead; the run then stays.
  int& run = m_run[x];
  while (run < pixels.height() && pixels.read(x, run) == m_target) ++run;
  for (int column = x; column < pixels.width(); ++column) {
    const int left = column == 0 ? pixels.height() : m_corner[column - 1];
    const int corner = std::min(left, m_run[column]);
    if (corner == m_corner[column]) break;
    m_corner[column] = corner;
  }
}

// The strokes' draws, taken from the source in chunks and handed out one by
// one in order, as single draws would come. The draws of the last chunk that
// no step needs when the scan ends are left unused.
class StepDraws {
 public:
  explicit StepDraws(RandomSource& random) : m_random(random) {}

  std::int32_t next() {
    if (m_next == m_draws.size()) {
      m_random.drawMany(2, m_draws);
      m_next = 0;
    }
    return m_draws[m_next++];
  }

 private:
  RandomSource& m_random;
  std::array<std::int32_t, 256> m_draws;
  std::size_t m_next = m_draws.size();
};

// Draws the stroke from (x, y), stopping where nothing it could still draw
// can change.
template <class Access>
void drawStroke(Access& pixels, TargetCorner& corner, StepDraws& draws, TColor target, int x, int y,
                std::int32_t length) {
  for (std::int32_t remaining = length; remaining > 0; --remaining) {
    if (corner.covers(x, y)) return;
    // The first draw moves the row, the second the column, each by -1 or 0.
    y += draws.next() - 1;
    x += draws.next() - 1;
    if (x < 0 || y < 0) return;  // it never comes back
    pixels.write(x, y, target);
    corner.wrote(pixels, x, y);
  }
}

// The positions whose strokes may draw: those whose pixels have the target
// colour c when the scan starts, found row by row, in the order the pixels
// lie in memory, and kept column by column, a bit a position. Only these
// start strokes: a stroke writes only at positions the scan has passed
// (columns before its start, or its start's column at rows not after its
// start), so every position still has the colour it started with when the
// scan comes to it. Looking for them down each column instead would meet a
// new line of memory at every step of a tall picture. Positions the corner
// covers are left out: their strokes end before their first step, and as
// the corner only grows they stay so.
class StartPositions {
 public:
  template <class Access>
  StartPositions(const Access& pixels, TColor target, const TargetCorner& corner)
      : m_wordsPerColumn((static_cast<std::size_t>(pixels.height()) + 63) / 64),
        m_bits(m_wordsPerColumn * static_cast<std::size_t>(pixels.width())) {
    // Row 0 and column 0 are never scan positions. The columns the corner
    // covers at row y are the first ones, fewer from row to row.
    int covered = pixels.width();
    for (int y = 1; y < pixels.height(); ++y) {
      while (covered > 0 && !corner.covers(covered - 1, y)) --covered;
      const std::size_t word = static_cast<std::size_t>(y) / 64;
      const std::uint64_t bit = std::uint64_t{1} << (y % 64);
      pixels.readRow(y, std::max(1, covered), [&](int x, TColor color) {
        if (color == target) m_bits[m_wordsPerColumn * static_cast<std::size_t>(x) + word] |= bit;
      });
    }
  }

  // Calls visit(y) for each start position of column x, rows top first.
  template <class Visit>
  void forEachInColumn(int x, Visit&& visit) const {
    const std::uint64_t* words = m_bits.data() + m_wordsPerColumn * static_cast<std::size_t>(x);
    for (std::size_t word = 0; word < m_wordsPerColumn; ++word) {
      for (std::uint64_t bits = words[word]; bits != 0; bits &= bits - 1) {
        visit(static_cast<int>(word * 64) + std::countr_zero(bits));
      }
    }
  }

 private:
  std::size_t m_wordsPerColumn;
  std::vector<std::uint64_t> m_bits;
};

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void scan(Access pixels, EffectRun& run, TColor target, std::int32_t length, int width,
          int height) {
  TargetCorner corner(pixels, target);
  const StartPositions starts(pixels, target, corner);
  StepDraws draws(run.random());
  // From column 1 or more and row 1 or more, a stroke's first step lands
  // inside, so every stroke writes, even one that ends before it: the bitmap
  // then takes rows of its own and forgets the file it was read from, as at
  // any first write. Where the corner covers (1, 1), a stroke starts there.
  if (pixels.contains(1, 1) && corner.covers(1, 1)) pixels.prepareWrites();
  // Column W and row H lie outside and read as no colour, never c: no
  // stroke starts there, and only their ticks are taken.
  std::int64_t ticked = 0;
  for (int x = 1; x < std::min(width + 1, pixels.width()); ++x) {
    const std::int64_t columnStart = std::int64_t{x - 1} * height;
    starts.forEachInColumn(x, [&](int y) {
      if (y > height) return;
      run.tickMany(columnStart + y - ticked);
      ticked = columnStart + y;
      pixels.prepareWrites();
      drawStroke(pixels, corner, draws, target, x, y, length);
    });
  }
  run.tickMany(std::int64_t{width} * height - ticked);
}

}  // namespace

void drawLines(const EffectTarget& target, std::string_view lengthText) {
  EffectRun run(target);
  run.takeSnapshot();
  run.reseed();
  const std::int32_t length = run.readParameter(lengthText);
  const int width = run.scanWidth();
  const int height = run.scanHeight();
  // The first draw picks the row, the second the column.
  const std::int32_t targetY = run.random().draw(height);
  const std::int32_t targetX = run.random().draw(width);
  TBitmap& bitmap = run.editAccess();
  const TColor color = bitmap.pixel(targetX, targetY);
  run.startScan(std::int64_t{width} * height);
  run.reseed();
  // Strokes without steps change nothing. Nor can any on a picture without
  // pixels, though there every position reads as no colour, which is then
  // the target: every stroke stands outside from its start. Only the gauge
  // runs.
  if (length <= 0 || bitmap.width() == 0) {
    run.tickMany(std::int64_t{width} * height);
  } else {
    bitmap.withPixelAccess([&](auto& pixels) { scan(pixels, run, color, length, width, height); });
  }
  run.finish();
}
