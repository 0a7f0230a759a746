#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "batch/batch_arguments.h"
#include "effects/gauge.h"
#include "picture/picture.h"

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
  std::string message;    // the window's message when the run failed, its names shown safely
  std::string note = {};  // what a written file may not be taken for, or nothing
};

// The note for a run that ends with an empty working picture, which is not
// a failure.
inline constexpr std::string_view kNothingToWriteNote =
    "the working picture is empty (as after a step back with no effect before it); nothing was "
    "written";

// The note for a written file that is not the BMP picture its name may lead
// one to expect: an empty picture (a file of 0 bytes), or an icon or a
// metafile under a .bmp name or on standard output, which keeps its own
// format. Nothing for the rest.
std::string savedFileNote(const TPicture& picture, const std::string& output, bool standardOutput);

// Loads the input (a file, or standard input), runs the steps on a session
// of its own in the order given and writes the working picture (to a file,
// or to standard output). Fails only by its outcome, so that it may
// run beside other pictures on other threads.
PictureOutcome runPicture(const RunRequest& request, StepProgress* progress);

// runPicture with its outcome on `errors`: false, with the window's message,
// when a command fails. A progress line goes to `errors` when it is a
// terminal.
bool runSteps(const RunRequest& request, std::ostream& errors, bool errorsIsTerminal);
