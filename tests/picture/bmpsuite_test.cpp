// The public BMP conformance suite, where it lies beside the project: every
// g/ file matches its reference pixel for pixel, every q/ and b/ file loads
// or fails with one of the loader's messages and leaves the slots alone.
#include "picture/commands.h"
#include "picture/messages.h"
#include "picture/picture_file.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/png_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kSuite = DAPPLIX_BMPSUITE_DIR;

bool suiteIsThere() { return std::filesystem::is_directory(kSuite + "/g"); }

#define SKIP_WITHOUT_SUITE() \
  if (!suiteIsThere()) GTEST_SKIP() << "BMP suite not found at " << kSuite << ": place its g/, q/ and b/ folders there"

// How many pixels differ from the reference by more than `tolerance` in a
// channel; where the reference is fully transparent the colour is not
// compared (it shows nothing there).
int differingPixels(const TBitmap& bitmap, const PngImage& reference, int tolerance) {
  if (bitmap.width() != reference.width || bitmap.height() != reference.height) return -1;
  int differing = 0;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      const std::uint8_t* expected = reference.at(x, y);
      if (reference.hasAlpha && expected[3] == 0) continue;
      const TColor color = bitmap.pixel(x, y);
      if (std::abs(redOf(color) - expected[0]) > tolerance ||
          std::abs(greenOf(color) - expected[1]) > tolerance ||
          std::abs(blueOf(color) - expected[2]) > tolerance) {
        ++differing;
      }
    }
  }
  return differing;
}

// Whether the picture matches one of the references, by name in html/.
::testing::AssertionResult matchesOneOf(const TPicture& picture, const std::vector<std::string>& references,
                                        int tolerance = 0) {
  const TBitmap* bitmap = picture.bitmap();
  if (bitmap == nullptr) return ::testing::AssertionFailure() << "not a bitmap";
  std::string report;
  for (const std::string& name : references) {
    const auto reference = readPng(kSuite + "/html/" + name);
    if (!reference) return ::testing::AssertionFailure() << "cannot read " << name;
    const int differing = differingPixels(*bitmap, *reference, tolerance);
    if (differing == 0) return ::testing::AssertionSuccess();
    report += " " + name + ": " + (differing < 0 ? "other size" : std::to_string(differing) + " pixels differ");
  }
  return ::testing::AssertionFailure() << report;
}

struct Slots {
  Session session;
  PictureSlot& working = session.working();
  PictureSlot& initial = session.initial();
  PictureSlots all() { return session.pictureSlots(); }
};

// Loads `file` through LOAD into slots that already hold a picture, and
// gives the failure message ("" when it loaded). A failure must leave both
// slots with their old picture and the view with its size.
std::string loadIntoFullSlots(const std::string& file, TPicture* loaded = nullptr) {
  Slots slots;
  const TPicture before(makeRgbBitmap({{clWhite, clBlack, clWhite}}));
  slots.working.assign(before);
  slots.initial.assign(before);
  try {
    loadCommand(slots.all(), file);
  } catch (const CommandError& error) {
    EXPECT_TRUE(slots.working.Picture().bitmap()->sharesRowsWith(*before.bitmap())) << file;
    EXPECT_TRUE(slots.initial.Picture().bitmap()->sharesRowsWith(*before.bitmap())) << file;
    EXPECT_EQ(slots.working.viewWidth(), 3) << file;
    return error.what();
  }
  if (loaded != nullptr) *loaded = slots.working.Picture();
  return "";
}

bool isLoaderMessage(const std::string& message) {
  return message == kStreamReadError || message == kBitmapNotValid;
}

TEST(BmpSuiteTest, GoodFilesMatchTheirReferences) {
  SKIP_WITHOUT_SUITE();
  struct Case {
    std::string file;
    std::vector<std::string> references;
  };
  const Case cases[] = {
      {"pal1.bmp", {"pal1.png"}},           {"pal1bg.bmp", {"pal1bg.png"}},
      {"pal1wb.bmp", {"pal1.png"}},         {"pal4.bmp", {"pal4.png"}},
      {"pal4gs.bmp", {"pal4gs.png"}},       {"pal4rle.bmp", {"pal4.png"}},
      {"pal8-0.bmp", {"pal8.png"}},         {"pal8.bmp", {"pal8.png"}},
      {"pal8gs.bmp", {"pal8gs.png"}},       {"pal8nonsquare.bmp", {"pal8nonsquare-e.png"}},
      {"pal8os2.bmp", {"pal8.png"}},        {"pal8rle.bmp", {"pal8.png"}},
      {"pal8topdown.bmp", {"pal8.png"}},    {"pal8v4.bmp", {"pal8.png"}},
      {"pal8v5.bmp", {"pal8.png"}},         {"pal8w124.bmp", {"pal8w124.png"}},
      {"pal8w125.bmp", {"pal8w125.png"}},   {"pal8w126.bmp", {"pal8w126.png"}},
      {"rgb16-565.bmp", {"rgb16-565.png"}}, {"rgb16-565pal.bmp", {"rgb16-565.png"}},
      {"rgb16.bmp", {"rgb16.png"}},         {"rgb16bfdef.bmp", {"rgb16.png"}},
      {"rgb24.bmp", {"rgb24.png"}},         {"rgb24pal.bmp", {"rgb24.png"}},
      {"rgb32.bmp", {"rgb24.png"}},         {"rgb32bf.bmp", {"rgb24.png"}},
      {"rgb32bfdef.bmp", {"rgb24.png"}},
  };
  EXPECT_EQ(std::size(cases), 27u);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.file);
    TPicture picture;
    ASSERT_EQ(loadIntoFullSlots(kSuite + "/g/" + row.file, &picture), "");
    EXPECT_TRUE(matchesOneOf(picture, row.references));
  }
}

