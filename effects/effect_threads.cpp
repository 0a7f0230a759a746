#include "effects/effect_threads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <vector>

namespace {

// The kernels keep their buffers on the heap; the default of 8 MB a thread
// would take a large share of a limited address space.
constexpr std::size_t kStackBytes = 1024 * 1024;

constexpr auto kWaitingEvery = std::chrono::milliseconds(2);

constexpr auto kSpinFor = std::chrono::microseconds(200);

void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// The threads past the calling one, each waiting for the next task. A
// task is handed over by raising `generation`, which the threads watch, so
// that all of them wake at once; the last to end one tells the calling
// thread under the mutex.
struct ParallelRun::Pool {
  std::atomic<const std::function<void(int)>*> task = nullptr;
  std::atomic<std::uint64_t> generation = 0;  // of the task the threads are to run
  std::atomic<int> running = 0;               // threads still in the task
  std::atomic<bool> ending = false;
  std::mutex mutex;
  std::condition_variable ended;
  bool allEnded = false;
  std::vector<pthread_t> threads;
  // What each thread is started with; threads are made only before the
  // first task, so each starts waiting for generation 1.
  struct Start {
    ParallelRun* run;
    int worker;
  };
  std::vector<Start> starts;
};

ParallelRun::ParallelRun(int count) : m_count(count < 1 ? 1 : count) {}

ParallelRun::~ParallelRun() {
  if (m_pool == nullptr) return;
  m_pool->ending.store(true);
  m_pool->generation.fetch_add(1);
  m_pool->generation.notify_all();
  for (const pthread_t thread : m_pool->threads) pthread_join(thread, nullptr);
}

int ParallelRun::threads() const {
  // Before the first run, as many as are wanted.
  const int made = m_pool == nullptr ? m_count : static_cast<int>(m_pool->threads.size()) + 1;
  return std::min(made, m_limit.load());
}

void ParallelRun::runTask(const std::function<void(int)>& task, int worker) noexcept {
  try {
    task(worker);
  } catch (const RunStopped&) {
    // Another task failed first; its exception is the run's.
  } catch (...) {
    const std::lock_guard lock(m_failureMutex);
    if (!m_failure) m_failure = std::current_exception();
    stop();
  }
}

void ParallelRun::run(const std::function<void(int)>& task, const std::function<void()>& waiting) {
  m_stopped.store(false);
  m_failure = nullptr;
  if (m_pool == nullptr && m_count > 1) {
    try {
      auto pool = std::make_unique<Pool>();
      pool->threads.reserve(static_cast<std::size_t>(m_count - 1));
      pool->starts.reserve(static_cast<std::size_t>(m_count - 1));
      m_pool = std::move(pool);
    } catch (const std::bad_alloc&) {
      m_count = 1;  // no room even to note the threads: the calling thread alone
    }
    pthread_attr_t attributes;
    if (m_pool != nullptr && pthread_attr_init(&attributes) == 0) {
      pthread_attr_setstacksize(&attributes, kStackBytes);
      for (int worker = 1; worker < m_count; ++worker) {
        m_pool->starts.push_back({this, worker});
        pthread_t thread;
        // Refused: the threads made so far share the work.
        if (pthread_create(&thread, &attributes, &ParallelRun::serve, &m_pool->starts.back()) !=
            0) {
          break;
        }
        m_pool->threads.push_back(thread);
      }
      pthread_attr_destroy(&attributes);
    }
    m_count = threads();
  }

  const bool helped = m_pool != nullptr && !m_pool->threads.empty();
  if (helped) {
    m_pool->allEnded = false;
    m_pool->running.store(static_cast<int>(m_pool->threads.size()));
    m_pool->task.store(&task);
    m_pool->generation.fetch_add(1, std::memory_order_release);
    m_pool->generation.notify_all();
  }
  runTask(task, 0);
  if (helped) {
    std::unique_lock lock(m_pool->mutex);
    while (!m_pool->allEnded) {
      if (waiting) {
        lock.unlock();
        // The threads still use the task, so nothing may leave here
        // before they have returned from it.
        runTask([&](int) { waiting(); }, 0);
        lock.lock();
      }
      m_pool->ended.wait_for(lock, kWaitingEvery, [&] { return m_pool->allEnded; });
    }
  }
  if (m_failure) std::rethrow_exception(m_failure);
}

void* ParallelRun::serve(void* argument) {
  const Pool::Start start = *static_cast<const Pool::Start*>(argument);
  ParallelRun& run = *start.run;
  Pool& pool = *run.m_pool;
  std::uint64_t done = 0;
  for (;;) {
    // The next task often follows at once (the phases of one effect), so
    // the thread watches for it a while before it sleeps.
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinFor;
    std::uint64_t now;
    while ((now = pool.generation.load(std::memory_order_acquire)) == done &&
           std::chrono::steady_clock::now() < spinUntil) {
      for (int spin = 0; spin < 64; ++spin) pauseBriefly();
    }
    while ((now = pool.generation.load(std::memory_order_acquire)) == done) {
      pool.generation.wait(done, std::memory_order_acquire);
    }
    done = now;
    if (pool.ending.load()) return nullptr;
    if (start.worker < run.m_limit.load()) run.runTask(*pool.task.load(), start.worker);
    if (pool.running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      const std::lock_guard lock(pool.mutex);
      pool.allEnded = true;
      pool.ended.notify_all();
    }
  }
}

void ParallelRun::forEachPart(std::size_t count, const std::function<void(std::size_t)>& part) {
  std::atomic<std::size_t> next = 0;
  run([&](int) {
    for (std::size_t taken; !stopped() && (taken = next.fetch_add(1)) < count;) part(taken);
  });
}

void copyInParts(ParallelRun& run, std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  constexpr std::size_t kPart = std::size_t{4} << 20;
  run.forEachPart((bytes + kPart - 1) / kPart, [&](std::size_t part) {
    const std::size_t first = part * kPart;
    std::memcpy(to + first, from + first, std::min(kPart, bytes - first));
  });
}

void ProgressMark::awaitValue(int value, const ParallelRun& run) const {
  // The thread ahead is seldom far ahead, and a sleep gives the processor
  // away for longer than a band's window takes: spin for a while first.
  const auto reached = [&] { return m_value.load(std::memory_order_acquire) >= value; };
  if (!reached()) {
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinFor;
    do {
      for (int spin = 0; spin < 64 && !reached(); ++spin) pauseBriefly();
    } while (!reached() && !run.stopped() && std::chrono::steady_clock::now() < spinUntil);
  }
  for (int seen; (seen = m_value.load(std::memory_order_acquire)) < value;) {
    if (run.stopped()) throw RunStopped{};
    m_value.wait(seen, std::memory_order_acquire);
  }
  if (run.stopped()) throw RunStopped{};
}

int availableProcessors() {
  cpu_set_t processors;
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 1;
  const int count = CPU_COUNT(&processors);
  return count < 1 ? 1 : count;
}
