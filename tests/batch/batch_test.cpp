// dapplix-batch, run from outside as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "effects/effect_threads.h"
#include "effects/lines.h"
#include "effects/random_source.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/messages.h"
#include "session/session.h"
#include "tests/support/batch_tool.h"
#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/checksum.h"
#include "tests/support/child_process.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace {

// A placeable Windows metafile with no records, `right` x `bottom` twips.
std::vector<std::uint8_t> placeableMetafile(std::int16_t right, std::int16_t bottom) {
  WmfFile file;
  file.placeable = true;
  file.box[2] = right;
  file.box[3] = bottom;
  file.unitsPerInch = 1440;
  file.objects = 0;
  return file.bytes();
}

// A Windows metafile whose one record sets a window extent of 20 x 30.
std::vector<std::uint8_t> windowExtentMetafile() {
  WmfFile file;
  file.objects = 0;
  file.records = {wmfRecord(0x020C, Fields().i16s({20, 30}))};
  return file.bytes();
}

TEST(BatchToolTest, HelpPrintsTheUsage) {
  TempFolder folder;
  const Outcome outcome = run(folder, {"--help"});
  EXPECT_EQ(outcome.status, 0);
  for (const char* part : {"Usage:", "--scatter SIDE", "--lines LENGTH", "--frame RANGE",
                           "--colour COLOUR", "--step-back", "--initial", "--seed N", "--info",
                           "--render", "--version", "clBtnFace", "#RRGGBB"}) {
    EXPECT_NE(outcome.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(outcome.err, "");
  // It fits a terminal of 80 columns.
  for (std::size_t start = 0; start < outcome.out.size();) {
    const std::size_t end = outcome.out.find('\n', start);
    EXPECT_LE(end - start, 79u) << outcome.out.substr(start, end - start);
    start = end + 1;
  }
  const Outcome version = run(folder, {"--scatter", "3", "-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dapplix-batch (Dapplix) " DAPPLIX_VERSION "\n");
}

// A refusal is one line that says why, and one that points to the help:
// never the whole help, which would scroll the reason away.
TEST(BatchToolTest, CommandLinesItCannotFollowExitWith2AndOneLine) {
  TempFolder folder;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"in.bmp"},                                  // no output
      {"in.bmp", "--blur", "3", "-o", "out.bmp"},  // unknown option
      {"in.bmp", "-o", "out.bmp", "--scatter"},    // a step without its value
      {"in.bmp", "other.bmp", "-o", "out.bmp"},
      {"in.bmp", "-o", "a.bmp", "-o", "b.bmp"},
      {"in.bmp", "-o", "out.bmp", "--seed", "seven"},
      {"in.bmp", "-o", "out.bmp", "--seed", "-1"},
      {"in.bmp", "-o", "out.bmp", "--colour", "clPink"},
      {"in.bmp", "-o", "out.bmp", "--colour", "123"},  // a value needs its $ or #
      {"--info"},
      {"--render", "in.bmp"},
      {"-x.bmp", "-o", "out.bmp"},  // an option, unless "--" comes before it
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Outcome outcome = run(folder, arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("dapplix-batch: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.substr(outcome.err.find('\n') + 1),
              "Try 'dapplix-batch --help' for more information.\n");
    EXPECT_EQ(outcome.out, "");
  }
}

// Each --colour must hold for some --frame step: one that holds for none
// changes nothing and says so.
TEST(BatchToolTest, AColourNoFrameUsesIsRefused) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string message;
  };
  const Case cases[] = {
      {"after the last frame",
       {"--frame", "3", "--colour", "clRed"},
       "--colour clRed is followed by no --frame step, so it changes nothing"},
      {"without a frame",
       {"--colour", "$000000FF", "--scatter", "2"},
       "--colour $000000FF is followed by no --frame step, so it changes nothing"},
      {"replaced before a frame",
       {"--colour", "clRed", "--lines", "3", "--colour", "clBlue", "--frame", "3"},
       "--colour clRed is replaced by --colour clBlue before any --frame step, so it changes "
       "nothing"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = {"in.bmp"};
    arguments.insert(arguments.end(), row.steps.begin(), row.steps.end());
    arguments.insert(arguments.end(), {"-o", "out.bmp"});
    const Outcome outcome = run(folder, arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "dapplix-batch: " + row.message);
  }
}

// After "--" every argument is a file, so names starting with '-' can be
// given, here relative to the folder the tool runs in.
TEST(BatchToolTest, TwoDashesEndTheOptions) {
  TempFolder folder;
  const std::vector<std::uint8_t> original = noiseFile(3, 2);
  folder.write("-x.bmp", original);

  Outcome outcome = run(folder, {"-o", "-copy.bmp", "--", "-x.bmp"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(fileBytes(folder.path("-copy.bmp")), original);

  outcome = run(folder, {"--render", "-o", "rendered.bmp", "--", "-x.bmp"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(pixelsOf(readBmp(fileBytes(folder.path("rendered.bmp")))), pixelsOf(readBmp(original)));

  // Only the first "--" is the mark; a second is a file's name, one
  // without an extension.
  outcome = run(folder, {"--info", "--", "-x.bmp", "--"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(
      outcome.out,
      "{\"file\":\"-x.bmp\",\"kind\":\"bitmap\",\"width\":3,\"height\":2,\"bitsPerPixel\":24,"
      "\"headerSize\":40,\"compression\":0,\"rowOrder\":\"bottom-up\",\"colorTableEntries\":0}\n"
      "{\"file\":\"--\",\"error\":\"Unknown picture file extension (.)\"}\n");
}

TEST(BatchToolTest, InfoDescribesEachFileOnALineOfJson) {
  TempFolder folder;
  BmpBuilder rle;
  rle.width = 3;
  rle.height = 2;
  rle.bitsPerPixel = 8;
  rle.compression = 1;
  rle.colorTable = {clWhite, clBlack};
  rle.pixels = {3, 1, 0, 0, 3, 0, 0, 1};
  BmpBuilder topDown;
  topDown.headerSize = 124;
  topDown.width = 5;
  topDown.height = -4;
  topDown.bitsPerPixel = 16;
  topDown.compression = 3;
  topDown.masks = kMasks565;
  topDown.pixels.assign(12 * 4, 0);
  BmpBuilder core;
  core.headerSize = 12;
  core.bitsPerPixel = 1;
  core.colorTable = {clWhite, clBlack};
  core.pixels = {0, 0, 0, 0};
  const std::vector<std::uint8_t> metafile = windowExtentMetafile();
  const std::string rlePath = folder.write("rle.bmp", rle.bytes());
  const std::string topDownPath = folder.write("top \"down\".BMP", topDown.bytes());
  const std::string corePath = folder.write("core.bmp", core.bytes());
  const std::string metafilePath = folder.write("drawing.wmf", metafile);
  const std::string emptyPath = folder.write("empty.bmp", {});
  const std::string damagedPath = folder.write("damaged.bmp", {'B', 'M', 0});

  Outcome outcome =
      run(folder, {rlePath, topDownPath, corePath, metafilePath, emptyPath, "--info"});
  EXPECT_EQ(outcome.status, 2);  // --info comes first

  outcome = run(folder, {"--info", rlePath, topDownPath, corePath, metafilePath, emptyPath});
  EXPECT_EQ(outcome.status, 0);
  const auto bitmap = [](const std::string& path, const std::string& fields) {
    return "{\"file\":\"" + path + "\",\"kind\":\"bitmap\"," + fields + "}\n";
  };
  std::string escapedTopDown = topDownPath;
  escapedTopDown.replace(escapedTopDown.find('"'), 1, "\\\"");
  escapedTopDown.replace(escapedTopDown.rfind('"'), 1, "\\\"");
  EXPECT_EQ(
      outcome.out,
      bitmap(rlePath,
             "\"width\":3,\"height\":2,\"bitsPerPixel\":8,\"headerSize\":40,\"compression\":1,"
             "\"rowOrder\":\"bottom-up\",\"colorTableEntries\":2") +
          bitmap(
              escapedTopDown,
              "\"width\":5,\"height\":4,\"bitsPerPixel\":16,\"headerSize\":124,\"compression\":3,"
              "\"rowOrder\":\"top-down\",\"colorTableEntries\":0") +
          bitmap(corePath,
                 "\"width\":1,\"height\":1,\"bitsPerPixel\":1,\"headerSize\":12,\"compression\":0,"
                 "\"rowOrder\":\"bottom-up\",\"colorTableEntries\":2") +
          "{\"file\":\"" + metafilePath +
          "\",\"kind\":\"metafile\",\"format\":\"wmf\",\"width\":30,\"height\":20}\n" +
          bitmap(emptyPath,
                 "\"width\":0,\"height\":0,\"bitsPerPixel\":0,\"headerSize\":0,\"compression\":0,"
                 "\"rowOrder\":\"bottom-up\",\"colorTableEntries\":0"));
  EXPECT_EQ(outcome.err, "");

  outcome = run(folder, {"--info", damagedPath, folder.path("x.gif")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "{\"file\":\"" + damagedPath + "\",\"error\":\"Stream read error\"}\n" +
                             "{\"file\":\"" + folder.path("x.gif") +
                             "\",\"error\":\"Unknown picture file extension (.gif)\"}\n");
}

// --info reads what it prints from the headers: a few bytes that claim the
// largest picture answer within an address space far below its pixels.
TEST(BatchToolTest, InfoReadsHeadersNotPixels) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  TempFolder folder;
  BmpBuilder runLength;  // 1,080 bytes claiming 20000 x 15000: the data ends at once
  runLength.width = 20000;
  runLength.height = 15000;
  runLength.bitsPerPixel = 8;
  runLength.compression = 1;
  runLength.colorTable.assign(256, clWhite);
  runLength.pixels = {0, 1};
  ASSERT_EQ(runLength.bytes().size(), 1080u);
  // A metafile of ten million 8-byte records that draw nothing.
  WmfFile header;
  header.objects = 0;
  header.withEnd = false;
  std::vector<std::uint8_t> metafile = header.bytes();
  const std::vector<std::uint8_t> setBkColor = wmfRecord(0x0201, Fields().u16(0));
  for (int record = 0; record < 10'000'000; ++record) {
    metafile.insert(metafile.end(), setBkColor.begin(), setBkColor.end());
  }
  const std::vector<std::uint8_t> end = wmfRecord(0);
  metafile.insert(metafile.end(), end.begin(), end.end());
  const std::string runLengthPath = folder.write("large.bmp", runLength.bytes());
  const std::string metafilePath = folder.write("long.wmf", metafile);
  metafile.clear();
  metafile.shrink_to_fit();
  const LimitedRun outcome =
      runWithAddressSpace(kBatch, {"--info", runLengthPath, metafilePath}, 64 * 1000 * 1000);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(run(folder, {"--info", runLengthPath}).out,
            "{\"file\":\"" + runLengthPath +
                "\",\"kind\":\"bitmap\",\"width\":20000,\"height\":15000,\"bitsPerPixel\":8,"
                "\"headerSize\":40,\"compression\":1,\"rowOrder\":\"bottom-up\","
                "\"colorTableEntries\":256}\n");
}

// Every line is JSON whatever the file's name: bytes that are not UTF-8
// become U+FFFD in "file" (and in the message that quotes the name), and
// "fileBytes" then gives the name's bytes in hexadecimal.
TEST(BatchToolTest, InfoWritesNamesThatAreNotUtf8AsJson) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string file;
    std::string shown;
    std::string hex;  // empty: the name is UTF-8 and has no "fileBytes"
  };
  const std::vector<Case> cases = {
      {"UTF-8, kept as it is", "\xD0\xBA\xD0\xBE\xD1\x82.bmp", "\xD0\xBA\xD0\xBE\xD1\x82.bmp", ""},
      {"a Latin-1 byte", "caf\xE9.bmp", "caf\\ufffd.bmp", "636166e92e626d70"},
      {"an encoded surrogate", "\xED\xA0\x80.bmp", "\\ufffd\\ufffd\\ufffd.bmp", "eda0802e626d70"},
      {"an overlong slash", "\xC0\xAF.bmp", "\\ufffd\\ufffd.bmp", "c0af2e626d70"},
      {"cut short at the end", "x\xE2\x82.bmp", "x\\ufffd\\ufffd.bmp", "78e2822e626d70"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = run(folder, {"--info", row.file});
    const std::string fileBytes = row.hex.empty() ? "" : ",\"fileBytes\":\"" + row.hex + "\"";
    EXPECT_EQ(outcome.out, "{\"file\":\"" + row.shown + "\"" + fileBytes +
                               ",\"error\":\"Cannot open file \\\"" + row.shown +
                               "\\\". No such file or directory\"}\n");
  }
}

TEST(BatchToolTest, RenderWritesEveryPixelsColourAs24Bits) {
  TempFolder folder;
  BmpBuilder rle;
  rle.width = 3;
  rle.height = 2;
  rle.bitsPerPixel = 4;
  rle.compression = 2;
  rle.colorTable = {clWhite, rgbColor(1, 2, 3), rgbColor(4, 5, 6)};
  rle.pixels = {3, 0x12, 0, 0,   // bottom: indexes 1 2 1
                0, 2,    2, 0,   // top: jump over two pixels (index 0)
                1, 0x20, 0, 1};  // then index 2
  const Outcome outcome =
      run(folder, {"--render", folder.write("in.bmp", rle.bytes()), "-o", folder.path("out")});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  BmpBuilder expected;
  expected.width = 3;
  expected.height = 2;
  expected.pixels = {3,    2,    1,    6,    5,    4,    3, 2, 1, 0, 0, 0,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6, 5, 4, 0, 0, 0};
  EXPECT_EQ(fileBytes(folder.path("out")), expected.bytes());
}

// A metafile whose frame has no width or no height shows nothing in the
// window: rendered, it is the empty picture, which is saved as an empty
// file, and the tool says so. No drawing is needed for that, in any build.
TEST(BatchToolTest, RenderOfAMetafileWithoutAreaWritesAnEmptyFile) {
  TempFolder folder;
  for (const auto& [right, bottom] : {std::pair{0, 720}, std::pair{1440, 0}}) {
    SCOPED_TRACE(std::to_string(right) + " x " + std::to_string(bottom) + " twips");
    const std::vector<std::uint8_t> metafile = placeableMetafile(right, bottom);
    const std::string output = folder.path("out.bmp");
    std::filesystem::remove(output);
    const Outcome outcome =
        run(folder, {"--render", folder.write("in.wmf", metafile), "-o", output});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err,
              "dapplix-batch: the picture is empty (0 x 0), so the file written holds 0 bytes\n");
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(fileBytes(output), std::vector<std::uint8_t>{});
  }
}

#ifndef DAPPLIX_BATCH_DRAWS_GRAPHICS
TEST(BatchToolTest, RenderOfAMetafileNeedsTheWindowsBuild) {
  TempFolder folder;
  const std::vector<std::uint8_t> metafile = windowExtentMetafile();
  const Outcome outcome =
      run(folder, {"--render", folder.write("in.wmf", metafile), "-o", folder.path("out.bmp")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "dapplix-batch: this build draws bitmaps only; icons and metafiles need the window's "
            "build\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path("out.bmp")));
}
#endif

#ifdef DAPPLIX_BATCH_DRAWS_GRAPHICS
// Icons and metafiles come out as the window shows them: transparent icon
// pixels show the default button face, and so does a metafile wherever it
// does not draw.
TEST(BatchToolTest, RenderDrawsIconsAndMetafilesAsTheWindowShowsThem) {
  TempFolder folder;
  // 2 x 2 at 32 bits, bottom row first: opaque red twice, then transparent
  // and opaque red.
  std::vector<std::uint8_t> colorRows;
  for (std::uint32_t pixel : {0xFFFF0000u, 0xFFFF0000u, 0x00000000u, 0xFFFF0000u}) {
    BmpBuilder::put32(colorRows, pixel);
  }
  icon_builder::IconFile iconFile;
  const std::vector<std::uint8_t> maskRows(8, 0);
  iconFile.images = {icon_builder::bmpImageOf(2, 2, 32, {}, colorRows, maskRows)};
  const std::vector<std::uint8_t> icon = iconFile.bytes();

  // A placeable metafile one inch by half an inch, with no records.
  const std::vector<std::uint8_t> metafile = placeableMetafile(1440, 720);

  const std::string iconOut = folder.path("icon.bmp");
  const std::string metafileOut = folder.path("metafile.bmp");
  EXPECT_EQ(run(folder, {"--render", folder.write("in.ico", icon), "-o", iconOut}).status, 0);
  EXPECT_EQ(run(folder, {"--render", folder.write("in.wmf", metafile), "-o", metafileOut}).status,
            0);

  constexpr TColor kRed = 0x0000FF, kFace = 0xF0F0F0;  // the default button face
  EXPECT_EQ(pixelsOf(readBmp(fileBytes(iconOut))),
            (std::vector<std::vector<TColor>>{{kFace, kRed}, {kRed, kRed}}));
  const TBitmap empty = readBmp(fileBytes(metafileOut));
  EXPECT_EQ(empty.width(), 96);
  EXPECT_EQ(empty.height(), 48);
  EXPECT_EQ(empty.pixel(95, 47), kFace);

  // A metafile from a real writer, with text: its blue rectangle and its
  // purple word.
  const std::string drawingOut = folder.path("drawing.bmp");
  const Outcome drawing =
      run(folder, {"--render", std::string(DAPPLIX_TEST_DATA_DIR) + "/metafiles/inkscape.emf", "-o",
                   drawingOut});
  EXPECT_EQ(drawing.status, 0) << drawing.err;
  EXPECT_EQ(drawing.err, "");
  const TBitmap drawn = readBmp(fileBytes(drawingOut));
  EXPECT_EQ(drawn.width(), 242);
  EXPECT_EQ(drawn.pixel(160, 95), rgbColor(0x40, 0x60, 0xFF));
  int purple = 0;
  for (int y = 130; y < 160; ++y) {
    for (int x = 15; x < 100; ++x)
      purple += drawn.pixel(x, y) == rgbColor(0x80, 0x00, 0x80) ? 1 : 0;
  }
  EXPECT_GT(purple, 100);
}

// Metafiles shaped to cost the most for their size: --render and the
// window's LOAD give one answer for each, drawn or "Metafile is not valid",
// in a moment.
TEST(BatchToolTest, RenderAndTheWindowGiveOneAnswerForCostlyMetafiles) {
  using namespace hostile_metafiles;
  struct Case {
    const char* name;
    Bytes bytes;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"clip paths of curves with RGN_AND", clipPathsThenRectangle(1000, 2, 300, kRgnAnd), true},
      {"clip paths of curves with RGN_XOR", clipPathsThenRectangle(1000, 2, 300, kRgnXor), true},
      // Handed to Qt as a region, this area once made it allocate its rows
      // times its rectangles, past what 32 bits count, and write beyond.
      {"clip paths of curves over 4000 pixels with RGN_XOR",
       clipPathsThenRectangle(4000, 2, 600, kRgnXor), true},
      {"a polygon that crosses itself on every row", randomPolygon(1000, 2000), false},
      {"a polypolygon of 200,000 parts", randomPolyPolygon(1000, 200'000), false},
  };
  TempFolder folder;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string input = folder.write("in.emf", row.bytes);
    const std::string output = folder.path("out.bmp");
    std::filesystem::remove(output);
    const Outcome outcome = run(folder, {"--render", input, "-o", output});
    Session window;
    std::string windowMessage;
    try {
      window.load(input, Session::LoadReads::Twice);
    } catch (const CommandError& failure) {
      windowMessage = failure.what();
    }
    if (row.drawn) {
      EXPECT_EQ(windowMessage, "");
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.err, "");
      EXPECT_GE(readBmp(fileBytes(output)).width(), 1000);
    } else {
      EXPECT_EQ(windowMessage, kMetafileNotValid);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, std::string(kMetafileNotValid) + ".\n");
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// An icon whose larger image is PNG-coded and damaged (a row filter the
// format does not have) shows its other image, and no library says a word
// on standard error; with no other image, the icon is not valid.
TEST(BatchToolTest, RenderPassesOverADamagedPngImageWithoutAWord) {
  TempFolder folder;
  const std::vector<std::uint8_t> damaged = icon_builder::damagedPngImage(3, 3);
  // 1 x 1 at 32 bits, opaque red, and its mask row.
  const std::vector<std::uint8_t> image =
      icon_builder::bmpImageOf(1, 1, 32, {}, {0x00, 0x00, 0xFF, 0xFF}, {0, 0, 0, 0});
  const auto icon = [](const std::vector<std::vector<std::uint8_t>>& images) {
    icon_builder::IconFile file;
    file.images = images;
    return file.bytes();
  };

  const std::string out = folder.path("out.bmp");
  Outcome outcome =
      run(folder, {"--render", folder.write("two.ico", icon({image, damaged})), "-o", out});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(pixelsOf(readBmp(fileBytes(out))), (std::vector<std::vector<TColor>>{{0x0000FF}}));

  outcome = run(folder, {"--render", folder.write("one.ico", icon({damaged})), "-o",
                         folder.path("none.bmp")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Icon image is not valid.\n");
}
#endif

// With a seed the run is the core's scatter with that seed, exactly.
TEST(BatchToolTest, EffectsRunInOrderAndASeedMakesThemRepeatable) {
  TempFolder folder;
  const std::vector<std::uint8_t> original = noiseFile(21, 13);
  const std::string input = folder.write("in.bmp", original);

  const auto scattered = [&](const std::vector<std::string>& texts) {
    Session session(std::make_unique<ClockRandomSource>(7));
    session.working().assign(TPicture(readBmp(original)));
    for (const std::string& text : texts) scatterPoints(session.effectTarget(), text);
    return bmpFileContent(*session.working().Picture().bitmap()).bytes();
  };

  EXPECT_EQ(run(folder, {input, "--scatter", "3", "-o", folder.path("one"), "--seed", "7"}).status,
            0);
  EXPECT_EQ(fileBytes(folder.path("one")), scattered({"3"}));
  EXPECT_NE(fileBytes(folder.path("one")), original);

  EXPECT_EQ(run(folder, {"--seed", "7", input, "--scatter", "3", "--scatter", "-5", "-o",
                         folder.path("two")})
                .status,
            0);
  EXPECT_EQ(fileBytes(folder.path("two")), scattered({"3", "-5"}));

  EXPECT_EQ(run(folder, {input, "--scatter", "3", "--scatter", "5", "--step-back", "-o",
                         folder.path("back"), "--seed", "7"})
                .status,
            0);
  EXPECT_EQ(fileBytes(folder.path("back")), scattered({"3"}));

  EXPECT_EQ(run(folder, {input, "--scatter", "3", "--scatter", "5", "--initial", "-o",
                         folder.path("initial")})
                .status,
            0);
  EXPECT_EQ(fileBytes(folder.path("initial")), original);

  // Without a seed the clock decides; the name is written as given.
  EXPECT_EQ(run(folder, {input, "-o", folder.path("copy")}).status, 0);
  EXPECT_EQ(fileBytes(folder.path("copy")), original);
}

// Each --frame takes the colour of the --colour before it, clBlack at first.
TEST(BatchToolTest, LinesAndFramesMatchTheCoreWithTheColoursGiven) {
  TempFolder folder;
  const std::vector<std::uint8_t> original = noiseFile(30, 20);
  const std::string input = folder.write("in.bmp", original);

  Session session(std::make_unique<ClockRandomSource>(11));
  session.working().assign(TPicture(readBmp(original)));
  const EffectTarget target = session.effectTarget();
  roughFrame(target, clBlack, "3");
  drawLines(target, "4");
  roughFrame(target, 0x0000FF, "5");
  roughFrame(target, systemColor(0x0F), "2");
  roughFrame(target, 0x00FF00, "$3");
  const std::vector<std::uint8_t> expected =
      bmpFileContent(*session.working().Picture().bitmap()).bytes();

  const Outcome outcome = run(folder, {input,
                                       "--frame",
                                       "3",
                                       "--lines",
                                       "4",
                                       "--colour",
                                       "clRed",
                                       "--frame",
                                       "5",
                                       "--colour",
                                       "clBtnFace",
                                       "--frame",
                                       "2",
                                       "--colour",
                                       "$0000FF00",
                                       "--frame",
                                       "$3",
                                       "-o",
                                       folder.path("out"),
                                       "--seed",
                                       "11"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(fileBytes(folder.path("out")), expected);

  // A value the window's fields would refuse is refused before any picture
  // is read.
  const Outcome refused = run(folder, {input, "--lines", "x", "-o", folder.path("bad")});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(firstLine(refused.err),
            "dapplix-batch: --lines takes an integer as the window's fields read it (decimal from "
            "-2147483648 to 2147483647, or hexadecimal after $, x or 0x), not 'x'");
}

// Known answers: the checksums pin the pictures today's tool draws, so a
// change that moves the tool and the core alike still shows here. Any change
// of them must be deliberate. Each effect runs on a small picture of noise,
// once with --seed 7 and -o, which seeds the effects with 7 itself, and once
// in an -O run, where p00.bmp's effects are seeded with 0x0375E0D98E52BF20,
// the seed README derives from 7 and that name. The checksum is the FNV-1a
// hash of the file written.
TEST(BatchToolTest, EachEffectDrawsItsKnownPictureForASeed) {
  struct Case {
    std::vector<std::string> steps;
    std::uint64_t withSeed7;  // -o, --seed 7
    std::uint64_t inManyRun;  // -O, --seed 7, as p00.bmp
  };
  const Case cases[] = {
      {{"--scatter", "40"}, 0x91B88193A88E9B7Aull, 0x430D654E474EB905ull},
      {{"--lines", "3"}, 0x01DEBCE0FDA7EA5Dull, 0xC544CF89BFA056FFull},
      {{"--colour", "clRed", "--frame", "3"}, 0x278D6B9C2ABDA207ull, 0x00EC1D8D38887F38ull},
  };
  TempFolder folder;
  const std::string input = folder.write("p00.bmp", noiseFile(24, 16));
  std::filesystem::create_directory(folder.path("many"));
  for (const Case& row : cases) {
    SCOPED_TRACE(row.steps[row.steps.size() - 2]);
    std::vector<std::string> arguments = row.steps;
    arguments.insert(arguments.end(), {input, "--seed", "7", "-o", folder.path("one.bmp")});
    Outcome outcome = run(folder, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(fnv1a(fileBytes(folder.path("one.bmp"))), row.withSeed7);

    arguments = row.steps;
    arguments.insert(arguments.end(), {"--seed", "7", "-O", folder.path("many"), input});
    outcome = run(folder, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(fnv1a(fileBytes(folder.path("many/p00.bmp"))), row.inManyRun);
  }
}

// A picture large enough for threads, of four colours so that lines draw
// from a quarter of its pixels, comes out the same on every processor, on
// --jobs threads, and where not one thread can be made (the process made
// to refuse every thread, as one out of room for stacks): the calling
// thread then draws it alone.
TEST(BatchToolTest, ALargePictureComesOutTheSameOnAnyNumberOfThreads) {
  TempFolder folder;
  constexpr int kWidth = 2048;
  const int height =
      static_cast<int>(std::max<std::int64_t>(1024, ThreadUse::kFewestPositions / kWidth + 1));
  std::mt19937 generator(5);
  BmpBuilder file;
  file.width = kWidth;
  file.height = height;
  file.pixels = paddedRows(height, [&](int) {
    std::vector<std::uint8_t> row(3 * kWidth);
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] =
          static_cast<std::uint8_t>(generator() % 4 * 64);
    }
    return row;
  });
  const std::string input = folder.write("in.bmp", file.bytes());
  const std::vector<std::string> steps = {input,   "--scatter", "3", "--lines", "5", "--colour",
                                          "clRed", "--frame",   "3", "--seed",  "7"};
  const auto runWith = [&](const std::vector<std::string>& more, const std::string& output) {
    std::vector<std::string> arguments = steps;
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.insert(arguments.end(), {"-o", folder.path(output)});
    const Outcome outcome = run(folder, arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return fileBytes(folder.path(output));
  };
  const std::vector<std::uint8_t> everyProcessor = runWith({}, "every.bmp");
  EXPECT_EQ(runWith({"--jobs", "1"}, "one.bmp"), everyProcessor);
  EXPECT_EQ(runWith({"--jobs", "3"}, "three.bmp"), everyProcessor);
  {
    const ScopedVariable preload("LD_PRELOAD", DAPPLIX_THREAD_LIMIT_PATH);
    const ScopedVariable none("DAPPLIX_THREADS_ALLOWED", "0");
    // Under AddressSanitizer the tool then loads a library before the
    // sanitizer's own, which it allows when told.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ScopedVariable order(
        "ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    EXPECT_EQ(runWith({}, "none.bmp"), everyProcessor);
  }
  EXPECT_NE(everyProcessor, file.bytes());
}

TEST(BatchToolTest, FailuresShowTheWindowsMessageAndWriteNothing) {
  TempFolder folder;
  const std::string input = folder.write("in.bmp", noiseFile(4, 4));
  const std::string icon = folder.write("in.ico", {0, 0, 1, 0, 0, 0});
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {"missing file",
       {folder.path("missing.bmp")},
       "Cannot open file \"" + folder.path("missing.bmp") + "\". No such file or directory.\n"},
      {"unknown extension", {folder.path("in.gif")}, "Unknown picture file extension (.gif)\n"},
      {"damaged icon", {icon}, "Icon image is not valid.\n"},
      {"no such folder to write in",
       {input, "-o", folder.path("none/out.bmp")},
       "Cannot create file \"" + folder.path("none/out.bmp") + "\". No such file or directory.\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    if (std::find(arguments.begin(), arguments.end(), "-o") == arguments.end()) {
      arguments.insert(arguments.end(), {"-o", folder.path("out.bmp")});
    }
    const Outcome outcome = run(folder, arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, row.message);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder.path("out.bmp")));
  }
}

// Memory that runs out, for real: the tool runs with its address space
// limited, and whichever allocation fails ends the command with one message.
// The file claims 20000 x 15000 pixels at 24 bits (900 MB of rows) and holds
// one byte of them, so the rows are allocated whole but hardly touched.
TEST(BatchToolTest, AnAllocationThatFailsSaysOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves; "
                  "the optimised build (build/test) runs this test";
#endif
  TempFolder folder;
  BmpBuilder large;
  large.width = 20000;
  large.height = 15000;
  large.pixels = {0};
  const std::string input = folder.write("large.bmp", large.bytes());
  constexpr std::uint64_t kMegabyte = 1000 * 1000;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::uint64_t addressSpace;
  };
  std::vector<Case> cases = {
      {"the load's rows", {input}, 700 * kMegabyte},
      // The loaded rows fit, a second copy does not.
      {"the snapshot's copy at the first write",
       {input, "--scatter", "3", "--step-back"},
       1100 * kMegabyte},
      {"the blank bitmap of the view's size, at 32 bits",
       {input, "--step-back", "--frame", "3"},
       1100 * kMegabyte},
      {"the 24-bit copy that --render writes", {"--render", input}, 1100 * kMegabyte},
  };
#ifdef DAPPLIX_BATCH_DRAWS_GRAPHICS
  // An enhanced metafile whose frame is 8000 x 9000 pixels at 96 per inch
  // (near the most that the drawing budget lets a frame have), with no
  // records.
  EmfFile largeFrame;
  largeFrame.width = 8000;
  largeFrame.height = 9000;
  largeFrame.frame = {0, 0, 211667, 238125};  // hundredths of a millimetre
  largeFrame.handles = 1;
  const std::vector<std::uint8_t> metafile = largeFrame.bytes();
  cases.push_back(
      {"a metafile's drawing", {"--render", folder.write("large.emf", metafile)}, 450 * kMegabyte});
#endif
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"-o", folder.path("out.bmp")});
    const LimitedRun outcome = runWithAddressSpace(kBatch, arguments, row.addressSpace);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "Out of memory.\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path("out.bmp")));
  }
}

TEST(BatchToolTest, AnEmptyWorkingPictureWritesNothing) {
  TempFolder folder;
  const std::string input = folder.write("in.bmp", noiseFile(4, 4));
  const Outcome outcome = run(folder, {input, "--step-back", "-o", folder.path("out.bmp")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err, "");
  EXPECT_FALSE(std::filesystem::exists(folder.path("out.bmp")));
}

// A file written that is not the BMP picture its name promises is no
// failure, but the tool says what it is: an empty picture, or an icon or a
// metafile under a .bmp name, which keeps its own format.
TEST(BatchToolTest, AWrittenFileThatIsNoBmpPictureIsNoted) {
  // A minimal icon: one 1 x 1 BMP-coded image at 1 bit.
  icon_builder::IconFile iconFile;
  iconFile.images = {icon_builder::bmpImageOf(1, 1, 1, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0})};
  const std::vector<std::uint8_t> icon = iconFile.bytes();
  // A minimal Windows metafile: its header and the end record.
  WmfFile metafileFile;
  metafileFile.objects = 0;
  const std::vector<std::uint8_t> metafile = metafileFile.bytes();
  const std::string empty = "the picture is empty (0 x 0), so the file written holds 0 bytes";
  const std::string iconNote =
      "the picture is an icon and keeps its own format: the .bmp file written is an icon file";
  const std::string metafileNote =
      "the picture is a metafile and keeps its own format: the .bmp file written is a metafile";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::uint8_t> bytes;
    std::string output;
    std::string note;  // "" for none
  };
  const Case cases[] = {
      {"an empty bitmap", "in.bmp", {}, "out.bmp", empty},
      {"an empty bitmap under another name", "in.bmp", {}, "out", empty},
      {"an icon under a .bmp name", "in.ico", icon, "out.bmp", iconNote},
      {"an icon under an upper-case .BMP name", "in.ico", icon, "out.BMP", iconNote},
      {"an icon under its own kind of name", "in.ico", icon, "out.ico", ""},
      {"a metafile under a .bmp name", "in.wmf", metafile, "out.bmp", metafileNote},
      {"a metafile under another name", "in.wmf", metafile, "out.wmf", ""},
      {"a bitmap", "in.bmp", noiseFile(3, 2), "out.bmp", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const std::string input = folder.write(row.input, row.bytes);
    const Outcome alone = run(folder, {input, "-o", folder.path(row.output)});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, row.note.empty() ? "" : "dapplix-batch: " + row.note + "\n");
    EXPECT_EQ(fileBytes(folder.path(row.output)), row.bytes);
  }

  // -O writes under the input's own name, so only an empty picture is noted
  // there, after the input's name.
  TempFolder folder;
  std::filesystem::create_directory(folder.path("out"));
  const std::string input = folder.write("in.bmp", {});
  const Outcome many = run(folder, {"-O", folder.path("out"), input});
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.err, input + ": " + empty + "\n");
  EXPECT_EQ(fileBytes(folder.path("out/in.bmp")), std::vector<std::uint8_t>{});
}

// The line is drawn when the gauge first moves and then at most ten times a
// second, however often the gauge moves, and cleared at the end.
TEST(BatchToolTest, AProgressLineShowsOnATerminalOnly) {
  TempFolder folder;
  const std::string input = folder.write("in.bmp", noiseFile(200, 100));
  const Outcome quiet = run(folder, {input, "--scatter", "3", "-o", folder.path("out.bmp")});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");

  // Six effects, each of whose gauges moves a hundred times.
  const std::vector<std::string> arguments = {
      input,     "--scatter", "3",         "--scatter", "3",
      "--lines", "4",         "--scatter", "3",         "--scatter",
      "3",       "--lines",   "4",         "-o",        folder.path("out.bmp")};
  const auto [shown, seconds] = timedRun(folder, arguments, Terminal::Errors);
  if (shown.status == -1)
    GTEST_SKIP() << "no pseudo-terminal to run on: mount /dev/pts (devpts) to run this test";
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err.rfind("\rscatter: 1%", 0), 0u) << shown.err.substr(0, 200);
  const auto redraws = std::count(shown.err.begin(), shown.err.end(), '%');
  EXPECT_LE(redraws, 1 + static_cast<long>(seconds * 10)) << seconds << " s: " << shown.err;
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
}

}  // namespace
