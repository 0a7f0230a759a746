#include "picture/metafile/pixel_region.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

DevicePath box(double left, double top, double right, double bottom) {
  return rectangleFigure({{left, top}, {right - left, 0}, {0, bottom - top}});
}

// The region's pixels, a row a line: '#' inside, '.' outside.
std::vector<std::string> pixelsOf(const PixelRegion& region) {
  std::vector<std::string> rows;
  for (int y = 0; y < region.height(); ++y) {
    std::string row(static_cast<std::size_t>(region.width()), '.');
    for (const PixelSpan& span : region.row(y)) {
      for (int x = span.left; x < span.right; ++x) row[static_cast<std::size_t>(x)] = '#';
    }
    rows.push_back(row);
  }
  return rows;
}

DeviceView device(int width, int height) { return {1, 1, 0, 0, width, height}; }

TEST(PixelRegionTest, AFigureHoldsThePixelsWhoseCentresItEnclosesByItsRule) {
  // Two squares of one figure each, overlapping in the middle column, both
  // drawn the same way round: the overlap is outside by the alternate rule
  // and inside by winding. A square drawn the other way round inside
  // another is a hole by either rule.
  DevicePath overlapping = box(0, 0, 3, 2);
  overlapping.append(box(2, 0, 5, 2));
  DevicePath holed = box(0, 0, 5, 3);
  holed.moveTo({1, 1});
  holed.lineTo({1, 2});
  holed.lineTo({4, 2});
  holed.lineTo({4, 1});
  holed.close();
  struct Case {
    const char* name;
    DevicePath path;
    FillRule rule;
    std::vector<std::string> pixels;
  };
  const std::vector<Case> cases = {
      {"pixel centres from 1.5 to 4.5 and 0.2 to 2.6",
       box(1.5, 0.2, 4.5, 2.6),
       FillRule::Alternate,
       {".###..", ".###..", ".###..", "......"}},
      {"outside the device", box(-9, -9, -1, 9), FillRule::Alternate, {"......", "......"}},
      {"over the device's edges", box(-9, 1, 99, 9), FillRule::Winding, {"......", "######"}},
      {"overlap, alternate", overlapping, FillRule::Alternate, {"##.##.", "##.##."}},
      {"overlap, winding", overlapping, FillRule::Winding, {"#####.", "#####."}},
      {"a hole, winding", holed, FillRule::Winding, {"#####.", "#...#.", "#####."}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const int height = static_cast<int>(row.pixels.size());
    EXPECT_EQ(pixelsOf(PixelRegion::ofFigure(row.path, row.rule, device(6, height))), row.pixels);
  }
}

TEST(PixelRegionTest, StepsCombineRowByRowInEachRegionMode) {
  const ClipStep left{ClipStep::Operation::Intersect, box(0, 0, 4, 1), FillRule::Alternate};
  struct Case {
    ClipStep::Operation operation;
    std::string pixels;
  };
  const std::vector<Case> cases = {
      {ClipStep::Operation::Intersect, "..##.."},
      {ClipStep::Operation::Unite, "######"},
      {ClipStep::Operation::Xor, "##..##"},
      {ClipStep::Operation::Exclude, "##...."},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.pixels);
    const ClipStep steps[] = {left, {row.operation, box(2, 0, 6, 1), FillRule::Alternate}};
    EXPECT_EQ(pixelsOf(clipRegion(steps, device(6, 1))), std::vector<std::string>{row.pixels});
  }
  EXPECT_EQ(pixelsOf(clipRegion({}, device(3, 1))), std::vector<std::string>{"###"});
}

TEST(PixelRegionTest, TheViewPlacesThePictureOnTheDevice) {
  // A region of the picture at half size, moved one pixel right.
  const ClipStep steps[] = {{ClipStep::Operation::Intersect, box(0, 0, 8, 4), FillRule::Winding}};
  EXPECT_EQ(pixelsOf(clipRegion(steps, {0.5, 0.5, 1, 0, 6, 3})),
            (std::vector<std::string>{".####.", ".####.", "......"}));
}

TEST(PixelRegionTest, CurvesAreCutIntoABoundedNumberOfEdges) {
  const auto edges = [](const DevicePath& path) {
    int count = 0;
    forEachEdge(path, device(1, 1), [&count](PointF, PointF) { ++count; });
    return count;
  };
  DevicePath flat;
  flat.moveTo({0, 0});
  flat.cubicTo({1, 0}, {2, 0}, {3, 0});
  EXPECT_EQ(edges(flat), 2);  // the curve, and the edge that closes the figure
  DevicePath wild;
  wild.moveTo({0, 0});
  wild.cubicTo({4e6, -4e6}, {-4e6, 4e6}, {10, 10});
  EXPECT_EQ(edges(wild), kMaxCurveEdges + 1);

  // A circle of radius 50 so cut keeps within half a pixel of its edge: its
  // area, within that of a ring half a pixel wide.
  const PixelRegion disc = PixelRegion::ofFigure(ellipseFigure({{0, 0}, {100, 0}, {0, 100}}),
                                                 FillRule::Winding, device(100, 100));
  double inside = 0;
  for (int y = 0; y < disc.height(); ++y) {
    for (const PixelSpan& span : disc.row(y)) inside += span.right - span.left;
  }
  EXPECT_NEAR(inside, std::numbers::pi * 50 * 50, std::numbers::pi * 100 * 0.5);
}

}  // namespace
