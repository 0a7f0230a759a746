// The snapshot's copy: the working picture's first write after an effect's
// snapshot copies its rows. Against a plain memcpy of the same bytes into
// memory already touched (the machine's memory speed) and into fresh memory
// from malloc (what any program pays for a new buffer), in GB/s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/pictures.h"

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

const TBitmap& picture() {
  static const TBitmap instance = noisePicture(kWidth, kHeight, 24);
  return instance;
}

void countBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture().rows().size()));
}

void SnapshotCopy_baseline(benchmark::State& state) {
  const auto rows = picture().rows();
  const auto target = std::make_unique<std::uint8_t[]>(rows.size());  // zeroed: touched
  for (auto _ : state) {
    std::memcpy(target.get(), rows.data(), rows.size());
    benchmark::DoNotOptimize(target.get());
  }
  countBytes(state);
}

void SnapshotCopy_freshMemcpy(benchmark::State& state) {
  const auto rows = picture().rows();
  for (auto _ : state) {
    void* target = std::malloc(rows.size());
    std::memcpy(target, rows.data(), rows.size());
    benchmark::DoNotOptimize(target);
    std::free(target);
  }
  countBytes(state);
}

void SnapshotCopy_firstWrite(benchmark::State& state) {
  for (auto _ : state) {
    TBitmap working = picture();
    working.setPixel(0, 0, clBlack);
    benchmark::DoNotOptimize(working.rows().data());
  }
  countBytes(state);
}

}  // namespace

BENCHMARK(SnapshotCopy_baseline)->Name("SnapshotCopy/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(SnapshotCopy_freshMemcpy)
    ->Name("SnapshotCopy/fresh-memcpy")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SnapshotCopy_firstWrite)->Name("SnapshotCopy/first-write")->Unit(benchmark::kMillisecond);
