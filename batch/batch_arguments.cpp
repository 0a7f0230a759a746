/*
 * Turns the words of a command line into one BatchRequest, or throws a UsageError that says what
 * is wrong with them. The first argument picks the kind of request; runs and renders share one
 * parser, which collects everything in a single pass and only then checks how the pieces fit
 * together. No picture is processed here, but the file system is consulted: the list of inputs is
 * read and the output folder is looked up. Step options are found in the session's command table,
 * which also supplies the step list of the help text.
 */
#include "batch/batch_arguments.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "batch/input_list.h"
#include "batch/output_over_input.h"

namespace {

// `text` as a whole number, written out in full, that fits T.
template <class T>
std::optional<T> wholeNumber(std::string_view text) {
  // from_chars skips no spaces and takes no plus sign, and for an unsigned T no minus either.
  // Empty text and a number too large for T come back as an error, while "12x" parses as 12 but
  // stops before the end, which the second test catches.
  T number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Zero is a valid seed. The bound in the message is the largest 64-bit value; one more overflows
// in wholeNumber and is refused rather than wrapped.
std::uint64_t parseSeed(std::string_view text) {
  const std::optional<std::uint64_t> seed = wholeNumber<std::uint64_t>(text);
  if (!seed) {
    throw UsageError("--seed takes a whole number from 0 to 18446744073709551615, not '" +
                     std::string(text) + "'");
  }
  return *seed;
}

// The range is checked apart from the parse: "0" and "257" are both well-formed numbers, but fall
// outside 1 to kMaxJobs.
unsigned parseJobs(std::string_view text) {
  const std::optional<unsigned> jobs = wholeNumber<unsigned>(text);
  if (!jobs || *jobs == 0 || *jobs > kMaxJobs) {
    throw UsageError("--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) +
                     ", not '" + std::string(text) + "'");
  }
  return *jobs;
}

// The value after an option; any text is a value, also one starting with '-'
// (a negative range is a valid parameter).
std::string_view valueOf(std::span<const std::string_view> arguments, std::size_t& at) {
  // On entry `at` is the index of the option and on return that of its value, so the caller's own
  // ++at steps past both. With -o at index 1 of three arguments the value is index 2; with -o at
  // index 2 there is none, and this throws.
  if (at + 1 >= arguments.size()) throw UsageError(std::string(arguments[at]) + " needs a value");
  return arguments[++at];
}

// The session's command that a step option runs: --scatter runs "scatter".
const SessionCommand* stepCommand(std::string_view option) {
  // The prefix test also keeps substr(2) in range, as it throws for text shorter than two
  // characters. A null result is not an error yet: the caller goes on to its test for unknown
  // options.
  if (!option.starts_with("--")) return nullptr;
  return findSessionCommand(option.substr(2));
}

// A colour must be one the tool can name; an effect's text is converted, and
// refused, when the effect runs, as the window's edit fields are.
void checkStepArgument(const StepCall& call) {
  // Colour names are checked while the line is read, so a misspelt one stops the whole request
  // before any picture is loaded.
  if (call.command->argument == CommandArgument::ColorName && !parseColorArgument(call.argument)) {
    throw UsageError("--" + std::string(call.command->name) +
                     " takes a colour list name such as clRed or clBtnFace, or $00BBGGRR, not '" +
                     call.argument + "'");
  }
}

// A --colour holds for the --frame steps after it, up to the next --colour;
// one that holds for none would change nothing, which is surely not what
// was meant.
void checkEveryColorIsUsed(std::span<const StepCall> steps) {
  // Points to the latest --colour that no --frame has used yet. For clRed, frame, clBlue the frame
  // clears clRed and clBlue is left over at the end; for clRed, scatter, clBlue, frame the second
  // --colour finds clRed still waiting and throws at once.
  const StepCall* unused = nullptr;
  for (const StepCall& call : steps) {
    if (call.command->id == CommandId::RoughFrame) {
      unused = nullptr;
    } else if (call.command->id == CommandId::FrameColor) {
      if (unused != nullptr) {
        throw UsageError("--colour " + unused->argument + " is replaced by --colour " +
                         call.argument + " before any --frame step, so it changes nothing");
      }
      unused = &call;
    }
  }
  if (unused != nullptr) {
    throw UsageError("--colour " + unused->argument +
                     " is followed by no --frame step, so it changes nothing");
  }
}

// Every argument after --info is a file; a "--" among them only marks the
// end of the options, as it does elsewhere.
InfoRequest parseInfoArguments(std::span<const std::string_view> files) {
  InfoRequest info;
  bool optionsEnded = false;
  for (const std::string_view argument : files) {
    // Only the first "--" is dropped, so "a -- --" gives the two files "a" and "--". Names that
    // start with '-' count as files even before it.
    if (argument == "--" && !optionsEnded) {
      optionsEnded = true;
    } else {
      info.files.emplace_back(argument);
    }
  }
  if (info.files.empty()) throw UsageError("--info needs at least one file");
  return info;
}

// Which options parseRunArguments accepts. For Render the tests for steps, -O, --jobs, --seed,
// --files-from and --null are switched off, so those words end up refused as unknown options.
enum class Job { Run, Render };

// The folder must be there before any picture runs: a mistyped name would
// otherwise fail every picture, one message each.
void checkOutputFolder(const std::string& folder) {
  // The overload with an error code does not throw, so a failed lookup is still reported as a
  // UsageError about -O. status follows symbolic links, so a link to a folder is accepted.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (!std::filesystem::exists(status)) {
    throw UsageError("-O needs an existing folder, and '" + folder + "' does not exist");
  }
  if (!std::filesystem::is_directory(status)) {
    throw UsageError("-O needs an existing folder, and '" + folder + "' is not a folder");
  }
}

// Each picture is written under its input's file name, so two inputs of the
// same name would overwrite each other: refused before anything runs.
void checkOutputNames(std::span<const std::string> inputs, const std::string& folder) {
  // The values point into `inputs`, which stays unchanged for the whole loop, so that the message
  // can name both files in a clash: a/x.bmp and b/x.bmp with -O out would both become out/x.bmp.
  std::map<std::string, const std::string*> inputByName;
  for (const std::string& input : inputs) {
    const std::string name = std::filesystem::path(input).filename().string();
    // A path that ends in a slash has an empty filename, and "." and ".." name folders, so none of
    // them can serve as the name of an output.
    if (name.empty() || name == "." || name == "..") {
      throw UsageError("'" + input + "' ends in no file name to write under in -O " + folder);
    }
    // emplace leaves an existing entry alone, so on a clash `named` still refers to the earlier
    // input.
    const auto [named, added] = inputByName.emplace(name, &input);
    if (!added) {
      throw UsageError(*named->second + " and " + input + " would both be written as " +
                       (std::filesystem::path(folder) / name).string());
    }
  }
}

// An input, an output and, for a run, the steps and the seed; or, with -O,
// any number of inputs and the folder to write them into.
BatchRequest parseRunArguments(std::span<const std::string_view> arguments, Job job) {
  // The loop only records what it meets and refuses repeated or malformed options. Rules that
  // involve several options wait until it has ended, so options and inputs may come in any order;
  // only the order of the steps among themselves, and of the inputs, is kept.
  const bool render = job == Job::Render;
  std::vector<std::string> inputs;
  std::optional<std::string_view> output;
  std::optional<std::string_view> folder;
  std::optional<unsigned> jobs;
  std::optional<std::string> list;
  ListSeparator separator = ListSeparator::LineEnd;
  bool inPlace = false;
  RunRequest run;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    // This test has to come first: after "--" even words such as -o or --seed are file names.
    if (optionsEnded) {
      inputs.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;  // what follows is a file, even a name starting with '-'
    } else if (argument == "-o") {
      // A second -o is refused rather than allowed to replace the first. --in-place and --null
      // carry no value, so repeating them makes no difference.
      if (output) throw UsageError("-o is given twice");
      output = valueOf(arguments, at);
    } else if (argument == "-O" && !render) {
      if (folder) throw UsageError("-O is given twice");
      folder = valueOf(arguments, at);
    } else if (argument == "--jobs" && !render) {
      if (jobs) throw UsageError("--jobs is given twice");
      jobs = parseJobs(valueOf(arguments, at));
    } else if (argument == "--in-place") {
      inPlace = true;
    } else if (argument == "--seed" && !render) {
      if (run.seed) throw UsageError("--seed is given twice");
      run.seed = parseSeed(valueOf(arguments, at));
    } else if (argument == "--files-from" && !render) {
      if (list) throw UsageError("--files-from is given twice");
      list = valueOf(arguments, at);
    } else if (argument == "--null" && !render) {
      separator = ListSeparator::Nul;
    } else if (const SessionCommand* command = render ? nullptr : stepCommand(argument)) {
      // A step without an argument leaves call.argument empty and the next word is read on its
      // own. The same step may be given several times; each use adds another call.
      StepCall call{command, {}};
      if (command->argument != CommandArgument::None) call.argument = valueOf(arguments, at);
      checkStepArgument(call);
      run.steps.push_back(std::move(call));
    } else if (argument.size() > 1 && argument.front() == '-') {
      // A lone "-" has size 1, so it passes this test and is taken as an input name, as is an
      // empty argument.
      throw UsageError("unknown option " + std::string(argument));
    } else {
      inputs.emplace_back(argument);
    }
  }
  // Checked after the loop because --null may stand before the --files-from it belongs to.
  if (separator == ListSeparator::Nul && !list) {
    throw UsageError("--null is for the names of --files-from, and no --files-from is given");
  }
  if (list) {
    // The list's names come after those on the command line.
    std::vector<std::string> listed = readInputList(*list, separator);
    // The strings are moved rather than copied; `listed` is not used again.
    inputs.insert(inputs.end(), std::make_move_iterator(listed.begin()),
                  std::make_move_iterator(listed.end()));
  }
  // A list that names nothing is a share of the work that came out empty
  // (a task of an array job with no pictures left): no pictures to run.
  if (inputs.empty() && !(list && folder)) throw UsageError("no input file");
  // From here on at most one of the two is set, which decides between the branch for many pictures
  // and the one for a single picture.
  if (output && folder) throw UsageError("-o and -O cannot both be given");
  if (folder) {
    // Called in each branch that has steps, before the folder is looked up, so a useless --colour
    // is reported ahead of a missing folder.
    checkEveryColorIsUsed(run.steps);
    // `inputs` and `run.steps` are moved from here, so the checks below must read them through
    // `many`.
    ManyRunRequest many{std::move(inputs), std::move(run.steps), std::string(*folder), run.seed,
                        jobs};
    checkOutputFolder(many.folder);
    checkOutputNames(many.inputs, many.folder);
    // Has to be set before refuseOutputsOverInputs, which is handed nothing but the request and so
    // can learn of --in-place only from it.
    many.inPlace = inPlace;
    refuseOutputsOverInputs(many);
    return many;
  }
  // An empty list of inputs was already refused above when there is no folder, so a size other
  // than 1 means several. --files-from therefore works with -o too, as long as the inputs come to
  // exactly one.
  if (inputs.size() != 1) {
    throw UsageError(render ? "more than one input file"
                            : "more than one input file for -o (-O FOLDER takes several)");
  }
  if (!output) {
    throw UsageError(render ? "no output file (-o OUTPUT)"
                            : "no output file (-o OUTPUT) or folder (-O FOLDER)");
  }
  // Refused rather than ignored, since a single picture gives --jobs nothing to spread.
  if (jobs) throw UsageError("--jobs is for -O FOLDER, which runs several pictures at once");
  // Done for a render as well as for a run, before the request is handed back, so a clash stops
  // the program while both files are still untouched.
  refuseOutputOverInput(inputs[0], std::string(*output), inPlace);
  // A render has no steps or seed to pass on, so it leaves before the colour check and takes only
  // the two names.
  if (render) return RenderRequest{inputs[0], std::string(*output)};
  checkEveryColorIsUsed(run.steps);
  run.input = inputs[0];
  run.output = *output;
  return run;
}

}  // namespace

