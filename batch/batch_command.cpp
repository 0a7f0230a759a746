/*
 * Runs the one request the command line was parsed into: help and version text is only printed,
 * the other kinds go to their own runner, whose bool becomes the exit status.
 */
#include "batch/batch_command.h"

#include <ostream>

#include "batch/batch_info.h"
#include "batch/batch_render.h"
#include "batch/batch_run.h"
#include "batch/many_run.h"
#include "batch/usage_text.h"

int runBatch(const BatchRequest& request, std::ostream& output, std::ostream& errors,
             bool errorsIsTerminal) {
  constexpr int kDone = 0;
  constexpr int kFailed = 1;
  bool done = true;
  if (std::holds_alternative<HelpRequest>(request)) {
    output << helpText();
  } else if (std::holds_alternative<VersionRequest>(request)) {
    output << versionText();
  } else if (const auto* run = std::get_if<RunRequest>(&request)) {
    done = runSteps(*run, errors, errorsIsTerminal);
  } else if (const auto* many = std::get_if<ManyRunRequest>(&request)) {
    done = runMany(*many, errors, errorsIsTerminal);
  } else if (const auto* info = std::get_if<InfoRequest>(&request)) {
    done = runInfo(*info, output);
  } else {
    // The last alternative left; a kind added to BatchRequest without a branch above would make
    // std::get throw here.
    done = runRender(std::get<RenderRequest>(request), errors);
  }
  return done ? kDone : kFailed;
}
