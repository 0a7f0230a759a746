#include "picture/metafile/drawing_work.h"

#include <algorithm>
#include <cmath>

#include "picture/limits.h"
#include "picture/metafile/metafile_canvas.h"
#include "picture/metafile/metafile_player.h"

namespace {

using picture_limits::metafile_work::kClipPixel;
using picture_limits::metafile_work::kFramePixel;
using picture_limits::metafile_work::kGlyph;
using picture_limits::metafile_work::kImagePixel;
using picture_limits::metafile_work::kPaintedPixel;
using picture_limits::metafile_work::kPoint;
using picture_limits::metafile_work::kRecordByte;
using picture_limits::metafile_work::kStrokedPixel;

// Thrown by the counting canvas to end playback once the count passes the
// limit: the rest would only add to it.
struct OverBudget {};

class WorkCounter final : public MetafileCanvas {
 public:
  WorkCounter(double width, double height, std::uint64_t start, std::uint64_t stopAbove)
      : m_width(width),
        m_height(height),
        m_work(static_cast<double>(start)),
        m_stopAbove(static_cast<double>(stopAbove)) {
    check();
  }

  void fillPath(const DevicePath& path, FillRule, const FillStyle&) override {
    add(pathPoints(path) * kPoint + boundsArea(path.points()) * kPaintedPixel);
  }

  // A stroke paints along each segment as wide as its pen; the part of a
  // segment that can show is never longer than the frame's diagonal.
  void strokePath(const DevicePath& path, const StrokeStyle& stroke) override {
    const double diagonal = std::hypot(m_width, m_height);
    const double width = std::clamp(stroke.width, 1.0, diagonal + 1);
    double painted = 0;
    const std::vector<PointF>& points = path.points();
    for (std::size_t at = 1; at < points.size(); ++at) {
      const double segment = length(points[at] - points[at - 1]);
      painted += (std::min(segment, diagonal) + 1) * width;
    }
    add(pathPoints(path) * kPoint + painted * kStrokedPixel);
  }

  // Each character is shaped and its glyph painted: a cell of the font's
  // height, square, clipped to the frame as a whole.
  double drawText(const TextRun& run) override {
    const double characters = static_cast<double>(run.text.size());
    const double cell = std::abs(run.font.height);
    const double painted = std::min(characters * cell * cell, m_width * m_height);
    add(characters * kGlyph + painted * kPaintedPixel);
    return characters * cell / 2;
  }

  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override {
    const PointF fourth = placement.topRight + placement.bottomLeft - placement.topLeft;
    const std::vector<PointF> corners = {placement.topLeft, placement.topRight,
                                         placement.bottomLeft, fourth};
    const double sourcePixels = static_cast<double>(image.width) * image.height;
    add(sourcePixels * kImagePixel + boundsArea(corners) * kPaintedPixel);
  }

  // The painter combines the clipping areas over the frame.
  void setClip(std::span<const ClipStep> steps) override {
    double points = 0;
    for (const ClipStep& step : steps) points += pathPoints(step.area);
    add(points * kPoint + m_width * m_height * kClipPixel * static_cast<double>(steps.size()));
  }

  std::uint64_t work() const { return static_cast<std::uint64_t>(std::min(m_work, 1e19)); }

 private:
  static double pathPoints(const DevicePath& path) {
    return static_cast<double>(path.points().size() + path.verbs().size());
  }

  // The area of the points' bounding box that lies inside the frame.
  double boundsArea(const std::vector<PointF>& points) const {
    if (points.empty()) return 0;
    double left = points.front().x, right = left, top = points.front().y, bottom = top;
    for (const PointF& point : points) {
      left = std::min(left, point.x);
      right = std::max(right, point.x);
      top = std::min(top, point.y);
      bottom = std::max(bottom, point.y);
    }
    const double width = std::clamp(right, 0.0, m_width) - std::clamp(left, 0.0, m_width);
    const double height = std::clamp(bottom, 0.0, m_height) - std::clamp(top, 0.0, m_height);
    // A figure on the frame's edge or a single point still paints a pixel.
    return (width + 1) * (height + 1);
  }

  void add(double work) {
    // NaN adds nothing here: the player hands over no figure with NaN points.
    if (work > 0) m_work += work;
    check();
  }
  void check() const {
    if (m_work > m_stopAbove) throw OverBudget();
  }

  double m_width;
  double m_height;
  double m_work;
  double m_stopAbove;
};

}  // namespace

std::uint64_t metafileDrawingWork(const TMetafile& metafile, std::uint64_t stopAbove) {
  const double width = std::max(metafile.width, 0);
  const double height = std::max(metafile.height, 0);
  const double bytes = metafile.bytes ? static_cast<double>(metafile.bytes->size()) : 0;
  const double start = width * height * kFramePixel + bytes * kRecordByte;
  // A file whose figure records make larger paths than the budget draws is
  // refused from the records' counts alone, before any point is read: the
  // count below builds each figure first, hundreds of megabytes for ten
  // million points. Each figure is counted as drawn once, as the count
  // below counts it; one left undrawn (a null pen) still has its points
  // read and mapped, and real drawings have few.
  const double declaredPath = static_cast<double>(metafilePathSize(metafile));
  if (start + declaredPath * kPoint > static_cast<double>(stopAbove)) return stopAbove + 1;
  try {
    WorkCounter counter(width, height, static_cast<std::uint64_t>(start), stopAbove);
    playMetafile(metafile, counter);
    return counter.work();
  } catch (const OverBudget&) {
    return stopAbove + 1;
  }
}

bool drawsWithinBudget(const TMetafile& metafile) {
  const std::uint64_t budget = picture_limits::metafile_work::kBudget;
  return metafileDrawingWork(metafile, budget) <= budget;
}
