/*
 * Plays drawing records onto a MetafileCanvas: logical points go through the state's mapping and
 * the playback transform into device paths, while pen, brush and raster operation become stroke
 * and fill styles. Figures such as polygons and boxes pass through output(), which adds them to
 * the path being recorded or fills and strokes them at once. Records that go on from the current
 * position use continuedFigure() and finishContinued() as a pair. After beginPath() figures gather
 * in m_path, until a call such as fillPath() or selectClipPath() uses it up. Clip changes reach
 * the canvas through publishClip().
 */
#include "picture/metafile/device_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/limits.h"

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

}  // namespace

DeviceContext::DeviceContext(MetafileCanvas& canvas, const Transform& playback,
                             DeviceResolution resolution, Edges edges)
    : m_canvas(canvas), m_playback(playback), m_edges(edges) {
  m_state.mapping = Mapping(resolution);
}

// ---------------------------------------------------------------- state

void DeviceContext::save() {
  // A save past the cap adds nothing, so a later restore of -1 goes to the newest state that was
  // kept. The recorded path and the object table are not part of the state and outlast a restore.
  if (m_saved.size() < picture_limits::kMaxSavedStates) m_saved.push_back(m_state);
}

// A negative number counts back from the newest saved state, a positive one counts from the
// oldest, starting at 1. With three states saved, -1 gives index 2 and 1 gives index 0. The chosen
// state and those saved after it leave the stack; zero or a number out of range changes nothing.
void DeviceContext::restore(std::int32_t which) {
  const auto saved = static_cast<std::int64_t>(m_saved.size());
  const std::int64_t target = which < 0 ? saved + which : std::int64_t{which} - 1;
  if (which == 0 || target < 0 || target >= saved) return;
  m_state = std::move(m_saved[static_cast<std::size_t>(target)]);
  m_saved.resize(static_cast<std::size_t>(target));
  publishClip();
}

// Values other than 1 and 2 keep the current setting, here and in the two setters that follow.
void DeviceContext::setBackgroundMode(std::uint32_t mode) {
  if (mode == 1) m_state.opaqueBackground = false;
  if (mode == 2) m_state.opaqueBackground = true;
}

void DeviceContext::setPolyFillMode(std::uint32_t mode) {
  if (mode == 1) m_state.fillRule = FillRule::Alternate;
  if (mode == 2) m_state.fillRule = FillRule::Winding;
}

void DeviceContext::setArcDirection(std::uint32_t direction) {
  if (direction == 1) m_state.clockwise = false;
  if (direction == 2) m_state.clockwise = true;
}

void DeviceContext::setMiterLimit(double limit) {
  // A limit of 0.5, an infinity or a NaN keeps the old limit; 5000 is cut to 1000.
  if (std::isfinite(limit) && limit >= 1)
    m_state.miterLimit = std::min(limit, picture_limits::kMaxMiterLimit);
}

// ---------------------------------------------------------------- objects

void DeviceContext::selectObject(std::uint32_t index) {
  // The state takes its own copy of the object, so saving the state saves the pen, brush and font
  // with it. An index without an object changes nothing.
  const std::optional<GdiObject> object = m_objects.find(index);
  if (!object) return;
  if (const auto* pen = std::get_if<LogicalPen>(&*object)) m_state.pen = *pen;
  if (const auto* brush = std::get_if<LogicalBrush>(&*object)) m_state.brush = *brush;
  if (const auto* font = std::get_if<LogicalFont>(&*object)) m_state.font = *font;
}

// ---------------------------------------------------------------- helpers

Transform DeviceContext::toDevice() const {
  // The order matters: the mapping gives pixels of the reference device, which the playback
  // transform then places on the picture. The result is worked out at each call, so a changed
  // mapping counts from the next point on.
  return m_state.mapping.logicalToDevice().then(m_playback);
}

// An empty result makes the callers leave out the figure, so no coordinate beyond reach gets into
// a path from here.
std::optional<PointF> DeviceContext::devicePoint(PointF logical) const {
  const PointF point = toDevice().map(logical);
  if (!withinDeviceReach(point)) return std::nullopt;
  return point;
}