// Questionable files: each either matches one of the references given or
// fails with the message given. Pixels that a run-length file skips show
// colour index 0 (the "-0" references).
TEST(BmpSuiteTest, QuestionableFilesLoadAsChosenOrFailCleanly) {
  SKIP_WITHOUT_SUITE();
  struct Case {
    std::string file;
    std::vector<std::string> references;  // empty: the file fails
    std::string message = "";
    int tolerance = 0;
  };
  const std::string notValid(kBitmapNotValid);
  const Case cases[] = {
      {"pal1huffmsb.bmp", {}, notValid},  // OS/2 Huffman coding
      {"pal1p1.bmp", {"pal1p1.png"}},
      {"pal2.bmp", {}, notValid},  // 2 bits per pixel
      {"pal2color.bmp", {}, notValid},
      {"pal4rlecut.bmp", {"pal4rlecut-0.png"}},
      {"pal4rletrns.bmp", {"pal4rletrns-0.png"}},
      {"pal8offs.bmp", {"pal8.png"}},
      {"pal8os2-hs.bmp", {"pal8.png"}},
      {"pal8os2-sz.bmp", {"pal8.png"}},
      {"pal8os2sp.bmp", {"pal8.png"}},
      {"pal8os2v2-16.bmp", {"pal8.png"}},
      {"pal8os2v2-40sz.bmp", {"pal8.png"}},
      {"pal8os2v2-sz.bmp", {"pal8.png"}},
      {"pal8os2v2.bmp", {"pal8.png"}},
      {"pal8oversizepal.bmp", {"pal8.png"}},
      {"pal8rlecut.bmp", {"pal8rlecut-0.png"}},
      {"pal8rletrns.bmp", {"pal8rletrns-0.png"}},
      {"rgb16-231.bmp", {"rgb16-231.png"}},
      {"rgb16-3103.bmp", {"rgb16-3103.png"}},
      {"rgb16faketrns.bmp", {"rgb16.png", "rgb16faketrns.png"}},
      {"rgb24jpeg.bmp", {}, notValid},  // embedded JPEG
      {"rgb24largepal.bmp", {"rgb24.png"}},
      {"rgb24lprof.bmp", {"rgb24.png"}},
      {"rgb24png.bmp", {}, notValid},  // embedded PNG
      {"rgb24prof.bmp", {"rgb24.png"}},
      {"rgb24prof2.bmp", {"rgb24prof2-swapped"}},  // see below
      {"rgb24rle24.bmp", {"pal8.png"}},
      // 11-bit channels made from the 8-bit picture by a rule other than
      // round(v * 255 / max), which reads some of them back one step off.
      {"rgb32-111110.bmp", {"rgb24.png"}, "", 1},
      {"rgb32-7187.bmp", {"rgb32-7187.png"}},
      {"rgb32-xbgr.bmp", {"rgb24.png"}},
      {"rgb32fakealpha.bmp", {"rgb24.png"}},
      {"rgb32h52.bmp", {"rgb24.png"}},
      {"rgba16-1924.bmp", {"rgba16-1924.png"}},
      {"rgba16-4444.bmp", {"rgba16-4444.png"}},
      {"rgba16-5551.bmp", {"rgba16-5551.png"}},
      {"rgba32-1.bmp", {"rgba32.png"}},
      {"rgba32-1010102.bmp", {"rgba32-1010102.png"}},
      {"rgba32-2.bmp", {"rgba32.png"}},
      {"rgba32-61754.bmp", {"rgba32-61754.png"}},
      {"rgba32-81284.bmp", {"rgba32-81284.png"}},
      {"rgba32abf.bmp", {"rgba32.png"}},
      {"rgba32h56.bmp", {"rgba32.png"}},
      {"rgba64.bmp", {}, notValid},  // 64 bits per pixel
  };
  EXPECT_EQ(std::size(cases), 43u);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.file);
    TPicture picture;
    const std::string message = loadIntoFullSlots(kSuite + "/q/" + row.file, &picture);
    if (row.references.empty()) {
      EXPECT_EQ(message, row.message);
    } else if (row.references[0] == "rgb24prof2-swapped") {
      // Colour profiles are not applied, so this profile's swap of red and
      // green shows.
      ASSERT_EQ(message, "");
      EXPECT_FALSE(matchesOneOf(picture, {"rgb24.png"}));
    } else {
      ASSERT_EQ(message, "");
      EXPECT_TRUE(matchesOneOf(picture, row.references, row.tolerance));
    }
  }
}

