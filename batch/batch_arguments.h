#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "session/session_command.h"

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
// --jobs takes at most this many; more threads than pictures never run.
inline constexpr unsigned kMaxJobs = 256;

// Several pictures, each run as a RunRequest of its own and written into
// `folder` under its input's file name.
struct ManyRunRequest {
  std::vector<std::string> inputs;
  std::vector<StepCall> steps;
  std::string folder;
  std::optional<std::uint64_t> seed;
  std::optional<unsigned> jobs;  // pictures run at once; the machine's cores when not given
  bool inPlace = false;          // an output may be its own input, written over it
};
struct InfoRequest {
  std::vector<std::string> files;
};
struct RenderRequest {
  std::string input;
  std::string output;
};
struct HelpRequest {};
using BatchRequest =
    std::variant<HelpRequest, RunRequest, ManyRunRequest, InfoRequest, RenderRequest>;

// A command line that does not say what to do. Its text says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name; a line that does not say
// what to do throws UsageError. An -O folder must exist when the line is read.
BatchRequest parseBatchArguments(std::span<const std::string_view> arguments);
std::string usageText();