// One point beyond reach gives up the whole figure rather than drawing it with a corner missing.
std::optional<DevicePath> DeviceContext::deviceFigure(std::span<const PointF> points,
                                                      bool closed) const {
  if (points.empty()) return std::nullopt;
  DevicePath path;
  for (std::size_t at = 0; at < points.size(); ++at) {
    const std::optional<PointF> point = devicePoint(points[at]);
    if (!point) return std::nullopt;
    if (at == 0) {
      path.moveTo(*point);
    } else {
      path.lineTo(*point);
    }
  }
  if (closed) path.close();
  return path;
}

// The frame is a corner and two edge vectors, so a rotated or skewed box keeps its shape. With
// `forFigure` set, the box may lose its last column and row of pixels; clipping, region fills and
// text backgrounds pass false and keep the full box.
std::optional<BoxFrame> DeviceContext::boxFrame(const Box& logical, bool forFigure) const {
  const Box box = logical.normalized();
  const std::optional<PointF> topLeft = devicePoint({box.left, box.top});
  const std::optional<PointF> topRight = devicePoint({box.right, box.top});
  const std::optional<PointF> bottomLeft = devicePoint({box.left, box.bottom});
  if (!topLeft || !topRight || !bottomLeft) return std::nullopt;
  BoxFrame frame{*topLeft, *topRight - *topLeft, *bottomLeft - *topLeft};
  // A box mapped to 10,20 and 110,70 gets the frame from 10,20 to 109,69. Taking the smaller and
  // larger coordinates first makes the cut fall on the right and bottom even under a mirrored
  // mapping, and the outer max() keeps a box narrower than a pixel from turning inside out.
  if (forFigure && m_edges == Edges::ExcludeRightBottom && toDevice().axisAligned()) {
    const double left = std::min(topLeft->x, topRight->x);
    const double top = std::min(topLeft->y, bottomLeft->y);
    const double right = std::max(left, std::max(topLeft->x, topRight->x) - 1);
    const double bottom = std::max(top, std::max(topLeft->y, bottomLeft->y) - 1);
    frame = {{left, top}, {right - left, 0}, {0, bottom - top}};
  }
  return frame;
}

// An inside-frame pen draws within the figure's box.
Box DeviceContext::insideFrame(const Box& logical) const {
  const LogicalPen& pen = m_state.pen;
  Box box = logical.normalized();
  if (pen.style != LogicalPen::Style::InsideFrame || !pen.geometric || pen.width <= 1) return box;
  // Half the pen's width is cut from each side, but no more than half the box. A pen 10 wide in a
  // box from 0,0 to 100,6 gives min(5, 50, 3) = 3, so the box becomes 3,3 to 97,3: flat, but not
  // inverted.
  const double half = std::min({pen.width / 2, box.width() / 2, box.height() / 2});
  return {box.left + half, box.top + half, box.right - half, box.bottom - half};
}

std::optional<StrokeStyle> DeviceContext::stroke() const {
  const LogicalPen& pen = m_state.pen;
  if (pen.style == LogicalPen::Style::Null) return std::nullopt;
  StrokeStyle style;
  style.color = mixedColor(m_state.rop2, pen.color);
  // A geometric pen's width is a length along the x axis.
  double width = pen.geometric ? length(toDevice().mapVector({pen.width, 0})) : 0;
  // The negated test turns a NaN into 0 as well, just like a mapped width of 0.4.
  if (!(width >= 1)) width = 0;
  style.width = std::min(width, picture_limits::kMaxPenWidth);
  // The dashes are worked out from the final width, so this has to follow the cap.
  style.dash = penDashes(pen, style.width);
  style.cap = pen.cap;
  style.join = pen.join;
  style.miterLimit = m_state.miterLimit;
  return style;
}

