#pragma once

// The edit fields' integer rule read plainly, on std::from_chars: leading
// blanks, one sign, then decimal digits or a hexadecimal prefix and digits;
// decimal in the signed 32-bit range, hexadecimal up to FFFFFFFF as two's
// complement, negated with wrap-around. The conversion is held to it.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

inline std::optional<std::int32_t> plainIntegerReading(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  int base = 10;
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      base = 16;
      break;
    }
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars takes no sign of its own for an unsigned number, so a
  // second sign stops it like any other character.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (base == 16) {
    if (value > 0xFFFFFFFFu) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (value > (negative ? 0x80000000u : 0x7FFFFFFFu)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? 0 - static_cast<std::int64_t>(value)
                                            : static_cast<std::int64_t>(value));
}
