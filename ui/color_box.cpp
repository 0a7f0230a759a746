#include "ui/color_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>

#include "picture/color_names.h"
#include "picture/system_colors.h"

namespace {

QIcon swatch(TColor color, const QSize& size) {
  const TColor rgb = resolveColor(color);
  QPixmap pixmap(size);
  pixmap.fill(QColor(redOf(rgb), greenOf(rgb), blueOf(rgb)));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent, const QRect& geometry) : QComboBox(parent) {
  setGeometry(geometry);
  const QSize swatchSize(16, 12);
  setIconSize(swatchSize);
  for (const NamedColor& entry : kColorList) {
    addItem(swatch(entry.value, swatchSize),
            QString::fromUtf8(entry.name.data(), entry.name.size()), entry.value);
  }
  setCurrentIndex(findText(QStringLiteral("clBlack")));
  setMaxVisibleItems(16);
  // The box is narrower than the longest identifiers; the open list is not.
  view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24);
}

TColor TColorBox::Selected() const { return currentData().toInt(); }
