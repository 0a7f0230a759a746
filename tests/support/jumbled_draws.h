#pragma once

#include <cstdint>

// A fixed jumble of draws for a ScriptedRandomSource, any of which
// draw(range) could give.
inline std::int32_t jumble(std::int32_t range, std::int64_t index) {
  if (range == 0) return 0;
  const std::uint64_t mixed = static_cast<std::uint64_t>(index + 1) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::int32_t>((mixed >> 32) % static_cast<std::uint32_t>(range));
}
