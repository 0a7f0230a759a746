#pragma once
// The one application object of the window benchmarks: several files of one
// program each need it, and Qt allows only one. Offscreen unless a display is
// given, so the figures can be taken on the display in DISPLAY too.
#include <QApplication>

#include "ui/qt_thread_pool.h"

inline QApplication& benchApplication() {
  static int argc = 1;
  static char name[] = "ui_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static QApplication instance(argc, argv);
  static const int threads = keepQtThreadsReady();
  (void)threads;
  return instance;
}
