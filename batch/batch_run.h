#pragma once

#include "batch/batch_arguments.h"
#include "effects/gauge.h"

#include <iosfwd>
#include <string>
#include <string_view>

// Told which step a run has reached, and by the gauge how far that step
// has gone.
class StepProgress : public ProgressSink {
 public:
  virtual void stepStarted(std::string_view step) = 0;
};

// What became of one picture's run.
struct PictureOutcome {
  enum class Result { Written, NothingToWrite, Failed };
  Result result;
  std::string message;  // the window's message when the run failed
};

// The note for a run that ends with an empty working picture, which is not
// a failure.
inline constexpr std::string_view kNothingToWriteNote =
    "the working picture is empty (as after a step back with no effect before it); nothing was "
    "written";

// Loads the input, runs the steps on a session of its own in the order given
// and writes the working picture. Fails only by its outcome, so that it may
// run beside other pictures on other threads.
PictureOutcome runPicture(const RunRequest& request, StepProgress* progress);

// runPicture with its outcome on `errors`: false, with the window's message,
// when a command fails. A progress line goes to `errors` when it is a
// terminal.
bool runSteps(const RunRequest& request, std::ostream& errors, bool errorsIsTerminal);
