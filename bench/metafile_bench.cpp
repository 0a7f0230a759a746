// Metafiles that cost the most to draw for their size, made here: each is
// drawn whole at its own size as the window and --render draw it, and the
// work the budget counts for it is reported beside the time, so that
// time / work gives the nanoseconds a unit of work takes on this machine
// (the weights in picture/limits.h). The load benchmarks time the decision
// to draw or refuse, which every load of a metafile makes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "bench/bench_application.h"
#include "picture/limits.h"
#include "picture/metafile/drawing_work.h"
#include "picture/metafile_reader.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/metafile_builder.h"
#include "ui/picture_renderer.h"

namespace {

TMetafile metafileOf(const Bytes& bytes) {
  return readMetafile(std::make_shared<const std::vector<std::uint8_t>>(bytes));
}
TMetafile metafileOf(const EmfFile& file) { return metafileOf(file.bytes()); }

// One 16-bit polyline of random points over a frame of `side` pixels: each
// segment crosses a good part of the picture.
TMetafile randomPolyline(int side, std::int64_t points) {
  Fields fields;
  fields.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(points));
  EmfFile file;
  file.width = file.height = side;
  file.records = {
      emfRecord(87, hostile_metafiles::randomPoints(fields, side, points, 1))};  // EMR_POLYLINE16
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

// A polygon of `points` points around a circle that fills the frame: many
// edges, few crossings in each row.
TMetafile smoothPolygon(int side, std::int64_t points) {
  Fields polygon;
  polygon.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(points));
  for (std::int64_t point = 0; point < points; ++point) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(point) / points;
    polygon.i32(static_cast<std::int32_t>(side / 2 + (side / 2 - 1) * std::cos(angle)));
    polygon.i32(static_cast<std::int32_t>(side / 2 + (side / 2 - 1) * std::sin(angle)));
  }
  EmfFile file;
  file.width = file.height = side;
  file.records = {hostile_metafiles::nullPen(), emfRecord(3, polygon)};  // EMR_POLYGON
  return metafileOf(file);
}

// A clip path of `chords` edges, each from the frame's top to its bottom at
// random columns, then a rectangle under it: every edge crosses every row
// and about half the others, so that the crossings' order changes most from
// row to row.
TMetafile chordsClip(int side, std::int64_t chords) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> column(0, side - 1);
  Fields polygon;
  polygon.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(chords));
  for (std::int64_t chord = 0; chord < chords; ++chord)
    polygon.i16(column(random)).i16(chord % 2 == 0 ? 0 : side);
  EmfFile file;
  file.width = file.height = side;
  file.records = {emfRecord(59), emfRecord(86, polygon), emfRecord(60),  // a path of one polygon
                  emfRecord(67, Fields().u32(hostile_metafiles::kRgnAnd)),
                  emfRecord(43, Fields().i32s({0, 0, side, side}))};
  return metafileOf(file);
}

// The polyline above drawn with a pen `width` pixels wide.
TMetafile widePolyline(int side, std::int64_t points, int width) {
  Fields polyline;
  polyline.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(points));
  EmfFile file;
  file.width = file.height = side;
  file.records = {emfRecord(38, Fields().u32(1).u32(0).i32(width).i32(0).u32(0)),  // EMR_CREATEPEN
                  emfRecord(37, Fields().u32(1)),  // EMR_SELECTOBJECT
                  emfRecord(87, hostile_metafiles::randomPoints(polyline, side, points, 5))};
  return metafileOf(file);
}

// `count` rectangles of `size` pixels, across the frame, under a clip of two
// paths of `curves` random curves combined with RGN_XOR: rows of many spans.
TMetafile fillsUnderClip(int side, int curves, std::int64_t count, int size) {
  EmfFile file;
  file.width = file.height = side;
  for (std::uint32_t seed : {7u, 8u}) {
    for (Bytes& record :
         hostile_metafiles::curveClipPath(side, curves, hostile_metafiles::kRgnXor, seed))
      file.records.push_back(std::move(record));
  }
  for (std::int64_t index = 0; index < count; ++index) {
    const int at = static_cast<int>(index * 7 % (side - size + 1));
    file.records.push_back(emfRecord(43, Fields().i32s({at, at, at + size, at + size})));
  }
  return metafileOf(file);
}

