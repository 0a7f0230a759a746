// Random pictures and parameters, each run through the effect and through a
// plain loop of the effect's steps with the same draws (a longer run of the
// same cases is the effects fuzzing harness; DAPPLIX_EFFECT_CASES=N runs N
// cases here instead of the usual few hundred).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/effect_cases.h"
#include "tests/support/test_threads.h"

namespace {

std::uint64_t caseCount() {
  const char* count = std::getenv("DAPPLIX_EFFECT_CASES");
  return count != nullptr ? std::strtoull(count, nullptr, 10) : 600;
}

// Runs the cases on `threads` and reports the first few that differ.
void expectEveryCaseMatches(const ThreadUse& threads) {
  int failures = 0;
  const std::uint64_t cases = caseCount();
  for (std::uint64_t seed = 0; seed < cases && failures < 5; ++seed) {
    Choices choices(seed);
    const EffectCase c = effect_cases::makeCase(choices);
    const std::string difference = runEffectCase(c, threads);
    if (!difference.empty()) {
      ++failures;
      ADD_FAILURE() << "case " << seed << ": " << effect_cases::describe(c) << ": " << difference;
    }
  }
}

TEST(DifferentialTest, EveryEffectMatchesItsPlainLoop) { expectEveryCaseMatches({}); }

// The same cases with every picture on threads, in bands of a few columns
// so that a small picture has many: the picture, the draws and the gauge's
// course are those of one thread. (Run again where no thread can be made,
// the calling thread takes every band itself.)
TEST(DifferentialTest, EveryEffectOnThreadsMatchesItsPlainLoop) {
  for (const ThreadUse threads :
       {threadsEvenForSmallPictures(2, 8), threadsEvenForSmallPictures(4, 16),
        threadsEvenForSmallPictures(7, 64)}) {
    SCOPED_TRACE(testing::Message()
                 << threads.threads << " threads, bands of " << threads.bandColumns);
    expectEveryCaseMatches(threads);
  }
}

}  // namespace
