// dapplix-batch with several pictures and an output folder (-O), run from
// outside as a user runs it; ./test runs these once more under
// ThreadSanitizer.
#include "batch/many_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "picture/picture_file.h"
#include "tests/support/batch_tool.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/temp_folder.h"

namespace {

// Worked out apart from the tool, in a few lines of Python: the FNV-1a
// hash from its published offset basis and prime (checked against its
// published answers for "a" and "foobar"), and the finaliser against
// SplitMix64's published first output for seed 0.
TEST(ManyRunTest, PictureSeedsDeriveFromTheSeedAndTheFileName) {
  struct Case {
    std::uint64_t seed;
    std::string_view name;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0, "a.bmp", 0x4BAE1C719832A7E8ull},
      {7, "p00.bmp", 0x0375E0D98E52BF20ull},
      {7, "p01.bmp", 0x982EB28938AC22C3ull},
      {8, "p00.bmp", 0xAD5A8C34E82ED50Eull},
      {18446744073709551615ull, "photo.bmp", 0xEA0B66569C547D60ull},  // the sum wraps around
      {42, "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE 1.bmp", 0x07F3976D1CB618D5ull},  // UTF-8 bytes
      {42, "-x.bmp", 0x86131ABF649A5DAFull},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.seed) + " " + std::string(row.name));
    EXPECT_EQ(pictureSeed(row.seed, row.name), row.expected);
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

std::vector<std::string> concatenated(std::vector<std::string> first,
                                      const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Every name of `folder` with its bytes.
std::map<std::string, std::vector<std::uint8_t>> folderFiles(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = fileBytes(entry.path().string());
  }
  return files;
}

// A picture's file depends on the seed and its own file name alone: the
// same whichever run, place, order, number of jobs or folder it comes from,
// and whether named on the command line or in a list. Each is also what a
// run of its own with its derived seed gives.
TEST(ManyRunTest, GivesTheSameFilesHoweverTheWorkIsSplit) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path("scans"));
  const std::vector<std::uint8_t> noise = noiseFile(61, 37);
  // The same picture under two names: the name, not the content, decides
  // its draws.
  const std::vector<std::string> names = {"scans/a.bmp", "b.bmp", "c d.bmp", "-e.bmp", "f.bmp"};
  const std::vector<std::string> inputs = {
      folder.write(names[0], noise), folder.write(names[1], noise),
      folder.write(names[2], indexedNoiseFile(45, 52)), folder.write(names[3], noiseFile(3, 90)),
      folder.write(names[4], indexedNoiseFile(120, 7))};
  const std::vector<std::string> steps = {"--scatter", "3", "--colour", "clRed",
                                          "--frame",   "2", "--lines",  "3"};
  const auto runInto = [&](const std::string& out, const std::vector<std::string>& arguments,
                           const std::string& standardInput = {}) {
    std::filesystem::create_directory(folder.path(out));
    const Outcome outcome =
        run(folder, concatenated(concatenated(steps, {"--seed", "42", "-O", out}), arguments),
            Terminal::None, standardInput);
    EXPECT_EQ(outcome.status, 0) << out;
    EXPECT_EQ(outcome.err, "") << out;
  };

  runInto("one", concatenated({"--jobs", "1"}, inputs));
  runInto("jobs5", concatenated({"--jobs", "5"}, inputs));
  // Two runs over halves, each in the other order, by names relative to the
  // working folder; the name starting with '-' after "--".
  runInto("split", {"--jobs", "2", "f.bmp", "--", "-e.bmp"});
  runInto("split", {"c d.bmp", "b.bmp", "scans/a.bmp"});
  // A list of lines, blank ones among them, after a name on the command line.
  folder.write("list.txt", bytesOf("f.bmp\n\nscans/a.bmp\nc d.bmp\n-e.bmp\n\n"));
  runInto("lines", {"b.bmp", "--files-from", "list.txt"});
  // NUL-separated on standard input, as find -print0 gives it, the last
  // name without its NUL.
  folder.write("list0", bytesOf(std::string(inputs[3] + '\0' + inputs[1] + '\0' + inputs[0] + '\0' +
                                            inputs[4] + '\0' + inputs[2])));
  runInto("null", {"--null", "--files-from", "-"}, folder.path("list0"));

  const auto expected = folderFiles(folder.path("one"));
  ASSERT_EQ(expected.size(), inputs.size());
  for (const char* out : {"jobs5", "split", "lines", "null"}) {
    EXPECT_TRUE(folderFiles(folder.path(out)) == expected) << out << " differs from one run";
  }
  EXPECT_NE(expected.at("a.bmp"), expected.at("b.bmp"));

  for (const std::string& input : inputs) {
    const std::string name = std::filesystem::path(input).filename();
    SCOPED_TRACE(name);
    const std::string alone = folder.path("alone.bmp");
    const Outcome outcome =
        run(folder, concatenated(concatenated({input}, steps),
                                 {"-o", alone, "--seed", std::to_string(pictureSeed(42, name))}));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(fileBytes(alone), expected.at(name));
  }
}

