/*
 * Builds rectangles, ellipses, rounded rectangles and arcs as device paths. Each shape is worked
 * out in the box's own coordinates, from 0 to 1 along either side, and BoxFrame::at turns the
 * points into device points, so a turned or sheared box needs no special case. Curved parts go
 * through appendCurves, which continues from the path's current point, so callers first move or
 * draw a line to where the curve begins.
 */
#include "picture/metafile/figures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2;

// One elliptic arc of at most a quarter turn as a cubic curve, in box
// coordinates around (centerS, centerT).
struct EllipseInBox {
  double centerS;
  double centerT;
  double radiusS;
  double radiusT;

  PointF point(double angle) const {
    return {centerS + radiusS * std::cos(angle), centerT + radiusT * std::sin(angle)};
  }
  PointF tangent(double angle) const {
    return {-radiusS * std::sin(angle), radiusT * std::cos(angle)};
  }
};

void appendCurves(DevicePath& path, const BoxFrame& frame, const EllipseInBox& ellipse,
                  double start, double sweep) {
  // A full turn gives 4 pieces. The small subtraction keeps rounding error in a quotient just
  // above 4 from adding a fifth.
  const int pieces =
      std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / kQuarterTurn - 1e-9)));
  const double step = sweep / pieces;
  // Handle length for a cubic that follows an arc of angle `step`: about 0.5523 for a quarter
  // turn. A negative sweep makes it negative, which turns the handles to the backward direction.
  const double handle = 4.0 / 3.0 * std::tan(step / 4);
  for (int piece = 0; piece < pieces; ++piece) {
    const double from = start + piece * step;
    const double to = from + step;
    const PointF p0 = ellipse.point(from);
    const PointF p1 = ellipse.point(to);
    const PointF d0 = ellipse.tangent(from);
    const PointF d1 = ellipse.tangent(to);
    path.cubicTo(frame.at(p0.x + handle * d0.x, p0.y + handle * d0.y),
                 frame.at(p1.x - handle * d1.x, p1.y - handle * d1.y), frame.at(p1.x, p1.y));
  }
}

constexpr EllipseInBox kInscribed{0.5, 0.5, 0.5, 0.5};

}  // namespace

Box Box::normalized() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

double BoxFrame::angleOf(PointF point) const {
  // Solve origin + s * across + t * down = point for (s, t).
  const double det = determinant();
  // A box collapsed to a line or a point has no inverse, so angle 0 stands in for the division by
  // zero.
  if (det == 0) return 0;
  const double x = point.x - origin.x;
  const double y = point.y - origin.y;
  const double s = (x * down.y - y * down.x) / det;
  const double t = (across.x * y - across.y * x) / det;
  // Scaling to -1..1 about the centre divides out the radii, so the result is the parameter that
  // EllipseInBox::point takes, not the angle seen on the device. Box point (0.5, 1) gives a
  // quarter turn.
  return std::atan2(2 * t - 1, 2 * s - 1);
}

DevicePath rectangleFigure(const BoxFrame& frame) {
  DevicePath path;
  path.moveTo(frame.at(0, 0));
  path.lineTo(frame.at(1, 0));
  path.lineTo(frame.at(1, 1));
  path.lineTo(frame.at(0, 1));
  path.close();
  return path;
}

DevicePath ellipseFigure(const BoxFrame& frame) {
  DevicePath path;
  path.moveTo(frame.at(1, 0.5));
  appendCurves(path, frame, kInscribed, 0, 2 * std::numbers::pi);
  path.close();
  return path;
}

DevicePath roundRectFigure(const BoxFrame& frame, double cornerS, double cornerT) {
  // At 0.5 neighbouring corners meet in the middle of a side; anything larger would make them
  // overlap.
  const double rs = std::clamp(cornerS, 0.0, 0.5);
  const double rt = std::clamp(cornerT, 0.0, 0.5);
  DevicePath path;
  path.moveTo(frame.at(rs, 0));
  path.lineTo(frame.at(1 - rs, 0));
  // This corner starts at (1 - rs, 0), where the line above ended, and ends at (1, rt).
  appendCurves(path, frame, {1 - rs, rt, rs, rt}, -kQuarterTurn, kQuarterTurn);
  path.lineTo(frame.at(1, 1 - rt));
  appendCurves(path, frame, {1 - rs, 1 - rt, rs, rt}, 0, kQuarterTurn);
  path.lineTo(frame.at(rs, 1));
  appendCurves(path, frame, {rs, 1 - rt, rs, rt}, kQuarterTurn, kQuarterTurn);
  path.lineTo(frame.at(0, rt));
  appendCurves(path, frame, {rs, rt, rs, rt}, 2 * kQuarterTurn, kQuarterTurn);
  path.close();
  return path;
}

PointF pointOnEllipse(const BoxFrame& frame, double angle) {
  const PointF point = kInscribed.point(angle);
  return frame.at(point.x, point.y);
}

void appendArc(DevicePath& path, const BoxFrame& frame, double start, double sweep, ArcJoin join) {
  const PointF first = pointOnEllipse(frame, start);
  if (join == ArcJoin::StartFigure) {
    path.moveTo(first);
  } else {
    path.lineTo(first);
  }
  // appendCurves emits at least one piece, so a zero sweep is stopped here and adds just the
  // starting point.
  if (sweep != 0) appendCurves(path, frame, kInscribed, start, sweep);
}
