#include "ui/Unit1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "effects/effect_threads.h"
#include "picture/messages.h"
#include "picture/picture_file.h"
#include "picture/temporary_name.h"
#include "ui/accessibility.h"
#include "ui/program_icon.h"
#include "ui/window_manager.h"

namespace {

constexpr int kToolbarHeight = 66;
constexpr int kGaugeHeight = 24;

// The toolbar: a raised panel whose gauge lies along its bottom, as wide as
// the panel.
class ToolbarPanel : public QFrame {
 public:
  explicit ToolbarPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
  }
  QWidget* bottomAligned = nullptr;

  // How far the controls reach to the right; the last lies past the panel's
  // designed width.
  int controlsReach() const {
    int reach = 0;
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control != bottomAligned) reach = std::max(reach, control->geometry().right() + 1);
    }
    return reach;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    if (bottomAligned != nullptr) {
      bottomAligned->setGeometry(1, height() - 1 - bottomAligned->height(), width() - 2,
                                 bottomAligned->height());
    }
  }
};

// What the window scrolls: the toolbar and the views. It reaches at least to
// the picture view's far corner and to the toolbar's last control, so the
// window shows scroll bars when either is larger than it, and the toolbar
// always spans its full width.
class ScrolledClient : public QWidget {
 public:
  explicit ScrolledClient(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

  void arrange(ToolbarPanel* toolbar, QWidget* view) {
    m_toolbar = toolbar;
    m_view = view;
    view->installEventFilter(this);
    fitToView();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (m_toolbar != nullptr) m_toolbar->resize(width(), m_toolbar->height());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
      fitToView();
    }
    return false;
  }

 private:
  void fitToView() {
    const QRect view = m_view->geometry();
    setMinimumSize(std::max(view.right() + 1, m_toolbar->controlsReach()),
                   std::max(view.bottom() + 1, m_toolbar->height()));
  }

  ToolbarPanel* m_toolbar = nullptr;
  QWidget* m_view = nullptr;
};

// Enter and keypad Enter press a focused toolbar button, as Space does: the
// habit of desktop users for activating what has the focus.
class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    static_cast<QPushButton*>(watched)->click();
    return true;
  }
};

QFont windowFont() {
  // The designed font is 11 pixels high. Where it is missing, a font of
  // similar widths with Cyrillic glyphs takes its place, so the captions fit
  // their controls; the last is wider but everywhere.
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  return font;
}

// The one local file a drag carries, or nothing: several files or a web
// address are not something LOAD can take.
std::optional<std::string> droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile()) return std::nullopt;
  return QFile::encodeName(url.toLocalFile()).toStdString();
}

}  // namespace

