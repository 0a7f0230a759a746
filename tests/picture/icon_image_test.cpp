#include "picture/icon_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/icon_reader.h"
#include "tests/support/icon_builder.h"

namespace {

using icon_builder::Bytes;

// A 2 x 2 BMP-coded image with its table, colour rows and mask rows.
Bytes bmpImage(std::uint16_t depth, const std::vector<std::uint32_t>& table, const Bytes& colorRows,
               const Bytes& maskRows) {
  return icon_builder::bmpImageOf(2, 2, depth, table, colorRows, maskRows);
}

constexpr std::uint32_t kRed = 0xFF0000;  // table entries: 0x00RRGGBB
constexpr std::uint32_t kBlue = 0x0000FF;

// Every row of the mask is 4 bytes. The top row's second pixel is masked out.
const Bytes kMask = {0x00, 0, 0, 0, 0x40, 0, 0, 0};

using Rgba = std::vector<std::uint8_t>;
// Top left red, top right transparent, bottom left blue, bottom right red.
const Rgba kRedBlueMasked = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 255};

std::optional<RgbaImage> decode(const Bytes& image) {
  icon_builder::IconFile file;
  file.images = {image};
  return decodeIconImage(readIcon(std::make_shared<const Bytes>(file.bytes())));
}

TEST(IconImageTest, EveryDepthDecodesWithItsMask) {
  // Top row red, blue; bottom row blue, red: in each depth's own coding.
  struct Case {
    const char* name;
    Bytes image;
  };
  const std::vector<Case> cases = {
      {"1 bit", bmpImage(1, {kRed, kBlue}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, kMask)},
      {"4 bits", bmpImage(4, {kRed, kBlue}, {0x10, 0, 0, 0, 0x01, 0, 0, 0}, kMask)},
      {"8 bits", bmpImage(8, {kRed, kBlue}, {1, 0, 0, 0, 0, 1, 0, 0}, kMask)},
      {"16 bits, 5-5-5", bmpImage(16, {}, {0x1F, 0x00, 0x00, 0x7C, 0x00, 0x7C, 0x1F, 0x00}, kMask)},
      {"24 bits",
       bmpImage(24, {}, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, kMask)},
      {"32 bits without alpha",
       bmpImage(32, {}, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, kMask)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<RgbaImage> image = decode(row.image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, kRedBlueMasked);
  }
}

TEST(IconImageTest, AlphaBytesOverruleTheMask) {
  // Bottom: blue at half coverage, red opaque (masked out, shown all the
  // same); top: red opaque, blue clear.
  const Bytes rows = {0xFF, 0, 0, 0x80, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0x00};
  const std::optional<RgbaImage> image =
      decode(bmpImage(32, {}, rows, {0x40, 0, 0, 0, 0x00, 0, 0, 0}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, (Rgba{255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 128, 255, 0, 0, 255}));
}

TEST(IconImageTest, AMaskCutShortLeavesItsPixelsOpaque) {
  // Only the bottom mask row is there.
  const std::optional<RgbaImage> image =
      decode(bmpImage(8, {kRed, kBlue}, {1, 0, 0, 0, 0, 1, 0, 0}, {0x00, 0, 0, 0}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(1, 0)[3], 255);
  EXPECT_EQ(image->at(0, 1)[3], 255);
}

// A PNG-coded image has no mask: its own alpha is its transparency.
TEST(IconImageTest, PngImagesDecodeWithTheirAlpha) {
  PngBuilder png;
  png.width = 2;
  png.height = 2;
  png.rows = {0, 255, 0, 0,   255, 0,   0, 255, 0,  // red, transparent blue
              0, 0,   0, 255, 255, 255, 0, 0,   255};
  EXPECT_EQ(decode(png.bytes())->pixels, kRedBlueMasked);
}

}  // namespace
