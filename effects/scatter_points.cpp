#include "effects/scatter_points.h"

#include <algorithm>
#include <array>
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

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void scan(Access pixels, EffectRun& run, std::int32_t range, int width, int height) {
  // The bitmap's own size bounds the interior: a 0 x 0 bitmap is scanned at
  // the view's size.
  const Interior columns = interiorOf(std::min(width, pixels.width()), range);
  const Interior rows = interiorOf(std::min(height, pixels.height()), range);
  // Position (1, 1) is written whenever it lies inside.
  if (pixels.contains(1, 1) && width > 1 && height > 1) pixels.prepareWrites();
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
    run.bitmapForScan().withPixelAccess(
        [&](auto& pixels) { scan(pixels, run, range, width, height); });
  }
  run.finish();
}