TForm1::TForm1(Session& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_presentError(modalErrorPresenter(this)),
      m_errorTitle(QString::fromStdString(
          applicationTitle(QCoreApplication::applicationFilePath().toStdString()))) {
  // A window closed by a signal (its terminal gone, a logout) must not
  // leave the temporary file of a save in progress behind.
  removeTemporaryFilesOnSignals();
  // An effect on a large picture runs on every processor. The session
  // makes the threads at the first such effect and keeps them, so that no
  // effect pays for making them; unlike Qt's pool they need not be made at
  // start, as a thread the system refuses, then or later, only slows the
  // effects: this thread takes whatever work no other takes (see
  // effects/effect_threads.h). The effect still runs to its end inside the
  // click handler, and the gauge steps on this thread.
  m_session.setThreads({.threads = availableProcessors()});
  setWindowTitle(QStringLiteral("Orvanto - Dapplix"));
  setWindowIcon(programIcon());
  setFont(windowFont());
  // The window's background is the button face as the colour list and pixel
  // writes resolve it; icons are drawn over it.
  QPalette colors = palette();
  const TColor face = m_session.systemColors().resolve(systemColor(0x0F));
  colors.setColor(QPalette::Window, QColor(redOf(face), greenOf(face), blueOf(face)));
  setPalette(colors);
  move(190, 97);
  resize(828, 601);
  createControls();
  createShortcuts();
  setAcceptDrops(true);
  // With no window manager to maximize it, the window takes the screen's
  // available area itself.
  if (!windowManagerMaximizes()) setGeometry(screen()->availableGeometry());
  setWindowState(Qt::WindowMaximized);
}

void TForm1::createControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scrollArea = new QScrollArea(this);
  scrollArea->setFrameShape(QFrame::NoFrame);
  scrollArea->setFocusPolicy(Qt::NoFocus);
  scrollArea->setWidgetResizable(true);
  layout->addWidget(scrollArea);
  auto* client = new ScrolledClient(scrollArea);
  m_client = client;

  i1 = new TImage(m_client, {0, 65}, m_session.working());
  imb = new TImage(m_client, {-17, 96}, m_session.snapshot());
  imn = new TImage(m_client, {-8, 120}, m_session.initial());
  i1->setObjectName(QStringLiteral("i1"));
  imb->setObjectName(QStringLiteral("imb"));
  imn->setObjectName(QStringLiteral("imn"));

  auto* panel = new ToolbarPanel(m_client);
  Panel1 = panel;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 828, kToolbarHeight);

  const auto named = [](auto* control, const char* name, const QRect& geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
  };
  const auto button = [&](const char* name, const QRect& geometry, const char* caption) {
    return named(new QPushButton(QString::fromUtf8(caption), Panel1), name, geometry);
  };
  // Captions size themselves to their text, never narrower than designed:
  // the font that stands in for the designed one may be a little wider.
  const auto label = [&](const char* name, const QRect& geometry, const char* caption) {
    auto* control = named(new QLabel(QString::fromUtf8(caption), Panel1), name, geometry);
    control->resize(std::max(geometry.width(), control->sizeHint().width()), geometry.height());
    return control;
  };
  const auto bevel = [&](const char* name, const QRect& geometry) {
    auto* frame = named(new QFrame(Panel1), name, geometry);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
  };
  const auto edit = [&](const char* name, const QRect& geometry, const char* text) {
    return named(new QLineEdit(QString::fromLatin1(text), Panel1), name, geometry);
  };

  Button1 = button("Button1", {0, 0, 50, 21}, "LOAD");
  Button3 = button("Button3", {50, 0, 50, 21}, "SAVE");
  StaticText2 = label("StaticText2", {17, 24, 74, 17}, "Изображение");
  Bevel1 = bevel("Bevel1", {100, 0, 9, 41});
  Button2 = button("Button2", {108, 0, 93, 42}, "раскидать точки");
  Label3 = label("Label3", {208, 4, 53, 13}, "дальность");
  e3 = edit("e3", {201, 20, 63, 21}, "3");
  Bevel2 = bevel("Bevel2", {265, 0, 9, 40});
  Button4 = button("Button4", {273, 0, 75, 42}, "линии");
  Label2 = label("Label2", {352, 3, 63, 13}, "длина линии");
  e2 = edit("e2", {349, 19, 68, 21}, "5");
  Bevel3 = bevel("Bevel3", {418, 0, 9, 40});
  Button5 = button("Button5", {426, 0, 75, 42}, "рамка");
  StaticText1 = label("StaticText1", {505, 2, 64, 17}, "Цвет рамки");
  cb1 = named(new TColorBox(Panel1, {}, m_session.systemColors()), "cb1", {586, -1, 103, 22});
  m_session.setSelectedColor(cb1->Selected());
  QObject::connect(cb1, &QComboBox::currentIndexChanged, cb1,
                   [this] { m_session.setSelectedColor(cb1->Selected()); });
  Label1 = label("Label1", {506, 24, 74, 13}, "Ширина рамки");
  e1 = edit("e1", {586, 20, 103, 21}, "3");
  Bevel4 = bevel("Bevel4", {689, 0, 9, 40});
  Button6 = button("Button6", {698, 0, 135, 42}, "Начальное изображение");
  Button7 = button("Button7", {832, 0, 145, 42}, "Шаг назад");
  g1 = named(new TGauge(Panel1, {}, m_session.gauge()), "g1", {1, 41, 826, kGaugeHeight});
  panel->bottomAligned = g1;

  // A screen reader names each field by the caption beside it, and knows the
  // toolbar, its separators and the window for what they are.
  Label3->setBuddy(e3);
  Label2->setBuddy(e2);
  Label1->setBuddy(e1);
  StaticText1->setBuddy(cb1);
  setAccessibleRole(Panel1, QAccessible::ToolBar);
  for (QFrame* separator : {Bevel1, Bevel2, Bevel3, Bevel4}) {
    setAccessibleRole(separator, QAccessible::Separator);
  }
  setAccessibleRole(this, QAccessible::Window);

  // Buttons take focus from the keyboard only, as the design's do, so a
  // click leaves the focus where it was.
  auto* enterPresses = new EnterPressesButton(this);
  for (QPushButton* control : {Button1, Button2, Button3, Button4, Button5, Button6, Button7}) {
    control->setAutoDefault(false);
    control->installEventFilter(enterPresses);
  }
  QWidget* tabOrder[] = {Button1, Button2, Button3, Button4, Button5, cb1,
                         e1,      e2,      e3,      Button6, Button7};
  for (std::size_t index = 1; index < std::size(tabOrder); ++index) {
    setTabOrder(tabOrder[index - 1], tabOrder[index]);
  }

  // The picture's top row lies under the toolbar's lower edge.
  Panel1->raise();
  client->arrange(panel, i1);
  scrollArea->setWidget(m_client);

  const auto handle = [](QPushButton* control, auto handler) {
    QObject::connect(control, &QPushButton::clicked, control, handler);
  };
  handle(Button1, [this] { Button1Click(); });
  handle(Button2, [this] { Button2Click(); });
  handle(Button3, [this] { Button3Click(); });
  handle(Button4, [this] { Button4Click(); });
  handle(Button5, [this] { Button5Click(); });
  handle(Button6, [this] { Button6Click(); });
  handle(Button7, [this] { Button7Click(); });

  OpenPictureDialog1 = new TPictureDialog(this, TPictureDialog::Purpose::Open, loadPictureFile);
  SavePictureDialog1 = new TPictureDialog(this, TPictureDialog::Purpose::Save, loadPictureFile);
}

