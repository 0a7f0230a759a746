#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/metafile/figures.h"
#include "picture/metafile/metafile_canvas.h"

// Clipping during playback: the area that clipping records build step by
// step, and when the canvas must be handed it.

// The clipping area of a device context: everything, changed by each step in
// turn. It is saved and restored with the rest of the state; its version
// tells one area from another without comparing their steps.
struct ClipArea {
  std::vector<ClipStep> steps;
  std::uint64_t version = 0;  // 0: the area a playback starts with
};

// How a clipping record combines its area with the clipping area (RGN_AND 1,
// RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5); nothing for other modes.
// Copy drops the old area first, then intersects with everything.
struct RegionMode {
  ClipStep::Operation operation = ClipStep::Operation::Intersect;
  bool replaces = false;
};
std::optional<RegionMode> regionMode(std::uint32_t mode);

// A region's rectangles, in the reference device's pixels, as one area on
// the picture; nothing when a corner lies beyond reach.
std::optional<DevicePath> regionArea(std::span<const Box> rectangles, const Transform& playback);

// Makes every change to clipping areas and tells when the canvas must be
// handed one. Each change gives its area a version never given before, so
// that restoring a saved area hands it over again exactly when it differs
// from the one the canvas holds.
class ClipTracker {
 public:
  // A step past the cap is left out, and the area stays as it was.
  void combine(ClipArea& area, ClipStep step, bool replace);
  // A new version even for an area already empty.
  void clear(ClipArea& area);
  // Moves every step by a vector in device pixels; an offset beyond reach,
  // or an area without steps, stays as it was.
  void offset(ClipArea& area, PointF offset);
  // The steps to hand the canvas when `area` is not the one it holds; the
  // area is then taken as handed over.
  std::optional<std::span<const ClipStep>> handOver(const ClipArea& area);

 private:
  std::uint64_t m_handedOver = 0;
  std::uint64_t m_nextVersion = 1;
};
