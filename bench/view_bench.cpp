// The time from the end of a command to the repainted view: the view is told
// its picture changed and the event loop paints it, in a window of 1920 x 1080
// showing the top left of the picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <random>

#include "bench/bench_application.h"
#include "bench/pictures.h"
#include "picture/metafile_reader.h"
#include "tests/support/metafile_builder.h"
#include "ui/Unit1.h"

namespace {

void showDesktopSized(QWidget& window) {
  window.setWindowState(Qt::WindowNoState);
  window.resize(1920, 1080);
  window.show();
  for (int round = 0; round < 10; ++round) QApplication::processEvents();
}

// A 24-bit picture with varied pixels, filled quickly even when huge.
TBitmap stripedPicture(int width, int height) {
  const std::uint64_t stride = TBitmap::rowStride(width, 24);
  PixelRows rows(stride * height);
  for (std::size_t offset = 0; offset < rows.size(); ++offset) {
    rows[offset] = static_cast<std::uint8_t>(offset * 2654435761u >> 13);
  }
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(width, height, std::move(format), RowOrder::BottomUp, std::move(rows));
}

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

void repaintAfterCommand(benchmark::State& state, TBitmap picture) {
  benchApplication();
  Session session;
  TForm1 form(session);
  form.i1->slot().assign(TPicture(std::move(picture)));
  form.i1->pictureChanged();
  showDesktopSized(form);
  for (auto _ : state) {
    form.i1->pictureChanged();
    QApplication::processEvents();
  }
}

// The same window painting a ready-made full copy of the picture: no
// conversion at all, at the price of a second copy of every pixel.
class FullCopyView : public QWidget {
 public:
  explicit FullCopyView(QImage image) : m_image(std::move(image)) { resize(m_image.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.drawImage(event->rect(), m_image, event->rect());
  }

 private:
  QImage m_image;
};

void BM_ViewRepaint_baseline(benchmark::State& state) {
  benchApplication();
  QScrollArea window;
  QImage image(4000, 3000, QImage::Format_RGB32);
  image.fill(Qt::gray);
  window.setWidget(new FullCopyView(std::move(image)));
  showDesktopSized(window);
  for (auto _ : state) {
    window.widget()->update();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ViewRepaint_baseline)->Name("ViewRepaint/baseline")->Unit(benchmark::kMillisecond);

void BM_ViewRepaint(benchmark::State& state, int bitsPerPixel) {
  repaintAfterCommand(state, bitsPerPixel == 24 ? stripedPicture(4000, 3000)
                                                : noisePicture(4000, 3000, bitsPerPixel));
}
BENCHMARK_CAPTURE(BM_ViewRepaint, 4000x3000_1bit, 1)
    ->Name("ViewRepaint/4000x3000_1bit")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewRepaint, 4000x3000_8bit, 8)
    ->Name("ViewRepaint/4000x3000_8bit")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewRepaint, 4000x3000_16bit, 16)
    ->Name("ViewRepaint/4000x3000_16bit")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewRepaint, 4000x3000_24bit, 24)
    ->Name("ViewRepaint/4000x3000_24bit")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewRepaint, 4000x3000_32bit, 32)
    ->Name("ViewRepaint/4000x3000_32bit")
    ->Unit(benchmark::kMillisecond);

// Scrolling a 20000 x 15000 picture down and back by one wheel step of 60
// pixels: each step paints the strip that comes into view.
void BM_ViewScroll_20000x15000(benchmark::State& state) {
  benchApplication();
  Session session;
  TForm1 form(session);
  form.i1->slot().assign(TPicture(stripedPicture(20000, 15000)));
  form.i1->pictureChanged();
  showDesktopSized(form);
  QScrollBar* bar = form.findChild<QScrollArea*>()->verticalScrollBar();
  bar->setValue(7000);
  QApplication::processEvents();
  PaintCounter paints(form.i1);
  for (auto _ : state) {
    bar->setValue(bar->value() + 60);
    QApplication::processEvents();
    bar->setValue(bar->value() - 60);
    QApplication::processEvents();
  }
  state.counters["paints"] = benchmark::Counter(paints.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewScroll_20000x15000)
    ->Name("ViewScroll/20000x15000_24bit")
    ->Unit(benchmark::kMillisecond);

// A metafile as LOAD leaves it (shown and kept as loaded), shown and then
// scrolled to its far corner and back, in a window of 1920 x 1080: a
// polyline of random points over a frame of `width` x `height` pixels.
// 4000 x 3000 with 20,000 points costs mostly its pixels; 1000 x 1000 with
// 150,000 points, near the drawing budget, mostly its points.
void BM_ViewMetafile_ShowAndScroll(benchmark::State& state) {
  benchApplication();
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int points = static_cast<int>(state.range(2));
  // 0: each point anywhere in the frame (long strokes); otherwise each point
  // within this many pixels of the one before (a scribble of many points).
  const int walk = static_cast<int>(state.range(3));
  std::mt19937 random(1);
  std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1), step(-walk, walk);
  Fields fields;
  fields.i32s({0, 0, width, height}).u32(static_cast<std::uint32_t>(points));
  int atX = width / 2, atY = height / 2;
  for (int point = 0; point < points; ++point) {
    atX = walk == 0 ? x(random) : std::clamp(atX + step(random), 0, width - 1);
    atY = walk == 0 ? y(random) : std::clamp(atY + step(random), 0, height - 1);
    fields.i16(atX).i16(atY);
  }
  EmfFile file;
  file.width = width;
  file.height = height;
  file.records = {emfRecord(87, fields)};  // EMR_POLYLINE16
  const TPicture metafile(
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(file.bytes())));
  Session session;
  TForm1 form(session);
  form.i1->slot().assign(metafile);
  form.imn->slot().assign(metafile);
  showDesktopSized(form);
  auto* area = form.findChild<QScrollArea*>();
  for (auto _ : state) {
    for (TImage* view : {form.i1, form.imb, form.imn}) view->pictureChanged();
    QApplication::processEvents();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ViewMetafile_ShowAndScroll)
    ->Name("ViewMetafile/show_and_scroll")
    ->Args({4000, 3000, 20'000, 0})
    ->Args({1000, 1000, 150'000, 0})
    ->Args({4000, 3000, 2'000'000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
