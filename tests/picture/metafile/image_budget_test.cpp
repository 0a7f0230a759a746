#include "picture/metafile/image_budget.h"

#include <gtest/gtest.h>

#include "tests/support/metafile_builder.h"

namespace {

// One pixel at each depth; the indexed ones with a table of two colours.
Bytes onePixel(std::uint16_t depth) {
  if (depth <= 8) return packedDib(1, 1, depth, {0x000000, 0xFFFFFF}, {0, 0, 0, 0});
  return packedDib(1, 1, depth, {}, {0x12, 0x34, 0x56, 0x78});
}

std::uint64_t costOf(const Bytes& dib) {
  ImageBudget budget;
  const std::uint64_t before = budget.left();
  EXPECT_TRUE(budget.readPacked(dib));
  return before - budget.left();
}

TEST(ImageBudgetTest, ABitmapPaysForItsPixelsAndTheTablesItsFormatMakes) {
  // 24 bits a pixel decode without tables.
  EXPECT_EQ(costOf(packedDib(3, 2, 24, {}, Bytes(24, 0))), 6u);
  // 16 bits a pixel decode through a table of every value.
  const std::uint64_t sixteen = costOf(onePixel(16));
  EXPECT_GT(sixteen, 0x10000u);
  EXPECT_LT(sixteen, 0x10000u + 0x1000u);
  // The others make tables of a few hundred entries for each channel or
  // colour.
  for (std::uint16_t depth : {1, 4, 8, 32}) {
    SCOPED_TRACE(depth);
    const std::uint64_t cost = costOf(onePixel(depth));
    EXPECT_GT(cost, 256u);
    EXPECT_LT(cost, 0x1000u);
  }
}

TEST(ImageBudgetTest, TinyBitmapsStopBeingDecodedOnceTheirTablesUseItUp) {
  ImageBudget budget(4 * 0x10000);
  int decoded = 0;
  for (int bitmap = 0; bitmap < 100; ++bitmap) decoded += budget.readPacked(onePixel(16)) ? 1 : 0;
  // The fourth is decoded on the little that is left.
  EXPECT_EQ(decoded, 4);
  EXPECT_EQ(budget.left(), 0u);
  EXPECT_FALSE(budget.readPacked(onePixel(24)));
}

TEST(ImageBudgetTest, ABitmapIsDecodedOnlyWhenWhatIsLeftHoldsThePixelsItClaims) {
  ImageBudget budget(100);
  ASSERT_TRUE(budget.readPacked(packedDib(2, 2, 24, {}, Bytes(16, 0))));
  EXPECT_EQ(budget.left(), 96u);
  // Run-length data of a few bytes that claims 10 x 10 pixels.
  Fields claim;
  claim.u32(40).i32(10).i32(10).u16(1).u16(8).u32(1).u32(4).i32(0).i32(0).u32(1).u32(0);
  claim.u32(0).bytes(Bytes{0, 1, 0, 0});
  EXPECT_FALSE(budget.readPacked(claim.data()));
  EXPECT_EQ(budget.left(), 96u);
  // Apart, info and bits are charged the same way.
  const Bytes whole = packedDib(4, 4, 24, {}, Bytes(48, 0));
  const std::span<const std::uint8_t> bytes(whole);
  ASSERT_TRUE(budget.read(bytes.first(40), bytes.subspan(40)));
  EXPECT_EQ(budget.left(), 80u);
  // A header that cannot be read costs nothing.
  EXPECT_FALSE(budget.readPacked(Bytes{40, 0, 0}));
  EXPECT_EQ(budget.left(), 80u);
}

}  // namespace
