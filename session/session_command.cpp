/*
 * Holds the one table that ties a command's id, option name, kind of argument and slots read to
 * the function that runs it, so a caller can pick an entry by id or by name and call its run. The
 * effect entries work on the session's effectTarget(). The colour entry draws nothing: it stores a
 * colour in the session, which a later frame entry reads with selectedColor(), so the order of
 * those two matters. parseColorArgument gives an empty optional for text it cannot read, which the
 * colour entry turns into a CommandError.
 */
#include "session/session_command.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "effects/integer_text.h"
#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "picture/color_names.h"
#include "picture/messages.h"

namespace {

constexpr Session::SlotsRead kReadsNone{.snapshot = false, .initial = false};

// A text argument is converted as the window converts its edit fields'
// texts, with the same message when it is not an integer.
constexpr SessionCommand kCommands[] = {
    {CommandId::ScatterPoints, "scatter", CommandArgument::Text, kReadsNone,
     [](Session& session, std::string_view text) { scatterPoints(session.effectTarget(), text); }},
    {CommandId::Lines, "lines", CommandArgument::Text, kReadsNone,
     [](Session& session, std::string_view text) { drawLines(session.effectTarget(), text); }},
    {CommandId::RoughFrame, "frame", CommandArgument::Text, kReadsNone,
     [](Session& session, std::string_view text) {
       roughFrame(session.effectTarget(), session.selectedColor(), text);
     }},
    {CommandId::FrameColor, "colour", CommandArgument::ColorName, kReadsNone,
     [](Session& session, std::string_view name) {
       const std::optional<TColor> color = parseColorArgument(name);
       if (!color) throw CommandError(unknownColorMessage(name));
       session.setSelectedColor(*color);
     }},
    {CommandId::StepBack,
     "step-back",
     CommandArgument::None,
     {.snapshot = true, .initial = false},
     [](Session& session, std::string_view) { session.stepBack(); }},
    {CommandId::InitialImage,
     "initial",
     CommandArgument::None,
     {.snapshot = false, .initial = true},
     [](Session& session, std::string_view) { session.initialImage(); }},
};

}  // namespace

std::span<const SessionCommand> sessionCommands() { return kCommands; }

const SessionCommand& sessionCommand(CommandId id) {
  // The result of find is dereferenced unchecked, which holds because each CommandId value has a
  // row in kCommands. A new enumerator needs its row too, or this reads past the array.
  return *std::ranges::find(kCommands, id, &SessionCommand::id);
}

const SessionCommand* findSessionCommand(std::string_view name) {
  const auto found = std::ranges::find(kCommands, name, &SessionCommand::name);
  return found == std::end(kCommands) ? nullptr : found;
}

std::optional<TColor> parseColorArgument(std::string_view text) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (const NamedColor& entry : kColorList) {
    if (std::ranges::equal(entry.name, text, {}, lower, lower)) return entry.value;
  }
  if (text.starts_with('#')) {
    // #RRGGBB, as web pages and most drawing programs write a colour.
    const std::string_view digits = text.substr(1);
    std::uint32_t rgb = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    // Six digits must be there and all be consumed: #f00 parses as a number but has three digits,
    // and #12345g stops at the g, so both are refused.
    if (digits.size() != 6 || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return rgbColor(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb));
  }
  // Without its $ a plain 123 is refused here and never reaches parseInteger.
  if (!text.starts_with('$')) return std::nullopt;
  return parseInteger(text);
}
