/*
 * Checks the estimate of drawing effort that decides whether a metafile is loaded or refused.
 * Metafiles are built in memory or read from the test data, then go both to the budget check and,
 * through a temporary file, to the ordinary loader; the two must give the same verdict. The
 * narrower checks call the counting itself: one compares the path size with the counts held in the
 * records, the other looks at what comes back when the work passes the limit given.
 */
#include "picture/metafile/drawing_work.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "picture/messages.h"
#include "picture/metafile/metafile_player.h"
#include "picture/metafile_reader.h"
#include "picture/picture_file.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace hostile_metafiles;

// Binary mode and stream buffer iterators keep each byte as it is, line ends and whitespace
// included. A file that cannot be opened gives an empty vector here, not an error, so a wrong
// folder shows up later as a failed case.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes emptyFrame(int side) {
  EmfFile file;
  file.width = file.height = side;
  return file.bytes();
}

// One 16-bit polyline of random points over a frame of 1000 pixels: each
// segment crosses a good part of the picture.
Bytes randomPolyline(int points) {
  // The fixed seed gives the same points on each run with one standard library. The distribution's
  // algorithm is left to the library, so another one may draw other points; the cases therefore
  // stay well away from the limit.
  std::mt19937 random(1);
  std::uniform_int_distribution<int> coordinate(0, 999);
  Fields fields;
  // Bounds and point count come first, then x and y in turn, which is why the loop runs to twice
  // the number of points.
  fields.i32s({0, 0, 1000, 1000}).u32(static_cast<std::uint32_t>(points));
  for (int point = 0; point < 2 * points; ++point) fields.i16(coordinate(random));
  EmfFile file;
  file.width = file.height = 1000;
  file.records = {emfRecord(87, fields)};  // EMR_POLYLINE16
  return file.bytes();
}

