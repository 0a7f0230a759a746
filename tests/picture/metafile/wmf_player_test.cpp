#include "picture/metafile/wmf_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/metafile_builder.h"
#include "tests/support/recording_canvas.h"

namespace {

// Record functions used below.
enum : std::uint16_t {
  kSaveDc = 0x001E,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kEscape = 0x0626,
  kPatBlt = 0x061D,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
};

// Without a window of its own or a placeable header, a file's units fall on pixels one to one,
// which lets most tests compare coordinates directly.
RecordingCanvas play(const WmfFile& file, int width = 96, int height = 96) {
  const Bytes bytes = file.bytes();
  RecordingCanvas canvas;
  playWindowsMetafile(bytes, width, height, canvas);
  return canvas;
}
RecordingCanvas play(const std::vector<Bytes>& records) {
  WmfFile file;
  file.records = records;
  return play(file);
}

// Parameters in the file's order: bottom, right, top, left.
Bytes rectangle(int left, int top, int right, int bottom) {
  return wmfRecord(kRectangle, Fields().i16s({bottom, right, top, left}));
}
// The index is a slot, so what it selects depends on the objects created and deleted before it in
// the same file.
Bytes select(int index) { return wmfRecord(kSelectObject, Fields().u16(index)); }
Bytes brush(std::uint32_t color) {
  // Style 0 is a solid brush; the last word is the hatch, which a solid brush does not use.
  return wmfRecord(kCreateBrushIndirect, Fields().u16(0).u32(color).u16(0));
}
// LOGFONT16 with the face padded to 32 bytes.
Bytes font(int height, std::uint8_t charset, const std::string& face) {
  Fields fields;
  // Height, width, escapement, orientation and weight come first, then single bytes from italic to
  // pitch and family. 0x12 stands for a variable pitch and the roman family, in keeping with the
  // serif font the text test expects.
  fields.i16s({height, 0, 0, 0, 400}).u8(0).u8(0).u8(0).u8(charset).u8(0).u8(0).u8(0).u8(0x12);
  std::string name = face;
  // Fills up with zero bytes. A face of 32 characters or more would be cut and leave no zero at
  // its end.
  name.resize(32, '\0');
  fields.text(name);
  return wmfRecord(kCreateFontIndirect, fields);
}

void expectBounds(const DevicePath& path, double left, double top, double right, double bottom,
                  double tolerance = 1e-6) {
  const PathBounds bounds = boundsOf(path);
  EXPECT_NEAR(bounds.left, left, tolerance);
  EXPECT_NEAR(bounds.top, top, tolerance);
  EXPECT_NEAR(bounds.right, right, tolerance);
  EXPECT_NEAR(bounds.bottom, bottom, tolerance);
}

TEST(WmfPlayerTest, FiguresLeaveOutTheirRightAndBottomEdges) {
  const RecordingCanvas canvas = play({
      rectangle(10, 20, 50, 60),
      wmfRecord(kEllipse, Fields().i16s({60, 50, 20, 10})),
      // End (30, 20), start (50, 40), box: the upper right quarter.
      wmfRecord(kArc, Fields().i16s({20, 30, 40, 50, 60, 50, 20, 10})),
      wmfRecord(kPolygon, Fields().u16(3).i16s({5, 5, 40, 5, 20, 30})),
      wmfRecord(kPolyPolygon,
                Fields().u16(2).u16(3).u16(3).i16s({0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 20, 30})),
      wmfRecord(kMoveTo, Fields().i16s({7, 3})),
      wmfRecord(kLineTo, Fields().i16s({9, 8})),
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  // The arc and the line are open and add strokes but no fills, hence six against four. The two
  // polygons of the PolyPolygon count as one fill and one stroke.
  const auto strokes = canvas.all<RecordingCanvas::Stroke>();
  ASSERT_EQ(fills.size(), 4u);
  ASSERT_EQ(strokes.size(), 6u);
  // A one-pixel pen around the filled box covers pixels 10 ... 49, as on
  // the desktop; polygons keep their points.
  expectBounds(fills[0].path, 10, 20, 49, 59);
  // The box 10, 20, 50, 60 loses its last column and row and becomes 10 to 49 by 20 to 59. The
  // stroke then moves by half a pixel to run through pixel centres, from 10.5 to 49.5.
  expectBounds(strokes[0].path, 10.5, 20.5, 49.5, 59.5);
  EXPECT_EQ(verbsOf(fills[1].path), "MCCCCZ");
  expectBounds(fills[1].path, 10, 20, 49, 59);
  // The rays from the smaller box's centre through the same two points
  // turn a little less than a quarter.
  EXPECT_EQ(verbsOf(strokes[2].path), "MC");
  expectBounds(strokes[2].path, 30, 20.5, 49.5, 40, 0.6);
  expectBounds(fills[2].path, 5, 5, 40, 30);
  EXPECT_EQ(verbsOf(fills[3].path), "MLLZMLLZ");
  EXPECT_EQ(verbsOf(strokes[5].path), "ML");
  // The records hold y first: from (3, 7) to (8, 9), plus the half pixel.
  expectBounds(strokes[5].path, 3.5, 7.5, 8.5, 9.5);
}

// Most records store the call's parameters last first: each lands where
// the call puts it. The figures leave out their right and bottom edges.
TEST(WmfPlayerTest, ParametersStoredLastFirstReachTheCallInItsOrder) {
  // Anisotropic, 100 window units onto 100 viewport units.
  const std::vector<Bytes> oneToOne = {wmfRecord(kSetMapMode, Fields().u16(8)),
                                       wmfRecord(kSetWindowExt, Fields().i16s({100, 100})),
                                       wmfRecord(kSetViewportExt, Fields().i16s({100, 100}))};
  const auto scaled = [&](std::uint16_t function, std::initializer_list<std::int32_t> scale) {
    std::vector<Bytes> records = oneToOne;
    records.push_back(wmfRecord(function, Fields().i16s(scale)));
    records.push_back(rectangle(10, 10, 20, 20));
    return records;
  };
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    // The first fill: its colour and its first points.
    TColor color;
    std::vector<PointF> leading;
  };
  const std::vector<Case> cases = {
      {"set pixel: colour, y, x",
       {wmfRecord(kSetPixel, Fields().u32(0x0000FF).i16s({7, 3}))},
       0x0000FF,
       {{3, 7}, {4, 7}}},
      // The corners' ellipse is 20 wide, half the box, and 8 high: the top
      // edge runs straight from a quarter of the box to three quarters.
      {"round rectangle: corner height, corner width, bottom, right, top, left",
       {wmfRecord(kRoundRect, Fields().i16s({8, 20, 60, 50, 20, 10}))},
       clWhite,
       {{10 + 0.25 * 39, 20}, {10 + 0.75 * 39, 20}}},
      // From the box's centre to where the ray through the start meets the
      // ellipse: (50, 40) lies at atan2(1, 41) from the centre in box units,
      // so the arc starts at 10 + 39 (1 + cos a) / 2, 20 + 39 (1 + sin a) / 2.
      {"pie: end's y and x, start's y and x, bottom, right, top, left",
       {wmfRecord(kPie, Fields().i16s({20, 30, 40, 50, 60, 50, 20, 10}))},
       clWhite,
       {{29.5, 39.5}, {48.994, 39.975}}},
      {"chord: the same parameters",
       {wmfRecord(kChord, Fields().i16s({20, 30, 40, 50, 60, 50, 20, 10}))},
       clWhite,
       {{48.994, 39.975}}},
      {"viewport origin: y, x",
       {wmfRecord(kSetViewportOrg, Fields().i16s({7, 3})), rectangle(0, 0, 10, 10)},
       clWhite,
       {{3, 7}, {12, 7}}},
      // The viewport becomes 50 wide and 300 high.
      {"viewport scale: y denominator, y numerator, x denominator, x numerator",
       scaled(kScaleViewportExt, {1, 3, 2, 1}),
       clWhite,
       {{5, 30}, {9, 30}}},
      // The window becomes 25 wide and 200 high.
      {"window scale: the same order",
       scaled(kScaleWindowExt, {1, 2, 4, 1}),
       clWhite,
       {{40, 5}, {79, 5}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto fills = play(row.records).all<RecordingCanvas::Fill>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].style.color, row.color);
    const std::vector<PointF>& points = fills[0].path.points();
    ASSERT_GE(points.size(), row.leading.size());
    for (std::size_t at = 0; at < row.leading.size(); ++at) {
      EXPECT_NEAR(points[at].x, row.leading[at].x, 1e-3);
      EXPECT_NEAR(points[at].y, row.leading[at].y, 1e-3);
    }
  }

  // Clip rectangles: bottom, right, top, left, whole pixels; an offset: y, x.
  const auto clips = play({wmfRecord(kIntersectClipRect, Fields().i16s({60, 50, 20, 10})),
                           wmfRecord(kOffsetClipRgn, Fields().i16s({5, 3})),
                           wmfRecord(kExcludeClipRect, Fields().i16s({40, 30, 30, 20}))})
                         .all<RecordingCanvas::Clip>();
  ASSERT_EQ(clips.size(), 3u);
  ASSERT_EQ(clips[2].steps.size(), 2u);
  EXPECT_EQ(clips[2].steps[0].operation, ClipStep::Operation::Intersect);
  expectBounds(clips[2].steps[0].area, 13, 25, 53, 65);
  EXPECT_EQ(clips[2].steps[1].operation, ClipStep::Operation::Exclude);
  expectBounds(clips[2].steps[1].area, 20, 30, 30, 40);
}

TEST(WmfPlayerTest, ObjectsTakeTheLowestFreeSlot) {
  // The palette has to use up a slot although nothing is drawn with it. Otherwise the second brush
  // would land in slot 1, and select(2) would not find it.
  const RecordingCanvas canvas = play({
      brush(0x000001),                                        // slot 0
      wmfRecord(kCreatePalette, Fields().u16(0x300).u16(0)),  // slot 1: not drawn with, but taken
      brush(0x000002),                                        // slot 2
      wmfRecord(kDeleteObject, Fields().u16(0)),
      brush(0x000003),  // slot 0 again
      select(2), rectangle(0, 0, 4, 4), select(0), rectangle(0, 0, 4, 4), select(1),
      rectangle(0, 0, 4, 4),  // a palette: the brush stays
  });
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].style.color, 2);
  EXPECT_EQ(fills[1].style.color, 3);
  EXPECT_EQ(fills[2].style.color, 3);
}

