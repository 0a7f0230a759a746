/*
 * Turns the numeric styles of metafile records into logical pens, brushes and font families, and
 * keeps the created objects in a table of numbered slots. Records refer to objects by index: an
 * index with the stock flag is answered by stockObject, while others look up a slot. The table's
 * slots and its set of free indices must change together, because add fills a free slot before it
 * grows the table.
 */
#include "picture/metafile/gdi_objects.h"

#include "picture/limits.h"

// Unpacks one style word by bit fields: line style in the lowest four bits, then cap, join and pen
// type in higher ones. For an extended pen, 0x11201 reads as dashed, flat cap, bevel join and
// geometric. A simple pen returns early, so its cap and join keep LogicalPen's defaults.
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
  // An extended pen that is not geometric loses its recorded width and gets 0.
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

// `deviceWidth` is the pen's width after scaling, so the same simple pen may be dashed at one size
// and solid at another; a width of exactly 1 still dashes. Null and InsideFrame pens also come out
// as Solid, so callers must look at the pen's own style to learn that it draws nothing.
StrokeStyle::Dash penDashes(const LogicalPen& pen, double deviceWidth) {
  // Pens of the simple kind draw their dashes only one pixel wide.
  if (!pen.extended && deviceWidth > 1) return StrokeStyle::Dash::Solid;
  switch (pen.style) {
    case LogicalPen::Style::Dash:
      return StrokeStyle::Dash::Dash;
    case LogicalPen::Style::Dot:
      return StrokeStyle::Dash::Dot;
    case LogicalPen::Style::DashDot:
      return StrokeStyle::Dash::DashDot;
    case LogicalPen::Style::DashDotDot:
      return StrokeStyle::Dash::DashDotDot;
    case LogicalPen::Style::Alternate:
      return StrokeStyle::Dash::Alternate;
    default:
      return StrokeStyle::Dash::Solid;
  }
}

// `hatch` is read for style 2 alone, and an unknown hatch number falls back to horizontal lines.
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
  // The pitch bits are tested first and win over the family bits: 0x11 is Monospace, although 0x10
  // alone is Serif.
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

// Expects the number with the stock flag already removed. A number with no pen, brush or font here
// gives monostate, which find still returns as a present object, unlike the nullopt of an empty
// slot.
GdiObject stockObject(std::uint32_t number) {
  const auto brush = [](LogicalBrush::Style style, TColor color) {
    LogicalBrush made;
    made.style = style;
    made.color = color;
    return made;
  };
  const auto pen = [](LogicalPen::Style style, TColor color) {
    LogicalPen made;
    made.style = style;
    made.color = color;
    return made;
  };
  switch (number) {
    case 0:
    case 18:  // DC_BRUSH, white until set
      return brush(LogicalBrush::Style::Solid, clWhite);
    case 1:
      return brush(LogicalBrush::Style::Solid, 0xC0C0C0);
    case 2:
      return brush(LogicalBrush::Style::Solid, 0x808080);
    case 3:
      return brush(LogicalBrush::Style::Solid, 0x404040);
    case 4:
      return brush(LogicalBrush::Style::Solid, clBlack);
    case 5:
      return brush(LogicalBrush::Style::Null, clBlack);
    case 6:
      return pen(LogicalPen::Style::Solid, clWhite);
    case 7:
    case 19:  // DC_PEN, black until set
      return pen(LogicalPen::Style::Solid, clBlack);
    case 8:
      return pen(LogicalPen::Style::Null, clBlack);
    case 10:
    case 11:
    case 16: {
      LogicalFont font;
      font.family = LogicalFont::Family::Monospace;
      return font;
    }
    case 12:
    case 13:
    case 14:
    case 17:
      return LogicalFont{};
    default:
      return std::monostate{};
  }
}

void ObjectTable::store(std::uint32_t index, GdiObject object) {
  // The index comes from the caller and sets the table's size, so it is checked against the limit
  // before anything grows. Index 0 is refused, and so are stock indices, which find would never
  // look up in the slots.
  if (index == 0 || (index & kStockFlag) != 0 || index >= picture_limits::kMaxMetafileObjects)
    return;
  // Slots skipped by a jump in index become free. With 3 slots and index 6, slots 3, 4 and 5 are
  // marked and the table grows to 7. This has to run before the resize, since it starts from the
  // old size.
  for (auto slot = static_cast<std::uint32_t>(m_slots.size()); slot < index; ++slot)
    m_free.insert(slot);
  if (index >= m_slots.size()) m_slots.resize(index + 1);
  // The slot may have been freed earlier; left in the set, it would be handed out by add and this
  // object overwritten.
  m_free.erase(index);
  m_slots[index] = std::move(object);
}

// Picks the slot itself, reusing a freed one before appending. When the table is full and nothing
// is free, the object is dropped without notice.
void ObjectTable::add(GdiObject object) {
  if (!m_free.empty()) {
    m_slots[*m_free.begin()] = std::move(object);
    // Erased only after the assignment, which reads the same first entry for its index.
    m_free.erase(m_free.begin());
  } else if (m_slots.size() < picture_limits::kMaxMetafileObjects) {
    m_slots.emplace_back(std::move(object));
  }
}

void ObjectTable::remove(std::uint32_t index) {
  if (index >= m_slots.size()) return;
  // The slot is emptied but stays in place, so the other objects keep their indices.
  m_slots[index].reset();
  m_free.insert(index);
}

// Returns the object by value, so the result outlasts a later remove or store on the same index.
// Emptied slots and indices past the end both give nullopt.
std::optional<GdiObject> ObjectTable::find(std::uint32_t index) const {
  if ((index & kStockFlag) != 0) return stockObject(index & ~kStockFlag);
  if (index < m_slots.size()) return m_slots[index];
  return std::nullopt;
}
