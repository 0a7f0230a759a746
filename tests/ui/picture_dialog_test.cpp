/*
 * Runs TPictureDialog's modal execute() with the user's part prepared in advance.
 * answerNextDialog() takes a function that acts on the file dialog once it is up, so it has to be
 * called before each execute(), and the function must close the dialog for execute() to return.
 * What the dialog showed is copied into locals inside that function and checked afterwards.
 */
#include "ui/picture_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/modal_answer.h"

namespace {

// What both dialogs share: bitmaps in the filter, resizable, no read-only
// check box, no extension added, a typed name taken whether it exists or not.
void expectPictureDialogRules(QFileDialog& shown) {
  EXPECT_EQ(shown.nameFilters(), QStringList{"Bitmaps (*.bmp)"});
  EXPECT_TRUE(shown.isSizeGripEnabled());
  EXPECT_TRUE(shown.findChildren<QCheckBox*>().isEmpty());
  EXPECT_TRUE(shown.defaultSuffix().isEmpty());
  EXPECT_EQ(shown.fileMode(), QFileDialog::AnyFile);
}

TEST(PictureDialogTest, OpenAcceptsAMissingNameAndOpensWithTheLastOneChosen) {
  QTemporaryDir folder;
  const QString missing = QDir(folder.path()).filePath("missing.bmp");
  TPictureDialog dialog(nullptr, TPictureDialog::Purpose::Open, {});

  answerNextDialog<QFileDialog>([&](QFileDialog& shown) {
    expectPictureDialogRules(shown);
    shown.selectFile(missing);
    // QFileDialog declares accept() protected while QDialog has it public. The cast lets the test
    // call it, and being virtual it still runs the file dialog's own version.
    static_cast<QDialog&>(shown).accept();  // the OK button
  });
  ASSERT_TRUE(dialog.execute());
  EXPECT_EQ(dialog.fileName(), missing.toStdString());

  QStringList offered;
  answerNextDialog<QFileDialog>([&](QFileDialog& shown) {
    // Read before the reject, this is the selection the dialog opened with, not one made by the
    // test.
    offered = shown.selectedFiles();
    shown.reject();
  });
  EXPECT_FALSE(dialog.execute());
  EXPECT_EQ(offered, QStringList{missing});
  EXPECT_EQ(dialog.fileName(), missing.toStdString());  // a cancel keeps it
}

TEST(PictureDialogTest, SaveReplacesWithoutAskingAndAddsNoExtension) {
  QTemporaryDir folder;
  const QString name = QDir(folder.path()).filePath("out");
  // The file has to exist already, or there would be nothing to replace and no question to leave
  // out.
  QFile existing(name);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  TPictureDialog dialog(nullptr, TPictureDialog::Purpose::Save, {});

  answerNextDialog<QFileDialog>([&](QFileDialog& shown) {
    expectPictureDialogRules(shown);
    EXPECT_EQ(shown.acceptMode(), QFileDialog::AcceptSave);
    // Else the answer below would wait on a question.
    ASSERT_TRUE(shown.testOption(QFileDialog::DontConfirmOverwrite));
    shown.selectFile(name);
    static_cast<QDialog&>(shown).accept();  // the OK button
  });
  ASSERT_TRUE(dialog.execute());
  EXPECT_EQ(dialog.fileName(), name.toStdString());
}

TEST(PictureDialogTest, PreviewShowsTheChosenPictureAndItsSize) {
  QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath("a.bmp");
  // The size comes from the file's headers; the picture from the loader.
  BmpBuilder header;
  header.width = 4;
  header.height = 2;
  const std::vector<std::uint8_t> bytes = header.bytes();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  file.close();
  std::vector<std::string> loaded;
  // The loader ignores the file's contents and returns a blank picture, noting each name it is
  // asked for. The preview's picture can thus be told from the size, which is read from the
  // headers.
  TPictureDialog dialog(nullptr, TPictureDialog::Purpose::Open, [&](const std::string& name) {
    loaded.push_back(name);
    return TPicture(TBitmap::blank(4, 2));
  });
  answerNextDialog<QFileDialog>([&](QFileDialog& shown) {
    shown.selectFile(path);
    static_cast<QDialog&>(shown).accept();  // the OK button
  });
  ASSERT_TRUE(dialog.execute());

  QStringList texts;
  answerNextDialog<QFileDialog>([&](QFileDialog& shown) {
    // The search finds the dialog's own labels too, so the checks below ask whether the expected
    // texts are among those found rather than comparing whole lists.
    for (QLabel* label : shown.findChildren<QLabel*>()) {
      if (!label->pixmap().isNull())
        texts.push_back("picture " + QString::number(label->pixmap().width()));
      else if (!label->text().isEmpty())
        texts.push_back(label->text());
    }
    shown.reject();
  });
  // The first run only chose the file. This one opens with it selected, and the labels are read
  // then.
  dialog.execute();
  EXPECT_TRUE(texts.contains("4 x 2"));
  EXPECT_TRUE(texts.contains("picture 4"));
  // Calling back() on an empty vector is undefined, so the test must stop here if the loader was
  // never asked.
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.back(), path.toStdString());
}

}  // namespace
