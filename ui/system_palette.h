#pragma once

#include "picture/system_colors.h"

class QPalette;

// The system colours of a desktop with this palette: the palette's colours
// for the roles it has, the default table's for the others. The window's
// session takes them at start-up, before any swatch is drawn or pixel
// written.
SystemColors desktopColors(const QPalette& palette);
