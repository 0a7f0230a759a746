#include "ui/Unit1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "picture/picture_file.h"
#include "tests/support/bitmaps.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/jumbled_draws.h"
#include "tests/support/modal_answer.h"
#include "tests/support/recording_progress_sink.h"
#include "tests/support/scripted_random_source.h"
#include "tests/support/test_threads.h"

using Pixels = std::vector<std::vector<TColor>>;

namespace {

enum class Kind { Panel, Button, Label, Bevel, Edit, ColorList, Gauge, Image };

bool isKind(QWidget* control, Kind kind) {
  switch (kind) {
    case Kind::Panel:
      return control->objectName() == "Panel1" && dynamic_cast<QFrame*>(control);
    case Kind::Button:
      return dynamic_cast<QPushButton*>(control) != nullptr;
    case Kind::Label:
      return dynamic_cast<QLabel*>(control) != nullptr;
    case Kind::Bevel:
      return dynamic_cast<QFrame*>(control) != nullptr && !dynamic_cast<QLabel*>(control);
    case Kind::Edit:
      return dynamic_cast<QLineEdit*>(control) != nullptr;
    case Kind::ColorList:
      return dynamic_cast<TColorBox*>(control) != nullptr;
    case Kind::Gauge:
      return dynamic_cast<TGauge*>(control) != nullptr;
    case Kind::Image:
      return dynamic_cast<TImage*>(control) != nullptr;
  }
  return false;
}

QString shownText(QWidget* control) {
  if (auto* button = dynamic_cast<QPushButton*>(control)) return button->text();
  if (auto* label = dynamic_cast<QLabel*>(control)) return label->text();
  if (auto* edit = dynamic_cast<QLineEdit*>(control)) return edit->text();
  if (auto* colors = dynamic_cast<QComboBox*>(control)) return colors->currentText();
  if (auto* gauge = dynamic_cast<TGauge*>(control)) return QString::number(gauge->Progress());
  return {};
}

// Calls back with the gauge's value each time it is painted.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(TGauge* gauge) : m_gauge(gauge) { gauge->installEventFilter(this); }
  std::vector<int> shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_gauge && event->type() == QEvent::Paint) shown.push_back(m_gauge->Progress());
    return false;
  }

 private:
  TGauge* m_gauge;
};

class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_unique<ScriptedRandomSource>(std::vector<std::int32_t>{});
    random = source.get();
    form.setRandomSource(std::move(source));
    form.setErrorPresenter([this](const QString& title, const QString& text) {
      errors.push_back({title, text});
    });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  QScrollArea* scrollArea() { return form.findChild<QScrollArea*>(); }
  const TBitmap& shownBitmap() { return *form.i1->Picture().bitmap(); }

  Session session;
  TForm1 form{session};
  ScriptedRandomSource* random = nullptr;
  std::vector<std::pair<QString, QString>> errors;
};

