/*
 * Checks the error box: how its title is derived from the program's path, and that it shows its
 * text literally. The boxes are built and inspected without being run, so no test waits for an
 * answer.
 */
#include "ui/error_report.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

namespace {

TEST(ErrorReportTest, TitleIsTheProgramNameUpToItsFirstDot) {
  struct Row {
    const char* name;
    const char* path;
    const char* title;
  };
  // The folder is dropped before the first dot is looked for, so "/home/a.b/Tool" gives "Tool". In
  // "DAPPLIX.EXE" the letters after the first turn lower case.
  const Row rows[] = {
      {"our program", "/usr/local/bin/Dapplix", "Dapplix"},
      {"upper case with extension", "DAPPLIX.EXE", "Dapplix"},
      {"first letter kept as it is", "dapplix", "dapplix"},
      {"only up to the first dot", "/opt/Photo.Tool.bin", "Photo"},
      {"dot in a folder name only", "/home/a.b/Tool", "Tool"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(applicationTitle(row.path), row.title);
  }
}

TEST(ErrorReportTest, BoxHasStopIconOkButtonTitleAndText) {
  const auto box = makeErrorBox(nullptr, "Dapplix", "Stream read error.");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(box->windowTitle(), "Dapplix");
  EXPECT_EQ(box->text(), "Stream read error.");
}

// What looks like markup in a typed parameter or a file name is shown as
// typed, tags and all.
TEST(ErrorReportTest, BoxShowsItsTextAsPlainText) {
  for (const QString& text :
       {QString("'<b>5</b>' is not a valid integer value."),
        QString("Cannot open file \"/tmp/<i>x</i>.bmp\". No such file or directory.")}) {
    SCOPED_TRACE(text.toStdString());
    const auto box = makeErrorBox(nullptr, "Dapplix", text);
    // This is Qt's own object name for the message label. Its default format, Qt::AutoText, would
    // render the first text's 5 in bold.
    const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
  }
}

}  // namespace
