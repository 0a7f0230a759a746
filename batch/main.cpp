// dapplix-batch: the picture commands and effects without the window.
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "batch/batch_command.h"
#include "batch/shown_text.h"
#include "batch/usage_text.h"
#include "picture/temporary_name.h"

int main(int argc, char** argv) {
  constexpr int kUsageError = 2;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  BatchRequest request;
  try {
    request = parseBatchArguments(arguments);
    refuseTerminalStreams(request, ::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1);
  } catch (const UsageError& error) {
    // One line that says why, where the whole help would scroll it away.
    std::cerr << "dapplix-batch: " << shownMessage(error.what(), {}) << '\n' << kTryHelp << '\n';
    return kUsageError;
  }
  // Ctrl+C, kill or a closed terminal must not leave a half-written file.
  removeTemporaryFilesOnSignals();
  return runBatch(request, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
