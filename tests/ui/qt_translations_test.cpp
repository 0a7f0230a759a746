/*
 * Installs Qt's translations for a locale and reads the texts back from widgets that Qt builds
 * itself. The translator has to be in place before the widgets are made, because they look their
 * texts up as they are set up. It is destroyed at the end of each row, which also removes it from
 * the application, so Russian does not carry over into the English row.
 */
#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "tests/support/modal_answer.h"
#include "ui/picture_dialog.h"

namespace {

// What Qt draws follows the locale's language: the open dialog's buttons and
// labels, the edit fields' context menu.
TEST(QtTranslationsTest, DialogsSpeakTheLocalesLanguage) {
  struct Row {
    const char* name;
    QLocale locale;
    QStringList dialogTexts;  // Cancel, "Look in", "File name", "Files of type"
    const char* undo;
  };
  const Row rows[] = {
      {"Russian",
       QLocale(QLocale::Russian, QLocale::Russia),
       {"Отмена", "Перейти к:", "&Имя файла:", "Типы файлов:"},
       "&Отменить действие\tCtrl+Z"},
      {"English",
       QLocale(QLocale::English, QLocale::UnitedStates),
       {"Cancel", "Look in:", "File &name:", "Files of type:"},
       "&Undo\tCtrl+Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<QTranslator> translator = installQtTranslations(row.locale);
    // Only Russian needs a translator, as Qt's source texts are English. Skipping leaves the whole
    // test, the English row included.
    if (row.locale.language() == QLocale::Russian && translator == nullptr) {
      GTEST_SKIP()
          << "Qt's Russian translations are missing: apt-get install qt6-translations-l10n";
    }

    QStringList shown;
    TPictureDialog dialog(nullptr, TPictureDialog::Purpose::Open, {});
    answerNextDialog<QFileDialog>([&](QFileDialog& opened) {
      auto* buttons = opened.findChild<QDialogButtonBox*>();
      if (buttons != nullptr) shown.push_back(buttons->button(QDialogButtonBox::Cancel)->text());
      for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        // A label that is not found is left out, so the joined lists differ and the test fails
        // without touching a null pointer.
        if (auto* text = opened.findChild<QLabel*>(label)) shown.push_back(text->text());
      }
      opened.reject();
    });
    dialog.execute();
    QStringList expected;
    for (const QString& text : row.dialogTexts) expected.push_back(text);
    EXPECT_EQ(shown.join('|').toStdString(), expected.join('|').toStdString());

    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu() returns.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    EXPECT_EQ(menu->actions().constFirst()->text().toStdString(), row.undo);
  }
}

}  // namespace