TEST(WmfPlayerTest, ThePlaceableBoxFillsThePicture) {
  // The box is 1440 by 720 units and the picture 96 by 48 pixels, so 15 units make a pixel.
  WmfFile file;
  file.placeable = true;
  file.box[0] = 100;
  file.box[1] = 200;
  file.box[2] = 1540;  // 1440 units wide, 720 high
  file.box[3] = 920;
  file.unitsPerInch = 1440;
  file.records = {wmfRecord(kSetBkMode, Fields().u16(1)), rectangle(100, 200, 1540, 920),
                  rectangle(100, 200, 820, 560)};
  const auto fills = play(file, 96, 48).all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 2u);
  expectBounds(fills[0].path, 0, 0, 95, 47);
  // (820 - 100) / 15 = 48 and (560 - 200) / 15 = 24, each less the edge that figures leave out.
  expectBounds(fills[1].path, 0, 0, 47, 23);
}

TEST(WmfPlayerTest, AFilesOwnWindowAndMappingModeOverrideThePicturesSetUp) {
  WmfFile file;  // no placeable header: the first window extent is the picture
  file.records = {
      wmfRecord(kSetWindowOrg, Fields().i16s({-10, -20})),  // y, x
      wmfRecord(kSetWindowExt, Fields().i16s({100, 200})),
      rectangle(-20, -10, 180, 90),
      wmfRecord(kSetMapMode, Fields().u16(1)),  // the text mode: units are pixels
      rectangle(1, 1, 5, 5),
  };
  const auto fills = play(file, 100, 50).all<RecordingCanvas::Fill>();
  ASSERT_EQ(fills.size(), 2u);
  // The window of 200 by 100 units starts at (-20, -10) and fills 100 by 50 pixels, two units to
  // each.
  expectBounds(fills[0].path, 0, 0, 99, 49);
  // In the text mode 1 - (-20) = 21 and 1 - (-10) = 11. The far corner is 25, 15 less the edge
  // left out.
  expectBounds(fills[1].path, 21, 11, 24, 14);  // the window origin still applies
}

