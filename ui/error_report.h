#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QMessageBox;
class QWidget;

// The title of the error box and of the application: the program's file name
// up to its first dot, every letter after the first in lower case.
std::string applicationTitle(std::string_view programPath);

// The error box: stop icon, OK button, the title and the text as given,
// shown as plain text.
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& title,
                                          const QString& text);

// Shows one failure to the user. The window's default shows the box modally;
// a test puts in its own to see what would be shown without a modal wait.
using ErrorPresenter = std::function<void(const QString& title, const QString& text)>;
ErrorPresenter modalErrorPresenter(QWidget* parent);
