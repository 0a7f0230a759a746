// dapplix-batch's command line, read in the test's own process.
#include "batch/batch_arguments.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/temp_folder.h"

namespace {

// The request in one line, so that a table row can say all of it:
// "run IN > OUT seed N: --step TEXT; --step",
// "many [IN] [IN] > FOLDER jobs J seed N: --step TEXT", "render IN > OUT",
// "info [FILE] [FILE]", "help".
std::string summary(const BatchRequest& request) {
  // The kinds without steps return as soon as they are recognised; the two run kinds fall through
  // to one shared tail that adds the seed and the steps, so both read alike in the tables.
  if (std::holds_alternative<HelpRequest>(request)) return "help";
  if (const auto* info = std::get_if<InfoRequest>(&request)) {
    std::string line = "info";
    // The brackets keep the border between names visible: a name with spaces at its ends, or one
    // that looks like an option, still reads as one file. --info -- -x.bmp -- thus gives "info
    // [-x.bmp] [--]".
    for (const std::string& file : info->files) line += " [" + file + "]";
    return line;
  }
  if (const auto* render = std::get_if<RenderRequest>(&request)) {
    return "render " + render->input + " > " + render->output;
  }
  // From here the request has steps. The branches below fill line, seed and steps, and must set
  // steps, because the loop after them dereferences it without a check.
  std::string line;
  // Optional, so that a seed of 0 stays distinct from no seed at all; 64 bits wide, to hold the
  // greatest accepted seed.
  std::optional<std::uint64_t> seed;
  // Points into the request, which the caller keeps alive for the whole call, so the steps are not
  // copied.
  const std::vector<StepCall>* steps = nullptr;
  if (const auto* many = std::get_if<ManyRunRequest>(&request)) {
    line = "many";
    for (const std::string& input : many->inputs) line += " [" + input + "]";
    // The folder is shown as the request holds it, so a row can check that "./" was not shortened
    // to ".".
    line += " > " + many->folder;
    // Shown only if the request carries a number: a line without --jobs has no "jobs" part, which
    // proves that the parser left the choice open instead of filling in a default.
    if (many->jobs) line += " jobs " + std::to_string(*many->jobs);
    seed = many->seed;
    steps = &many->steps;
  } else {
    // std::get throws std::bad_variant_access for any other alternative, so a kind of request
    // added later needs a branch of its own above; otherwise the test that meets it fails with
    // that exception.
    const RunRequest& run = std::get<RunRequest>(request);
    line = "run " + run.input + " > " + run.output;
    seed = run.seed;
    steps = &run.steps;
  }
  // This asks whether a seed is present, not whether it is nonzero: --seed 0 gives " seed 0".
  if (seed) line += " seed " + std::to_string(*seed);
  const char* separator = ": ";
  for (const StepCall& call : *steps) {
    // The parentheses make "--" + name a std::string first; separator + "--" on its own would add
    // two pointers and not compile. The command's name is stored without its dashes, so they are
    // put back here.
    line += separator + ("--" + std::string(call.command->name));
    // An empty argument adds nothing, so a step given an empty text would read the same as one
    // that takes no text, such as --step-back.
    if (!call.argument.empty()) line += " " + call.argument;
    separator = "; ";
  }
  return line;
}

using Arguments = std::vector<std::string_view>;

// Comparing the whole summary means that a stray step, seed or file fails a row just as a missing
// one does. The step texts are expected unconverted, "$3" and "x" included, while the seed and the
// jobs come back as numbers.
TEST(BatchArgumentsTest, AcceptedLines) {
  struct Case {
    const char* name;
    // Views of string literals, which live as long as the program, so the rows need not own their
    // text.
    Arguments arguments;
    std::string request;
  };
  const Case cases[] = {
      {"help", {"--help"}, "help"},
      {"help, short", {"-h"}, "help"},
      {"a copy", {"in.bmp", "-o", "out.bmp"}, "run in.bmp > out.bmp"},
      {"the output first", {"-o", "out.bmp", "in.bmp"}, "run in.bmp > out.bmp"},
      {"steps in the order given, the seed anywhere",
       {"--seed", "7", "in.bmp", "--scatter", "3", "--lines", "4", "--step-back", "--initial", "-o",
        "out.bmp"},
       "run in.bmp > out.bmp seed 7: --scatter 3; --lines 4; --step-back; --initial"},
      {"the least seed", {"in.bmp", "-o", "out.bmp", "--seed", "0"}, "run in.bmp > out.bmp seed 0"},
      {"the greatest seed",
       {"in.bmp", "-o", "out.bmp", "--seed", "18446744073709551615"},
       "run in.bmp > out.bmp seed 18446744073709551615"},
      // A negative range is a valid parameter; an effect's text is converted
      // only when the effect runs, as the window's fields are.
      {"a value starting with '-'",
       {"in.bmp", "--scatter", "-5", "-o", "out.bmp"},
       "run in.bmp > out.bmp: --scatter -5"},
      {"a text that is no integer",
       {"in.bmp", "--lines", "x", "-o", "out.bmp"},
       "run in.bmp > out.bmp: --lines x"},
      {"a colour for each frame after it",
       {"in.bmp", "--frame", "3", "--colour", "clRed", "--frame", "5", "--frame", "2", "--colour",
        "$0000FF00", "--lines", "1", "--frame", "$3", "-o", "out.bmp"},
       "run in.bmp > out.bmp: --frame 3; --colour clRed; --frame 5; --frame 2; --colour $0000FF00; "
       "--lines 1; --frame $3"},
      {"'-' alone is a file", {"-", "-o", "out.bmp"}, "run - > out.bmp"},
      {"after '--' every argument is a file",
       {"-o", "-copy.bmp", "--", "--scatter"},
       "run --scatter > -copy.bmp"},
      {"render", {"--render", "in.ico", "-o", "out.bmp"}, "render in.ico > out.bmp"},
      {"render, a file after '--'",
       {"--render", "-o", "out.bmp", "--", "-x.bmp"},
       "render -x.bmp > out.bmp"},
      // The folder is the test's working folder, which is there.
      {"several pictures into a folder",
       {"--scatter", "3", "-O", ".", "scans/a.bmp", "b.bmp", "--seed", "5", "--lines", "2"},
       "many [scans/a.bmp] [b.bmp] > . seed 5: --scatter 3; --lines 2"},
      {"one picture into a folder, with the number of jobs",
       {"--jobs", "4", "a.bmp", "-O", "./"},
       "many [a.bmp] > ./ jobs 4"},
      {"the most jobs", {"-O", ".", "--jobs", "256", "a.bmp"}, "many [a.bmp] > . jobs 256"},
      {"pictures after '--'", {"-O", ".", "--", "-a.bmp", "--jobs"}, "many [-a.bmp] [--jobs] > ."},
      {"info", {"--info", "a.bmp", "b.emf"}, "info [a.bmp] [b.emf]"},
      {"info takes options as files", {"--info", "-o", "--seed"}, "info [-o] [--seed]"},
      {"info, only the first '--' ends the options",
       {"--info", "--", "-x.bmp", "--"},
       "info [-x.bmp] [--]"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A refusal is caught for its own row and reported with the parser's reason; uncaught, it
    // would end the test and leave the later rows unchecked.
    try {
      EXPECT_EQ(summary(parseBatchArguments(row.arguments)), row.request);
    } catch (const UsageError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

// The refusals meet the accepted lines at their limits: 256 jobs pass and 257 do not, and seed
// 18446744073709551615 passes while one more does not. The -O rows also look at the real file
// system, so they rely on /dev/null being there and on /no/such/dapplix/folder being absent.
TEST(BatchArgumentsTest, RefusedLinesSayWhy) {
  // Stops just before the quoted value, which the row appends: "seven" completes it as "... not
  // 'seven'".
  constexpr std::string_view kSeedMessage =
      "--seed takes a whole number from 0 to 18446744073709551615, not ";
  constexpr std::string_view kColourMessage =
      "--colour takes a colour list name such as clRed or clBtnFace, or $00BBGGRR, not ";
  struct Case {
    const char* name;
    Arguments arguments;
    // The exception's text in full, without the "dapplix-batch: " that the tool puts before it on
    // standard error.
    std::string message;
  };
  const Case cases[] = {
      {"nothing", {}, "nothing to do"},
      {"help and more", {"--help", "more"}, "--help takes nothing more"},
      {"info without files", {"--info"}, "--info needs at least one file"},
      {"info with only '--'", {"--info", "--"}, "--info needs at least one file"},
      {"no output",
       {"in.bmp", "--scatter", "3"},
       "no output file (-o OUTPUT) or folder (-O FOLDER)"},
      {"no input", {"--scatter", "3", "-o", "out.bmp"}, "no input file"},
      {"two inputs",
       {"in.bmp", "other.bmp", "-o", "out.bmp"},
       "more than one input file for -o (-O FOLDER takes several)"},
      {"two outputs", {"in.bmp", "-o", "a.bmp", "-o", "b.bmp"}, "-o is given twice"},
      {"-o at the end", {"in.bmp", "-o"}, "-o needs a value"},
      {"a step without its value",
       {"in.bmp", "-o", "out.bmp", "--scatter"},
       "--scatter needs a value"},
      {"an unknown step", {"in.bmp", "--blur", "3", "-o", "out.bmp"}, "unknown option --blur"},
      {"a file starting with '-' before '--'",
       {"-x.bmp", "-o", "out.bmp"},
       "unknown option -x.bmp"},
      {"--info after the first argument",
       {"a.bmp", "--info", "-o", "out.bmp"},
       "unknown option --info"},
      {"two seeds",
       {"--seed", "1", "in.bmp", "-o", "out.bmp", "--seed", "2"},
       "--seed is given twice"},
      {"--seed at the end", {"in.bmp", "-o", "out.bmp", "--seed"}, "--seed needs a value"},
      {"a seed that is a word",
       {"in.bmp", "-o", "out.bmp", "--seed", "seven"},
       std::string(kSeedMessage) + "'seven'"},
      {"a negative seed",
       {"in.bmp", "-o", "out.bmp", "--seed", "-1"},
       std::string(kSeedMessage) + "'-1'"},
      {"a seed past 64 bits",
       {"in.bmp", "-o", "out.bmp", "--seed", "18446744073709551616"},
       std::string(kSeedMessage) + "'18446744073709551616'"},
      {"a seed in hexadecimal",
       {"in.bmp", "-o", "out.bmp", "--seed", "$7"},
       std::string(kSeedMessage) + "'$7'"},
      {"an empty seed",
       {"in.bmp", "-o", "out.bmp", "--seed", ""},
       std::string(kSeedMessage) + "''"},
      {"a colour the list lacks",
       {"in.bmp", "-o", "out.bmp", "--colour", "clPink", "--frame", "3"},
       std::string(kColourMessage) + "'clPink'"},
      {"a colour value without its $",
       {"in.bmp", "--colour", "123", "--frame", "3", "-o", "out.bmp"},
       std::string(kColourMessage) + "'123'"},
      {"a colour after the last frame",
       {"in.bmp", "--frame", "3", "--colour", "clRed", "-o", "out.bmp"},
       "--colour clRed is followed by no --frame step, so it changes nothing"},
      {"a colour without a frame",
       {"in.bmp", "--colour", "$000000FF", "--scatter", "2", "-o", "out.bmp"},
       "--colour $000000FF is followed by no --frame step, so it changes nothing"},
      {"a colour replaced before a frame",
       {"in.bmp", "--colour", "clRed", "--lines", "3", "--colour", "clBlue", "--frame", "3", "-o",
        "out.bmp"},
       "--colour clRed is replaced by --colour clBlue before any --frame step, so it changes "
       "nothing"},
      {"a folder and an output",
       {"in.bmp", "-O", ".", "-o", "out.bmp"},
       "-o and -O cannot both be given"},
      {"a folder without inputs", {"--scatter", "3", "-O", "."}, "no input file"},
      {"two folders", {"in.bmp", "-O", ".", "-O", "."}, "-O is given twice"},
      {"a folder that is not there",
       {"in.bmp", "-O", "/no/such/dapplix/folder"},
       "-O needs an existing folder, and '/no/such/dapplix/folder' does not exist"},
      {"an empty folder name",
       {"in.bmp", "-O", ""},
       "-O needs an existing folder, and '' does not exist"},
      {"a folder that is a file",
       {"in.bmp", "-O", "/dev/null"},
       "-O needs an existing folder, and '/dev/null' is not a folder"},
      {"two inputs of one name",
       {"-O", ".", "a/in.bmp", "b.bmp", "b/in.bmp"},
       "a/in.bmp and b/in.bmp would both be written as ./in.bmp"},
      {"one input twice into a folder",
       {"-O", ".", "in.bmp", "./in.bmp"},
       "in.bmp and ./in.bmp would both be written as ./in.bmp"},
      {"an input that names a folder",
       {"-O", ".", "scans/"},
       "'scans/' ends in no file name to write under in -O ."},
      {"no jobs",
       {"-O", ".", "in.bmp", "--jobs", "0"},
       "--jobs takes a whole number from 1 to 256, not '0'"},
      {"too many jobs",
       {"-O", ".", "in.bmp", "--jobs", "257"},
       "--jobs takes a whole number from 1 to 256, not '257'"},
      {"jobs that are a word",
       {"-O", ".", "in.bmp", "--jobs", "all"},
       "--jobs takes a whole number from 1 to 256, not 'all'"},
      {"jobs twice", {"-O", ".", "in.bmp", "--jobs", "1", "--jobs", "2"}, "--jobs is given twice"},
      {"jobs for one output",
       {"in.bmp", "-o", "out.bmp", "--jobs", "2"},
       "--jobs is for -O FOLDER, which runs several pictures at once"},
      {"render into a folder", {"--render", "in.bmp", "-O", "."}, "unknown option -O"},
      {"render without an output", {"--render", "in.bmp"}, "no output file (-o OUTPUT)"},
      {"render without an input", {"--render", "-o", "out.bmp"}, "no input file"},
      {"render with a step",
       {"--render", "in.bmp", "--scatter", "3", "-o", "out.bmp"},
       "unknown option --scatter"},
      {"render with a seed",
       {"--render", "in.bmp", "-o", "out.bmp", "--seed", "7"},
       "unknown option --seed"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      const BatchRequest request = parseBatchArguments(row.arguments);
      // Reached only if the parser did not throw. The summary shows how the line was understood,
      // and the failure is not fatal, so the following rows still run.
      ADD_FAILURE() << "accepted: " << summary(request);
    } catch (const UsageError& error) {
      // The row's message is a std::string, so this compares the characters, not two pointers.
      EXPECT_EQ(error.what(), row.message);
    }
  }
}

// --files-from with the list's bytes in a file of the test's own; LIST in
// a row's arguments and texts stands for that file's path.
TEST(BatchArgumentsTest, FilesFromTakesTheListedNames) {
  struct Case {
    const char* name;
    // The raw bytes of the list; a std::string keeps its length, so NUL bytes inside survive.
    std::string list;
    // Owned strings, unlike in the tables above, because LIST is replaced by a path known only at
    // run time.
    std::vector<std::string> arguments;
    std::string requestOrMessage;  // the request when accepted, else the refusal
  };
  // Built by count, since a std::string made from the literal "\0" would be empty. "a.bmp" + kNul
  // + "b.bmp" + kNul is 12 bytes.
  const std::string kNul(1, '\0');
  // Listed names follow those of the command line wherever --files-from stands, and are never read
  // as options: "--seed" in a list is a file. A list that names nothing is accepted for -O, with
  // no inputs, but refused for -o, which needs one.
  const Case cases[] = {
      {"a name a line, blank lines passed over",
       "a.bmp\n\nscans/b c.bmp\n\n",
       {"-O", ".", "--files-from", "LIST"},
       "many [a.bmp] [scans/b c.bmp] > ."},
      {"names as they stand, the last without its line end",
       " -x.bmp \n--seed",
       {"--files-from", "LIST", "-O", "."},
       "many [ -x.bmp ] [--seed] > ."},
      {"NUL-separated, a line end inside a name",
       "a.bmp" + kNul + "new\nline.bmp" + kNul + kNul + "b",
       {"--null", "-O", ".", "--files-from", "LIST"},
       "many [a.bmp] [new\nline.bmp] [b] > ."},
      {"after the names on the command line",
       "a.bmp\n",
       {"c.bmp", "-O", ".", "--files-from", "LIST", "b.bmp"},
       "many [c.bmp] [b.bmp] [a.bmp] > ."},
      {"an empty list beside a name on the command line",
       "",
       {"c.bmp", "-O", ".", "--files-from", "LIST"},
       "many [c.bmp] > ."},
      {"one name for -o",
       "in.bmp\n",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "run in.bmp > out.bmp"},
      {"a list that names nothing, into a folder",
       "\n\n",
       {"-O", ".", "--files-from", "LIST"},
       "many > ."},
      {"a list that names nothing, for -o",
       "",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "no input file"},
      {"a list of lines holding a NUL",
       "a.bmp" + kNul + "b.bmp" + kNul,
       {"-O", ".", "--files-from", "LIST"},
       "--files-from 'LIST' holds a NUL byte, which no file name can; names separated by NUL "
       "bytes need --null"},
      {"a list that is not there",
       "",
       {"-O", ".", "--files-from", "/no/such/dapplix/list"},
       "--files-from cannot read '/no/such/dapplix/list': No such file or directory"},
      {"a list that is a folder",
       "",
       {"-O", ".", "--files-from", "/"},
       "--files-from cannot read '/': Is a directory"},
      {"--null without a list",
       "",
       {"-O", ".", "--null", "a.bmp"},
       "--null is for the names of --files-from, and no --files-from is given"},
      {"two lists",
       "a.bmp",
       {"-O", ".", "--files-from", "LIST", "--files-from", "LIST"},
       "--files-from is given twice"},
      {"a list without its name",
       "",
       {"-O", ".", "a.bmp", "--files-from"},
       "--files-from needs a value"},
      {"two names for -o",
       "a.bmp\nb.bmp\n",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "more than one input file for -o (-O FOLDER takes several)"},
      {"a listed name that one on the command line has",
       "b/in.bmp\n",
       {"a/in.bmp", "-O", ".", "--files-from", "LIST"},
       "a/in.bmp and b/in.bmp would both be written as ./in.bmp"},
      {"render with a list",
       "a.bmp",
       {"--render", "-o", "out.bmp", "--files-from", "LIST"},
       "unknown option --files-from"},
  };
  TempFolder folder;
  const std::string list = folder.path("list");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, even where the row names another path, so that no row reads the
    // list of the one before.
    folder.write("list", {row.list.begin(), row.list.end()});
    std::vector<std::string> arguments;
    for (const std::string& argument : row.arguments) {
      arguments.push_back(argument == "LIST" ? list : argument);
    }
    // Taken only once arguments is complete: a later push_back could move the strings and leave
    // these views dangling.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::string expected = row.requestOrMessage;
    // Replaces the first LIST and no more, which is enough because no expected text holds two; 4
    // is the length of that word.
    if (const std::size_t at = expected.find("LIST"); at != std::string::npos) {
      expected.replace(at, 4, list);
    }
    // Neither branch needs to know which outcome the row expects. A line wrongly accepted compares
    // a summary such as "run in.bmp > out.bmp" with a refusal's text, and one wrongly refused does
    // the reverse, so both fail.
    try {
      EXPECT_EQ(summary(parseBatchArguments(views)), expected);
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), expected);
    }
  }
}

}  // namespace
