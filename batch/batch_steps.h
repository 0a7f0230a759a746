#pragma once

#include "batch/batch_session.h"

#include <span>
#include <string_view>

// One option that runs a command on the loaded picture, in the order the
// options are given. A new effect or setting is one more entry in the table.
struct BatchStep {
  std::string_view option;    // "--scatter"
  std::string_view argument;  // its value's name in the usage text, or "" for none
  std::string_view help;      // one line for the usage text
  std::string_view label;     // shown before the progress percentage
  void (*run)(BatchSession& session, std::string_view argument);
};

std::span<const BatchStep> batchSteps();
const BatchStep* findBatchStep(std::string_view option);