// A worker puts each picture's rows into the memory of its picture before;
// none of that picture may show through, not even where a file that ends
// early holds no pixels (they read as stored value 0). Pictures this large
// (more than 2 MB of rows) are the ones whose memory is kept.
TEST(ManyRunTest, AWorkersPictureTakesNothingFromThePictureBefore) {
  TempFolder folder;
  const std::vector<std::uint8_t> large = noiseFile(1100, 700);
  const std::vector<std::uint8_t> endsEarly(large.begin(), large.begin() + large.size() / 2);
  const std::vector<std::string> inputs = {
      folder.write("a.bmp", large), folder.write("b.bmp", endsEarly),
      folder.write("c.bmp", noiseFile(1000, 650)), folder.write("d.bmp", noiseFile(1200, 700))};
  std::filesystem::create_directory(folder.path("out"));
  const Outcome many = run(
      folder, concatenated({"--lines", "4", "--seed", "5", "--jobs", "1", "-O", folder.path("out")},
                           inputs));
  ASSERT_EQ(many.status, 0) << many.err;
  for (const std::string& input : inputs) {
    const std::string name = std::filesystem::path(input).filename();
    SCOPED_TRACE(name);
    const std::string alone = folder.path("alone.bmp");
    const Outcome outcome = run(folder, {input, "--lines", "4", "-o", alone, "--seed",
                                         std::to_string(pictureSeed(5, name))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fileBytes(alone) == fileBytes(folder.path("out/" + name)));
  }
}

// A share of the work that came out empty (an array task with no pictures
// left) is no failure: nothing runs and nothing is written.
TEST(ManyRunTest, AListThatNamesNothingRunsNoPicture) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  const std::string list = folder.write("list", bytesOf("\n"));
  const Outcome outcome =
      run(folder, {"--scatter", "3", "-O", out, "--files-from", "-"}, Terminal::None, list);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Called in-process, as well as through the tool: no inputs return at once,
// and a request for no workers still runs its pictures.
TEST(ManyRunTest, RunsFromItsOwnRequestWithoutTheCommandLinesChecks) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  std::ostringstream errors;
  ManyRunRequest request;
  request.folder = out;
  EXPECT_TRUE(runMany(request, errors, false));
  EXPECT_EQ(errors.str(), "");
  EXPECT_TRUE(std::filesystem::is_empty(out));

  BmpBuilder picture;
  picture.width = 1;
  picture.height = 1;
  picture.pixels = {0, 0, 0xFF, 0};
  request.inputs = {folder.write("in.bmp", picture.bytes())};
  request.jobs = 0u;
  EXPECT_EQ(workerCount(request), 1u);
  EXPECT_TRUE(runMany(request, errors, false));
  EXPECT_EQ(errors.str(), "");
  const TPicture written = loadPictureFile(folder.path("out/in.bmp"));
  EXPECT_EQ(written.bitmap()->pixel(0, 0), rgbColor(0xFF, 0, 0));
}

