#include "bench/pictures.h"
#include "effects/lines.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The lines with no picture model and no early stop: all L steps of every
// stroke, on a bare 24-bit buffer, rows top first.
void plainLoop(std::vector<std::uint8_t>& pixels, RandomSource& random, std::int32_t length) {
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  const int targetY = random.draw(kHeight);
  const int targetX = random.draw(kWidth);
  std::uint8_t target[3];
  std::memcpy(target, &pixels[targetY * stride + targetX * 3], 3);
  std::vector<std::int32_t> draws(2 * length);
  for (int x = 1; x < kWidth; ++x) {
    for (int y = 1; y < kHeight; ++y) {
      if (std::memcmp(&pixels[y * stride + x * 3], target, 3) != 0) continue;
      random.drawMany(2, draws);
      int strokeX = x, strokeY = y;
      for (std::int32_t step = 0; step < length; ++step) {
        strokeY += draws[2 * step] - 1;
        strokeX += draws[2 * step + 1] - 1;
        if (strokeX >= 0 && strokeY >= 0)
          std::memcpy(&pixels[strokeY * stride + strokeX * 3], target, 3);
      }
    }
  }
}

void Lines_baseline(benchmark::State& state) {
  const TBitmap picture = fourColorPicture(kWidth, kHeight);
  const std::vector<std::uint8_t> original(picture.rows().begin(), picture.rows().end());
  std::vector<std::uint8_t> pixels;
  ClockRandomSource random(1);
  for (auto _ : state) {
    pixels = original;
    random.reseed();
    plainLoop(pixels, random, 5);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void lines(benchmark::State& state, const TBitmap& picture, const char* length) {
  const TPicture original(picture);
  PictureSlot working(25, 24, PictureSlot::Sizing::AutoSize);
  PictureSlot snapshot(6, 6, PictureSlot::Sizing::Fixed);
  // A fixed seed, so every run of the benchmark picks the same targets.
  ClockRandomSource random(1);
  Gauge gauge;
  for (auto _ : state) {
    working.assign(original);  // shared: the first write copies, as in the window
    drawLines({working, snapshot, random, gauge}, length);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Lines_quarter(benchmark::State& state) {
  lines(state, fourColorPicture(kWidth, kHeight), "5");
}
void Lines_flat(benchmark::State& state, const char* length) {
  lines(state, TBitmap::blank(kWidth, kHeight), length);
}

}  // namespace

BENCHMARK(Lines_baseline)->Name("Lines/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Lines_quarter)->Name("Lines/quarter_L5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_flat, 5, "5")->Name("Lines/flat_L5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_flat, 1000000, "1000000")
    ->Name("Lines/flat_L1000000")
    ->Unit(benchmark::kMillisecond);
