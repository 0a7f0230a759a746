#include "ui/signal_quit.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <csignal>

#include "picture/temporary_name.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end, and whether a signal has been asked to end the
// loops already; the handler reads both, so they are lock-free atomics.
std::atomic<int> g_writeEnd = -1;
std::atomic<bool> g_asked = false;
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

void askToQuit(int signalNumber) {
  if (g_asked.exchange(true)) {
    // The loops have not come round to the first one yet: a command is
    // still running, and a second signal means now.
    removeTemporaryFilesAndEndBy(signalNumber);
    return;
  }
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  // Nothing can be done here if the write fails: the pipe is never full.
  [[maybe_unused]] const ssize_t written = ::write(g_writeEnd.load(), &number, 1);
}

}  // namespace

SignalQuit::SignalQuit() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_writeEnd.store(ends[1]);
  g_asked.store(false);
  m_notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalQuit::signalled);
  struct sigaction action {};
  action.sa_handler = askToQuit;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

SignalQuit::~SignalQuit() {
  // What is left of the program's end is destructors: a signal now ends it
  // as it would have without this object.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int signalNumber : kSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == askToQuit) {
      ::sigaction(signalNumber, &action, nullptr);
    }
  }
  if (m_notifier) {
    ::close(static_cast<int>(m_notifier->socket()));
    ::close(g_writeEnd.exchange(-1));
  }
}

void SignalQuit::signalled() {
  unsigned char numbers[8];
  const ssize_t count = ::read(static_cast<int>(m_notifier->socket()), numbers, sizeof numbers);
  if (count <= 0) return;
  if (m_signal == 0) m_signal = numbers[0];
  QCoreApplication::exit(0);
}