// Each failed picture gives the message a run of its own gives, after its
// name, in the order of the inputs whichever finished first; the others are
// written all the same, and a last line counts the failures.
TEST(ManyRunTest, AFailedPictureIsReportedAndTheOthersGoOn) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  // The first takes longest, so that the failures after it are done first.
  const std::vector<std::string> good = {folder.write("a.bmp", noiseFile(600, 400)),
                                         folder.write("b.bmp", noiseFile(5, 5)),
                                         folder.write("c.bmp", noiseFile(40, 9))};
  const std::vector<std::string> bad = {folder.write("short.bmp", {'B', 'M', 0, 0}),
                                        folder.path("missing.bmp"),
                                        folder.write("notes.txt", {'h', 'i'})};
  const std::vector<std::string> inputs = {good[0], bad[0], bad[1], good[1], bad[2], good[2]};

  std::string expected;
  for (const std::string& input : bad) {
    const Outcome alone = run(folder, {input, "--scatter", "2", "-o", folder.path("alone.bmp")});
    ASSERT_EQ(alone.status, 1);
    expected += input + ": " + alone.err;
  }
  expected += "dapplix-batch: 3 of 6 pictures failed\n";

  const Outcome outcome =
      run(folder, concatenated({"--scatter", "2", "-O", out, "--jobs", "3"}, inputs));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, expected);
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
  EXPECT_EQ(outcome.err, a + note + "\n" + b + note + "\n");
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
    std::string error;     // the first line of standard error, "{in}" and "{out}" as above
    std::string replaced;  // which of the inputs a and b were written over
  };
  const auto nothing = [](const std::string&, const std::string&) {};
  const Case cases[] = {
      {"-O the inputs' own folder",
       {"-O", "{in}", "{in}/a.bmp", "{in}/b.bmp"},
       nothing,
       2,
       "dapplix-batch: -O {in} would write {in}/a.bmp over its input {in}/a.bmp (--in-place allows "
       "writing "
       "over the inputs)",
       ""},
      {"the same folder by another path",
       {"-O", "{in}/../in/.", "{in}/a.bmp"},
       nothing,
       2,
       "dapplix-batch: -O {in}/../in/. would write {in}/../in/./a.bmp over its input {in}/a.bmp "
       "(--in-place "
       "allows writing over the inputs)",
       ""},
      {"an output that is a hard link to its input",
       {"-O", "{out}", "{in}/a.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_hard_link(in + "/a.bmp", out + "/a.bmp");
       },
       2,
       "dapplix-batch: -O {out} would write {out}/a.bmp over its input {in}/a.bmp (--in-place "
       "allows writing "
       "over the inputs)",
       ""},
      {"an output that is a symbolic link to its input",
       {"-O", "{out}", "{in}/a.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_symlink(in + "/a.bmp", out + "/a.bmp");
       },
       2,
       "dapplix-batch: -O {out} would write {out}/a.bmp over its input {in}/a.bmp (--in-place "
       "allows writing "
       "over the inputs)",
       ""},
      {"an output that is another picture's input, with --in-place",
       {"--in-place", "-O", "{out}", "{in}/a.bmp", "{in}/b.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_hard_link(in + "/b.bmp", out + "/a.bmp");
       },
       2,
       "dapplix-batch: -O {out} would write {out}/a.bmp, the picture of {in}/a.bmp, over the input "
       "{in}/b.bmp",
       ""},
      {"-o naming its own input",
       {"{in}/a.bmp", "-o", "{in}/../in/a.bmp"},
       nothing,
       2,
       "dapplix-batch: -o {in}/../in/a.bmp would write over its input {in}/a.bmp (--in-place "
       "allows writing over the input)",
       ""},
      {"-o naming a link to its input",
       {"{in}/a.bmp", "-o", "{out}/a.bmp"},
       [](const std::string& in, const std::string& out) {
         std::filesystem::create_symlink(in + "/a.bmp", out + "/a.bmp");
       },
       2,
       "dapplix-batch: -o {out}/a.bmp would write over its input {in}/a.bmp (--in-place allows "
       "writing over the input)",
       ""},
      {"-o naming its own input, with --in-place",
       {"{in}/a.bmp", "--in-place", "-o", "{in}/a.bmp"},
       nothing,
       0,
       "",
       "a"},
      {"-o naming another file", {"{in}/a.bmp", "-o", "{out}/a.bmp"}, nothing, 0, "", ""},
      {"--in-place asks for it",
       {"--in-place", "-O", "{in}", "{in}/a.bmp", "{in}/b.bmp"},
       nothing,
       0,
       "",
       "ab"},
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
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
          text.replace(at, std::string_view(mark).size(), path);
      }
      return text;
    };
    std::vector<std::string> arguments = {"--scatter", "2", "--seed", "1"};
    for (const std::string& argument : row.arguments) arguments.push_back(filled(argument));
    const Outcome outcome = run(folder, arguments);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), filled(row.error));
    EXPECT_EQ(fileBytes(in + "/a.bmp") != a, row.replaced.find('a') != std::string::npos);
    EXPECT_EQ(fileBytes(in + "/b.bmp") != b, row.replaced.find('b') != std::string::npos);
    if (row.replaced.empty()) {
      EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", "out"}));
    }
  }
}

