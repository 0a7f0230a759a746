#include <QApplication>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "picture/messages.h"
#include "ui/Unit1.h"
#include "ui/error_report.h"
#include "ui/qt_settings.h"
#include "ui/qt_thread_pool.h"
#include "ui/qt_translations.h"
#include "ui/signal_quit.h"
#include "ui/system_palette.h"
#include "ui/window_arguments.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kCannotRun = 1;

WindowArguments readArguments(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return readWindowArguments(arguments);
}

// The window's run, from the application object to the end of its event
// loop; everything it made is gone when it returns.
int runWindow(int argc, char** argv, int& endingSignal) {
  QApplication application(argc, argv);
  // Qt has taken its own options out of argv; what is left is ours.
  const WindowArguments arguments = readArguments(argc, argv);
  if (arguments.action == WindowArguments::Action::Refuse) {
    std::cerr << "Dapplix: " << arguments.reason << "\n";
    return kUsageError;
  }
  // Before anything paints, and while memory is plentiful.
  if (keepQtThreadsReady() == 0) {
    std::cerr << "Dapplix: " << kOutOfMemory << ".\n";
    return kCannotRun;
  }
  // Made before everything it must see destroyed when a signal ends the
  // window, and so destroyed after them.
  const SignalQuit signalQuit;
  QApplication::setApplicationName(QString::fromStdString(
      applicationTitle(QCoreApplication::applicationFilePath().toStdString())));
  // Wayland desktops find the window's icon and name through its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanto.Dapplix"));
  const auto qtTranslations = installQtTranslations(QLocale::system());
  const auto qtSettings = keepQtSettingsForThisRun();
  int status = 0;
  {
    // The session outlives the window that shows it. Swatches and pixel
    // writes resolve system colours as this desktop shows them.
    Session session;
    session.systemColors() = desktopColors(QApplication::palette());
    TForm1 Form1(session);
    Form1.show();
    // Without a window manager nothing else gives the window the keyboard.
    Form1.activateWindow();
    if (!arguments.file.empty()) {
      // The message box of a failed load, as for LOAD, opens over the window.
      // The message names the file by its full path, as after the dialog.
      std::error_code noFolder;
      std::filesystem::path file = std::filesystem::absolute(arguments.file, noFolder);
      if (noFolder) file = arguments.file;
      QTimer::singleShot(0, &Form1, [&Form1, file] { Form1.loadFile(file.string()); });
    }
    status = application.exec();
  }
  endingSignal = signalQuit.signal();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display, so they answer before Qt looks for one.
  const WindowArguments early = readArguments(argc, argv);
  if (early.action == WindowArguments::Action::Help) {
    std::cout << windowHelpText();
    return 0;
  }
  if (early.action == WindowArguments::Action::Version) {
    std::cout << windowVersionText();
    return 0;
  }
  int endingSignal = 0;
  const int status = runWindow(argc, argv, endingSignal);
  // Ended by a signal, with everything cleaned up: whoever started the
  // window sees the signal, as without the clean-up.
  if (endingSignal != 0) {
    std::signal(endingSignal, SIG_DFL);
    std::raise(endingSignal);
  }
  return status;
}
