// The effects against plain loops of their steps, on random cases made from
// the input's bytes (tests/support/effect_cases.h): the tests run a few
// hundred of these cases; this runs as many as it has time for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/effect_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices(std::span(data, size));
  const EffectCase effectCase = effect_cases::makeCase(choices);
  const std::string difference = runEffectCase(effectCase);
  if (!difference.empty()) fuzz::fail(effect_cases::describe(effectCase) + ": " + difference);
  return 0;
}
