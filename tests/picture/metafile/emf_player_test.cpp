/*
 * Plays small enhanced metafiles, built record by record, onto a canvas that records the calls it
 * gets, and compares those calls with what the records ask for. The helpers at the top and between
 * the tests lay out single records byte for byte; play wraps them into a file and runs the player
 * over it. The tests then pick fills, strokes, texts, images or clips out of the recording, in the
 * order they were made. Records act on the state left by those before them, so the order within
 * each list is part of the test. The last tests feed damaged and extreme records.
 */
#include "picture/metafile/emf_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/metafile_builder.h"
#include "tests/support/recording_canvas.h"

namespace {

// Record types used below.
enum : std::uint32_t {
  // These are the record type numbers of the EMF format. The enum is unscoped with a fixed 32-bit
  // type, so its values pass as record types without a cast.
  kPolyBezier16 = 85,
  kPolygon = 3,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyPolygon16 = 91,
  kPolyBezierTo16 = 88,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kSetPixelV = 15,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kOffsetClipRgn = 26,
  kMoveToEx = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kLineTo = 54,
  kSetArcDirection = 57,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kStrokeAndFillPath = 63,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kExtCreatePen = 95,
};

// The high bit marks an index as a stock object of the system rather than an entry in the file's
// own object table; the low bits then say which one, 5 for the null brush and 8 for the null pen.
constexpr std::uint32_t kStock = 0x80000000;
constexpr std::uint32_t kNullBrush = kStock | 5;
constexpr std::uint32_t kNullPen = kStock | 8;

// The frame and the picture get the same size, so without mapping records one logical unit is one
// pixel and coordinates can be compared as written. The bytes are gone when this returns, so a
// recording must not point into them.
RecordingCanvas play(const std::vector<Bytes>& records, int width = 96, int height = 96) {
  EmfFile file;
  file.width = width;
  file.height = height;
  file.records = records;
  const Bytes bytes = file.bytes();
  RecordingCanvas canvas;
  playEnhancedMetafile(bytes, width, height, canvas);
  return canvas;
}

// Fits the records whose whole content is a rectangle: rectangles, ellipses and the two clip
// rectangles.
Bytes box(std::uint32_t type, int left, int top, int right, int bottom) {
  return emfRecord(type, Fields().i32s({left, top, right, bottom}));
}
Bytes rectangle(int left, int top, int right, int bottom) {
  return box(kRectangle, left, top, right, bottom);
}
// Takes an index of the file's own table, as given to pen, brush or font, or one of the stock
// values above.
Bytes select(std::uint32_t index) { return emfRecord(kSelectObject, Fields().u32(index)); }
Bytes value(std::uint32_t type, std::uint32_t field) {
  return emfRecord(type, Fields().u32(field));
}
// Bounds, count, 16-bit points.
Bytes points16(std::uint32_t type, std::initializer_list<std::int32_t> coordinates) {
  // The bounds are left at zero and the figures are still expected, so a player that culled by
  // them would fail. The count is half the number of coordinates, which therefore have to come in
  // pairs.
  return emfRecord(type, Fields()
                             .i32s({0, 0, 0, 0})
                             .u32(static_cast<std::uint32_t>(coordinates.size() / 2))
                             .i16s(coordinates));
}
// A pen's width is stored as a point of which the y is not used, hence the 0 after it. Colours are
// 0x00BBGGRR, so 0x0000FF is red.
Bytes pen(std::uint32_t index, std::uint32_t style, int width, std::uint32_t color) {
  return emfRecord(kCreatePen, Fields().u32(index).u32(style).i32(width).i32(0).u32(color));
}
// The hatch number has a meaning only with style 2, the hatched brush; style 0 is solid.
Bytes brush(std::uint32_t index, std::uint32_t style, std::uint32_t color,
            std::uint32_t hatch = 0) {
  return emfRecord(kCreateBrushIndirect, Fields().u32(index).u32(style).u32(color).u32(hatch));
}

// The tolerance absorbs rounding in the mapping. Bounds do not show the order of points or the
// direction of a figure, so tests that depend on these look at the verbs or at single points too.
void expectBounds(const DevicePath& path, double left, double top, double right, double bottom) {
  const PathBounds bounds = boundsOf(path);
  EXPECT_NEAR(bounds.left, left, 1e-6);
  EXPECT_NEAR(bounds.top, top, 1e-6);
  EXPECT_NEAR(bounds.right, right, 1e-6);
  EXPECT_NEAR(bounds.bottom, bottom, 1e-6);
}

TEST(EmfPlayerTest, FiguresLandWhereTheirRecordsSay) {
  struct Case {
    const char* name;
    Bytes record;
    std::string fillVerbs;  // "" when nothing is filled
    std::string strokeVerbs;
    double left, top, right,
        bottom;  // of the filled figure, or the stroke before its half-pixel shift
  };
  // In the arc, chord and pie records the box is followed by a start and an end point. With the
  // centre at (30, 40), the start (50, 40) lies to the right and the end (30, 20) above. A chord
  // closes straight back to its start; a pie begins at the centre, which gives the L before its
  // curve.
  const std::vector<Case> cases = {
      {"rectangle", rectangle(10, 20, 50, 60), "MLLLZ", "MLLLZ", 10, 20, 50, 60},
      {"rectangle with its corners swapped", rectangle(50, 60, 10, 20), "MLLLZ", "MLLLZ", 10, 20,
       50, 60},
      {"ellipse", box(kEllipse, 10, 20, 50, 60), "MCCCCZ", "MCCCCZ", 10, 20, 50, 60},
      {"rounded rectangle", emfRecord(kRoundRect, Fields().i32s({10, 20, 50, 60, 8, 8})),
       "MLCLCLCLCZ", "MLCLCLCLCZ", 10, 20, 50, 60},
      {"polygon, 32-bit points",
       emfRecord(kPolygon, Fields().i32s({0, 0, 0, 0}).u32(3).i32s({5, 5, 40, 5, 20, 30})), "MLLZ",
       "MLLZ", 5, 5, 40, 30},
      {"polygon, 16-bit points", points16(kPolygon16, {5, 5, 40, 5, 20, 30}), "MLLZ", "MLLZ", 5, 5,
       40, 30},
      {"polyline", points16(kPolyline16, {5, 5, 40, 5, 20, 30}), "", "MLL", 5, 5, 40, 30},
      {"two polygons in one",
       emfRecord(kPolyPolygon16, Fields()
                                     .i32s({0, 0, 0, 0})
                                     .u32(2)
                                     .u32(6)
                                     .u32(3)
                                     .u32(3)
                                     .i16s({0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 20, 30})),
       "MLLZMLLZ", "MLLZMLLZ", 0, 0, 30, 30},
      {"curve", points16(kPolyBezier16, {0, 0, 10, 0, 20, 10, 20, 20}), "", "MC", 0, 0, 20, 20},
      // From the right end to the top end of a 40 x 40 circle, turning
      // counterclockwise: its upper right quarter.
      {"arc", emfRecord(kArc, Fields().i32s({10, 20, 50, 60, 50, 40, 30, 20})), "", "MC", 30, 20,
       50, 40},
      {"chord", emfRecord(kChord, Fields().i32s({10, 20, 50, 60, 50, 40, 30, 20})), "MCZ", "MCZ",
       30, 20, 50, 40},
      {"pie", emfRecord(kPie, Fields().i32s({10, 20, 50, 60, 50, 40, 30, 20})), "MLCZ", "MLCZ", 30,
       20, 50, 40},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const RecordingCanvas canvas = play({row.record});
    const auto fills = canvas.all<RecordingCanvas::Fill>();
    const auto strokes = canvas.all<RecordingCanvas::Stroke>();
    // Exactly one stroke is expected for each figure, also for the two polygons, which have to
    // arrive as one path. ASSERT stops here because the lines below index the result.
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(verbsOf(strokes[0].path), row.strokeVerbs);
    // Lines run through the middle of pixels.
    expectBounds(strokes[0].path, row.left + 0.5, row.top + 0.5, row.right + 0.5, row.bottom + 0.5);
    // Polylines, curves and arcs are open figures: the brush must not touch them even though one
    // is selected by default.
    if (row.fillVerbs.empty()) {
      EXPECT_TRUE(fills.empty());
    } else {
      ASSERT_EQ(fills.size(), 1u);
      EXPECT_EQ(verbsOf(fills[0].path), row.fillVerbs);
      expectBounds(fills[0].path, row.left, row.top, row.right, row.bottom);
      EXPECT_EQ(fills[0].style.kind, FillStyle::Kind::Solid);
      EXPECT_EQ(fills[0].style.color, clWhite);  // the default brush
    }
    EXPECT_EQ(strokes[0].style.color, clBlack);  // the default pen, one pixel wide
    EXPECT_EQ(strokes[0].style.width, 0);
  }
}

// Records store the call's parameters in the call's order: each lands where
// the call puts it.
TEST(EmfPlayerTest, ParametersInTheCallsOrderReachTheCall) {
  // Anisotropic, 100 window units onto 100 viewport units.
  const auto scaled = [](std::uint32_t type, std::initializer_list<std::int32_t> scale) {
    // Both extents start at 100, a scale of 1, so the shift of the rectangle comes from the
    // scaling record alone. The extents must be set before that record, which multiplies what it
    // finds.
    return std::vector<Bytes>{value(kSetMapMode, 8),
                              emfRecord(kSetWindowExtEx, Fields().i32s({100, 100})),
                              emfRecord(kSetViewportExtEx, Fields().i32s({100, 100})),
                              emfRecord(type, Fields().i32s(scale)), rectangle(10, 10, 20, 20)};
  };
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    // The first fill: its colour and its first two points.
    TColor color;
    PointF first;
    PointF second;
  };
  // The numbers differ enough to expose a wrong order. Viewport x becomes 100 * 1 / 2 = 50, so 10
  // lands on 5, and y becomes 300, so 10 lands on 30; taking {1, 2, 3, 1} as both numerators and
  // then both denominators would scale by 1/3 and 2 instead. A larger window shrinks the drawing:
  // 10 * 100 / 25 = 40, but 10 * 100 / 200 = 5.
  const std::vector<Case> cases = {
      {"set pixel: x, y, colour",
       {emfRecord(kSetPixelV, Fields().i32s({3, 7}).u32(0x0000FF))},
       0x0000FF,
       {3, 7},
       {4, 7}},
      // The corners' ellipse is 20 wide, half the box, and 8 high: the top
      // edge runs straight from a quarter of the box to three quarters.
      {"round rectangle: left, top, right, bottom, corner width, corner height",
       {emfRecord(kRoundRect, Fields().i32s({10, 20, 50, 60, 20, 8}))},
       clWhite,
       {20, 20},
       {40, 20}},
      // The viewport becomes 50 wide and 300 high.
      {"viewport scale: x numerator, x denominator, y numerator, y denominator",
       scaled(kScaleViewportExtEx, {1, 2, 3, 1}),
       clWhite,
       {5, 30},
       {10, 30}},
      // The window becomes 25 wide and 200 high.
      {"window scale: the same order",
       scaled(kScaleWindowExtEx, {1, 4, 2, 1}),
       clWhite,
       {40, 5},
       {80, 5}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto fills = play(row.records).all<RecordingCanvas::Fill>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].style.color, row.color);
    // The path must have two points before the comparisons below may index them.
    ASSERT_GE(fills[0].path.points().size(), 2u);
    EXPECT_EQ(fills[0].path.points()[0], row.first);
    EXPECT_EQ(fills[0].path.points()[1], row.second);
  }

  // The clipping area moved by an offset: x, y.
  const auto clips = play({box(kIntersectClipRect, 10, 20, 50, 60),
                           emfRecord(kOffsetClipRgn, Fields().i32s({3, 5}))})
                         .all<RecordingCanvas::Clip>();
  // Each change of the clip is reported with the full list of steps. The offset moves the step
  // already there, 10 + 3 and 20 + 5, and adds none of its own, so the second report still holds
  // one step.
  ASSERT_EQ(clips.size(), 2u);
  ASSERT_EQ(clips[1].steps.size(), 1u);
  EXPECT_EQ(clips[1].steps[0].operation, ClipStep::Operation::Intersect);
  expectBounds(clips[1].steps[0].area, 13, 25, 53, 65);
}

