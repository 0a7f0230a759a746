#pragma once

#include "picture/metafile/device_path.h"

// A rectangle as the records give it, by two opposite corners in logical
// units.
struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  // Left above right, top above bottom.
  Box normalized() const;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// Where a box lands on the device: a parallelogram, since the world
// transform may turn or shear it. The box's own coordinates (s, t) run from
// 0 to 1 along its two sides, so figures are built once in them.
struct BoxFrame {
  PointF origin;  // the box's first corner
  PointF across;  // to the corner along its first side
  PointF down;    // to the corner along its second side

  PointF at(double s, double t) const {
    return {origin.x + s * across.x + t * down.x, origin.y + s * across.y + t * down.y};
  }
  double determinant() const { return across.x * down.y - across.y * down.x; }
  // The angle on the box's inscribed ellipse of the ray from its centre
  // through a device point.
  double angleOf(PointF point) const;
};

DevicePath rectangleFigure(const BoxFrame& frame);
DevicePath ellipseFigure(const BoxFrame& frame);
// `cornerS` and `cornerT`: the corner ellipses' radii, in box coordinates.
DevicePath roundRectFigure(const BoxFrame& frame, double cornerS, double cornerT);

// Appends the arc of the inscribed ellipse from angle `start` through
// `sweep` (radians; positive turns from the first side toward the second).
// The arc joins the open figure with a line from its last point, or starts a
// new figure when `startFigure` is set.
enum class ArcJoin { StartFigure, LineFromLast };
void appendArc(DevicePath& path, const BoxFrame& frame, double start, double sweep, ArcJoin join);
// A point of the inscribed ellipse.
PointF pointOnEllipse(const BoxFrame& frame, double angle);
