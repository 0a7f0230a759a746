#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGINT, SIGTERM and SIGHUP (a kill, a logout, the terminal the window was
// started from closed) end the window as closing it does: every event loop
// ends, and what main made is destroyed on the way out, the folder of Qt's
// settings with it. The handler only writes the signal's number to a pipe
// that the event loop reads, so the command that runs when the signal comes
// ends first, as no command is cut short by a close. A second signal before
// then ends the program at once, as the signal would, after removing the
// temporary file of a save in progress. A signal the program was started
// ignoring (nohup) stays ignored.
class SignalQuit : public QObject {
 public:
  SignalQuit();
  ~SignalQuit() override;
  SignalQuit(const SignalQuit&) = delete;
  SignalQuit& operator=(const SignalQuit&) = delete;

  // The signal that ended the event loops, or 0.
  int signal() const { return m_signal; }

 private:
  void signalled();

  std::unique_ptr<QSocketNotifier> m_notifier;
  int m_signal = 0;
};
