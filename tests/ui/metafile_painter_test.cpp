#include "ui/metafile_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <fstream>
#include <iterator>

#include "picture/metafile_reader.h"
#include "tests/support/image_compare.h"
#include "ui/picture_renderer.h"

namespace {

// The background for the rendered metafiles. A region and the whole drawing must be given the same
// one, or their bare pixels would differ.
const QColor kFace(0xF0, 0xF0, 0xF0);

// A new QImage holds uninitialised pixels, so the fill is needed before anything is painted or
// compared.
QImage blank(int width, int height, const QColor& color = Qt::white) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// The right and bottom edges lie between pixels: box(0, 0, 16, 16) covers columns and rows 0 to
// 15. The result serves both as a shape to fill and as a clip.
DevicePath box(double left, double top, double right, double bottom) {
  DevicePath path;
  path.moveTo({left, top});
  path.lineTo({right, top});
  path.lineTo({right, bottom});
  path.lineTo({left, bottom});
  path.close();
  return path;
}

// The ink's extent: columns and rows holding pixels darker than mid grey.
QRect inkOf(const QImage& image) {
  // A null rectangle united with another gives the other, so the first dark pixel starts the
  // extent. An image without ink returns an empty rectangle, which callers must rule out before
  // using its edges.
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(MetafilePainterTest, HatchesShowTheBackgroundOnlyWhenOpaque) {
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "transparent");
    // Red is neither the hatch's colour nor its background, so a gap that stays red was really
    // left unpainted.
    QImage image = blank(16, 16, Qt::red);
    {
      QPainter painter(&image);
      MetafilePainter canvas(painter);
      FillStyle hatch;
      hatch.kind = FillStyle::Kind::Hatch;
      hatch.hatch = FillStyle::Hatch::Cross;
      hatch.color = clBlack;
      // Left unset, the background makes the hatch transparent, and the gaps keep the image's red.
      if (opaque) hatch.hatchBackground = clWhite;
      canvas.fillPath(box(0, 0, 16, 16), FillRule::Alternate, hatch);
    }
    int black = 0;
    int between = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (pixel == qRgb(0, 0, 0)) ++black;
        if (pixel == (opaque ? qRgb(255, 255, 255) : qRgb(255, 0, 0))) ++between;
      }
    }
    // One line across the image gives only 16 black pixels; a cross hatch must give more.
    EXPECT_GT(black, 16);
    // All 16 * 16 pixels must be exactly one of the two colours, which rules out blended edges as
    // well as a wrong background.
    EXPECT_EQ(black + between, 256);
  }
}

