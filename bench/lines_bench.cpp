#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/pictures.h"
#include "bench/plain_generator.h"
#include "effects/lines.h"
#include "session/session.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The lines with no picture model and without ending strokes early: all L
// steps of every stroke, one draw at a time, on a bare 24-bit buffer, rows
// top first.
void plainLoop(std::vector<std::uint8_t>& pixels, PlainGenerator& random, int length) {
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  const int targetY = random.draw(kHeight);
  const int targetX = random.draw(kWidth);
  std::uint8_t target[3];
  std::memcpy(target, &pixels[targetY * stride + targetX * 3], 3);
  for (int x = 1; x < kWidth; ++x) {
    for (int y = 1; y < kHeight; ++y) {
      if (std::memcmp(&pixels[y * stride + x * 3], target, 3) != 0) continue;
      int strokeX = x, strokeY = y;
      for (int step = 0; step < length; ++step) {
        strokeY += random.draw(2) - 1;
        strokeX += random.draw(2) - 1;
        if (strokeX >= 0 && strokeY >= 0) {
          std::memcpy(&pixels[strokeY * stride + strokeX * 3], target, 3);
        }
      }
    }
  }
}

// On the picture whose four colours each cover a quarter, L = 5. Each run
// starts from a fresh copy (into memory already in use), as the effect starts
// from the picture it shares with the slot.
void Lines_baseline(benchmark::State& state) {
  const TBitmap picture = fourColorPicture(kWidth, kHeight);
  const std::vector<std::uint8_t> original(picture.rows().begin(), picture.rows().end());
  std::vector<std::uint8_t> pixels;
  PlainGenerator random(12345);
  for (auto _ : state) {
    pixels = original;
    plainLoop(pixels, random, 5);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void lines(benchmark::State& state, const TBitmap& picture, const char* length) {
  const TPicture original(picture);
  // A fixed seed, so that every run of the benchmark picks the same targets.
  Session session(std::make_unique<ClockRandomSource>(1));
  for (auto _ : state) {
    session.working().assign(original);  // shared: the first write copies, as in the window
    drawLines(session.effectTarget(), length);
  }
  state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}

void Lines_quarter(benchmark::State& state) {
  lines(state, fourColorPicture(kWidth, kHeight), "5");
}
void Lines_quarter_tall(benchmark::State& state) {
  lines(state, fourColorPicture(kWidth, 15000), "5");
}
void Lines_flat(benchmark::State& state, const char* length) {
  lines(state, TBitmap::blank(kWidth, kHeight), length);
}

// Noise at each depth: at 1 bit half the pixels have the picked colour and
// start strokes, at 4 bits a sixteenth; above 8 bits nearly none.
void Lines_noise(benchmark::State& state, int bitsPerPixel, const char* length,
                 int height = kHeight) {
  lines(state, noisePicture(kWidth, height, bitsPerPixel), length);
}

}  // namespace

BENCHMARK(Lines_baseline)->Name("Lines/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Lines_quarter)->Name("Lines/quarter_L5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_flat, 5, "5")->Name("Lines/flat_L5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_flat, 1000000, "1000000")
    ->Name("Lines/flat_L1000000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 1bpp_L5, 1, "5")
    ->Name("Lines/noise_1bpp_L5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 1bpp_L1000000, 1, "1000000")
    ->Name("Lines/noise_1bpp_L1000000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 4bpp_L5, 4, "5")
    ->Name("Lines/noise_4bpp_L5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 8bpp_L5, 8, "5")
    ->Name("Lines/noise_8bpp_L5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 16bpp_L5, 16, "5")
    ->Name("Lines/noise_16bpp_L5")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 24bpp_L5, 24, "5")
    ->Name("Lines/noise_24bpp_L5")
    ->Unit(benchmark::kMillisecond);
// A picture five times as tall: the time a pixel should stay the same.
BENCHMARK_CAPTURE(Lines_noise, 24bpp_L5_15000_rows, 24, "5", 15000)
    ->Name("Lines/noise_24bpp_L5_15000_rows")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Lines_quarter_tall)->Name("Lines/quarter_L5_15000_rows")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines_noise, 32bpp_L5, 32, "5")
    ->Name("Lines/noise_32bpp_L5")
    ->Unit(benchmark::kMillisecond);
