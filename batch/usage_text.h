#pragma once

#include <span>
#include <string>
#include <string_view>

// Every text of dapplix-batch's own command line in one place: its options,
// the value each takes and its lines of help, the help and version texts
// built from them, and the line that follows a refusal.

enum class OptionId {
  Step,  // a session command: --scatter runs "scatter"
  Output,
  Folder,
  InPlace,
  Jobs,
  Seed,
  FilesFrom,
  Null,
  Info,
  Render,
  Help,
  Version,
};

struct OptionText {
  OptionId id;
  std::string_view name;       // "--seed", "-o"
  std::string_view shortName;  // "-h" beside "--help"; empty for none
  std::string_view value;      // what --help shows it takes ("N"); empty for nothing
  bool takesValue;             // the argument after it, or after '=', is its value
  std::string_view help;       // its lines in --help, '\n' between them
};

// In the order --help lists them: the steps, then the other options.
std::span<const OptionText> optionTexts();
// The option of that name or short name, or nothing.
const OptionText* findOption(std::string_view name);

std::string helpText();
std::string versionText();

inline constexpr std::string_view kTryHelp = "Try 'dapplix-batch --help' for more information.";
