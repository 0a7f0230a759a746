#include "effects/effect_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Every part runs once, whatever threads the system gives; the threads are
// made once and serve every run. (Run again where no thread can be made,
// the calling thread runs them all.)
TEST(ParallelRunTest, EveryPartRunsOnceOnTheThreadsItHas) {
  ParallelRun run(5);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::atomic<int>> runs(1000);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    run.forEachPart(runs.size(), [&](std::size_t part) {
      ++runs[part];
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), 1);
    EXPECT_LE(static_cast<int>(threads.size()), run.threads());
    EXPECT_LE(run.threads(), 5);
  }
  // Where every thread is refused, the run had the calling thread alone.
  const char* allowed = std::getenv("DAPPLIX_THREADS_ALLOWED");
  if (allowed != nullptr && std::string_view(allowed) == "0") EXPECT_EQ(run.threads(), 1);
}

// A failing task ends the run with its exception, and a task that waits for
// the failed one's progress gives up instead of waiting for ever.
TEST(ParallelRunTest, AFailureReachesTheCallerAndNoOneWaitsForTheFailedTask) {
  ParallelRun run(3);
  ProgressMark mark;
  std::atomic<int> waiting = 0;
  const auto task = [&](int worker) {
    try {
      if (worker == 0) {
        // The calling thread fails, once the others wait or are not to be had.
        while (waiting.load() < run.threads() - 1) std::this_thread::yield();
        throw std::runtime_error("no memory");
      }
      ++waiting;
      mark.awaitValue(1, run);
    } catch (const std::runtime_error&) {
      run.stop();
      mark.reach(ProgressMark::kAll);
      throw;
    }
  };
  EXPECT_THROW(
      {
        try {
          run.run(task);
        } catch (const std::runtime_error& failure) {
          EXPECT_STREQ(failure.what(), "no memory");
          throw;
        }
      },
      std::runtime_error);
  // The next run starts afresh.
  std::atomic<int> parts = 0;
  run.forEachPart(10, [&](std::size_t) { ++parts; });
  EXPECT_EQ(parts.load(), 10);
}

TEST(ParallelRunTest, CopyInPartsCopiesEveryByte) {
  ParallelRun run(4);
  std::vector<std::uint8_t> from((std::size_t{9} << 20) + 12345);
  std::iota(from.begin(), from.end(), std::uint8_t{7});
  std::vector<std::uint8_t> to(from.size());
  copyInParts(run, to.data(), from.data(), from.size());
  EXPECT_EQ(to, from);
}

}  // namespace