// Solid and hatch colours go through the raster operation's mix; a pattern and the background
// behind a hatch are taken as they are. An empty result means no fill, while the outline may still
// be drawn.
std::optional<FillStyle> DeviceContext::fill(const LogicalBrush& brush) const {
  FillStyle style;
  switch (brush.style) {
    case LogicalBrush::Style::Null:
      return std::nullopt;
    case LogicalBrush::Style::Solid:
      style.kind = FillStyle::Kind::Solid;
      style.color = mixedColor(m_state.rop2, brush.color);
      return style;
    case LogicalBrush::Style::Hatched:
      style.kind = FillStyle::Kind::Hatch;
      style.color = mixedColor(m_state.rop2, brush.color);
      style.hatch = brush.hatch;
      if (m_state.opaqueBackground) style.hatchBackground = m_state.backgroundColor;
      return style;
    case LogicalBrush::Style::Pattern:
      if (!brush.pattern) return std::nullopt;
      style.kind = FillStyle::Kind::Pattern;
      style.pattern = brush.pattern;
      return style;
  }
  return std::nullopt;
}

bool DeviceContext::drawsNothing() const { return mixDrawsNothing(m_state.rop2); }

void DeviceContext::output(DevicePath figure, bool fills, bool strokes) {
  // During a recording the figure is only kept: pen, brush and raster operation count when the
  // path is drawn, not when the figure is added.
  if (m_recordingPath) {
    m_path.append(figure);
    // After a closed figure the flag is down, so the next lineTo() starts with a move to the
    // current position.
    m_pathFigureOpen = !figure.verbs().empty() && figure.verbs().back() != DevicePath::Verb::Close;
    return;
  }
  if (drawsNothing()) return;
  // The fill goes first so that the outline lies on top of it, and because the figure is moved
  // away by the stroke.
  if (fills) fillFigure(figure, m_state.brush);
  if (strokes) strokeFigure(std::move(figure));
}

void DeviceContext::fillFigure(const DevicePath& figure, const LogicalBrush& brush) {
  // Asked again here because fillPath() and fillRegion() come without passing through output().
  if (drawsNothing()) return;
  if (const std::optional<FillStyle> style = fill(brush))
    m_canvas.fillPath(figure, m_state.fillRule, *style);
}

// Lines run through the middle of device pixels: a line at y = 3 darkens
// the row of pixels from 3 to 4, as on the desktop, where fills cover the
// pixels whose corners they enclose.
void DeviceContext::strokeFigure(DevicePath figure) {
  if (drawsNothing()) return;
  const std::optional<StrokeStyle> style = stroke();
  if (!style) return;
  // The figure was taken by value, so the shift leaves m_path alone when a path is both filled and
  // stroked.
  figure.translate(0.5, 0.5);
  m_canvas.strokePath(figure, *style);
}

// Goes straight to the canvas; testing the raster operation is left to the callers.
void DeviceContext::fillDevice(const DevicePath& figure, FillStyle style) {
  m_canvas.fillPath(figure, FillRule::Winding, style);
}

// Gives the path that a line from the current position must be added to: m_path during a
// recording, otherwise `local`, already moved to the start. The caller's `local` must outlive the
// returned pointer and go to finishContinued() afterwards. Null means that the start lies beyond
// reach.
DevicePath* DeviceContext::continuedFigure(DevicePath& local) {
  const std::optional<PointF> start = devicePoint(m_state.position);
  if (!start) return nullptr;
  if (m_recordingPath) {
    // An open figure is continued without a new move, so a recorded moveTo(A), lineTo(B),
    // lineTo(C) becomes one figure with a proper join at B. Outside a recording the same calls
    // give two separate strokes.
    if (!m_pathFigureOpen) m_path.moveTo(*start);
    m_pathFigureOpen = true;
    return &m_path;
  }
  local.moveTo(*start);
  return &local;
}

void DeviceContext::finishContinued(DevicePath& local, PointF newPosition) {
  // During a recording `local` stays empty, as the points went into m_path. A `local` that the
  // caller cleared draws nothing, but the position still moves on to the record's end. The
  // position is kept in logical units.
  if (!m_recordingPath && !local.empty()) strokeFigure(std::move(local));
  m_state.position = newPosition;
}

// ---------------------------------------------------------------- lines

