// The public BMP conformance suite, kept in tests/data/bmpsuite: every g/
// file shows its reference's pixels, every q/ and b/ file loads or fails
// with one of the loader's messages and leaves the slots alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "picture/messages.h"
#include "picture/picture_file.h"
#include "session/session.h"
#include "tests/support/bitmaps.h"
#include "tests/support/checksum.h"

namespace {

const std::string kSuite = DAPPLIX_TEST_DATA_DIR "/bmpsuite";

// What a reference picture of the suite shows: its size and the checksum of
// its pixels (tests/support/checksum.h). The references themselves, PNG
// files drawn by hand, are not kept here (tests/data/bmpsuite/README.md);
// these were worked out from them once, with ImageMagick.
struct Reference {
  int width;
  int height;
  std::uint64_t checksum;
};

constexpr Reference kPal1{127, 64, 0x93cb10c47d28db4d};
constexpr Reference kPal1bg{127, 64, 0xb7b540345a58dd65};
constexpr Reference kPal1p1{127, 64, 0xeae45a26ec6206e5};
constexpr Reference kPal4{127, 64, 0x7442826ad2154b09};
constexpr Reference kPal4gs{127, 64, 0x84584472fec80434};
constexpr Reference kPal4rlecut0{127, 64, 0x59188e53359df95d};
constexpr Reference kPal4rletrns0{127, 64, 0x7cde5f81f2661d29};
constexpr Reference kPal8{127, 64, 0x4598e7515a0f7954};
constexpr Reference kPal8gs{127, 64, 0x13c463af6d9a108f};
constexpr Reference kPal8nonsquareE{127, 32, 0xb937ea06db3c196c};
constexpr Reference kPal8rlecut0{127, 64, 0xbdc695490a0dab0c};
constexpr Reference kPal8rletrns0{127, 64, 0xd03d8e3b58c52840};
constexpr Reference kPal8w124{124, 61, 0xb48c84d29e14ad3d};
constexpr Reference kPal8w125{125, 62, 0xdc7be9a5fc79ab93};
constexpr Reference kPal8w126{126, 63, 0x06c840bab970062d};
constexpr Reference kRgb16{127, 64, 0xabf46743046a3eb2};
constexpr Reference kRgb16_231{127, 64, 0xed7c0b0fd426e78a};
constexpr Reference kRgb16_3103{127, 64, 0x434208645394bff6};
constexpr Reference kRgb16_565{127, 64, 0x14bcfc94e43a21be};
constexpr Reference kRgb16_880{127, 64, 0xd1ad6fbd80a89a58};
constexpr Reference kRgb24{127, 64, 0x7cd8f819ae69b2af};

// Where a reference is partly transparent, the colour under its transparent
// pixels is not compared (it shows nothing there), and where it holds 16-bit
// samples, how they are cut to 8 bits depends on the reader. For those the
// checksum is of the pixels decoded today, once they had matched the
// reference pixel for pixel where it shows something (read with libpng,
// 16-bit samples as round(v * 255 / 65535)). rgb32-111110.bmp matched to one
// step: its 11-bit channels were made from the 8-bit picture by a rule other
// than round(v * 255 / max), which reads some of them back one step off.
constexpr Reference kRgb32_111110{127, 64, 0x4275584197fb7217};
constexpr Reference kRgb32_7187{127, 64, 0xf7a9e0b774c6720e};
constexpr Reference kRgba16_1924{127, 64, 0xf548c802bb481580};
constexpr Reference kRgba16_4444{127, 64, 0x4041509589c56971};
constexpr Reference kRgba16_5551{127, 64, 0xabf46743046a3eb2};
constexpr Reference kRgba32{127, 64, 0x6b079fe1d6ffeee9};
constexpr Reference kRgba32_1010102{127, 64, 0x6b079fe1d6ffeee9};
constexpr Reference kRgba32_61754{127, 64, 0xe9a4ce5eaed1d7c0};
constexpr Reference kRgba32_81284{127, 64, 0x6b079fe1d6ffeee9};

::testing::AssertionResult shows(const TPicture& picture, const Reference& expected) {
  const TBitmap* bitmap = picture.bitmap();
  if (bitmap == nullptr) return ::testing::AssertionFailure() << "not a bitmap";
  if (bitmap->width() != expected.width || bitmap->height() != expected.height) {
    return ::testing::AssertionFailure()
           << "other size: " << bitmap->width() << " x " << bitmap->height();
  }
  const std::uint64_t checksum = pixelChecksum(*bitmap);
  if (checksum != expected.checksum) {
    return ::testing::AssertionFailure() << "other pixels: checksum 0x" << std::hex << checksum;
  }
  return ::testing::AssertionSuccess();
}

struct Slots {
  Session session;
  PictureSlot& working = session.working();
  PictureSlot& initial = session.initial();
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
    slots.session.load(file, Session::LoadReads::Twice);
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

// The suite's files travel with the project: a copy without them fails
// here rather than passing on what it did not read.
TEST(BmpSuiteTest, EveryFileIsThere) {
  for (const auto& [folder, count] : {std::pair{"g", 27}, std::pair{"q", 41}, std::pair{"b", 20}}) {
    SCOPED_TRACE(folder);
    const std::filesystem::path path = kSuite + "/" + folder;
    ASSERT_TRUE(std::filesystem::is_directory(path)) << path << " is missing";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      files += entry.path().extension() == ".bmp";
    EXPECT_EQ(files, count);
  }
}

TEST(BmpSuiteTest, GoodFilesMatchTheirReferences) {
  struct Case {
    std::string file;
    Reference reference;
  };
  const Case cases[] = {
      {"pal1.bmp", kPal1},           {"pal1bg.bmp", kPal1bg},
      {"pal1wb.bmp", kPal1},         {"pal4.bmp", kPal4},
      {"pal4gs.bmp", kPal4gs},       {"pal4rle.bmp", kPal4},
      {"pal8-0.bmp", kPal8},         {"pal8.bmp", kPal8},
      {"pal8gs.bmp", kPal8gs},       {"pal8nonsquare.bmp", kPal8nonsquareE},
      {"pal8os2.bmp", kPal8},        {"pal8rle.bmp", kPal8},
      {"pal8topdown.bmp", kPal8},    {"pal8v4.bmp", kPal8},
      {"pal8v5.bmp", kPal8},         {"pal8w124.bmp", kPal8w124},
      {"pal8w125.bmp", kPal8w125},   {"pal8w126.bmp", kPal8w126},
      {"rgb16-565.bmp", kRgb16_565}, {"rgb16-565pal.bmp", kRgb16_565},
      {"rgb16.bmp", kRgb16},         {"rgb16bfdef.bmp", kRgb16},
      {"rgb24.bmp", kRgb24},         {"rgb24pal.bmp", kRgb24},
      {"rgb32.bmp", kRgb24},         {"rgb32bf.bmp", kRgb24},
      {"rgb32bfdef.bmp", kRgb24},
  };
  EXPECT_EQ(std::size(cases), 27u);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.file);
    TPicture picture;
    ASSERT_EQ(loadIntoFullSlots(kSuite + "/g/" + row.file, &picture), "");
    EXPECT_TRUE(shows(picture, row.reference));
  }
}

