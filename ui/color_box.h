#pragma once

#include <QComboBox>

#include "picture/color.h"
#include "picture/system_colors.h"

// The colour list: each entry a swatch and the colour's identifier. System
// colours are drawn as `colors` has them (the session's table, filled from
// the desktop's palette at start-up), so a swatch shows what a pixel write
// stores. A screen reader reads the chosen identifier as the list's text.
class TColorBox : public QComboBox {
 public:
  TColorBox(QWidget* parent, const QRect& geometry, const SystemColors& colors);

  // The chosen entry's colour value; system colours as references.
  TColor Selected() const;
};
