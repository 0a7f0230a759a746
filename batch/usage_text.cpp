/*
 * One constant table describes every named option, and both the lookup of an argument and the help
 * text read that table, so a row added to it is found and listed without further code. The help is
 * put together on each call: the rows are laid out in two columns and split into steps and other
 * options, the colour names are wrapped into lines, and both are set between paragraphs of fixed
 * text. Nothing here changes after start-up, so the functions need no order of calls.
 */
#include "batch/usage_text.h"

#include <algorithm>

#include "picture/color_names.h"

namespace {

// Row order is the order of the help within each of its two groups. The help strings are broken by
// hand and nothing wraps them again: beside a label column of 22, a line of 58 characters ends at
// column 80. The value text is for show and separate from the flag after it: --info and --render
// show FILE yet have false there, so the file is not taken as the option's value.
constexpr OptionText kOptions[] = {
    {OptionId::Step, "--scatter", "", "SIDE", true,
     "every pixel from a random one in a square of side SIDE (0\n"
     "or 1 changes nothing; a negative or huge SIDE reaches\n"
     "outside the picture, so nearly every pixel turns black)"},
    {OptionId::Step, "--lines", "", "LENGTH", true,
     "strokes of up to LENGTH pixels toward the upper left from\n"
     "every pixel of one colour picked at random (0 or less\n"
     "draws nothing)"},
    {OptionId::Step, "--frame", "", "RANGE", true,
     "a rough frame in the --colour colour: from each point of\n"
     "the edges a walk of ten steps of up to RANGE (0 or 1\n"
     "gives a line along the top and left edges; a negative or\n"
     "huge RANGE draws almost nothing)"},
    {OptionId::Step, "--colour", "", "COLOUR", true,
     "the colour of the --frame steps after it (clBlack at\n"
     "start)"},
    {OptionId::Step, "--step-back", "", "", false,
     "put back the picture from before the last effect"},
    {OptionId::Step, "--initial", "", "", false, "put back the picture as loaded"},
    {OptionId::Output, "-o", "", "OUTPUT", true,
     "the file to write; - writes standard output, which must\n"
     "not be a terminal"},
    {OptionId::Folder, "-O", "", "FOLDER", true,
     "run the steps on every INPUT, each as if alone, and write\n"
     "it into FOLDER, which must exist, under its own file name"},
    {OptionId::InPlace, "--in-place", "", "", false,
     "let a picture be written over its own input, which is\n"
     "otherwise refused; with neither -o nor -O, write each\n"
     "INPUT over itself"},
    {OptionId::Jobs, "--jobs", "", "N", true,
     "run N pictures at once, or with -o the effects on N\n"
     "threads, 1 to 256 (the processors the run may use\n"
     "without it)"},
    {OptionId::Seed, "--seed", "", "N", true,
     "repeat the random draws: N from 0 to 18446744073709551615\n"
     "gives the same picture from run to run and from one\n"
     "version to the next; without it the draws come from the\n"
     "clock"},
    {OptionId::FilesFrom, "--files-from", "", "LIST", true,
     "take the inputs named in the file LIST (- for standard\n"
     "input) too, one a line, after those on the command line;\n"
     "empty names are passed over"},
    {OptionId::Null, "--null", "", "", false,
     "the names in LIST are separated by NUL bytes, as\n"
     "find -print0 writes them"},
    {OptionId::Info, "--info", "", "FILE ...", false,
     "print one line of JSON per file: its kind, size, depth,\n"
     "header size, compression, row order and colour-table\n"
     "entries, or its failure message"},
    {OptionId::Render, "--render", "", "FILE", false,
     "write every pixel's colour as read, as a 24-bit BMP file;\n"
     "an icon or a metafile is drawn as the window shows it,\n"
     "over the button-face colour"},
    {OptionId::Help, "--help", "-h", "", false, "print this help"},
    {OptionId::Version, "--version", "-V", "", false, "print the version"},
};

// An option's lines: its names and value in a column of their own, its
// help beside them.
std::string optionLines(const OptionText& option) {
  // The fixed text of helpText lines up its "--" entry with this column by hand, so a new width
  // has to be carried over there too.
  constexpr std::size_t kHelpColumn = 22;
  std::string label = "  ";
  if (!option.shortName.empty()) label += std::string(option.shortName) + ", ";
  label += option.name;
  if (!option.value.empty()) label += " " + std::string(option.value);
  // At least two spaces part label and help. "  --scatter SIDE" has 16 characters and is padded to
  // 22; a label of 25 would grow to 27, pushing out its first help line only, while the lines
  // below stay at column 22.
  label.resize(std::max(label.size() + 2, kHelpColumn), ' ');
  std::string lines;
  std::string_view help = option.help;
  // The label goes out with the first help line, so an option with an empty help string would be
  // missing from the help altogether.
  for (bool first = true; !help.empty(); first = false) {
    // The last line has no '\n' after it: find then gives npos, which min turns into the rest of
    // the text.
    const std::size_t end = std::min(help.find('\n'), help.size());
    lines +=
        (first ? label : std::string(kHelpColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
    // Drops the line and its '\n'. For "a\nb" the first pass removes 2 characters and leaves "b";
    // the second has end 1 and size 1, and the min keeps it from removing 2 of 1, which would be
    // undefined.
    help.remove_prefix(std::min(end + 1, help.size()));
  }
  return lines;
}

// The colour list's names, wrapped to the help's width.
std::string colorNameLines() {
  std::string lines;
  // One space here and one before each name indent every line by two, in step with the option
  // labels.
  std::string line = " ";
  for (const NamedColor& color : kColorList) {
    // Counts the space before the name, so a line may be exactly 78 long: at 70 characters a name
    // of 7 still fits, and one of 8 starts a new line.
    if (line.size() + 1 + color.name.size() > 78) {
      lines += line + "\n";
      line = " ";
    }
    line += " " + std::string(color.name);
  }
  // The loop stores a line only when the next name overflows it, so the last one is added here.
  return lines + line + "\n";
}

}  // namespace

// The span points into the constant table, so it stays valid for the whole run.
std::span<const OptionText> optionTexts() { return kOptions; }

// Matches the whole name, with no abbreviations: "--scatter=3" finds nothing unless the caller
// cuts it at '=' first. The pointer returned refers to the table and is not to be freed.
const OptionText* findOption(std::string_view name) {
  const auto found = std::ranges::find_if(kOptions, [&](const OptionText& option) {
    // Most rows have an empty short name; without the check for that, an empty argument would
    // match the first of them, --scatter.
    return option.name == name || (!option.shortName.empty() && option.shortName == name);
  });
  return found == std::end(kOptions) ? nullptr : found;
}

std::string helpText() {
  std::string steps;
  std::string options;
  // One pass fills both lists, each keeping the table's order, so a Step row lands among the steps
  // wherever it stands in the table.
  for (const OptionText& option : kOptions) {
    (option.id == OptionId::Step ? steps : options) += optionLines(option);
  }
  // The limits and ranges named in this text are typed out, not taken from constants, so a limit
  // changed elsewhere has to be changed here by hand. "--" is described here because it has no row
  // in the table, and findOption returns null for it.
  return "Usage: dapplix-batch INPUT [STEP ...] -o OUTPUT [OPTION ...]\n"
         "  or:  dapplix-batch [STEP ...] -O FOLDER [OPTION ...] INPUT ...\n"
         "  or:  dapplix-batch [STEP ...] --in-place [OPTION ...] INPUT ...\n"
         "  or:  dapplix-batch --info FILE ...\n"
         "  or:  dapplix-batch --render FILE -o OUTPUT\n"
         "Runs the commands and effects of the Dapplix window without the window.\n"
         "Loads INPUT (.bmp, .ico, .emf or .wmf, by the name's extension; - reads\n"
         "standard input, whose first bytes tell its kind), runs the steps in the\n"
         "order given and writes OUTPUT under exactly that name, replacing it only\n"
         "once it is written whole. The tool writes BMP files: an OUTPUT named as\n"
         "another format (.png, .jpg ...) is refused, and a converter makes one:\n"
         "  dapplix-batch photo.bmp --scatter 3 -o - | convert bmp:- photo.png\n"
         "\n"
         "Steps, run in the order given:\n" +
         steps +
         "SIDE, LENGTH and RANGE are integers as the window reads its fields:\n"
         "decimal from -2147483648 to 2147483647, or hexadecimal after $, x or 0x,\n"
         "up to $FFFFFFFF (-1). COLOUR is a name of the window's colour list, in\n"
         "any case, or a colour value #RRGGBB or $00BBGGRR ($FF0000nn is a system\n"
         "colour). A value that is none of these is refused before any picture is\n"
         "read, and so is a --colour that no --frame step after it uses, as it\n"
         "would change nothing. The colour list:\n" +
         colorNameLines() +
         "\n"
         "Options:\n" +
         options +
         "  --                  end the options: every argument after it is a file\n"
         "                      (a file named - is ./-)\n"
         "An option's value may also follow it after '=', as in --scatter=3.\n"
         "\n"
         "One picture's effects run on every processor the run may use, or on\n"
         "--jobs N threads, and give the same picture on any number of them.\n"
         "Several pictures (-O, or --in-place without -o) run as many at once as\n"
         "the run may use processors, or --jobs N, and share the processors among\n"
         "their effects. With --seed N each picture's seed derives from N and the\n"
         "input's file name alone (the manual gives the rule), so its file is the\n"
         "same whatever --jobs is and however the inputs are split between runs\n"
         "or machines. A picture that fails is reported as INPUT: message, in the\n"
         "order of the inputs, while the others go on; the last line says how\n"
         "many failed. Two inputs of the same file name, and an output that is the\n"
         "same file as an input (also through a link), are refused before\n"
         "anything is written. A LIST may name at most 1000000 pictures, each name\n"
         "at most 4095 bytes, in at most 256 MiB.\n"
         "\n"
         "Saving: where the file system allows, the new file has no name until it\n"
         "is whole, so a run stopped at any moment leaves the old file or the new\n"
         "one; elsewhere a hidden .dapplix-*.tmp file is removed on Ctrl+C, SIGTERM\n"
         "and SIGHUP, though kill -9 leaves it. Where the folder takes no new file\n"
         "but the old file may be written, it is written into: on a full disk the\n"
         "save fails with \"Stream write error.\" and the file is untouched, but a\n"
         "run killed while writing leaves it partly written. An empty picture\n"
         "writes a file of 0 bytes, and an icon or metafile keeps its format under\n"
         "a .bmp name; standard error says so.\n"
         "\n"
         "Exit status: 0 done; 1 a command failed (its message on standard error;\n"
         "with several pictures, one or more failed); 2 the command line was not\n"
         "understood (one line says why).\n";
}

// DAPPLIX_VERSION has to be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time; a bare number would not compile.
std::string versionText() { return "dapplix-batch (Dapplix) " DAPPLIX_VERSION "\n"; }