TEST_F(FormTest, ControlsStartAsDesigned) {
  struct Row {
    const char* name;
    Kind kind;
    QRect geometry;
    const char* text;
  };
  // The toolbar spans the scrolled content, which reaches at least to
  // Button7's right edge.
  const int contentWidth = scrollArea()->widget()->width();
  EXPECT_EQ(contentWidth, std::max(scrollArea()->viewport()->width(), 977));
  const Row rows[] = {
      {"Panel1", Kind::Panel, {0, 0, contentWidth, 66}, ""},
      {"Button1", Kind::Button, {0, 0, 50, 21}, "LOAD"},
      {"Button3", Kind::Button, {50, 0, 50, 21}, "SAVE"},
      {"StaticText2", Kind::Label, {17, 24, 74, 17}, "Изображение"},
      {"Bevel1", Kind::Bevel, {100, 0, 9, 41}, ""},
      {"Button2", Kind::Button, {108, 0, 93, 42}, "раскидать точки"},
      {"Label3", Kind::Label, {208, 4, 53, 13}, "дальность"},
      {"e3", Kind::Edit, {201, 20, 63, 21}, "3"},
      {"Bevel2", Kind::Bevel, {265, 0, 9, 40}, ""},
      {"Button4", Kind::Button, {273, 0, 75, 42}, "линии"},
      {"Label2", Kind::Label, {352, 3, 63, 13}, "длина линии"},
      {"e2", Kind::Edit, {349, 19, 68, 21}, "5"},
      {"Bevel3", Kind::Bevel, {418, 0, 9, 40}, ""},
      {"Button5", Kind::Button, {426, 0, 75, 42}, "рамка"},
      {"StaticText1", Kind::Label, {505, 2, 64, 17}, "Цвет рамки"},
      {"cb1", Kind::ColorList, {586, -1, 103, 22}, "clBlack"},
      {"Label1", Kind::Label, {506, 24, 74, 13}, "Ширина рамки"},
      {"e1", Kind::Edit, {586, 20, 103, 21}, "3"},
      {"Bevel4", Kind::Bevel, {689, 0, 9, 40}, ""},
      {"Button6", Kind::Button, {698, 0, 135, 42}, "Начальное изображение"},
      {"Button7", Kind::Button, {832, 0, 145, 42}, "Шаг назад"},
      // Along the panel's bottom, inside its border, as wide as the panel.
      {"g1", Kind::Gauge, {1, 41, contentWidth - 2, 24}, "0"},
      {"i1", Kind::Image, {0, 65, 25, 24}, ""},
      {"imb", Kind::Image, {-17, 96, 6, 6}, ""},
      {"imn", Kind::Image, {-8, 120, 6, 6}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* control = form.findChild<QWidget*>(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(isKind(control, row.kind));
    if (row.kind == Kind::Label) {
      // Captions grow to their text with a wider stand-in font.
      EXPECT_EQ(control->pos(), row.geometry.topLeft());
      EXPECT_EQ(control->height(), row.geometry.height());
      EXPECT_GE(control->width(), row.geometry.width());
      EXPECT_GE(control->width(), control->sizeHint().width());
    } else {
      EXPECT_EQ(control->geometry(), row.geometry);
    }
    EXPECT_EQ(shownText(control), QString::fromUtf8(row.text));
    const bool onToolbar = row.kind != Kind::Image && row.kind != Kind::Panel;
    EXPECT_EQ(control->parentWidget() == form.Panel1, onToolbar);
  }
  for (TImage* view : {form.i1, form.imb, form.imn}) EXPECT_TRUE(view->Picture().empty());
  EXPECT_EQ(form.cb1->Selected(), clBlack);
}

TEST_F(FormTest, WindowIsMaximizedWithItsCaptionAndTabOrder) {
  EXPECT_EQ(form.windowTitle(), "Orvanto - Dapplix");
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);

  const std::vector<QWidget*> expected = {form.Button1, form.Button2, form.Button3, form.Button4,
                                          form.Button5, form.cb1,     form.e1,      form.e2,
                                          form.e3,      form.Button6, form.Button7};
  std::vector<QWidget*> order;
  QWidget* current = form.Button1;
  do {
    if ((current->focusPolicy() & Qt::TabFocus) && current->isVisibleTo(&form) &&
        current->isEnabled() && current->window() == &form) {
      order.push_back(current);
    }
    current = current->nextInFocusChain();
  } while (current != form.Button1);
  EXPECT_EQ(order, expected);
}

// Each effect's button reads its own edit: the others hold texts that would
// fail. Every scripted draw is 0 unless given.
TEST_F(FormTest, EffectButtonsRunTheirEffectsWithTheirParameters) {
  constexpr TColor A = 0x010101, B = 0x020202, C = 0x030303, D = 0x040404;
  const auto useOnly = [this](QLineEdit* edit, const QString& text) {
    for (QLineEdit* other : {form.e1, form.e2, form.e3}) other->setText("no");
    edit->setText(text);
  };

  // Scatter, range 3: each position reads one up and one left; only (1, 1)
  // has its source inside the picture.
  form.i1->slot().assign(TPicture(makeRgbBitmap({{A, B}, {C, D}})));
  useOnly(form.e3, "3");
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{A, B}, {C, A}}));
  EXPECT_EQ(pixelsOf(*form.imb->Picture().bitmap()), (Pixels{{A, B}, {C, D}}));
  EXPECT_EQ(random->ranges, std::vector<std::int32_t>(8, 3));

  // Lines, length 1: the target colour is that of (1, 1), whose stroke takes
  // one step up and left.
  form.i1->slot().assign(TPicture(makeRgbBitmap({{B, B}, {B, A}})));
  useOnly(form.e2, "1");
  auto lineDraws = std::make_unique<ScriptedRandomSource>(std::vector<std::int32_t>{1, 1});
  form.setRandomSource(std::move(lineDraws));
  QTest::mouseClick(form.Button4, Qt::LeftButton);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{A, B}, {B, A}}));

  // Rough frame, range 1: every dot stays on its start point, and only the
  // top and left walks start inside.
  form.i1->slot().assign(TPicture(makeRgbBitmap({{clWhite, clWhite}, {clWhite, clWhite}})));
  useOnly(form.e1, "1");
  form.cb1->setCurrentIndex(form.cb1->findText("clRed"));
  QTest::mouseClick(form.Button5, Qt::LeftButton);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{clWhite, 0x0000FF}, {0x0000FF, clWhite}}));

  EXPECT_TRUE(errors.empty());
}

