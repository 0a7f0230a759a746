#pragma once

#include "picture/picture.h"

#include <QFileDialog>

#include <functional>
#include <string>

class QLabel;

// The open and save dialogs for pictures: bitmaps only in the filter, a
// preview of the selected picture with its size, resizable. The open dialog
// accepts a name that does not exist (the load then reports it), the save
// dialog replaces without asking and adds no extension. Each opens with the
// full name last chosen in it.
class TPictureDialog : public QFileDialog {
 public:
  enum class Purpose { Open, Save };
  using Loader = std::function<TPicture(const std::string& path)>;

  TPictureDialog(QWidget* parent, Purpose purpose, Loader previewLoader);

  // Shows the dialog; true when the user chose a name.
  bool execute();
  // The full name last chosen, as the file system spells it.
  std::string fileName() const;

 private:
  void showPreview(const QString& path);

  Loader m_previewLoader;
  QString m_fileName;
  QLabel* m_preview;
  QLabel* m_previewSize;
};
