#include "ui/error_report.h"

#include <QMessageBox>
#include <cctype>

std::string applicationTitle(std::string_view programPath) {
  const auto slash = programPath.find_last_of('/');
  std::string_view name =
      slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  for (std::size_t index = 1; index < title.size(); ++index) {
    title[index] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[index])));
  }
  return title;
}

std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& title,
                                          const QString& text) {
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  // Messages quote what the user typed and file names, which may hold
  // anything that looks like markup; Qt would otherwise guess rich text.
  box->setTextFormat(Qt::PlainText);
  return box;
}

ErrorPresenter modalErrorPresenter(QWidget* parent) {
  return [parent](const QString& title, const QString& text) {
    makeErrorBox(parent, title, text)->exec();
  };
}