TEST_F(FormTest, GaugeRepaintsOnceForEachPercentOfAnEffect) {
  form.i1->slot().assign(TPicture(TBitmap::blank(200, 100)));
  QApplication::processEvents();
  PaintRecorder recorder(form.g1);

  form.Button2Click();

  EXPECT_EQ(recorder.shown, oneTo100ThenZero());
}

// The window runs its effects on every processor; a picture on threads
// comes out as on one, and the gauge still repaints once for each percent,
// from the window's own thread (a paint from another would not reach the
// event filter here). Where no thread can be had, the window's thread
// draws it alone, just the same.
TEST_F(FormTest, EffectsOnThreadsGiveThePictureOfOneAndStepTheGaugeFromTheWindow) {
  EXPECT_EQ(session.threads().threads, availableProcessors());
  const TBitmap original = makeBitmap({301, 203, 24}, [](int x, int y) {
    return static_cast<std::uint32_t>((x * 7 + y * 13) % 5) * 0x333333u;
  });
  const auto runOn = [&](const ThreadUse& threads, int button) {
    session.setThreads(threads);
    form.setRandomSource(std::make_unique<ScriptedRandomSource>(jumble));
    form.i1->slot().assign(TPicture(original));
    QApplication::processEvents();
    PaintRecorder recorder(form.g1);
    QTest::mouseClick(button == 2   ? form.Button2
                      : button == 4 ? form.Button4
                                    : form.Button5,
                      Qt::LeftButton);
    EXPECT_EQ(recorder.shown, oneTo100ThenZero()) << "effect " << button;
    return shownBitmap();
  };
  for (const int button : {2, 4, 5}) {
    const TBitmap onOne = runOn({}, button);
    const TBitmap onThreads = runOn(threadsEvenForSmallPictures(4, 16), button);
    EXPECT_TRUE(std::ranges::equal(onThreads.rows(), onOne.rows())) << "effect " << button;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(FormTest, FailingCommandShowsOneErrorBoxAndKeepsWhatItDid) {
  form.i1->slot().assign(TPicture(makeRgbBitmap({{clWhite}})));
  form.e3->setText("abc");

  QTest::mouseClick(form.Button2, Qt::LeftButton);

  // The test program's name gives the title, as Dapplix gives "Dapplix".
  using Shown = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(errors, (Shown{{"ui_tests", "'abc' is not a valid integer value."}}));
  ASSERT_NE(form.imb->Picture().bitmap(), nullptr);  // the snapshot came first

  // The window goes on: the next command works.
  form.e3->setText("1");
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FormTest, LargePictureScrollsWithTheToolbarAcrossIt) {
  form.i1->slot().assign(TPicture(TBitmap::blank(2000, 1500)));
  form.e3->setText("1");  // a range of 1 leaves every pixel where it is
  form.Button2Click();
  QApplication::processEvents();

  EXPECT_EQ(form.i1->geometry(), QRect(0, 65, 2000, 1500));
  EXPECT_TRUE(scrollArea()->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(scrollArea()->verticalScrollBar()->isVisible());
  EXPECT_EQ(scrollArea()->widget()->size(), QSize(2000, 1565));
  EXPECT_EQ(form.Panel1->width(), 2000);
  EXPECT_EQ(form.g1->geometry(), QRect(1, 41, 1998, 24));
}

// A window narrower than the toolbar scrolls to its last control; one at
// least as wide shows the toolbar across it, without a scroll bar.
TEST_F(FormTest, WindowNarrowerThanTheToolbarScrollsToEveryControl) {
  struct Row {
    const char* name;
    int windowWidth;
    bool scrolls;
  };
  const Row rows[] = {
      {"narrower", 700, true},
      {"exactly as wide", 977, false},
      {"wider", 1200, false},
  };
  form.setWindowState(Qt::WindowNoState);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form.resize(row.windowWidth, 500);
    QApplication::processEvents();
    QScrollBar* across = scrollArea()->horizontalScrollBar();
    EXPECT_EQ(across->isVisible(), row.scrolls);
    EXPECT_EQ(form.Panel1->width(), std::max(row.windowWidth, 977));
    EXPECT_EQ(form.g1->width(), form.Panel1->width() - 2);

    across->setValue(across->maximum());
    QApplication::processEvents();
    const QRect shown = scrollArea()->viewport()->rect();
    const QRect button(form.Button7->mapTo(scrollArea()->viewport(), QPoint(0, 0)),
                       form.Button7->size());
    EXPECT_TRUE(shown.contains(button)) << "Button7 lies outside the window";
    form.imb->slot().assign(TPicture(makeRgbBitmap({{0x00FF00}})));
    form.i1->slot().assign(TPicture());
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    EXPECT_FALSE(form.i1->Picture().empty());
    across->setValue(0);
  }
}

// Space, Enter and keypad Enter each press the focused button once.
TEST_F(FormTest, KeysPressTheFocusedButton) {
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Row rows[] = {
      {"Space", Qt::Key_Space, Qt::NoModifier},
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
  };
  int stepsBack = 0;
  QObject::connect(form.Button7, &QPushButton::clicked, [&] { ++stepsBack; });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    stepsBack = 0;
    form.imb->slot().assign(TPicture(makeRgbBitmap({{0x00FF00}})));
    form.i1->slot().assign(TPicture());
    form.Button7->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Button7, row.key, row.modifiers);
    EXPECT_EQ(stepsBack, 1);
    EXPECT_FALSE(form.i1->Picture().empty());
  }
}