void DeviceContext::moveTo(PointF point) {
  m_state.position = point;
  // Nothing is added to the path yet; the move is written when a line or curve follows, so several
  // moves in a row leave no empty figures.
  if (m_recordingPath) m_pathFigureOpen = false;
}

void DeviceContext::lineTo(PointF point) { polylineTo(std::span<const PointF>(&point, 1)); }

void DeviceContext::polylineTo(std::span<const PointF> points) {
  if (points.empty()) return;
  DevicePath local;
  DevicePath* figure = continuedFigure(local);
  if (figure == nullptr) return;
  for (PointF point : points) {
    const std::optional<PointF> device = devicePoint(point);
    if (!device) {
      // Outside a recording this discards the lines gathered so far, so a polyline is drawn whole
      // or not at all.
      local.clear();
      break;
    }
    figure->lineTo(*device);
  }
  finishContinued(local, points.back());
}

void DeviceContext::polyBezierTo(std::span<const PointF> points) {
  // Each curve takes three points: of seven, six are used and the last is ignored, also for the
  // new position.
  const std::size_t usable = points.size() / 3 * 3;
  if (usable == 0) return;
  DevicePath local;
  DevicePath* figure = continuedFigure(local);
  if (figure == nullptr) return;
  for (std::size_t at = 0; at < usable; at += 3) {
    const auto first = devicePoint(points[at]);
    const auto second = devicePoint(points[at + 1]);
    const auto end = devicePoint(points[at + 2]);
    if (!first || !second || !end) {
      local.clear();
      break;
    }
    figure->cubicTo(*first, *second, *end);
  }
  finishContinued(local, points[usable - 1]);
}

void DeviceContext::polyline(std::span<const PointF> points) {
  if (points.size() < 2) return;
  if (auto figure = deviceFigure(points, false)) output(std::move(*figure), false, true);
}

void DeviceContext::polyBezier(std::span<const PointF> points) {
  if (points.size() < 4) return;
  const std::optional<PointF> start = devicePoint(points[0]);
  if (!start) return;
  DevicePath figure;
  figure.moveTo(*start);
  // The first point is the start, then each curve takes three. Four points give one curve and
  // seven give two; with six, the last two are ignored.
  for (std::size_t at = 1; at + 2 < points.size(); at += 3) {
    const auto first = devicePoint(points[at]);
    const auto second = devicePoint(points[at + 1]);
    const auto end = devicePoint(points[at + 2]);
    if (!first || !second || !end) return;
    figure.cubicTo(*first, *second, *end);
  }
  output(std::move(figure), false, true);
}

void DeviceContext::polygon(std::span<const PointF> points) {
  if (points.size() < 2) return;
  if (auto figure = deviceFigure(points, true)) output(std::move(*figure), true, true);
}

// The figures are gathered into one path and drawn together, so the fill rule works between them:
// under the alternate rule, a square inside another leaves a hole. The counts must not add up to
// more than the number of points, since subspan() does not check.
void DeviceContext::polyPoly(std::span<const PointF> points, std::span<const std::uint32_t> counts,
                             bool closed) {
  DevicePath all;
  std::size_t at = 0;
  for (std::uint32_t count : counts) {
    const auto figurePoints = points.subspan(at, count);
    at += count;
    // The points of a skipped figure are still used up. Counts of 3, 1 and 4 give figures starting
    // at points 0 and 4, with point 3 left out.
    if (count < 2) continue;
    const std::optional<DevicePath> figure = deviceFigure(figurePoints, closed);
    if (!figure) return;
    all.append(*figure);
  }
  if (!all.empty()) output(std::move(all), closed, true);
}

