#include "effects/lines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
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
  // Reads the columns in parts of kCornerColumns, on several threads where
  // `parts` has them.
  template <class Access>
  TargetCorner(const Access& pixels, TColor target, const ForEachPart& parts);

  // Whether every pixel in columns 0 ... x and rows 0 ... y has c; (x, y)
  // must lie inside.
  bool covers(int x, int y) const { return m_corner[x] > y; }

  // Called after c was written at (x, y), inside.
  template <class Access>
  void wrote(const Access& pixels, int x, int y);

  // How many pixels from the top of column x are known to have c.
  int run(int x) const { return m_run[x]; }
  // How many of the first columns the corner covers at row y.
  int coveredAt(int y) const {
    return static_cast<int>(std::partition_point(m_corner.begin(), m_corner.end(),
                                                 [y](int corner) { return corner > y; }) -
                            m_corner.begin());
  }

 private:
  static constexpr int kCornerColumns = 256;

  TColor m_target;
  std::vector<int> m_run;
  std::vector<int> m_corner;
};

template <class Access>
TargetCorner::TargetCorner(const Access& pixels, TColor target, const ForEachPart& parts)
    : m_target(target), m_run(pixels.width(), 0), m_corner(pixels.width(), 0) {
  // Row by row, in the order the pixels lie in memory, while some run goes on.
  const int width = pixels.width();
  parts((width + kCornerColumns - 1) / kCornerColumns, [&](std::size_t part) {
    const int first = static_cast<int>(part) * kCornerColumns;
    const int end = std::min(width, first + kCornerColumns);
    bool goesOn = true;
    for (int y = 0; y < pixels.height() && goesOn; ++y) {
      goesOn = false;
      for (int x = first; x < end; ++x) {
        if (m_run[x] == y && pixels.read(x, y) == target) {
          m_run[x] = y + 1;
          goesOn = true;
        }
      }
    }
  });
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
template <class Access, class Draws>
void drawStroke(Access& pixels, TargetCorner& corner, Draws& draws, TColor target, int x, int y,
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
  // Looks through the rows in parts of 512, each a line of memory of every
  // column's bits, on several threads where `parts` has them.
  template <class Access>
  StartPositions(const Access& pixels, TColor target, const TargetCorner& corner,
                 const ForEachPart& parts)
      : m_wordsPerColumn((static_cast<std::size_t>(pixels.height()) + kPartRows - 1) / kPartRows *
                         kWordsAPart),
        m_storage(m_wordsPerColumn * static_cast<std::size_t>(pixels.width()) + kWordsAPart) {
    m_bits = m_storage.data();
    while (reinterpret_cast<std::uintptr_t>(m_bits) % 64 != 0) ++m_bits;
    // Row 0 and column 0 are never scan positions. The columns the corner
    // covers at row y are the first ones, fewer from row to row.
    parts(m_wordsPerColumn / kWordsAPart, [&](std::size_t part) {
      const int first = std::max(1, static_cast<int>(part) * kPartRows);
      const int end = std::min(pixels.height(), static_cast<int>(part + 1) * kPartRows);
      int covered = first < end ? corner.coveredAt(first) : 0;
      for (int y = first; y < end; ++y) {
        while (covered > 0 && !corner.covers(covered - 1, y)) --covered;
        const std::size_t word = static_cast<std::size_t>(y) / 64;
        const std::uint64_t bit = std::uint64_t{1} << (y % 64);
        pixels.readRow(y, std::max(1, covered), [&](int x, TColor color) {
          if (color == target) m_bits[m_wordsPerColumn * static_cast<std::size_t>(x) + word] |= bit;
        });
      }
    });
  }

  // How many start positions column x has.
  int countInColumn(int x) const {
    const std::uint64_t* words = m_bits + m_wordsPerColumn * static_cast<std::size_t>(x);
    int count = 0;
    for (std::size_t word = 0; word < m_wordsPerColumn; ++word) count += std::popcount(words[word]);
    return count;
  }
  // Calls visit(y) for each start position of column x in rows
  // firstY ... endY - 1, top first.
  template <class Visit>
  void forEachInRows(int x, int firstY, int endY, Visit&& visit) const {
    const std::uint64_t* words = m_bits + m_wordsPerColumn * static_cast<std::size_t>(x);
    for (std::size_t word = static_cast<std::size_t>(firstY) / 64;
         word < m_wordsPerColumn && static_cast<int>(word * 64) < endY; ++word) {
      std::uint64_t bits = words[word];
      if (static_cast<int>(word * 64) < firstY) bits &= ~std::uint64_t{0} << (firstY % 64);
      for (; bits != 0; bits &= bits - 1) {
        const int y = static_cast<int>(word * 64) + std::countr_zero(bits);
        if (y >= endY) return;
        visit(y);
      }
    }
  }

 private:
  // A part's words of one column fill one line of memory, so that no two
  // threads write into the same line.
  static constexpr std::size_t kWordsAPart = 8;
  static constexpr int kPartRows = 64 * kWordsAPart;

  std::size_t m_wordsPerColumn;
  std::vector<std::uint64_t> m_storage;
  std::uint64_t* m_bits;  // in m_storage, at a line's start
};

// On several threads. A stroke's draws depend on the stroke alone where it
// can neither leave the picture nor meet the corner: then it takes all 2 L.
// Column 0 is written only by strokes from columns 1 ... L, so once those
// are drawn, it keeps its run of c from the top, and the corner never
// reaches lower than that run: in general, once the strokes of columns up
// to x are drawn, column x - L is drawn on no more, and the corner never
// covers a row at or below the shortest run of the columns up to x - L
// (below B, say, taken while the rows above B are as they end up). A
// stroke of a later column starting at row B + L or lower thus never meets
// the corner, stays inside and draws only at rows B and lower, which no
// stroke that may meet the corner looks at. So one thread draws, column by
// column, the strokes that may meet the corner or leave: the first L
// columns whole, and of every later column those above B + L, counting
// each column's draws; the strokes below, whose draws are then known, are
// drawn on all threads in bands of columns. A band's strokes draw up to L
// columns into the band on its left, so every other band runs at once, and
// then the rest: every stroke writes the same colour, and a pixel written
// once or many times ends the same, so the order of the strokes does not
// matter where none of them looks at the picture.
constexpr std::int32_t kMaxThreadLength = 256;
constexpr int kThreadBandColumns = 256;

// A reader's draws handed out one by one, read a buffer at a time.
class ReadDraws {
 public:
  explicit ReadDraws(DrawsAhead::Reader& reader) : m_reader(reader) {}

  void moveTo(std::int64_t first) {
    if (m_placed && first >= m_bufferFirst && first <= m_bufferFirst + m_filled) {
      m_next = static_cast<int>(first - m_bufferFirst);
      return;
    }
    m_reader.moveTo(first);
    m_placed = true;
    m_bufferFirst = first;
    m_filled = 0;
    m_next = 0;
  }
  std::int32_t next() {
    if (m_next == m_filled) {
      m_reader.read(m_draws);
      m_bufferFirst += m_filled;
      m_filled = static_cast<int>(m_draws.size());
      m_next = 0;
    }
    return m_draws[m_next++];
  }
  // The draw that next() gives next.
  std::int64_t position() const { return m_bufferFirst + m_next; }

 private:
  DrawsAhead::Reader& m_reader;
  std::array<std::int32_t, 256> m_draws;
  bool m_placed = false;           // whether the reader stands at m_bufferFirst + m_filled
  std::int64_t m_bufferFirst = 0;  // the draw m_draws begins with
  int m_filled = 0;
  int m_next = 0;
};

// A stroke that neither leaves the picture nor meets the corner.
template <class Access>
void drawWholeStroke(Access& pixels, ReadDraws& draws, TColor target, int x, int y,
                     std::int32_t length) {
  for (std::int32_t remaining = length; remaining > 0; --remaining) {
    y += draws.next() - 1;
    x += draws.next() - 1;
    pixels.write(x, y, target);
  }
}

// Returns false, having drawn nothing, where the source cannot read ahead:
// the strokes are then left to one thread.
template <class Access>
bool drawStrokesOnThreads(Access& pixels, EffectRun& run, ParallelRun& parallel,
                          const ForEachPart& parts, const ByteCopy& copy, TargetCorner& corner,
                          const StartPositions& starts, TColor target, std::int32_t length) {
  const int width = pixels.width();
  const int height = pixels.height();
  // No more draws than 2 L for each start position.
  std::vector<int> counts(static_cast<std::size_t>(width));
  parts(static_cast<std::size_t>(width),
        [&](std::size_t x) { counts[x] = x == 0 ? 0 : starts.countInColumn(static_cast<int>(x)); });
  std::int64_t startCount = 0;
  for (const int count : counts) startCount += count;
  const std::unique_ptr<DrawsAhead> ahead =
      run.random().drawsAhead(2, 2 * length * startCount, parts);
  if (ahead == nullptr) return false;
  if (startCount > 0 || (pixels.contains(1, 1) && corner.covers(1, 1))) {
    pixels.prepareWrites(&copy);
  }

  // The strokes that may meet the corner or leave, on this thread; where the
  // others of each column start, and their draws.
  std::vector<int> lowerRows(static_cast<std::size_t>(width), height);
  std::vector<std::int64_t> lowerDraws(static_cast<std::size_t>(width), 0);
  const std::unique_ptr<DrawsAhead::Reader> reader = ahead->reader();
  ReadDraws draws(*reader);
  std::int64_t drawn = 0;  // the draws of the columns so far
  int bound = height;      // B
  std::int64_t ticked = 0;
  for (int x = 1; x < width; ++x) {
    const int endRow =
        x <= length
            ? height
            : static_cast<int>(std::min<std::int64_t>(height, std::int64_t{bound} + length));
    draws.moveTo(drawn);
    int drawnHere = 0;
    starts.forEachInRows(x, 1, endRow, [&](int y) {
      ++drawnHere;
      drawStroke(pixels, corner, draws, target, x, y, length);
    });
    lowerRows[x] = endRow;
    lowerDraws[x] = draws.position();
    drawn = draws.position() + 2 * std::int64_t{length} * (counts[x] - drawnHere);
    if (x >= length) bound = std::min(bound, corner.run(x - length));
    run.tickMany(endRow - 1);
    ticked += endRow - 1;
  }

  // The strokes below, every other band at a time.
  const int bandColumns =
      std::max((length + 8 + 7) / 8 * 8,
               run.threads().bandColumns > 0 ? run.threads().bandColumns : kThreadBandColumns);
  const int bandCount = (width + bandColumns - 1) / bandColumns;
  ThreadTicks visited(run);
  const auto stepGauge = [&] { visited.show(); };
  for (int parity = 0; parity < 2; ++parity) {
    std::atomic<int> nextBand = parity;
    parallel.run(
        [&](int worker) {
          std::unique_ptr<DrawsAhead::Reader> own;
          DrawsAhead::Reader* const bandReader = ahead->readerFor(worker, *reader, own);
          if (bandReader == nullptr) return;
          ReadDraws bandDraws(*bandReader);
          for (int band; (band = nextBand.fetch_add(2)) < bandCount;) {
            const int firstX = std::max(1, band * bandColumns);
            const int endX = std::min(width, (band + 1) * bandColumns);
            for (int x = firstX; x < endX; ++x) {
              bandDraws.moveTo(lowerDraws[x]);
              starts.forEachInRows(x, lowerRows[x], height, [&](int y) {
                drawWholeStroke(pixels, bandDraws, target, x, y, length);
              });
              visited.add(height - lowerRows[x]);
              if (worker == 0) visited.show();
            }
          }
        },
        stepGauge);
  }
  visited.show();
  // The draws come from the source 256 at a time, as one is needed.
  ahead->take((drawn + 255) / 256 * 256);
  run.tickMany(std::int64_t{width} * height - ticked - visited.shown());
  return true;
}

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void scan(Access pixels, EffectRun& run, TColor target, std::int32_t length, int width,
          int height) {
  ParallelRun* parallel = run.threadsForWork(std::int64_t{width} * height);
  const ForEachPart parts = partsOn(parallel);
  const ByteCopy copy = copyOn(parallel);
  TargetCorner corner(pixels, target, parts);
  const StartPositions starts(pixels, target, corner, parts);
  if (parallel && length <= kMaxThreadLength && width == pixels.width() &&
      height == pixels.height() &&
      drawStrokesOnThreads(pixels, run, *parallel, parts, copy, corner, starts, target, length)) {
    return;
  }
  StepDraws draws(run.random());
  // From column 1 or more and row 1 or more, a stroke's first step lands
  // inside, so every stroke writes, even one that ends before it: the bitmap
  // then takes rows of its own and forgets the file it was read from, as at
  // any first write. Where the corner covers (1, 1), a stroke starts there.
  const ByteCopy* rowCopy = copy ? &copy : nullptr;
  if (pixels.contains(1, 1) && corner.covers(1, 1)) pixels.prepareWrites(rowCopy);
  // Column W and row H lie outside and read as no colour, never c: no
  // stroke starts there, and only their ticks are taken.
  std::int64_t ticked = 0;
  for (int x = 1; x < std::min(width + 1, pixels.width()); ++x) {
    const std::int64_t columnStart = std::int64_t{x - 1} * height;
    starts.forEachInRows(x, 0, height + 1, [&](int y) {
      run.tickMany(columnStart + y - ticked);
      ticked = columnStart + y;
      pixels.prepareWrites(rowCopy);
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
