#include "effects/scatter_points.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Offsets are drawn for this many positions at a time.
constexpr int kChunk = 1024;

// The first and last scan coordinate, along one side of `size` pixels, whose
// sources and own position all lie inside the picture whatever the draws.
struct Interior {
  int first = 1;
  int last = 0;  // empty unless set
};

Interior interiorOf(int size, std::int32_t range) {
  if (range < 1) return {};  // negative ranges reach almost anywhere
  const std::int64_t half = range / 2;
  const std::int64_t reachAfter = range - 1 - half;  // the largest offset; the smallest is -half
  return {static_cast<int>(std::max<std::int64_t>(1, half)),
          static_cast<int>(std::min<std::int64_t>(size - 1, size - 1 - reachAfter))};
}

// A source outside reads as no colour, which writes black; positions outside
// write nothing. The first draw moves the row, the second the column.
template <class Access>
void scatterChecked(Access& pixels, int x, int y, std::int32_t half, const std::int32_t* draws) {
  const std::int32_t sourceY = wrappingAdd(y, wrappingSub(draws[0], half));
  const std::int32_t sourceX = wrappingAdd(x, wrappingSub(draws[1], half));
  pixels.write(x, y, pixels.read(sourceX, sourceY));
}

// Column by column, as the effect is defined; for ranges whose offsets reach
// far and for pictures too tall for a band's draws.
template <class Access>
void scanColumns(Access& pixels, EffectRun& run, std::int32_t range, int width, int height,
                 Interior columns, Interior rows) {
  const std::int32_t half = range / 2;
  std::array<std::int32_t, 2 * kChunk> draws;
  for (int x = 1; x <= width; ++x) {
    const bool interiorColumn = x >= columns.first && x <= columns.last;
    for (int firstY = 1; firstY <= height; firstY += kChunk) {
      const int count = std::min(kChunk, height - firstY + 1);
      run.random().drawMany(range, std::span(draws).first(2 * count));
      run.tickMany(count);

      int i = 0;
      if (interiorColumn) {
        const int firstInterior = std::clamp(rows.first - firstY, 0, count);
        const int endInterior = std::clamp(rows.last - firstY + 1, firstInterior, count);
        for (; i < firstInterior; ++i) scatterChecked(pixels, x, firstY + i, half, &draws[2 * i]);
        for (; i < endInterior; ++i) {
          const int y = firstY + i;
          pixels.copyInside(x + draws[2 * i + 1] - half, y + draws[2 * i] - half, x, y);
        }
      }
      for (; i < count; ++i) scatterChecked(pixels, x, firstY + i, half, &draws[2 * i]);
    }
  }
}

// Scanned column by column, a position's lines were last used a whole column
// earlier, and the cache has long dropped them. A band of kBand columns
// scanned side by side, each column `skew` rows behind the one on its left,
// uses each line kBand times in a row instead, and gives the same picture:
// with skew >= half (and half >= the largest offset), every source that the
// column order has already written is written here first, and every source
// it has not yet written is not.
constexpr int kBand = 8;
constexpr std::int32_t kMaxBandSkew = 4;
// A band holds its columns' draws, so a taller picture is scanned by columns.
constexpr int kMaxBandHeight = 1 << 15;

bool scansInBands(std::int32_t range, int height) {
  return range >= 1 && range / 2 <= kMaxBandSkew && height <= kMaxBandHeight;
}