// Keys for the commands used most, named in their buttons' tooltips. They
// belong to the window, so an edit field that has the focus keeps its own
// Ctrl+Z for undoing its typing.
void TForm1::createShortcuts() {
  const auto shortcut = [this](QKeyCombination keys, QPushButton* button, auto handler) {
    const QKeySequence sequence(keys);
    QObject::connect(new QShortcut(sequence, this), &QShortcut::activated, this, handler);
    if (button != nullptr) {
      button->setToolTip(QStringLiteral("%1 (%2)").arg(
          button->text(), sequence.toString(QKeySequence::NativeText)));
    }
  };
  shortcut(Qt::CTRL | Qt::Key_O, Button1, [this] { Button1Click(); });
  shortcut(Qt::CTRL | Qt::Key_S, Button3, [this] { Button3Click(); });
  shortcut(Qt::CTRL | Qt::Key_Z, Button7, [this] { Button7Click(); });
  shortcut(Qt::CTRL | Qt::Key_Q, nullptr, [this] { close(); });
}

void TForm1::Button1Click() {
  runCommand([this] {
    if (!OpenPictureDialog1->execute()) return;
    m_session.load(OpenPictureDialog1->fileName(), Session::LoadReads::Twice);
  });
}

void TForm1::loadFile(const std::string& path) {
  runCommand([this, &path] { m_session.load(path, Session::LoadReads::Twice); });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<std::string> file = droppedFile(event->mimeData());
  if (!file) return;
  event->acceptProposedAction();
  // The file manager waits for the drop to end, so the load, and the box a
  // failure shows, come after it.
  QTimer::singleShot(0, this, [this, path = *file] { loadFile(path); });
}

void TForm1::Button2Click() { runSessionCommand(CommandId::ScatterPoints, e3); }

void TForm1::Button3Click() {
  runCommand([this] {
    if (!SavePictureDialog1->execute()) return;
    m_session.save(SavePictureDialog1->fileName(), Session::SaveName::AppendBmp);
  });
}

void TForm1::Button4Click() { runSessionCommand(CommandId::Lines, e2); }

// The frame's colour is the session's, which the colour list sets.
void TForm1::Button5Click() { runSessionCommand(CommandId::RoughFrame, e1); }

void TForm1::Button6Click() { runSessionCommand(CommandId::InitialImage); }

void TForm1::Button7Click() { runSessionCommand(CommandId::StepBack); }

void TForm1::runSessionCommand(CommandId id, const QLineEdit* field) {
  runCommand([this, id, field] {
    const std::string argument = field != nullptr ? field->text().toStdString() : std::string();
    sessionCommand(id).run(m_session, argument);
  });
}

void TForm1::runCommand(const std::function<void()>& command) {
  std::optional<QString> failure;
  try {
    command();
  } catch (const std::exception& error) {
    failure = QString::fromStdString(errorBoxText(failureMessage(error)));
  }
  // The views show what the command left, when the event loop runs again.
  for (TImage* view : {i1, imb, imn}) view->pictureChanged();
  if (failure) m_presentError(m_errorTitle, *failure);
  // Without a window manager nothing hands the keyboard back to the window
  // when a dialog closes, and no key would work. A window manager does it
  // itself, and decides whether a drop from another program raises the window.
  if (QApplication::activeWindow() == nullptr && isVisible() && !windowManagerMaximizes()) {
    activateWindow();
  }
}
