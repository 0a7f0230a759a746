#include "effects/scatter_points.h"

#include <array>

namespace {

// Offsets are drawn for this many positions at a time.
constexpr int kChunk = 1024;

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void scan(Access pixels, EffectRun& run, std::int32_t range, int width, int height) {
  const std::int32_t half = range / 2;
  std::array<std::int32_t, 2 * kChunk> draws;
  for (int x = 1; x <= width; ++x) {
    for (int firstY = 1; firstY <= height; firstY += kChunk) {
      const int count = std::min(kChunk, height - firstY + 1);
      run.random().drawMany(range, std::span(draws).first(2 * count));
      run.tickMany(count);
      for (int i = 0; i < count; ++i) {
        const int y = firstY + i;
        // The first draw moves the row, the second the column.
        const std::int32_t sourceY = wrappingAdd(y, wrappingSub(draws[2 * i], half));
        const std::int32_t sourceX = wrappingAdd(x, wrappingSub(draws[2 * i + 1], half));
        // A source outside reads as no colour, which writes black.
        pixels.write(x, y, pixels.read(sourceX, sourceY));
      }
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