TEST(EmfPlayerTest, ArcsTurnCounterclockwiseUnlessToldOtherwise) {
  const Bytes arc = emfRecord(kArc, Fields().i32s({10, 20, 50, 60, 50, 40, 30, 20}));
  // The end point (90, 40) lies outside the ellipse, but on the same ray from the centre (30, 40)
  // as the start. Only the directions of the two points count, not their distances.
  const Bytes fullTurn = emfRecord(kArc, Fields().i32s({10, 20, 50, 60, 50, 40, 90, 40}));
  // Direction 2 is clockwise. It has to be set before the arc, since it applies to the figures
  // that follow.
  const RecordingCanvas clockwise = play({value(kSetArcDirection, 2), arc});
  const auto strokes = clockwise.all<RecordingCanvas::Stroke>();
  ASSERT_EQ(strokes.size(), 1u);
  // Three quarters, from the right end down, left and up to the top end.
  EXPECT_EQ(verbsOf(strokes[0].path), "MCCC");
  // Three quarters of the turn touch all four sides of the box, here with the half pixel that
  // strokes are shifted by.
  expectBounds(strokes[0].path, 10.5, 20.5, 50.5, 60.5);
  // Start and end on the same ray: the whole ellipse.
  const auto whole = play({fullTurn}).all<RecordingCanvas::Stroke>();
  ASSERT_EQ(whole.size(), 1u);
  // A sweep of zero is taken as a full turn, four quarter curves, and the outline stays open: no
  // Z.
  EXPECT_EQ(verbsOf(whole[0].path), "MCCCC");
}

