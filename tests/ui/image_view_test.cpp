#include "ui/image_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include "picture/metafile_reader.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/image_compare.h"
#include "tests/support/metafile_builder.h"
#include "ui/picture_renderer.h"

namespace {

QRgb expectedRgb(TColor color) { return qRgb(redOf(color), greenOf(color), blueOf(color)); }

// Across tile borders, every pixel lands where it belongs.
TEST(ImageViewTest, PaintsEveryPixelOfAPictureLargerThanATile) {
  Session session;
  TImage view(nullptr, {0, 0}, session.working());
  const TBitmap bitmap = makeBitmap({300, 270, 24}, [](int x, int y) {
    // The products outgrow 24 bits, 299 * 0x010203 alone being 19,749,249 against a limit of
    // 16,777,215, so the mask brings them back to what a pixel can store.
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

// A metafile is drawn tile by tile, never held whole: across the tiles'
// borders the view shows what the whole drawing holds, within the few levels
// that antialiasing may round apart at another offset.
TEST(ImageViewTest, PaintsAMetafileLargerThanATileAsTheWholeDrawing) {
  EmfFile file;
  file.width = 1300;
  file.height = 1100;
  file.records = {emfRecord(42, Fields().i32s({900, 800, 1200, 1090})),  // an ellipse
                  emfRecord(27, Fields().i32s({5, 5})),                  // move to
                  emfRecord(54, Fields().i32s({1290, 1050}))};           // line to
  const TMetafile metafile =
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(file.bytes()));

  Session session;
  TImage view(nullptr, {0, 0}, session.working());
  view.slot().assign(TPicture(metafile));
  view.pictureChanged();
  ASSERT_EQ(view.size(), QSize(1300, 1100));

  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The whole drawing needs the view's own background colour, or each pixel the metafile leaves
  // bare would count as different.
  const QImage whole = renderMetafile(metafile, view.palette().color(QPalette::Window));
  // Two images with nothing drawn would also agree, so this first proves that there is ink at the
  // corner.
  EXPECT_NE(whole.pixel(1024, 1024), whole.pixel(1, 1000));  // the ellipse spans a tile corner
  EXPECT_EQ(pixelsApart(shown, whole, 8), 0);
}

// Clip paths of many curves, combined: the view draws them tile by tile as
// the whole drawing shows them, where they once overflowed the stack.
TEST(ImageViewTest, PaintsAMetafileOfCombinedClipPathsAsTheWholeDrawing) {
  using namespace hostile_metafiles;
  const TMetafile metafile = readMetafile(std::make_shared<const std::vector<std::uint8_t>>(
      clipPathsThenRectangle(1000, 2, 300, kRgnAnd)));
  Session session;
  TImage view(nullptr, {0, 0}, session.working());
  view.slot().assign(TPicture(metafile));
  view.pictureChanged();

  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor face = view.palette().color(QPalette::Window);
  const QImage whole = renderMetafile(metafile, face);
  // The rectangle shows inside the clip and nowhere else.
  int clipped = 0;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) clipped += whole.pixel(x, y) == face.rgb() ? 1 : 0;
  }
  EXPECT_GT(clipped, 1000);
  EXPECT_LT(clipped, 1000 * 1000 - 1000);
  EXPECT_EQ(pixelsApart(shown, whole, 0), 0);
}

TEST(ImageViewTest, ShowsAnEditedPictureOnceTheCommandHasEnded) {
  Session session;
  TImage view(nullptr, {0, 0}, session.working());
  view.slot().assign(TPicture(makeRgbBitmap({{clBlack, clBlack}})));
  view.pictureChanged();
  (void)view.grab();

  // The grab above has already painted the black picture, so a view that went on showing that
  // paint would fail here.
  view.slot().editAccess().setPixel(0, 0, clWhite);
  view.pictureChanged();
  EXPECT_EQ(view.grab().toImage().pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ImageViewTest, CentresAPictureSmallerThanTheView) {
  Session session;
  TImage view(nullptr, {0, 0}, session.snapshot());
  view.slot().assign(TPicture(makeRgbBitmap({{0x0000FF, 0x00FF00}, {0xFF0000, 0xFFFFFF}})));
  view.pictureChanged();
  // Two picture pixels in a view of six leave (6 - 2) / 2 = 2 on each side, so the picture's (0,
  // 0) shows at (2, 2).
  ASSERT_EQ(view.size(), QSize(6, 6));
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(3, 2), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(2, 3), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(3, 3), qRgb(255, 255, 255));
}

}  // namespace