template <class Access>
void scanBands(Access& pixels, EffectRun& run, std::int32_t range, int width, int height,
               Interior columns, Interior rows) {
  const std::int32_t half = range / 2;
  const int skew = half;
  const std::size_t columnDraws = 2 * static_cast<std::size_t>(height);
  std::vector<std::int32_t> draws(columnDraws * kBand);
  // The draws of position (firstX + j, y).
  const auto drawsAt = [&](int j, int y) {
    return draws.data() + columnDraws * static_cast<std::size_t>(j) +
           2 * static_cast<std::size_t>(y - 1);
  };

  for (int firstX = 1; firstX <= width; firstX += kBand) {
    const int bandWidth = std::min(kBand, width - firstX + 1);
    for (int j = 0; j < bandWidth; ++j) {
      run.random().drawMany(range, std::span(draws).subspan(columnDraws * j, columnDraws));
      run.tickMany(height);
    }
    // Step t visits row t - skew * j of the band's column j.
    const auto visitStep = [&](int step) {
      for (int j = 0; j < bandWidth; ++j) {
        const int x = firstX + j;
        const int y = step - skew * j;
        if (y < 1 || y > height) continue;
        const std::int32_t* drawn = drawsAt(j, y);
        if (x >= columns.first && x <= columns.last && y >= rows.first && y <= rows.last) {
          pixels.copyInside(x + drawn[1] - half, y + drawn[0] - half, x, y);
        } else {
          scatterChecked(pixels, x, y, half, drawn);
        }
      }
    };
    const int lastStep = height + skew * (bandWidth - 1);
    // The steps whose positions all lie inside, with no edge to check. Only a
    // whole band can hold them, as the last band holds column W.
    const bool bandInside =
        bandWidth == kBand && firstX >= columns.first && firstX + kBand - 1 <= columns.last;
    const int firstInside = bandInside ? rows.first + skew * (kBand - 1) : lastStep + 1;
    const int lastInside = bandInside ? rows.last : lastStep;
    int step = 1;
    for (; step < firstInside && step <= lastStep; ++step) visitStep(step);
    for (; step <= lastInside; ++step) {
      for (int j = 0; j < kBand; ++j) {
        const int x = firstX + j;
        const int y = step - skew * j;
        const std::int32_t* drawn = drawsAt(j, y);
        pixels.copyInside(x + drawn[1] - half, y + drawn[0] - half, x, y);
      }
    }
    for (; step <= lastStep; ++step) visitStep(step);
  }
}

// On several threads. The scan positions are cut into bands of
// ThreadUse::bandColumns columns (the first from column 1), which threads
// take in turn from the left. Every position (x, y) has the time
// y + skew * x, as in the bands of 8 above, and a band visits its positions
// in order of time, kWindow times at once: every source that the column
// order writes before a position has an earlier time, or the same one in a
// column to the left, and every source it writes later has a later time,
// or the same one to the right. So a band may visit a window of times once
// the band on its left has visited every time up to the window's last: all
// that it reads on its left is then written, and nothing that it reads on
// its right is yet, as that band waits on it in turn. Pixels that share a
// byte (at 1 and 4 bits) never lie in two bands, but a band reads some of
// its right neighbour's pixels while that one writes others of the same
// rows; there it also waits for as many columns' worth of times more as a
// byte holds pixels, so that no byte it reads is being written meanwhile.
// Column W and row H lie outside and are not visited: their draws are
// passed over, as writes there change nothing.
constexpr int kWindow = 64;
// Larger ranges reach so far that the bands would wait more than work.
constexpr std::int32_t kMaxThreadSkew = 32;

bool scansOnThreads(std::int32_t range, int width, int height) {
  return range >= 1 && range / 2 <= kMaxThreadSkew && width > 1 && height > 1;
}

// The draws of a band's window: for each column, the two draws of each of
// its positions in order of time, kWindow times a column.
class WindowDraws {
 public:
  explicit WindowDraws(int bandColumns)
      : m_draws(static_cast<std::size_t>(bandColumns) * 2 * kWindow) {}

  // The draws of column j's position at time `from` of the window, where the
  // next column's are 2 kWindow further on and the next time's 2.
  std::int32_t* at(int j) { return m_draws.data() + static_cast<std::size_t>(j) * 2 * kWindow; }

 private:
  std::vector<std::int32_t> m_draws;
};

