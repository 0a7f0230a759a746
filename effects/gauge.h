#pragma once

// Told each time the gauge's shown percentage changes, so a widget can
// repaint at once, inside the running effect.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void progressChanged(int progress) = 0;
};

// The progress gauge's value: 0 ... 100, anything outside stored as the
// nearer end.
class Gauge {
 public:
  explicit Gauge(ProgressSink* sink = nullptr) : m_sink(sink) {}

  void setSink(ProgressSink* sink) { m_sink = sink; }
  int Progress() const { return m_progress; }
  void setProgress(int value) {
    const int clamped = value < 0 ? 0 : value > 100 ? 100 : value;
    if (clamped == m_progress) return;
    m_progress = clamped;
    if (m_sink != nullptr) m_sink->progressChanged(m_progress);
  }

 private:
  ProgressSink* m_sink;
  int m_progress = 0;
};
