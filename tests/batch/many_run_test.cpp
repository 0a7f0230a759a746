// dapplix-batch with several pictures and an output folder (-O), run from
// outside as a user runs it; ./test runs these once more under
// ThreadSanitizer.
#include "batch/many_run.h"
#include "tests/support/batch_tool.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// An output that would be one of the run's own inputs is refused before
// anything is written, unless --in-place asks for the inputs to be written
// over; even then a picture is never written over another picture's input.
TEST(ManyRunTest, WritingOverTheInputsIsRefusedUnlessAskedFor) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "{in}" is the inputs' folder, "{out}" another
    std::function<void(const std::string& in, const std::string& out)> prepare;
    int status;
    std::string error;  // the first line of standard error, "{in}" and "{out}" as above
    bool inputsReplaced;
  };
  const auto nothing = [](const std::string&, const std::string&) {};
  const Case cases[] = {
      {"-O the inputs' own folder", {"-O", "{in}", "{in}/a.bmp", "{in}/b.bmp"}, nothing, 2,
       "dapplix-batch: -O {in} would write {in}/a.bmp over its input {in}/a.bmp (--in-place allows writing "
       "over the inputs)",
       false},
      {"the same folder by another path", {"-O", "{in}/../in/.", "{in}/a.bmp"}, nothing, 2,
       "dapplix-batch: -O {in}/../in/. would write {in}/../in/./a.bmp over its input {in}/a.bmp (--in-place "
       "allows writing over the inputs)",
       false},
      {"an output that is a hard link to its input", {"-O", "{out}", "{in}/a.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_hard_link(in + "/a.bmp", out + "/a.bmp");
       },
       2,
       "dapplix-batch: -O {out} would write {out}/a.bmp over its input {in}/a.bmp (--in-place allows writing "
       "over the inputs)",
       false},
      {"an output that is a symbolic link to its input", {"-O", "{out}", "{in}/a.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_symlink(in + "/a.bmp", out + "/a.bmp");
       },
       2,
       "dapplix-batch: -O {out} would write {out}/a.bmp over its input {in}/a.bmp (--in-place allows writing "
       "over the inputs)",
       false},
      {"an output that is another picture's input, with --in-place",
       {"--in-place", "-O", "{out}", "{in}/a.bmp", "{in}/b.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_hard_link(in + "/b.bmp", out + "/a.bmp");
       },
       2, "dapplix-batch: -O {out} would write {out}/a.bmp, the picture of {in}/a.bmp, over the input {in}/b.bmp",
       false},
      {"--in-place without -O", {"{in}/a.bmp", "--in-place", "-o", "{in}/a.bmp"}, nothing, 2,
       "dapplix-batch: --in-place is for -O FOLDER, whose outputs it lets replace the inputs", false},
      {"--in-place asks for it", {"--in-place", "-O", "{in}", "{in}/a.bmp", "{in}/b.bmp"}, nothing, 0, "", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const std::string in = folder.path("in");
    const std::string out = folder.path("out");
    std::filesystem::create_directory(in);
    std::filesystem::create_directory(out);
    const std::vector<std::uint8_t> a = noiseFile(6, 5);
    const std::vector<std::uint8_t> b = noiseFile(7, 3);
    folder.write("in/a.bmp", a);
    folder.write("in/b.bmp", b);
    row.prepare(in, out);
    const auto filled = [&](std::string text) {
      for (const auto& [mark, path] : {std::pair{"{in}", in}, std::pair{"{out}", out}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, std::string_view(mark).size(), path);
      }
      return text;
    };
    std::vector<std::string> arguments = {"--scatter", "2", "--seed", "1"};
    for (const std::string& argument : row.arguments) arguments.push_back(filled(argument));
    const Outcome outcome = run(folder, arguments);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), filled(row.error));
    EXPECT_EQ(fileBytes(in + "/a.bmp") != a, row.inputsReplaced);
    EXPECT_EQ(fileBytes(in + "/b.bmp") != b, row.inputsReplaced);
    if (!row.inputsReplaced) {
      EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", "out"}));
    }
  }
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
  if (shown.status == -1) GTEST_SKIP() << "no terminal to run on";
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
