#pragma once

#include <QComboBox>

#include "picture/color.h"

// The colour list: each entry a swatch and the colour's identifier. System
// colours are drawn as the desktop shows them (the core's table, filled from
// the palette at start-up), so a swatch shows what a pixel write stores.
class TColorBox : public QComboBox {
 public:
  TColorBox(QWidget* parent, const QRect& geometry);

  // The chosen entry's colour value; system colours as references.
  TColor Selected() const;
};
