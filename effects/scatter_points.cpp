#include "effects/scatter_points.h"

#include <algorithm>
#include <array>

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

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void scan(Access pixels, EffectRun& run, std::int32_t range, int width, int height) {
  const std::int32_t half = range / 2;
  // The bitmap's own size bounds the interior: a 0 x 0 bitmap is scanned at
  // the view's size.
  const Interior columns = interiorOf(std::min(width, pixels.width()), range);
  const Interior rows = interiorOf(std::min(height, pixels.height()), range);
  // Position (1, 1) is written whenever it lies inside.
  if (pixels.contains(1, 1) && width > 1 && height > 1) pixels.prepareWrites();

  std::array<std::int32_t, 2 * kChunk> draws;
  for (int x = 1; x <= width; ++x) {
    const bool interiorColumn = x >= columns.first && x <= columns.last;
    for (int firstY = 1; firstY <= height; firstY += kChunk) {
      const int count = std::min(kChunk, height - firstY + 1);
      run.random().drawMany(range, std::span(draws).first(2 * count));
      run.tickMany(count);

      // The first draw moves the row, the second the column. A source outside
      // reads as no colour, which writes black; positions outside write nothing.
      const auto checked = [&](int i) {
        const int y = firstY + i;
        const std::int32_t sourceY = wrappingAdd(y, wrappingSub(draws[2 * i], half));
        const std::int32_t sourceX = wrappingAdd(x, wrappingSub(draws[2 * i + 1], half));
        pixels.write(x, y, pixels.read(sourceX, sourceY));
      };
      int i = 0;
      if (interiorColumn) {
        const int firstInterior = std::clamp(rows.first - firstY, 0, count);
        const int endInterior = std::clamp(rows.last - firstY + 1, firstInterior, count);
        for (; i < firstInterior; ++i) checked(i);
        for (; i < endInterior; ++i) {
          const int y = firstY + i;
          pixels.copyInside(x + draws[2 * i + 1] - half, y + draws[2 * i] - half, x, y);
        }
      }
      for (; i < count; ++i) checked(i);
    }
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
