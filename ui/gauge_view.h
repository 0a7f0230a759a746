#pragma once

#include <QWidget>

#include "effects/gauge.h"

// The progress gauge: a bar filled in black on white from the left, a single
// border and the percentage centred. It shows a gauge that its owner keeps
// (the window's session), and repaints at once, inside the running effect,
// whenever the shown percentage changes; nothing else on screen does. A
// screen reader reads it as a progress bar and is told of each such change.
class TGauge : public QWidget, private ProgressSink {
 public:
  // `gauge` tells the view of its changes, and must outlive it.
  TGauge(QWidget* parent, const QRect& geometry, Gauge& gauge);
  ~TGauge() override;

  int Progress() const { return m_gauge.Progress(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void progressChanged(int progress) override;

  Gauge& m_gauge;
};
