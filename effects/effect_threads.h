#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// How many threads a session's effects may run on, and from what size.
struct ThreadUse {
  // Pictures of fewer scan positions keep to the calling thread: below this
  // the threads' start and hand-overs cost more than they save (measured
  // with bench/effects_bench on a 15-core machine: 2000 x 1500 is about
  // where two threads first beat one).
  static constexpr std::int64_t kFewestPositions = 3'000'000;

  // The calling thread counts as one.
  int threads = 1;
  std::int64_t fewestPositions = kFewestPositions;
  // The columns a thread takes at a time: a multiple of 8, or 0 for what
  // suits the picture. Tests take few, to give a small picture many bands.
  int bandColumns = 0;

  // Whether a picture of that many scan positions runs on threads.
  bool threadsFor(std::int64_t positions) const {
    return threads > 1 && positions >= fewestPositions;
  }
};

// The processors this process may run on (fewer when it is pinned to some),
// at least 1.
int availableProcessors();

// Tasks run on several threads at once: each on the calling thread as
// worker 0 and on up to count - 1 threads more, as many as the system makes
// at the first run; they stay for the runs that follow and end with this.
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
  // The threads that run tasks, the calling thread among them.
  int threads() const;

  // Runs part(0) ... part(count - 1) on the threads, each part once.
  void forEachPart(std::size_t count, const std::function<void(std::size_t part)>& part);

 private:
  struct Pool;

  static void* serve(void* run);
  void runTask(const std::function<void(int)>& task, int worker) noexcept;

  int m_count;
  std::unique_ptr<Pool> m_pool;
  std::atomic<bool> m_stopped = false;
  std::mutex m_failureMutex;
  std::exception_ptr m_failure;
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
