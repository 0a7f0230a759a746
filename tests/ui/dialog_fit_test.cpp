#include "ui/dialog_fit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "tests/support/modal_answer.h"
#include "ui/picture_dialog.h"

namespace {

// The open dialog shows every column of its detail view, each wide enough
// for the texts in it, and lies inside the screen's available area.
TEST(DialogFitTest, OpenDialogShowsEveryColumnWholeInsideTheScreen) {
  QTemporaryDir folder;
  QFile file(QDir(folder.path()).filePath("picture.bmp"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(35 * 1024 * 1024 / 10, 'x'));
  file.close();
  ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));

  TPictureDialog dialog(nullptr, TPictureDialog::Purpose::Open, {});
  answerNextDialog<QFileDialog>([&](QFileDialog& opened) {
    opened.setDirectory(folder.path());
    auto* view = opened.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    const QModelIndex root = view->rootIndex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(root) == 2; }));
    QApplication::processEvents();
    const QHeaderView* header = view->header();
    const QRect available = opened.screen()->availableGeometry();
    // Offscreen, the screen is 800 pixels wide: the dialog takes all of it
    // when the columns need more.
    EXPECT_TRUE(header->length() <= view->viewport()->width() ||
                opened.frameGeometry().width() == available.width())
        << "a column lies out of sight";
    for (int row = 0; row < 2; ++row) {
      for (int column = 1; column < header->count(); ++column) {
        const QString text = view->model()->index(row, column, root).data().toString();
        SCOPED_TRACE(text.toStdString());
        EXPECT_LT(view->fontMetrics().horizontalAdvance(text) + 6, header->sectionSize(column));
      }
    }
    EXPECT_TRUE(available.contains(opened.frameGeometry()))
        << "at " << opened.frameGeometry().x() << ", " << opened.frameGeometry().y() << " size "
        << opened.frameGeometry().width() << " x " << opened.frameGeometry().height();
    opened.reject();
  });
  dialog.execute();
}

}  // namespace
