/*
 * Checks how the raster operations of a metafile are reduced to what a canvas can draw. A pen mix
 * becomes a plain colour, a blit without a bitmap becomes a fill or nothing, and a blit with one
 * becomes a blend plus a flag for inverting the source. The later tests pass a BitmapOutput to
 * placeSource, which cuts the source rectangle to the bitmap and finds its place in the
 * destination, and to sourceImage, which makes the pixels.
 */
#include "picture/metafile/raster_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/bitmaps.h"

namespace {

// A TColor keeps red in its lowest byte. The two colours are each other's inverse, which the last
// test needs: inverting the source swaps them.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kCyan = 0xFFFF00;

TEST(RasterOperationsTest, MixesGivePlainColoursOrCopies) {
  struct Case {
    const char* name;
    std::uint32_t mix;
    TColor color;  // of 0x123456
    bool drawsNothing;
  };
  // The inverted pen is 0xFFFFFF - 0x123456 = 0xEDCBA9. Mixes that would need the destination, and
  // unknown numbers, keep the pen's colour. So does R2_NOP, which is why mixDrawsNothing has to be
  // asked as well.
  const std::vector<Case> cases = {
      {"R2_BLACK", 1, 0x000000, false},      {"R2_NOTMERGEPEN", 2, 0x123456, false},
      {"R2_NOTCOPYPEN", 4, 0xEDCBA9, false}, {"R2_XORPEN", 7, 0x123456, false},
      {"R2_NOP", 11, 0x123456, true},        {"R2_COPYPEN", 13, 0x123456, false},
      {"R2_WHITE", 16, 0xFFFFFF, false},     {"unknown", 99, 0x123456, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mixedColor(row.mix, 0x123456), row.color);
    EXPECT_EQ(mixDrawsNothing(row.mix), row.drawsNothing);
  }
}

TEST(RasterOperationsTest, BlitsWithoutABitmapFillOnlyWhatNeedsNoDestination) {
  FillStyle hatch;
  hatch.kind = FillStyle::Kind::Hatch;
  hatch.color = 0x336699;
  struct Case {
    const char* name;
    std::uint32_t operation;
    std::optional<FillStyle> brush;
    std::optional<TColor> filled;
    FillStyle::Kind kind;
  };
  const std::vector<Case> cases = {
      {"BLACKNESS", 0x00000042, hatch, clBlack, FillStyle::Kind::Solid},
      {"WHITENESS", 0x00FF0062, hatch, clWhite, FillStyle::Kind::Solid},
      {"PATCOPY", 0x00F00021, hatch, 0x336699, FillStyle::Kind::Hatch},
      {"PATCOPY with the null brush", 0x00F00021, std::nullopt, std::nullopt, {}},
      {"DSTINVERT", 0x00550009, hatch, std::nullopt, {}},
      {"PATINVERT", 0x005A0049, hatch, std::nullopt, {}},
      {"SRCCOPY", 0x00CC0020, hatch, std::nullopt, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<FillStyle> fill = plainBlitFill(row.operation, row.brush);
    ASSERT_EQ(fill.has_value(), row.filled.has_value());
    // Both sides agree that there is no fill, so there is nothing left to compare.
    if (!fill) continue;
    EXPECT_EQ(fill->color, *row.filled);
    // 0x336699 is the brush's own colour, so that row must hand back the brush with its hatch.
    // Black and white ignore the brush and fill solid.
    EXPECT_EQ(fill->kind,
              *row.filled == 0x336699 ? FillStyle::Kind::Hatch : FillStyle::Kind::Solid);
  }
}

TEST(RasterOperationsTest, SourceOperationsBlendOrInvert) {
  struct Case {
    const char* name;
    std::uint32_t operation;
    ImageBlend blend;
    bool inverts;
  };
  // Inversion is reported apart from the blend: NOTSRCCOPY is a plain copy of an inverted source.
  // Operations without a blend of their own fall back to a copy.
  const std::vector<Case> cases = {
      {"SRCCOPY", 0x00CC0020, ImageBlend::Copy, false},
      {"SRCPAINT", 0x00EE0086, ImageBlend::Or, false},
      {"SRCAND", 0x008800C6, ImageBlend::And, false},
      {"SRCINVERT", 0x00660046, ImageBlend::Xor, false},
      {"NOTSRCCOPY", 0x00330008, ImageBlend::Copy, true},
      {"MERGECOPY, drawn as a copy", 0x00C000CA, ImageBlend::Copy, false},
      {"SRCERASE, drawn as a copy", 0x00440328, ImageBlend::Copy, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const SourceBlend blend = sourceBlend(row.operation);
    EXPECT_EQ(blend.blend, row.blend);
    EXPECT_EQ(blend.invertsSource, row.inverts);
  }
}

// The part of the bitmap that is drawn, in its pixels, with y counted from the top row.
struct SourcePart {
  double x, y, width, height;
};
// Three corners are enough to show mirroring: topRight lies left of topLeft when the image is
// mirrored across.
struct Corners {
  PointF topLeft, topRight, bottomLeft;
};

TEST(RasterOperationsTest, TheSourceInsideTheBitmapLandsWhereItsShareOfTheDestinationLies) {
  // A 4 x 2 bitmap onto a 40 x 20 destination at (10, 20): 10 pixels a column.
  const BoxFrame destination{{10, 20}, {40, 0}, {0, 20}};
  struct Case {
    const char* name;
    double sourceX, sourceY, sourceWidth, sourceHeight;
    // With the flag set, a bottom-up bitmap of 2 rows turns y 0 and height 1 into row 2 - 0 - 1 =
    // 1 from the top. For a top-down bitmap the same numbers mean row 0.
    bool fromBottom;
    RowOrder order;
    std::optional<SourcePart> drawn;
    Corners corners;
  };
  // A source from -2 to 2 spreads 4 columns over 40 pixels; the two columns left of the bitmap are
  // cut off with their 20 pixels, so the image starts at x = 10 + 20 = 30. A source that starts at
  // 4 with width -4 puts column 4 at x = 10 and column 0 at x = 50, so the drawn part is given
  // with positive sizes and the corners change places instead.
  const std::vector<Case> cases = {
      {"whole",
       0,
       0,
       4,
       2,
       false,
       RowOrder::BottomUp,
       SourcePart{0, 0, 4, 2},
       {{10, 20}, {50, 20}, {10, 40}}},
      {"right half, stretched",
       2,
       0,
       2,
       2,
       false,
       RowOrder::BottomUp,
       SourcePart{2, 0, 2, 2},
       {{10, 20}, {50, 20}, {10, 40}}},
      {"half of it left of the bitmap",
       -2,
       0,
       4,
       2,
       false,
       RowOrder::BottomUp,
       SourcePart{0, 0, 2, 2},
       {{30, 20}, {50, 20}, {30, 40}}},
      {"mirrored across",
       4,
       0,
       -4,
       2,
       false,
       RowOrder::BottomUp,
       SourcePart{0, 0, 4, 2},
       {{50, 20}, {10, 20}, {50, 40}}},
      {"mirrored upside down",
       0,
       2,
       4,
       -2,
       false,
       RowOrder::BottomUp,
       SourcePart{0, 0, 4, 2},
       {{10, 40}, {50, 40}, {10, 20}}},
      {"bottom row counted from the bottom",
       0,
       0,
       4,
       1,
       true,
       RowOrder::BottomUp,
       SourcePart{0, 1, 4, 1},
       {{10, 20}, {50, 20}, {10, 40}}},
      {"first row of a top-down bitmap",
       0,
       0,
       4,
       1,
       true,
       RowOrder::TopDown,
       SourcePart{0, 0, 4, 1},
       {{10, 20}, {50, 20}, {10, 40}}},
      {"wholly right of the bitmap", 5, 0, 2, 2, false, RowOrder::BottomUp, std::nullopt, {}},
      {"no width", 0, 0, 0, 2, false, RowOrder::BottomUp, std::nullopt, {}},
      {"height not a number", 0, 0, 4, NAN, false, RowOrder::BottomUp, std::nullopt, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    BitmapShape shape{4, 2};
    shape.rowOrder = row.order;
    BitmapOutput output;
    output.sourceX = row.sourceX;
    output.sourceY = row.sourceY;
    output.sourceWidth = row.sourceWidth;
    output.sourceHeight = row.sourceHeight;
    output.sourceYFromBottom = row.fromBottom;
    // Only the geometry is compared, so every pixel may be 0.
    output.bitmap = makeBitmap(shape, [](int, int) { return 0u; });
    const std::optional<ImagePlacement> placement = placeSource(output, destination);
    ASSERT_EQ(placement.has_value(), row.drawn.has_value());
    if (!placement) continue;
    EXPECT_EQ(placement->sourceX, row.drawn->x);
    EXPECT_EQ(placement->sourceY, row.drawn->y);
    EXPECT_EQ(placement->sourceWidth, row.drawn->width);
    EXPECT_EQ(placement->sourceHeight, row.drawn->height);
    EXPECT_EQ(placement->topLeft, row.corners.topLeft);
    EXPECT_EQ(placement->topRight, row.corners.topRight);
    EXPECT_EQ(placement->bottomLeft, row.corners.bottomLeft);
  }
}

TEST(RasterOperationsTest, OpacityStaysBetweenNoneAndFull) {
  BitmapOutput output;
  // The source needs a size of its own, because placeSource gives no placement for an empty one.
  output.sourceWidth = 1;
  output.sourceHeight = 1;
  output.bitmap = makeRgbBitmap({{kRed}});
  // The first element spells out std::pair since the type of the list is deduced from it; bare
  // braces alone would not give one.
  for (const auto& [given, kept] : {std::pair{1.5, 1.0}, {0.25, 0.25}, {-2.0, 0.0}}) {
    output.opacity = given;
    const std::optional<ImagePlacement> placement = placeSource(output, {{0, 0}, {1, 0}, {0, 1}});
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->opacity, kept);
  }
}

TEST(RasterOperationsTest, TheTransparentColourIsTestedBeforeTheSourceIsInverted) {
  BitmapOutput output;
  output.bitmap = makeRgbBitmap({{kRed, kCyan}});
  output.transparentColor = kCyan;
  // The pixels are red, green, blue, alpha. The transparent pixel keeps its colour and only its
  // alpha becomes 0. Were the test made after inverting, the second call would clear the red
  // pixel, which has turned cyan, and keep the other.
  EXPECT_EQ(sourceImage(output, false).pixels,
            (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 255, 0}));
  // Red turns cyan but stays; cyan turns red and stays clear.
  EXPECT_EQ(sourceImage(output, true).pixels,
            (std::vector<std::uint8_t>{0, 255, 255, 255, 255, 0, 0, 0}));
}

}  // namespace