TEST(BmpSuiteTest, BadFilesFailWithALoaderMessageOrLoadSafely) {
  SKIP_WITHOUT_SUITE();
  struct Case {
    std::string file;
    std::string message;  // "" where the file loads (why, in the comment)
  };
  const std::string notValid(kBitmapNotValid);
  const Case cases[] = {
      {"badbitcount.bmp", notValid},
      {"badbitssize.bmp", ""},  // an image size past the rows is ignored
      {"baddens1.bmp", ""},     // the resolution is only kept
      {"baddens2.bmp", ""},
      {"badfilesize.bmp", ""},    // bfSize is not read
      {"badheadersize.bmp", ""},  // any size of 40 and more is an info header
      {"badpalettesize.bmp", std::string(kStreamReadError)},  // ends inside its claimed table
      {"badplanes.bmp", notValid},
      // Runs one pixel too long and jumps off the picture: what falls
      // inside is drawn, the rest dropped.
      {"badrle.bmp", ""},
      {"badrle4.bmp", ""},
      {"badrle4bis.bmp", ""},
      {"badrle4ter.bmp", ""},
      {"badrlebis.bmp", ""},
      {"badrleter.bmp", ""},
      {"badwidth.bmp", notValid},
      {"pal8badindex.bmp", ""},  // indexes past the table read as black
      {"reallybig.bmp", notValid},
      {"rgb16-880.bmp", ""},  // an empty mask is a channel that is always 0
      {"rletopdown.bmp", notValid},  // run-length data is stored bottom row first
      {"shortfile.bmp", ""},  // a short file gives the rows it has
  };
  EXPECT_EQ(std::size(cases), 20u);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.file);
    const std::string message = loadIntoFullSlots(kSuite + "/b/" + row.file);
    EXPECT_EQ(message, row.message);
    if (!message.empty()) {
      EXPECT_TRUE(isLoaderMessage(message));
    }
  }
}

TEST(BmpSuiteTest, BadFilesThatLoadShowWhatTheyHold) {
  SKIP_WITHOUT_SUITE();
  TPicture picture;
  ASSERT_EQ(loadIntoFullSlots(kSuite + "/b/rgb16-880.bmp", &picture), "");
  EXPECT_TRUE(matchesOneOf(picture, {"rgb16-880.png"}));

  // 1086 bytes claimed, 273 there: the 211 bytes of rows it holds are the
  // bottom 13 rows of 16 bytes and 3 bytes of the next; the rest reads as
  // colour index 0.
  ASSERT_EQ(loadIntoFullSlots(kSuite + "/b/shortfile.bmp", &picture), "");
  TPicture whole;
  ASSERT_EQ(loadIntoFullSlots(kSuite + "/g/pal1.bmp", &whole), "");
  const TBitmap& shortBitmap = *picture.bitmap();
  const TBitmap& wholeBitmap = *whole.bitmap();
  const TColor indexZero = shortBitmap.format().colorTable()[0];
  for (int y = 0; y < 64; ++y) {
    const int storedRow = 63 - y;
    for (int x = 0; x < 127; ++x) {
      const std::size_t byte = static_cast<std::size_t>(storedRow) * 16 + x / 8;
      const TColor expected = byte < 211 ? wholeBitmap.pixel(x, y) : indexZero;
      ASSERT_EQ(shortBitmap.pixel(x, y), expected) << x << "," << y;
    }
  }

  // Jumps past the right edge in rows 21 to 42 from the top: the rest of
  // each such row is dropped, and every row the damage does not reach, above
  // it as below, shows the good picture.
  for (const auto& [file, reference] :
       {std::pair{"badrlebis.bmp", "pal8.png"}, std::pair{"badrle4bis.bmp", "pal4.png"}}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(loadIntoFullSlots(kSuite + "/b/" + file, &picture), "");
    const auto expected = readPng(kSuite + "/html/" + reference);
    ASSERT_TRUE(expected);
    for (int y = 0; y < 64; ++y) {
      if (y >= 21 && y <= 42) continue;
      for (int x = 0; x < 127; ++x) {
        const std::uint8_t* rgb = expected->at(x, y);
        ASSERT_EQ(picture.bitmap()->pixel(x, y), rgbColor(rgb[0], rgb[1], rgb[2])) << x << "," << y;
      }
    }
  }

  ASSERT_EQ(loadIntoFullSlots(kSuite + "/b/pal8badindex.bmp", &picture), "");
  const TBitmap& badIndex = *picture.bitmap();
  int black = 0;
  for (int y = 0; y < badIndex.height(); ++y) {
    for (int x = 0; x < badIndex.width(); ++x) {
      if (storedValue(badIndex, x, y) >= 101) {
        ASSERT_EQ(badIndex.pixel(x, y), clBlack);
        ++black;
      }
    }
  }
  EXPECT_GT(black, 0);
}

}  // namespace
