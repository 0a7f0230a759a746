#pragma once

#include <numeric>
#include <vector>

#include "effects/gauge.h"

// Remembers every value the gauge repainted with.
class RecordingProgressSink : public ProgressSink {
 public:
  void progressChanged(int progress) override { shown.push_back(progress); }
  std::vector<int> shown;
};

// What an effect's gauge shows over a scan of at least 100 positions: a step
// for each percent up to 100, then 0 at its end.
inline std::vector<int> oneTo100ThenZero() {
  std::vector<int> shown(100);
  std::iota(shown.begin(), shown.end(), 1);
  shown.push_back(0);
  return shown;
}
