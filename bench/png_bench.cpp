// Decoding the PNG-coded images an icon holds: the check the icon reader
// makes and the decoding into RGBA, on square pictures made here, in pixels
// per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "picture/png_decoder.h"
#include "tests/support/png_builder.h"

namespace {

// A picture of `side` pixels a side with smooth colours and every row
// filter, compressed as an icon writer would (zlib level 9).
std::vector<std::uint8_t> picture(std::uint32_t side, std::uint8_t depth, std::uint8_t colorType) {
  PngBuilder png;
  png.width = side;
  png.height = side;
  png.depth = depth;
  png.colorType = colorType;
  const std::size_t channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
  const std::size_t rowBytes = side * channels * depth / 8;
  for (std::uint32_t y = 0; y < side; ++y) {
    png.rows.push_back(static_cast<std::uint8_t>(y % 5));
    for (std::size_t at = 0; at < rowBytes; ++at)
      png.rows.push_back(static_cast<std::uint8_t>((at * 3 + y * 5) % 251));
  }
  png.imageData = PngBuilder::compressedStream(png.rows, 9);
  return png.bytes();
}

void decode(benchmark::State& state, std::uint8_t depth, std::uint8_t colorType) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> file = picture(side, depth, colorType);
  if (!decodePng(file)) state.SkipWithError("the fixture does not decode");
  for (auto _ : state) benchmark::DoNotOptimize(decodePng(file));
  state.SetItemsProcessed(state.iterations() * side * side);
}

void check(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> file = picture(side, 8, 6);
  for (auto _ : state) {
    std::uint64_t budget = std::uint64_t{1} << 32;
    benchmark::DoNotOptimize(checkPng(file, budget));
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void decodeRgba8(benchmark::State& state) { decode(state, 8, 6); }
void decodeRgb8(benchmark::State& state) { decode(state, 8, 2); }
void decodeGray16(benchmark::State& state) { decode(state, 16, 0); }

}  // namespace

BENCHMARK(decodeRgba8)->Name("PngDecode/rgba8")->Arg(16)->Arg(48)->Arg(256)->Arg(1024);
BENCHMARK(decodeRgb8)->Name("PngDecode/rgb8")->Arg(256);
BENCHMARK(decodeGray16)->Name("PngDecode/gray16")->Arg(256);
BENCHMARK(check)->Name("PngCheck/rgba8")->Arg(48)->Arg(256)->Arg(1024);