TEST(WmfPlayerTest, TextOutAndExtendedTextOutReadByteTextWithTheirFont) {
  const Bytes cyrillic = {0xC0, 0xE1, 0xE2};  // Абв
  // Character set 204 makes the player read the bytes as Windows Cyrillic. Three bytes are an odd
  // count, so both records pad the text to a whole word; without that the fields after it would be
  // read one byte off. The order matters too: the background mode changes between the two texts,
  // so only the first is drawn with a background.
  const RecordingCanvas canvas = play({
      font(-16, 204, "Times New Roman"),
      select(0),
      wmfRecord(kSetTextColor, Fields().u32(0x0000FF)),
      wmfRecord(kSetBkColor, Fields().u32(0x00FF00)),
      wmfRecord(kSetTextAlign, Fields().u16(24)),
      wmfRecord(kTextOut, Fields().u16(3).bytes(cyrillic).pad(2).i16s({40, 10})),
      wmfRecord(kSetBkMode, Fields().u16(1)),
      // y, x, count, options (opaque), rectangle, text padded, advances.
      wmfRecord(kExtTextOut, Fields()
                                 .i16s({60, 12, 3})
                                 .u16(2)
                                 .i16s({10, 45, 60, 65})
                                 .bytes(cyrillic)
                                 .pad(2)
                                 .i16s({9, 8, 7})),
  });
  const auto texts = canvas.all<RecordingCanvas::Text>();
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].run.text, u"\u0410\u0431\u0432");
  EXPECT_EQ(texts[0].run.origin, (PointF{10, 40}));
  EXPECT_EQ(texts[0].run.vertical, TextRun::Vertical::Baseline);
  EXPECT_EQ(texts[0].run.font.face, "Times New Roman");
  EXPECT_EQ(texts[0].run.font.family, FontStyle::Family::Serif);
  EXPECT_EQ(texts[0].run.font.height, 16);
  EXPECT_EQ(texts[0].run.color, 0x0000FF);
  EXPECT_EQ(texts[0].run.background, 0x00FF00);
  EXPECT_TRUE(texts[0].run.advances.empty());
  EXPECT_EQ(texts[1].run.origin, (PointF{12, 60}));
  // One advance for each character follows the padded text. The first record has no such list, so
  // its run carries none.
  EXPECT_EQ(texts[1].run.advances, (std::vector<double>{9, 8, 7}));
  EXPECT_EQ(texts[1].run.background, std::nullopt);
  // The opaque rectangle is filled with the background colour whatever the mode.
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].style.color, 0x00FF00);
  // Unlike the figures, this rectangle keeps its right and bottom edges: 60 and 65, not 59 and 64.
  expectBounds(fills[0].path, 10, 45, 60, 65);
}

