/*
 * Holds the table of commands that run on a Session, each row joining an id and a name to its
 * argument kind, description, slots read and function. Rows are found by id or by name, and the
 * functions without an argument ignore the text. The colour and frame commands meet only in the
 * session: one stores the selected colour, the other reads it.
 */
#include "session/session_command.h"

#include <algorithm>

#include "effects/integer_text.h"
#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "picture/color_names.h"
#include "picture/messages.h"
#include "session/commands.h"

namespace {

// A row that copies from a hidden slot must name that slot instead: in a session built without it
// the slot stays empty, and the copy would empty the working slot.
constexpr Session::SlotsRead kReadsNone{.snapshot = false, .initial = false};

// A text argument is converted as the window converts its edit fields'
// texts, with the same message when it is not an integer.
constexpr SessionCommand kCommands[] = {
    {CommandId::ScatterPoints, "scatter", CommandArgument::Text,
     "scatter points: every pixel from a random one in a square of side TEXT", kReadsNone,
     [](Session& session, std::string_view text) { scatterPoints(session.effectTarget(), text); }},
    {CommandId::Lines, "lines", CommandArgument::Text,
     "lines: strokes of length TEXT from every pixel of a random colour", kReadsNone,
     [](Session& session, std::string_view text) { drawLines(session.effectTarget(), text); }},
    {CommandId::RoughFrame, "frame", CommandArgument::Text,
     "rough frame in the --colour colour, with steps of range TEXT", kReadsNone,
     [](Session& session, std::string_view text) {
       roughFrame(session.effectTarget(), session.selectedColor(), text);
     }},
    {CommandId::FrameColor, "colour", CommandArgument::ColorName,
     "the frame colour for the --frame steps after it (clBlack at start)", kReadsNone,
     [](Session& session, std::string_view name) {
       const std::optional<TColor> color = parseColorArgument(name);
       // Thrown before the colour is stored, so an unknown name keeps the earlier selection.
       if (!color) throw CommandError(unknownColorMessage(name));
       session.setSelectedColor(*color);
     }},
    {CommandId::StepBack,
     "step-back",
     CommandArgument::None,
     "put back the picture from before the last effect",
     {.snapshot = true, .initial = false},
     [](Session& session, std::string_view) { stepBackCommand(session.pictureSlots()); }},
    {CommandId::InitialImage,
     "initial",
     CommandArgument::None,
     "put back the picture as loaded",
     {.snapshot = false, .initial = true},
     [](Session& session, std::string_view) { initialImageCommand(session.pictureSlots()); }},
};

}  // namespace

std::span<const SessionCommand> sessionCommands() { return kCommands; }

const SessionCommand& sessionCommand(CommandId id) {
  // The result is dereferenced without a test for the end, so every id passed in must have a row
  // in kCommands.
  return *std::ranges::find(kCommands, id, &SessionCommand::id);
}

const SessionCommand* findSessionCommand(std::string_view name) {
  const auto found = std::ranges::find(kCommands, name, &SessionCommand::name);
  // The pointer leads into the constant table, so it stays valid and the caller does not free it.
  return found == std::end(kCommands) ? nullptr : found;
}

std::optional<TColor> parseColorArgument(std::string_view text) {
  if (const auto named = colorByName(text)) return named;
  // Text that is no colour name needs the dollar sign: "$FF" goes on to parseInteger, while "FF"
  // gives nothing.
  if (!text.starts_with('$')) return std::nullopt;
  return parseInteger(text);
}
