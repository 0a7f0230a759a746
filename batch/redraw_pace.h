#pragma once

#include <chrono>
#include <optional>

// How often a line rewritten in place on a terminal is drawn: at once the
// first time, then at most once an interval, a tenth of a second, so that a
// long run writes a few lines a second to the terminal instead of one for
// every change of its gauge.
class RedrawPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

  // Whether a redraw at `now` is due; when it is, it counts as drawn.
  bool take(Clock::time_point now) {
    if (m_last && now - *m_last < kInterval) return false;
    m_last = now;
    return true;
  }
  // When the next redraw is due.
  Clock::time_point next() const { return m_last ? *m_last + kInterval : Clock::time_point(); }

 private:
  std::optional<Clock::time_point> m_last;
};