// --help, -h, --info and --render count only as the first argument. Further along they get no
// special treatment and meet the same option tests as other words.
BatchRequest parseBatchArguments(std::span<const std::string_view> arguments) {
  if (arguments.empty()) throw UsageError("nothing to do");
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    if (arguments.size() > 1) throw UsageError("--help takes nothing more");
    return HelpRequest{};
  }
  if (arguments[0] == "--info") return parseInfoArguments(arguments.subspan(1));
  if (arguments[0] == "--render") return parseRunArguments(arguments.subspan(1), Job::Render);
  return parseRunArguments(arguments, Job::Run);
}

// The step list is built from sessionCommands(), so a command added to that table shows up here by
// itself, while the prose around it must be kept in step by hand.
std::string usageText() {
  std::string text =
      "Usage:\n"
      "  dapplix-batch INPUT [STEP ...] -o OUTPUT [--seed N] [--in-place]\n"
      "  dapplix-batch [STEP ...] -O FOLDER [--seed N] [--jobs N] [--in-place] INPUT ...\n"
      "  dapplix-batch [STEP ...] -O FOLDER [--seed N] [--jobs N] [--in-place] --files-from LIST\n"
      "  dapplix-batch --info FILE ...\n"
      "  dapplix-batch --render FILE -o OUTPUT.bmp [--in-place]\n"
      "  dapplix-batch [STEP ...] -o OUTPUT [--seed N] -- INPUT\n"
      "  dapplix-batch --help\n"
      "\n"
      "Loads INPUT (.bmp, .ico, .emf, .wmf), runs the steps in the order given and\n"
      "writes OUTPUT under exactly that name, replacing it only once it is written\n"
      "whole. Steps:\n";
  for (const SessionCommand& command : sessionCommands()) {
    std::string name = "--" + std::string(command.name);
    if (command.argument == CommandArgument::Text) name += " TEXT";
    if (command.argument == CommandArgument::ColorName) name += " NAME";
    // Pads the name so that the help texts line up, with at least two spaces between: a name of 14
    // characters is filled to 20, one of 19 grows to 21 and pushes its help text one column to the
    // right.
    name.resize(std::max<std::size_t>(name.size() + 2, 20), ' ');
    text += "  " + name + std::string(command.help) + "\n";
  }
  text +=
      "TEXT is read as the window reads its fields: decimal, or hexadecimal after\n"
      "$, x or 0x. --seed N makes the random draws repeat from run to run; without\n"
      "it they come from the clock. The same seed gives the same picture from one\n"
      "version to the next. A --colour that no --frame step after it uses is\n"
      "refused, as it would change nothing.\n"
      "\n"
      "-O FOLDER runs the steps on every INPUT, each as if alone, and writes it\n"
      "into FOLDER under the input's own file name; two inputs of the same name\n"
      "are refused. As many pictures run at once as the machine has cores, or\n"
      "--jobs N. With --seed N, a picture's seed derives from N and the input's\n"
      "file name alone (the manual gives the rule), so its file is the same\n"
      "whatever --jobs is and however the inputs are split between runs.\n"
      "A picture that fails is reported as INPUT: message, and the others go on.\n"
      "An output that is the same file as an input (-o naming the input, -O onto\n"
      "the inputs' own folder, or a link to an input) is refused before anything\n"
      "is written; --in-place lets each picture be written over its own input.\n"
      "\n"
      "Saving: where the file system allows, the new file has no name until it is\n"
      "whole, so a run stopped at any moment leaves the old file or the new one;\n"
      "elsewhere a hidden .dapplix-*.tmp file is removed on Ctrl+C, SIGTERM and\n"
      "SIGHUP, though kill -9 leaves it. Where the folder takes no new file but\n"
      "the old file may be written, it is written into: on a full disk the save\n"
      "fails with \"Stream write error.\" and the file is untouched, but a run\n"
      "killed while writing leaves it partly written. An empty picture writes a\n"
      "file of 0 bytes, and an icon or metafile keeps its format under a .bmp\n"
      "name; standard error says so.\n"
      "\n"
      "--files-from LIST takes the inputs named in the file LIST (- for standard\n"
      "input), one a line, or separated by NUL bytes with --null, after those on\n"
      "the command line. Each name is taken as it stands; empty ones are passed\n"
      "over.\n"
      "\n"
      "-- ends the options: every argument after it is a file, so that a name\n"
      "starting with - can be given (dapplix-batch -o out.bmp -- -x.bmp).\n"
      "\n"
      "--info prints one line of JSON per file: its kind, size, depth, header size,\n"
      "compression, row order and colour-table entries, or its failure message.\n"
      "--render writes every pixel's colour as read, as a 24-bit BMP file; an icon\n"
      "or a metafile is drawn as the window shows it, over the button-face colour.\n"
      "\n"
      "Exit status: 0 done, 1 a command failed (its message on standard error;\n"
      "with -O, a picture failed), 2 the command line was not understood.\n";
  return text;
}
