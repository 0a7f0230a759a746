#pragma once

#include <cstdint>

// A colour value: 0x00BBGGRR for RGB, 0xFF0000nn for a reference to the
// desktop's colour number nn, 0xFFFFFFFF for "no colour". Signed, because every
// negative value is drawn as a system-colour reference.
using TColor = std::int32_t;

inline constexpr TColor kNoColor = static_cast<TColor>(0xFFFFFFFFu);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor rgbColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<TColor>(red | (green << 8) | (blue << 16));
}
constexpr std::uint8_t redOf(TColor color) { return static_cast<std::uint8_t>(color); }
constexpr std::uint8_t greenOf(TColor color) { return static_cast<std::uint8_t>(color >> 8); }
constexpr std::uint8_t blueOf(TColor color) { return static_cast<std::uint8_t>(color >> 16); }

constexpr bool isSystemColor(TColor color) { return color < 0; }
constexpr TColor systemColor(std::uint8_t number) {
  return static_cast<TColor>(0xFF000000u | number);
}