void answerFileDialog(const QString& path) {
  answerNextDialog<QFileDialog>([path](QFileDialog& dialog) {
    dialog.selectFile(path);
    static_cast<QDialog&>(dialog).accept();  // the OK button
  });
}

TEST_F(FormTest, LoadAndSaveGoThroughTheirDialogs) {
  QTemporaryDir folder;
  const QString input = QDir(folder.path()).filePath("in.bmp");
  const Pixels pixels = {{0x0000FF, 0x00FF00, 0xFF0000}, {0x123456, 0xFFFFFF, 0x000000}};
  savePictureFile(TPicture(makeRgbBitmap(pixels)), input.toStdString());

  answerFileDialog(input);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_NE(form.i1->Picture().bitmap(), nullptr);
  EXPECT_EQ(pixelsOf(shownBitmap()), pixels);
  EXPECT_EQ(pixelsOf(*form.imn->Picture().bitmap()), pixels);
  EXPECT_EQ(form.i1->geometry(), QRect(0, 65, 3, 2));

  answerFileDialog(QDir(folder.path()).filePath("out"));
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  const QString output = QDir(folder.path()).filePath("out.bmp");
  ASSERT_TRUE(QFileInfo::exists(output));
  EXPECT_EQ(pixelsOf(*loadPictureFile(output.toStdString()).bitmap()), pixels);
  EXPECT_TRUE(errors.empty());

  // A cancelled dialog changes nothing.
  answerNextDialog<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  form.i1->slot().assign(TPicture());
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_TRUE(form.i1->Picture().empty());
}