TEST(EmfPlayerTest, PensBrushesAndTheirDeletionGoThroughTheObjectTable) {
  const RecordingCanvas canvas = play({
      pen(1, 0, 3, 0x0000FF),    // solid red, 3 units wide
      brush(2, 2, 0xFF0000, 4),  // blue cross hatch
      select(1),
      select(2),
      rectangle(0, 0, 10, 10),
      value(kSetBkMode, 1),     // transparent: no colour between the hatch lines
      value(kDeleteObject, 1),  // still selected: still drawn with
      rectangle(0, 0, 10, 10),
      select(7),  // never made: nothing changes
      select(kNullPen),
      rectangle(0, 0, 10, 10),
      select(kNullBrush),
      pen(3, 1, 0, 0x00FF00),
      select(3),
      rectangle(0, 0, 10, 10),
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  const auto strokes = canvas.all<RecordingCanvas::Stroke>();
  // Four rectangles give three of each: the third is drawn with the null pen and is filled only,
  // the fourth with the null brush and is stroked only. The indexes below count drawn calls, so
  // strokes[2] belongs to the fourth rectangle.
  ASSERT_EQ(fills.size(), 3u);
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(fills[0].style.kind, FillStyle::Kind::Hatch);
  EXPECT_EQ(fills[0].style.hatch, FillStyle::Hatch::Cross);
  EXPECT_EQ(fills[0].style.color, 0xFF0000);
  // The background mode starts as opaque, so the gaps of the hatch take the background colour,
  // white by default.
  EXPECT_EQ(fills[0].style.hatchBackground, clWhite);
  EXPECT_EQ(fills[1].style.hatchBackground, std::nullopt);
  EXPECT_EQ(strokes[0].style.color, 0x0000FF);
  EXPECT_EQ(strokes[0].style.width, 3);
  // A pen made by the plain pen record has round ends, which its style here does not spell out.
  EXPECT_EQ(strokes[0].style.cap, StrokeStyle::Cap::Round);
  // The pen's table entry was deleted before this rectangle, so the selection has to keep the pen
  // alive by itself.
  EXPECT_EQ(strokes[1].style.color, 0x0000FF);
  // The null pen drew nothing; the dashed one-pixel pen keeps its dashes.
  EXPECT_EQ(strokes[2].style.color, 0x00FF00);
  EXPECT_EQ(strokes[2].style.dash, StrokeStyle::Dash::Dash);
}

TEST(EmfPlayerTest, ExtendedPensChooseEndsJoinsAndDashes) {
  // PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT | PS_DASH, 6 units wide.
  const std::uint32_t style = 0x10000 | 0x2000 | 0x200 | 1;
  // After the table index come four zeros, the offsets and sizes of a pattern bitmap that this pen
  // does not have. Then follow style, width, brush style, colour, hatch and the number of custom
  // dash lengths.
  const Bytes created = emfRecord(
      kExtCreatePen,
      Fields().u32(1).u32(0).u32(0).u32(0).u32(0).u32(style).u32(6).u32(0).u32(0x123456).u32(0).u32(
          0));
  const auto strokes = play({created, select(1), points16(kPolyline16, {0, 0, 10, 0})})
                           .all<RecordingCanvas::Stroke>();
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].style.width, 6);
  EXPECT_EQ(strokes[0].style.cap, StrokeStyle::Cap::Flat);
  EXPECT_EQ(strokes[0].style.join, StrokeStyle::Join::Miter);
  EXPECT_EQ(strokes[0].style.dash, StrokeStyle::Dash::Dash);
  EXPECT_EQ(strokes[0].style.color, 0x123456);
}

