#include "bench/pictures.h"
#include "effects/scatter_points.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr std::int32_t kRange = 3;

// The scatter with no picture model: the same draws, reads and writes on a
// bare 24-bit buffer, rows top first.
void plainLoop(std::vector<std::uint8_t>& pixels, RandomSource& random) {
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  const std::int32_t half = kRange / 2;
  std::array<std::int32_t, 2048> draws;
  for (int x = 1; x <= kWidth; ++x) {
    for (int firstY = 1; firstY <= kHeight; firstY += 1024) {
      const int count = std::min(1024, kHeight - firstY + 1);
      random.drawMany(kRange, std::span(draws).first(2 * count));
      for (int i = 0; i < count; ++i) {
        const int y = firstY + i;
        const int sourceY = y + draws[2 * i] - half;
        const int sourceX = x + draws[2 * i + 1] - half;
        std::uint8_t color[3] = {0, 0, 0};
        if (sourceX >= 0 && sourceX < kWidth && sourceY >= 0 && sourceY < kHeight) {
          std::memcpy(color, &pixels[sourceY * stride + sourceX * 3], 3);
        }
        if (x < kWidth && y < kHeight) std::memcpy(&pixels[y * stride + x * 3], color, 3);
      }
    }
  }
}

void Scatter_baseline(benchmark::State& state) {
  const TBitmap picture = noisePicture(kWidth, kHeight, 24);
  std::vector<std::uint8_t> pixels(picture.rows().begin(), picture.rows().end());
  ClockRandomSource random;
  for (auto _ : state) {
    random.reseed();
    plainLoop(pixels, random);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void scatterAtDepth(benchmark::State& state, int bitsPerPixel) {
  const TPicture original(noisePicture(kWidth, kHeight, bitsPerPixel));
  PictureSlot working(25, 24, PictureSlot::Sizing::AutoSize);
  PictureSlot snapshot(6, 6, PictureSlot::Sizing::Fixed);
  ClockRandomSource random;
  Gauge gauge;
  for (auto _ : state) {
    working.assign(original);  // shared: the first write copies, as in the window
    scatterPoints({working, snapshot, random, gauge}, "3");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(Scatter_baseline)->Name("Scatter/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 24, 24)->Name("Scatter/24bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 32, 32)->Name("Scatter/32bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 8, 8)->Name("Scatter/8bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 4, 4)->Name("Scatter/4bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 1, 1)->Name("Scatter/1bpp")->Unit(benchmark::kMillisecond);
