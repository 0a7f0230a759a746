#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers the next modal dialog from inside its own event loop, as a person
// would, so a test can drive a command that asks for a file.
template <class Dialog>
void answerNextDialog(std::function<void(Dialog&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;  // the caller's expectations then fail
    answer(*dialog);
  });
}
