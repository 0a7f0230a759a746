#pragma once

#include <array>

#include "picture/color.h"

// The desktop's colours for its roles, by system-colour number: what a
// system-colour reference draws as. The numbers 0x00 ... 0x1E have a colour;
// every other number resolves to black. A table starts from a fixed default
// one; the window's session puts in the colours its desktop's palette has.
class SystemColors {
 public:
  static constexpr int kCount = 0x1F;

  SystemColors() : m_table(defaults()) {}

  TColor rgb(int number) const {
    return number >= 0 && number < kCount ? m_table[static_cast<std::size_t>(number)] : clBlack;
  }
  void set(int number, TColor rgb);
  // What a colour value draws as: RGB values unchanged, any negative value
  // the colour for its low byte.
  TColor resolve(TColor color) const { return isSystemColor(color) ? rgb(color & 0xFF) : color; }

  static const std::array<TColor, kCount>& defaults();
  // The default table, for a pixel write given no other.
  static const SystemColors& standard();

 private:
  std::array<TColor, kCount> m_table;
};
