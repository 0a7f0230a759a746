#pragma once

#include "session/session_command.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the command line asks for.
struct StepCall {
  const SessionCommand* command;
  std::string argument;
};
struct RunRequest {
  std::string input;
  std::vector<StepCall> steps;
  std::string output;
  std::optional<std::uint64_t> seed;
};
struct InfoRequest {
  std::vector<std::string> files;
};
struct RenderRequest {
  std::string input;
  std::string output;
};
struct HelpRequest {};
using BatchRequest = std::variant<HelpRequest, RunRequest, InfoRequest, RenderRequest>;

// A command line that does not say what to do. Its text says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name; a line that does not say
// what to do throws UsageError.
BatchRequest parseBatchArguments(std::span<const std::string_view> arguments);
std::string usageText();
