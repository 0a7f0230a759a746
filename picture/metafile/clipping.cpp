/*
 * Builds a context's clipping area from clipping records and tells when the canvas needs it again.
 * Regions become device paths in regionArea(), and ClipTracker adds them as steps to a ClipArea. A
 * change takes the next version number, and handOver() compares that number with the last one
 * sent.
 */
#include "picture/metafile/clipping.h"

#include "picture/limits.h"

std::optional<RegionMode> regionMode(std::uint32_t mode) {
  switch (mode) {
    case 1:
      return RegionMode{ClipStep::Operation::Intersect, false};
    case 2:
      return RegionMode{ClipStep::Operation::Unite, false};
    case 3:
      return RegionMode{ClipStep::Operation::Xor, false};
    case 4:
      return RegionMode{ClipStep::Operation::Exclude, false};
    case 5:
      return RegionMode{ClipStep::Operation::Intersect, true};
    default:
      return std::nullopt;
  }
}

// Three corners settle the mapped rectangle, since its frame is a corner and two edge vectors. One
// corner beyond reach drops the whole region.
std::optional<DevicePath> regionArea(std::span<const Box> rectangles, const Transform& playback) {
  DevicePath area;
  for (const Box& rectangle : rectangles) {
    const PointF topLeft = playback.map({rectangle.left, rectangle.top});
    const PointF topRight = playback.map({rectangle.right, rectangle.top});
    const PointF bottomLeft = playback.map({rectangle.left, rectangle.bottom});
    for (PointF corner : {topLeft, topRight, bottomLeft}) {
      if (!withinDeviceReach(corner)) return std::nullopt;
    }
    area.append(rectangleFigure({topLeft, topRight - topLeft, bottomLeft - topLeft}));
  }
  return area;
}

void ClipTracker::combine(ClipArea& area, ClipStep step, bool replace) {
  // Clearing comes before the cap check, so a replacing step finds room even when sixteen are
  // held.
  if (replace) area.steps.clear();
  if (area.steps.size() >= picture_limits::kMaxClipSteps) return;
  area.steps.push_back(std::move(step));
  area.version = m_nextVersion++;
}

void ClipTracker::clear(ClipArea& area) {
  area.steps.clear();
  area.version = m_nextVersion++;
}

void ClipTracker::offset(ClipArea& area, PointF offset) {
  if (area.steps.empty() || !withinDeviceReach(offset)) return;
  for (ClipStep& step : area.steps) step.area.translate(offset.x, offset.y);
  area.version = m_nextVersion++;
}

// The span refers to the area's own steps and is good only until they change.
std::optional<std::span<const ClipStep>> ClipTracker::handOver(const ClipArea& area) {
  if (area.version == m_handedOver) return std::nullopt;
  m_handedOver = area.version;
  return area.steps;
}
