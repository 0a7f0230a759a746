#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "picture/picture.h"

class QWidget;

// The open and save dialogs for pictures: bitmaps only in the filter, a
// preview of the selected picture with its size, resizable. The open dialog
// accepts a name that does not exist (the load then reports it), the save
// dialog replaces without asking and adds no extension. Each opens with the
// full name last chosen in it.
//
// Every opening shows a dialog made for it alone and gone when it closes, so
// nothing of it, such as the name field's completion list, stays on screen
// to catch the next click.
class TPictureDialog : public QObject {
 public:
  enum class Purpose { Open, Save };
  using Loader = std::function<TPicture(const std::string& path)>;

  TPictureDialog(QWidget* parent, Purpose purpose, Loader previewLoader);

  // Shows the dialog; true when the user chose a name.
  bool execute();
  // The full name last chosen, as the file system spells it.
  std::string fileName() const;

 private:
  QWidget* m_parent;
  Purpose m_purpose;
  Loader m_previewLoader;
  QString m_fileName;
};
