#include "ui/picture_preview.h"

#include <gtest/gtest.h>

#include "picture/picture_file.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_folder.h"

namespace {

// The preview reads the size from the headers and loads only what it can
// draw at once: a picture past the budget shows its size, and its pixels
// are never loaded.
TEST(PicturePreviewTest, DrawsWithinTheBudgetAndShowsTheSizeBeyondIt) {
  TempFolder folder;
  BmpBuilder small;
  small.width = 4;
  small.height = 2;
  small.pixels.assign(16 * 2, 0x80);
  BmpBuilder huge;  // 1,080 bytes claiming 20000 x 15000: the data ends at once
  huge.width = 20000;
  huge.height = 15000;
  huge.bitsPerPixel = 8;
  huge.compression = 1;
  huge.colorTable.assign(256, clWhite);
  huge.pixels = {0, 1};
  BmpBuilder justInside;  // 32 million pixels, their rows cut short
  justInside.width = 8192;
  justInside.height = 4096;
  justInside.bitsPerPixel = 1;
  justInside.colorTable = {clWhite, clBlack};
  BmpBuilder justOutside = justInside;
  justOutside.height = 4097;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    QSize size;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"small", small.bytes(), QSize(4, 2), true},
      {"a few bytes claiming the largest picture", huge.bytes(), QSize(20000, 15000), false},
      {"at the budget", justInside.bytes(), QSize(8192, 4096), true},
      {"a row past it", justOutside.bytes(), QSize(8192, 4097), false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.write("picture.bmp", row.bytes);
    int loads = 0;
    const auto loader = [&](const std::string& name) {
      ++loads;
      return loadPictureFile(name);
    };
    const std::optional<PicturePreview> preview =
        previewPicture(path, QSize(156, 156), Qt::white, loader);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->size, row.size);
    EXPECT_EQ(!preview->thumbnail.isNull(), row.drawn);
    EXPECT_EQ(loads, row.drawn ? 1 : 0);
  }
}

TEST(PicturePreviewTest, AFileThatDoesNotLoadShowsNothing) {
  TempFolder folder;
  const auto loader = [](const std::string& name) { return loadPictureFile(name); };
  for (const std::string& path :
       {folder.write("damaged.bmp", {'B', 'M', 0}), folder.path("missing.bmp"),
        folder.write("picture.gif", {1, 2, 3})}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(previewPicture(path, QSize(156, 156), Qt::white, loader).has_value());
  }
}

}  // namespace
