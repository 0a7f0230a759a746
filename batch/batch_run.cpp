/*
 * Takes one picture through a whole run: a session is set up, the input loaded, the steps applied
 * in order and the working picture written. What became of it comes back as an outcome, and a
 * standard exception on the way becomes a failed one. Step names and gauge percentages reach the
 * caller through a StepProgress, which may be null. For a single picture, that is a line on the
 * terminal, and the outcome is turned into text and a success flag.
 */
#include "batch/batch_run.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <ostream>

#include "batch/redraw_pace.h"
#include "batch/shown_text.h"
#include "effects/effect_threads.h"
#include "picture/messages.h"
#include "picture/picture_file.h"
#include "session/session.h"

namespace {

// Shows the gauge as a line on a terminal, rewritten in place at the pace
// a person can read.
class ProgressLine final : public StepProgress {
 public:
  explicit ProgressLine(std::ostream& out) : m_out(out) {}
  ~ProgressLine() override { clear(); }

  // Keeps a view and no copy, so the name's characters must outlive their use in the line.
  void stepStarted(std::string_view step) override { m_label = step; }
  void progressChanged(int progress) override {
    // Zero erases the line at once, without asking the pace, so that an old percentage does not
    // linger.
    if (progress == 0) {
      clear();
      return;
    }
    if (!m_pace.take(RedrawPace::Clock::now())) return;
    m_out << '\r' << m_label << ": " << progress << '%' << std::flush;
    m_shown = true;
  }

 private:
  void clear() {
    // With nothing drawn, no escape sequence goes out.
    if (!m_shown) return;
    m_out << "\r\033[K" << std::flush;
    m_shown = false;
  }

  std::ostream& m_out;
  std::string_view m_label;
  RedrawPace m_pace;
  bool m_shown = false;
};

}  // namespace

std::string savedFileNote(const TPicture& picture, const std::string& output, bool standardOutput) {
  if (const TBitmap* bitmap = picture.bitmap()) {
    if (bitmap->width() == 0 || bitmap->height() == 0) {
      return standardOutput ? "the picture is empty (0 x 0), so standard output got 0 bytes"
                            : "the picture is empty (0 x 0), so the file written holds 0 bytes";
    }
    return {};
  }
  // A pipe is read as a BMP file too.
  if (!standardOutput && !namesBitmapFile(output)) return {};
  // Completed by the cases below: an icon saved as a.bmp gives "the .bmp file written is an icon
  // file".
  const std::string written =
      standardOutput ? "standard output got " : std::string("the .bmp file written is ");
  if (picture.icon() != nullptr) {
    return "the picture is an icon and keeps its own format: " + written + "an icon file";
  }
  if (picture.metafile() != nullptr) {
    return "the picture is a metafile and keeps its own format: " + written + "a metafile";
  }
  return {};
}

PictureOutcome runPicture(const RunRequest& request, StepProgress* progress) {
  try {
    // The session takes this when it is built, so all steps are looked through first. One step
    // that reads a slot is enough: if only the second of three reads the snapshot, snapshot is
    // true and initial stays false.
    Session::SlotsRead read{.snapshot = false, .initial = false};
    for (const StepCall& call : request.steps) {
      read.snapshot = read.snapshot || call.command->reads.snapshot;
      read.initial = read.initial || call.command->reads.initial;
    }
    Session session(request.seed ? std::make_unique<ClockRandomSource>(*request.seed)
                                 : std::make_unique<ClockRandomSource>(),
                    read);
    session.gauge().setSink(progress);
    session.setThreads({.threads = static_cast<int>(request.threads.value_or(
                            static_cast<unsigned>(availableProcessors())))});
    if (request.inputIsStandardInput) {
      session.loadStream(STDIN_FILENO);
    } else {
      session.load(request.input, Session::LoadReads::Once);
    }
    for (const StepCall& call : request.steps) {
      if (progress != nullptr) progress->stepStarted(call.command->name);
      call.command->run(session, call.argument);
    }
    const bool written = request.outputIsStandardOutput
                             ? session.saveStream(STDOUT_FILENO)
                             : session.save(request.output, Session::SaveName::AsGiven);
    // A save that returns false is not a failure: runSteps prints a note and still returns true.
    if (!written) return {PictureOutcome::Result::NothingToWrite, {}};
    return {
        PictureOutcome::Result::Written,
        {},
        savedFileNote(session.working().Picture(), request.output, request.outputIsStandardOutput)};
  } catch (const std::exception& failure) {
    return {PictureOutcome::Result::Failed,
            shownMessage(errorBoxText(failureMessage(failure)), {request.input, request.output})};
  }
}

bool runSteps(const RunRequest& request, std::ostream& errors, bool errorsIsTerminal) {
  PictureOutcome outcome;
  {
    // This scope ends before the outcome is printed, so the destructor erases the progress line
    // first and the message does not land behind a leftover percentage.
    std::optional<ProgressLine> progress;
    if (errorsIsTerminal) progress.emplace(errors);
    outcome = runPicture(request, progress ? &*progress : nullptr);
  }
  switch (outcome.result) {
    case PictureOutcome::Result::Written:
      if (!outcome.note.empty()) errors << "dapplix-batch: " << outcome.note << '\n';
      return true;
    case PictureOutcome::Result::NothingToWrite:
      errors << "dapplix-batch: " << kNothingToWriteNote << '\n';
      return true;
    case PictureOutcome::Result::Failed:
      errors << outcome.message << '\n';
      return false;
  }
  return false;
}
