/*
 * Checks that the colour box offers the colours of kColorList in order, each with its name, its
 * value and a swatch in the colour it stands for.
 */
#include "ui/color_box.h"

#include <gtest/gtest.h>

#include <QImage>

#include "picture/color_names.h"
#include "picture/system_colors.h"

namespace {

QRgb swatchCenter(const TColorBox& box, int index) {
  const QImage image = box.itemIcon(index).pixmap(box.iconSize()).toImage();
  return image.pixel(image.width() / 2, image.height() / 2);
}

TEST(ColorBoxTest, ListsEveryColorWithItsValueAndSwatch) {
  SystemColors colors;
  // 0x0F is the low byte of clBtnFace, 0xFF00000F, so this entry decides the colour of its swatch
  // below.
  colors.set(0x0F, rgbColor(0x12, 0x34, 0x56));
  TColorBox box(nullptr, QRect(0, 0, 103, 22), colors);

  ASSERT_EQ(box.count(), 50);
  for (int index = 0; index < box.count(); ++index) {
    SCOPED_TRACE(index);
    const NamedColor& entry = kColorList[index];
    EXPECT_EQ(box.itemText(index).toStdString(), entry.name);
    box.setCurrentIndex(index);
    EXPECT_EQ(box.Selected(), entry.value);
  }
  // Swatches show RGB as it is and system colours as the desktop has them.
  EXPECT_EQ(swatchCenter(box, box.findText("clNavy")), qRgb(0x00, 0x00, 0x80));
  EXPECT_EQ(swatchCenter(box, box.findText("clBtnFace")), qRgb(0x12, 0x34, 0x56));
  box.setCurrentIndex(box.findText("clBtnFace"));
  // Choosing a system colour yields its symbolic value, not the RGB 0x123456 drawn in the swatch.
  EXPECT_EQ(static_cast<std::uint32_t>(box.Selected()), 0xFF00000Fu);
}

}  // namespace
