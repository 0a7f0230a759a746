#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "picture/color.h"
#include "picture/metafile/metafile_canvas.h"

// The drawing objects a metafile creates, selects and deletes, in logical
// units as the records give them.

struct LogicalPen {
  enum class Style { Solid, Dash, Dot, DashDot, DashDotDot, Null, InsideFrame, Alternate };

  Style style = Style::Solid;
  // A cosmetic pen is one pixel wide at any scale; a geometric one is
  // `width` logical units wide.
  bool geometric = false;
  double width = 0;
  // Pens made by the extended record choose their ends and joins, and keep
  // their dashes at any width.
  bool extended = false;
  StrokeStyle::Cap cap = StrokeStyle::Cap::Round;
  StrokeStyle::Join join = StrokeStyle::Join::Round;
  TColor color = clBlack;
};

struct LogicalBrush {
  enum class Style { Solid, Null, Hatched, Pattern };

  Style style = Style::Solid;
  TColor color = clWhite;
  FillStyle::Hatch hatch = FillStyle::Hatch::Horizontal;
  std::shared_ptr<const RgbaImage> pattern;
};

struct LogicalFont {
  using Family = FontStyle::Family;

  // Negative: the character height; positive: the cell height; 0: the
  // default size.
  double height = 0;
  int escapement = 0;  // tenths of a degree, counterclockwise
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charset = 0;
  Family family = Family::Any;
  std::string face;  // UTF-8
};

// What a slot of the object table holds. Objects the player does not draw
// with (palettes, regions, colour spaces) still take their slot.
using GdiObject = std::variant<std::monostate, LogicalPen, LogicalBrush, LogicalFont>;

// The objects that every device has from the start (WHITE_BRUSH 0 ...
// DC_PEN 19): nothing to draw with for numbers that name none, or a palette.
GdiObject stockObject(std::uint32_t number);

// The objects a playback has made, by the index its records use. Enhanced
// metafiles name each slot; Windows metafiles take the lowest free one.
// Indexes with the top bit set name stock objects.
class ObjectTable {
 public:
  static constexpr std::uint32_t kStockFlag = 0x80000000;

  // Slot 0 and stock indexes cannot be stored into.
  void store(std::uint32_t index, GdiObject object);
  void add(GdiObject object);
  // Frees the slot; a selected copy of its object stays in use, as a
  // desktop keeps a deleted object that is still selected.
  void remove(std::uint32_t index);
  // Nothing for a free slot or one never made.
  std::optional<GdiObject> find(std::uint32_t index) const;

 private:
  std::vector<std::optional<GdiObject>> m_slots;  // empty: a free slot
  // The free slots, so that adding takes the lowest without walking the
  // table: a file can hold millions of records that add objects.
  std::set<std::uint32_t> m_free;
};

// COLORREF: 0x00bbggrr. The high byte marks palette forms; their low
// three bytes are taken as the colour.
inline TColor colorFromRef(std::uint32_t colorRef) {
  return static_cast<TColor>(colorRef & 0x00FFFFFF);
}

// The objects as the records describe them. Pens: PS_* style with, for the
// extended record, end cap, join and type bits; brushes: BS_* style and
// HS_* hatch; LOGFONT's lfPitchAndFamily.
LogicalPen penFromRecord(std::uint32_t style, double width, TColor color, bool extended);
LogicalBrush brushFromRecord(std::uint32_t style, TColor color, std::uint32_t hatch);
FontStyle::Family familyFromPitchAndFamily(std::uint8_t pitchAndFamily);

// The dashes of a pen drawn `deviceWidth` pixels wide.
StrokeStyle::Dash penDashes(const LogicalPen& pen, double deviceWidth);