// Typing the name of a file that exists drops down the name field's
// completion list. Accepting the name must take the list away with the
// dialog, so the next click lands on its button and runs its command.
TEST_F(FormTest, NoPopupOfADialogOutlivesItAndTheNextClickReachesItsButton) {
  QTemporaryDir folder;
  const QString picture = QDir(folder.path()).filePath("picture.bmp");
  savePictureFile(TPicture(makeRgbBitmap({{clWhite}})), picture.toStdString());
  const auto typeAndAccept = [&](QFileDialog& dialog) {
    dialog.setDirectory(folder.path());
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->clear();
    QTest::keyClicks(name, "picture.bmp");
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(name, Qt::Key_Return);
  };

  for (QPushButton* command : {form.Button1, form.Button3}) {
    SCOPED_TRACE(command->text().toStdString());
    answerNextDialog<QFileDialog>(typeAndAccept);
    QTest::mouseClick(command, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      EXPECT_FALSE(widget->isVisible() && widget->windowType() == Qt::Popup)
          << widget->metaObject()->className();
    }

    form.imb->slot().assign(TPicture(makeRgbBitmap({{0x00FF00}})));
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    ASSERT_NE(form.i1->Picture().bitmap(), nullptr);
    EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{0x00FF00}}));
  }
  EXPECT_TRUE(QFileInfo::exists(picture + ".bmp"));  // SAVE appends .bmp
  EXPECT_TRUE(errors.empty());
}

TEST_F(FormTest, FailedLoadIsReportedAndChangesNothing) {
  QTemporaryDir folder;
  form.i1->slot().assign(TPicture(makeRgbBitmap({{clWhite}})));

  answerFileDialog(QDir(folder.path()).filePath("x.png"));
  QTest::mouseClick(form.Button1, Qt::LeftButton);

  // The message ends in ")", which sorts before ".", so no full stop.
  using Shown = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(errors, (Shown{{"ui_tests", "Unknown picture file extension (.png)"}}));
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{clWhite}}));
  EXPECT_TRUE(form.imn->Picture().empty());
}

