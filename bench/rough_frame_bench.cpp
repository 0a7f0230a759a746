#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/pictures.h"
#include "bench/plain_generator.h"
#include "effects/rough_frame.h"
#include "session/session.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The frame with no picture model, A = 3, one draw at a time, on a bare
// 24-bit buffer.
void plainLoop(std::vector<std::uint8_t>& pixels, PlainGenerator& random) {
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  const std::uint8_t black[3] = {0, 0, 0};
  const auto walk = [&](int x, int y) {
    for (int step = 0; step < 10; ++step) {
      y += random.draw(3) - 1;
      x += random.draw(3) - 1;
      if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
        std::memcpy(&pixels[y * stride + x * 3], black, 3);
      }
    }
  };
  for (int x = 1; x <= kWidth; ++x) walk(x, 0);
  for (int x = 1; x <= kWidth; ++x) walk(x, kHeight);
  for (int y = 1; y <= kHeight; ++y) walk(kWidth, y);
  for (int y = 1; y <= kHeight; ++y) walk(0, y);
}

// Each run starts from a fresh copy (into memory already in use), as the
// effect copies the picture it shares with the slot at its first dot.
void Frame_baseline(benchmark::State& state) {
  const TBitmap picture = noisePicture(kWidth, kHeight, 24);
  const std::vector<std::uint8_t> original(picture.rows().begin(), picture.rows().end());
  std::vector<std::uint8_t> pixels;
  PlainGenerator random(12345);
  for (auto _ : state) {
    pixels = original;
    plainLoop(pixels, random);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void frame(benchmark::State& state, const char* width) {
  const TPicture original(noisePicture(kWidth, kHeight, 24));
  Session session;
  for (auto _ : state) {
    session.working().assign(original);  // shared: the first dot copies, as in the window
    roughFrame(session.effectTarget(), clBlack, width);
  }
}

}  // namespace

BENCHMARK(Frame_baseline)->Name("Frame/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, 3, "3")->Name("Frame/A3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, 51, "51")->Name("Frame/A51")->Unit(benchmark::kMillisecond);