// Works on its own copies of the position and the open flag and stores them only at the end. A
// point beyond reach returns early and leaves the state and the path untouched, while an unknown
// type or an incomplete curve stops the walk and keeps the figures before it.
void DeviceContext::polyDraw(std::span<const PointF> points, std::span<const std::uint8_t> types) {
  constexpr std::uint8_t kCloseFigure = 1;
  constexpr std::uint8_t kLineTo = 2;
  constexpr std::uint8_t kBezierTo = 4;
  constexpr std::uint8_t kMoveTo = 6;
  const std::size_t count = std::min(points.size(), types.size());
  DevicePath figures;
  // When the recorded path has an open figure, the first line is added without a move and joins
  // that figure once appended.
  bool open = m_recordingPath && m_pathFigureOpen;
  PointF position = m_state.position;
  const auto device = [this](PointF point) { return devicePoint(point); };
  for (std::size_t at = 0; at < count; ++at) {
    // The lowest bit only asks for the figure to be closed, so type 3 is a line that also closes.
    const std::uint8_t kind = types[at] & ~kCloseFigure;
    if (kind == kMoveTo) {
      const auto point = device(points[at]);
      if (!point) return;
      figures.moveTo(*point);
      open = true;
      position = points[at];
    } else if (kind == kLineTo || kind == kBezierTo) {
      if (!open) {
        const auto start = device(position);
        if (!start) return;
        figures.moveTo(*start);
        open = true;
      }
      if (kind == kLineTo) {
        const auto point = device(points[at]);
        if (!point) return;
        figures.lineTo(*point);
      } else {
        // A curve takes three points, each marked as a curve point.
        if (at + 2 >= count || (types[at + 1] & ~kCloseFigure) != kBezierTo ||
            (types[at + 2] & ~kCloseFigure) != kBezierTo)
          break;
        const auto first = device(points[at]);
        const auto second = device(points[at + 1]);
        const auto end = device(points[at + 2]);
        if (!first || !second || !end) return;
        figures.cubicTo(*first, *second, *end);
        // Moves on to the curve's end point, so that the position and the close bit below are read
        // from it and not from the first control point.
        at += 2;
      }
      position = points[at];
    } else {
      break;
    }
    if ((types[at] & kCloseFigure) != 0 && open) {
      figures.close();
      open = false;
    }
  }
  if (figures.empty()) return;
  m_state.position = position;
  if (m_recordingPath) {
    m_path.append(figures);
    m_pathFigureOpen = open;
  } else {
    strokeFigure(std::move(figures));
  }
}

// ---------------------------------------------------------------- boxes

void DeviceContext::rectangle(const Box& box) {
  if (const auto frame = boxFrame(insideFrame(box), true))
    output(rectangleFigure(*frame), true, true);
}

void DeviceContext::roundRect(const Box& box, double cornerWidth, double cornerHeight) {
  const Box inner = insideFrame(box);
  // The corner fractions below divide by these sizes. The original box is passed on because
  // rectangle() applies the inside frame itself.
  if (inner.width() == 0 || inner.height() == 0) return rectangle(box);
  if (const auto frame = boxFrame(inner, true)) {
    // The corner sizes are full widths of the corner ellipse, turned into radii as fractions of
    // the box: 20 in a box 100 wide gives 0.1. As fractions they hold under any mapping.
    const double cornerS = std::abs(cornerWidth) / inner.width() / 2;
    const double cornerT = std::abs(cornerHeight) / inner.height() / 2;
    output(roundRectFigure(*frame, cornerS, cornerT), true, true);
  }
}

void DeviceContext::ellipse(const Box& box) {
  if (const auto frame = boxFrame(insideFrame(box), true)) {
    // A box without area, whether given so or flattened by the mapping, draws no ellipse, unlike
    // rectangle(), which still passes it on.
    if (frame->determinant() == 0) return;
    output(ellipseFigure(*frame), true, true);
  }
}

void DeviceContext::arc(const Box& box, PointF start, PointF end) {
  arcFigure(box, start, end, ArcKind::Arc);
}
void DeviceContext::arcTo(const Box& box, PointF start, PointF end) {
  arcFigure(box, start, end, ArcKind::ArcTo);
}
void DeviceContext::chord(const Box& box, PointF start, PointF end) {
  arcFigure(box, start, end, ArcKind::Chord);
}
void DeviceContext::pie(const Box& box, PointF start, PointF end) {
  arcFigure(box, start, end, ArcKind::Pie);
}

