/*
 * Checks clipping kept as a list of steps, each an operation with an area, and the tracker that
 * decides when the canvas needs that list again. Changes to an area go through the tracker, and
 * handing over returns the steps only if the area differs from the one the canvas last received.
 * The tests therefore hand an area over first to bring both level, then make a change and look at
 * the next result. Region modes and region rectangles, the inputs from which steps can be made,
 * are checked on their own.
 */
#include "picture/metafile/clipping.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/limits.h"
#include "tests/support/path_shape.h"

namespace {

// Turns two corners into an origin and two side vectors: 10, 10, 50, 50 becomes the point (10, 10)
// with sides (40, 0) and (0, 40).
ClipStep step(ClipStep::Operation operation, double left, double top, double right, double bottom) {
  return {operation, rectangleFigure({{left, top}, {right - left, 0}, {0, bottom - top}}),
          FillRule::Alternate};
}
ClipStep intersect(double left, double top, double right, double bottom) {
  return step(ClipStep::Operation::Intersect, left, top, right, bottom);
}

TEST(ClippingTest, RegionModesNameTheirOperation) {
  struct Case {
    std::uint32_t mode;
    std::optional<ClipStep::Operation> operation;
    // Set for RGN_COPY alone: dropping the earlier steps and intersecting the unclipped canvas
    // with the region leaves just the region.
    bool replaces;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, false},
      {1, ClipStep::Operation::Intersect, false},  // RGN_AND
      {2, ClipStep::Operation::Unite, false},      // RGN_OR
      {3, ClipStep::Operation::Xor, false},        // RGN_XOR
      {4, ClipStep::Operation::Exclude, false},    // RGN_DIFF
      {5, ClipStep::Operation::Intersect, true},   // RGN_COPY
      {6, std::nullopt, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.mode);
    const std::optional<RegionMode> mode = regionMode(row.mode);
    ASSERT_EQ(mode.has_value(), row.operation.has_value());
    if (!mode) continue;
    EXPECT_EQ(mode->operation, *row.operation);
    EXPECT_EQ(mode->replaces, row.replaces);
  }
}

TEST(ClippingTest, AnAreaIsHandedOverOnlyWhenItDiffersFromTheCanvassOwn) {
  ClipTracker tracker;
  ClipArea area;
  EXPECT_FALSE(tracker.handOver(area));  // the canvas starts without clipping

  tracker.combine(area, intersect(10, 10, 50, 50), false);
  const auto first = tracker.handOver(area);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 1u);
  EXPECT_FALSE(tracker.handOver(area));

  // Saving, changing and restoring: the saved area differs from the
  // canvas's and goes over again, steps and all.
  const ClipArea saved = area;
  tracker.combine(area, step(ClipStep::Operation::Exclude, 20, 20, 30, 30), false);
  ASSERT_TRUE(tracker.handOver(area));
  // Assigning an area carries its identity along with its steps, which is how a restored area can
  // be told from the one on the canvas.
  area = saved;
  const auto restored = tracker.handOver(area);
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->size(), 1u);
  EXPECT_EQ(boundsOf((*restored)[0].area).right, 50);

  // Restoring the area the canvas holds hands nothing over.
  const ClipArea same = area;
  area = same;
  EXPECT_FALSE(tracker.handOver(area));

  // An equal area made by other changes still counts as new.
  ClipArea other;
  // The steps match those of the first area, but areas are told apart by the changes that made
  // them, not by comparing shapes.
  tracker.combine(other, intersect(10, 10, 50, 50), false);
  EXPECT_TRUE(tracker.handOver(other));
}

TEST(ClippingTest, StepsPastTheCapAreLeftOutAndCopyStartsAfresh) {
  ClipTracker tracker;
  ClipArea area;
  for (std::uint64_t made = 0; made < picture_limits::kMaxClipSteps; ++made)
    tracker.combine(area, intersect(0, 0, 100 - made, 100), false);
  // Handing over the full list first means that the next result depends on the refused step alone.
  ASSERT_TRUE(tracker.handOver(area));
  tracker.combine(area, intersect(0, 0, 1, 1), false);
  EXPECT_EQ(area.steps.size(), picture_limits::kMaxClipSteps);
  EXPECT_FALSE(tracker.handOver(area));  // unchanged

  // Replacing empties the list before the step is added, so it works even at the cap.
  tracker.combine(area, intersect(5, 5, 6, 6), true);
  ASSERT_EQ(area.steps.size(), 1u);
  EXPECT_EQ(boundsOf(area.steps[0].area).left, 5);
  EXPECT_TRUE(tracker.handOver(area));

  tracker.clear(area);
  const auto cleared = tracker.handOver(area);
  // An empty list is still a result: it tells the canvas to drop its clipping, while no result
  // means nothing has changed.
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->empty());
}

TEST(ClippingTest, OffsetMovesEveryStepWithinReach) {
  ClipTracker tracker;
  ClipArea area;
  tracker.offset(area, {5, 5});  // nothing to move
  EXPECT_FALSE(tracker.handOver(area));

  tracker.combine(area, intersect(10, 10, 50, 50), false);
  tracker.combine(area, step(ClipStep::Operation::Unite, 60, 60, 70, 70), false);
  // The result is dropped on purpose; the call only brings the canvas level, so that the next
  // handover is due to the offset.
  tracker.handOver(area);
  tracker.offset(area, {-10, 5});
  ASSERT_TRUE(tracker.handOver(area));
  const PathBounds first = boundsOf(area.steps[0].area);
  const PathBounds second = boundsOf(area.steps[1].area);
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.top, 15);
  EXPECT_EQ(second.right, 60);
  EXPECT_EQ(second.bottom, 75);

  // A move out of reach or by NaN is refused whole: the steps stay put and the area does not count
  // as changed. NaN fails every ordered comparison, so a plain "too large" test would let it
  // through.
  for (PointF far : {PointF{picture_limits::kMaxDeviceCoordinate * 2, 0}, PointF{0, NAN}}) {
    tracker.offset(area, far);
    EXPECT_FALSE(tracker.handOver(area));
    EXPECT_EQ(boundsOf(area.steps[0].area).left, 0);
  }
}

TEST(ClippingTest, RegionRectanglesLandWhereThePlaybackPutsTheReferenceDevice) {
  const std::vector<Box> rectangles = {{0, 0, 10, 20}, {10, 0, 30, 5}};
  // The reference device at half size, moved 4 pixels right.
  const Transform playback = Transform::scaling(0.5, 0.5).then(Transform::translation(4, 0));
  const std::optional<DevicePath> area = regionArea(rectangles, playback);
  ASSERT_TRUE(area);
  // Each rectangle becomes a closed figure of its own. The right edge is 30 * 0.5 + 4 = 19, scaled
  // before it is moved.
  EXPECT_EQ(verbsOf(*area), "MLLLZMLLLZ");
  const PathBounds bounds = boundsOf(*area);
  EXPECT_EQ(bounds.left, 4);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right, 19);
  EXPECT_EQ(bounds.bottom, 10);

  // One rectangle out of reach voids the whole region, even though the first is fine.
  const std::vector<Box> far = {{0, 0, 10, 10}, {0, 0, 1e30, 10}};
  EXPECT_FALSE(regionArea(far, Transform{}));
}

}  // namespace
