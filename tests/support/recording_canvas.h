#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "picture/metafile/metafile_canvas.h"

// A canvas that keeps every call, so a test can say what a metafile drew.
class RecordingCanvas final : public MetafileCanvas {
 public:
  struct Fill {
    DevicePath path;
    FillRule rule;
    FillStyle style;
  };
  struct Stroke {
    DevicePath path;
    StrokeStyle style;
  };
  struct Text {
    TextRun run;
  };
  struct Image {
    RgbaImage image;
    ImagePlacement placement;
  };
  struct Clip {
    std::vector<ClipStep> steps;
  };
  using Call = std::variant<Fill, Stroke, Text, Image, Clip>;

  std::vector<Call> calls;
  // What drawText reports as the text's width.
  double textWidth = 0;

  void fillPath(const DevicePath& path, FillRule rule, const FillStyle& fill) override {
    calls.push_back(Fill{path, rule, fill});
  }
  void strokePath(const DevicePath& path, const StrokeStyle& stroke) override {
    calls.push_back(Stroke{path, stroke});
  }
  double drawText(const TextRun& run) override {
    calls.push_back(Text{run});
    return textWidth;
  }
  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override {
    calls.push_back(Image{image, placement});
  }
  void setClip(std::span<const ClipStep> steps) override {
    calls.push_back(Clip{std::vector<ClipStep>(steps.begin(), steps.end())});
  }

  template <class Kind>
  std::vector<Kind> all() const {
    std::vector<Kind> found;
    for (const Call& call : calls) {
      if (const auto* kind = std::get_if<Kind>(&call)) found.push_back(*kind);
    }
    return found;
  }
};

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