// The arc runs from the ray through `start` to the ray through `end`,
// counterclockwise as seen unless the arc direction says otherwise; rays
// that coincide give the whole ellipse.
void DeviceContext::arcFigure(const Box& box, PointF start, PointF end, ArcKind kind) {
  // Only chord and pie shrink for an inside-frame pen; open arcs keep the full box.
  const bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
  const std::optional<BoxFrame> frame =
      boxFrame(closed ? insideFrame(box) : box.normalized(), true);
  const std::optional<PointF> startPoint = devicePoint(start);
  const std::optional<PointF> endPoint = devicePoint(end);
  if (!frame || !startPoint || !endPoint || frame->determinant() == 0) return;
  const double from = frame->angleOf(*startPoint);
  const double to = frame->angleOf(*endPoint);
  // In box coordinates a growing angle turns clockwise as seen when the
  // frame is not mirrored.
  const bool growing = (frame->determinant() > 0) == m_state.clockwise;
  // The turn is measured in the drawing direction and brought between 0 and a full turn. Growing
  // from 270 to 90 degrees, the difference is -180, which becomes 180.
  double turn = std::fmod(growing ? to - from : from - to, kFullTurn);
  if (turn < 0) turn += kFullTurn;
  // Rays meant to coincide may differ by rounding. A difference just above zero is made a full
  // turn here; one just below zero already came out as nearly that.
  if (turn < 1e-9) turn = kFullTurn;
  const double sweep = growing ? turn : -turn;

  if (kind == ArcKind::ArcTo) {
    DevicePath local;
    DevicePath* figure = continuedFigure(local);
    if (figure == nullptr) return;
    appendArc(*figure, *frame, from, sweep, ArcJoin::LineFromLast);
    const Transform device = toDevice();
    const PointF last = pointOnEllipse(*frame, from + sweep);
    // The position is kept in logical units, so the arc's end is mapped back from the device. A
    // mapping that cannot be inverted leaves the given end point instead.
    finishContinued(local, device.determinant() != 0 ? device.inverted().map(last) : end);
    return;
  }
  DevicePath figure;
  if (kind == ArcKind::Pie) {
    // The pie starts at the middle of the box, runs by a line to the arc's start, and the close
    // below brings it back.
    figure.moveTo(frame->at(0.5, 0.5));
    appendArc(figure, *frame, from, sweep, ArcJoin::LineFromLast);
  } else {
    appendArc(figure, *frame, from, sweep, ArcJoin::StartFigure);
  }
  if (closed) figure.close();
  output(std::move(figure), closed, true);
}

// Angles in degrees, counterclockwise as seen; a line joins the current
// position to the arc's start, and the arc's end becomes the position.
void DeviceContext::angleArc(PointF center, double radius, double startDegrees,
                             double sweepDegrees) {
  // The box is tested for reach by its points, but the angles are not, and an infinite one would
  // make fmod() return NaN.
  if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) return;
  const Box box{center.x - radius, center.y - radius, center.x + radius, center.y + radius};
  const std::optional<BoxFrame> frame = boxFrame(box, false);
  if (!frame || frame->determinant() == 0) return;
  // A growing angle turns clockwise as seen in a frame that is not mirrored, while the degrees
  // count counterclockwise, hence the sign. A start of 450 degrees is reduced to 90 and becomes
  // -90 degrees in such a frame.
  const double seen = frame->determinant() > 0 ? -1 : 1;
  const double degree = std::numbers::pi / 180;
  const double from = seen * std::fmod(startDegrees, 360) * degree;
  // More than one turn draws the circle once more at most.
  const double sweep = seen * std::clamp(sweepDegrees, -720.0, 720.0) * degree;
  DevicePath local;
  DevicePath* figure = continuedFigure(local);
  if (figure == nullptr) return;
  appendArc(*figure, *frame, from, sweep, ArcJoin::LineFromLast);
  const PointF last = pointOnEllipse(*frame, from + sweep);
  const Transform device = toDevice();
  finishContinued(local, device.determinant() != 0 ? device.inverted().map(last) : center);
}

