// Metafiles that cost the most to draw for their size, made here: each is
// drawn whole at its own size as the window and --render draw it, and the
// work the budget counts for it is reported beside the time, so that
// time / work gives the nanoseconds a unit of work takes on this machine
// (the weights in picture/limits.h). The load benchmarks time the decision
// to draw or refuse, which every load of a metafile makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "bench/bench_application.h"
#include "picture/limits.h"
#include "picture/metafile/drawing_work.h"
#include "picture/metafile_reader.h"
#include "tests/support/metafile_builder.h"
#include "ui/picture_renderer.h"

namespace {

TMetafile metafileOf(const EmfFile& file) {
  return readMetafile(std::make_shared<const std::vector<std::uint8_t>>(file.bytes()));
}

// One 16-bit polyline of random points over a frame of `side` pixels: each
// segment crosses a good part of the picture.
TMetafile randomPolyline(int side, std::int64_t points) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> coordinate(0, side - 1);
  Fields fields;
  fields.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(points));
  for (std::int64_t point = 0; point < 2 * points; ++point) fields.i16(coordinate(random));
  EmfFile file;
  file.width = file.height = side;
  file.records = {emfRecord(87, fields)};  // EMR_POLYLINE16
  return metafileOf(file);
}

// A frame of `side` pixels with nothing in it.
TMetafile emptyFrame(int side) {
  EmfFile file;
  file.width = file.height = side;
  return metafileOf(file);
}

// `count` rectangles, each filling the whole frame.
TMetafile fullRectangles(int side, std::int64_t count) {
  EmfFile file;
  file.width = file.height = side;
  for (std::int64_t index = 0; index < count; ++index) {
    file.records.push_back(emfRecord(43, Fields().i32s({0, 0, side, side})));  // EMR_RECTANGLE
  }
  return metafileOf(file);
}

// `count` records that draw nothing (EMR_SETTEXTCOLOR).
TMetafile idleRecords(std::int64_t count) {
  EmfFile file;
  file.width = file.height = 100;
  for (std::int64_t index = 0; index < count; ++index) {
    file.records.push_back(emfRecord(24, Fields().u32(0x00112233)));
  }
  return metafileOf(file);
}

// One line of `characters` letters in a font `height` pixels high.
TMetafile longText(int side, int height, std::int64_t characters) {
  Fields font;
  font.u32(1).i32(-height).i32(0).i32(0).i32(0).i32(400);
  font.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0x22);
  std::u16string face = u"DejaVu Sans";
  face.resize(32, u'\0');
  font.wide(face);
  constexpr std::uint32_t kFixedSize = 8 + 16 + 12 + 8 + 12 + 16 + 4;
  Fields text;
  text.i32s({0, 0, 0, 0}).u32(1).f32(1).f32(1).i32(0).i32(height);
  text.u32(static_cast<std::uint32_t>(characters))
      .u32(kFixedSize)
      .u32(0)
      .i32s({0, 0, -1, -1})
      .u32(0);
  for (std::int64_t index = 0; index < characters; ++index) text.u16(u'A' + index % 26);
  EmfFile file;
  file.width = file.height = side;
  file.records = {emfRecord(82, font), emfRecord(37, Fields().u32(1)), emfRecord(84, text)};
  return metafileOf(file);
}

// `count` clipping rectangles, each a little smaller than the one before.
TMetafile clippingSteps(int side, std::int64_t count) {
  EmfFile file;
  file.width = file.height = side;
  for (std::int64_t index = 0; index < count; ++index) {
    const int inset = static_cast<int>(index % (side / 4));
    file.records.push_back(
        emfRecord(30, Fields().i32s({inset, inset, side - inset, side - inset})));
    file.records.push_back(emfRecord(43, Fields().i32s({0, 0, side, side})));
  }
  return metafileOf(file);
}

void drawWhole(benchmark::State& state, const TMetafile& metafile) {
  benchApplication();
  const std::uint64_t work = metafileDrawingWork(metafile, UINT64_MAX / 2);
  for (auto _ : state) {
    QImage image = renderMetafile(metafile, Qt::white);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["work"] = static_cast<double>(work);
  state.counters["withinBudget"] = work <= picture_limits::metafile_work::kBudget;
}

void decide(benchmark::State& state, const TMetafile& metafile) {
  for (auto _ : state) benchmark::DoNotOptimize(drawsWithinBudget(metafile));
}

void BM_MetafileDraw_Polyline(benchmark::State& state) {
  drawWhole(state, randomPolyline(1000, state.range(0)));
}
BENCHMARK(BM_MetafileDraw_Polyline)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_EmptyFrame(benchmark::State& state) {
  drawWhole(state, emptyFrame(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_MetafileDraw_EmptyFrame)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_FullRectangles(benchmark::State& state) {
  drawWhole(state, fullRectangles(2000, state.range(0)));
}
BENCHMARK(BM_MetafileDraw_FullRectangles)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_IdleRecords(benchmark::State& state) {
  drawWhole(state, idleRecords(state.range(0)));
}
BENCHMARK(BM_MetafileDraw_IdleRecords)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_LongText(benchmark::State& state) {
  drawWhole(state, longText(2000, static_cast<int>(state.range(0)), state.range(1)));
}
BENCHMARK(BM_MetafileDraw_LongText)
    ->Args({20, 20000})
    ->Args({400, 200})
    ->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_Clipping(benchmark::State& state) {
  drawWhole(state, clippingSteps(2000, state.range(0)));
}
BENCHMARK(BM_MetafileDraw_Clipping)->Arg(50)->Unit(benchmark::kMillisecond);

// The two files that once drew for many seconds: one polyline of ten
// million points (a 40 MB file) and a 132-byte file whose frame is
// 17320 x 17320 pixels. Each is now refused when loaded; this is the time
// that refusal takes. Drawing them (BM_MetafileDraw_* at these sizes) takes
// tens of seconds, which is why they are refused. The largest polyline the
// records' counts alone let through (4.7 million points) is refused
// only once its figure is built and counted.
void BM_MetafileRefuse_TenMillionPoints(benchmark::State& state) {
  decide(state, randomPolyline(1000, 10'000'000));
}
BENCHMARK(BM_MetafileRefuse_TenMillionPoints)->Unit(benchmark::kMillisecond);

void BM_MetafileRefuse_LargestCountedPolyline(benchmark::State& state) {
  decide(state, randomPolyline(1000, 4'700'000));
}
BENCHMARK(BM_MetafileRefuse_LargestCountedPolyline)->Unit(benchmark::kMillisecond);

void BM_MetafileRefuse_HugeFrame(benchmark::State& state) { decide(state, emptyFrame(17320)); }
BENCHMARK(BM_MetafileRefuse_HugeFrame)->Unit(benchmark::kMillisecond);

// Near the largest of each kind that is still drawn, drawn: each must take
// no more than a few seconds.
void BM_MetafileNearBudget_Polyline(benchmark::State& state) {
  drawWhole(state, randomPolyline(1000, 150'000));
}
BENCHMARK(BM_MetafileNearBudget_Polyline)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetafileNearBudget_Frame(benchmark::State& state) { drawWhole(state, emptyFrame(8600)); }
BENCHMARK(BM_MetafileNearBudget_Frame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