TEST(EmfPlayerTest, RestoringBringsBackTheStateSaved) {
  // Negative numbers count back from the latest saved state, positive ones up from the first.
  // Restoring a state also drops it and those saved after it: Restore(1) goes back to brush 1 past
  // the state with brush 2, leaving the stack empty, so the last Restore(-1) finds nothing.
  const RecordingCanvas canvas = play({
      brush(1, 0, 0x000001), brush(2, 0, 0x000002), brush(3, 0, 0x000003), select(1),
      emfRecord(kSaveDc),             // saved: brush 1
      select(2), emfRecord(kSaveDc),  // saved: brush 2
      select(3), rectangle(0, 0, 5, 5), emfRecord(kRestoreDc, Fields().i32(-1)),
      rectangle(0, 0, 5, 5),  // brush 2
      emfRecord(kSaveDc), select(3), emfRecord(kRestoreDc, Fields().i32(1)),
      rectangle(0, 0, 5, 5),                                           // the first saved: brush 1
      emfRecord(kRestoreDc, Fields().i32(-1)), rectangle(0, 0, 5, 5),  // nothing left: unchanged
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].style.color, 3);
  // The state with brush 2 was the latest of two, so -1 must not reach the first.
  EXPECT_EQ(fills[1].style.color, 2);
  EXPECT_EQ(fills[2].style.color, 1);
  EXPECT_EQ(fills[3].style.color, 1);
}

