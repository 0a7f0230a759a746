#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "session/session.h"

enum class CommandId { ScatterPoints, Lines, RoughFrame, FrameColor, StepBack, InitialImage };

// What a command takes from its face besides the session.
enum class CommandArgument {
  None,
  Text,       // an edit field's text, converted by the effect (TEXT in dapplix-batch's usage)
  ColorName,  // a colour as parseColorArgument reads it (NAME)
};

// One command on a session. The window's buttons and dapplix-batch's steps
// both run these; each face gives the argument its own way (the window from
// an edit field, the tool from its command line). LOAD and SAVE are the
// session's too (Session::load, Session::save), with each face's own way of
// reading and naming its files.
struct SessionCommand {
  CommandId id;
  std::string_view name;  // the tool's option is "--" + name; also its progress label
  CommandArgument argument;
  Session::SlotsRead reads;  // the slots it reads back
  void (*run)(Session& session, std::string_view argument);
};

// In the order the tool's usage lists them.
std::span<const SessionCommand> sessionCommands();
const SessionCommand& sessionCommand(CommandId id);
const SessionCommand* findSessionCommand(std::string_view name);

// A colour given as text: an identifier of the window's colour list (clRed,
// clBtnFace ...) in any case, a colour value in hexadecimal as the list
// writes it, $00BBGGRR, or as #RRGGBB.
std::optional<TColor> parseColorArgument(std::string_view text);
