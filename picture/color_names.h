/*
 * Maps colour identifiers such as clRed to TColor values. colorByName scans the one constant table
 * from the front and gives the value of the first entry whose text is equal. The array's length is
 * written out: a row removed without lowering it leaves an entry with an empty name and value 0,
 * which an empty search text would then match.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "picture/color.h"

struct NamedColor {
  std::string_view name;
  TColor value;
};

// The colour list's entries in their order: 16 standard colours, 4 extended
// ones, and 30 system colours as references (0xFF0000nn).
inline constexpr std::array<NamedColor, 50> kColorList = {{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", systemColor(0x0A)},
    {"clActiveCaption", systemColor(0x02)},
    {"clAppWorkSpace", systemColor(0x0C)},
    {"clBackground", systemColor(0x01)},
    {"clBtnFace", systemColor(0x0F)},
    {"clBtnHighlight", systemColor(0x14)},
    {"clBtnShadow", systemColor(0x10)},
    {"clBtnText", systemColor(0x12)},
    {"clCaptionText", systemColor(0x09)},
    {"clGradientActiveCaption", systemColor(0x1B)},
    {"clGradientInactiveCaption", systemColor(0x1C)},
    {"clGrayText", systemColor(0x11)},
    {"clHighlight", systemColor(0x0D)},
    {"clHighlightText", systemColor(0x0E)},
    {"clHotLight", systemColor(0x1A)},
    {"clInactiveBorder", systemColor(0x0B)},
    {"clInactiveCaption", systemColor(0x03)},
    {"clInactiveCaptionText", systemColor(0x13)},
    {"clInfoBk", systemColor(0x18)},
    {"clInfoText", systemColor(0x17)},
    {"clMenu", systemColor(0x04)},
    {"clMenuBar", systemColor(0x1E)},
    {"clMenuHighlight", systemColor(0x1D)},
    {"clMenuText", systemColor(0x07)},
    {"clScrollBar", systemColor(0x00)},
    {"cl3DDkShadow", systemColor(0x15)},
    {"cl3DLight", systemColor(0x16)},
    {"clWindow", systemColor(0x05)},
    {"clWindowFrame", systemColor(0x06)},
    {"clWindowText", systemColor(0x08)},
}};

inline std::optional<TColor> colorByName(std::string_view name) {
  for (const NamedColor& entry : kColorList) {
    // The match is exact, case included: "clBtnFace" gives 0xFF00000F, negative as a TColor, while
    // "clbtnface" finds nothing.
    if (entry.name == name) return entry.value;
  }
  // An unknown name has no value at all, which keeps it apart from clBlack, whose value is 0. Test
  // the optional itself, not the number in it.
  return std::nullopt;
}
