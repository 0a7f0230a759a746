// A metafile the reader accepts, played onto a canvas that checks what it is
// handed: everything the window's painter receives is finite and of a size
// it can draw, paths are well formed, and images hold the pixels they claim.
// Playback itself must end and stay inside each record, and so must the
// count of its drawing work that every load makes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/messages.h"
#include "picture/metafile/drawing_work.h"
#include "picture/metafile/metafile_player.h"
#include "picture/metafile_reader.h"

namespace {

// Device coordinates are capped where a figure is mapped; curves made from
// arcs may reach a little past that cap with their control points.
constexpr double kLargestCoordinate = 1 << 24;
// Caps font heights in drawText as well as pen widths, so either may reach 16384 at most.
constexpr double kWidestPen = 1 << 14;
constexpr std::size_t kMostClipSteps = 64;

bool finite(double value) { return std::isfinite(value); }

// A NaN coordinate fails its comparison and an infinite one exceeds the cap, so both are refused
// without a separate finite check.
bool drawable(PointF point) {
  return std::abs(point.x) <= kLargestCoordinate && std::abs(point.y) <= kLargestCoordinate;
}

// Walks the verbs, tracking whether a figure is open and counting the points they call for, then
// compares that count with the points stored. A move, a line, a curve and a close call for 1 + 1 +
// 3 + 0 = 5 points. An empty path passes.
void expectWellFormed(const DevicePath& path) {
  std::size_t points = 0;
  bool inFigure = false;
  for (const DevicePath::Verb verb : path.verbs()) {
    switch (verb) {
      // A move may come while a figure is still open, so figures that are never closed pass.
      case DevicePath::Verb::Move:
        points += 1;
        inFigure = true;
        break;
      case DevicePath::Verb::Line:
        fuzz::expect(inFigure, "a line follows a move");
        points += 1;
        break;
      case DevicePath::Verb::Cubic:
        fuzz::expect(inFigure, "a curve follows a move");
        points += 3;
        break;
      case DevicePath::Verb::Close:
        fuzz::expect(inFigure, "a close ends a figure");
        // After a close only a move may follow: a line, a curve or a second close fails its check.
        inFigure = false;
        break;
    }
  }
  fuzz::expect(points == path.points().size(), "one point a line, three a curve");
  for (const PointF point : path.points()) {
    fuzz::expect(drawable(point), "path points the painter can take");
  }
}

class CheckingCanvas final : public MetafileCanvas {
 public:
  void fillPath(const DevicePath& path, FillRule, const FillStyle& fill) override {
    expectWellFormed(path);
    if (fill.kind == FillStyle::Kind::Pattern) {
      fuzz::expect(fill.pattern != nullptr, "a pattern fill has its pattern");
      expectHoldsItsPixels(*fill.pattern);
    }
  }

  void strokePath(const DevicePath& path, const StrokeStyle& stroke) override {
    expectWellFormed(path);
    // A width of 0 passes; negative, infinite and NaN widths do not.
    fuzz::expect(finite(stroke.width) && stroke.width >= 0 && stroke.width <= kWidestPen,
                 "a pen width the painter can take");
    fuzz::expect(finite(stroke.miterLimit) && stroke.miterLimit >= 1, "a miter limit of 1 or more");
  }

  double drawText(const TextRun& run) override {
    fuzz::expect(drawable(run.origin), "a text origin the painter can take");
    fuzz::expect(finite(run.angle), "a finite text angle");
    fuzz::expect(finite(run.font.height) && run.font.height > 0 && run.font.height <= kWidestPen,
                 "a font height the painter can take");
    fuzz::expect(run.advances.empty() || run.advances.size() == run.text.size(),
                 "one advance for each unit of text");
    for (const double advance : run.advances) fuzz::expect(finite(advance), "finite advances");
    // No font is measured: each unit of text counts as half the font height, so 6 units at height
    // 10 return 30. The result depends on the run alone, not on the machine's fonts.
    return static_cast<double>(run.text.size()) * run.font.height / 2;
  }

  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override {
    expectHoldsItsPixels(image);
    // The drawn part must be at least one pixel each way and may touch the far edges: in an image
    // 10 pixels wide, sourceX 4 passes with sourceWidth 6 and fails with 7.
    fuzz::expect(placement.sourceX >= 0 && placement.sourceY >= 0 && placement.sourceWidth > 0 &&
                     placement.sourceHeight > 0 &&
                     placement.sourceX + placement.sourceWidth <= image.width &&
                     placement.sourceY + placement.sourceHeight <= image.height,
                 "the drawn part lies inside the image");
    fuzz::expect(drawable(placement.topLeft) && drawable(placement.topRight) &&
                     drawable(placement.bottomLeft),
                 "image corners the painter can take");
    // A NaN opacity fails both comparisons, so it is refused too.
    fuzz::expect(placement.opacity >= 0 && placement.opacity <= 1, "an opacity from 0 to 1");
  }

  void setClip(std::span<const ClipStep> steps) override {
    fuzz::expect(steps.size() <= kMostClipSteps, "a bounded clip");
    for (const ClipStep& step : steps) expectWellFormed(step.area);
  }

 private:
  // Four bytes for each pixel and no row padding: 3 x 2 pixels need exactly 24 bytes. The factors
  // are widened to size_t before they are multiplied, so the product is not computed in int.
  static void expectHoldsItsPixels(const RgbaImage& image) {
    fuzz::expect(image.width > 0 && image.height > 0 &&
                     image.pixels.size() == std::size_t{4} * static_cast<std::size_t>(image.width) *
                                                static_cast<std::size_t>(image.height),
                 "an image holds the pixels its size claims");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  std::optional<TMetafile> metafile;
  try {
    metafile = readMetafile(file);
  } catch (const CommandError&) {
    return 0;  // the reader's own harness checks its failures
  }
  CheckingCanvas canvas;
  playMetafile(*metafile, canvas);
  drawsWithinBudget(*metafile);
  return 0;
}
