#include "ui/qt_settings.h"

#include <QSettings>

std::unique_ptr<QTemporaryDir> keepQtSettingsForThisRun() {
  auto folder = std::make_unique<QTemporaryDir>();
  // A path that cannot be created: QSettings then reads nothing and writes
  // nothing, rather than falling back to the home folder.
  const QString path = folder->isValid() ? folder->path() : QStringLiteral("/dev/null/Dapplix");
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, path);
  }
  if (!folder->isValid()) return nullptr;
  return folder;
}