// Memory that runs out, for real: the window's commands run in a child
// process whose address space is then limited. The file claims 20000 x 15000
// pixels at 24 bits (900 MB of rows) and holds one byte of them, so its rows
// are allocated whole but hardly touched. Each failure shows "Out of memory"
// and leaves the slots as any failure would.
TEST_F(FormTest, CommandsThatRunOutOfMemorySaySoAndKeepTheSlots) {
  QTemporaryDir folder;
  BmpBuilder large;
  large.width = 20000;
  large.height = 15000;
  large.pixels = {0};
  const std::vector<std::uint8_t> bytes = large.bytes();
  QFile file(QDir(folder.path()).filePath("large.bmp"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  file.close();
  const TPicture small(makeRgbBitmap({{clWhite, clWhite}}));
  form.i1->slot().assign(small);
  form.imn->slot().assign(small);
  constexpr std::uint64_t kRows = 900'000'000;

  // A forked copy of this process would inherit Qt's drawing threads as
  // bookkeeping without the threads, and hang on the first large fill; a
  // fresh process has its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto commands = [&] {
    ::alarm(120);  // a hang fails the test instead of stalling it
    const auto name = [&](const TImage* view) -> std::string {
      const TPicture& picture = view->Picture();
      if (picture.empty()) return "empty";
      if (picture.bitmap()->sharesRowsWith(*small.bitmap())) return "the small picture";
      return std::to_string(picture.width()) + " x " + std::to_string(picture.height());
    };
    std::string lines;
    const auto step = [&](const char* what, QPushButton* button) {
      if (button == form.Button1) answerFileDialog(file.fileName());
      QTest::mouseClick(button, Qt::LeftButton);
      QApplication::processEvents();  // the views repaint under the limit too
      lines += std::string(what) + ": ";
      for (const auto& [title, text] : errors) lines += text.toStdString() + " ";
      errors.clear();
      lines += "working " + name(form.i1) + ", snapshot " + name(form.imb) + ", initial " +
               name(form.imn) + ", view " + std::to_string(form.i1->width()) + " x " +
               std::to_string(form.i1->height()) + "\n";
    };
    limitAddressSpace(kRows / 2);
    step("no room for one read", form.Button1);
    limitAddressSpace(kRows * 3 / 2);
    step("room for one read", form.Button1);
    step("step back", form.Button7);
    limitAddressSpace(kRows);
    step("scatter on a blank bitmap of 1.2 GB", form.Button2);
    limitAddressSpace(kRows * 3 / 2);
    step("room for one read again", form.Button1);
    // The snapshot shares the rows; the effect's first write must copy them.
    limitAddressSpace(kRows / 2);
    step("scatter", form.Button2);
    const bool unwritten =
        form.i1->Picture().bitmap()->sharesRowsWith(*form.imb->Picture().bitmap());
    return lines + (unwritten ? "unwritten" : "written");
  };
  const std::string expected =
      "no room for one read: Out of memory. working the small picture, snapshot empty, "
      "initial the small picture, view 2 x 1\n"
      // The second read shares the first one's rows: one copy is room enough.
      "room for one read: working 20000 x 15000, snapshot empty, "
      "initial 20000 x 15000, view 20000 x 15000\n"
      "step back: working empty, snapshot empty, initial 20000 x 15000, "
      "view 20000 x 15000\n"
      "scatter on a blank bitmap of 1.2 GB: Out of memory. working empty, snapshot empty, "
      "initial 20000 x 15000, view 20000 x 15000\n"
      "room for one read again: working 20000 x 15000, snapshot empty, "
      "initial 20000 x 15000, view 20000 x 15000\n"
      "scatter: Out of memory. working 20000 x 15000, snapshot 20000 x 15000, "
      "initial 20000 x 15000, view 20000 x 15000\n"
      "unwritten";
  EXPECT_EXIT(
      {
        const std::string seen = commands();
        std::fprintf(stderr, "[%s]\n", seen.c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), testing::HasSubstr("[" + expected + "]"));
}

// Ctrl+O, Ctrl+S and Ctrl+Z run LOAD, SAVE and step back wherever the focus
// is, and each button's tooltip names its key; an edit field keeps Ctrl+Z
// for undoing its own typing; Ctrl+Q closes the window.
TEST_F(FormTest, ShortcutsRunTheirCommandsAndEditFieldsKeepTheirUndo) {
  EXPECT_EQ(form.Button1->toolTip(), "LOAD (Ctrl+O)");
  EXPECT_EQ(form.Button3->toolTip(), "SAVE (Ctrl+S)");
  EXPECT_EQ(form.Button7->toolTip(), QString::fromUtf8("Шаг назад (Ctrl+Z)"));
  // As a person presses them: into the active window, which a closed dialog
  // has handed back; `answer` then answers the dialog the key opens.
  const auto press = [this](QWidget* focused, Qt::Key key, const QString& answer = {}) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    focused->setFocus();
    if (!answer.isEmpty()) answerFileDialog(answer);
    QTest::keyClick(focused, key, Qt::ControlModifier);
  };
  QTemporaryDir folder;
  const QString input = QDir(folder.path()).filePath("in.bmp");
  savePictureFile(TPicture(makeRgbBitmap({{0x0000FF}})), input.toStdString());

  press(form.cb1, Qt::Key_O, input);
  ASSERT_NE(form.i1->Picture().bitmap(), nullptr);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{0x0000FF}}));

  press(form.cb1, Qt::Key_S, QDir(folder.path()).filePath("out"));
  EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath("out.bmp")));

  form.imb->slot().assign(TPicture(makeRgbBitmap({{0x00FF00}})));
  press(form.cb1, Qt::Key_Z);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{0x00FF00}}));

  form.i1->slot().assign(TPicture());
  form.e3->setFocus();
  form.e3->end(false);
  QTest::keyClicks(form.e3, "7");
  ASSERT_EQ(form.e3->text(), "37");
  press(form.e3, Qt::Key_Z);
  EXPECT_EQ(form.e3->text(), "3");
  EXPECT_TRUE(form.i1->Picture().empty()) << "Ctrl+Z in an edit field stepped back";
  EXPECT_TRUE(errors.empty());

  press(form.e3, Qt::Key_Q);
  EXPECT_FALSE(form.isVisible());
}

