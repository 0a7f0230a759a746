#pragma once

class QFileDialog;
class QWidget;

// Sizes for a dialog about to be shown, called from its show event, when its
// layout has given every part its place.

// Widens a file dialog's detail view so that its size, type and date columns
// hold their texts whole as this locale writes them ("0 байт", "34,5 МиБ"),
// and the dialog so that every column shows; Qt sizes them for English.
void widenForColumns(QFileDialog& dialog);

// Keeps a window inside its screen's available area: never larger, and moved
// back in where it reaches past an edge. A window manager's frame is known
// only once the window is on screen, so the window is fitted again then.
void fitIntoScreen(QWidget& window);
