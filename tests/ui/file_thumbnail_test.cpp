#include "ui/file_thumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "picture/icon_reader.h"
#include "picture/limits.h"
#include "picture/metafile/drawing_work.h"
#include "picture/metafile_reader.h"
#include "tests/support/bitmaps.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"

namespace {

// A frame of 200 x 100 pixels whose left half a red rectangle fills.
TMetafile halfRedMetafile() {
  EmfFile file;
  file.width = 200;
  file.height = 100;
  file.records = {emfRecord(39, Fields().u32(1).u32(0).u32(0x0000FF).u32(0)),  // red brush 1
                  emfRecord(37, Fields().u32(1)),                              // select it
                  emfRecord(37, Fields().u32(0x80000008)),                     // the null pen
                  emfRecord(43, Fields().i32s({0, 0, 100, 100}))};             // left half
  return readMetafile(std::make_shared<const std::vector<std::uint8_t>>(file.bytes()));
}

// Played at the size asked, smaller or larger than its own, and clear
// where it draws nothing.
TEST(FileThumbnailTest, AMetafileIsDrawnToFitTheSquareInEitherDirection) {
  const TPicture picture(halfRedMetafile());
  struct Case {
    int side;
    QSize size;
  };
  for (const Case row : {Case{50, {50, 25}}, Case{400, {400, 200}}, Case{1, {1, 1}}}) {
    SCOPED_TRACE(row.side);
    const QImage thumbnail = drawFileThumbnail(picture, row.side);
    ASSERT_EQ(thumbnail.size(), row.size);
    EXPECT_EQ(thumbnail.format(), QImage::Format_ARGB32);
    if (row.side == 1) continue;
    EXPECT_EQ(thumbnail.pixel(row.size.width() / 4, row.size.height() / 2), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(thumbnail.pixel(row.size.width() * 3 / 4, row.size.height() / 2)), 0);
  }
}

// Drawn larger, each pixel its drawing work counts costs the scale's square
// more: a costly file is enlarged only as far as the budget it loaded
// within still holds. Here 10 x 10 pixels filled 40000 times over.
TEST(FileThumbnailTest, AMetafileIsEnlargedOnlyWhileItsDrawingStaysWithinTheBudget) {
  EmfFile file;
  file.width = 10;
  file.height = 10;
  file.records.assign(40000, emfRecord(43, Fields().i32s({0, 0, 10, 10})));
  const TMetafile metafile =
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(file.bytes()));
  const double budget = picture_limits::metafile_work::kBudget;
  const double work =
      static_cast<double>(metafileDrawingWork(metafile, static_cast<std::uint64_t>(budget)));
  ASSERT_LT(work, budget / 4);     // loads, and may be drawn twice as large
  ASSERT_GT(work, budget / 2500);  // but not fifty times
  const int largest = static_cast<int>(10 * std::sqrt(budget / work));

  const QImage thumbnail = drawFileThumbnail(TPicture(metafile), 500);
  EXPECT_EQ(thumbnail.size(), QSize(largest, largest));
  EXPECT_EQ(drawFileThumbnail(TPicture(metafile), 15).size(), QSize(15, 15));
}

// 4 x 2 at 32 bits with alpha, bottom row first: the top row's left pair
// is opaque red and transparent, its right pair opaque blue; the bottom
// row repeats it.
std::vector<std::uint8_t> alphaIconImage() {
  Fields rows;
  for (int row = 0; row < 2; ++row) {
    for (std::uint32_t pixel : {0xFFFF0000u, 0x0000FF00u, 0xFF0000FFu, 0xFF0000FFu})
      rows.u32(pixel);
  }
  return icon_builder::bmpImageOf(4, 2, 32, {}, rows.data(), std::vector<std::uint8_t>(8, 0));
}

TEST(FileThumbnailTest, AnIconIsMadeSmallerByAveragingAndKeepsItsTransparency) {
  icon_builder::IconFile file;
  file.images = {alphaIconImage()};
  const TPicture picture(readIcon(std::make_shared<const std::vector<std::uint8_t>>(file.bytes())));
  const QImage halved = drawFileThumbnail(picture, 2);
  ASSERT_EQ(halved.size(), QSize(2, 1));
  EXPECT_EQ(halved.format(), QImage::Format_ARGB32);
  // Red over half its area: the transparent green lends it no colour.
  EXPECT_EQ(halved.pixel(0, 0), qRgba(255, 0, 0, 128));
  EXPECT_EQ(halved.pixel(1, 0), qRgba(0, 0, 255, 255));
  // Never enlarged: a file manager shows a small icon at its own size.
  const QImage kept = drawFileThumbnail(picture, 256);
  ASSERT_EQ(kept.size(), QSize(4, 2));
  EXPECT_EQ(kept.pixel(0, 1), qRgba(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(kept.pixel(1, 1)), 0);
}

TEST(FileThumbnailTest, ABitmapIsSampledAsThePreviewShowsItAndNeverEnlarged) {
  const TBitmap bitmap = makeRgbBitmap({{1, 2, 3, 4}, {5, 6, 7, 8}});
  const QImage thumbnail = drawFileThumbnail(TPicture(bitmap), 2);
  ASSERT_EQ(thumbnail.size(), QSize(2, 1));
  // The pixel at each sample's centre: (1, 1) and (3, 1).
  EXPECT_EQ(thumbnail.pixel(0, 0), qRgb(6, 0, 0));
  EXPECT_EQ(thumbnail.pixel(1, 0), qRgb(8, 0, 0));
  EXPECT_EQ(drawFileThumbnail(TPicture(bitmap), 100).size(), QSize(4, 2));
}

TEST(FileThumbnailTest, APictureWithNoAreaDrawsNothing) {
  EXPECT_TRUE(drawFileThumbnail(TPicture(), 128).isNull());
  EXPECT_TRUE(drawFileThumbnail(TPicture(TMetafile{nullptr, 0, 0, false}), 128).isNull());
}

}  // namespace