// A file dragged onto the window is loaded as LOAD loads it, with LOAD's
// messages; what LOAD cannot take is not accepted.
TEST_F(FormTest, DroppedFileIsLoadedAsLoadWould) {
  QTemporaryDir folder;
  const QString picture = QDir(folder.path()).filePath("dropped.bmp");
  savePictureFile(TPicture(makeRgbBitmap({{0x123456, 0x654321}})), picture.toStdString());
  const QString png = QDir(folder.path()).filePath("x.png");
  struct Row {
    const char* name;
    QList<QUrl> urls;
    bool accepted;
    const char* error;
  };
  const Row rows[] = {
      {"a picture", {QUrl::fromLocalFile(picture)}, true, nullptr},
      {"a file LOAD refuses",
       {QUrl::fromLocalFile(png)},
       true,
       "Unknown picture file extension (.png)"},
      {"two files", {QUrl::fromLocalFile(picture), QUrl::fromLocalFile(picture)}, false, nullptr},
      {"a web address", {QUrl("https://example.org/a.bmp")}, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form.i1->slot().assign(TPicture());
    form.imn->slot().assign(TPicture());
    errors.clear();
    QMimeData data;
    data.setUrls(row.urls);
    const QPointF at = form.rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_EQ(enter.isAccepted(), row.accepted);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(&form, &drop);
    EXPECT_EQ(drop.isAccepted(), row.accepted);
    QApplication::processEvents();

    const bool loaded = row.accepted && row.error == nullptr;
    EXPECT_EQ(!form.i1->Picture().empty(), loaded);
    EXPECT_EQ(!form.imn->Picture().empty(), loaded);  // both reads, as LOAD
    if (loaded) {
      EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{0x123456, 0x654321}}));
    }
    using Shown = std::vector<std::pair<QString, QString>>;
    const Shown expected = row.error != nullptr ? Shown{{"ui_tests", row.error}} : Shown{};
    EXPECT_EQ(errors, expected);
  }
}

TEST_F(FormTest, HistoryButtonsBringBackTheirSlots) {
  form.imn->slot().assign(TPicture(makeRgbBitmap({{0x0000FF}, {0x0000FF}})));
  form.imb->slot().assign(TPicture(makeRgbBitmap({{0x00FF00, 0x00FF00, 0x00FF00}})));

  QTest::mouseClick(form.Button6, Qt::LeftButton);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{0x0000FF}, {0x0000FF}}));
  EXPECT_EQ(form.i1->size(), QSize(1, 2));

  QTest::mouseClick(form.Button7, Qt::LeftButton);
  EXPECT_EQ(pixelsOf(shownBitmap()), (Pixels{{0x00FF00, 0x00FF00, 0x00FF00}}));
  EXPECT_EQ(form.i1->size(), QSize(3, 1));
  EXPECT_EQ(pixelsOf(*form.imb->Picture().bitmap()), (Pixels{{0x00FF00, 0x00FF00, 0x00FF00}}));
}

}  // namespace
