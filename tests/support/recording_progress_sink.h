#pragma once

#include <vector>

#include "effects/gauge.h"

// Remembers every value the gauge repainted with.
class RecordingProgressSink : public ProgressSink {
 public:
  void progressChanged(int progress) override { shown.push_back(progress); }
  std::vector<int> shown;
};
