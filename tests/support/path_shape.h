#pragma once

#include <algorithm>
#include <limits>
#include <string>

#include "picture/metafile/device_path.h"

// The smallest axis-aligned box around a path's points (curve control
// points included).
struct PathBounds {
  double left = std::numeric_limits<double>::infinity();
  double top = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
};

inline PathBounds boundsOf(const DevicePath& path) {
  PathBounds bounds;
  for (const PointF& point : path.points()) {
    bounds.left = std::min(bounds.left, point.x);
    bounds.top = std::min(bounds.top, point.y);
    bounds.right = std::max(bounds.right, point.x);
    bounds.bottom = std::max(bounds.bottom, point.y);
  }
  return bounds;
}

// The verbs as letters: M move, L line, C curve, Z close.
inline std::string verbsOf(const DevicePath& path) {
  std::string letters;
  for (DevicePath::Verb verb : path.verbs()) {
    switch (verb) {
      case DevicePath::Verb::Move:
        letters += 'M';
        break;
      case DevicePath::Verb::Line:
        letters += 'L';
        break;
      case DevicePath::Verb::Cubic:
        letters += 'C';
        break;
      case DevicePath::Verb::Close:
        letters += 'Z';
        break;
    }
  }
  return letters;
}
