// The window's tests run without a display, on Qt's offscreen platform.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt_thread_pool.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As the window does: a paint never waits on a thread the pool cannot make.
  if (keepQtThreadsReady() == 0) return 1;
  // Under the thread limit of the tests (tests/support/thread_limit.cpp),
  // no thread is made from here on.
  using Refuse = void (*)();
  if (auto refuse = reinterpret_cast<Refuse>(dlsym(RTLD_DEFAULT, "dapplixRefuseNewThreads"))) {
    refuse();
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