// Questionable files: each either shows the reference given or fails with
// the message given. Pixels that a run-length file skips show colour index 0
// (the "-0" references).
TEST(BmpSuiteTest, QuestionableFilesLoadAsChosenOrFailCleanly) {
  struct Case {
    std::string file;
    std::optional<Reference> reference;  // none: the file fails
    std::string message = "";
  };
  const std::string notValid(kBitmapNotValid);
  const Case cases[] = {
      {"pal1huffmsb.bmp", {}, notValid},  // OS/2 Huffman coding
      {"pal1p1.bmp", kPal1p1},
      {"pal2.bmp", {}, notValid},  // 2 bits per pixel
      {"pal2color.bmp", {}, notValid},
      {"pal4rlecut.bmp", kPal4rlecut0},
      {"pal4rletrns.bmp", kPal4rletrns0},
      {"pal8offs.bmp", kPal8},
      {"pal8os2-hs.bmp", kPal8},
      {"pal8os2-sz.bmp", kPal8},
      {"pal8os2sp.bmp", kPal8},
      {"pal8os2v2-16.bmp", kPal8},
      {"pal8os2v2-40sz.bmp", kPal8},
      {"pal8os2v2-sz.bmp", kPal8},
      {"pal8os2v2.bmp", kPal8},
      {"pal8oversizepal.bmp", kPal8},
      {"pal8rlecut.bmp", kPal8rlecut0},
      {"pal8rletrns.bmp", kPal8rletrns0},
      {"rgb16-231.bmp", kRgb16_231},
      {"rgb16-3103.bmp", kRgb16_3103},
      {"rgb16faketrns.bmp", kRgb16},    // its alpha bits are not alpha
      {"rgb24jpeg.bmp", {}, notValid},  // embedded JPEG
      {"rgb24largepal.bmp", kRgb24},
      {"rgb24lprof.bmp", kRgb24},
      {"rgb24png.bmp", {}, notValid},  // embedded PNG
      {"rgb24rle24.bmp", kPal8},
      {"rgb32-111110.bmp", kRgb32_111110},
      {"rgb32-7187.bmp", kRgb32_7187},
      {"rgb32-xbgr.bmp", kRgb24},
      {"rgb32fakealpha.bmp", kRgb24},
      {"rgb32h52.bmp", kRgb24},
      {"rgba16-1924.bmp", kRgba16_1924},
      {"rgba16-4444.bmp", kRgba16_4444},
      {"rgba16-5551.bmp", kRgba16_5551},
      {"rgba32-1.bmp", kRgba32},
      {"rgba32-1010102.bmp", kRgba32_1010102},
      {"rgba32-2.bmp", kRgba32},
      {"rgba32-61754.bmp", kRgba32_61754},
      {"rgba32-81284.bmp", kRgba32_81284},
      {"rgba32abf.bmp", kRgba32},
      {"rgba32h56.bmp", kRgba32},
      {"rgba64.bmp", {}, notValid},  // 64 bits per pixel
  };
  EXPECT_EQ(std::size(cases), 41u);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.file);
    TPicture picture;
    const std::string message = loadIntoFullSlots(kSuite + "/q/" + row.file, &picture);
    if (!row.reference) {
      EXPECT_EQ(message, row.message);
    } else {
      ASSERT_EQ(message, "");
      EXPECT_TRUE(shows(picture, *row.reference));
    }
  }
}

