/*
 * Turns the window's command line into one action in a single pass, and supplies the help and
 * version texts. The pass only collects file names and the first unknown option; refusals wait
 * until it ends, so a later --help still gets its answer.
 */
#include "ui/window_arguments.h"

#include <vector>

WindowArguments readWindowArguments(std::span<const std::string_view> arguments) {
  std::vector<std::string_view> files;
  std::string_view unknown;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    // A lone - counts as a file name, and after -- so does everything, even --help or a second --.
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      return {WindowArguments::Action::Help, {}, {}};
    } else if (argument == "--version") {
      return {WindowArguments::Action::Version, {}, {}};
    } else if (unknown.empty()) {
      unknown = argument;
    }
  }
  // The first unknown option outranks the file count: -x -y a b is refused for -x.
  if (!unknown.empty()) {
    return {WindowArguments::Action::Refuse,
            {},
            "unknown option '" + std::string(unknown) + "' (see Dapplix --help)"};
  }
  if (files.size() > 1) {
    return {WindowArguments::Action::Refuse,
            {},
            "one picture at a time, not " + std::to_string(files.size()) + " (see Dapplix --help)"};
  }
  // The name is copied, so the result does not depend on the caller's argument text.
  return {WindowArguments::Action::Run, files.empty() ? std::string() : std::string(files[0]), {}};
}

std::string windowHelpText() {
  return "Usage:\n"
         "  Dapplix [QT-OPTION ...] [FILE]\n"
         "  Dapplix [QT-OPTION ...] -- FILE\n"
         "  Dapplix --help | --version\n"
         "\n"
         "Opens the Dapplix window and, given FILE (.bmp, .ico, .emf, .wmf), loads it\n"
         "as the LOAD button does; a file that does not load is reported in a message\n"
         "box and leaves the window empty. -- ends the options, so that a name\n"
         "starting with - can be given.\n"
         "\n"
         "Qt's own options work as in every Qt program: -platform NAME, -display\n"
         "DISPLAY, -style NAME, -reverse and the others.\n"
         "\n"
         "Keys: Ctrl+O LOAD, Ctrl+S SAVE, Ctrl+Z step back, Ctrl+Q close.\n"
         "dapplix-batch runs the same commands without the window.\n";
}

// DAPPLIX_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
std::string windowVersionText() { return "Dapplix " DAPPLIX_VERSION "\n"; }
