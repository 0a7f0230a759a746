#include "batch/batch_run.h"

#include "picture/messages.h"
#include "picture/picture_file.h"
#include "session/session.h"

#include <memory>
#include <ostream>

namespace {

// Shows the gauge as a line on a terminal, rewritten in place.
class ProgressLine final : public ProgressSink {
 public:
  ProgressLine(std::ostream& out, bool enabled) : m_out(out), m_enabled(enabled) {}

  void setLabel(std::string_view label) { m_label = label; }
  void progressChanged(int progress) override {
    if (!m_enabled) return;
    if (progress == 0) {
      clear();
      return;
    }
    m_out << '\r' << m_label << ": " << progress << '%' << std::flush;
    m_shown = true;
  }
  void clear() {
    if (!m_shown) return;
    m_out << "\r\033[K" << std::flush;
    m_shown = false;
  }

 private:
  std::ostream& m_out;
  bool m_enabled;
  std::string_view m_label;
  bool m_shown = false;
};

}  // namespace

bool runSteps(const RunRequest& request, std::ostream& errors, bool errorsIsTerminal) {
  ProgressLine progress(errors, errorsIsTerminal);
  Session::SlotsRead read{.snapshot = false, .initial = false};
  for (const StepCall& call : request.steps) {
    read.snapshot = read.snapshot || call.command->reads.snapshot;
    read.initial = read.initial || call.command->reads.initial;
  }
  Session session(request.seed ? std::make_unique<ClockRandomSource>(*request.seed)
                               : std::make_unique<ClockRandomSource>(),
                  read);
  session.gauge().setSink(&progress);
  try {
    {
      // One read fills both slots: the same picture as the window's two
      // reads give, at half the cost. Nothing else may keep the picture, or
      // the first effect would copy every row to leave it intact.
      const TPicture picture = loadPictureFile(request.input);
      session.working().assign(picture);
      session.initial().assign(picture);
    }
    for (const StepCall& call : request.steps) {
      progress.setLabel(call.command->name);
      call.command->run(session, call.argument);
    }
    if (session.working().Picture().empty()) {
      errors << "dapplix-batch: the working picture is empty (as after a step back with no "
                "effect before it); nothing was written\n";
      return true;
    }
    savePictureFile(session.working().Picture(), request.output);
  } catch (const std::exception& failure) {
    progress.clear();
    errors << errorBoxText(failureMessage(failure)) << '\n';
    return false;
  }
  return true;
}
