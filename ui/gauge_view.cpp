#include "ui/gauge_view.h"

#include <QAccessible>
#include <QPainter>

#include "ui/accessibility.h"

TGauge::TGauge(QWidget* parent, const QRect& geometry, Gauge& gauge)
    : QWidget(parent), m_gauge(gauge) {
  setGeometry(geometry);
  // Every pixel is painted here, so a repaint need not paint the panel first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_gauge.setSink(this);
  installAccessibleInterfaces();
}

TGauge::~TGauge() { m_gauge.setSink(nullptr); }

// A screen reader is told of each step the eye sees.
void TGauge::progressChanged(int progress) {
  repaint();
  QAccessibleValueChangeEvent event(this, progress);
  QAccessible::updateAccessibility(&event);
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const int filled = inner.width() * Progress() / 100;
  const QRect bar(inner.left(), inner.top(), filled, inner.height());
  const QRect rest(inner.left() + filled, inner.top(), inner.width() - filled, inner.height());
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.fillRect(bar, Qt::black);
  painter.fillRect(rest, Qt::white);

  // The text is drawn twice, each time clipped to one part of the bar, so it
  // reads white over black and black over white.
  const QString text = QStringLiteral("%1%").arg(Progress());
  painter.setClipRect(bar);
  painter.setPen(Qt::white);
  painter.drawText(inner, Qt::AlignCenter, text);
  painter.setClipRect(rest);
  painter.setPen(Qt::black);
  painter.drawText(inner, Qt::AlignCenter, text);
}