TEST(BmpSuiteTest, BadFilesFailWithALoaderMessageOrLoadSafely) {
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
      {"rgb16-880.bmp", ""},         // an empty mask is a channel that is always 0
      {"rletopdown.bmp", notValid},  // run-length data is stored bottom row first
      {"shortfile.bmp", ""},         // a short file gives the rows it has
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
  TPicture picture;
  ASSERT_EQ(loadIntoFullSlots(kSuite + "/b/rgb16-880.bmp", &picture), "");
  EXPECT_TRUE(shows(picture, kRgb16_880));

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
  // it as below, shows the good picture (that of the good file, which shows
  // its reference).
  for (const auto& [file, good, reference] : {std::tuple{"badrlebis.bmp", "pal8.bmp", kPal8},
                                              std::tuple{"badrle4bis.bmp", "pal4.bmp", kPal4}}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(loadIntoFullSlots(kSuite + "/b/" + file, &picture), "");
    TPicture expected;
    ASSERT_EQ(loadIntoFullSlots(kSuite + "/g/" + good, &expected), "");
    ASSERT_TRUE(shows(expected, reference));
    for (int y = 0; y < 64; ++y) {
      if (y >= 21 && y <= 42) continue;
      for (int x = 0; x < 127; ++x) {
        ASSERT_EQ(picture.bitmap()->pixel(x, y), expected.bitmap()->pixel(x, y)) << x << "," << y;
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