// A metafile is drawn whole or refused when loaded: the weights put the
// largest frame near 8660 x 8660, a polyline of random points over 1000
// pixels near 155,000 points, and a filled polygon of random points, whose
// edges cross each other and most rows, near 1,200 points. Clip paths are
// counted by their edges and the rows they cross.
TEST(DrawingWorkTest, LoadDrawsWithinTheBudgetAndRefusesPastIt) {
  TempFolder folder;
  struct Case {
    const char* name;
    Bytes bytes;
    bool drawn;
  };
  // The folder comes from a macro that the build has to define as a string literal, or this does
  // not compile.
  const std::string realFolder = std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/";
  // The empty frames bracket the limit from both sides: at 40 units of work a pixel, the weight
  // the last test uses, 8600 x 8600 comes to 2.96 billion and 8700 x 8700 to 3.03 billion. A
  // change of the weights or the budget moves these limits, and the cases near them have to move
  // too.
  std::vector<Case> cases = {
      {"LibreOffice's drawing", fileBytes(realFolder + "libreoffice.emf"), true},
      {"Inkscape's drawing", fileBytes(realFolder + "inkscape.wmf"), true},
      {"an empty frame of 8600 pixels", emptyFrame(8600), true},
      {"an empty frame of 8700 pixels", emptyFrame(8700), false},
      {"an empty frame of 17320 pixels in 108 bytes", emptyFrame(17320), false},
      {"a polyline of 20,000 points", randomPolyline(20'000), true},
      {"a polyline of 1,000,000 points", randomPolyline(1'000'000), false},
      {"two clip paths of 300 curves, the second with RGN_AND (once a stack overflow)",
       clipPathsThenRectangle(1000, 2, 300, kRgnAnd), true},
      {"two clip paths of 300 curves with RGN_OR", clipPathsThenRectangle(1000, 2, 300, kRgnOr),
       true},
      {"two clip paths of 300 curves with RGN_XOR", clipPathsThenRectangle(1000, 2, 300, kRgnXor),
       true},
      {"two clip paths of 300 curves with RGN_DIFF", clipPathsThenRectangle(1000, 2, 300, kRgnDiff),
       true},
      {"two clip paths of 300 curves with RGN_COPY", clipPathsThenRectangle(1000, 2, 300, kRgnCopy),
       true},
      {"two clip paths of 1000 curves (once minutes)",
       clipPathsThenRectangle(1000, 2, 1000, kRgnAnd), true},
      {"sixteen clip paths of 1000 curves over 4000 pixels",
       clipPathsThenRectangle(4000, 16, 1000, kRgnXor), false},
      {"a filled polygon of 1000 random points", randomPolygon(1000, 1000), true},
      {"a filled polygon of 2000 random points", randomPolygon(1000, 2000), false},
      {"a filled polygon of 1,000,000 random points (once 14 s)", randomPolygon(1000, 1'000'000),
       false},
      {"a polypolygon of 300 random triangles", randomPolyPolygon(1000, 300), true},
      {"a polypolygon of 200,000 random triangles (once 9 s)", randomPolyPolygon(1000, 200'000),
       false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(row.bytes);
    // The budget check is asked directly first, so that a wrong verdict can be told from a loader
    // that fails for some other reason.
    EXPECT_EQ(drawsWithinBudget(readMetafile(bytes)), row.drawn);
    // The WMF drawing gets the .emf name as well, so its case passes only while loading does not
    // depend on the name matching the content.
    const std::string path = folder.write("drawing.emf", row.bytes);
    if (row.drawn) {
      EXPECT_NO_THROW(loadPictureFile(path));
    } else {
      // The message matters as well as the type, hence no EXPECT_THROW. An exception of another
      // type leaves the test body, and GoogleTest reports it as a failure.
      try {
        loadPictureFile(path);
        ADD_FAILURE() << "loaded";
      } catch (const CommandError& failure) {
        EXPECT_EQ(std::string(failure.what()), kMetafileNotValid);
      }
    }
  }
}

// The paths' size is read from the figure records' counts, as playback
// reads them: a record that playback passes over adds nothing.
TEST(DrawingWorkTest, PathSizeComesFromTheRecordsCounts) {
  // The metafile is put together directly, without readMetafile, so the sizes below depend on the
  // records alone. The fourth value is true here and false for the Windows kind below; it has to
  // match the bytes.
  const auto emf = [](std::vector<Bytes> records) {
    EmfFile file;
    file.records = std::move(records);
    return TMetafile{std::make_shared<const Bytes>(file.bytes()), 96, 96, true, false};
  };
  const auto wmf = [](std::vector<Bytes> records) {
    WmfFile file;
    file.records = std::move(records);
    return TMetafile{std::make_shared<const Bytes>(file.bytes()), 96, 96, false, false};
  };
  // Three points, each counted as a point and a step: 3 + 3 = 6, the size expected below.
  const Bytes polyline16 =
      emfRecord(87, Fields().i32s({0, 0, 9, 9}).u32(3).i16s({1, 1, 5, 5, 9, 1}));
  struct Case {
    const char* name;
    TMetafile metafile;
    std::uint64_t size;
  };
  // Closing a polygon adds nothing: two points give 2 + 2 = 4. Four curve points make one cubic,
  // so 4 points + 1 step = 5. In the poly figures a part of one point is dropped alone, as in the
  // Windows poly-polygon with parts of 3 and 1, which gives 6; counts that contradict the record
  // drop the whole record.
  const std::vector<Case> cases = {
      {"no figures", emf({}), 0},
      {"a 16-bit polyline: a point and a step each", emf({polyline16}), 6},
      {"a 32-bit polygon",
       emf({emfRecord(3, Fields().i32s({0, 0, 9, 9}).u32(2).i32s({1, 1, 5, 5}))}), 4},
      {"a polyline claiming more points than it holds",
       emf({emfRecord(87, Fields().i32s({0, 0, 9, 9}).u32(1000).i16s({1, 1, 5, 5}))}), 0},
      {"a polyline of one point",
       emf({emfRecord(87, Fields().i32s({0, 0, 9, 9}).u32(1).i16s({1, 1}))}), 0},
      {"a curve: a step for three points",
       emf({emfRecord(85, Fields().i32s({0, 0, 9, 9}).u32(4).i16s({0, 0, 1, 1, 2, 2, 3, 3}))}), 5},
      {"a poly-polyline, its single point passed over",
       emf({emfRecord(
           90, Fields().i32s({0, 0, 9, 9}).u32(2).u32(3).u32(2).u32(1).i16s({1, 1, 5, 5, 9, 9}))}),
       4},
      {"a poly-polygon whose counts miss its total",
       emf({emfRecord(91,
                      Fields().i32s({0, 0, 9, 9}).u32(1).u32(3).u32(2).i16s({1, 1, 5, 5, 9, 9}))}),
       0},
      {"records after the end are not played", emf({emfRecord(14), polyline16}), 0},
      {"every figure record adds", emf({polyline16, polyline16}), 12},
      {"a Windows polyline", wmf({wmfRecord(0x0325, Fields().i16(3).i16s({1, 1, 5, 5, 9, 1}))}), 6},
      {"a Windows poly-polygon",
       wmf({wmfRecord(0x0538, Fields().i16(2).i16(3).i16(1).i16s({1, 1, 5, 5, 9, 1, 4, 4}))}), 6},
      {"a Windows polygon claiming more than it holds",
       wmf({wmfRecord(0x0324, Fields().i16(40).i16s({1, 1, 5, 5}))}), 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(metafilePathSize(row.metafile), row.size);
  }
}

// The count stops once it passes the limit it is given.
TEST(DrawingWorkTest, CountingStopsPastTheLimit) {
  const TMetafile polyline =
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(randomPolyline(20'000)));
  // Half the largest value is out of reach for this drawing, yet leaves room for the limit + 1
  // that a broken-off count returns; with UINT64_MAX itself that sum would wrap to 0.
  const std::uint64_t whole = metafileDrawingWork(polyline, UINT64_MAX / 2);
  EXPECT_GT(whole, 1000u * 1000u * 40u);  // the frame, and more
  // With room to spare the result must not be the broken-off value, which would be one more than
  // the limit.
  EXPECT_LE(metafileDrawingWork(polyline, 2 * whole), 2 * whole);
  // One past the limit is the answer for too much work, whatever the true total, so a caller can
  // tell it from work that exactly meets the limit.
  EXPECT_EQ(metafileDrawingWork(polyline, whole / 2), whole / 2 + 1);
}

}  // namespace