TEST(EmfPlayerTest, MappingModesWindowsAndViewportsPlaceLogicalUnits) {
  struct Case {
    const char* name;
    std::vector<Bytes> setup;
    double left, top, right, bottom;  // where rectangle(0, 0, 100, 100) lands
  };
  // A point lands on (logical - window origin) * viewport extent / window extent + viewport
  // origin. Anisotropic: 100 * 100 / 200 = 50 and 100 * 100 / 400 = 25; isotropic takes the
  // smaller scale, 1/4, for both. In high metric 100 units are 1 mm, 96 / 25.4 or about 3.78
  // pixels; a twip is 1/1440 inch, so 15 of them make a pixel. With y up the rectangle lies above
  // the origin, hence the negative tops.
  const std::vector<Case> cases = {
      {"text mode: units are pixels", {}, 0, 0, 100, 100},
      {"extents count for nothing in the text mode",
       {emfRecord(kSetWindowExtEx, Fields().i32s({200, 200})),
        emfRecord(kSetViewportExtEx, Fields().i32s({100, 100}))},
       0,
       0,
       100,
       100},
      {"window origin", {emfRecord(kSetWindowOrgEx, Fields().i32s({50, 25}))}, -50, -25, 50, 75},
      {"viewport origin",
       {emfRecord(kSetViewportOrgEx, Fields().i32s({50, 25}))},
       50,
       25,
       150,
       125},
      {"anisotropic: window 200 x 400 onto viewport 100 x 100",
       {value(kSetMapMode, 8), emfRecord(kSetWindowExtEx, Fields().i32s({200, 400})),
        emfRecord(kSetViewportExtEx, Fields().i32s({100, 100}))},
       0,
       0,
       50,
       25},
      {"isotropic: the smaller scale on both axes",
       {value(kSetMapMode, 7), emfRecord(kSetWindowExtEx, Fields().i32s({200, 400})),
        emfRecord(kSetViewportExtEx, Fields().i32s({100, 100}))},
       0,
       0,
       25,
       25},
      // 0.01 mm at 96 pixels per inch, y up.
      {"high metric", {value(kSetMapMode, 3)}, 0, -100 * 96 / 2540.0, 100 * 96 / 2540.0, 0},
      {"twips", {value(kSetMapMode, 6)}, 0, -100 / 15.0, 100 / 15.0, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<Bytes> records = row.setup;
    // The figure goes last, because the mapping applies to records played after it is set.
    records.push_back(rectangle(0, 0, 100, 100));
    const auto fills = play(records).all<RecordingCanvas::Fill>();
    ASSERT_EQ(fills.size(), 1u);
    expectBounds(fills[0].path, row.left, row.top, row.right, row.bottom);
  }
}

// A point goes to x * m11 + y * m21 + dx and x * m12 + y * m22 + dy. The fields are returned, not
// a finished record, so that the modifying record can append its mode.
Fields transform(float m11, float m12, float m21, float m22, float dx, float dy) {
  Fields fields;
  fields.f32(m11).f32(m12).f32(m21).f32(m22).f32(dx).f32(dy);
  return fields;
}

TEST(EmfPlayerTest, WorldTransformsMoveTurnAndScaleTheDrawing) {
  const RecordingCanvas canvas = play({
      emfRecord(kSetWorldTransform, transform(2, 0, 0, 2, 0, 0)),
      rectangle(1, 1, 5, 5),
      // Left multiply: the translation first, then the scaling.
      emfRecord(kModifyWorldTransform, transform(1, 0, 0, 1, 10, 0).u32(2)),
      rectangle(1, 1, 5, 5),
      // A quarter turn: x runs down, y runs left.
      emfRecord(kModifyWorldTransform, transform(0, 1, -1, 0, 50, 0).u32(4)),
      rectangle(0, 0, 10, 20),
      emfRecord(kModifyWorldTransform, transform(0, 0, 0, 0, 0, 0).u32(1)),
      rectangle(1, 1, 5, 5),
      // Not invertible: refused, the identity stays.
      emfRecord(kSetWorldTransform, transform(0, 0, 0, 0, 0, 0)),
      rectangle(1, 1, 5, 5),
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 5u);
  // Translation before scaling gives (1 + 10) * 2 = 22 for the second rectangle's left side; the
  // other order would give 1 * 2 + 10 = 12.
  expectBounds(fills[0].path, 2, 2, 10, 10);
  expectBounds(fills[1].path, 22, 2, 30, 10);
  // Mode 4 replaces the transform, so nothing of the scaling is left. A point goes to (50 - y, x):
  // y from 0 to 20 becomes x from 50 down to 30.
  expectBounds(fills[2].path, 30, 0, 50, 10);
  EXPECT_EQ(fills[2].path.points()[1], (PointF{50, 10}));  // (10, 0) turned
  // Mode 1 resets to the identity and does not look at the matrix, which here is all zeros.
  expectBounds(fills[3].path, 1, 1, 5, 5);
  expectBounds(fills[4].path, 1, 1, 5, 5);
}

// Height is signed: negative asks for the height of the characters, positive for that of the whole
// cell. The escapement counts tenths of a degree.
Bytes font(std::uint32_t index, int height, int weight, bool italic, std::uint8_t charset,
           const std::u16string& face, int escapement = 0) {
  Fields fields;
  fields.u32(index).i32(height).i32(0).i32(escapement).i32(0).i32(weight);
  // The eight bytes are italic, underline, strikeout, charset, three precision and quality values,
  // and pitch with family; 0x22 is a variable pitch of the Swiss family.
  fields.u8(italic ? 1 : 0).u8(0).u8(0).u8(charset).u8(0).u8(0).u8(0).u8(0x22);
  std::u16string name = face;
  // The face name field has a fixed 32 units; shorter names are filled up with zeros and longer
  // ones cut.
  name.resize(32, u'\0');
  fields.wide(name);
  return emfRecord(kExtCreateFontIndirectW, fields);
}

// EMRTEXT after the bounds, graphics mode and scales: reference point,
// count, string offset, options, rectangle, advances offset; then the
// string and the advances.
Bytes extTextOut(bool wide, int x, int y, const Bytes& text, std::size_t count,
                 std::initializer_list<std::int32_t> advances, std::uint32_t options = 0,
                 std::initializer_list<std::int32_t> rectangle = {0, 0, -1, -1}) {
  // Record header 8, bounds 16, graphics mode and scales 12, reference point 8, count with string
  // offset and options 12, rectangle 16, advances offset 4: 76 bytes. Offsets are counted from the
  // start of the record, header included, so the string begins at 76. A field added below has to
  // be added here.
  constexpr std::uint32_t kFixedSize = 8 + 16 + 12 + 8 + 12 + 16 + 4;
  // Rounded up to a multiple of 4, like the padding written below, or the advances offset would
  // miss its data: 3 bytes of text take 4, and the advances begin at 76 + 4 = 80.
  const std::uint32_t textSize = static_cast<std::uint32_t>((text.size() + 3) / 4 * 4);
  Fields fields;
  fields.i32s({0, 0, 0, 0})
      .u32(1)
      .f32(1)
      .f32(1)
      .i32(x)
      .i32(y)
      .u32(static_cast<std::uint32_t>(count));
  // An advances offset of 0 says that there are none and leaves the spacing to the font.
  fields.u32(kFixedSize)
      .u32(options)
      .i32s(rectangle)
      .u32(advances.size() == 0 ? 0 : kFixedSize + textSize);
  fields.bytes(text).pad(4);
  for (std::int32_t advance : advances) fields.i32(advance);
  return emfRecord(wide ? kExtTextOutW : kExtTextOutA, fields);
}

// Gives the raw bytes of the string, two for each unit, so "Hi" is 4 bytes; extTextOut needs the
// count of units, 2, separately.
Bytes utf16(const std::u16string& text) {
  Fields fields;
  fields.wide(text);
  return fields.data();
}

TEST(EmfPlayerTest, TextTakesItsFontColoursAlignmentAndAdvances) {
  const RecordingCanvas canvas = play({
      font(1, -20, 700, true, 0, u"Arial", 900),
      select(1),
      value(kSetTextColor, 0x0000FF),
      value(kSetBkColor, 0x00FF00),
      value(kSetTextAlign, 24 | 6),  // baseline, centre
      extTextOut(true, 10, 50, utf16(u"Hi"), 2, {12, 10}),
      value(kSetBkMode, 1),
      value(kSetTextAlign, 8 | 2),  // bottom, right
      extTextOut(true, 10, 50, utf16(u"Hi"), 2, {}),
  });
  const auto texts = canvas.all<RecordingCanvas::Text>();
  // Colours, background mode and alignment are read when a text record plays, so the changes
  // between the two texts must show in the second and leave the first as it was.
  ASSERT_EQ(texts.size(), 2u);
  const TextRun& first = texts[0].run;
  EXPECT_EQ(first.text, u"Hi");
  EXPECT_EQ(first.origin, (PointF{10, 50}));
  EXPECT_EQ(first.horizontal, TextRun::Horizontal::Center);
  EXPECT_EQ(first.vertical, TextRun::Vertical::Baseline);
  // The escapement of 900 tenths of a degree arrives as 90 degrees.
  EXPECT_EQ(first.angle, 90);
  EXPECT_EQ(first.font.face, "Arial");
  EXPECT_EQ(first.font.family, FontStyle::Family::SansSerif);
  // The height arrives without its sign; the flag below keeps what the sign meant.
  EXPECT_EQ(first.font.height, 20);
  EXPECT_FALSE(first.font.cellHeight);
  EXPECT_EQ(first.font.weight, 700);
  EXPECT_TRUE(first.font.italic);
  EXPECT_EQ(first.color, 0x0000FF);
  EXPECT_EQ(first.background, 0x00FF00);  // opaque by default
  EXPECT_EQ(first.advances, (std::vector<double>{12, 10}));
  const TextRun& second = texts[1].run;
  EXPECT_EQ(second.horizontal, TextRun::Horizontal::Right);
  EXPECT_EQ(second.vertical, TextRun::Vertical::Bottom);
  EXPECT_EQ(second.background, std::nullopt);
  EXPECT_TRUE(second.advances.empty());
}

TEST(EmfPlayerTest, ByteTextIsReadInTheFontsCodePageAndScaledWithTheMapping) {
  // The same three bytes are drawn under charset 204, read as code page 1251, and under charset 0,
  // read as 1252. The byte 0x80 is telling: in 1252 it is the euro sign, while in Latin-1 it would
  // be a control character.
  const Bytes bytes = {0xC0, 0xE1, 0x80};  // А б Ђ in Cyrillic; À á € in Western
  const RecordingCanvas canvas = play({
      value(kSetMapMode, 8),
      emfRecord(kSetWindowExtEx, Fields().i32s({200, 200})),
      emfRecord(kSetViewportExtEx, Fields().i32s({100, 100})),
      font(1, 40, 400, false, 204, u"Arial"),
      select(1),
      extTextOut(false, 20, 40, bytes, 3, {8, 8, 8}),
      font(2, 0, 400, false, 0, u""),
      select(2),
      extTextOut(false, 20, 40, bytes, 3, {}),
  });
  const auto texts = canvas.all<RecordingCanvas::Text>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].run.text, u"\u0410\u0431\u0402");
  // A window of 200 onto a viewport of 100 halves everything: the origin (20, 40), the height 40
  // and each advance of 8.
  EXPECT_EQ(texts[0].run.origin, (PointF{10, 20}));
  EXPECT_EQ(texts[0].run.font.height, 20);
  // A positive height means the whole cell, unlike the -20 of the test before.
  EXPECT_TRUE(texts[0].run.font.cellHeight);
  EXPECT_EQ(texts[0].run.advances, (std::vector<double>{4, 4, 4}));
  EXPECT_EQ(texts[1].run.text, u"\u00C0\u00E1\u20AC");
  // Height 0 in the record asks for a default; passed on as it is, the text would have no size.
  EXPECT_GT(texts[1].run.font.height, 0);  // the default size
}

