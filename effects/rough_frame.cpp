#include "effects/rough_frame.h"

#include <array>

namespace {

constexpr int kWalkSteps = 10;

// Takes the pixels by value so their fields stay in registers.
template <class Access>
void drawWalks(Access pixels, EffectRun& run, TColor color, std::int32_t range, int width,
               int height) {
  const std::int32_t half = range / 2;
  std::array<std::int32_t, 2 * kWalkSteps> draws;
  // A system colour is looked up at each dot, so that it draws as the
  // desktop has it at that moment.
  const SystemColors& systemColors = run.systemColors();
  const bool lookedUp = isSystemColor(color);
  // The start point itself gets no dot.
  const auto walk = [&](std::int32_t x, std::int32_t y) {
    run.tick();
    run.random().drawMany(range, draws);
    for (int step = 0; step < kWalkSteps; ++step) {
      // The first draw moves the row, the second the column.
      y = wrappingAdd(y, wrappingSub(draws[2 * step], half));
      x = wrappingAdd(x, wrappingSub(draws[2 * step + 1], half));
      pixels.write(x, y, lookedUp ? systemColors.resolve(color) : color);
    }
  };
  // Row H and column W lie just outside, so the bottom and right walks start
  // outside, while the top and left ones start on the picture's own edge; the
  // corner (0, 0) starts none.
  for (int x = 1; x <= width; ++x) walk(x, 0);
  for (int x = 1; x <= width; ++x) walk(x, height);
  for (int y = 1; y <= height; ++y) walk(width, y);
  for (int y = 1; y <= height; ++y) walk(0, y);
}

}  // namespace

void roughFrame(const EffectTarget& target, TColor frameColor, std::string_view widthText) {
  EffectRun run(target);
  run.takeSnapshot();
  const int width = run.scanWidth();
  const int height = run.scanHeight();
  // One count of start points runs through all four passes.
  run.startScan(2 * (std::int64_t{width} + height));
  run.reseed();
  const std::int32_t range = run.readParameter(widthText);
  run.bitmapForScan().withPixelAccess(
      [&](auto& pixels) { drawWalks(pixels, run, frameColor, range, width, height); });
  run.finish();
}
