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
  std::string argument;  // already checked: an integer, or a colour, as the command takes it
};
struct RunRequest {
  std::string input;
  bool inputIsStandardInput = false;  // "-": the picture comes on standard input
  std::vector<StepCall> steps;
  std::string output;
  bool outputIsStandardOutput = false;  // "-o -"
  std::optional<std::uint64_t> seed;
  // The threads each effect may run on: --jobs, or the processors the run
  // may use.
  std::optional<unsigned> threads;
};
// --jobs takes at most this many; more threads than pictures never run.
inline constexpr unsigned kMaxJobs = 256;

// Several pictures, each run as a RunRequest of its own and written into
// `folder` under its input's file name, or, without a folder (--in-place
// with neither -o nor -O), over its own input.
struct ManyRunRequest {
  std::vector<std::string> inputs;
  std::vector<StepCall> steps;
  std::optional<std::string> folder;
  std::optional<std::uint64_t> seed;
  std::optional<unsigned>
      jobs;              // pictures run at once; the processors the run may use when not given
  bool inPlace = false;  // an output may be its own input, written over it
};
// One line per file; "-" is standard input.
struct InfoRequest {
  std::vector<std::string> files;
};
struct RenderRequest {
  std::string input;
  bool inputIsStandardInput = false;
  std::string output;
  bool outputIsStandardOutput = false;
};
struct HelpRequest {};
struct VersionRequest {};
using BatchRequest = std::variant<HelpRequest, VersionRequest, RunRequest, ManyRunRequest,
                                  InfoRequest, RenderRequest>;

// A command line that does not say what to do. Its text, one line, says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name; a line that does not say
// what to do throws UsageError. Every value is checked here, before any
// picture is read: an -O folder must exist, and a --files-from list is read.
BatchRequest parseBatchArguments(std::span<const std::string_view> arguments);

// Refuses, as a UsageError, "-o -" when standard output is a terminal (a
// picture's bytes there are noise that can upset it) and "-" when standard
// input is one (the tool would wait for a picture to be typed in).
void refuseTerminalStreams(const BatchRequest& request, bool inputIsTerminal,
                           bool outputIsTerminal);
