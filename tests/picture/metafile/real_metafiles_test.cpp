// Metafiles written by LibreOffice and Inkscape from one drawing (see
// tests/data/metafiles/README.md), played without Qt.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picture/metafile/emf_player.h"
#include "picture/metafile/metafile_player.h"
#include "picture/metafile/wmf_player.h"
#include "picture/metafile_reader.h"
#include "tests/support/recording_canvas.h"

namespace {

const std::string kFolder = std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/";

// A file that cannot be opened gives an empty vector, not an error. Binary mode keeps the bytes
// from being translated as text.
std::vector<std::uint8_t> fileBytes(const std::string& name) {
  std::ifstream in(kFolder + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The width and height are the expected result in the first test and the picture size handed to
// the players in the second.
struct Producer {
  const char* file;
  int width;
  int height;
  // Where the drawing's origin lands: LibreOffice trims the page to what is
  // drawn, 7.7 pixels in from the drawing's corner.
  double shift;
};

// The ending of the name matters: the second test chooses the player by it.
const Producer kProducers[] = {
    {"libreoffice.emf", 225, 145, -7.7},
    {"libreoffice.wmf", 225, 145, -7.7},
    {"inkscape.emf", 242, 162, 0},
    {"inkscape.wmf", 240, 160, 0},
};

// The one shift applies to both axes. For the LibreOffice files the polygon's left edge is
// expected at 130 - 7.7 = 122.3, give or take a pixel.
void expectNear(const PathBounds& bounds, double left, double top, double right, double bottom,
                double shift) {
  constexpr double kTolerance = 1;
  EXPECT_NEAR(bounds.left, left + shift, kTolerance);
  EXPECT_NEAR(bounds.top, top + shift, kTolerance);
  EXPECT_NEAR(bounds.right, right + shift, kTolerance);
  EXPECT_NEAR(bounds.bottom, bottom + shift, kTolerance);
}

// Finds the first fill of a colour, which is enough because each figure of the drawing has its
// own. The result points into the vector passed in, so the caller must keep that vector in a
// variable for as long as it uses the pointer.
const RecordingCanvas::Fill* fillOf(const std::vector<RecordingCanvas::Fill>& fills, TColor color) {
  for (const auto& fill : fills) {
    if (fill.style.color == color) return &fill;
  }
  return nullptr;
}

// The drawing: a green polygon, an orange ellipse, a blue rectangle, a
// 16 x 16 bitmap of four colours, purple text at a 20-pixel size; the
// coordinates are the drawing's own.
TEST(RealMetafilesTest, EachProducersFileDrawsTheDrawing) {
  for (const Producer& producer : kProducers) {
    SCOPED_TRACE(producer.file);
    const TMetafile metafile =
        readMetafile(std::make_shared<const std::vector<std::uint8_t>>(fileBytes(producer.file)));
    EXPECT_EQ(metafile.width, producer.width);
    EXPECT_EQ(metafile.height, producer.height);
    RecordingCanvas canvas;
    playMetafile(metafile, canvas);
    const double shift = producer.shift;

    const auto fills = canvas.all<RecordingCanvas::Fill>();
    const auto* polygon = fillOf(fills, rgbColor(0x00, 0xA0, 0x00));
    const auto* ellipse = fillOf(fills, rgbColor(0xFF, 0xC0, 0x00));
    const auto* rectangle = fillOf(fills, rgbColor(0x40, 0x60, 0xFF));
    ASSERT_TRUE(polygon && ellipse && rectangle);
    expectNear(boundsOf(polygon->path), 130, 10, 230, 60, shift);
    expectNear(boundsOf(ellipse->path), 15, 70, 105, 120, shift);
    expectNear(boundsOf(rectangle->path), 130, 75, 190, 115, shift);

    const auto images = canvas.all<RecordingCanvas::Image>();
    ASSERT_EQ(images.size(), 1u);
    const RgbaImage& image = images[0].image;
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    // Opposite corners of the bitmap differ in colour, red and yellow, so an image turned by half
    // would be noticed, as would red and blue changing places.
    EXPECT_EQ(std::vector<std::uint8_t>(image.at(0, 0), image.at(0, 0) + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(image.at(15, 15), image.at(15, 15) + 4),
              (std::vector<std::uint8_t>{255, 255, 0, 255}));
    const ImagePlacement& placed = images[0].placement;
    // For an upright image three corners give the same bounds as four. The 16 pixels span 200 to
    // 232, so the bitmap is drawn at twice its size.
    DevicePath corners;
    corners.moveTo(placed.topLeft);
    corners.lineTo(placed.topRight);
    corners.lineTo(placed.bottomLeft);
    expectNear(boundsOf(corners), 200, 75, 232, 107, shift);

    const auto texts = canvas.all<RecordingCanvas::Text>();
    ASSERT_EQ(texts.size(), 1u);
    const TextRun& text = texts[0].run;
    EXPECT_EQ(text.text, u"Dapplix");
    EXPECT_EQ(text.font.face, "DejaVu Sans");
    EXPECT_NEAR(text.font.height, 20, 0.5);
    EXPECT_EQ(text.color, rgbColor(0x80, 0x00, 0x80));
    EXPECT_EQ(text.vertical, TextRun::Vertical::Baseline);
    EXPECT_NEAR(text.origin.x, 20 + shift, 1);
    EXPECT_NEAR(text.origin.y, 150 + shift, 1);
  }
}

// Cut short anywhere, or with bytes changed, a file still plays to where it
// can; the sanitizer build checks that nothing is read outside the bytes.
TEST(RealMetafilesTest, DamagedCopiesPlayWithoutReadingOutsideTheirBytes) {
  // The fixed seed repeats the same damage in each run, so a failure can be reproduced. One
  // generator serves all the files in turn, so reordering them changes the damage each one gets.
  std::mt19937 generator(7);
  for (const Producer& producer : kProducers) {
    SCOPED_TRACE(producer.file);
    const std::vector<std::uint8_t> original = fileBytes(producer.file);
    const bool enhanced = std::string(producer.file).ends_with(".emf");
    // The number of canvas calls measures how far playback got. The size comes from the table and
    // not from the bytes, so it stays the same however the header is damaged.
    const auto play = [&](const std::vector<std::uint8_t>& bytes) {
      RecordingCanvas canvas;
      if (enhanced) {
        playEnhancedMetafile(bytes, producer.width, producer.height, canvas);
      } else {
        playWindowsMetafile(bytes, producer.width, producer.height, canvas);
      }
      return canvas.calls.size();
    };
    const std::size_t whole = play(original);
    // Guards the comparison below, which would say little if the undamaged file drew next to
    // nothing.
    EXPECT_GE(whole, 10u);
    // Starts with an empty file. Steps of 7 leave the remainders 0, 3, 2, 1 when divided by 4, so
    // the cuts fall inside fields as well as between them.
    for (std::size_t length = 0; length < original.size(); length += 7) {
      const std::vector<std::uint8_t> cut(original.begin(),
                                          original.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_LE(play(cut), whole);
    }
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<std::uint8_t> changed = original;
      for (int change = 0; change < 4; ++change) {
        // The right side is evaluated first, so the new value is drawn before the position it goes
        // to.
        changed[generator() % changed.size()] = static_cast<std::uint8_t>(generator());
      }
      // The count is ignored, since changed bytes may lead to more calls than the original as well
      // as fewer.
      play(changed);
    }
  }
}

}  // namespace
