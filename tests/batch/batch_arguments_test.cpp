// dapplix-batch's command line, read in the test's own process.
#include "batch/batch_arguments.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/temp_folder.h"

namespace {

// The request in one line, so that a table row can say all of it:
// "run IN > OUT threads T seed N: --step VALUE; --step",
// "many [IN] [IN] > FOLDER jobs J seed N: --step VALUE" ("> itself" for
// --in-place alone), "render IN > OUT", "info [FILE] [FILE]", "help",
// "version"; standard input and output are <in> and <out>.
std::string summary(const BatchRequest& request) {
  // These two requests are told apart by their type alone, so one word is enough and nothing they
  // might hold is compared. The info and render branches return as well; what is left below are
  // the two run requests, which share the seed and the steps.
  if (std::holds_alternative<HelpRequest>(request)) return "help";
  if (std::holds_alternative<VersionRequest>(request)) return "version";
  if (const auto* info = std::get_if<InfoRequest>(&request)) {
    std::string line = "info";
    // Brackets mark where a name begins and ends, so blanks around it show in a comparison: a
    // listed name with a blank on either side reads [ -x.bmp ]. Names are printed as held, so a -
    // comes out as [-] and not as <in>.
    for (const std::string& file : info->files) line += " [" + file + "]";
    return line;
  }
  if (const auto* render = std::get_if<RenderRequest>(&request)) {
    // The flag decides between <in> and a file, not the name, which keeps '-' apart from './-'.
    // The inner parentheses are needed because + binds tighter than ?:.
    return "render " + (render->inputIsStandardInput ? "<in>" : render->input) + " > " +
           (render->outputIsStandardOutput ? "<out>" : render->output);
  }
  std::string line;
  // An optional, so that no seed differs from seed 0: --seed 0 puts ' seed 0' in the line, while
  // arguments without --seed put nothing there.
  std::optional<std::uint64_t> seed;
  // Points into the request, which the caller keeps alive for the whole call, so no step is
  // copied. Both branches below set it before the loop dereferences it.
  const std::vector<StepCall>* steps = nullptr;
  if (const auto* many = std::get_if<ManyRunRequest>(&request)) {
    line = "many";
    // Having no inputs is a valid case: a list that names nothing gives 'many > /', with nothing
    // between the word and the arrow.
    for (const std::string& input : many->inputs) line += " [" + input + "]";
    line += " > " + many->folder.value_or("itself");
    // Printed only when the number was given, so the rows without --jobs also check that the parse
    // fills in no default of its own.
    if (many->jobs) line += " jobs " + std::to_string(*many->jobs);
    seed = many->seed;
    steps = &many->steps;
  } else {
    // std::get throws std::bad_variant_access when the request holds another alternative, so a
    // kind of request added later without a branch of its own stops here instead of being printed
    // as a run.
    const RunRequest& run = std::get<RunRequest>(request);
    line = "run " + (run.inputIsStandardInput ? "<in>" : run.input) + " > " +
           (run.outputIsStandardOutput ? "<out>" : run.output);
    // For a single picture the value of --jobs lands in threads: in.bmp -o out.bmp --jobs 2 reads
    // 'threads 2', where a request for many pictures reads 'jobs 2'. The two words let a row pin
    // down which member was filled.
    if (run.threads) line += " threads " + std::to_string(*run.threads);
    seed = run.seed;
    steps = &run.steps;
  }
  // The seed has a fixed place, after the count and before the steps, wherever --seed stood among
  // the arguments. Rows that give it first, last or between two steps therefore expect lines of
  // one shape.
  if (seed) line += " seed " + std::to_string(*seed);
  // Starts as a colon and turns into a semicolon after the first step, so a request without steps
  // ends with no stray mark. --scatter 3 --step-back gives ': --scatter 3; --step-back'.
  const char* separator = ": ";
  for (const StepCall& call : *steps) {
    // The name comes from the command the call points to, and the dashes are put back here, so
    // --scatter=3 and --scatter 3 print alike. The std::string is built explicitly because a
    // literal and a string_view cannot be added.
    line += separator + ("--" + std::string(call.command->name));
    // A step that takes no value has an empty argument and prints its name alone. Other arguments
    // follow one blank exactly as typed, so the value ' +0x10' shows two blanks in a row.
    if (!call.argument.empty()) line += " " + call.argument;
    separator = "; ";
  }
  return line;
}

using Arguments = std::vector<std::string_view>;

// Checks what an accepted argument line is turned into, one line of text per row. None of the
// pictures named here is created first, so a parse that opened its inputs would fail these rows.
TEST(BatchArgumentsTest, AcceptedLines) {
  struct Case {
    const char* name;
    // Views of string literals, which live as long as the program, so a row owns no argument text
    // and its views cannot dangle.
    Arguments arguments;
    // The exact text that summary must give, blanks included. A change to summary's wording or
    // order has to be carried into these rows as well.
    std::string request;
  };
  // Some rows rest on precedence. After --info, -o and --seed are files but -V still asks for the
  // version, and after -- even --help is a file. The row with --files-from=/dev/null reads a list
  // without names, so its request has no inputs and reads 'many > / jobs 2'. A new row with a
  // --colour needs a --frame somewhere after it and before the next --colour, since a colour that
  // no frame uses is refused.
  const Case cases[] = {
      {"help", {"--help"}, "help"},
      {"help, short", {"-h"}, "help"},
      {"help after other options, also ones it makes wrong",
       {"in.bmp", "--scater", "3", "-h", "more"},
       "help"},
      {"help before '--' only, where it is a file",
       {"-o", "out.bmp", "--", "--help"},
       "run --help > out.bmp"},
      {"version", {"--version"}, "version"},
      {"version, short, after an option", {"--info", "-V"}, "version"},
      {"the first of help and version", {"-V", "--help"}, "version"},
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
      // Every value the window's fields take, negative and huge ones too,
      // kept as typed: the effect converts it as the window does.
      {"a value starting with '-'",
       {"in.bmp", "--scatter", "-5", "-o", "out.bmp"},
       "run in.bmp > out.bmp: --scatter -5"},
      {"the extremes of the fields' integers",
       {"in.bmp", "--scatter", "2147483647", "--lines", "-2147483648", "--frame", "$FFFFFFFF",
        "--scatter", " +0x10", "--lines", "-$80000000", "-o", "out.bmp"},
       "run in.bmp > out.bmp: --scatter 2147483647; --lines -2147483648; --frame $FFFFFFFF; "
       "--scatter  +0x10; --lines -$80000000"},
      {"values after '='",
       {"in.bmp", "--scatter=3", "--colour=clRed", "--frame=-4", "--seed=9", "-o", "out.bmp"},
       "run in.bmp > out.bmp seed 9: --scatter 3; --colour clRed; --frame -4"},
      {"a value after '=' that holds '='",
       {"--files-from=/dev/null", "-O", "/", "--jobs=2"},
       "many > / jobs 2"},
      {"colours in any case, and as #RRGGBB",
       {"in.bmp", "--colour", "CLRED", "--frame", "1", "--colour", "#00ff80", "--frame", "1", "-o",
        "out"},
       "run in.bmp > out: --colour CLRED; --frame 1; --colour #00ff80; --frame 1"},
      {"an output named as a format the tool reads, or without an extension",
       {"in.bmp", "-o", "out.ico"},
       "run in.bmp > out.ico"},
      {"an output named .png in a folder named .png",
       {"in.bmp", "-o", "x.png/out"},
       "run in.bmp > x.png/out"},
      {"a colour for each frame after it",
       {"in.bmp", "--frame", "3", "--colour", "clRed", "--frame", "5", "--frame", "2", "--colour",
        "$0000FF00", "--lines", "1", "--frame", "$3", "-o", "out.bmp"},
       "run in.bmp > out.bmp: --frame 3; --colour clRed; --frame 5; --frame 2; --colour $0000FF00; "
       "--lines 1; --frame $3"},
      {"'-' is standard input", {"-", "-o", "out.bmp"}, "run <in> > out.bmp"},
      {"'-o -' is standard output", {"in.bmp", "-o", "-"}, "run in.bmp > <out>"},
      {"a pipe through", {"-", "--scatter", "3", "-o", "-"}, "run <in> > <out>: --scatter 3"},
      {"'-' after '--' is standard input still", {"-o", "-", "--", "-"}, "run <in> > <out>"},
      {"'./-' is a file", {"./-", "-o", "./-.bmp"}, "run ./- > ./-.bmp"},
      {"render through a pipe", {"--render", "-", "-o", "-"}, "render <in> > <out>"},
      {"render's file after '='", {"--render=in.ico", "-o", "out"}, "render in.ico > out"},
      {"after '--' every argument is a file",
       {"-o", "-copy.bmp", "--", "--scatter"},
       "run --scatter > -copy.bmp"},
      {"render", {"--render", "in.ico", "-o", "out.bmp"}, "render in.ico > out.bmp"},
      {"render, a file after '--'",
       {"--render", "-o", "out.bmp", "--", "-x.bmp"},
       "render -x.bmp > out.bmp"},
      // The folder is one that is there, and not the one the inputs' names
      // are relative to, which would be written over.
      {"several pictures into a folder",
       {"--scatter", "3", "-O", "/", "scans/a.bmp", "b.bmp", "--seed", "5", "--lines", "2"},
       "many [scans/a.bmp] [b.bmp] > / seed 5: --scatter 3; --lines 2"},
      {"one picture into a folder, with the number of jobs",
       {"--jobs", "4", "a.bmp", "-O", "//"},
       "many [a.bmp] > // jobs 4"},
      {"the most jobs", {"-O", "/", "--jobs", "256", "a.bmp"}, "many [a.bmp] > / jobs 256"},
      {"one picture on a number of threads",
       {"in.bmp", "--scatter", "3", "-o", "out.bmp", "--jobs", "2"},
       "run in.bmp > out.bmp threads 2: --scatter 3"},
      {"pictures after '--'", {"-O", "/", "--", "-a.bmp", "--jobs"}, "many [-a.bmp] [--jobs] > /"},
      {"info", {"--info", "a.bmp", "b.emf"}, "info [a.bmp] [b.emf]"},
      {"info takes options as files", {"--info", "-o", "--seed"}, "info [-o] [--seed]"},
      {"info, only the first '--' ends the options",
       {"--info", "--", "-x.bmp", "--"},
       "info [-x.bmp] [--]"},
      {"info of standard input", {"--info", "a.bmp", "-"}, "info [a.bmp] [-]"},
      {"info's first file after '='", {"--info=a.bmp", "b.bmp"}, "info [a.bmp] [b.bmp]"},
      // mogrify's habit: the pictures are written over themselves, seeded
      // as -O seeds them.
      {"in place, without -o or -O",
       {"--in-place", "--scatter", "3", "a.bmp", "scans/a.bmp", "--seed", "1"},
       "many [a.bmp] [scans/a.bmp] > itself seed 1: --scatter 3"},
  };
  for (const Case& row : cases) {
    // Adds the row's name to a failure reported in this pass; the source line alone is the same
    // for all rows.
    SCOPED_TRACE(row.name);
    // A refusal is caught inside the loop, so it fails its own row with the reason shown and the
    // rows after it still run. Left uncaught, the exception would end the test at the first
    // refused row.
    try {
      EXPECT_EQ(summary(parseBatchArguments(row.arguments)), row.request);
    } catch (const UsageError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

// The counterpart of AcceptedLines: a row passes when the parse throws a UsageError with exactly
// the text given. Some rows have more than one fault and so fix which is told first: {in.bmp,
// --scater, 3} has no output either, yet it expects to hear of the unknown option.
TEST(BatchArgumentsTest, RefusedLinesSayWhy) {
  // This and the next two texts are beginnings that several rows share; a row adds the refused
  // value in quotes. They are wrapped in std::string there because a string_view cannot be added
  // to a literal. The upper bound is 2^64 - 1, so the row with 18446744073709551616 is the first
  // value past it.
  constexpr std::string_view kSeedMessage =
      "--seed takes a whole number from 0 to 18446744073709551615, not ";
  // A bare number is refused for a colour although an effect takes it: --scatter 123 would be
  // fine, --colour 123 ends in this message. So does #f00, as parseColorArgument wants all six
  // digits after the #.
  constexpr std::string_view kColourMessage =
      "--colour takes a colour list name such as clRed or clBtnFace (see --help), #RRGGBB or "
      "$00BBGGRR, not ";
  // Begins with a blank and without an option name, since --scatter, --lines and --frame share it.
  // The decimal and hexadecimal bounds differ: 2147483648 is refused as one past the greatest
  // signed value, while $FFFFFFFF is accepted in the test above because it fits 32 bits, and
  // $100000000 is refused here.
  constexpr std::string_view kIntegerMessage =
      " takes an integer as the window's fields read it (decimal from -2147483648 to "
      "2147483647, or hexadecimal after $, x or 0x), not ";
  struct Case {
    const char* name;
    Arguments arguments;
    // The whole refusal as what() gives it. The 'dapplix-batch: ' that the running tool prints in
    // front is not part of it.
    std::string message;
  };
  // --in begins --info, --initial and --in-place, so its row expects no suggestion, whereas
  // --files begins only --files-from. The value with a quote and a control byte expects shell
  // quoting: the quote becomes '\'' and the byte becomes $'\033', so the message holds no raw
  // escape byte. Rows with -O . rely on the current folder, and two others need
  // /no/such/dapplix/folder to be absent and /dev/null to be present without being a folder.
  const Case cases[] = {
      {"nothing", {}, "nothing to do: no input file"},
      {"info without files", {"--info"}, "--info needs at least one file"},
      {"info with only '--'", {"--info", "--"}, "--info needs at least one file"},
      {"no output",
       {"in.bmp", "--scatter", "3"},
       "no output file (-o OUTPUT), folder (-O FOLDER) or --in-place"},
      {"no input", {"--scatter", "3", "-o", "out.bmp"}, "no input file"},
      {"two inputs",
       {"in.bmp", "other.bmp", "-o", "out.bmp"},
       "more than one input file for -o (-O FOLDER or --in-place alone takes several)"},
      {"two outputs", {"in.bmp", "-o", "a.bmp", "-o", "b.bmp"}, "-o is given twice"},
      {"-o at the end", {"in.bmp", "-o"}, "-o needs a value"},
      {"a step without its value",
       {"in.bmp", "-o", "out.bmp", "--scatter"},
       "--scatter needs a value"},
      {"an unknown step", {"in.bmp", "--blur", "3", "-o", "out.bmp"}, "unknown option '--blur'"},
      // A misspelt option names the one it most likely meant: the one a
      // letter or two away, or the one it begins, never a guess between two.
      {"a letter left out",
       {"in.bmp", "--scater", "3"},
       "unknown option '--scater'; did you mean '--scatter'?"},
      {"the American spelling",
       {"in.bmp", "--color", "clRed"},
       "unknown option '--color'; did you mean '--colour'?"},
      {"two letters swapped", {"--sede", "1"}, "unknown option '--sede'; did you mean '--seed'?"},
      {"another case, one dash",
       {"-Scatter", "3"},
       "unknown option '-Scatter'; did you mean '--scatter'?"},
      {"the beginning of one",
       {"--files", "LIST"},
       "unknown option '--files'; did you mean '--files-from'?"},
      {"the beginning of three", {"--in", "a.bmp"}, "unknown option '--in'"},
      {"nothing near", {"--quality", "90"}, "unknown option '--quality'"},
      {"a value after '=' for an unknown option",
       {"--scater=3"},
       "unknown option '--scater'; did you mean '--scatter'?"},
      {"a value for an option that takes none",
       {"in.bmp", "--in-place=yes"},
       "--in-place takes no value, not 'yes'"},
      {"a value for a step that takes none",
       {"--step-back=1"},
       "--step-back takes no value, not '1'"},
      {"a file starting with '-' before '--'",
       {"-x.bmp", "-o", "out.bmp"},
       "unknown option '-x.bmp' (a file whose name starts with - goes after --, or is written "
       "./-x.bmp)"},
      {"--info after the first argument",
       {"a.bmp", "--info", "-o", "out.bmp"},
       "--info comes first: dapplix-batch --info FILE ..."},
      {"--render after the first argument",
       {"a.ico", "-o", "out.bmp", "--render"},
       "--render comes first: dapplix-batch --render FILE -o OUTPUT"},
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
      // Every value is checked before any picture is read.
      {"an effect's value that is a word",
       {"in.bmp", "--scatter", "abc", "-o", "out.bmp"},
       "--scatter" + std::string(kIntegerMessage) + "'abc'"},
      {"an effect's value past 32 bits",
       {"in.bmp", "--lines", "2147483648", "-o", "out.bmp"},
       "--lines" + std::string(kIntegerMessage) + "'2147483648'"},
      {"an effect's value with a blank after it",
       {"in.bmp", "--frame", "7 ", "-o", "out.bmp"},
       "--frame" + std::string(kIntegerMessage) + "'7 '"},
      {"an effect's value in hexadecimal past 32 bits",
       {"in.bmp", "--frame", "$100000000", "-o", "out.bmp"},
       "--frame" + std::string(kIntegerMessage) + "'$100000000'"},
      {"an empty effect's value after '='",
       {"in.bmp", "--scatter=", "-o", "out.bmp"},
       "--scatter" + std::string(kIntegerMessage) + "''"},
      {"a value of several pictures, refused once",
       {"--scatter", "1.5", "-O", ".", "a.bmp", "b.bmp"},
       "--scatter" + std::string(kIntegerMessage) + "'1.5'"},
      {"a value holding a quote and a control byte",
       {"in.bmp", "--lines", "it's\x1b[2J", "-o", "out.bmp"},
       "--lines" + std::string(kIntegerMessage) + "'it'\\''s'$'\\033''[2J'"},
      {"a colour the list lacks",
       {"in.bmp", "-o", "out.bmp", "--colour", "clPink", "--frame", "3"},
       std::string(kColourMessage) + "'clPink'"},
      {"a colour value without its $",
       {"in.bmp", "--colour", "123", "--frame", "3", "-o", "out.bmp"},
       std::string(kColourMessage) + "'123'"},
      {"a web colour of three digits",
       {"in.bmp", "--colour", "#f00", "--frame", "3", "-o", "out.bmp"},
       std::string(kColourMessage) + "'#f00'"},
      // The tool writes BMP: a name that promises another format is refused
      // before anything is read.
      {"an output named .png",
       {"in.bmp", "-o", "photo.png"},
       "-o photo.png names a PNG file, and dapplix-batch writes BMP files only; convert on the "
       "way: dapplix-batch INPUT ... -o - | convert bmp:- photo.png"},
      {"an output named .JPG",
       {"in.bmp", "-o", "scans/photo.JPG"},
       "-o scans/photo.JPG names a JPG file, and dapplix-batch writes BMP files only; convert on "
       "the way: dapplix-batch INPUT ... -o - | convert bmp:- scans/photo.JPG"},
      {"a render named .webp",
       {"--render", "in.ico", "-o", "icon.webp"},
       "-o icon.webp names a WEBP file, and dapplix-batch writes BMP files only; convert on the "
       "way: dapplix-batch INPUT ... -o - | convert bmp:- icon.webp"},
      // Standard input holds one thing, once.
      {"standard input twice",
       {"-", "-", "-o", "out.bmp"},
       "- is given twice, and standard input is read once"},
      {"standard input for the picture and the list",
       {"-", "--files-from", "-", "-o", "out.bmp"},
       "standard input cannot hold both the picture (-) and the list (--files-from -)"},
      {"standard input into a folder",
       {"-", "-O", "."},
       "-O writes each picture under its input's file name, and - (standard input) has none; -o "
       "OUTPUT writes it"},
      {"standard input in place",
       {"--in-place", "-"},
       "--in-place writes each picture over its input, and - (standard input) has none; -o "
       "OUTPUT writes it"},
      {"info of standard input twice",
       {"--info", "-", "--", "-"},
       "- is given twice, and standard input is read once"},
      {"in place, one file named twice",
       {"--in-place", "in.bmp", "./in.bmp"},
       "--in-place would write in.bmp twice, as ./in.bmp is the same file"},
      {"in place with nothing", {"--in-place", "--scatter", "3"}, "no input file"},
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
      {"render into a folder",
       {"--render", "in.bmp", "-O", "."},
       "--render writes the picture as it is read, and takes no -O"},
      {"render without an output", {"--render", "in.bmp"}, "no output file (-o OUTPUT)"},
      {"render without an input", {"--render", "-o", "out.bmp"}, "no input file"},
      {"render with a step",
       {"--render", "in.bmp", "--scatter", "3", "-o", "out.bmp"},
       "--render writes the picture as it is read, and takes no --scatter"},
      {"render with a seed",
       {"--render", "in.bmp", "-o", "out.bmp", "--seed", "7"},
       "--render writes the picture as it is read, and takes no --seed"},
  };
  // The roles are turned round from the loop in AcceptedLines: here a normal return is the failure
  // and the exception is the result to compare.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      // Kept in a variable so that, when nothing is thrown, the next line can show what the
      // arguments were taken for. That failure is not fatal, and the loop goes on to the next row.
      const BatchRequest request = parseBatchArguments(row.arguments);
      ADD_FAILURE() << "accepted: " << summary(request);
    } catch (const UsageError& error) {
      // what() is a const char* and message a std::string, so the characters are compared and not
      // the pointers. An exception of another type passes this handler and ends the test.
      EXPECT_EQ(error.what(), row.message);
    }
  }
}

// --files-from with the list's bytes in a file of the test's own; LIST in
// a row's arguments and texts stands for that file's path.
TEST(BatchArgumentsTest, FilesFromTakesTheListedNames) {
  // One table serves both outcomes, accepted and refused, because the same list handling leads to
  // either. The fields differ from the tables above in that a row also carries a file's content.
  struct Case {
    const char* name;
    // The bytes of the list file as they stand, with any NULs and with or without a last line end.
    // It is also empty in rows that read another path or no list.
    std::string list;
    // Owned strings, not views as in the tests above, because LIST gives way to a path that is
    // known only at run time.
    std::vector<std::string> arguments;
    std::string requestOrMessage;  // the request when accepted, else the refusal
  };
  // Built from a count and a character, because the literal "\0" would convert to an empty string:
  // that conversion stops at the first NUL. Being a std::string, it also lets the literals next to
  // it be joined with +.
  const std::string kNul(1, '\0');
  const Case cases[] = {
      {"a name a line, blank lines passed over",
       "a.bmp\n\nscans/b c.bmp\n\n",
       {"-O", "/", "--files-from", "LIST"},
       "many [a.bmp] [scans/b c.bmp] > /"},
      {"names as they stand, the last without its line end",
       " -x.bmp \n--seed",
       {"--files-from", "LIST", "-O", "/"},
       "many [ -x.bmp ] [--seed] > /"},
      {"NUL-separated, a line end inside a name",
       "a.bmp" + kNul + "new\nline.bmp" + kNul + kNul + "b",
       {"--null", "-O", "/", "--files-from", "LIST"},
       "many [a.bmp] [new\nline.bmp] [b] > /"},
      {"after the names on the command line",
       "a.bmp\n",
       {"c.bmp", "-O", "/", "--files-from", "LIST", "b.bmp"},
       "many [c.bmp] [b.bmp] [a.bmp] > /"},
      {"an empty list beside a name on the command line",
       "",
       {"c.bmp", "-O", "/", "--files-from", "LIST"},
       "many [c.bmp] > /"},
      {"one name for -o",
       "in.bmp\n",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "run in.bmp > out.bmp"},
      {"a list that names nothing, into a folder",
       "\n\n",
       {"-O", "/", "--files-from", "LIST"},
       "many > /"},
      {"a list that names nothing, for -o",
       "",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "no input file"},
      {"a list of lines holding a NUL",
       "a.bmp" + kNul + "b.bmp" + kNul,
       {"-O", "/", "--files-from", "LIST"},
       "--files-from 'LIST' holds a NUL byte, which no file name can; names separated by NUL "
       "bytes need --null"},
      {"a list that is not there",
       "",
       {"-O", "/", "--files-from", "/no/such/dapplix/list"},
       "--files-from cannot read '/no/such/dapplix/list': No such file or directory"},
      {"a list that is a folder",
       "",
       {"-O", "/", "--files-from", "/"},
       "--files-from cannot read '/': Is a directory"},
      {"--null without a list",
       "",
       {"-O", "/", "--null", "a.bmp"},
       "--null is for the names of --files-from, and no --files-from is given"},
      {"two lists",
       "a.bmp",
       {"-O", "/", "--files-from", "LIST", "--files-from", "LIST"},
       "--files-from is given twice"},
      {"a list without its name",
       "",
       {"-O", "/", "a.bmp", "--files-from"},
       "--files-from needs a value"},
      {"two names for -o",
       "a.bmp\nb.bmp\n",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "more than one input file for -o (-O FOLDER or --in-place alone takes several)"},
      {"a listed name that one on the command line has",
       "b/in.bmp\n",
       {"a/in.bmp", "-O", "/", "--files-from", "LIST"},
       "a/in.bmp and b/in.bmp would both be written as /in.bmp"},
      // A list is read as it comes, within stated bounds, so that one from a
      // device or an endless pipe ends with a message.
      {"the longest name a path may have",
       std::string(4095, 'a') + "\n",
       {"--files-from", "LIST", "-o", "out.bmp"},
       "run " + std::string(4095, 'a') + " > out.bmp"},
      {"a line past the longest name",
       "a.bmp\n\n" + std::string(4096, 'a') + "\n",
       {"-O", "/", "--files-from", "LIST"},
       "--files-from 'LIST' line 3 is longer than 4095 bytes, which no file name can be"},
      {"a name past the longest, with --null",
       std::string(5000, 'a'),
       {"-O", "/", "--null", "--files-from", "LIST"},
       "--files-from 'LIST' name 1 is longer than 4095 bytes, which no file name can be"},
      {"more names than a list may hold",
       [] {
         std::string names;
         // Counts from 0 to 1,000,000 inclusive, which makes 1,000,001 names, one more than a list
         // may hold. The text comes to about 11 MB, far below the 256 MiB bound, so the number of
         // names is what gets refused and not the length.
         for (int name = 0; name <= 1'000'000; ++name) names += std::to_string(name) + ".bmp\n";
         return names;
       }(),
       {"-O", "/", "--files-from", "LIST"},
       "--files-from 'LIST' names more than 1000000 pictures; split it between several runs"},
      // Endless empty names are passed over as they are read, up to the
      // list's bound.
      {"a device of endless NUL bytes",
       "",
       {"-O", "/", "--null", "--files-from", "/dev/zero"},
       "--files-from '/dev/zero' is longer than 256 MiB; split it between several runs"},
      {"a device of endless NUL bytes, as lines",
       "",
       {"-O", "/", "--files-from", "/dev/zero"},
       "--files-from '/dev/zero' holds a NUL byte, which no file name can; names separated by NUL "
       "bytes need --null"},
      {"render with a list",
       "a.bmp",
       {"--render", "-o", "out.bmp", "--files-from", "LIST"},
       "--render writes the picture as it is read, and takes no --files-from"},
  };
  // Declared outside the loop, so one folder serves all rows and the path in list stays the same
  // while the file's content changes.
  TempFolder folder;
  const std::string list = folder.path("list");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, also when the row's list is empty, so that no names from the row
    // before are left to be read. The iterator pair carries NUL bytes across, where a C string
    // would end at the first.
    folder.write("list", {row.list.begin(), row.list.end()});
    std::vector<std::string> arguments;
    for (const std::string& argument : row.arguments) {
      // Only an argument that is LIST as a whole is replaced. Written as --files-from=LIST it
      // would be passed on unchanged, so the rows give the option and its value as two arguments.
      arguments.push_back(argument == "LIST" ? list : argument);
    }
    // Made only once arguments is complete: a push_back that reallocates moves the strings, and a
    // view of a short one, whose characters usually lie inside the string object, would then
    // dangle. arguments must also outlive the parse and the summary.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::string expected = row.requestOrMessage;
    // Some refusals quote the list's path, so the mark in the expected text gets the same path as
    // the argument. Only the first LIST is replaced, which is enough while no row's text has two;
    // 4 is the length of the mark.
    if (const std::size_t at = expected.find("LIST"); at != std::string::npos) {
      expected.replace(at, 4, list);
    }
    // Whichever way the parse ends, its text is compared with the same expected one. A row refused
    // against expectation thus fails with the refusal shown beside the request, and one wrongly
    // accepted with the request shown beside the refusal.
    try {
      EXPECT_EQ(summary(parseBatchArguments(views)), expected);
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), expected);
    }
  }
}

}  // namespace