TEST(MetafilePainterTest, TextSitsOnItsReferencePointAsAligned) {
  TextRun run;
  run.text = u"II";
  run.font.face = "DejaVu Sans";
  run.font.height = 20;
  run.origin = {10, 30};
  struct Case {
    const char* name;
    TextRun::Vertical vertical;
    std::vector<double> advances;
  };
  const std::vector<Case> cases = {
      {"baseline", TextRun::Vertical::Baseline, {}},
      {"top", TextRun::Vertical::Top, {}},
      {"advances given", TextRun::Vertical::Baseline, {30, 8}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    run.vertical = row.vertical;
    run.advances = row.advances;
    QImage image = blank(80, 60);
    double width = 0;
    {
      QPainter painter(&image);
      width = MetafilePainter(painter).drawText(run);
    }
    const QRect ink = inkOf(image);
    ASSERT_FALSE(ink.isEmpty());
    // The run starts at x = 10, and the letter's own blank left margin moves the first ink to
    // about 12.
    EXPECT_NEAR(ink.left(), 12, 2);
    if (row.vertical == TextRun::Vertical::Baseline) {
      // The baseline is y = 30 and QRect::bottom() names the last row inside, so the lowest ink is
      // in row 29.
      EXPECT_NEAR(ink.bottom(), 29, 1);  // the capitals stand on the baseline
    } else {
      EXPECT_NEAR(ink.top(), 33, 2);  // below the ascent's room for accents
    }
    if (!row.advances.empty()) {
      // Given advances replace the font's own: the width returned is their sum, 30 + 8.
      EXPECT_EQ(width, 38);
      EXPECT_NEAR(ink.right(), 10 + 30 + 4, 2);  // the second I starts 30 pixels on
    } else {
      EXPECT_LT(ink.right(), 30);
    }
  }
}

TEST(MetafilePainterTest, ImagesLandOnTheirParallelogramAndClippingHolds) {
  RgbaImage image(2, 1);
  image.pixels = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
  QImage target = blank(40, 20);
  {
    QPainter painter(&target);
    MetafilePainter canvas(painter);
    ImagePlacement mirrored;
    // Two source pixels spread over 20 x 10 target pixels, 10 columns each. As the top edge runs
    // from x = 20 back to 0, red covers columns 10 to 19 and blue 0 to 9.
    mirrored.sourceWidth = 2;
    mirrored.sourceHeight = 1;
    mirrored.topLeft = {20, 0};  // the left pixel lands on the right
    mirrored.topRight = {0, 0};
    mirrored.bottomLeft = {20, 10};
    canvas.drawImage(image, mirrored);
    // The steps apply in turn: the first keeps the right half, the second cuts that half's upper
    // right quarter, columns 30 to 39 in rows 0 to 9. The clip is set after the image is drawn, so
    // it limits only the green fill, which asks for the whole target.
    const ClipStep keep{ClipStep::Operation::Intersect, box(20, 0, 40, 20), FillRule::Alternate};
    const ClipStep hole{ClipStep::Operation::Exclude, box(30, 0, 40, 10), FillRule::Alternate};
    const ClipStep steps[] = {keep, hole};
    canvas.setClip(steps);
    FillStyle green;
    green.color = rgbColor(0, 255, 0);
    canvas.fillPath(box(0, 0, 40, 20), FillRule::Alternate, green);
  }
  EXPECT_EQ(target.pixel(5, 5), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(15, 5), qRgb(255, 0, 0));
  // Below the image and outside the clip, so neither drawing may reach it.
  EXPECT_EQ(target.pixel(5, 15), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(25, 5), qRgb(0, 255, 0));
  EXPECT_EQ(target.pixel(35, 5), qRgb(255, 255, 255));  // in the hole
  EXPECT_EQ(target.pixel(35, 15), qRgb(0, 255, 0));
}

// Areas that are not upright rectangles, in each region mode: whole pixels
// in or out, as the desktop clips.
TEST(MetafilePainterTest, ClipAreasCombineInEachRegionMode) {
  // Two boxes, each outlined with a fifth corner in its top side so that
  // neither is taken for a rectangle: columns 0 to 11 and 8 to 19.
  const auto outline = [](double left, double right) {
    DevicePath path;
    path.moveTo({left, 0});
    path.lineTo({(left + right) / 2, 0});
    path.lineTo({right, 0});
    path.lineTo({right, 10});
    path.lineTo({left, 10});
    path.close();
    return path;
  };
  const ClipStep first{ClipStep::Operation::Intersect, outline(0, 12), FillRule::Alternate};
  struct Case {
    const char* name;
    ClipStep::Operation operation;
    bool firstOnly, both, secondOnly;
  };
  const std::vector<Case> cases = {
      {"and", ClipStep::Operation::Intersect, false, true, false},
      {"or", ClipStep::Operation::Unite, true, true, true},
      {"xor", ClipStep::Operation::Xor, true, false, true},
      {"diff", ClipStep::Operation::Exclude, true, false, false},
  };
  const QRgb green = qRgb(0, 255, 0);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    QImage target = blank(24, 10);
    {
      QPainter painter(&target);
      MetafilePainter canvas(painter);
      const ClipStep steps[] = {first, {row.operation, outline(8, 20), FillRule::Alternate}};
      canvas.setClip(steps);
      FillStyle fill;
      fill.color = rgbColor(0, 255, 0);
      canvas.fillPath(box(0, 0, 24, 10), FillRule::Alternate, fill);
    }
    EXPECT_EQ(target.pixel(7, 5) == green, row.firstOnly);
    EXPECT_EQ(target.pixel(8, 5) == green, row.both);
    EXPECT_EQ(target.pixel(11, 9) == green, row.both);
    EXPECT_EQ(target.pixel(12, 5) == green, row.secondOnly);
    EXPECT_EQ(target.pixel(22, 5), qRgb(255, 255, 255));
  }
  // An area combined away to nothing lets nothing through.
  QImage target = blank(24, 10);
  {
    QPainter painter(&target);
    MetafilePainter canvas(painter);
    const ClipStep steps[] = {first, {ClipStep::Operation::Xor, outline(0, 12), FillRule::Winding}};
    canvas.setClip(steps);
    FillStyle black;
    black.color = clBlack;
    canvas.fillPath(box(0, 0, 24, 10), FillRule::Alternate, black);
  }
  EXPECT_EQ(target, blank(24, 10));
}