// A 2 x 2 24-bit bitmap, bottom row first: blue, white / red, green.
Bytes twoByTwo() {
  // Pixels are stored as blue, green, red. A row of 2 pixels takes 6 bytes and is padded to 8,
  // since rows fill whole groups of 4 bytes.
  return packedDib(2, 2, 24, {},
                   {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,  // blue, white, padding
                    0, 0, 0xFF, 0, 0xFF, 0, 0, 0});      // red, green, padding
}

// STRETCHDIBITS: bounds, destination corner, source rectangle, the offsets
// and sizes of info and bits, usage, raster operation, destination size.
Bytes stretchDibits(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight, const Bytes& dib, std::uint32_t usage = 0) {
  // Record header 8, bounds 16, destination corner 8, source rectangle 16, offsets and sizes 16,
  // usage and operation 8, destination size 8: 80 bytes. The bitmap follows directly, its header
  // at 80 and its bits at 120.
  constexpr std::uint32_t kFixedSize = 8 + 16 + 8 + 16 + 16 + 8 + 8;
  // The bare bitmap header, with no colour table. A bitmap with a table would have it counted as
  // pixels here, and one below 40 bytes would make the size of the bits wrap around.
  const std::uint32_t infoSize = 40;
  Fields fields;
  fields.i32s({0, 0, 0, 0})
      .i32(x)
      .i32(y)
      .i32(sourceX)
      .i32(sourceY)
      .i32(sourceWidth)
      .i32(sourceHeight);
  fields.u32(kFixedSize)
      .u32(infoSize)
      .u32(kFixedSize + infoSize)
      .u32(static_cast<std::uint32_t>(dib.size() - infoSize));
  // 0x00CC0020 is SRCCOPY, the plain copy of the source.
  fields.u32(usage).u32(0x00CC0020).i32(width).i32(height).bytes(dib);
  return emfRecord(kStretchDiBits, fields);
}

TEST(EmfPlayerTest, BitmapsAreDecodedAndPlaced) {
  const RecordingCanvas canvas = play({
      stretchDibits(10, 10, 20, 20, 0, 0, 2, 2, twoByTwo()),
      // The source's y counts from the bottom row: this is the bottom row.
      stretchDibits(40, 10, 20, 10, 0, 0, 2, 1, twoByTwo()),
      // A negative width mirrors; a source reaching outside is cut to the bitmap.
      stretchDibits(60, 10, -20, 20, -2, 0, 4, 2, twoByTwo()),
      stretchDibits(10, 10, 20, 20, 0, 0, 2, 2, twoByTwo(), 1),  // palette indexes: not drawn
  });
  const auto images = canvas.all<RecordingCanvas::Image>();
  // The fourth bitmap has usage 1, whose colours are indexes into a palette of the device, and
  // leaves no image.
  ASSERT_EQ(images.size(), 3u);
  const RgbaImage& image = images[0].image;
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  // The decoded image is RGBA with its top row first, so the file's second row comes first here.
  // 24-bit pixels carry no alpha and come out opaque.
  const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   255,  // top row
                                              0,   0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(image.pixels, expected);
  const ImagePlacement& whole = images[0].placement;
  EXPECT_EQ(whole.topLeft, (PointF{10, 10}));
  EXPECT_EQ(whole.topRight, (PointF{30, 10}));
  EXPECT_EQ(whole.bottomLeft, (PointF{10, 30}));
  EXPECT_EQ(whole.sourceWidth, 2);
  const ImagePlacement& bottomRow = images[1].placement;
  // The placement counts rows from the top: file row 0 of a bitmap 2 high, taken 1 high, is row 2
  // - 0 - 1 = 1.
  EXPECT_EQ(bottomRow.sourceY, 1);
  EXPECT_EQ(bottomRow.sourceHeight, 1);
  const ImagePlacement& cut = images[2].placement;
  // The source runs from -2 to 2, and only 0 to 2 lies in the bitmap. Each source pixel covers 20
  // / 4 = 5 pixels, so cutting two moves the edge by 10, from 60 to 50, and the far edge stays at
  // 60 - 20 = 40.
  EXPECT_EQ(cut.sourceX, 0);
  EXPECT_EQ(cut.sourceWidth, 2);
  // Half of the 4-pixel source lies left of the bitmap; the rest lands on
  // the mirrored destination's left half, x from 50 down to 40.
  EXPECT_EQ(cut.topLeft, (PointF{50, 10}));
  EXPECT_EQ(cut.topRight, (PointF{40, 10}));
}

