/*
 * Turns a QPalette into a table of system colours, looks entries up by index, and writes one into
 * a bitmap.
 */
#include "ui/system_palette.h"

#include <gtest/gtest.h>

#include <QPalette>

#include "picture/bitmap.h"
#include "picture/system_colors.h"

namespace {

TEST(SystemPaletteTest, PaletteRolesBecomeTheColorsThatPixelWritesStore) {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Button, QColor(0x11, 0x22, 0x33));
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0xAA, 0xBB, 0xCC));
  // Grey text is taken from the disabled group, the other two from the active one.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x44, 0x55, 0x66));
  const SystemColors colors = desktopColors(palette);

  EXPECT_EQ(colors.rgb(0x0F), rgbColor(0x11, 0x22, 0x33));  // button face
  EXPECT_EQ(colors.rgb(0x0D), rgbColor(0xAA, 0xBB, 0xCC));  // highlight
  EXPECT_EQ(colors.rgb(0x11), rgbColor(0x44, 0x55, 0x66));  // grey text
  // A role the palette does not have keeps the core's colour.
  EXPECT_EQ(colors.rgb(0x02), SystemColors::defaults()[0x02]);

  TBitmap bitmap = TBitmap::blank(1, 1);
  // systemColor(0x0F) refers to a table entry; setPixel() looks it up in colors, so the pixel
  // reads back as plain RGB.
  bitmap.setPixel(0, 0, systemColor(0x0F), colors);
  EXPECT_EQ(bitmap.pixel(0, 0), rgbColor(0x11, 0x22, 0x33));
}

}  // namespace
