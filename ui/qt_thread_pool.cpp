#include "ui/qt_thread_pool.h"

#include <pthread.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <algorithm>
#include <latch>
#include <memory>
#include <vector>

namespace {

// Qt's drawing pieces keep a few buffers of some kilobytes on the stack;
// the default of 8 MB a thread would take a large share of a limited
// address space.
constexpr unsigned kStackBytes = 1024 * 1024;

// Marks a pool that this process has made ready, with its thread count.
constexpr char kReadyProperty[] = "dapplixThreadsReady";

// Long enough for a machine under any load to start a thread that the
// system has already agreed to make.
constexpr int kStartMilliseconds = 60'000;

void* waitAtGate(void* gate) {
  static_cast<std::latch*>(gate)->wait();
  return nullptr;
}

// How many threads of the pool's stack size the system lets the process
// have at once, up to `wanted`. The pool cannot tell that it failed to make
// a thread, so the count is found with threads of our own first.
int threadsThatCanBeMade(int wanted) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  std::latch gate(1);
  std::vector<pthread_t> made;
  made.reserve(static_cast<std::size_t>(wanted));
  for (int count = 0; count < wanted; ++count) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, waitAtGate, &gate) != 0) break;
    made.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  gate.count_down();
  for (const pthread_t thread : made) pthread_join(thread, nullptr);
  return static_cast<int>(made.size());
}

}  // namespace

int keepQtThreadsReady() {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool == nullptr) return 0;
  if (const QVariant ready = pool->property(kReadyProperty); ready.isValid()) return ready.toInt();
  const int count = threadsThatCanBeMade(std::max(QThread::idealThreadCount(), 1));
  if (count == 0) {
    pool->setProperty(kReadyProperty, 0);
    return 0;
  }
  pool->setStackSize(kStackBytes);
  pool->setExpiryTimeout(-1);  // threads stay, waiting for work, until the pool ends
  pool->setMaxThreadCount(count);
  // Each task keeps its thread until all have started, so the pool makes
  // `count` threads instead of handing every task to the first. The state
  // is shared with the tasks, which a thread started late still reaches.
  struct Start {
    QSemaphore started;
    QSemaphore release;
  };
  const auto start = std::make_shared<Start>();
  for (int task = 0; task < count; ++task) {
    pool->start([start] {
      start->started.release();
      start->release.acquire();
    });
  }
  const bool allStarted = start->started.tryAcquire(count, kStartMilliseconds);
  start->release.release(count);
  // A thread the system refused after all counts as busy for ever; those
  // that started serve the pool.
  const int running = allStarted ? count : start->started.available();
  pool->setProperty(kReadyProperty, running);
  return running;
}
