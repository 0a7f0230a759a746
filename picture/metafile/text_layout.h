#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/metafile/figures.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile/metafile_canvas.h"

// How a text output record becomes a run of text on the device: where it is
// anchored, the size, weight and turn of its font, its advances, and how far
// it moves the current position.

// A text output record, in logical units.
struct TextOutput {
  PointF reference;
  std::u16string text;
  std::vector<double> advances;  // one per UTF-16 unit, or none
  std::optional<Box> opaqueBox;  // filled with the background colour first
};

// What a device context's state says about the text it draws.
struct TextSettings {
  const LogicalFont& font;
  std::uint32_t align = 0;  // TA_* flags
  TColor color = clBlack;
  std::optional<TColor> background;  // when the background mode is opaque
};

// TA_UPDATECP: the text starts at the current position and moves it on.
bool updatesPosition(std::uint32_t align);

// The run that draws `output` from `origin`, in device pixels, with the
// font scaled by the map from logical units to the device. Nothing when the
// font comes out too small or too large to draw.
std::optional<TextRun> layOutText(const TextOutput& output, PointF origin,
                                  const TextSettings& settings, const Transform& toDevice,
                                  const Transform& world);

// How far a run `width` device pixels wide moves the current position along
// the logical x axis.
double logicalAdvance(double width, const Transform& toDevice);