// BITBLT: bounds, destination, raster operation, source corner and
// transform, background colour, usage, info and bits offsets and sizes.
Bytes bitBlt(int x, int y, int width, int height, std::uint32_t operation) {
  // The offsets and sizes at the end are zero, which is how the record says that it brings no
  // bitmap.
  Fields fields;
  fields.i32s({0, 0, 0, 0}).i32(x).i32(y).i32(width).i32(height).u32(operation).i32(0).i32(0);
  fields.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  return emfRecord(kBitBlt, fields);
}

TEST(EmfPlayerTest, BlitsWithoutABitmapFillAsTheirOperationSays) {
  const RecordingCanvas canvas = play({
      brush(1, 0, 0x336699), select(1), bitBlt(0, 0, 10, 10, 0x00F00021),  // PATCOPY: the brush
      bitBlt(0, 0, 10, 10, 0x00FF0062),                                    // WHITENESS
      bitBlt(0, 0, 10, 10, 0x00000042),                                    // BLACKNESS
      bitBlt(0, 0, 10, 10, 0x00550009),  // DSTINVERT: needs the destination, not drawn
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  // Three of the four blits leave a fill. White and black come from the operation, even though the
  // blue-grey brush is still selected.
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].style.color, 0x336699);
  EXPECT_EQ(fills[1].style.color, clWhite);
  EXPECT_EQ(fills[2].style.color, clBlack);
  expectBounds(fills[0].path, 0, 0, 10, 10);
}

