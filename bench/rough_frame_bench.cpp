#include "bench/pictures.h"
#include "effects/rough_frame.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The frame with no picture model, A = 3, on a bare 24-bit buffer.
void plainLoop(std::vector<std::uint8_t>& pixels, RandomSource& random) {
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  const std::uint8_t black[3] = {0, 0, 0};
  std::array<std::int32_t, 20> draws;
  const auto walk = [&](int x, int y) {
    random.drawMany(3, draws);
    for (int step = 0; step < 10; ++step) {
      y += draws[2 * step] - 1;
      x += draws[2 * step + 1] - 1;
      if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
        std::memcpy(&pixels[y * stride + x * 3], black, 3);
    }
  };
  for (int x = 1; x <= kWidth; ++x) walk(x, 0);
  for (int x = 1; x <= kWidth; ++x) walk(x, kHeight);
  for (int y = 1; y <= kHeight; ++y) walk(kWidth, y);
  for (int y = 1; y <= kHeight; ++y) walk(0, y);
}

void Frame_baseline(benchmark::State& state) {
  const TBitmap picture = noisePicture(kWidth, kHeight, 24);
  const std::vector<std::uint8_t> original(picture.rows().begin(), picture.rows().end());
  std::vector<std::uint8_t> pixels;
  ClockRandomSource random;
  for (auto _ : state) {
    pixels = original;  // the effect too copies the picture it shares with the slot
    random.reseed();
    plainLoop(pixels, random);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// The picture is shared with the slot it came from, as after a load, so the
// first dot copies it; the benchmark includes that copy, as the window would.
void frame(benchmark::State& state, const char* width) {
  const TPicture original(noisePicture(kWidth, kHeight, 24));
  PictureSlot working(25, 24, PictureSlot::Sizing::AutoSize);
  PictureSlot snapshot(6, 6, PictureSlot::Sizing::Fixed);
  ClockRandomSource random;
  Gauge gauge;
  for (auto _ : state) {
    working.assign(original);
    roughFrame({working, snapshot, random, gauge}, clBlack, width);
  }
}

}  // namespace

BENCHMARK(Frame_baseline)->Name("Frame/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, 3, "3")->Name("Frame/A3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, 51, "51")->Name("Frame/A51")->Unit(benchmark::kMillisecond);
