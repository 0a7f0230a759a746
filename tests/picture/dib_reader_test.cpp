#include "picture/dib_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/metafile_builder.h"

namespace {

TEST(DibReaderTest, PackedBitmapsSplitAfterTheirMasksAndTable) {
  struct Case {
    const char* name;
    Bytes dib;
    TColor left;
    TColor right;
  };
  Fields core;  // 12-byte header, 3-byte entries, all 2 of them
  core.u32(12)
      .u16(2)
      .u16(1)
      .u16(1)
      .u16(1)
      .bytes(Bytes{0, 0, 0xFF, 0xFF, 0, 0})
      .bytes(Bytes{0x40, 0, 0, 0});
  Fields bitFields;  // 16 bits 5-6-5 after a 40-byte header
  bitFields.u32(40).i32(2).i32(1).u16(1).u16(16).u32(3).u32(4).i32(0).i32(0).u32(0).u32(0);
  bitFields.u32(0xF800).u32(0x07E0).u32(0x001F).u16(0xF800).u16(0x07E0);
  const std::vector<Case> cases = {
      {"core header", core.data(), rgbColor(255, 0, 0), rgbColor(0, 0, 255)},
      {"three colours used of 256",
       packedDib(2, 1, 8, {0x111111, 0x222222, 0x333333}, {2, 0, 0, 0}), 0x333333, 0x111111},
      {"bit fields", bitFields.data(), rgbColor(255, 0, 0), rgbColor(0, 255, 0)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<TBitmap> bitmap = readPackedDib(row.dib);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixel(0, 0), row.left);
    EXPECT_EQ(bitmap->pixel(1, 0), row.right);
  }
}

TEST(DibReaderTest, BitmapsThatCannotBeDrawnGiveNothing) {
  // Run-length data can claim a size its few bytes never fill.
  Fields huge;
  huge.u32(40).i32(30000).i32(30000).u16(1).u16(8).u32(1).u32(4).i32(0).i32(0).u32(1).u32(0);
  huge.u32(0).bytes(Bytes{0, 1, 0, 0});
  EXPECT_FALSE(readPackedDib(huge.data()));
  EXPECT_FALSE(readPackedDib(Bytes{40, 0, 0}));             // cut inside its header
  EXPECT_FALSE(readPackedDib(packedDib(2, 1, 8, {}, {})));  // no bits after the table
  EXPECT_FALSE(readDib(Bytes(40, 0), Bytes(8, 0)));         // a header of zeros
}

// Found by fuzzing the metafile player: an info block whose room after the
// header holds less than one colour entry reads a table of no entries, and
// that empty read must not reach memcpy without a buffer.
TEST(DibReaderTest, RoomForLessThanOneColourEntryReadsNoTable) {
  Fields info;
  info.u32(40).i32(1).i32(1).u16(1).u16(8).u32(0).u32(4).i32(0).i32(0).u32(1).u32(
      0);  // biClrUsed 1
  info.bytes(Bytes{0xFF, 0xFF});
  const std::optional<TBitmap> bitmap = readDib(info.data(), Bytes{0, 0, 0, 0});
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width(), 1);
  EXPECT_EQ(bitmap->height(), 1);
}

TEST(DibReaderTest, PremultipliedAlphaIsDividedOut) {
  const std::optional<TBitmap> bitmap = readPackedDib(packedDib(1, 1, 32, {}, {64, 32, 128, 128}));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(rgbaFromBitmap(*bitmap, AlphaUse::Premultiplied).pixels,
            (std::vector<std::uint8_t>{255, 64, 128, 128}));
  EXPECT_EQ(rgbaFromBitmap(*bitmap, AlphaUse::Straight).pixels,
            (std::vector<std::uint8_t>{128, 32, 64, 128}));
  EXPECT_EQ(rgbaFromBitmap(*bitmap, AlphaUse::Opaque).pixels,
            (std::vector<std::uint8_t>{128, 32, 64, 255}));
}

}  // namespace
