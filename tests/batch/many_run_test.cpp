// dapplix-batch with several pictures and an output folder (-O), run from
// outside as a user runs it; ./test runs these once more under
// ThreadSanitizer.
#include "batch/many_run.h"
#include "tests/support/batch_tool.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>

namespace {

// Output k of SplitMix64 started at the seed, from the generator's
// published reference outputs for 0, and worked out apart for the largest
// seed, where the sum wraps around.
TEST(ManyRunTest, PictureSeedsAreTheOutputsOfSplitMix64) {
  struct Case {
    std::uint64_t seed;
    std::size_t position;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0, 0, 0xE220A8397B1DCDAFull},
      {0, 1, 0x6E789E6AA1B965F4ull},
      {0, 2, 0x06C45D188009454Full},
      {18446744073709551615ull, 0, 0xE4D971771B652C20ull},
      {42, 2, 0x47526757130F9F52ull},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.seed) + " at " + std::to_string(row.position));
    EXPECT_EQ(pictureSeed(row.seed, row.position), row.expected);
  }
}

// An 8-bit picture of noise whose table lacks pure red, so that a red frame
// looks colours up by nearness.
std::vector<std::uint8_t> indexedNoiseFile(int width, int height) {
  std::mt19937 generator(7);
  BmpBuilder file;
  file.bitsPerPixel = 8;
  file.width = width;
  file.height = height;
  for (int index = 0; index < 256; ++index) {
    file.colorTable.push_back(static_cast<TColor>(generator() & 0xFEFEFE));
  }
  file.pixels = paddedRows(height, [&](int) {
    std::vector<std::uint8_t> row(width);
    for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(generator());
    return row;
  });
  return file.bytes();
}

std::vector<std::string> concatenated(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Standard error's lines, sorted: the pictures finish in any order.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ManyRunTest, GivesTheFilesOfOneRunPerPictureWhateverTheJobs) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path("scans"));
  const std::vector<std::uint8_t> noise = noiseFile(61, 37);
  // The same picture twice: its place on the command line, not its content,
  // decides its draws.
  const std::vector<std::string> inputs = {
      folder.write("scans/a.bmp", noise), folder.write("b.bmp", noise),
      folder.write("c.bmp", indexedNoiseFile(45, 52)), folder.write("d.bmp", noiseFile(3, 90)),
      folder.write("e.bmp", indexedNoiseFile(120, 7))};
  const std::vector<std::string> steps = {"--scatter", "3", "--colour", "clRed", "--frame", "2",
                                          "--lines", "3"};

  for (const char* jobs : {"1", "2", "5"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const std::string out = folder.path(std::string("out") + jobs);
    std::filesystem::create_directory(out);
    const Outcome outcome =
        run(folder, concatenated(concatenated(steps, {"-O", out, "--seed", "42", "--jobs", jobs}), inputs));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
  }

  std::filesystem::create_directory(folder.path("alone"));
  for (std::size_t position = 0; position < inputs.size(); ++position) {
    const std::string name = std::filesystem::path(inputs[position]).filename();
    SCOPED_TRACE(name);
    const std::string alone = folder.path("alone/" + name);
    const Outcome outcome =
        run(folder, concatenated(concatenated({inputs[position]}, steps),
                                 {"-o", alone, "--seed", std::to_string(pictureSeed(42, position))}));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* out : {"out1", "out2", "out5"}) {
      EXPECT_EQ(fileBytes(folder.path(std::string(out) + "/" + name)), fileBytes(alone)) << out;
    }
  }
  EXPECT_NE(fileBytes(folder.path("out1/a.bmp")), fileBytes(folder.path("out1/b.bmp")));
}

// Each failed picture gives the message a run of its own gives, after its
// name; the others are written all the same.
TEST(ManyRunTest, AFailedPictureIsReportedAndTheOthersGoOn) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  const std::vector<std::string> good = {folder.write("a.bmp", noiseFile(30, 20)),
                                         folder.write("b.bmp", noiseFile(5, 5)),
                                         folder.write("c.bmp", noiseFile(40, 9))};
  const std::vector<std::string> bad = {folder.write("short.bmp", {'B', 'M', 0, 0}),
                                        folder.path("missing.bmp"),
                                        folder.write("notes.txt", {'h', 'i'})};
  const std::vector<std::string> inputs = {good[0], bad[0], bad[1], good[1], bad[2], good[2]};

  std::vector<std::string> expected;
  for (const std::string& input : bad) {
    const Outcome alone = run(folder, {input, "--scatter", "2", "-o", folder.path("alone.bmp")});
    ASSERT_EQ(alone.status, 1);
    expected.push_back(input + ": " + alone.err.substr(0, alone.err.size() - 1));
  }
  std::sort(expected.begin(), expected.end());

  const Outcome outcome = run(folder, concatenated({"--scatter", "2", "-O", out, "--jobs", "2"}, inputs));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(sortedLines(outcome.err), expected);
  EXPECT_EQ(outcome.out, "");
  for (const std::string& input : good) {
    EXPECT_TRUE(std::filesystem::exists(out / std::filesystem::path(input).filename())) << input;
  }
  for (const std::string& input : bad) {
    EXPECT_FALSE(std::filesystem::exists(out / std::filesystem::path(input).filename())) << input;
  }
}

// As for one picture, an empty working picture writes nothing and is no
// failure; each picture says so.
TEST(ManyRunTest, AnEmptyWorkingPictureIsNotedNotFailed) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  const std::string a = folder.write("a.bmp", noiseFile(4, 4));
  const std::string b = folder.write("b.bmp", noiseFile(4, 4));
  const Outcome outcome = run(folder, {"--step-back", "-O", out, a, b});
  EXPECT_EQ(outcome.status, 0);
  const std::string note =
      ": the working picture is empty (as after a step back with no effect before it); nothing was "
      "written";
  EXPECT_EQ(sortedLines(outcome.err), (std::vector<std::string>{a + note, b + note}));
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// One line on a terminal shows the pictures done and the first running
// one's step; a failure's report is a line of its own, never cut into by
// the progress line, which is cleared at the end.
TEST(ManyRunTest, OneProgressLineOnATerminal) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  std::vector<std::string> arguments = {"--scatter", "3", "-O", out, "--jobs", "2"};
  // The large one takes long enough for the writing thread to show it.
  arguments.push_back(folder.write("a.bmp", noiseFile(1500, 1000)));
  for (const char* name : {"b.bmp", "c.bmp"}) arguments.push_back(folder.write(name, noiseFile(30, 20)));
  arguments.push_back(folder.write("short.bmp", {'B', 'M', 0, 0}));

  const Outcome shown = run(folder, arguments, true);
  if (shown.status == -1) GTEST_SKIP() << "no pseudo-terminal to run on: mount /dev/pts (devpts) to run this test";
  EXPECT_EQ(shown.status, 1);
  EXPECT_TRUE(std::regex_search(shown.err, std::regex("\r\033\\[K[0-3]/4 pictures, [abc]\\.bmp: scatter [0-9]+%")))
      << shown.err.substr(0, 300);
  const std::string report = folder.path("short.bmp") + ": Stream read error.\r\n";
  const std::size_t at = shown.err.find(report);
  ASSERT_NE(at, std::string::npos) << shown.err;
  EXPECT_TRUE(at == 0 || shown.err[at - 1] == '\n' || (at >= 4 && shown.err.substr(at - 4, 4) == "\r\033[K"))
      << shown.err.substr(at >= 40 ? at - 40 : 0, 40);
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
}

}  // namespace
