#include "ui/system_palette.h"

#include <QPalette>

namespace {

struct RoleColor {
  int number;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Desktop roles by system-colour number. Captions, borders, the desktop
// background and the workspace have no counterpart in a Qt palette.
constexpr RoleColor kRoles[] = {
    {0x04, QPalette::Active, QPalette::Window},           // menu
    {0x05, QPalette::Active, QPalette::Base},             // window
    {0x07, QPalette::Active, QPalette::WindowText},       // menu text
    {0x08, QPalette::Active, QPalette::Text},             // window text
    {0x0D, QPalette::Active, QPalette::Highlight},        // highlight
    {0x0E, QPalette::Active, QPalette::HighlightedText},  // highlight text
    {0x0F, QPalette::Active, QPalette::Button},           // button face
    {0x10, QPalette::Active, QPalette::Dark},             // button shadow
    {0x11, QPalette::Disabled, QPalette::Text},           // grey text
    {0x12, QPalette::Active, QPalette::ButtonText},       // button text
    {0x14, QPalette::Active, QPalette::Light},            // button highlight
    {0x15, QPalette::Active, QPalette::Shadow},           // 3D dark shadow
    {0x16, QPalette::Active, QPalette::Midlight},         // 3D light
    {0x17, QPalette::Active, QPalette::ToolTipText},      // tooltip text
    {0x18, QPalette::Active, QPalette::ToolTipBase},      // tooltip background
    {0x1A, QPalette::Active, QPalette::Link},             // hot-tracked item
    {0x1D, QPalette::Active, QPalette::Highlight},        // menu highlight
    {0x1E, QPalette::Active, QPalette::Window},           // menu bar
};

}  // namespace

SystemColors desktopColors(const QPalette& palette) {
  SystemColors colors;
  for (const RoleColor& entry : kRoles) {
    const QColor color = palette.color(entry.group, entry.role);
    colors.set(entry.number, rgbColor(static_cast<std::uint8_t>(color.red()),
                                      static_cast<std::uint8_t>(color.green()),
                                      static_cast<std::uint8_t>(color.blue())));
  }
  return colors;
}
