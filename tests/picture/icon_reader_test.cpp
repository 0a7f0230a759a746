/*
 * Builds icon files in memory and checks which image the reader picks to show, and that a file
 * with a bad directory or no usable image fails to load. The larger image wins, then the one with
 * more bits per pixel, then the earlier one. Damaged images drop out of that choice without
 * failing the file, as long as a sound one is left. Many of the damaged files start as a sound
 * icon that is changed through the builder's fields before its bytes are made.
 */
#include "picture/icon_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/icon_builder.h"
#include "tests/support/load_failure.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using icon_builder::bmpImage;
using icon_builder::damagedPngImage;
using icon_builder::IconFile;
using icon_builder::pngImage;

// The bytes go in through a shared pointer because the icon holds on to the whole file, which the
// first test compares byte for byte.
TIcon read(const Bytes& bytes) { return readIcon(std::make_shared<const Bytes>(bytes)); }

TEST(IconReaderTest, ShowsTheLargestImageThenTheOneWithMostColours) {
  struct Case {
    const char* name;
    std::vector<Bytes> images;
    int shown;
    IconImage::Coding coding;
    // For PNG images the depth counts all channels together: 8 bits a channel at colour type 2,
    // which has three channels, is 24.
    int width, height, bitsPerPixel;
  };
  const Case cases[] = {
      {"one BMP image", {bmpImage(16, 16, 4)}, 0, IconImage::Coding::Bmp, 16, 16, 4},
      {"one PNG image", {pngImage(256, 256)}, 0, IconImage::Coding::Png, 256, 256, 32},
      {"the largest",
       {bmpImage(16, 16, 32), bmpImage(48, 48, 8), bmpImage(32, 32, 32)},
       1,
       IconImage::Coding::Bmp,
       48,
       48,
       8},
      {"a PNG image larger than the BMP ones",
       {bmpImage(32, 32, 32), pngImage(64, 64, 8, 2)},
       1,
       IconImage::Coding::Png,
       64,
       64,
       24},
      {"equal sizes: the most colours",
       {bmpImage(32, 32, 4), bmpImage(32, 32, 24), bmpImage(32, 32, 8)},
       1,
       IconImage::Coding::Bmp,
       32,
       32,
       24},
      {"all equal: the first",
       {bmpImage(24, 24, 8), bmpImage(24, 24, 8)},
       0,
       IconImage::Coding::Bmp,
       24,
       24,
       8},
      {"wider than high", {bmpImage(33, 7, 1)}, 0, IconImage::Coding::Bmp, 33, 7, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    IconFile file;
    file.images = row.images;
    const Bytes bytes = file.bytes();
    const TIcon icon = read(bytes);
    EXPECT_EQ(icon.shown.index, row.shown);
    EXPECT_EQ(icon.shown.coding, row.coding);
    EXPECT_EQ(icon.width, row.width);
    EXPECT_EQ(icon.height, row.height);
    EXPECT_EQ(icon.shown.bitsPerPixel, row.bitsPerPixel);
    EXPECT_EQ(icon.imageCount, static_cast<int>(row.images.size()));
    // The shown index counts directory entries from 0, so it also finds the source image in the
    // row.
    EXPECT_EQ(Bytes(icon.shownBytes().begin(), icon.shownBytes().end()), row.images[row.shown]);
    EXPECT_EQ(*icon.bytes, bytes);
  }
}

TEST(IconReaderTest, PassesOverDamagedImages) {
  IconFile file;
  // Only the fifth image is sound. The others fail in turn by 2 planes, a width of 0, a depth of 3
  // bits, colour type 5, damaged PNG data and a size that runs too far. Four of them are larger
  // than 16 x 16, so picking by size alone would show a wrong one.
  file.images = {bmpImage(64, 64, 32, 2),  pngImage(0, 64),     bmpImage(48, 48, 3),
                 pngImage(128, 128, 8, 5), bmpImage(16, 16, 8), damagedPngImage(32, 32),
                 bmpImage(96, 96, 32)};
  // The last image's size runs past the end of the file.
  file.sizeOverrides = {0, 0, 0, 0, 0, 0, 0};
  // An override replaces the size of its entry, so each one first gets the true size; only the
  // last is then made wrong.
  for (std::size_t index = 0; index < file.images.size(); ++index) {
    file.sizeOverrides[index] = static_cast<std::uint32_t>(file.images[index].size());
  }
  file.sizeOverrides[6] += 1;
  const TIcon icon = read(file.bytes());
  EXPECT_EQ(icon.shown.index, 4);
  EXPECT_EQ(icon.width, 16);
}

TEST(IconReaderTest, DamagedIconsFailWithTheirMessage) {
  const std::string notValid(kIconNotValid);
  // Takes the file by reference, so a change made to it is in place when the bytes are built.
  const auto with = [](auto change) {
    IconFile file;
    file.images = {bmpImage(16, 16, 8)};
    change(file);
    return file.bytes();
  };
  Bytes cutColorRows = with([](IconFile&) {});
  // Directory header, one entry, info header, 256 table entries of 4 bytes and 16 rows of 16 bytes
  // make 1342; one less cuts the last colour byte. The mask that follows is gone too, but a short
  // mask alone would not fail the icon.
  cutColorRows.resize(6 + 16 + 40 + 1024 + 16 * 16 - 1);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"shorter than its directory header", {0, 0, 1, 0, 1}},
      {"reserved field set", with([](IconFile& f) { f.reserved = 1; })},
      {"a cursor", with([](IconFile& f) { f.type = 2; })},
      {"no images", with([](IconFile& f) { f.images.clear(); })},
      {"directory past the end", Bytes{0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 1, 0}},
      {"colour rows cut", cutColorRows},
      {"image past the end", with([](IconFile& f) { f.sizeOverrides = {0xFFFFFFFF}; })},
      {"BMP image with 2 planes", with([](IconFile& f) { f.images = {bmpImage(16, 16, 8, 2)}; })},
      {"BMP image of 0 rows", with([](IconFile& f) { f.images = {bmpImage(16, 0, 8)}; })},
      {"PNG image too large to show",
       with([](IconFile& f) { f.images = {pngImage(100000, 100000)}; })},
      {"PNG image with an unknown colour type",
       with([](IconFile& f) { f.images = {pngImage(16, 16, 8, 7)}; })},
      {"PNG image with a row of no known filter",
       with([](IconFile& f) { f.images = {damagedPngImage(16, 16)}; })},
      {"a BMP file, not an icon", BmpBuilder().bytes()},

      // Directories whose counts, sizes or offsets lie.
      {"65535 images in a short file", Bytes{0, 0, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0}},
      {"an image of 0 bytes", with([](IconFile& f) { f.sizeOverrides = {0}; })},
      {"an offset past the end", with([](IconFile& f) { f.offsetOverrides = {0xFFFFFFFF}; })},
      {"offset and size that wrap 32 bits to the file's start", with([](IconFile& f) {
         // 0xFFFFFF00 + 0x116 is 0x100000016, which 32 bits cut to 22, just where the image data
         // starts. An end computed in 32 bits would therefore seem to lie inside the file.
         f.offsetOverrides = {0xFFFFFF00};
         f.sizeOverrides = {0x100 + 22};
       })},
      {"a BMP image whose colour count lies",
       with([](IconFile& f) { BmpBuilder::set32(f.images[0], 32, 0xFFFFFFFF); })},
      {"a BMP image whose height lies",
       with([](IconFile& f) { BmpBuilder::set32(f.images[0], 8, 0x7FFFFFFE); })},
      {"a PNG image whose header chunk is longer than 13 bytes", with([](IconFile& f) {
         f.images = {pngImage(16, 16)};
         // The chunk length follows the 8-byte signature, high byte first, so byte 11 is its
         // lowest.
         f.images[0][11] = 14;
       })},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(loadFailure(row.bytes, "picture.ico"), notValid);
  }
}

}  // namespace
