#pragma once

#include <span>
#include <string>
#include <string_view>

// What the window's command line asks for, once Qt has taken its own options
// (-platform, -display, -style ...): the window, with or without a picture to
// load, the help or version text, or a refusal with its one-line reason.
struct WindowArguments {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::string file;    // Run: the picture to load, or empty for none
  std::string reason;  // Refuse: why
};

// --help and --version win wherever they stand before "--", so they answer
// also while Qt's options are still in the list; "--" ends the options.
WindowArguments readWindowArguments(std::span<const std::string_view> arguments);

std::string windowHelpText();
std::string windowVersionText();
