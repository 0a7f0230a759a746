/*
 * Checks the colour table for its size, distinct names and order at three spots, then looks values
 * up by exact name, case included.
 */
#include "picture/color_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ColorListTest, HoldsFiftyDistinctEntriesInOrder) {
  std::set<std::string_view> names;
  for (const NamedColor& entry : kColorList) {
    EXPECT_TRUE(entry.name.starts_with("cl")) << entry.name;
    names.insert(entry.name);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(kColorList.front().name, "clBlack");
  EXPECT_EQ(kColorList[19].name, "clMedGray");
  EXPECT_EQ(kColorList.back().name, "clWindowText");
}

TEST(ColorListTest, FindsValuesByName) {
  // Red sits in the low byte, so 0x0000FF is pure red, not blue.
  EXPECT_EQ(colorByName("clRed"), 0x0000FF);
  EXPECT_EQ(colorByName("clSkyBlue"), 0xF0CAA6);
  EXPECT_EQ(colorByName("clBtnFace"), static_cast<TColor>(0xFF00000F));
  EXPECT_EQ(colorByName("clScrollBar"), static_cast<TColor>(0xFF000000));
  EXPECT_EQ(colorByName("clred"), std::nullopt);
}

}  // namespace
