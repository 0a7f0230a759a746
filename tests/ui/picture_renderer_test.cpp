#include "ui/picture_renderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "picture/icon_reader.h"
#include "picture/metafile_reader.h"
#include "picture/picture_file.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/standard_error.h"
#include "ui/image_view.h"

namespace {

QRgb expectedRgb(TColor color) { return qRgb(redOf(color), greenOf(color), blueOf(color)); }

TEST(PictureRendererTest, BitmapRegionShowsEachDepthsPixels) {
  struct Row {
    const char* name;
    BitmapShape shape;
  };
  const std::vector<TColor> table16 = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xABCDEF,
                                       0x808080, 0xFFFFFF, 0x010203, 0x040506, 0x070809, 0x0A0B0C,
                                       0x0D0E0F, 0x101112, 0x131415, 0x161718};
  std::vector<TColor> table256(256);
  for (int index = 0; index < 256; ++index)
    table256[index] = rgbColor(index, 255 - index, index / 2);
  const Row rows[] = {
      {"1 bit", {5, 3, 1, std::nullopt, {0x0000FF, 0xFFFF00}}},
      {"4 bit", {5, 3, 4, std::nullopt, table16}},
      {"8 bit", {5, 3, 8, std::nullopt, table256}},
      {"16 bit 5-5-5", {5, 3, 16}},
      {"16 bit 5-6-5", {5, 3, 16, kMasks565}},
      {"24 bit", {5, 3, 24}},
      {"24 bit top row first", {5, 3, 24, std::nullopt, {}, RowOrder::TopDown}},
      {"32 bit", {5, 3, 32}},
      {"32 bit masks", {5, 3, 32, ColorMasks{0x000003FF, 0x000FFC00, 0x3FF00000}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int bits = row.shape.bitsPerPixel;
    const TBitmap bitmap = makeBitmap(row.shape, [bits](int x, int y) {
      const std::uint32_t value = static_cast<std::uint32_t>(x * 0x9E3779B1u + y * 0x85EBCA77u);
      return bits >= 32 ? value : value & ((1u << bits) - 1);
    });
    const QRect region(1, 1, 3, 2);
    const QImage image = renderBitmapRegion(bitmap, region);
    ASSERT_EQ(image.size(), region.size());
    for (int y = 0; y < region.height(); ++y) {
      for (int x = 0; x < region.width(); ++x) {
        EXPECT_EQ(image.pixel(x, y), expectedRgb(bitmap.pixel(region.left() + x, region.top() + y)))
            << "at " << x << ", " << y;
      }
    }
  }
}

TEST(PictureRendererTest, RgbBytesBecomeQtColorsChannelByChannel) {
  // Stored blue, green, red: 0x33, 0x22, 0x11.
  const TBitmap bitmap = makeBitmap({1, 1, 24}, [](int, int) { return 0x112233u; });
  EXPECT_EQ(renderBitmapRegion(bitmap, QRect(0, 0, 1, 1)).pixel(0, 0), 0xFF112233u);
}

TEST(PictureRendererTest, ThumbnailSamplesPixelCentres) {
  const TBitmap bitmap = makeRgbBitmap({{1, 2, 3, 4}, {5, 6, 7, 8}});
  const QImage thumbnail = renderThumbnail(TPicture(bitmap), QSize(2, 2), Qt::gray);
  ASSERT_EQ(thumbnail.size(), QSize(2, 1));
  EXPECT_EQ(thumbnail.pixel(0, 0), expectedRgb(6));
  EXPECT_EQ(thumbnail.pixel(1, 0), expectedRgb(8));
  // Small pictures are shown as they are, not enlarged.
  EXPECT_EQ(renderThumbnail(TPicture(bitmap), QSize(100, 100), Qt::gray).size(), QSize(4, 2));
}

// 2 x 2, BMP-coded at 32 bits with alpha: top left transparent, the rest
// opaque red.
std::vector<std::uint8_t> bmpCodedImage() {
  // Bottom row first: opaque red twice, then transparent and opaque red.
  Fields colorRows;
  for (std::uint32_t pixel : {0xFFFF0000u, 0xFFFF0000u, 0x00000000u, 0xFFFF0000u}) {
    colorRows.u32(pixel);
  }
  const std::vector<std::uint8_t> maskRows(8, 0);
  return icon_builder::bmpImageOf(2, 2, 32, {}, colorRows.data(), maskRows);
}

// 3 x 3, PNG-coded, opaque blue.
std::vector<std::uint8_t> pngCodedImage() { return icon_builder::filledPngImage(3, 3, 0, 0, 255); }

std::shared_ptr<const std::vector<std::uint8_t>> iconFile(
    const std::vector<std::vector<std::uint8_t>>& images) {
  icon_builder::IconFile file;
  file.images = images;
  return std::make_shared<const std::vector<std::uint8_t>>(file.bytes());
}

TEST(PictureRendererTest, IconShowsItsShownImageOverTheBackground) {
  const TIcon bmpCoded = readIcon(iconFile({bmpCodedImage()}));
  const QImage small = renderPicture(TPicture(bmpCoded), QColor(0x40, 0x50, 0x60));
  ASSERT_EQ(small.size(), QSize(2, 2));
  EXPECT_EQ(small.pixel(0, 0), qRgb(0x40, 0x50, 0x60));  // transparent: background
  EXPECT_EQ(small.pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(small.pixel(1, 1), qRgb(255, 0, 0));

  // The reader shows the larger image, here the PNG-coded one.
  const TIcon both = readIcon(iconFile({bmpCodedImage(), pngCodedImage()}));
  const QImage large = renderPicture(TPicture(both), Qt::white);
  ASSERT_EQ(large.size(), QSize(3, 3));
  EXPECT_EQ(large.pixel(2, 2), qRgb(0, 0, 255));
}

// 3 x 3, PNG-coded, damaged as a file cut and pieced together may be: the
// second row's filter is one the format does not have.
std::vector<std::uint8_t> damagedPngImage() { return icon_builder::damagedPngImage(3, 3, 1); }

// In the window, loading and showing an icon whose largest image is damaged
// shows the next image, as for a damaged BMP-coded image, and no library
// says anything on standard error.
TEST(PictureRendererTest, ADamagedPngImageIsPassedOverWithoutAWord) {
  QTemporaryDir folder;
  const std::string path = QDir(folder.path()).filePath("damaged.ico").toStdString();
  const auto file = iconFile({bmpCodedImage(), damagedPngImage()});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file->data()),
             static_cast<std::streamsize>(file->size()));
  Session session;
  TImage view(nullptr, {0, 0}, session.working());
  QImage shown;
  const std::string said = standardErrorOf([&] {
    view.slot().assign(loadPictureFile(path));
    view.pictureChanged();
    shown = view.grab().toImage();
  });
  EXPECT_EQ(said, "");
  ASSERT_EQ(view.size(), QSize(2, 2));
  EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(PictureRendererTest, MetafileIsDrawnOverTheBackground) {
  // A Windows metafile that fills the rectangle (0, 0, 3, 3) with a red
  // brush and no pen, which covers pixels 0 and 1 of each side:
  // CREATEBRUSHINDIRECT, SELECTOBJECT, CREATEPENINDIRECT (null),
  // SELECTOBJECT, RECTANGLE, end.
  WmfFile file;
  file.objects = 2;
  file.records = {wmfRecord(0x2FC, Fields().u16(0).u32(0x0000FF).u16(0)),
                  wmfRecord(0x12D, Fields().u16(0)),
                  wmfRecord(0x2FA, Fields().u16(5).i16s({0, 0}).u32(0)),
                  wmfRecord(0x12D, Fields().u16(1)), wmfRecord(0x41B, Fields().i16s({3, 3, 0, 0}))};
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(file.bytes());
  const QImage image = renderPicture(TPicture(TMetafile{bytes, 6, 2, false}), Qt::gray);
  ASSERT_EQ(image.size(), QSize(6, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(4, 1), QColor(Qt::gray).rgb());  // not drawn: the background
}

// A preview plays the metafile at the preview's size: the frame it claims,
// here 20000 x 10000 pixels, is never drawn whole.
TEST(PictureRendererTest, MetafileThumbnailIsDrawnAtItsOwnSize) {
  EmfFile file;
  file.width = 20000;
  file.height = 10000;
  file.records = {emfRecord(39, Fields().u32(1).u32(0).u32(0x0000FF).u32(0)),  // red brush 1
                  emfRecord(37, Fields().u32(1)),                              // select it
                  emfRecord(37, Fields().u32(0x80000008)),                     // the null pen
                  emfRecord(43, Fields().i32s({0, 0, 10000, 10000}))};         // left half
  const TMetafile metafile =
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(file.bytes()));
  ASSERT_EQ(metafile.width, 20000);

  const QImage thumbnail = renderThumbnail(TPicture(metafile), QSize(100, 100), Qt::gray);
  ASSERT_EQ(thumbnail.size(), QSize(100, 50));
  EXPECT_EQ(thumbnail.pixel(25, 25), qRgb(255, 0, 0));
  EXPECT_EQ(thumbnail.pixel(75, 25), QColor(Qt::gray).rgb());
}

}  // namespace
