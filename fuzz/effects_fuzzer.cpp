// The effects against plain loops of their steps, on random cases made from
// the input's bytes (tests/support/effect_cases.h), on one thread and on
// several, in bands of as many columns as the input says: the tests run a
// few hundred of these cases; this runs as many as it has time for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/effect_cases.h"
#include "tests/support/test_threads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices(std::span(data, size));
  const EffectCase effectCase = effect_cases::makeCase(choices);
  const ThreadUse threads = threadsEvenForSmallPictures(
      static_cast<int>(2 + choices.below(5)), static_cast<int>(8 * (1 + choices.below(8))));
  for (const ThreadUse& use : {ThreadUse{}, threads}) {
    const std::string difference = runEffectCase(effectCase, use);
    if (!difference.empty()) {
      fuzz::fail(effect_cases::describe(effectCase) + " on " + std::to_string(use.threads) +
                 " threads in bands of " + std::to_string(use.bandColumns) + ": " + difference);
    }
  }
  return 0;
}