void DeviceContext::setPixel(PointF point, TColor color) {
  // A pixel has no outline to record, so during a recording it is left out.
  if (m_recordingPath || drawsNothing()) return;
  const std::optional<PointF> device = devicePoint(point);
  if (!device) return;
  DevicePath square;
  // The square is one device pixel wide at any scale, because only its corner goes through the
  // mapping.
  square.moveTo(*device);
  square.lineTo({device->x + 1, device->y});
  square.lineTo({device->x + 1, device->y + 1});
  square.lineTo({device->x, device->y + 1});
  square.close();
  FillStyle style;
  style.color = color;
  fillDevice(square, style);
}

void DeviceContext::fillRegion(std::span<const Box> rectangles,
                               std::optional<std::uint32_t> brushIndex) {
  if (m_recordingPath) return;
  LogicalBrush brush = m_state.brush;
  if (brushIndex) {
    const std::optional<GdiObject> object = m_objects.find(*brushIndex);
    const auto* chosen = object ? std::get_if<LogicalBrush>(&*object) : nullptr;
    // An index that names no brush, such as that of a pen, draws nothing rather than falling back
    // on the current brush.
    if (chosen == nullptr) return;
    brush = *chosen;
  }
  // The rectangles are in logical units and are filled as one path; one beyond reach leaves out
  // the whole region.
  DevicePath area;
  for (const Box& rectangle : rectangles) {
    const std::optional<BoxFrame> frame = boxFrame(rectangle, false);
    if (!frame) return;
    area.append(rectangleFigure(*frame));
  }
  if (!area.empty()) fillFigure(area, brush);
}

// ---------------------------------------------------------------- paths

void DeviceContext::beginPath() {
  m_path.clear();
  m_recordingPath = true;
  m_pathFigureOpen = false;
}

// The path is kept, so that a fill, a stroke or a clip selection can still use it.
void DeviceContext::endPath() { m_recordingPath = false; }

void DeviceContext::closeFigure() {
  if (m_recordingPath && m_pathFigureOpen) {
    m_path.close();
    m_pathFigureOpen = false;
  }
}

void DeviceContext::abortPath() {
  m_recordingPath = false;
  m_path.clear();
}

void DeviceContext::fillPath() {
  // Ends the recording too, so this works with or without endPath() before it. The path is used up
  // afterwards.
  m_recordingPath = false;
  fillFigure(m_path, m_state.brush);
  m_path.clear();
}

void DeviceContext::strokePath() {
  m_recordingPath = false;
  if (!m_path.empty()) strokeFigure(m_path);
  m_path.clear();
}

void DeviceContext::strokeAndFillPath() {
  m_recordingPath = false;
  if (!m_path.empty()) {
    fillFigure(m_path, m_state.brush);
    strokeFigure(m_path);
  }
  m_path.clear();
}

void DeviceContext::selectClipPath(std::uint32_t mode) {
  m_recordingPath = false;
  const std::optional<RegionMode> combined = regionMode(mode);
  // An unknown mode or an empty path leaves the clipping area alone, but the path is dropped
  // either way. The step gets its own copy of the path, because the area outlasts it.
  if (combined && !m_path.empty())
    changeClip({combined->operation, m_path, m_state.fillRule}, combined->replaces);
  m_path.clear();
}

// ---------------------------------------------------------------- clipping

void DeviceContext::changeClip(ClipStep step, bool replace) {
  m_clips.combine(m_state.clip, std::move(step), replace);
  // When the step was left out at the cap, the version did not change and nothing is sent.
  publishClip();
}

void DeviceContext::publishClip() {
  // handOver() already counts the steps as held by the canvas, so setClip() has to follow at once.
  if (const auto steps = m_clips.handOver(m_state.clip)) m_canvas.setClip(*steps);
}

void DeviceContext::intersectClipRect(const Box& box) {
  // The rectangle is mapped now; later changes to the mapping do not move it.
  if (const auto frame = boxFrame(box, false))
    changeClip({ClipStep::Operation::Intersect, rectangleFigure(*frame), m_state.fillRule}, false);
}

