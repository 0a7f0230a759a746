#include "picture/metafile/drawing_work.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/limits.h"
#include "picture/metafile/metafile_canvas.h"
#include "picture/metafile/metafile_player.h"
#include "picture/metafile/pixel_region.h"

namespace {

using namespace picture_limits::metafile_work;

// Thrown by the counting canvas to end playback once the count passes the
// limit: the rest would only add to it.
struct OverBudget {};

// What a figure's edges ask of a rasterizer over the frame.
struct EdgeWork {
  double edges = 0;
  // Rows crossed, summed over the edges: the crossings a scan finds.
  double crossings = 0;
  // Pixels along the edges, across and down: about the cells an antialiased
  // fill keeps, where short edges share theirs.
  double cells = 0;
  // The rows the edges span, from the highest to the lowest.
  double rows = 0;
};

EdgeWork edgeWork(const DevicePath& path, double width, double height) {
  const DeviceView frame{1, 1, 0, 0, static_cast<int>(width), static_cast<int>(height)};
  EdgeWork work;
  int top = frame.height;
  int bottom = 0;
  forEachEdge(path, frame, [&](PointF from, PointF to) {
    work.edges += 1;
    const EdgeRows rows = edgeRows(from, to, frame.height);
    if (rows.first < rows.end) {
      work.crossings += rows.end - rows.first;
      top = std::min(top, rows.first);
      bottom = std::max(bottom, rows.end);
    }
    work.cells += std::min(std::abs(to.x - from.x), width) + rows.end - rows.first;
  });
  work.rows = std::max(bottom - top, 0);
  return work;
}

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
    const EdgeWork edges = edgeWork(path, m_width, m_height);
    const double area = boundsArea(path.points());
    add(pathPoints(path) * kPoint + area * kPaintedPixel +
        rasterized(edges.cells, edges.edges, edges.rows) + underClip(area));
  }

  // A stroke paints along each segment as wide as its pen; the part of a
  // segment that can show is never longer than the frame's diagonal. A pen
  // wider than a pixel is drawn as the fill of its outline, which runs along
  // both sides of every segment.
  void strokePath(const DevicePath& path, const StrokeStyle& stroke) override {
    const double diagonal = std::hypot(m_width, m_height);
    const double width = std::clamp(stroke.width, 1.0, diagonal + 1);
    double painted = 0;
    const std::vector<PointF>& points = path.points();
    for (std::size_t at = 1; at < points.size(); ++at) {
      const double segment = length(points[at] - points[at - 1]);
      painted += (std::min(segment, diagonal) + 1) * width;
    }
    double outline = 0;
    if (stroke.width > 1) {
      const EdgeWork edges = edgeWork(path, m_width, m_height);
      const double rows = std::min(edges.rows + width, m_height);
      outline = rasterized(2 * (edges.cells + edges.edges * width), 2 * edges.edges, rows);
    }
    // Under a clipping area the pixels around the line are copied, out to
    // where a mitred corner may reach.
    const double reach = width / 2 * std::max(stroke.miterLimit, 2.0);
    add(pathPoints(path) * kPoint + painted * kStrokedPixel + outline +
        underClip(boundsArea(points, reach)));
  }

  // Each character is shaped and its glyph painted: a cell of the font's
  // height, square, clipped to the frame as a whole.
  double drawText(const TextRun& run) override {
    const double characters = static_cast<double>(run.text.size());
    const double cell = std::abs(run.font.height);
    const double painted = std::min(characters * cell * cell, m_width * m_height);
    // Under a clipping area, the pixels around the text, which may be turned.
    const double side = (characters + 4) * cell;
    add(characters * kGlyph + painted * kPaintedPixel +
        underClip(std::min(side * side, m_width * m_height)));
    return characters * cell / 2;
  }

  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override {
    const PointF fourth = placement.topRight + placement.bottomLeft - placement.topLeft;
    const std::vector<PointF> corners = {placement.topLeft, placement.topRight,
                                         placement.bottomLeft, fourth};
    const double sourcePixels = static_cast<double>(image.width) * image.height;
    const double area = boundsArea(corners);
    add(sourcePixels * kImagePixel + area * kPaintedPixel + underClip(area));
  }

  // The painter copies the steps each time the area changes, and makes the
  // area only when something is drawn under it.
  void setClip(std::span<const ClipStep> steps) override {
    double points = 0;
    for (const ClipStep& step : steps) points += pathPoints(step.area);
    add(points * kClipCopyPoint);
    m_clip.assign(steps.begin(), steps.end());
    m_clipChanged = true;
  }

  std::uint64_t work() const { return static_cast<std::uint64_t>(std::min(m_work, 1e19)); }

 private:
  static double pathPoints(const DevicePath& path) {
    return static_cast<double>(path.points().size() + path.verbs().size());
  }

  // An antialiased fill keeps a cell for each pixel its edges pass; when
  // they do not fit its pool, the rasterizer walks every edge and cell again
  // for each band of rows it cuts the figure into, down to a band a row.
  static double rasterized(double cells, double edges, double rows) {
    const double bands = std::clamp(cells / kRasterBandCells, 1.0, std::max(rows, 1.0));
    return (cells + edges) * bands * kRasterCell;
  }

  // What drawing under the clipping area adds: making the area once it has
  // changed, then copying the pixels around the drawing out and those inside
  // the area back.
  double underClip(double area) {
    if (m_clipChanged) makeClip();
    return m_clipMade ? kClippedDrawing + area * kClippedPixel : 0;
  }

  // The area is made as whole pixels: each step's edges are cut and sorted,
  // the rows they cross scanned, and each step's spans combined with those
  // of the steps before it, row by row. A step adds no more spans to a row
  // than half the edges that cross it, nor more than fit in it. An area of
  // rectangles alone is one rectangle.
  void makeClip() {
    m_clipChanged = false;
    m_clipMade = !m_clip.empty() && !narrowsByRectangles(m_clip);
    if (!m_clipMade) return;
    double work = 0;
    double spans = m_height;
    for (const ClipStep& step : m_clip) {
      const EdgeWork edges = edgeWork(step.area, m_width, m_height);
      spans = std::min(spans + edges.crossings / 2, m_height * (m_width / 2 + 1));
      work += edges.edges * kClipEdge + edges.crossings * kClipCrossing + m_height * kClipRow +
              spans * kClipSpan;
    }
    add(work);
    if (spans > static_cast<double>(picture_limits::kMaxClipSpans)) throw OverBudget();
  }

  // The area of the points' bounding box, widened by `reach` on each side,
  // that lies inside the frame.
  double boundsArea(const std::vector<PointF>& points, double reach = 0) const {
    if (points.empty()) return 0;
    double left = points.front().x, right = left, top = points.front().y, bottom = top;
    for (const PointF& point : points) {
      left = std::min(left, point.x - reach);
      right = std::max(right, point.x + reach);
      top = std::min(top, point.y - reach);
      bottom = std::max(bottom, point.y + reach);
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
  std::vector<ClipStep> m_clip;
  bool m_clipChanged = false;
  // Whether the clipping area is made as whole pixels.
  bool m_clipMade = false;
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
