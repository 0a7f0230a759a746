#include "batch/batch_steps.h"

#include "effects/scatter_points.h"
#include "picture/commands.h"

namespace {

// TEXT is converted as the window converts its edit fields' texts, with the
// same message when it is not an integer.
constexpr BatchStep kSteps[] = {
    {"--scatter", "TEXT", "scatter points: every pixel from a random one in a square of side TEXT",
     "scatter",
     [](BatchSession& session, std::string_view text) {
       scatterPoints(session.effectTarget(), text);
     }},
    {"--step-back", "", "put back the picture from before the last effect", "step back",
     [](BatchSession& session, std::string_view) { stepBackCommand(session.slots()); }},
    {"--initial", "", "put back the picture as loaded", "initial image",
     [](BatchSession& session, std::string_view) { initialImageCommand(session.slots()); }},
};

}  // namespace

std::span<const BatchStep> batchSteps() { return kSteps; }

const BatchStep* findBatchStep(std::string_view option) {
  for (const BatchStep& step : kSteps) {
    if (step.option == option) return &step;
  }
  return nullptr;
}
