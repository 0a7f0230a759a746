/*
 * Checks the lookup of stock objects by number, the choice of dashes for a pen, and the table
 * whose slots hold the objects that a metafile's records create. The table tests give each brush a
 * colour of its own, so that the colour read back through find tells which object ended up in a
 * slot. Nothing is shared between tests: each builds its own table and fills it from empty, and
 * the order of add, store and remove calls within a test decides the expected slots.
 */
#include "picture/metafile/gdi_objects.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/limits.h"

namespace {

// The stock objects by their published numbers.
TEST(StockObjectTest, NumbersNameTheDesktopsOwnObjects) {
  struct BrushCase {
    const char* name;
    std::uint32_t number;
    LogicalBrush::Style style;
    TColor color;
  };
  const std::vector<BrushCase> brushes = {
      {"WHITE_BRUSH", 0, LogicalBrush::Style::Solid, 0xFFFFFF},
      {"LTGRAY_BRUSH", 1, LogicalBrush::Style::Solid, 0xC0C0C0},
      {"GRAY_BRUSH", 2, LogicalBrush::Style::Solid, 0x808080},
      {"DKGRAY_BRUSH", 3, LogicalBrush::Style::Solid, 0x404040},
      {"BLACK_BRUSH", 4, LogicalBrush::Style::Solid, 0x000000},
      {"NULL_BRUSH", 5, LogicalBrush::Style::Null, 0x000000},
      {"DC_BRUSH", 18, LogicalBrush::Style::Solid, 0xFFFFFF},
  };
  for (const BrushCase& row : brushes) {
    SCOPED_TRACE(row.name);
    // The object stays in a named local because the pointer from get_if points into it and is used
    // until the end of the loop body.
    const GdiObject object = stockObject(row.number);
    const auto* brush = std::get_if<LogicalBrush>(&object);
    // get_if gives null when the variant holds another type, so the test has to stop here before
    // the pointer is followed. Stopping leaves the whole test, so the pens and fonts below are not
    // checked either.
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->style, row.style);
    EXPECT_EQ(brush->color, row.color);
  }

  struct PenCase {
    const char* name;
    std::uint32_t number;
    LogicalPen::Style style;
    TColor color;
  };
  const std::vector<PenCase> pens = {
      {"WHITE_PEN", 6, LogicalPen::Style::Solid, 0xFFFFFF},
      {"BLACK_PEN", 7, LogicalPen::Style::Solid, 0x000000},
      {"NULL_PEN", 8, LogicalPen::Style::Null, 0x000000},
      {"DC_PEN", 19, LogicalPen::Style::Solid, 0x000000},
  };
  for (const PenCase& row : pens) {
    SCOPED_TRACE(row.name);
    const GdiObject object = stockObject(row.number);
    const auto* pen = std::get_if<LogicalPen>(&object);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->style, row.style);
    EXPECT_EQ(pen->color, row.color);
    EXPECT_FALSE(pen->geometric);  // one pixel wide at any scale
  }

  // OEM_FIXED_FONT, ANSI_FIXED_FONT and SYSTEM_FIXED_FONT are monospaced;
  // ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT and DEFAULT_GUI_FONT not.
  for (std::uint32_t number : {10u, 11u, 12u, 13u, 14u, 16u, 17u}) {
    SCOPED_TRACE(number);
    const GdiObject object = stockObject(number);
    const auto* font = std::get_if<LogicalFont>(&object);
    ASSERT_NE(font, nullptr);
    const bool fixed = number == 10 || number == 11 || number == 16;
    EXPECT_EQ(font->family, fixed ? FontStyle::Family::Monospace : FontStyle::Family::Any);
    EXPECT_EQ(font->height, 0);  // the default size
  }

  // DEFAULT_PALETTE (15), the unused 9, and numbers past the list.
  for (std::uint32_t number : {9u, 15u, 20u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(number);
    // A number that names nothing drawable still gives an object, one that holds monostate, and is
    // not an error.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(stockObject(number)));
  }
}

// Pens of the simple kind keep their dashes only while one pixel wide.
TEST(PenDashesTest, WidePensOfTheSimpleKindDrawSolid) {
  struct Case {
    const char* name;
    LogicalPen::Style style;
    bool extended;
    double width;
    StrokeStyle::Dash dash;
  };
  // The width is an argument beside the pen, and 0 and 1 both count as one pixel. The same simple
  // kind that keeps its dots at 1 turns solid at 1.5, while an extended pen keeps its pattern even
  // at 8.
  const std::vector<Case> cases = {
      {"dash, one pixel", LogicalPen::Style::Dash, false, 0, StrokeStyle::Dash::Dash},
      {"dot, one pixel", LogicalPen::Style::Dot, false, 1, StrokeStyle::Dash::Dot},
      {"dash dot, wide", LogicalPen::Style::DashDot, false, 1.5, StrokeStyle::Dash::Solid},
      {"extended dash dot dot, wide", LogicalPen::Style::DashDotDot, true, 8,
       StrokeStyle::Dash::DashDotDot},
      {"extended alternate", LogicalPen::Style::Alternate, true, 0, StrokeStyle::Dash::Alternate},
      {"inside frame", LogicalPen::Style::InsideFrame, false, 0, StrokeStyle::Dash::Solid},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    LogicalPen pen;
    pen.style = row.style;
    pen.extended = row.extended;
    EXPECT_EQ(penDashes(pen, row.width), row.dash);
  }
}

