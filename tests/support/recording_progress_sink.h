#pragma once

#include "effects/gauge.h"

#include <vector>

// Remembers every value the gauge repainted with.
class RecordingProgressSink : public ProgressSink {
 public:
  void progressChanged(int progress) override { shown.push_back(progress); }
  std::vector<int> shown;
};
