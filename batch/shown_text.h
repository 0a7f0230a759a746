#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Names and values from outside, as the tool shows them on standard error.
// A byte that a terminal would take as a control (an escape sequence that
// clears the screen or sets the window's title) or that is not part of
// UTF-8 text is shown escaped, in the shell's own quoting, as GNU coreutils
// quotes names: "n\033[2J.bmp" is shown as 'n'$'\033''[2J.bmp', which a
// shell reads back as the same bytes.

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text);

// The name as it stands where every byte of it is printable text, else
// quoted as quotedText quotes it.
std::string shownName(std::string_view name);

// The text in single quotes, as a refusal shows a value ('abc'), with a
// quote inside written '\'' and every byte that is not printable text as
// $'\ooo' (or $'\n', $'\t' ...).
std::string quotedText(std::string_view text);

// A message that may hold `names` (the paths a failure's message quotes),
// with each of them shown as shownName shows it; any other byte that is not
// printable text becomes '?'.
std::string shownMessage(std::string message, std::initializer_list<std::string_view> names);
