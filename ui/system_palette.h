#pragma once

class QPalette;

// Puts the palette's colours into the core's system-colour table for the
// roles the palette has; the others keep the core's defaults. Called once at
// start-up, before any swatch is drawn or pixel written.
void useDesktopColors(const QPalette& palette);
