#include "effects/rough_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace {

constexpr int kWalkSteps = 10;

// The start points of the four passes, in order, for walk `index`.
struct StartPoint {
  std::int32_t x;
  std::int32_t y;
};
StartPoint startPoint(std::int64_t index, int width, int height) {
  // Row H and column W lie just outside, so the bottom and right walks start
  // outside, while the top and left ones start on the picture's own edge; the
  // corner (0, 0) starts none.
  if (index < width) return {static_cast<std::int32_t>(index + 1), 0};
  index -= width;
  if (index < width) return {static_cast<std::int32_t>(index + 1), height};
  index -= width;
  if (index < height) return {width, static_cast<std::int32_t>(index + 1)};
  return {0, static_cast<std::int32_t>(index - height + 1)};
}

// The dots of the walk from `start` with `draws` (the first moves the row,
// the second the column), each handed to dot(x, y); the start point itself
// gets no dot.
template <class Dot>
void walkFrom(StartPoint start, std::int32_t half, const std::int32_t* draws, Dot&& dot) {
  std::int32_t x = start.x, y = start.y;
  for (int step = 0; step < kWalkSteps; ++step) {
    y = wrappingAdd(y, wrappingSub(draws[2 * step], half));
    x = wrappingAdd(x, wrappingSub(draws[2 * step + 1], half));
    dot(x, y);
  }
}

// On several threads, for ranges whose walks stay near their start: each
// pass in chunks of start points, every other chunk at once and then the
// rest, so that no two walks that run at the same time reach the same
// pixel. All dots have the same colour, and a pixel written once or many
// times ends the same, so the order of the walks does not matter.
constexpr std::int32_t kMaxThreadRange = 65;
// The frame's walks and the copy of the rows its first dot makes cost about
// as much as a twelfth of a scan of the picture (measured as ThreadUse's
// sizes are): its threads pay from a picture twelve times as large.
constexpr std::int64_t kFrameWorkShare = 12;

// Returns false, having drawn nothing, where the source cannot read ahead.
template <class Access>
bool drawWalksOnThreads(Access& pixels, EffectRun& run, ParallelRun& parallel, const ByteCopy& copy,
                        TColor dotColor, std::int32_t range, int width, int height) {
  const std::int32_t half = range / 2;
  const std::int64_t walks = 2 * (std::int64_t{width} + height);
  const ForEachPart parts = partsOn(&parallel);
  const std::unique_ptr<DrawsAhead> ahead =
      run.random().drawsAhead(range, 2 * kWalkSteps * walks, parts);
  if (ahead == nullptr) return false;
  const std::unique_ptr<DrawsAhead::Reader> reader = ahead->reader();
  std::array<std::int32_t, 2 * kWalkSteps> draws;

  // The picture takes rows of its own at the first dot inside, if any.
  reader->moveTo(0);
  bool inside = false;
  for (std::int64_t walk = 0; walk < walks && !inside; ++walk) {
    reader->read(draws);
    walkFrom(startPoint(walk, width, height), half, draws.data(),
             [&](std::int32_t x, std::int32_t y) { inside = inside || pixels.contains(x, y); });
  }
  if (inside) pixels.prepareWrites(&copy);

  // A walk reaches no further than this from its start, either way.
  const int reach = kWalkSteps * std::max(half, range - 1 - half);
  const int chunk =
      std::max(run.threads().bandColumns > 0 ? run.threads().bandColumns : 1024, 2 * reach + 16);
  ThreadTicks walked(run);
  const auto stepGauge = [&] { walked.show(); };
  const int passLengths[] = {width, width, height, height};
  std::int64_t passFirst = 0;
  for (const int passLength : passLengths) {
    const int chunks = (passLength + chunk - 1) / chunk;
    for (int parity = 0; parity < 2; ++parity) {
      std::atomic<int> next = parity;
      parallel.run(
          [&](int worker) {
            std::unique_ptr<DrawsAhead::Reader> own;
            DrawsAhead::Reader* const walkDraws = ahead->readerFor(worker, *reader, own);
            if (walkDraws == nullptr) return;
            std::array<std::int32_t, 2 * kWalkSteps> drawn;
            for (int taken; (taken = next.fetch_add(2)) < chunks;) {
              const std::int64_t first = passFirst + std::int64_t{taken} * chunk;
              const std::int64_t end =
                  passFirst + std::min<std::int64_t>(passLength, std::int64_t{taken + 1} * chunk);
              walkDraws->moveTo(2 * kWalkSteps * first);
              for (std::int64_t walk = first; walk < end; ++walk) {
                walkDraws->read(drawn);
                walkFrom(startPoint(walk, width, height), half, drawn.data(),
                         [&](std::int32_t x, std::int32_t y) { pixels.write(x, y, dotColor); });
              }
              walked.add(end - first);
              if (worker == 0) walked.show();
            }
          },
          stepGauge);
    }
    passFirst += passLength;
  }
  walked.show();
  ahead->take(2 * kWalkSteps * walks);
  return true;
}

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
  ParallelRun* parallel = run.threadsForWork(std::int64_t{width} * height / kFrameWorkShare);
  const ByteCopy copy = copyOn(parallel);
  // The desktop's colours cannot change while the walks run on the threads,
  // so every dot there has the colour the first would have.
  if (parallel && range >= 0 && range <= kMaxThreadRange && width == pixels.width() &&
      height == pixels.height() &&
      drawWalksOnThreads(pixels, run, *parallel, copy,
                         lookedUp ? systemColors.resolve(color) : color, range, width, height)) {
    return;
  }
  const ByteCopy* rowCopy = copy ? &copy : nullptr;
  const auto walk = [&](std::int32_t x, std::int32_t y) {
    run.tick();
    run.random().drawMany(range, draws);
    walkFrom({x, y}, half, draws.data(), [&](std::int32_t dotX, std::int32_t dotY) {
      if (!pixels.contains(dotX, dotY)) return;
      pixels.prepareWrites(rowCopy);
      pixels.write(dotX, dotY, lookedUp ? systemColors.resolve(color) : color);
    });
  };
  for (std::int64_t index = 0; index < 2 * (std::int64_t{width} + height); ++index) {
    const StartPoint start = startPoint(index, width, height);
    walk(start.x, start.y);
  }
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
