#include "ui/Unit1.h"
#include "ui/error_report.h"
#include "ui/system_palette.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(
      QString::fromStdString(applicationTitle(QCoreApplication::applicationFilePath().toStdString())));
  // Wayland desktops find the window's icon and name through its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanto.Dapplix"));
  // Swatches and pixel writes resolve system colours as this desktop shows them.
  useDesktopColors(QApplication::palette());
  TForm1 Form1;
  Form1.show();
  return application.exec();
}