// One line on a terminal shows the pictures done and the first running
// one's step; a failure's report is a line of its own, never cut into by
// the progress line, which is cleared before the count of failures.
TEST(ManyRunTest, OneProgressLineOnATerminal) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  // The large one's scatters take several of the line's tenths of a second,
  // so the line is redrawn while one of them runs.
  std::vector<std::string> arguments = {"-O", out, "--jobs", "2"};
  for (int step = 0; step < 40; ++step) arguments.insert(arguments.begin(), {"--scatter", "3"});
  arguments.push_back(folder.write("a.bmp", noiseFile(2000, 1500)));
  for (const char* name : {"b.bmp", "c.bmp"})
    arguments.push_back(folder.write(name, noiseFile(30, 20)));
  arguments.push_back(folder.write("short.bmp", {'B', 'M', 0, 0}));

  // The line is drawn by a thread of its own, which a busy machine may not
  // run before the pictures are done; a run that drew none is tried again.
  const std::regex progressLine("\r\033\\[K[0-3]/4 pictures, [abc]\\.bmp: scatter [0-9]+%");
  Outcome shown = run(folder, arguments, Terminal::Errors);
  for (int attempt = 1;
       attempt < 5 && shown.status == 1 && !std::regex_search(shown.err, progressLine); ++attempt) {
    shown = run(folder, arguments, Terminal::Errors);
  }
  if (shown.status == -1)
    GTEST_SKIP() << "no pseudo-terminal to run on: mount /dev/pts (devpts) to run this test";
  EXPECT_EQ(shown.status, 1);
  EXPECT_TRUE(std::regex_search(shown.err, progressLine)) << shown.err.substr(0, 300);
  const std::string report = folder.path("short.bmp") + ": Stream read error.\r\n";
  const std::size_t at = shown.err.find(report);
  ASSERT_NE(at, std::string::npos) << shown.err;
  EXPECT_TRUE(at == 0 || shown.err[at - 1] == '\n' ||
              (at >= 4 && shown.err.substr(at - 4, 4) == "\r\033[K"))
      << shown.err.substr(at >= 40 ? at - 40 : 0, 40);
  const std::string last = "dapplix-batch: 1 of 4 pictures failed\r\n";
  ASSERT_GE(shown.err.size(), last.size());
  EXPECT_EQ(shown.err.substr(shown.err.size() - last.size()), last);
  EXPECT_EQ(shown.err.find("\r\033[K", shown.err.size() - last.size()), std::string::npos);
}

// However often the gauges move (here 15000 times), the line is drawn at
// most ten times a second.
TEST(ManyRunTest, TheLineIsRedrawnAtMostTenTimesASecond) {
  TempFolder folder;
  const std::string out = folder.path("out");
  std::filesystem::create_directory(out);
  std::vector<std::string> arguments = {"--scatter", "3",  "--lines", "2",      "--scatter",
                                        "5",         "-O", out,       "--jobs", "2"};
  const std::vector<std::uint8_t> picture = noiseFile(400, 300);
  for (int number = 0; number < 50; ++number) {
    arguments.push_back(folder.write("p" + std::to_string(number) + ".bmp", picture));
  }
  const auto [shown, seconds] = timedRun(folder, arguments, Terminal::Errors);
  if (shown.status == -1)
    GTEST_SKIP() << "no pseudo-terminal to run on: mount /dev/pts (devpts) to run this test";
  EXPECT_EQ(shown.status, 0);
  std::size_t redraws = 0;
  for (std::size_t at = 0; (at = shown.err.find(" pictures", at)) != std::string::npos; ++at) {
    ++redraws;
  }
  EXPECT_GE(redraws, 1u);
  EXPECT_LE(redraws, 2 + static_cast<std::size_t>(seconds * 10)) << seconds << " s";
}

}  // namespace
