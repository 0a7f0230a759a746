#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "batch/batch_session.h"
#include "picture/color.h"

// One option that runs a command on the loaded picture, in the order the
// options are given. A new effect or setting is one more entry in the table.
struct BatchStep {
  std::string_view option;    // "--scatter"
  std::string_view argument;  // its value's name in the usage text, or "" for none
  std::string_view help;      // one line for the usage text
  std::string_view label;     // shown before the progress percentage
  void (*run)(BatchSession& session, std::string_view argument);
  // Checks the argument while the command line is read, throwing UsageError;
  // null where any text is taken (effects convert theirs as the window does).
  void (*check)(std::string_view argument) = nullptr;
};

// A colour given on the command line: an identifier of the window's colour
// list (clRed, clBtnFace ...) or a colour value in hexadecimal, $00BBGGRR.
std::optional<TColor> parseColorArgument(std::string_view text);

std::span<const BatchStep> batchSteps();
const BatchStep* findBatchStep(std::string_view option);