TEST(EmfPlayerTest, PathsCollectFiguresUntilTheyAreFilledOrStroked) {
  const RecordingCanvas canvas = play({
      value(kSetPolyFillMode, 2),
      emfRecord(kBeginPath),
      emfRecord(kMoveToEx, Fields().i32s({0, 0})),
      emfRecord(kLineTo, Fields().i32s({20, 0})),
      emfRecord(kLineTo, Fields().i32s({20, 20})),
      emfRecord(kCloseFigure),
      points16(kPolyBezierTo16, {30, 30, 40, 30, 40, 40}),  // a new figure from the position
      rectangle(50, 50, 60, 60),
      emfRecord(kEndPath),
      emfRecord(kStrokeAndFillPath, Fields().i32s({0, 0, 0, 0})),
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  const auto strokes = canvas.all<RecordingCanvas::Stroke>();
  // Between the beginning and the end of the path figures are collected and not drawn, the
  // rectangle included; the one fill and one stroke come from the last record.
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(verbsOf(fills[0].path), "MLLZMCMLLLZ");
  // Fill mode 2 is winding; left at the default, alternate, this would fail.
  EXPECT_EQ(fills[0].rule, FillRule::Winding);
  // Closing a figure adds a verb but no point, so the first figure holds points 0 to 2 and the
  // curve's start is point 3.
  EXPECT_EQ(fills[0].path.points()[3],
            (PointF{20, 20}));  // the curve starts where the figure ended
  EXPECT_EQ(verbsOf(strokes[0].path), "MLLZMCMLLLZ");
}

TEST(EmfPlayerTest, ClippingFollowsTheRecordsAndTheSavedStates) {
  const RecordingCanvas canvas = play({
      box(kIntersectClipRect, 10, 10, 50, 50), emfRecord(kSaveDc),
      box(kExcludeClipRect, 20, 20, 30, 30), emfRecord(kRestoreDc, Fields().i32(-1)),
      emfRecord(kExtSelectClipRgn, Fields().u32(0).u32(5)),  // RGN_COPY without a region: no clip
  });
  const auto clips = canvas.all<RecordingCanvas::Clip>();
  // One report each for the intersection, the exclusion, the restore and the reset; saving changes
  // no clip and reports none. The steps go 1, 2, 1, 0, since the restore drops the exclusion made
  // after the save.
  ASSERT_EQ(clips.size(), 4u);
  ASSERT_EQ(clips[0].steps.size(), 1u);
  EXPECT_EQ(clips[0].steps[0].operation, ClipStep::Operation::Intersect);
  expectBounds(clips[0].steps[0].area, 10, 10, 50, 50);
  ASSERT_EQ(clips[1].steps.size(), 2u);
  EXPECT_EQ(clips[1].steps[1].operation, ClipStep::Operation::Exclude);
  EXPECT_EQ(clips[2].steps.size(), 1u);
  // An empty list of steps means no clipping at all, not an empty area.
  EXPECT_TRUE(clips[3].steps.empty());
}

TEST(EmfPlayerTest, TheFrameFillsThePictureAtAnySize) {
  EmfFile file;  // a 96 x 96 frame, played at 48 x 24
  file.records = {rectangle(0, 0, 96, 96)};
  const Bytes bytes = file.bytes();
  RecordingCanvas canvas;
  // Called directly, because play uses one size for both the frame and the picture. The axes scale
  // apart: 96 * 48 / 96 = 48 across and 96 * 24 / 96 = 24 down.
  playEnhancedMetafile(bytes, 48, 24, canvas);
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 1u);
  expectBounds(fills[0].path, 0, 0, 48, 24);
}

TEST(EmfPlayerTest, ADamagedRecordChainEndsPlaybackWhereTheDamageBegins) {
  // Overwrites the size field, bytes 4 to 7 of the record in little-endian order, and leaves the
  // rest sound. The true size is 8 + 16 = 24.
  const auto withSize = [](std::uint32_t size) {
    Bytes record = rectangle(0, 0, 9, 9);
    for (int byte = 0; byte < 4; ++byte)
      record[4 + byte] = static_cast<std::uint8_t>(size >> (8 * byte));
    return record;
  };
  struct Case {
    const char* name;
    Bytes damaged;
  };
  // Each size breaks one rule. 26 is large enough but not a multiple of 4; 0x7FFFFFF0 is a
  // multiple of 4, so only the end of the file can rule it out. A size of 0 would keep a player
  // that trusted it on the same record for ever.
  const std::vector<Case> cases = {
      {"size 0", withSize(0)},
      {"size below the record's own header", withSize(4)},
      {"size not a multiple of 4", withSize(26)},
      {"size past the end of the file", withSize(0x7FFFFFF0)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto fills = play({rectangle(1, 1, 5, 5), row.damaged, rectangle(2, 2, 6, 6)})
                           .all<RecordingCanvas::Fill>();
    // The next record is found through the size of the one before. Once that is wrong nothing
    // after it can be located, so the third rectangle must not appear, nor the damaged one.
    ASSERT_EQ(fills.size(), 1u);
    expectBounds(fills[0].path, 1, 1, 5, 5);
  }
}

TEST(EmfPlayerTest, RecordsTooShortForTheirFieldsArePassedOver) {
  // Each record's size is sound, but its fields end early or claim more
  // than the record holds; the records after it still play.
  const std::vector<Bytes> damaged = {
      emfRecord(kRectangle, Fields().i32s({0, 0})),
      emfRecord(kPolygon16, Fields().i32s({0, 0, 0, 0}).u32(1'000'000'000).i16s({1, 1, 2, 2})),
      emfRecord(kPolyPolygon16, Fields().i32s({0, 0, 0, 0}).u32(0x40000000).u32(3)),
      emfRecord(kPolyPolygon16,
                Fields().i32s({0, 0, 0, 0}).u32(1).u32(3).u32(5).i16s({0, 0, 1, 1, 2, 2})),
      emfRecord(kExtTextOutW, Fields()
                                  .i32s({0, 0, 0, 0})
                                  .u32(1)
                                  .f32(1)
                                  .f32(1)
                                  .i32s({0, 0})
                                  .u32(4)
                                  .u32(0xFFFFFFF0)
                                  .u32(0)
                                  .i32s({0, 0, 0, 0})
                                  .u32(0)),
      stretchDibits(0, 0, 10, 10, 0, 0, 2, 2, Bytes(40, 0xFF)),
      emfRecord(kCreatePen, Fields().u32(1)),
      emfRecord(9999, Fields().u32(1).u32(2)),  // unknown: not drawn
  };
  // Some of the claims above are large enough to overflow a careless check: 0x40000000 counts of 4
  // bytes are 2^32 bytes, which is 0 in 32-bit arithmetic. The sound rectangle at the end shows
  // that playback went on past them.
  std::vector<Bytes> records = damaged;
  records.push_back(rectangle(3, 3, 7, 7));
  const RecordingCanvas canvas = play(records);
  // Calls of all kinds are counted, so a text, image or clip from one of the damaged records would
  // show here too.
  ASSERT_EQ(canvas.calls.size(), 2u);  // the rectangle's fill and stroke
  expectBounds(canvas.all<RecordingCanvas::Fill>()[0].path, 3, 3, 7, 7);
}

TEST(EmfPlayerTest, ExtremeSizesAreCappedOrNotDrawn) {
  std::vector<Bytes> records = {
      pen(1, 0, 0x7FFFFFFF, 0),
      select(1),
      points16(kPolyline16, {0, 0, 10, 0}),       // capped width
      rectangle(-0x7FFFFFFF, 0, 0x7FFFFFFF, 10),  // far beyond any picture: not drawn
      emfRecord(kSetWorldTransform, transform(1e30f, 0, 0, 1e30f, 0, 0)),
      rectangle(1, 1, 2, 2),  // scaled out of reach: not drawn
      emfRecord(kSetWorldTransform, transform(1, 0, 0, 1, 0, 0)),
      font(2, -0x7FFFFFFF, 400, false, 0, u"Arial"),
      select(2),
      extTextOut(true, 10, 10, utf16(u"A"), 1, {}),  // too large to draw
      brush(3, 0, 0x000001),
      select(3),
      emfRecord(kSaveDc),
      brush(4, 0, 0x000002),
      select(4),
  };
  // Thousands of saved states: the first ones are kept.
  for (int save = 0; save < 3000; ++save) records.push_back(emfRecord(kSaveDc));
  // 3001 states were saved, the first with brush 1 selected and the others with brush 2. If a cap
  // on their number dropped the oldest, the rectangle would come out in colour 2.
  records.push_back(emfRecord(kRestoreDc, Fields().i32(1)));
  records.push_back(rectangle(0, 0, 5, 5));
  const RecordingCanvas canvas = play(records);
  const auto strokes = canvas.all<RecordingCanvas::Stroke>();
  // The capped polyline and the last rectangle. The two rectangles out of reach leave neither a
  // stroke nor a fill.
  ASSERT_EQ(strokes.size(), 2u);
  // The pen asks for 0x7FFFFFFF units and is still drawn, at 16384 pixels.
  EXPECT_EQ(strokes[0].style.width, 1 << 14);
  EXPECT_TRUE(canvas.all<RecordingCanvas::Text>().empty());
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].style.color, 1);
}

}  // namespace