// Gives kNoColor both for an empty slot and for an object that is not a brush. Where a test must
// know that a slot is empty, it compares find with nullopt instead.
TColor brushColor(const std::optional<GdiObject>& object) {
  const auto* brush = object ? std::get_if<LogicalBrush>(&*object) : nullptr;
  return brush == nullptr ? kNoColor : brush->color;
}

LogicalBrush solid(TColor color) {
  LogicalBrush brush;
  brush.color = color;
  return brush;
}

TEST(ObjectTableTest, AddingTakesTheLowestFreeSlot) {
  ObjectTable table;
  table.add(solid(10));
  table.add(solid(11));
  table.add(solid(12));
  // Freed in the order 1, 0, so a table that reused slots in the order they became free would put
  // colour 20 into slot 1 and fail below.
  table.remove(1);
  table.remove(0);
  table.add(solid(20));  // slot 0
  table.add(solid(21));  // slot 1
  table.add(solid(22));  // slot 3, past the others
  EXPECT_EQ(brushColor(table.find(0)), 20);
  EXPECT_EQ(brushColor(table.find(1)), 21);
  EXPECT_EQ(brushColor(table.find(2)), 12);
  EXPECT_EQ(brushColor(table.find(3)), 22);
  EXPECT_EQ(table.find(4), std::nullopt);

  // Slots below one stored into are free too.
  ObjectTable stored;
  // Storing into slot 2 of an empty table leaves 0 and 1 free. The three adds therefore take 0 and
  // 1, step over the occupied 2 and end in 3.
  stored.store(2, solid(30));
  stored.add(solid(31));
  stored.add(solid(32));
  stored.add(solid(33));
  EXPECT_EQ(brushColor(stored.find(0)), 31);
  EXPECT_EQ(brushColor(stored.find(1)), 32);
  EXPECT_EQ(brushColor(stored.find(2)), 30);
  EXPECT_EQ(brushColor(stored.find(3)), 33);
}

TEST(ObjectTableTest, StoringNamesTheSlotExceptReservedOnes) {
  ObjectTable table;
  table.store(5, solid(5));
  EXPECT_EQ(brushColor(table.find(5)), 5);
  EXPECT_EQ(table.find(4), std::nullopt);  // below it, never made
  table.store(5, solid(6));                // replaced
  EXPECT_EQ(brushColor(table.find(5)), 6);
  table.remove(5);
  EXPECT_EQ(table.find(5), std::nullopt);

  // Slot 0 stands for the device context itself, stock indexes for the
  // desktop's objects; a slot past the cap would make the table huge.
  const auto last = static_cast<std::uint32_t>(picture_limits::kMaxMetafileObjects);
  // The index equal to the cap is the first one refused, since slots count from 0. The check is
  // for "not colour 7" and not for an empty result, because the stock index still finds the black
  // brush.
  for (std::uint32_t index : {0u, ObjectTable::kStockFlag | 4, last}) {
    SCOPED_TRACE(index);
    table.store(index, solid(7));
    EXPECT_NE(brushColor(table.find(index)), 7);
  }
  table.store(last - 1, solid(8));
  EXPECT_EQ(brushColor(table.find(last - 1)), 8);
}

TEST(ObjectTableTest, AddingStopsAtTheCap) {
  ObjectTable table;
  // The loop runs once more than the cap allows, and the extra add must be dropped without
  // disturbing the rest. Each colour equals the slot it should land in, so the last slot must hold
  // its own index.
  for (std::uint64_t made = 0; made <= picture_limits::kMaxMetafileObjects; ++made)
    table.add(solid(static_cast<TColor>(made)));
  const auto last = static_cast<std::uint32_t>(picture_limits::kMaxMetafileObjects - 1);
  EXPECT_EQ(brushColor(table.find(last)), static_cast<TColor>(last));
  EXPECT_EQ(table.find(last + 1), std::nullopt);
}

TEST(ObjectTableTest, StockIndexesFindTheStockObjects) {
  ObjectTable table;
  EXPECT_EQ(brushColor(table.find(ObjectTable::kStockFlag | 2)), 0x808080);
  // A stock index without a drawable object gives a filled optional that holds monostate, whereas
  // an empty slot gives no value at all. Hence the assertion that there is a value comes before it
  // is looked into.
  const std::optional<GdiObject> palette = table.find(ObjectTable::kStockFlag | 15);
  ASSERT_TRUE(palette);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*palette));
}

}  // namespace
