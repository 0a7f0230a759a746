#include "batch/batch_arguments.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "batch/input_list.h"
#include "batch/output_over_input.h"
#include "batch/shown_text.h"
#include "batch/usage_text.h"
#include "effects/integer_text.h"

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

std::uint64_t parseSeed(std::string_view text) {
  const std::optional<std::uint64_t> seed = wholeNumber<std::uint64_t>(text);
  if (!seed) {
    throw UsageError("--seed takes a whole number from 0 to 18446744073709551615, not " +
                     quotedText(text));
  }
  return *seed;
}

unsigned parseJobs(std::string_view text) {
  const std::optional<unsigned> jobs = wholeNumber<unsigned>(text);
  if (!jobs || *jobs == 0 || *jobs > kMaxJobs) {
    throw UsageError("--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) +
                     ", not " + quotedText(text));
  }
  return *jobs;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The least number of letters typed in, left out, changed or swapped with
// the next that turns one text into the other.
std::size_t editDistance(std::string_view from, std::string_view to) {
  std::vector<std::vector<std::size_t>> distance(from.size() + 1,
                                                 std::vector<std::size_t>(to.size() + 1));
  for (std::size_t i = 0; i <= from.size(); ++i) distance[i][0] = i;
  for (std::size_t j = 0; j <= to.size(); ++j) distance[0][j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t changed = from[i - 1] == to[j - 1] ? 0 : 1;
      distance[i][j] = std::min(
          {distance[i - 1][j] + 1, distance[i][j - 1] + 1, distance[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        distance[i][j] = std::min(distance[i][j], distance[i - 2][j - 2] + 1);
      }
    }
  }
  return distance[from.size()][to.size()];
}

// The long option a mistyped one most likely meant: the only one it begins,
// or the only one nearest to it within a letter or two; nothing where that
// is a guess. Dashes and case are not counted.
std::optional<std::string_view> nearestOption(std::string_view typed) {
  const std::string bare =
      lowerCase(typed.substr(std::min(typed.find_first_not_of('-'), typed.size())));
  if (bare.size() < 2) return std::nullopt;
  std::vector<std::string_view> begun;
  std::optional<std::string_view> nearest;
  std::size_t nearestDistance = bare.size() >= 6 ? 3 : 2;
  bool tied = false;
  for (const OptionText& option : optionTexts()) {
    if (!option.name.starts_with("--")) continue;
    const std::string_view name = option.name.substr(2);
    if (bare.size() >= 3 && name.starts_with(bare)) begun.push_back(option.name);
    const std::size_t distance = editDistance(bare, name);
    if (distance < nearestDistance) {
      nearest = option.name;
      nearestDistance = distance;
      tied = false;
    } else if (distance == nearestDistance && nearest) {
      tied = true;
    }
  }
  if (begun.size() == 1) return begun.front();
  if (tied) return std::nullopt;
  return nearest;
}

[[noreturn]] void refuseUnknownOption(std::string_view name) {
  std::string message = "unknown option " + quotedText(name);
  if (const std::optional<std::string_view> meant = nearestOption(name)) {
    message += "; did you mean '" + std::string(*meant) + "'?";
  } else if (name.find_first_of("./") != std::string_view::npos) {
    message +=
        " (a file whose name starts with - goes after --, or is written ./" + shownName(name) + ")";
  }
  throw UsageError(message);
}

// Picture formats the tool does not write, by their usual extensions: a
// name ending in one would lead one to expect that format.
constexpr std::string_view kOtherFormats[] = {
    "avif", "dds", "eps", "exr", "gif", "hdr", "heic", "heif", "jfif", "jp2", "jpe",
    "jpeg", "jpg", "jxl", "pam", "pbm", "pcx", "pdf",  "pgm",  "png",  "pnm", "ppm",
    "ps",   "psd", "qoi", "svg", "tga", "tif", "tiff", "webp", "xbm",  "xcf", "xpm",
};

void refuseOtherFormat(const std::string& output) {
  const std::string name = std::filesystem::path(output).filename().string();
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return;
  const std::string extension = lowerCase(std::string_view(name).substr(dot + 1));
  if (std::ranges::find(kOtherFormats, extension) == std::end(kOtherFormats)) return;
  std::string format = extension;
  std::ranges::transform(format, format.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  throw UsageError("-o " + shownName(output) + " names a " + format +
                   " file, and dapplix-batch writes BMP files only; convert on the way: "
                   "dapplix-batch INPUT ... -o - | convert bmp:- " +
                   shownName(output));
}

// The checks the window makes only when a step runs, made for every step
// before any picture is read: an effect's value by the edit fields'
// integer rule, a colour by the names and values the tool knows.
void checkStepArgument(const StepCall& call) {
  const std::string option = "--" + std::string(call.command->name);
  if (call.command->argument == CommandArgument::Text && !parseInteger(call.argument)) {
    throw UsageError(option +
                     " takes an integer as the window's fields read it (decimal from "
                     "-2147483648 to 2147483647, or hexadecimal after $, x or 0x), not " +
                     quotedText(call.argument));
  }
  if (call.command->argument == CommandArgument::ColorName && !parseColorArgument(call.argument)) {
    throw UsageError(option +
                     " takes a colour list name such as clRed or clBtnFace (see --help), "
                     "#RRGGBB or $00BBGGRR, not " +
                     quotedText(call.argument));
  }
}

// A --colour holds for the --frame steps after it, up to the next --colour;
// one that holds for none would change nothing, which is surely not what
// was meant.
void checkEveryColorIsUsed(std::span<const StepCall> steps) {
  const StepCall* unused = nullptr;
  for (const StepCall& call : steps) {
    if (call.command->id == CommandId::RoughFrame) {
      unused = nullptr;
    } else if (call.command->id == CommandId::FrameColor) {
      if (unused != nullptr) {
        throw UsageError("--colour " + shownName(unused->argument) + " is replaced by --colour " +
                         shownName(call.argument) +
                         " before any --frame step, so it changes nothing");
      }
      unused = &call;
    }
  }
  if (unused != nullptr) {
    throw UsageError("--colour " + shownName(unused->argument) +
                     " is followed by no --frame step, so it changes nothing");
  }
}

// Standard input can be read once: a second "-" is refused.
void takeStandardInputOnce(std::string_view argument, bool& taken) {
  if (argument != "-") return;
  if (taken) throw UsageError("- is given twice, and standard input is read once");
  taken = true;
}

// Every argument after --info is a file; a "--" among them only marks the
// end of the options, as it does elsewhere, and "-" is standard input.
InfoRequest parseInfoArguments(std::span<const std::string_view> files) {
  InfoRequest info;
  bool optionsEnded = false;
  bool standardInput = false;
  for (const std::string_view argument : files) {
    if (argument == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    takeStandardInputOnce(argument, standardInput);
    info.files.emplace_back(argument);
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
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (!std::filesystem::exists(status)) {
    throw UsageError("-O needs an existing folder, and " + quotedText(folder) + " does not exist");
  }
  if (!std::filesystem::is_directory(status)) {
    throw UsageError("-O needs an existing folder, and " + quotedText(folder) + " is not a folder");
  }
}

// Each picture is written under its input's file name, so two inputs of the
// same name would overwrite each other: refused before anything runs.
void checkOutputNames(std::span<const std::string> inputs, const std::string& folder) {
  std::map<std::string, const std::string*> inputByName;
  for (const std::string& input : inputs) {
    const std::string name = std::filesystem::path(input).filename().string();
    if (name.empty() || name == "." || name == "..") {
      throw UsageError(quotedText(input) + " ends in no file name to write under in -O " +
                       shownName(folder));
    }
    const auto [named, added] = inputByName.emplace(name, &input);
    if (!added) {
      throw UsageError(shownName(*named->second) + " and " + shownName(input) +
                       " would both be written as " +
                       shownName((std::filesystem::path(folder) / name).string()));
    }
  }
}

// An option as typed: its name, and a value given after '='.
struct TypedOption {
  std::string_view name;
  std::optional<std::string_view> attached;
};

TypedOption typedOption(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (!argument.starts_with("--") || equals == std::string_view::npos) return {argument, {}};
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

// An input, an output and, for a run, the steps and the seed; or, with -O
// or --in-place alone, any number of inputs.
BatchRequest parseRunArguments(std::span<const std::string_view> arguments, Job job,
                               std::vector<std::string> inputs) {
  const bool render = job == Job::Render;
  std::optional<std::string> output;
  std::optional<std::string> folder;
  std::optional<unsigned> jobs;
  std::optional<std::string> list;
  ListSeparator separator = ListSeparator::LineEnd;
  bool inPlace = false;
  bool standardInput = false;
  RunRequest run;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      // "-" is standard input even after "--"; a file of that name is "./-".
      takeStandardInputOnce(argument, standardInput);
      inputs.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;  // what follows is a file, even a name starting with '-'
      continue;
    }
    const TypedOption typed = typedOption(argument);
    const OptionText* option = findOption(typed.name);
    if (option == nullptr) refuseUnknownOption(typed.name);
    const std::string name(option->name);
    if (option->id == OptionId::Info || option->id == OptionId::Render) {
      throw UsageError(name + " comes first: dapplix-batch " + name + " " +
                       std::string(option->value) +
                       (option->id == OptionId::Render ? " -o OUTPUT" : ""));
    }
    if (render && option->id != OptionId::Output && option->id != OptionId::InPlace) {
      throw UsageError("--render writes the picture as it is read, and takes no " + name);
    }
    std::string value;
    if (option->takesValue) {
      if (typed.attached) {
        value = *typed.attached;
      } else if (at + 1 < arguments.size()) {
        // Any text is a value, also one starting with '-' (a negative range
        // is a valid parameter).
        value = arguments[++at];
      } else {
        throw UsageError(name + " needs a value");
      }
    } else if (typed.attached) {
      throw UsageError(name + " takes no value, not " + quotedText(*typed.attached));
    }
    switch (option->id) {
      case OptionId::Output:
        if (output) throw UsageError("-o is given twice");
        if (value != "-") refuseOtherFormat(value);
        output = value;
        break;
      case OptionId::Folder:
        if (folder) throw UsageError("-O is given twice");
        folder = value;
        break;
      case OptionId::Jobs:
        if (jobs) throw UsageError("--jobs is given twice");
        jobs = parseJobs(value);
        break;
      case OptionId::InPlace:
        inPlace = true;
        break;
      case OptionId::Seed:
        if (run.seed) throw UsageError("--seed is given twice");
        run.seed = parseSeed(value);
        break;
      case OptionId::FilesFrom:
        if (list) throw UsageError("--files-from is given twice");
        list = value;
        break;
      case OptionId::Null:
        separator = ListSeparator::Nul;
        break;
      case OptionId::Step: {
        StepCall call{findSessionCommand(option->name.substr(2)), value};
        checkStepArgument(call);
        run.steps.push_back(std::move(call));
        break;
      }
      case OptionId::Info:
      case OptionId::Render:
      case OptionId::Help:
      case OptionId::Version:
        break;  // answered before the loop
    }
  }
  if (separator == ListSeparator::Nul && !list) {
    throw UsageError("--null is for the names of --files-from, and no --files-from is given");
  }
  if (list) {
    if (standardInput && *list == "-") {
      throw UsageError(
          "standard input cannot hold both the picture (-) and the list "
          "(--files-from -)");
    }
    // The list's names come after those on the command line.
    std::vector<std::string> listed = readInputList(*list, separator);
    inputs.insert(inputs.end(), std::make_move_iterator(listed.begin()),
                  std::make_move_iterator(listed.end()));
  }
  if (output && folder) throw UsageError("-o and -O cannot both be given");
  // --in-place alone writes each picture over its own input, as -O does
  // into a folder.
  if (folder || (inPlace && !output && !render)) {
    if (standardInput) {
      throw UsageError(std::string(folder ? "-O writes each picture under its input's file name"
                                          : "--in-place writes each picture over its input") +
                       ", and - (standard input) has none; -o OUTPUT writes it");
    }
    // A list that names nothing is a share of the work that came out empty
    // (a task of an array job with no pictures left): no pictures to run.
    if (inputs.empty() && !list) throw UsageError("no input file");
    checkEveryColorIsUsed(run.steps);
    ManyRunRequest many{std::move(inputs), std::move(run.steps), folder, run.seed, jobs, inPlace};
    if (folder) {
      checkOutputFolder(*many.folder);
      checkOutputNames(many.inputs, *many.folder);
    }
    refuseOutputsOverInputs(many);
    return many;
  }
  if (inputs.empty()) throw UsageError("no input file");
  if (inputs.size() != 1) {
    throw UsageError(render ? "more than one input file"
                            : "more than one input file for -o (-O FOLDER or --in-place alone "
                              "takes several)");
  }
  if (!output) {
    throw UsageError(render ? "no output file (-o OUTPUT)"
                            : "no output file (-o OUTPUT), folder (-O FOLDER) or --in-place");
  }
  const bool inputIsStandardInput = standardInput;
  const bool outputIsStandardOutput = *output == "-";
  if (!inputIsStandardInput && !outputIsStandardOutput) {
    refuseOutputOverInput(inputs[0], *output, inPlace);
  }
  if (render) {
    return RenderRequest{inputs[0], inputIsStandardInput, *output, outputIsStandardOutput};
  }
  checkEveryColorIsUsed(run.steps);
  run.input = inputs[0];
  run.threads = jobs;
  run.inputIsStandardInput = inputIsStandardInput;
  run.output = *output;
  run.outputIsStandardOutput = outputIsStandardOutput;
  return run;
}

}  // namespace

BatchRequest parseBatchArguments(std::span<const std::string_view> arguments) {
  // --help and --version answer wherever they stand before "--".
  for (const std::string_view argument : arguments) {
    if (argument == "--") break;
    const OptionText* option = findOption(argument);
    if (option != nullptr && option->id == OptionId::Help) return HelpRequest{};
    if (option != nullptr && option->id == OptionId::Version) return VersionRequest{};
  }
  if (arguments.empty()) throw UsageError("nothing to do: no input file");
  const TypedOption first = typedOption(arguments[0]);
  std::vector<std::string> given;
  if (first.attached) given.emplace_back(*first.attached);
  if (first.name == "--info") {
    InfoRequest info = parseInfoArguments(arguments.subspan(1));
    info.files.insert(info.files.begin(), given.begin(), given.end());
    return info;
  }
  if (first.name == "--render") {
    return parseRunArguments(arguments.subspan(1), Job::Render, std::move(given));
  }
  return parseRunArguments(arguments, Job::Run, {});
}

void refuseTerminalStreams(const BatchRequest& request, bool inputIsTerminal,
                           bool outputIsTerminal) {
  bool readsInput = false;
  bool writesOutput = false;
  if (const auto* run = std::get_if<RunRequest>(&request)) {
    readsInput = run->inputIsStandardInput;
    writesOutput = run->outputIsStandardOutput;
  } else if (const auto* render = std::get_if<RenderRequest>(&request)) {
    readsInput = render->inputIsStandardInput;
    writesOutput = render->outputIsStandardOutput;
  } else if (const auto* info = std::get_if<InfoRequest>(&request)) {
    readsInput = std::ranges::find(info->files, "-") != info->files.end();
  }
  if (writesOutput && outputIsTerminal) {
    throw UsageError(
        "-o - writes the picture's bytes to standard output, which is a terminal "
        "here; redirect it to a file or a pipe");
  }
  if (readsInput && inputIsTerminal) {
    throw UsageError(
        "- reads the picture from standard input, which is a terminal here; "
        "redirect it from a file or a pipe");
  }
}
