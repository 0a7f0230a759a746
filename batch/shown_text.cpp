#include "batch/shown_text.h"

#include <cstdio>

namespace {

// The length of the printable character at the start of `text`: a byte of
// printable ASCII, or a UTF-8 sequence that is not a C1 control (U+0080 to
// U+009F, which terminals also obey); 0 for a byte to escape.
std::size_t printableLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  const std::size_t length = utf8SequenceLength(text);
  if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return 0;
  return length;
}

bool isPrintable(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = printableLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A byte inside $'...': the C escapes the shell knows by letter, else three
// octal digits.
std::string escapedByte(unsigned char byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  char octal[5];
  std::snprintf(octal, sizeof octal, "\\%03o", byte);
  return octal;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
  }
  return length;
}

std::string shownName(std::string_view name) {
  return isPrintable(name) ? std::string(name) : quotedText(name);
}

std::string quotedText(std::string_view text) {
  // Printable runs go inside '...', the other bytes inside $'...', each
  // closed where the other begins.
  std::string quoted = "'";
  bool escaping = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = printableLength(text.substr(at));
    if (length == 0) {
      if (!escaping) quoted += "'$'";
      escaping = true;
      quoted += escapedByte(static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (text[at] == '\'') {
      // Closes either kind of quoting, then a quote of its own.
      quoted += "'\\''";
    } else {
      if (escaping) quoted += "''";
      quoted.append(text.substr(at, length));
    }
    escaping = false;
    at += length;
  }
  return quoted + "'";
}

std::string shownMessage(std::string message, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (name.empty() || isPrintable(name)) continue;
    const std::string shown = quotedText(name);
    // The window's messages put a path in double quotes; the shell's quoting
    // takes their place.
    replaceAll(message, "\"" + std::string(name) + "\"", shown);
    replaceAll(message, std::string(name), shown);
  }
  std::string safe;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t length = printableLength(std::string_view(message).substr(at));
    safe += length == 0 ? std::string_view("?") : std::string_view(message).substr(at, length);
    at += length == 0 ? 1 : length;
  }
  return safe;
}
