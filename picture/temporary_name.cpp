#include "picture/temporary_name.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>

namespace {

// What a slot's name stands for. The handler removes a file only in Making
// (the file may exist) and Named (it does).
enum SlotState : int { Free, Claimed, Making, Named };

struct Slot {
  std::atomic<int> state = Free;
  std::atomic<const char*> path = nullptr;
  std::atomic<pid_t> thread = 0;
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// More than the batch tool's workers and the window's one save together.
constexpr int kSlotCount = 512;
Slot g_slots[kSlotCount];

// Set by the handler before it reads the table. Every store and load here is
// sequentially consistent, which is what makes this work: a thread that
// changes its slot and then finds no stop set is seen by the handler with
// that change, and a thread that finds the stop set goes no further.
std::atomic<bool> g_stopping = false;

// The program is being ended by a signal on another thread: this one must
// neither make a file the handler no longer looks for nor free a name the
// handler may still be reading.
[[noreturn]] void waitForTheEnd() {
  for (;;) ::pause();
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeListedFiles(int signalNumber) {
  g_stopping.store(true);
  const pid_t self = ::gettid();
  for (Slot& slot : g_slots) {
    int state = slot.state.load();
    // Another thread inside the call that makes the file: whether it made
    // one shows when the call returns, which is soon. Waiting is bounded
    // so that a hung file system cannot keep the program from ending.
    if (state == Making && slot.thread.load() != self) {
      const timespec pause{0, 1'000'000};
      for (int waited = 0; waited < 2000 && (state = slot.state.load()) == Making; ++waited) {
        ::nanosleep(&pause, nullptr);
      }
    }
    if (state == Making || state == Named) ::unlink(slot.path.load());
  }
  // The action was reset to the default on entry; the signal stays blocked
  // until the handler returns and then ends the program as it would have.
  ::raise(signalNumber);
}

}  // namespace

TemporaryName::TemporaryName(std::string path) : m_path(std::move(path)) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    int free = Free;
    if (g_slots[slot].state.compare_exchange_strong(free, Claimed)) {
      g_slots[slot].path.store(m_path.c_str());
      g_slots[slot].thread.store(::gettid());
      m_slot = slot;
      return;
    }
  }
}

TemporaryName::~TemporaryName() {
  if (m_slot < 0) return;
  g_slots[m_slot].state.store(Free);
  if (g_stopping.load()) waitForTheEnd();
}

void TemporaryName::aboutToMake() {
  if (m_slot < 0) return;
  g_slots[m_slot].state.store(Making);
  if (g_stopping.load()) {
    g_slots[m_slot].state.store(Claimed);
    waitForTheEnd();
  }
}

void TemporaryName::made() {
  if (m_slot >= 0) g_slots[m_slot].state.store(Named);
}

void TemporaryName::forget() {
  if (m_slot >= 0) g_slots[m_slot].state.store(Claimed);
}

void removeTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = removeListedFiles;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0) continue;
    // A program started with the signal ignored (nohup) keeps ignoring it,
    // and another handler is left alone.
    if (current.sa_handler != SIG_DFL && current.sa_handler != removeListedFiles) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void removeTemporaryFilesAndEndBy(int signalNumber) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(signalNumber, &byDefault, nullptr);
  removeListedFiles(signalNumber);
}