void DeviceContext::excludeClipRect(const Box& box) {
  if (const auto frame = boxFrame(box, false))
    changeClip({ClipStep::Operation::Exclude, rectangleFigure(*frame), m_state.fillRule}, false);
}

void DeviceContext::offsetClip(double x, double y) {
  // An offset is a distance, so it is mapped as a vector, without the mapping's translation.
  m_clips.offset(m_state.clip, toDevice().mapVector({x, y}));
  publishClip();
}

void DeviceContext::selectClipRectangles(std::span<const Box> rectangles, std::uint32_t mode) {
  const std::optional<RegionMode> combined = regionMode(mode);
  if (!combined) return;
  if (rectangles.empty()) {
    // Copying an empty region lifts all clipping; the other modes do nothing with one.
    if (combined->replaces) {
      m_clips.clear(m_state.clip);
      publishClip();
    }
    return;
  }
  // These rectangles are already in pixels of the reference device, so only the playback transform
  // applies, not the logical mapping that fillRegion() uses.
  std::optional<DevicePath> area = regionArea(rectangles, m_playback);
  if (!area) return;
  // The rectangles of a region do not overlap; winding keeps them whole.
  changeClip({combined->operation, std::move(*area), FillRule::Winding}, combined->replaces);
}

// ---------------------------------------------------------------- text

void DeviceContext::text(const TextOutput& output) {
  if (m_recordingPath) return;
  if (output.opaqueBox) {
    // The box is filled before the text, which lies on top of it, and also when there is no text.
    if (const auto frame = boxFrame(*output.opaqueBox, false)) {
      FillStyle background;
      background.color = m_state.backgroundColor;
      fillDevice(rectangleFigure(*frame), background);
    }
  }
  if (output.text.empty()) return;
  const bool movesOn = updatesPosition(m_state.textAlign);
  // Text that updates the position also starts there, and its reference point is ignored.
  const std::optional<PointF> origin = devicePoint(movesOn ? m_state.position : output.reference);
  if (!origin) return;
  const TextSettings settings{
      m_state.font, m_state.textAlign, m_state.textColor,
      m_state.opaqueBackground ? std::optional(m_state.backgroundColor) : std::nullopt};
  const Transform device = toDevice();
  const std::optional<TextRun> run =
      layOutText(output, *origin, settings, device, m_state.mapping.world());
  if (!run || drawsNothing()) return;
  const double width = m_canvas.drawText(*run);
  // The width is known only once the canvas has drawn the run; it is turned back into logical
  // units before it is added.
  if (movesOn) m_state.position.x += logicalAdvance(width, device);
}

// ---------------------------------------------------------------- bitmaps

void DeviceContext::bitmap(const BitmapOutput& output) {
  if (m_recordingPath || drawsNothing()) return;
  const PointF at = output.destination;
  // The corners are not put in order as boxFrame() would do, so a negative size mirrors the image:
  // a width of -50 at x = 100 gives a top edge running from 100 to 50.
  const auto topLeft = devicePoint(at);
  const auto topRight = devicePoint({at.x + output.destinationWidth, at.y});
  const auto bottomLeft = devicePoint({at.x, at.y + output.destinationHeight});
  if (!topLeft || !topRight || !bottomLeft) return;
  const BoxFrame destination{*topLeft, *topRight - *topLeft, *bottomLeft - *topLeft};
  // Without a bitmap, the raster operation and the current brush alone decide what fills the
  // destination, if anything.
  if (!output.bitmap) {
    if (const auto style = plainBlitFill(output.rasterOperation, fill(m_state.brush)))
      fillDevice(rectangleFigure(destination), *style);
    return;
  }
  std::optional<ImagePlacement> placement = placeSource(output, destination);
  if (!placement) return;
  // The raster operation is split in two: how the image is blended goes into the placement, and
  // whether its colours are inverted goes into the making of the image.
  const SourceBlend blend = sourceBlend(output.rasterOperation);
  placement->blend = blend.blend;
  m_canvas.drawImage(sourceImage(output, blend.invertsSource), *placement);
}
