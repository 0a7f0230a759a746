#include "picture/metafile/gdi_objects.h"

LogicalPen penFromRecord(std::uint32_t style, double width, TColor color, bool extended) {
  LogicalPen pen;
  pen.color = color;
  pen.extended = extended;
  switch (style & 0x0F) {
    case 1:
      pen.style = LogicalPen::Style::Dash;
      break;
    case 2:
      pen.style = LogicalPen::Style::Dot;
      break;
    case 3:
      pen.style = LogicalPen::Style::DashDot;
      break;
    case 4:
      pen.style = LogicalPen::Style::DashDotDot;
      break;
    case 5:
      pen.style = LogicalPen::Style::Null;
      break;
    case 6:
      pen.style = LogicalPen::Style::InsideFrame;
      break;
    case 8:
      pen.style = LogicalPen::Style::Alternate;
      break;
    default:  // solid, and user styles drawn solid
      pen.style = LogicalPen::Style::Solid;
      break;
  }
  if (!extended) {
    // A simple pen of width 0 is one pixel wide; any other width is in
    // logical units, with round ends and joins.
    pen.geometric = width > 0;
    pen.width = width;
    return pen;
  }
  pen.geometric = (style & 0xF0000) == 0x10000;
  pen.width = pen.geometric ? width : 0;
  switch (style & 0xF00) {
    case 0x100:
      pen.cap = StrokeStyle::Cap::Square;
      break;
    case 0x200:
      pen.cap = StrokeStyle::Cap::Flat;
      break;
    default:
      pen.cap = StrokeStyle::Cap::Round;
      break;
  }
  switch (style & 0xF000) {
    case 0x1000:
      pen.join = StrokeStyle::Join::Bevel;
      break;
    case 0x2000:
      pen.join = StrokeStyle::Join::Miter;
      break;
    default:
      pen.join = StrokeStyle::Join::Round;
      break;
  }
  return pen;
}

LogicalBrush brushFromRecord(std::uint32_t style, TColor color, std::uint32_t hatch) {
  LogicalBrush brush;
  brush.color = color;
  switch (style) {
    case 1:
      brush.style = LogicalBrush::Style::Null;
      break;
    case 2:
      brush.style = LogicalBrush::Style::Hatched;
      switch (hatch) {
        case 1:
          brush.hatch = FillStyle::Hatch::Vertical;
          break;
        case 2:
          brush.hatch = FillStyle::Hatch::ForwardDiagonal;
          break;
        case 3:
          brush.hatch = FillStyle::Hatch::BackwardDiagonal;
          break;
        case 4:
          brush.hatch = FillStyle::Hatch::Cross;
          break;
        case 5:
          brush.hatch = FillStyle::Hatch::DiagonalCross;
          break;
        default:
          brush.hatch = FillStyle::Hatch::Horizontal;
          break;
      }
      break;
    default:
      // Solid; pattern styles here come without their pattern, and paint
      // in the colour given.
      brush.style = LogicalBrush::Style::Solid;
      break;
  }
  return brush;
}

FontStyle::Family familyFromPitchAndFamily(std::uint8_t pitchAndFamily) {
  constexpr std::uint8_t kFixedPitch = 1;
  if ((pitchAndFamily & 0x03) == kFixedPitch) return FontStyle::Family::Monospace;
  switch (pitchAndFamily & 0xF0) {
    case 0x10:
      return FontStyle::Family::Serif;
    case 0x20:
      return FontStyle::Family::SansSerif;
    case 0x30:
      return FontStyle::Family::Monospace;
    case 0x40:
      return FontStyle::Family::Script;
    case 0x50:
      return FontStyle::Family::Decorative;
    default:
      return FontStyle::Family::Any;
  }
}
