#pragma once

#include <array>

#include "picture/color.h"

// The desktop's colours for its roles, by system-colour number. The numbers
// 0x00 ... 0x1E have a colour; every other number resolves to black. The core
// starts from a fixed default table, and the window replaces the entries for
// which the desktop's palette has a colour.
namespace system_colors {

inline constexpr int kCount = 0x1F;

TColor rgb(int number);
void set(int number, TColor rgb);
void restoreDefaults();
const std::array<TColor, kCount>& defaults();

}  // namespace system_colors

// What a colour value draws as: RGB values unchanged, any negative value the
// desktop's colour for its low byte.
inline TColor resolveColor(TColor color) {
  return isSystemColor(color) ? system_colors::rgb(color & 0xFF) : color;
}
