// dapplix-batch as one tool among others on a command line, run from outside
// as a user runs it: pipes, one-line refusals, values checked before any
// picture is read, mogrify's --in-place, bounded lists, names that cannot
// drive the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/batch_tool.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/icon_builder.h"
#include "tests/support/metafile_builder.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr char kTryHelp[] = "Try 'dapplix-batch --help' for more information.";
constexpr char kIntegerRule[] =
    " takes an integer as the window's fields read it (decimal from -2147483648 to 2147483647, "
    "or hexadecimal after $, x or 0x), not ";

std::vector<std::uint8_t> iconFile() {
  icon_builder::IconFile file;
  file.images = {icon_builder::bmpImageOf(1, 1, 1, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0})};
  return file.bytes();
}

// A placeable metafile whose frame has no width: drawn, it is empty.
std::vector<std::uint8_t> metafileWithoutArea() {
  WmfFile file;
  file.placeable = true;
  file.box[2] = 0;
  file.unitsPerInch = 1440;
  file.objects = 0;
  return file.bytes();
}

// Each point of the tool's command line, as a table of command lines with
// the exit status and the first line of standard error each gives ("" for
// none). Every refusal is that line and the pointer to the help.
TEST(UnixToolTest, CommandLinesAnswerWithTheirStatusAndFirstLine) {
  TempFolder folder;
  folder.write("in.bmp", noiseFile(6, 5));
  folder.write("b.bmp", noiseFile(4, 3));
  folder.write("c.bmp", noiseFile(3, 3));
  folder.write("d.bmp", noiseFile(5, 2));
  folder.write("in.ico", iconFile());
  folder.write("-", noiseFile(2, 2));
  std::filesystem::create_directory(folder.path("out"));
  const std::string clearsTheScreen = "n\x1B[2J.bmp";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string standardInput;  // a file of the folder, or nothing
    Terminal terminal;
    int status;
    std::string firstLine;
  };
  const std::string cannotOpenQuoted =
      "Cannot open file 'n'$'\\033''[2J.bmp'. No such file or directory.";
  const Case cases[] = {
      // "-" is standard input, its kind told by its first bytes; "-o -" is
      // standard output, never a terminal.
      {"a bitmap on standard input",
       {"-", "--scatter", "3", "-o", "out.bmp"},
       "in.bmp",
       Terminal::None,
       0,
       ""},
      {"an icon on standard input", {"-", "-o", "out.ico"}, "in.ico", Terminal::None, 0, ""},
      {"a metafile on standard input, drawn",
       {"--render", "-", "-o", "out.bmp"},
       "empty.wmf",
       Terminal::None,
       0,
       "dapplix-batch: the picture is empty (0 x 0), so the file written holds 0 bytes"},
      {"standard input empty",
       {"-", "-o", "out.bmp"},
       "nothing",
       Terminal::None,
       1,
       "Standard input is empty."},
      {"standard input not a picture",
       {"-", "-o", "out.bmp"},
       "text",
       Terminal::None,
       1,
       "Standard input is not a BMP picture, an icon or a metafile."},
      {"standard input on a terminal",
       {"-", "-o", "out.bmp"},
       "",
       Terminal::Input,
       2,
       "dapplix-batch: - reads the picture from standard input, which is a terminal here; "
       "redirect it from a file or a pipe"},
      {"standard output on a terminal",
       {"in.bmp", "-o", "-"},
       "",
       Terminal::Output,
       2,
       "dapplix-batch: -o - writes the picture's bytes to standard output, which is a terminal "
       "here; redirect it to a file or a pipe"},
      {"an icon onto standard output",
       {"in.ico", "-o", "-"},
       "",
       Terminal::None,
       0,
       "dapplix-batch: the picture is an icon and keeps its own format: standard output got an "
       "icon file"},
      {"./- is a file",
       {"./-", "-o", "out.bmp"},
       "",
       Terminal::None,
       1,
       "Unknown picture file extension (.)"},
      // The tool writes BMP files only.
      {"an output named .png",
       {"in.bmp", "-o", "photo.png"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: -o photo.png names a PNG file, and dapplix-batch writes BMP files only; "
       "convert on the way: dapplix-batch INPUT ... -o - | convert bmp:- photo.png"},
      {"an output without an extension", {"in.bmp", "-o", "photo"}, "", Terminal::None, 0, ""},
      // One line that says why.
      {"a misspelt option",
       {"in.bmp", "--scater", "3", "-o", "out.bmp"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: unknown option '--scater'; did you mean '--scatter'?"},
      // Every value is checked before any picture is read, also for many.
      {"an effect's value that is a word, for several pictures",
       {"--scatter", "abc", "-O", "out", "in.bmp", "b.bmp"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: --scatter" + std::string(kIntegerRule) + "'abc'"},
      {"a negative value",
       {"in.bmp", "--scatter", "-5", "-o", "out.bmp"},
       "",
       Terminal::None,
       0,
       ""},
      {"a huge value",
       {"in.bmp", "--frame", "$7FFFFFFF", "-o", "out.bmp"},
       "",
       Terminal::None,
       0,
       ""},
      {"a seed that is a word",
       {"in.bmp", "--seed", "abc", "-o", "out.bmp"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: --seed takes a whole number from 0 to 18446744073709551615, not 'abc'"},
      {"jobs that are a word",
       {"--jobs", "abc", "-O", "out", "in.bmp"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: --jobs takes a whole number from 1 to 256, not 'abc'"},
      // --version, --opt=value, --help anywhere before "--".
      {"the version after an option", {"in.bmp", "--version"}, "", Terminal::None, 0, ""},
      {"a short option with '='",
       {"in.bmp", "--scatter=3", "-o=x"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: unknown option '-o=x'"},
      {"values after '='",
       {"in.bmp", "--scatter=3", "--seed=4", "-o", "out.bmp"},
       "",
       Terminal::None,
       0,
       ""},
      {"the help after other options",
       {"in.bmp", "--scatter", "3", "--help"},
       "",
       Terminal::None,
       0,
       ""},
      // Colours in any case, and as #RRGGBB.
      {"a colour in another case",
       {"in.bmp", "--colour", "CLRED", "--frame", "3", "-o", "framed.bmp"},
       "",
       Terminal::None,
       0,
       ""},
      {"a web colour",
       {"in.bmp", "--colour", "#ff0000", "--frame", "3", "-o", "framed.bmp"},
       "",
       Terminal::None,
       0,
       ""},
      // mogrify's habit, and a failed run that counts its failures.
      {"in place, without -o or -O",
       {"--scatter", "3", "--in-place", "c.bmp", "d.bmp"},
       "",
       Terminal::None,
       0,
       ""},
      {"a failed picture among several",
       {"--scatter", "3", "-O", "out", "in.bmp", "x.bmp"},
       "",
       Terminal::None,
       1,
       "x.bmp: Cannot open file \"x.bmp\". No such file or directory."},
      // A list of endless empty names ends at the list's bound.
      {"a list of endless NUL bytes",
       {"-O", "out", "--null", "--files-from", "/dev/zero"},
       "",
       Terminal::None,
       2,
       "dapplix-batch: --files-from '/dev/zero' is longer than 256 MiB; split it between several "
       "runs"},
      // A name that would clear the screen is shown quoted.
      {"a name that clears the screen",
       {clearsTheScreen, "-o", "out.bmp"},
       "",
       Terminal::None,
       1,
       cannotOpenQuoted},
      {"a name that clears the screen, among several",
       {"-O", "out", clearsTheScreen},
       "",
       Terminal::None,
       1,
       "'n'$'\\033''[2J.bmp': " + cannotOpenQuoted},
      {"an output that clears the screen",
       {"in.bmp", "-o", "none/" + clearsTheScreen},
       "",
       Terminal::None,
       1,
       "Cannot create file 'none/n'$'\\033''[2J.bmp'. No such file or directory."},
  };
  folder.write("empty.wmf", metafileWithoutArea());
  folder.write("nothing", {});
  folder.write("text", bytesOf("hello\n"));
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = run(folder, row.arguments, row.terminal,
                                row.standardInput.empty() ? "" : folder.path(row.standardInput));
    if (outcome.status == -1) {
      ADD_FAILURE() << "no pseudo-terminal to run on: mount /dev/pts (devpts)";
      continue;
    }
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(firstLine(outcome.err), row.firstLine);
    if (row.status == 2) {
      EXPECT_EQ(outcome.err, row.firstLine + "\n" + kTryHelp + "\n");
      EXPECT_EQ(outcome.out, "");
    }
  }
}

// A shell command run in the folder, with TOOL standing for the tool's path.
int runShell(const TempFolder& folder, std::string command) {
  for (std::size_t at; (at = command.find("TOOL")) != std::string::npos;) {
    command.replace(at, 4, "'" + kBatch + "'");
  }
  const std::string line = "cd '" + folder.path("") + "' && " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pipe from the top of the manual gives the bytes a run with files
// gives, through real pipes that cannot be sought in.
TEST(UnixToolTest, APipeGivesTheBytesOfARunWithFiles) {
  TempFolder folder;
  folder.write("photo.bmp", noiseFile(41, 27));
  ASSERT_EQ(runShell(folder, "TOOL photo.bmp --scatter 3 --lines 2 --seed 7 -o file.bmp"), 0);
  ASSERT_EQ(runShell(folder,
                     "cat photo.bmp | TOOL - --scatter 3 --lines 2 --seed 7 -o - | "
                     "cat > piped.bmp"),
            0);
  EXPECT_EQ(fileBytes(folder.path("piped.bmp")), fileBytes(folder.path("file.bmp")));
  EXPECT_NE(fileBytes(folder.path("piped.bmp")), fileBytes(folder.path("photo.bmp")));

  ASSERT_EQ(runShell(folder, "TOOL --render photo.bmp -o rendered.bmp"), 0);
  ASSERT_EQ(runShell(folder, "cat photo.bmp | TOOL --render - -o - | cat > rendered-piped.bmp"), 0);
  EXPECT_EQ(fileBytes(folder.path("rendered-piped.bmp")), fileBytes(folder.path("rendered.bmp")));

  // An untouched run-length file is written as its own bytes, which it
  // keeps after the stream's buffer is gone.
  BmpBuilder runLength;
  runLength.width = 3;
  runLength.height = 2;
  runLength.bitsPerPixel = 8;
  runLength.compression = 1;
  runLength.colorTable = {0xFFFFFF, 0x000000};
  runLength.pixels = {3, 1, 0, 0, 3, 0, 0, 1};
  folder.write("rle.bmp", runLength.bytes());
  ASSERT_EQ(runShell(folder, "cat rle.bmp | TOOL - -o - | cat > rle-piped.bmp"), 0);
  EXPECT_EQ(fileBytes(folder.path("rle-piped.bmp")), runLength.bytes());

  ASSERT_EQ(runShell(folder, "TOOL --info photo.bmp > info.txt"), 0);
  ASSERT_EQ(runShell(folder, "cat photo.bmp | TOOL --info - > info-piped.txt"), 0);
  std::string described = text(fileBytes(folder.path("info.txt")));
  described.replace(described.find("photo.bmp"), 9, "-");
  EXPECT_EQ(text(fileBytes(folder.path("info-piped.txt"))), described);
}

// --in-place alone writes each picture over itself, as -O writes it into
// a folder: the same seed for the same file name.
TEST(UnixToolTest, InPlaceAloneWritesEachPictureOverItself) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path("scans"));
  std::filesystem::create_directories(folder.path("out"));
  const std::vector<std::uint8_t> a = noiseFile(30, 20);
  const std::vector<std::uint8_t> b = noiseFile(17, 9);
  folder.write("a.bmp", a);
  folder.write("scans/b.bmp", b);
  const std::vector<std::string> steps = {"--scatter", "3", "--lines", "2", "--seed", "4"};
  std::vector<std::string> arguments = steps;
  arguments.insert(arguments.end(), {"-O", "out", "a.bmp", "scans/b.bmp"});
  ASSERT_EQ(run(folder, arguments).status, 0);

  arguments = steps;
  arguments.insert(arguments.end(), {"--in-place", "a.bmp", "scans/b.bmp"});
  const Outcome outcome = run(folder, arguments);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(fileBytes(folder.path("a.bmp")), fileBytes(folder.path("out/a.bmp")));
  EXPECT_EQ(fileBytes(folder.path("scans/b.bmp")), fileBytes(folder.path("out/b.bmp")));
  EXPECT_NE(fileBytes(folder.path("a.bmp")), a);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.bmp", "out", "scans"}));
}

// A list from an endless pipe ends with its message within little memory,
// where reading it whole once took gigabytes and ended in an abort.
TEST(UnixToolTest, AnEndlessListEndsWithItsMessage) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves more address space than any limit leaves.
  constexpr std::uint64_t kAddressSpace = RLIM_INFINITY;
#else
  constexpr std::uint64_t kAddressSpace = 256 * 1000 * 1000;
#endif
  TempFolder folder;
  std::filesystem::create_directory(folder.path("out"));
  int list[2];
  ASSERT_EQ(::pipe(list), 0);
  // The writer learns that the tool has gone from a failed write.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  std::thread writer([end = list[1]] {
    std::string names;
    for (int name = 0; name < 4096; ++name) names += "picture" + std::to_string(name) + ".bmp\n";
    while (::write(end, names.data(), names.size()) > 0) {
    }
    ::close(end);
  });
  const LimitedRun outcome = runWithAddressSpace(
      kBatch, {"-O", folder.path("out"), "--files-from", "-"}, kAddressSpace, list[0]);
  writer.join();
  ::signal(SIGPIPE, previous);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors,
            "dapplix-batch: --files-from standard input names more than 1000000 pictures; split "
            "it between several runs\n" +
                std::string(kTryHelp) + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path("out")));
}

}  // namespace
