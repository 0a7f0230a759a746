#pragma once

#include <QAccessible>

class QWidget;

// What assistive technology (a screen reader, which reads the window through
// AT-SPI) is told of the window's own widgets, where Qt's defaults for their
// classes say too little: the gauge is a progress bar with its value, a
// picture view an image named by what it shows, and the colour list is
// named by its caption and reads its chosen entry as its text. The gauge,
// the views and the colour list install this themselves; it is installed
// once, whoever asks first.
void installAccessibleInterfaces();

// Gives `widget` the role `role` for assistive technology, where Qt would
// report it as a plain area: the toolbar, its separators, the window.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
