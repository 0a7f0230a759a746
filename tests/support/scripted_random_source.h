#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/random_source.h"

// A random source whose draws a test decides: script(range, index) gives the
// index-th draw since construction. Every value must be one that draw(range)
// could give, so a test cannot pass on impossible draws.
class ScriptedRandomSource : public RandomSource {
 public:
  using Script = std::function<std::int32_t(std::int32_t range, std::int64_t index)>;

  explicit ScriptedRandomSource(Script script) : m_script(std::move(script)) {}
  // The given values in order, then the smallest draw (0) for ever.
  explicit ScriptedRandomSource(std::vector<std::int32_t> values)
      : m_script([values = std::move(values)](std::int32_t, std::int64_t index) {
          return index < static_cast<std::int64_t>(values.size()) ? values[index] : 0;
        }) {}

  void reseed() override { reseedsAtDraw.push_back(draws); }
  void drawMany(std::int32_t range, std::span<std::int32_t> out) override {
    for (std::int32_t& value : out) {
      value = m_script(range, draws);
      const auto bound = static_cast<std::uint32_t>(range);
      if (bound == 0 ? value != 0 : static_cast<std::uint32_t>(value) >= bound) {
        throw std::logic_error("scripted draw " + std::to_string(value) +
                               " is not possible for range " + std::to_string(range));
      }
      ranges.push_back(range);
      ++draws;
    }
  }

  std::int64_t draws = 0;
  std::vector<std::int32_t> ranges;         // of every draw, in order
  std::vector<std::int64_t> reseedsAtDraw;  // draws made before each reseed

 private:
  Script m_script;
};
