/*
 * Turns an edit field's text into a signed 32-bit integer. parseInteger strips blanks and a sign,
 * then hands the rest to the hexadecimal or decimal parser, and an empty result means failure.
 * readInteger turns that failure into a CommandError carrying the text as it was given.
 */
#include "effects/integer_text.h"

#include "picture/messages.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits after a hexadecimal prefix: at least one, at most 32 bits of value.
std::optional<std::uint32_t> parseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
    // leading zeros cost nothing.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Decimal digits, giving their magnitude; anything past 2^31 fails either sign.
std::optional<std::uint64_t> parseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0x80000000u) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> parseInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  // The sign is already gone here, so "-$10" gives -16.
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!text.starts_with(prefix)) continue;
    const auto bits = parseHex(text.substr(prefix.size()));
    if (!bits) return std::nullopt;
    // Negation wraps around in 32 bits, so "-$80000000" is -2147483648 again.
    return static_cast<std::int32_t>(negative ? 0u - *bits : *bits);
  }

  const auto magnitude = parseDecimal(text);
  // 2147483648 passes parseDecimal but is valid only after a minus sign.
  if (!magnitude || (!negative && *magnitude > 0x7FFFFFFF)) return std::nullopt;
  // For "-2147483648" the unsigned subtraction wraps in 64 bits, and the cast keeps the low 32
  // bits, 80000000 in hexadecimal, which is the least value.
  return static_cast<std::int32_t>(negative ? 0 - *magnitude : *magnitude);
}

std::int32_t readInteger(std::string_view text) {
  const auto value = parseInteger(text);
  if (!value) throw CommandError(notAnIntegerMessage(text));
  return *value;
}
