#include "effects/random_source.h"

#include <chrono>

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void ClockRandomSource::reseed() {
  if (m_fixedSeed) {
    seed(mix(*m_fixedSeed + kGolden * ++m_reseeds));
    return;
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  seed(static_cast<std::uint32_t>(nanoseconds));
}

void ClockRandomSource::seed(std::uint64_t seed) {
  m_state = mix(seed);
  m_hasSpare = false;
}

std::uint32_t ClockRandomSource::nextWord() {
  if (m_hasSpare) {
    m_hasSpare = false;
    return m_spareWord;
  }
  m_state += kGolden;
  const std::uint64_t output = mix(m_state);
  m_spareWord = static_cast<std::uint32_t>(output >> 32);
  m_hasSpare = true;
  return static_cast<std::uint32_t>(output);
}

void ClockRandomSource::drawMany(std::int32_t range, std::span<std::int32_t> out) {
  const auto bound = static_cast<std::uint32_t>(range);
  for (std::int32_t& value : out) {
    value = bound == 0 ? 0
                       : static_cast<std::int32_t>(mapOntoRange(bound, [this] { return nextWord(); }));
  }
}
