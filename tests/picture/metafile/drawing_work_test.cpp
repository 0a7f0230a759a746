#include "picture/metafile/drawing_work.h"

#include "picture/messages.h"
#include "picture/metafile_reader.h"
#include "picture/picture_file.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace {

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
  std::mt19937 random(1);
  std::uniform_int_distribution<int> coordinate(0, 999);
  Fields fields;
  fields.i32s({0, 0, 1000, 1000}).u32(static_cast<std::uint32_t>(points));
  for (int point = 0; point < 2 * points; ++point) fields.i16(coordinate(random));
  EmfFile file;
  file.width = file.height = 1000;
  file.records = {emfRecord(87, fields)};  // EMR_POLYLINE16
  return file.bytes();
}

// A metafile is drawn whole or refused when loaded: the weights put the
// largest frame near 8660 x 8660 and a polyline of random points over 1000
// pixels near 220,000 points.
TEST(DrawingWorkTest, LoadDrawsWithinTheBudgetAndRefusesPastIt) {
  TempFolder folder;
  struct Case {
    const char* name;
    Bytes bytes;
    bool drawn;
  };
  const std::string realFolder = std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/";
  std::vector<Case> cases = {
      {"LibreOffice's drawing", fileBytes(realFolder + "libreoffice.emf"), true},
      {"Inkscape's drawing", fileBytes(realFolder + "inkscape.wmf"), true},
      {"an empty frame of 8600 pixels", emptyFrame(8600), true},
      {"an empty frame of 8700 pixels", emptyFrame(8700), false},
      {"an empty frame of 17320 pixels in 108 bytes", emptyFrame(17320), false},
      {"a polyline of 20,000 points", randomPolyline(20'000), true},
      {"a polyline of 1,000,000 points", randomPolyline(1'000'000), false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(row.bytes);
    EXPECT_EQ(drawsWithinBudget(readMetafile(bytes)), row.drawn);
    const std::string path = folder.write("drawing.emf", row.bytes);
    if (row.drawn) {
      EXPECT_NO_THROW(loadPictureFile(path));
    } else {
      try {
        loadPictureFile(path);
        ADD_FAILURE() << "loaded";
      } catch (const CommandError& failure) {
        EXPECT_EQ(std::string(failure.what()), kMetafileNotValid);
      }
    }
  }
}

// The count stops once it passes the limit it is given.
TEST(DrawingWorkTest, CountingStopsPastTheLimit) {
  const TMetafile polyline =
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(randomPolyline(20'000)));
  const std::uint64_t whole = metafileDrawingWork(polyline, UINT64_MAX / 2);
  EXPECT_GT(whole, 1000u * 1000u * 40u);  // the frame, and more
  EXPECT_LE(metafileDrawingWork(polyline, 2 * whole), 2 * whole);
  EXPECT_EQ(metafileDrawingWork(polyline, whole / 2), whole / 2 + 1);
}

}  // namespace
