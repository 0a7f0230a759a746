#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "effects/random_source.h"
#include "session/session.h"
#include "session/session_command.h"
#include "ui/color_box.h"
#include "ui/error_report.h"
#include "ui/gauge_view.h"
#include "ui/image_view.h"
#include "ui/picture_dialog.h"

class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's one window: a toolbar of commands over the picture view,
// scrolled together. Every command is one click handler and runs to its end
// before the next event; a failure is shown in a message box, and whatever
// the command did before it stays done. The commands, LOAD and SAVE among
// them, go through the session the window is given, whose slots and gauge
// the views show.
class TForm1 : public QWidget {
 public:
  // The window shows and changes `session`, which its owner keeps for longer
  // than the window: the views hold on to its slots and gauge until they go.
  explicit TForm1(Session& session, QWidget* parent = nullptr);

  QFrame* Panel1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QLabel* StaticText1;
  QLabel* StaticText2;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QFrame* Bevel1;
  QFrame* Bevel2;
  QFrame* Bevel3;
  QFrame* Bevel4;
  QLineEdit* e1;
  QLineEdit* e2;
  QLineEdit* e3;
  TColorBox* cb1;
  TGauge* g1;
  TImage* i1;   // the working slot, shown
  TImage* imb;  // the snapshot slot, one level of step back
  TImage* imn;  // the initial slot, the picture as loaded
  TPictureDialog* OpenPictureDialog1;
  TPictureDialog* SavePictureDialog1;

  void Button1Click();  // LOAD
  void Button2Click();  // scatter points
  void Button3Click();  // SAVE
  void Button4Click();  // lines
  void Button5Click();  // rough frame
  void Button6Click();  // initial image
  void Button7Click();  // step back

  // LOAD of a file named outside the window (the command line, a drop): the
  // same reads, slots and messages as LOAD after its dialog.
  void loadFile(const std::string& path);

  // Seams for tests: where failures are shown, and what the effects draw from.
  void setErrorPresenter(ErrorPresenter presenter) { m_presentError = std::move(presenter); }
  void setRandomSource(std::unique_ptr<RandomSource> random) {
    m_session.setRandomSource(std::move(random));
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createControls();
  void createShortcuts();
  void runCommand(const std::function<void()>& command);
  // Runs the session's command `id`, with the text of `field` as its argument.
  void runSessionCommand(CommandId id, const QLineEdit* field = nullptr);

  Session& m_session;
  QWidget* m_client;
  ErrorPresenter m_presentError;
  QString m_errorTitle;
};
