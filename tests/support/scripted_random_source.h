#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
      value = scripted(range, draws);
      ranges.push_back(range);
      ++draws;
    }
  }
  // The script read from any point, on any thread: it must give the same
  // value for the same index wherever it is asked.
  std::unique_ptr<DrawsAhead> drawsAhead(std::int32_t range, std::int64_t,
                                         const ForEachPart&) override {
    return std::make_unique<Ahead>(*this, range);
  }

  std::int64_t draws = 0;
  std::vector<std::int32_t> ranges;         // of every draw, in order
  std::vector<std::int64_t> reseedsAtDraw;  // draws made before each reseed

 private:
  class Ahead final : public DrawsAhead {
   public:
    Ahead(ScriptedRandomSource& source, std::int32_t range)
        : m_source(source), m_range(range), m_first(source.draws) {}
    class Reader final : public DrawsAhead::Reader {
     public:
      explicit Reader(const Ahead& ahead) : m_ahead(ahead) {}
      void moveTo(std::int64_t first) override { m_next = first; }
      void read(std::span<std::int32_t> out) override {
        for (std::int32_t& value : out) {
          value = m_ahead.m_source.scripted(m_ahead.m_range, m_ahead.m_first + m_next++);
        }
      }

     private:
      const Ahead& m_ahead;
      std::int64_t m_next = 0;
    };
    std::unique_ptr<DrawsAhead::Reader> reader() const override {
      return std::make_unique<Reader>(*this);
    }
    void take(std::int64_t count) override {
      m_source.ranges.insert(m_source.ranges.end(), static_cast<std::size_t>(count), m_range);
      m_source.draws += count;
    }

   private:
    ScriptedRandomSource& m_source;
    std::int32_t m_range;
    std::int64_t m_first;
  };

  std::int32_t scripted(std::int32_t range, std::int64_t index) const {
    const std::int32_t value = m_script(range, index);
    const auto bound = static_cast<std::uint32_t>(range);
    if (bound == 0 ? value != 0 : static_cast<std::uint32_t>(value) >= bound) {
      throw std::logic_error("scripted draw " + std::to_string(value) +
                             " is not possible for range " + std::to_string(range));
    }
    return value;
  }

  Script m_script;
};
