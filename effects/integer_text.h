#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// An edit field's text as a signed 32-bit integer: leading blanks, at most one
// sign, then decimal digits, or "$", "x", "X", "0x", "0X" and hexadecimal
// digits. Hexadecimal may reach FFFFFFFF, read as two's complement.
std::optional<std::int32_t> parseInteger(std::string_view text);

// The same, failing with "'<text>' is not a valid integer value".
std::int32_t readInteger(std::string_view text);
