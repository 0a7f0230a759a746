// Takes a picture through the window as a user would: load, show, every
// effect, step back, initial image, save. After each step it prints the
// seconds the step took, the process's resident memory and the peak the
// step reached (the peak is reset before each step), so that a very large
// picture's cost can be read off step by step.
//
//   window_load INPUT OUTPUT     (the save writes OUTPUT.bmp)
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "ui/Unit1.h"
#include "ui/qt_thread_pool.h"

namespace {

// Kibibytes of a field of /proc/self/status ("VmRSS", "VmHWM").
long statusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

void answerFileDialog(const QString& path) {
  QTimer::singleShot(0, [path] {
    if (auto* dialog = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();
    }
  });
}

bool failed = false;

// Makes the peak (VmHWM) start again from the memory resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void step(const char* name, const std::function<void()>& command) {
  resetPeak();
  const auto start = std::chrono::steady_clock::now();
  command();
  // The view repaints what changed before the step counts as done.
  for (int round = 0; round < 5; ++round) QApplication::processEvents();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%-14s %7.2f s   resident %6ld MiB   peak %6ld MiB\n", name, seconds.count(),
              statusKib("VmRSS") / 1024, statusKib("VmHWM") / 1024);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_load INPUT OUTPUT\n");
    return 2;
  }
  const QString input = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  if (keepQtThreadsReady() == 0) return 1;

  Session session;
  TForm1 form(session);
  form.setErrorPresenter([](const QString& title, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    failed = true;
  });
  form.resize(1920, 1080);
  step("window", [&] { form.show(); });
  step("load", [&] {
    answerFileDialog(input);
    form.Button1Click();
  });
  step("scatter", [&] { form.Button2Click(); });
  step("lines", [&] { form.Button4Click(); });
  step("frame", [&] { form.Button5Click(); });
  step("step back", [&] { form.Button7Click(); });
  step("initial", [&] { form.Button6Click(); });
  step("frame again", [&] { form.Button5Click(); });
  step("save", [&] {
    answerFileDialog(output);
    form.Button3Click();
  });
  return failed ? 1 : 0;
}
