#include "batch/batch_arguments.h"

#include <algorithm>
#include <charconv>

namespace {

std::uint64_t parseSeed(std::string_view text) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError("--seed takes a whole number from 0 to 18446744073709551615, not '" +
                     std::string(text) + "'");
  }
  return seed;
}

// The value after an option; any text is a value, also one starting with '-'
// (a negative range is a valid parameter).
std::string_view valueOf(std::span<const std::string_view> arguments, std::size_t& at) {
  if (at + 1 >= arguments.size()) throw UsageError(std::string(arguments[at]) + " needs a value");
  return arguments[++at];
}

// The session's command that a step option runs: --scatter runs "scatter".
const SessionCommand* stepCommand(std::string_view option) {
  if (!option.starts_with("--")) return nullptr;
  return findSessionCommand(option.substr(2));
}

// A colour must be one the tool can name; an effect's text is converted, and
// refused, when the effect runs, as the window's edit fields are.
void checkStepArgument(const StepCall& call) {
  if (call.command->argument == CommandArgument::ColorName &&
      !parseColorArgument(call.argument)) {
    throw UsageError("--" + std::string(call.command->name) +
                     " takes a colour list name such as clRed or clBtnFace, or $00BBGGRR, not '" +
                     call.argument + "'");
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
    if (argument == "--" && !optionsEnded) {
      optionsEnded = true;
    } else {
      info.files.emplace_back(argument);
    }
  }
  if (info.files.empty()) throw UsageError("--info needs at least one file");
  return info;
}

enum class Job { Run, Render };

// An input, an output and, for a run, the steps and the seed.
BatchRequest parseRunArguments(std::span<const std::string_view> arguments, Job job) {
  const bool render = job == Job::Render;
  std::vector<std::string_view> inputs;
  std::optional<std::string_view> output;
  RunRequest run;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (optionsEnded) {
      inputs.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;  // what follows is a file, even a name starting with '-'
    } else if (argument == "-o") {
      if (output) throw UsageError("-o is given twice");
      output = valueOf(arguments, at);
    } else if (argument == "--seed" && !render) {
      if (run.seed) throw UsageError("--seed is given twice");
      run.seed = parseSeed(valueOf(arguments, at));
    } else if (const SessionCommand* command = render ? nullptr : stepCommand(argument)) {
      StepCall call{command, {}};
      if (command->argument != CommandArgument::None) call.argument = valueOf(arguments, at);
      checkStepArgument(call);
      run.steps.push_back(std::move(call));
    } else if (argument.size() > 1 && argument.front() == '-') {
      throw UsageError("unknown option " + std::string(argument));
    } else {
      inputs.push_back(argument);
    }
  }
  if (inputs.size() != 1)
    throw UsageError(inputs.empty() ? "no input file" : "more than one input file");
  if (!output) throw UsageError("no output file (-o OUTPUT)");
  if (render) return RenderRequest{std::string(inputs[0]), std::string(*output)};
  checkEveryColorIsUsed(run.steps);
  run.input = inputs[0];
  run.output = *output;
  return run;
}

}  // namespace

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

std::string usageText() {
  std::string text =
      "Usage:\n"
      "  dapplix-batch INPUT [STEP ...] -o OUTPUT [--seed N]\n"
      "  dapplix-batch --info FILE ...\n"
      "  dapplix-batch --render FILE -o OUTPUT.bmp\n"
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
      "-- ends the options: every argument after it is a file, so that a name\n"
      "starting with - can be given (dapplix-batch -o out.bmp -- -x.bmp).\n"
      "\n"
      "--info prints one line of JSON per file: its kind, size, depth, header size,\n"
      "compression, row order and colour-table entries, or its failure message.\n"
      "--render writes every pixel's colour as read, as a 24-bit BMP file; an icon\n"
      "or a metafile is drawn as the window shows it, over the button-face colour.\n"
      "\n"
      "Exit status: 0 done, 1 a command failed (its message on standard error),\n"
      "2 the command line was not understood.\n";
  return text;
}
