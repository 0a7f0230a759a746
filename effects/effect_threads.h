#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// How many threads a session's effects may run on, and from what size.
struct ThreadUse {
  // Measured with bench/effects_bench (Scatter/threads, Lines/threads) on a
  // 15-core machine, each thread's start and each hand-over between the
  // threads cost some microseconds: below half a million scan positions
  // (800 x 600) one thread is as quick as two, and every thread more pays
  // only with about a quarter of a million positions more for it.
  static constexpr std::int64_t kFewestPositions = 500'000;
  static constexpr std::int64_t kPositionsPerThread = 250'000;

  // The calling thread counts as one.
  int threads = 1;
  std::int64_t fewestPositions = kFewestPositions;
  // 0 for no such bound: tests run small pictures on all their threads.
  std::int64_t positionsPerThread = kPositionsPerThread;
  // The columns a thread takes at a time: a multiple of 8, or 0 for what
  // suits the picture. Tests take few, to give a small picture many bands.
  int bandColumns = 0;

  // How many threads an effect whose work is that of a scan of `positions`
  // positions runs on: 1 (the calling thread alone) below fewestPositions.
  int threadsFor(std::int64_t positions) const {
    if (threads <= 1 || positions < fewestPositions) return 1;
    if (positionsPerThread <= 0) return threads;
    return static_cast<int>(std::clamp<std::int64_t>(positions / positionsPerThread, 2, threads));
  }
};

// The processors this process may run on (fewer when it is pinned to some),
// at least 1.
int availableProcessors();

// Tasks run on several threads at once: each on the calling thread as
// worker 0 and on up to count - 1 threads more, as many as the system makes
// at the first run; they wait for the runs that follow and end with this.
// A thread the system refuses (no memory for its stack, a process limit) is
// left out and nothing waits for it, so a task must get all of its work
// done on however many threads run it: each takes its parts from a count
// they share, and the calling thread alone would take them all.
class ParallelRun {
 public:
  explicit ParallelRun(int count);
  ~ParallelRun();
  ParallelRun(const ParallelRun&) = delete;
  ParallelRun& operator=(const ParallelRun&) = delete;

  // Runs task(worker) and returns when every thread has returned from it.
  // Meanwhile, once its own task has returned, the calling thread calls
  // `waiting` every few milliseconds (an effect brings its gauge up to
  // date there). The first exception a task throws is thrown here; from
  // then on stopped() is true, and a task that waits for another must give
  // up when it is.
  void run(const std::function<void(int worker)>& task, const std::function<void()>& waiting = {});
  bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
  // Tells the other tasks to give up, before a task rethrows its failure.
  void stop() { m_stopped.store(true, std::memory_order_relaxed); }
  // The threads that run tasks, the calling thread among them (before the
  // first run, those it asks for).
  int threads() const;
  // Runs the tasks from now on on no more than `count` threads (the calling
  // thread among them); the others pass them by.
  void limitTo(int count) { m_limit.store(count < 1 ? 1 : count); }

  // Runs part(0) ... part(count - 1) on the threads, each part once.
  void forEachPart(std::size_t count, const std::function<void(std::size_t part)>& part);

 private:
  struct Pool;

  static void* serve(void* start);
  void runTask(const std::function<void(int)>& task, int worker) noexcept;

  int m_count;
  std::atomic<int> m_limit = 0x7FFFFFFF;
  std::unique_ptr<Pool> m_pool;
  std::atomic<bool> m_stopped = false;
  std::mutex m_failureMutex;
  std::exception_ptr m_failure;
};

// What a session gives its effects: how it uses threads, and the threads,
// made by the first effect that runs on them and kept for the next, so
// that an effect does not pay for making them. A thread the system refuses
// then or later only slows the effects: the calling thread is one of them.
class EffectThreads {
 public:
  const ThreadUse& use() const { return m_use; }
  // Ends the threads kept when their number changes.
  void setUse(const ThreadUse& use) {
    if (use.threads != m_use.threads) m_pool.reset();
    m_use = use;
  }
  // The threads, of which an effect takes `count`.
  ParallelRun& pool(int count) {
    if (m_pool == nullptr) m_pool = std::make_unique<ParallelRun>(m_use.threads);
    m_pool->limitTo(count);
    return *m_pool;
  }

 private:
  ThreadUse m_use;
  std::unique_ptr<ParallelRun> m_pool;
};

// A copy in parts of a few megabytes on the run's threads, for a large
// picture's rows: one thread alone cannot draw on all of the memory's speed.
void copyInParts(ParallelRun& run, std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);

// Thrown by a task that gives up because another one failed; the run
// throws that one's exception instead.
struct RunStopped {};

// How far one thread has got through its part, for others to wait on: it
// only rises. Its store releases what the thread wrote before, so a thread
// that has seen the value reached may read it.
class ProgressMark {
 public:
  static constexpr int kAll = 0x7FFFFFFF;

  void reach(int value) {
    m_value.store(value, std::memory_order_release);
    m_value.notify_all();
  }
  // Returns once the mark has reached `value`; throws RunStopped once the
  // run has stopped (a failing task calls stop() and then reaches kAll on
  // every mark, so none waits for ever).
  void awaitValue(int value, const ParallelRun& run) const;

 private:
  alignas(64) std::atomic<int> m_value = 0;
};
