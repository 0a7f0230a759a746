/*
 * Turns a text record and the current text settings into a TextRun in device pixels, and converts
 * a drawn width back to logical units. layOutText takes its scales from the lengths of the mapped
 * unit axes, and logicalAdvance undoes the horizontal one. The origin is passed through as given,
 * so it must already be in device pixels.
 */
#include "picture/metafile/text_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/limits.h"

namespace {

constexpr double kDefaultFontHeight = 16;  // pixels, cell height

// Text alignment flags.
constexpr std::uint32_t kTaUpdateCp = 1;
// The flags overlap, so the masked field is compared whole: centre (6) contains the bit of right
// (2), and baseline (24) that of bottom (8).
constexpr std::uint32_t kTaHorizontal = 6;
constexpr std::uint32_t kTaRight = 2;
constexpr std::uint32_t kTaCenter = 6;
constexpr std::uint32_t kTaVertical = 24;
constexpr std::uint32_t kTaBottom = 8;
constexpr std::uint32_t kTaBaseline = 24;

TextRun::Horizontal horizontalOf(std::uint32_t align) {
  switch (align & kTaHorizontal) {
    case kTaCenter:
      return TextRun::Horizontal::Center;
    case kTaRight:
      return TextRun::Horizontal::Right;
    default:
      return TextRun::Horizontal::Left;
  }
}

TextRun::Vertical verticalOf(std::uint32_t align) {
  switch (align & kTaVertical) {
    case kTaBaseline:
      return TextRun::Vertical::Baseline;
    case kTaBottom:
      return TextRun::Vertical::Bottom;
    default:
      return TextRun::Vertical::Top;
  }
}

}  // namespace

bool updatesPosition(std::uint32_t align) { return (align & kTaUpdateCp) != 0; }

std::optional<TextRun> layOutText(const TextOutput& output, PointF origin,
                                  const TextSettings& settings, const Transform& toDevice,
                                  const Transform& world) {
  const LogicalFont& font = settings.font;
  const PointF xAxis = toDevice.mapVector({1, 0});
  const double xScale = length(xAxis);
  const double yScale = length(toDevice.mapVector({0, 1}));
  TextRun run;
  run.text = output.text;
  run.origin = origin;
  run.horizontal = horizontalOf(settings.align);
  run.vertical = verticalOf(settings.align);
  // Text stands upright whatever way the mapping turns the axes; only a
  // world transform turns it with the drawing.
  const bool turned = world.m12 != 0 || world.m21 != 0 || world.m11 < 0 || world.m22 < 0;
  // Device y runs down, so it is negated to count counterclockwise: an x axis mapped to (0, -1)
  // gives 90 degrees.
  const double turn = turned ? std::atan2(-xAxis.y, xAxis.x) * 180 / std::numbers::pi : 0;
  run.angle = font.escapement / 10.0 + turn;
  run.font.face = font.face;
  // A height of -12 at a vertical scale of 2 gives a character height of 24 pixels; the default
  // for 0 is not scaled.
  run.font.height = font.height == 0 ? kDefaultFontHeight : std::abs(font.height) * yScale;
  run.font.cellHeight = font.height >= 0;
  run.font.weight = font.weight <= 0 ? 400 : std::min(font.weight, 1000);
  run.font.italic = font.italic;
  run.font.underline = font.underline;
  run.font.strikeOut = font.strikeOut;
  run.font.family = font.family;
  // The negated range also refuses a NaN height.
  if (!(run.font.height >= 0.5 && run.font.height <= picture_limits::kMaxFontHeight))
    return std::nullopt;
  run.color = settings.color;
  run.background = settings.background;
  // Advances count only with one for each UTF-16 unit; otherwise the list stays empty and the
  // font's own apply.
  if (output.advances.size() == output.text.size()) {
    run.advances.reserve(output.advances.size());
    for (double advance : output.advances) run.advances.push_back(advance * xScale);
  }
  return run;
}

double logicalAdvance(double width, const Transform& toDevice) {
  const PointF xAxis = toDevice.mapVector({1, 0});
  const double xScale = length(xAxis);
  if (!(xScale > 0)) return 0;
  // The sign follows the mapped x axis: 30 pixels with an axis of (-2, 0) give -15 units, which
  // map back to 30 pixels rightwards.
  return (xAxis.x < 0 ? -width : width) / xScale;
}