// Visits, in order of time, the positions with times from ... to of the
// `bandWidth` columns from `firstX`, rows 1 ... lastRow, kBand columns at a
// time. Takes everything by value so that it stays in registers across the
// pixels' byte stores.
template <class Access>
void visitWindow(Access pixels, std::int32_t* draws, int firstX, int bandWidth, int from, int to,
                 int lastRow, int skew, Interior columns, Interior rows) {
  const std::int32_t half = skew;
  constexpr std::ptrdiff_t kColumnDraws = 2 * kWindow;
  for (int firstJ = 0; firstJ < bandWidth; firstJ += kBand) {
    const int subWidth = std::min(kBand, bandWidth - firstJ);
    const int subX = firstX + firstJ;
    const std::int32_t* subDraws = draws + firstJ * kColumnDraws;
    const auto visit = [&](int time) {
      const std::int32_t* drawn = subDraws + 2 * (time - from);
      for (int j = 0; j < subWidth; ++j, drawn += kColumnDraws) {
        const int x = subX + j;
        const int y = time - skew * x;
        if (y < 1 || y > lastRow) continue;
        if (x >= columns.first && x <= columns.last && y >= rows.first && y <= rows.last) {
          pixels.copyInside(x + drawn[1] - half, y + drawn[0] - half, x, y);
        } else {
          scatterChecked(pixels, x, y, half, drawn);
        }
      }
    };
    // The times whose positions all lie inside, with no edge to check.
    const bool inside =
        subWidth == kBand && subX >= columns.first && subX + kBand - 1 <= columns.last;
    const int firstInside =
        inside ? std::max(from, rows.first + skew * (subX + kBand - 1)) : to + 1;
    const int lastInside = inside ? std::min(to, rows.last + skew * subX) : to;
    int time = from;
    for (; time < firstInside && time <= to; ++time) visit(time);
    for (; time <= lastInside; ++time) {
      const std::int32_t* drawn = subDraws + 2 * (time - from);
      const int topY = time - skew * subX;
      for (int j = 0; j < kBand; ++j) {
        const int x = subX + j;
        const int y = topY - skew * j;
        const std::int32_t* columnDrawn = drawn + j * kColumnDraws;
        pixels.copyInside(x + columnDrawn[1] - half, y + columnDrawn[0] - half, x, y);
      }
    }
    for (; time <= to; ++time) visit(time);
  }
}

// How wide the bands are: wide bands share fewer cache lines between
// threads, but a band waits until the one on its left is a window and its
// skew ahead, so the bands in flight take that many times each to get all
// going; that is kept to a small part of the height.
int bandColumnsFor(const ThreadUse& use, int threads, int height, int skew) {
  if (use.bandColumns > 0) return use.bandColumns;
  const int perBand = height / (4 * threads) - kWindow;
  const int columns = perBand / std::max(1, skew) / 64 * 64;
  return std::clamp(columns, 64, 512);
}

