/*
 * Stores the arguments of each drawing call in one shared list and draws nothing. That list keeps
 * the order across kinds of call, and all() picks one kind out of it.
 */
#pragma once

#include <span>
#include <variant>
#include <vector>

#include "picture/metafile/metafile_canvas.h"
#include "tests/support/path_shape.h"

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
  // The result is the preset textWidth, whatever the run holds.
  double drawText(const TextRun& run) override {
    calls.push_back(Text{run});
    return textWidth;
  }
  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override {
    calls.push_back(Image{image, placement});
  }
  // A span does not own its elements, so the steps go into a vector that outlives the call.
  void setClip(std::span<const ClipStep> steps) override {
    calls.push_back(Clip{std::vector<ClipStep>(steps.begin(), steps.end())});
  }

  template <class Kind>
  std::vector<Kind> all() const {
    // Keeps call order: after Fill, Text, Fill, asking for Fill gives two entries; a kind never
    // drawn gives an empty vector.
    std::vector<Kind> found;
    for (const Call& call : calls) {
      if (const auto* kind = std::get_if<Kind>(&call)) found.push_back(*kind);
    }
    return found;
  }
};
