/*
 * Ties each step option to the code that runs it on a BatchSession, through a constant table that
 * findBatchStep searches by option text. Steps share state only through the session: the colour
 * step stores a colour there, and a later frame step reads it, so their order matters. An
 * argument's check, where a step has one, must have passed before its run is called.
 */
#include "batch/batch_steps.h"

#include "batch/batch_command.h"
#include "effects/integer_text.h"
#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "picture/color_names.h"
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
    {"--lines", "TEXT", "lines: strokes of length TEXT from every pixel of a random colour",
     "lines",
     [](BatchSession& session, std::string_view text) { drawLines(session.effectTarget(), text); }},
    {"--frame", "TEXT", "rough frame in the --colour colour, with steps of range TEXT", "frame",
     [](BatchSession& session, std::string_view text) {
       roughFrame(session.effectTarget(), session.selectedColor(), text);
     }},
    {"--colour", "NAME", "the frame colour for the --frame steps after it (clBlack at start)",
     "colour",
     [](BatchSession& session, std::string_view name) {
       // Dereferenced untested, because check has to have accepted this same name; an empty
       // optional here would be undefined behaviour.
       session.setSelectedColor(*parseColorArgument(name));
     },
     [](std::string_view name) {
       if (!parseColorArgument(name)) {
         throw UsageError(
             "--colour takes a colour list name such as clRed or clBtnFace, or "
             "$00BBGGRR, not '" +
             std::string(name) + "'");
       }
     }},
    {"--step-back", "", "put back the picture from before the last effect", "step back",
     [](BatchSession& session, std::string_view) { stepBackCommand(session.slots()); }},
    {"--initial", "", "put back the picture as loaded", "initial image",
     [](BatchSession& session, std::string_view) { initialImageCommand(session.slots()); }},
};

}  // namespace

std::optional<TColor> parseColorArgument(std::string_view text) {
  // Names are tried first. Other text needs a leading '$', so a plain decimal such as 255 gives
  // nothing although it is an integer.
  if (const auto named = colorByName(text)) return named;
  if (!text.starts_with('$')) return std::nullopt;
  return parseInteger(text);
}

std::span<const BatchStep> batchSteps() { return kSteps; }

const BatchStep* findBatchStep(std::string_view option) {
  for (const BatchStep& step : kSteps) {
    // The whole option must match. The pointer is into the static table, so it stays valid and is
    // not the caller's to free.
    if (step.option == option) return &step;
  }
  return nullptr;
}
