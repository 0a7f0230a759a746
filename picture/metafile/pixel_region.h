#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/metafile/device_path.h"
#include "picture/metafile/figures.h"
#include "picture/metafile/metafile_canvas.h"

// Clipping areas as whole pixels of the device drawn on, as the desktop
// keeps its clipping regions: rows of spans, combined row by row. Every
// figure is cut into straight edges first, each curve into a bounded number
// of them, so that making and combining areas takes time and memory in
// proportion to their edges and the rows they cross, and the stack never
// grows with what the file holds.

// Where the picture's pixels land on the device: scaled, then moved, as the
// painter draws the whole picture, a region of it or a preview.
struct DeviceView {
  double scaleX = 1;
  double scaleY = 1;
  double offsetX = 0;
  double offsetY = 0;
  int width = 0;
  int height = 0;

  PointF map(PointF point) const {
    return {point.x * scaleX + offsetX, point.y * scaleY + offsetY};
  }
};

// A curve is cut into at most this many edges: a smooth curve across a large
// picture stays within about a pixel of its true course, and a file of
// curves costs a known number of edges for each.
inline constexpr int kMaxCurveEdges = 16;

// How many edges the curve from p0 with controls p1, p2 to p3 is cut into:
// enough for the cut to stay within half a pixel of the curve, from the
// control points' greatest second difference.
inline int curveEdges(PointF p0, PointF p1, PointF p2, PointF p3) {
  const double first = length(p0 - p1 * 2 + p2);
  const double second = length(p1 - p2 * 2 + p3);
  const double bend = std::max(first, second);
  if (!(bend > 0)) return 1;
  const double needed = std::ceil(std::sqrt(0.75 * bend / 0.5));
  return static_cast<int>(std::clamp(needed, 1.0, double{kMaxCurveEdges}));
}

// Every edge of the path's figures on the device, each figure closed as a
// fill closes it: `visit(from, to)` for each, in order.
template <class Visit>
void forEachEdge(const DevicePath& path, const DeviceView& view, Visit&& visit) {
  const std::vector<PointF>& points = path.points();
  std::size_t at = 0;
  bool open = false;
  PointF start;
  PointF last;
  const auto closeFigure = [&] {
    if (open && !(last == start)) visit(last, start);
    open = false;
  };
  for (const DevicePath::Verb verb : path.verbs()) {
    switch (verb) {
      case DevicePath::Verb::Move:
        closeFigure();
        start = last = view.map(points[at]);
        open = true;
        at += 1;
        break;
      case DevicePath::Verb::Line: {
        const PointF to = view.map(points[at]);
        visit(last, to);
        last = to;
        at += 1;
        break;
      }
      case DevicePath::Verb::Cubic: {
        const PointF p0 = last;
        const PointF p1 = view.map(points[at]);
        const PointF p2 = view.map(points[at + 1]);
        const PointF p3 = view.map(points[at + 2]);
        const int edges = curveEdges(p0, p1, p2, p3);
        for (int edge = 1; edge <= edges; ++edge) {
          const double t = static_cast<double>(edge) / edges;
          const double u = 1 - t;
          const PointF to = edge == edges ? p3
                                          : p0 * (u * u * u) + p1 * (3 * u * u * t) +
                                                p2 * (3 * u * t * t) + p3 * (t * t * t);
          visit(last, to);
          last = to;
        }
        at += 3;
        break;
      }
      case DevicePath::Verb::Close:
        closeFigure();
        break;
    }
  }
  closeFigure();
}

// The first pixel, of `count` along one axis, whose centre lies at or past
// `at`.
inline int firstCentreFrom(double at, int count) {
  return static_cast<int>(std::clamp(std::ceil(at - 0.5), 0.0, static_cast<double>(count)));
}

// The device rows an edge crosses: a row counts when the edge passes its
// pixels' centres, from `first` up to but not including `end`.
struct EdgeRows {
  int first = 0;
  int end = 0;
};
inline EdgeRows edgeRows(PointF from, PointF to, int height) {
  return {firstCentreFrom(std::min(from.y, to.y), height),
          firstCentreFrom(std::max(from.y, to.y), height)};
}

// Columns from `left` up to but not including `right`.
struct PixelSpan {
  std::int32_t left = 0;
  std::int32_t right = 0;
};

// Pixels of a device, row by row; the spans of a row are sorted, apart and
// not touching.
class PixelRegion {
 public:
  // Every pixel of the device.
  static PixelRegion everything(int width, int height);
  // The pixels whose centres the figure holds by its rule.
  static PixelRegion ofFigure(const DevicePath& path, FillRule rule, const DeviceView& view);

  PixelRegion combinedWith(const PixelRegion& other, ClipStep::Operation operation) const;

  int width() const { return m_width; }
  int height() const { return m_height; }
  std::span<const PixelSpan> row(int y) const {
    return std::span(m_spans).subspan(m_rowStarts[y], m_rowStarts[y + 1] - m_rowStarts[y]);
  }

 private:
  PixelRegion(int width, int height);
  void endRow() { m_rowStarts.push_back(m_spans.size()); }
  // Adds a span to the row being made, joined to the one before it when
  // they touch.
  void add(std::int32_t left, std::int32_t right);

  int m_width = 0;
  int m_height = 0;
  std::vector<std::size_t> m_rowStarts = {0};
  std::vector<PixelSpan> m_spans;
};

// The clipping area the steps make on the device: everything, changed by
// each step in turn.
PixelRegion clipRegion(std::span<const ClipStep> steps, const DeviceView& view);

// The rectangle a path outlines when it is one closed figure of four corners
// with upright sides.
std::optional<Box> uprightRectangle(const DevicePath& path);

// Whether the steps only narrow the area by such rectangles, the usual case,
// so that the area is one rectangle and needs no region.
bool narrowsByRectangles(std::span<const ClipStep> steps);
