#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "ui/Unit1.h"
#include "ui/error_report.h"
#include "ui/qt_settings.h"
#include "ui/qt_translations.h"
#include "ui/system_palette.h"
#include "ui/window_arguments.h"

namespace {

constexpr int kUsageError = 2;

WindowArguments readArguments(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return readWindowArguments(arguments);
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

  QApplication application(argc, argv);
  // Qt has taken its own options out of argv; what is left is ours.
  const WindowArguments arguments = readArguments(argc, argv);
  if (arguments.action == WindowArguments::Action::Refuse) {
    std::cerr << "Dapplix: " << arguments.reason << "\n";
    return kUsageError;
  }
  QApplication::setApplicationName(QString::fromStdString(
      applicationTitle(QCoreApplication::applicationFilePath().toStdString())));
  // Wayland desktops find the window's icon and name through its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanto.Dapplix"));
  const auto qtTranslations = installQtTranslations(QLocale::system());
  const auto qtSettings = keepQtSettingsForThisRun();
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
  return application.exec();
}
