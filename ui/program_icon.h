#pragma once

#include <QIcon>
#include <QImage>

// The program's mark: a few coarse dots on white in a black border, an 8 x 8
// grid of cells. The window's title bar and the desktop's menu show it.
QImage programIconImage(int side);
QIcon programIcon();
