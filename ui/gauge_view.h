#pragma once

#include "effects/gauge.h"

#include <QWidget>

// The progress gauge: a bar filled in black on white from the left, a single
// border and the percentage centred. It repaints at once, inside the running
// effect, whenever the shown percentage changes; nothing else on screen does.
class TGauge : public QWidget, private ProgressSink {
 public:
  TGauge(QWidget* parent, const QRect& geometry);

  Gauge& gauge() { return m_gauge; }
  int Progress() const { return m_gauge.Progress(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void progressChanged(int progress) override;

  Gauge m_gauge{this};
};
