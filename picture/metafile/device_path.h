#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/limits.h"
#include "picture/metafile/transform.h"

// Figures in device pixels: each starts with a move and goes on with lines
// and cubic Bezier curves; a closed one ends with a close. Curves stay curves
// so that the canvas draws them smoothly at any size.
class DevicePath {
 public:
  enum class Verb : std::uint8_t { Move, Line, Cubic, Close };

  void moveTo(PointF point) {
    m_verbs.push_back(Verb::Move);
    m_points.push_back(point);
  }
  void lineTo(PointF point) {
    m_verbs.push_back(Verb::Line);
    m_points.push_back(point);
  }
  void cubicTo(PointF control1, PointF control2, PointF end) {
    m_verbs.push_back(Verb::Cubic);
    m_points.insert(m_points.end(), {control1, control2, end});
  }
  void close() { m_verbs.push_back(Verb::Close); }
  void append(const DevicePath& other) {
    m_verbs.insert(m_verbs.end(), other.m_verbs.begin(), other.m_verbs.end());
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
  }
  void clear() {
    m_verbs.clear();
    m_points.clear();
  }
  void translate(double x, double y) {
    for (PointF& point : m_points) {
      point.x += x;
      point.y += y;
    }
  }

  bool empty() const { return m_verbs.empty(); }
  const std::vector<Verb>& verbs() const { return m_verbs; }
  // One point for a move or line, three for a curve, none for a close.
  const std::vector<PointF>& points() const { return m_points; }

 private:
  std::vector<Verb> m_verbs;
  std::vector<PointF> m_points;
};

// Whether a device point lies near enough to be drawn; NaN does not.
inline bool withinDeviceReach(PointF point) {
  return std::abs(point.x) <= picture_limits::kMaxDeviceCoordinate &&
         std::abs(point.y) <= picture_limits::kMaxDeviceCoordinate;
}
