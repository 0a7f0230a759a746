#include "ui/qt_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "tests/support/modal_answer.h"
#include "ui/picture_dialog.h"

namespace {

QString qtUserSettingsFile() { return QSettings(QSettings::UserScope, "QtProject").fileName(); }

// The file dialog writes its state as it closes; it lands in the run's own
// folder, never under the home folder, and goes with the folder.
TEST(QtSettingsTest, FileDialogStateStaysInTheRunsOwnFolder) {
  const QString homeFolder = QFileInfo(qtUserSettingsFile()).path();
  QString written;
  {
    const std::unique_ptr<QTemporaryDir> folder = keepQtSettingsForThisRun();
    ASSERT_NE(folder, nullptr);
    written = qtUserSettingsFile();
    EXPECT_EQ(QFileInfo(written).path(), folder->path());
    EXPECT_FALSE(written.startsWith(QDir::homePath()));

    TPictureDialog dialog(nullptr, TPictureDialog::Purpose::Open, {});
    answerNextDialog<QFileDialog>([](QFileDialog& opened) { opened.reject(); });
    dialog.execute();
    EXPECT_TRUE(QFileInfo::exists(written));
  }
  EXPECT_FALSE(QFileInfo::exists(written));
  // The other tests' dialogs write where Qt writes by default.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, homeFolder);
  }
}

}  // namespace
