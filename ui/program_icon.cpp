/*
 * Paints the program's mark at a requested pixel size and gathers four sizes into one icon, each
 * drawn afresh rather than scaled.
 */
#include "ui/program_icon.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace {

constexpr int kCells = 8;

}  // namespace

QImage programIconImage(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const std::array<QColor, 4> colors = {Qt::black, QColor(0x80, 0, 0), QColor(0, 0x80, 0),
                                        QColor(0, 0, 0x80)};
  // Cell edges are rounded to whole pixels, so every size stays crisp.
  const auto edge = [side](int cell) { return cell * side / kCells; };
  for (int y = 0; y < kCells; ++y) {
    for (int x = 0; x < kCells; ++x) {
      // Modulo 4 the sum equals x - y, so row 1 has dots at x = 1 and 5.
      if ((x * 5 + y * 3) % 4 != 0) continue;
      // QRect includes both corner points, hence the - 1: at side 16, cell 1 covers pixels 2 and
      // 3.
      painter.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)),
                       colors[(x + y) % 4]);
    }
  }
  // One pixel at the designed 32, growing with the icon.
  const int border = std::max(1, side / 32);
  // Drawn after the cells, so the border covers the dots that reach the edge.
  painter.fillRect(0, 0, side, border, Qt::black);
  painter.fillRect(0, side - border, side, border, Qt::black);
  painter.fillRect(0, 0, border, side, Qt::black);
  painter.fillRect(side - border, 0, border, side, Qt::black);
  return image;
}

QIcon programIcon() {
  QIcon icon;
  for (const int side : {16, 32, 48, 64})
    icon.addPixmap(QPixmap::fromImage(programIconImage(side)));
  return icon;
}