// The work counted is reported beside the time, as the milliseconds the
// weights predict (a unit of work is about a nanosecond): the time measured
// over the time predicted is the weights' fit for that kind of work.
void drawWhole(benchmark::State& state, const TMetafile& metafile) {
  benchApplication();
  const std::uint64_t work = metafileDrawingWork(metafile, UINT64_MAX / 2);
  for (auto _ : state) {
    QImage image = renderMetafile(metafile, Qt::white);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["work"] = static_cast<double>(work);
  state.counters["predictedMs"] = static_cast<double>(work) / 1e6;
  state.counters["withinBudget"] = work <= picture_limits::metafile_work::kBudget;
}

void decide(benchmark::State& state, const TMetafile& metafile) {
  for (auto _ : state) benchmark::DoNotOptimize(drawsWithinBudget(metafile));
}

void BM_MetafileDraw_Polyline(benchmark::State& state) {
  drawWhole(state, randomPolyline(1000, state.range(0)));
}
BENCHMARK(BM_MetafileDraw_Polyline)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A pen wider than a pixel is drawn as the fill of its outline.
void BM_MetafileDraw_WidePolyline(benchmark::State& state) {
  drawWhole(state, widePolyline(1000, state.range(0), 3));
}
BENCHMARK(BM_MetafileDraw_WidePolyline)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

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

// Clip paths of random curves, combined one after another in each region
// mode (1 and, 2 or, 3 xor, 4 diff, 5 copy), then a rectangle filled under
// them: {mode, paths, curves}.
void BM_MetafileDraw_ClipPaths(benchmark::State& state) {
  drawWhole(state, metafileOf(hostile_metafiles::clipPathsThenRectangle(
                       1000, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                       static_cast<std::uint32_t>(state.range(0)))));
}
BENCHMARK(BM_MetafileDraw_ClipPaths)
    ->ArgsProduct({{1, 2, 3, 4, 5}, {2}, {300}})
    ->Args({1, 2, 1000})
    ->Args({3, 2, 1000})
    ->Args({1, 16, 300})
    ->Args({3, 16, 300})
    ->Args({2, 16, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_ChordsClip(benchmark::State& state) {
  drawWhole(state, chordsClip(1000, state.range(0)));
}
BENCHMARK(BM_MetafileDraw_ChordsClip)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond);

// Drawings under such a clip: {curves, count, size}.
void BM_MetafileDraw_FillsUnderClip(benchmark::State& state) {
  drawWhole(state, fillsUnderClip(1000, static_cast<int>(state.range(0)), state.range(1),
                                  static_cast<int>(state.range(2))));
}
BENCHMARK(BM_MetafileDraw_FillsUnderClip)
    ->Args({300, 20, 1000})
    ->Args({1000, 20, 1000})
    ->Args({300, 20000, 4})
    ->Unit(benchmark::kMillisecond);

// Filled figures that cross themselves: one polygon of random points, and
// one polygon of random triangles, each edge across much of the frame.
void BM_MetafileDraw_RandomPolygon(benchmark::State& state) {
  drawWhole(state, metafileOf(hostile_metafiles::randomPolygon(1000, state.range(0))));
}
BENCHMARK(BM_MetafileDraw_RandomPolygon)
    ->Arg(1000)
    ->Arg(1400)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_MetafileDraw_RandomPolyPolygon(benchmark::State& state) {
  drawWhole(state, metafileOf(hostile_metafiles::randomPolyPolygon(1000, state.range(0))));
}
BENCHMARK(BM_MetafileDraw_RandomPolyPolygon)
    ->Arg(300)
    ->Arg(450)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Many edges that cross few rows each.
void BM_MetafileDraw_SmoothPolygon(benchmark::State& state) {
  drawWhole(state, smoothPolygon(static_cast<int>(state.range(0)), state.range(1)));
}
BENCHMARK(BM_MetafileDraw_SmoothPolygon)
    ->Args({1000, 100'000})
    ->Args({4000, 100'000})
    ->Args({4000, 1'000'000})
    ->Unit(benchmark::kMillisecond);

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

// Files of shapes that once drew for seconds or minutes: a polygon of a
// million random points (14 s), a polypolygon of 200,000 random triangles
// (9 s), a polygon of 2000 random points (4 s), sixteen clip paths of 1000
// curves over 4000 pixels.
void BM_MetafileRefuse_MillionPointPolygon(benchmark::State& state) {
  decide(state, metafileOf(hostile_metafiles::randomPolygon(1000, 1'000'000)));
}
BENCHMARK(BM_MetafileRefuse_MillionPointPolygon)->Unit(benchmark::kMillisecond);

void BM_MetafileRefuse_ManyPartPolyPolygon(benchmark::State& state) {
  decide(state, metafileOf(hostile_metafiles::randomPolyPolygon(1000, 200'000)));
}
BENCHMARK(BM_MetafileRefuse_ManyPartPolyPolygon)->Unit(benchmark::kMillisecond);

void BM_MetafileRefuse_SelfCrossingPolygon(benchmark::State& state) {
  decide(state, metafileOf(hostile_metafiles::randomPolygon(1000, 2000)));
}
BENCHMARK(BM_MetafileRefuse_SelfCrossingPolygon)->Unit(benchmark::kMillisecond);

void BM_MetafileRefuse_ClipPathsOverALargeFrame(benchmark::State& state) {
  decide(state, metafileOf(hostile_metafiles::clipPathsThenRectangle(4000, 16, 1000,
                                                                     hostile_metafiles::kRgnXor)));
}
BENCHMARK(BM_MetafileRefuse_ClipPathsOverALargeFrame)->Unit(benchmark::kMillisecond);

// Near the largest of each kind that is still drawn, drawn: each must take
// no more than a few seconds.
void BM_MetafileNearBudget_Polyline(benchmark::State& state) {
  drawWhole(state, randomPolyline(1000, 150'000));
}
BENCHMARK(BM_MetafileNearBudget_Polyline)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetafileNearBudget_Frame(benchmark::State& state) { drawWhole(state, emptyFrame(8600)); }
BENCHMARK(BM_MetafileNearBudget_Frame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetafileNearBudget_RandomPolygon(benchmark::State& state) {
  drawWhole(state, metafileOf(hostile_metafiles::randomPolygon(1000, 1200)));
}
BENCHMARK(BM_MetafileNearBudget_RandomPolygon)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetafileNearBudget_RandomPolyPolygon(benchmark::State& state) {
  drawWhole(state, metafileOf(hostile_metafiles::randomPolyPolygon(1000, 400)));
}
BENCHMARK(BM_MetafileNearBudget_RandomPolyPolygon)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