// Returns false, having written nothing, where the source cannot read ahead
// or no thread found memory for its buffers: the scan is then left to one
// thread.
template <class Access>
bool scanOnThreads(Access pixels, EffectRun& run, ParallelRun& parallel, std::int32_t range,
                   int bitsPerPixel, Interior columns, Interior rows) {
  const int width = pixels.width();
  const int height = pixels.height();
  const int skew = range / 2;
  const int bandColumns = bandColumnsFor(run.threads(), parallel.threads(), height, skew);
  const int bandCount = (width + bandColumns - 1) / bandColumns;
  const int lastRow = height - 1;
  const int byteWait = bitsPerPixel < 8 ? skew * (8 / bitsPerPixel) : 0;
  const std::int64_t positions = std::int64_t{width} * height;

  const ForEachPart parts = partsOn(&parallel);
  const std::unique_ptr<DrawsAhead> draws = run.random().drawsAhead(range, 2 * positions, parts);
  if (draws == nullptr) return false;
  std::vector<ProgressMark> marks(static_cast<std::size_t>(bandCount));
  std::atomic<int> nextBand = 0;
  ThreadTicks visited(run);
  const auto showProgress = [&] { visited.show(); };

  const auto work = [&](int worker) {
    std::vector<std::unique_ptr<DrawsAhead::Reader>> readers;
    std::optional<WindowDraws> windowDraws;
    try {
      for (int j = 0; j < bandColumns; ++j) readers.push_back(draws->reader());
      windowDraws.emplace(bandColumns);
    } catch (const std::bad_alloc&) {
      return;  // the others take the bands
    }
    try {
      for (int band; (band = nextBand.fetch_add(1)) < bandCount;) {
        const int firstX = std::max(1, band * bandColumns);
        const int endX = std::min(width, (band + 1) * bandColumns);  // column W lies outside
        const int bandWidth = endX - firstX;
        for (int j = 0; j < bandWidth; ++j) {
          readers[j]->moveTo(2 * (std::int64_t{firstX + j} - 1) * height);
        }
        const int firstTime = 1 + skew * firstX;
        const int lastTime = lastRow + skew * (endX - 1);
        for (int from = firstTime / kWindow * kWindow; from <= lastTime; from += kWindow) {
          const int to = from + kWindow - 1;
          std::int64_t count = 0;
          for (int j = 0; j < bandWidth; ++j) {
            const int x = firstX + j;
            const int firstY = std::max(1, from - skew * x);
            const int lastY = std::min(lastRow, to - skew * x);
            if (lastY < firstY) continue;
            const int firstVisit = firstY + skew * x;
            readers[j]->read({windowDraws->at(j) + 2 * (firstVisit - from),
                              2 * static_cast<std::size_t>(lastY - firstY + 1)});
            count += lastY - firstY + 1;
          }
          if (band > 0) marks[band - 1].awaitValue(to + byteWait, parallel);
          visitWindow(pixels, windowDraws->at(0), firstX, bandWidth, from, to, lastRow, skew,
                      columns, rows);
          marks[band].reach(to);
          visited.add(count);
          if (worker == 0) visited.show();
        }
        marks[band].reach(ProgressMark::kAll);
      }
    } catch (...) {
      parallel.stop();
      for (ProgressMark& mark : marks) mark.reach(ProgressMark::kAll);
      throw;
    }
  };
  parallel.run(work, showProgress);
  // Every worker failed to find memory for its buffers before any band
  // was taken.
  if (nextBand.load() == 0) return false;
  draws->take(2 * positions);
  run.tickMany(positions - visited.shown());
  return true;
}

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void scan(Access pixels, EffectRun& run, std::int32_t range, int width, int height,
          int bitsPerPixel) {
  // The bitmap's own size bounds the interior: a 0 x 0 bitmap is scanned at
  // the view's size.
  const Interior columns = interiorOf(std::min(width, pixels.width()), range);
  const Interior rows = interiorOf(std::min(height, pixels.height()), range);
  ParallelRun* parallel = run.threadsForWork(std::int64_t{width} * height);
  // Position (1, 1) is written whenever it lies inside.
  if (pixels.contains(1, 1) && width > 1 && height > 1) {
    const ByteCopy copy = copyOn(parallel);
    pixels.prepareWrites(copy ? &copy : nullptr);
  }
  if (parallel && scansOnThreads(range, width, height) && width == pixels.width() &&
      height == pixels.height() &&
      scanOnThreads(pixels, run, *parallel, range, bitsPerPixel, columns, rows)) {
    return;
  }
  if (scansInBands(range, height)) {
    scanBands(pixels, run, range, width, height, columns, rows);
  } else {
    scanColumns(pixels, run, range, width, height, columns, rows);
  }
}

}  // namespace

void scatterPoints(const EffectTarget& target, std::string_view rangeText) {
  EffectRun run(target);
  run.takeSnapshot();
  const std::int32_t range = run.readParameter(rangeText);
  run.reseed();
  const int width = run.scanWidth();
  const int height = run.scanHeight();
  run.startScan(std::int64_t{width} * height);
  if (width > 0 && height > 0) {
    TBitmap& bitmap = run.bitmapForScan();
    bitmap.withPixelAccess(
        [&](auto& pixels) { scan(pixels, run, range, width, height, bitmap.bitsPerPixel()); });
  }
  run.finish();
}
