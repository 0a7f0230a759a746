/*
 * Times the scatter effect on a noise picture at several pixel depths, beside a hand-written loop
 * that gives the cost of the bare memory work. Both sides build their picture before timing starts
 * and report scan positions as items, so their rates compare directly. The effect runs through a
 * session, the loop on a plain byte vector.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/pictures.h"
#include "bench/plain_generator.h"
#include "effects/scatter_points.h"
#include "session/session.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr std::int32_t kRange = 3;

// The scatter with no picture model: the same draws, reads and writes on a
// bare 24-bit buffer, rows top first, column by column, one draw at a time.
void plainLoop(std::vector<std::uint8_t>& pixels, PlainGenerator& random) {
  // Rows are padded to a multiple of 4 bytes; 4000 pixels take 12000, so here no padding is added.
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  const int half = kRange / 2;
  for (int x = 1; x <= kWidth; ++x) {
    for (int y = 1; y <= kHeight; ++y) {
      const int sourceY = y + random.draw(kRange) - half;
      const int sourceX = x + random.draw(kRange) - half;
      std::uint8_t color[3] = {0, 0, 0};
      // A source outside the picture leaves the colour black: at x = 4000 a zero offset already
      // reads past the last column.
      if (sourceX >= 0 && sourceX < kWidth && sourceY >= 0 && sourceY < kHeight) {
        std::memcpy(color, &pixels[sourceY * stride + sourceX * 3], 3);
      }
      // The scan counts from 1, so its last column and row draw and read but write nothing, and
      // column 0 and row 0 keep their pixels.
      if (x < kWidth && y < kHeight) std::memcpy(&pixels[y * stride + x * 3], color, 3);
    }
  }
}

void Scatter_baseline(benchmark::State& state) {
  const TBitmap picture = noisePicture(kWidth, kHeight, 24);
  // Copied once, outside the timing: each iteration scatters the result of the one before.
  std::vector<std::uint8_t> pixels(picture.rows().begin(), picture.rows().end());
  PlainGenerator random(12345);
  for (auto _ : state) {
    plainLoop(pixels, random);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void scatterAtDepth(benchmark::State& state, int bitsPerPixel,
                    std::optional<ColorMasks> masks = std::nullopt) {
  const TPicture original(noisePicture(kWidth, kHeight, bitsPerPixel, masks));
  Session session;
  for (auto _ : state) {
    session.working().assign(original);  // shared: the first write copies, as in the window
    scatterPoints(session.effectTarget(), "3");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(Scatter_baseline)->Name("Scatter/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 24, 24)->Name("Scatter/24bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 32, 32)->Name("Scatter/32bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 16, 16)->Name("Scatter/16bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 16_565, 16, kMasks565)
    ->Name("Scatter/16bpp_565")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 8, 8)->Name("Scatter/8bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 4, 4)->Name("Scatter/4bpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scatterAtDepth, 1, 1)->Name("Scatter/1bpp")->Unit(benchmark::kMillisecond);
