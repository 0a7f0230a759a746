#include "ui/color_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QPainter>
#include <QPixmap>

#include "picture/color_names.h"
#include "ui/accessibility.h"

namespace {

QIcon swatch(TColor rgb, const QSize& size) {
  QPixmap pixmap(size);
  pixmap.fill(QColor(redOf(rgb), greenOf(rgb), blueOf(rgb)));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  // A one-pixel outline reaches one past its rectangle, so a 16 by 12 swatch needs 15 by 11.
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent, const QRect& geometry, const SystemColors& colors)
    : QComboBox(parent) {
  setGeometry(geometry);
  const QSize swatchSize(16, 12);
  setIconSize(swatchSize);
  for (const NamedColor& entry : kColorList) {
    addItem(swatch(colors.resolve(entry.value), swatchSize),
            QString::fromUtf8(entry.name.data(), entry.name.size()), entry.value);
  }
  setCurrentIndex(findText(QStringLiteral("clBlack")));
  setMaxVisibleItems(16);
  // The box is narrower than the longest identifiers; the open list is not.
  view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24);
  installAccessibleInterfaces();
  // A screen reader reads the chosen entry as the list's text, so a new
  // choice is told as that text replaced.
  connect(this, &QComboBox::currentTextChanged, this,
          [this, shown = currentText()](const QString& text) mutable {
            QAccessibleTextUpdateEvent event(this, 0, shown, text);
            QAccessible::updateAccessibility(&event);
            shown = text;
          });
}

TColor TColorBox::Selected() const { return currentData().toInt(); }
