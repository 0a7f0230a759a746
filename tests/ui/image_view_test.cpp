#include "ui/image_view.h"

#include "tests/support/bitmaps.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QRgb expectedRgb(TColor color) { return qRgb(redOf(color), greenOf(color), blueOf(color)); }

// Across tile borders, every pixel lands where it belongs.
TEST(ImageViewTest, PaintsEveryPixelOfAPictureLargerThanATile) {
  TImage view(nullptr, QRect(0, 0, 25, 24), PictureSlot::Sizing::AutoSize);
  const TBitmap bitmap = makeBitmap({300, 270, 24}, [](int x, int y) {
    return static_cast<std::uint32_t>(x * 0x010203 + y * 0x030201) & 0xFFFFFF;
  });
  view.slot().assign(TPicture(bitmap));
  view.pictureChanged();
  ASSERT_EQ(view.size(), QSize(300, 270));

  const QImage shown = view.grab().toImage();
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      ASSERT_EQ(shown.pixel(x, y), expectedRgb(bitmap.pixel(x, y))) << "at " << x << ", " << y;
    }
  }
}

TEST(ImageViewTest, ShowsAnEditedPictureOnceTheCommandHasEnded) {
  TImage view(nullptr, QRect(0, 0, 25, 24), PictureSlot::Sizing::AutoSize);
  view.slot().assign(TPicture(makeRgbBitmap({{clBlack, clBlack}})));
  view.pictureChanged();
  (void)view.grab();

  view.slot().editAccess().setPixel(0, 0, clWhite);
  view.pictureChanged();
  EXPECT_EQ(view.grab().toImage().pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ImageViewTest, CentresAPictureSmallerThanTheView) {
  TImage view(nullptr, QRect(0, 0, 6, 6), PictureSlot::Sizing::Fixed);
  view.slot().assign(TPicture(makeRgbBitmap({{0x0000FF, 0x00FF00}, {0xFF0000, 0xFFFFFF}})));
  view.pictureChanged();
  ASSERT_EQ(view.size(), QSize(6, 6));
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(3, 2), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(2, 3), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(3, 3), qRgb(255, 255, 255));
}

}  // namespace
