#pragma once

#include <cmath>

// A point in logical units or in device pixels.
struct PointF {
  double x = 0;
  double y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
  // As vectors.
  friend PointF operator+(PointF a, PointF b) { return {a.x + b.x, a.y + b.y}; }
  friend PointF operator-(PointF a, PointF b) { return {a.x - b.x, a.y - b.y}; }
  friend PointF operator*(PointF a, double factor) { return {a.x * factor, a.y * factor}; }
};

inline double length(PointF vector) { return std::hypot(vector.x, vector.y); }

// An affine map, in the metafile's own XFORM layout:
//   x' = x * m11 + y * m21 + dx,  y' = x * m12 + y * m22 + dy.
struct Transform {
  double m11 = 1;
  double m12 = 0;
  double m21 = 0;
  double m22 = 1;
  double dx = 0;
  double dy = 0;

  static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Transform scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }

  PointF map(PointF point) const {
    return {point.x * m11 + point.y * m21 + dx, point.x * m12 + point.y * m22 + dy};
  }
  // A vector: the map without its translation.
  PointF mapVector(PointF vector) const {
    return {vector.x * m11 + vector.y * m21, vector.x * m12 + vector.y * m22};
  }
  double determinant() const { return m11 * m22 - m12 * m21; }
  // Whether it keeps horizontal lines horizontal and vertical ones vertical.
  bool axisAligned() const { return m12 == 0 && m21 == 0; }
  // How much it scales lengths on average, for pen widths.
  double meanScale() const { return std::sqrt(std::abs(determinant())); }

  // This map, then `next`.
  Transform then(const Transform& next) const {
    return {m11 * next.m11 + m12 * next.m21,         m11 * next.m12 + m12 * next.m22,
            m21 * next.m11 + m22 * next.m21,         m21 * next.m12 + m22 * next.m22,
            dx * next.m11 + dy * next.m21 + next.dx, dx * next.m12 + dy * next.m22 + next.dy};
  }
  // The map back; only for a map whose determinant is not 0.
  Transform inverted() const {
    const double det = determinant();
    const Transform linear{m22 / det, -m12 / det, -m21 / det, m11 / det, 0, 0};
    const PointF origin = linear.mapVector({dx, dy});
    return {linear.m11, linear.m12, linear.m21, linear.m22, -origin.x, -origin.y};
  }
  bool isFinite() const {
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
           std::isfinite(dx) && std::isfinite(dy);
  }
};