TMetafile realMetafile(const std::string& file) {
  std::ifstream in(std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/" + file, std::ios::binary);
  // The round brackets pass the two iterators to the vector's range constructor, which copies the
  // file to its end. A file that cannot be opened gives an empty vector.
  return readMetafile(std::make_shared<const std::vector<std::uint8_t>>(
      std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The view draws a metafile a region at a time: each region must hold the
// pixels of the whole drawing there, text, images and clipping included.
// Antialiasing may round an edge's pixels a few levels apart at another
// offset; anything misplaced differs by far more.
TEST(MetafilePainterTest, ARegionHoldsThePixelsOfTheWholeDrawing) {
  for (const char* file : {"libreoffice.emf", "libreoffice.wmf", "inkscape.emf", "inkscape.wmf"}) {
    SCOPED_TRACE(file);
    const TMetafile metafile = realMetafile(file);
    const QImage whole = renderMetafile(metafile, kFace);
    ASSERT_FALSE(whole.isNull());
    // The two splits cut the picture into four regions that cover it once, without gap or overlap,
    // and three of them start away from the origin. The picture must be wider than 97 and higher
    // than 61 pixels, or some regions would be empty.
    const int splitX = 97;
    const int splitY = 61;
    for (const QRect region :
         {QRect(0, 0, splitX, splitY), QRect(splitX, 0, whole.width() - splitX, splitY),
          QRect(0, splitY, splitX, whole.height() - splitY),
          QRect(splitX, splitY, whole.width() - splitX, whole.height() - splitY)}) {
      const QImage part = renderMetafileRegion(metafile, region, kFace);
      ASSERT_EQ(part.size(), region.size());
      EXPECT_EQ(pixelsApart(part, whole.copy(region), 8), 0)
          << "in " << region.x() << ", " << region.y();
    }
  }
}

// The files of tests/data/metafiles, drawn as the view draws them, against
// the drawing they were made from: its shapes' colours where they lie, the
// text's ink where it stands.
TEST(MetafilePainterTest, RealMetafilesDrawTheirShapesColoursAndText) {
  struct Producer {
    const char* file;
    double shift;  // LibreOffice trims the page to what is drawn
  };
  const Producer producers[] = {{"libreoffice.emf", -7.7},
                                {"libreoffice.wmf", -7.7},
                                {"inkscape.emf", 0},
                                {"inkscape.wmf", 0}};
  struct Probe {
    const char* what;
    int x;
    int y;
    QRgb color;
  };
  // Positions are in the original drawing's coordinates; at() below turns them into the picture's.
  const Probe probes[] = {
      {"thin black line", 60, 10, qRgb(0, 0, 0)},
      {"thick blue line", 60, 35, qRgb(0, 0, 0xC0)},
      {"green polygon", 180, 35, qRgb(0, 0xA0, 0)},
      {"orange ellipse", 60, 95, qRgb(0xFF, 0xC0, 0)},
      {"ellipse outline", 45, 71, qRgb(0xC0, 0, 0)},
      {"blue rectangle", 160, 95, qRgb(0x40, 0x60, 0xFF)},
      {"bitmap, top left", 204, 79, qRgb(255, 0, 0)},
      {"bitmap, top right", 228, 79, qRgb(0, 255, 0)},
      {"bitmap, bottom left", 204, 103, qRgb(0, 0, 255)},
      {"bitmap, bottom right", 228, 103, qRgb(255, 255, 0)},
      {"white between the shapes", 120, 65, qRgb(255, 255, 255)},
  };
  for (const Producer& producer : producers) {
    SCOPED_TRACE(producer.file);
    std::ifstream in(std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/" + producer.file,
                     std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const QImage image = renderMetafile(readMetafile(bytes), kFace);
    // The same shift serves x and y. With -7.7, the drawing's 60 becomes 52.3 and so pixel 52;
    // with 0 it stays 60.
    const auto at = [&](double coordinate) {
      return static_cast<int>(std::lround(coordinate + producer.shift));
    };
    for (const Probe& probe : probes) {
      SCOPED_TRACE(probe.what);
      const QRgb pixel = image.pixel(at(probe.x), at(probe.y));
      EXPECT_NEAR(qRed(pixel), qRed(probe.color), 40);
      EXPECT_NEAR(qGreen(pixel), qGreen(probe.color), 40);
      EXPECT_NEAR(qBlue(pixel), qBlue(probe.color), 40);
    }
    // "Dapplix" in purple from x = 20 on, on the baseline y = 150, 20
    // pixels high: its "D" stands on the baseline, its "pp" reach below
    // (in LibreOffice's files, to the picture's lower edge).
    const auto purpleIn = [&](int left, int right) {
      QRect purple;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
          const QRgb pixel = image.pixel(x, y);
          // Green below 60 leaves out the letters' soft edges: a pixel blended halfway into white
          // has a green of at least 127. The extent therefore follows the solid strokes.
          if (qRed(pixel) > 90 && qRed(pixel) < 170 && qGreen(pixel) < 60 && qBlue(pixel) > 90 &&
              qBlue(pixel) < 170)
            purple |= QRect(x, y, 1, 1);
        }
      }
      return purple;
    };
    const QRect word = purpleIn(0, image.width());
    // Columns 18 to 33 of the drawing hold the "D" alone, so its top and bottom are measured
    // without the descenders of the "pp".
    const QRect capital = purpleIn(at(18), at(34));
    EXPECT_NEAR(word.left(), at(21), 2);
    EXPECT_NEAR(word.width(), 73, 4);
    EXPECT_NEAR(capital.top(), at(135), 2);
    EXPECT_NEAR(capital.bottom(), at(149), 1);
    // The descenders must reach three rows below the "D", or the last row if the picture ends
    // sooner. With the "D" ending in row 141, that is row 144 or the picture's last.
    EXPECT_GE(word.bottom(), std::min(capital.bottom() + 3, image.height() - 1));
  }
}

}  // namespace