// A 2 x 1 8-bit bitmap: red, blue.
Bytes twoPixels() { return packedDib(2, 1, 8, {0xFF0000, 0x0000FF}, {0, 1, 0, 0}); }

TEST(WmfPlayerTest, DibBlitsDrawWithAndWithoutABitmap) {
  const RecordingCanvas canvas = play({
      // rop, usage, source height, width, y, x, destination height, width, y, x.
      wmfRecord(
          kStretchDib,
          Fields().u32(0x00CC0020).u16(0).i16s({1, 2, 0, 0, 10, 20, 5, 4}).bytes(twoPixels())),
      // rop, source height, width, y, x, destination height, width, y, x.
      wmfRecord(kDibStretchBlt,
                Fields().u32(0x00CC0020).i16s({1, 1, 0, 1, 30, 30, 40, 50}).bytes(twoPixels())),
      // Without a bitmap: a reserved word among the fields.
      wmfRecord(kDibBitBlt, Fields().u32(0x00FF0062).i16s({0, 0, 0, 6, 8, 2, 3})),
      wmfRecord(kPatBlt, Fields().u32(0x00000042).i16s({6, 8, 2, 3})),
      wmfRecord(kEscape, Fields().u16(15).u16(6).text("abcdef")),
  });
  const auto images = canvas.all<RecordingCanvas::Image>();
  const auto fills = canvas.all<RecordingCanvas::Fill>();
  ASSERT_EQ(images.size(), 2u);
  // The colour table is given with red in the high byte, unlike a TColor, so index 0 comes out as
  // 255, 0, 0. The last two bytes of the row only pad it to four and are not pixels.
  EXPECT_EQ(images[0].image.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
  EXPECT_EQ(images[0].placement.topLeft, (PointF{4, 5}));
  EXPECT_EQ(images[0].placement.topRight, (PointF{24, 5}));
  // The destination is 20 wide and 10 high at (4, 5), so its corners lie at x = 24 and y = 15; an
  // image leaves out no edge.
  EXPECT_EQ(images[0].placement.bottomLeft, (PointF{4, 15}));
  EXPECT_EQ(images[1].placement.sourceX, 1);  // the blue pixel only
  EXPECT_EQ(images[1].placement.sourceWidth, 1);
  EXPECT_EQ(images[1].placement.topLeft, (PointF{50, 40}));
  // The escape record draws nothing, so only the two blits without a bitmap count.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].style.color, clWhite);
  // x from 3 to 3 + 8 and y from 2 to 2 + 6, with the full width and height filled.
  expectBounds(fills[0].path, 3, 2, 11, 8);
  EXPECT_EQ(fills[1].style.color, clBlack);
}

TEST(WmfPlayerTest, ADamagedRecordEndsPlayback) {
  // Overwrites the first four bytes of a sound rectangle record, its size in 16-bit words with the
  // lowest byte first. The rest stays intact, so the size alone is what ends playback.
  const auto withWords = [](std::uint32_t words) {
    Bytes record = rectangle(0, 0, 9, 9);
    for (int byte = 0; byte < 4; ++byte)
      record[byte] = static_cast<std::uint8_t>(words >> (8 * byte));
    return record;
  };
  struct Case {
    const char* name;
    Bytes damaged;
  };
  // The size and the function number alone take three words, so 2 is too short for them. A size of
  // 0 would never lead past the record. 0x40000000 words are 0x80000000 bytes, which no longer fit
  // a signed 32-bit number.
  const std::vector<Case> cases = {
      {"size 0", withWords(0)},
      {"size shorter than the record's own header", withWords(2)},
      {"size past the end of the file", withWords(0x40000000)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto fills = play({rectangle(1, 1, 5, 5), row.damaged, rectangle(2, 2, 6, 6)})
                           .all<RecordingCanvas::Fill>();
    // The sound rectangle after the damaged record must not appear: what was drawn before is kept,
    // and the player does not look for a place to carry on.
    ASSERT_EQ(fills.size(), 1u);
    expectBounds(fills[0].path, 1, 1, 4, 4);
  }
  // Too short for its own fields: passed over.
  const auto fills =
      play({wmfRecord(kRectangle, Fields().i16s({5})),
            wmfRecord(kPolygon, Fields().u16(30000).i16s({1, 1})), wmfRecord(kSaveDc),
            wmfRecord(kRestoreDc, Fields().i16(-5)), rectangle(2, 2, 6, 6)})
          .all<RecordingCanvas::Fill>();
  // The sizes of these records are right, so the player can still find the next one. A rectangle
  // with one field, a polygon that claims 30000 points but holds one, and a restore of five levels
  // after a single save must all leave the last rectangle to be drawn as usual.
  ASSERT_EQ(fills.size(), 1u);
  expectBounds(fills[0].path, 2, 2, 5, 5);
}

}  // namespace
