#include "ui/accessibility.h"

#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "picture/color_names.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/recording_progress_sink.h"
#include "tests/support/scripted_random_source.h"
#include "tests/support/temp_folder.h"
#include "ui/Unit1.h"

namespace {

// What the window tells assistive technology, as the desktop's bridge to a
// screen reader is told it, while it lives. Qt tells nothing until a screen
// reader asks for it, which the platform's accessibility records: that is
// switched on here as the bridge would.
class AccessibleEvents {
 public:
  struct Told {
    QAccessible::Event type;
    QObject* object;
    int value;     // a value change's value
    QString text;  // a text change's new text
    int current;   // the value the interface gives when told
  };

  AccessibleEvents() {
    s_recording = this;
    m_previous = QAccessible::installUpdateHandler(record);
    platformAccessibility()->setActive(true);
  }
  ~AccessibleEvents() {
    platformAccessibility()->setActive(false);
    QAccessible::installUpdateHandler(m_previous);
    s_recording = nullptr;
  }

  std::vector<Told> told(QObject* object, QAccessible::Event type) const {
    std::vector<Told> found;
    for (const Told& event : m_told) {
      if (event.object == object && event.type == type) found.push_back(event);
    }
    return found;
  }

 private:
  static QPlatformAccessibility* platformAccessibility() {
    return QGuiApplicationPrivate::platformIntegration()->accessibility();
  }
  static void record(QAccessibleEvent* event) {
    Told told{event->type(), event->object(), 0, {}, 0};
    if (event->type() == QAccessible::ValueChanged) {
      told.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt();
      if (QAccessibleValueInterface* value = event->accessibleInterface()->valueInterface()) {
        told.current = value->currentValue().toInt();
      }
    } else if (event->type() == QAccessible::TextUpdated) {
      told.text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    }
    s_recording->m_told.push_back(told);
  }

  static inline AccessibleEvents* s_recording = nullptr;
  QAccessible::UpdateHandler m_previous = nullptr;
  std::vector<Told> m_told;
};

QAccessibleInterface* accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

std::vector<QObject*> labelsOf(QObject* object) {
  std::vector<QObject*> labels;
  for (const auto& [label, relation] : accessible(object)->relations(QAccessible::Label)) {
    labels.push_back(label->object());
  }
  return labels;
}

class AccessibilityTest : public testing::Test {
 protected:
  void SetUp() override {
    form.setRandomSource(std::make_unique<ScriptedRandomSource>(std::vector<std::int32_t>{}));
    form.setErrorPresenter(
        [](const QString&, const QString& text) { ADD_FAILURE() << text.toStdString(); });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  Session session;
  TForm1 form{session};
};

// Each field is named by the caption beside it and related to it, and its
// value is what it holds, so a screen reader says "дальность, 3".
TEST_F(AccessibilityTest, FieldsAreNamedByTheirCaptions) {
  struct Row {
    const char* name;
    QWidget* field;
    QLabel* caption;
    QAccessible::Role role;
    const char* value;
  };
  const Row rows[] = {
      {"e3", form.e3, form.Label3, QAccessible::EditableText, "3"},
      {"e2", form.e2, form.Label2, QAccessible::EditableText, "5"},
      {"e1", form.e1, form.Label1, QAccessible::EditableText, "3"},
      {"cb1", form.cb1, form.StaticText1, QAccessible::ComboBox, "clBlack"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QAccessibleInterface* field = accessible(row.field);
    EXPECT_EQ(field->role(), row.role);
    EXPECT_EQ(field->text(QAccessible::Name), row.caption->text());
    EXPECT_EQ(field->text(QAccessible::Value), row.value);
    EXPECT_EQ(labelsOf(row.field), std::vector<QObject*>{row.caption});
    ASSERT_NE(field->textInterface(), nullptr);
    EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()), row.value);
  }
}

// The list it opens holds every entry in order; a new choice is its new
// value and text, and is told as the text replaced.
TEST_F(AccessibilityTest, ColourListReadsItsEntriesAndTellsANewChoice) {
  QAccessibleInterface* colors = accessible(form.cb1);
  ASSERT_EQ(colors->childCount(), 1);
  QAccessibleInterface* list = colors->child(0);
  ASSERT_EQ(list->object(), form.cb1->view());
  EXPECT_EQ(colors->indexOfChild(list), 0);
  ASSERT_EQ(list->childCount(), static_cast<int>(std::size(kColorList)));
  for (int index = 0; index < list->childCount(); ++index) {
    const std::string_view name = kColorList[index].name;
    EXPECT_EQ(list->child(index)->text(QAccessible::Name),
              QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  EXPECT_TRUE(colors->actionInterface()->actionNames().contains(
      QAccessibleActionInterface::showMenuAction()));

  AccessibleEvents events;
  form.cb1->setCurrentIndex(form.cb1->findText("clRed"));
  EXPECT_EQ(colors->text(QAccessible::Name), "Цвет рамки");
  EXPECT_EQ(colors->text(QAccessible::Value), "clRed");
  EXPECT_EQ(colors->textInterface()->text(0, 5), "clRed");
  const auto told = events.told(form.cb1, QAccessible::TextUpdated);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, "clRed");
}

// The gauge is a progress bar of 0 to 100 whose every shown step is told,
// with the value it then gives: 1 to 100 over the scan, and 0 at the end.
TEST_F(AccessibilityTest, GaugeIsAProgressBarThatTellsEachStepOfAnEffect) {
  QAccessibleInterface* gauge = accessible(form.g1);
  EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
  EXPECT_EQ(gauge->text(QAccessible::Name), "Ход выполнения");
  QAccessibleValueInterface* value = gauge->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  EXPECT_EQ(value->currentValue().toInt(), 0);
  EXPECT_EQ(gauge->text(QAccessible::Value), "0%");

  form.i1->slot().assign(TPicture(TBitmap::blank(200, 100)));
  AccessibleEvents events;
  form.Button2Click();

  const std::vector<int> expected = oneTo100ThenZero();
  std::vector<int> told;
  std::vector<int> given;
  for (const auto& event : events.told(form.g1, QAccessible::ValueChanged)) {
    told.push_back(event.value);
    given.push_back(event.current);
  }
  EXPECT_EQ(told, expected);
  EXPECT_EQ(given, expected);
}

// A view is an image named by the file its picture came from and its size,
// or by its being empty; the hidden views lie off the screen.
TEST_F(AccessibilityTest, ViewsAreImagesNamedByWhatTheyShow) {
  QAccessibleInterface* view = accessible(form.i1);
  EXPECT_EQ(view->role(), QAccessible::Graphic);
  EXPECT_EQ(view->text(QAccessible::Name), "Нет изображения, 25 × 24");
  EXPECT_FALSE(view->state().offscreen);
  for (TImage* hidden : {form.imb, form.imn}) {
    EXPECT_EQ(accessible(hidden)->role(), QAccessible::Graphic);
    EXPECT_TRUE(accessible(hidden)->state().offscreen);
  }

  // An effect on the empty view makes a picture no file gave.
  form.Button2Click();
  EXPECT_EQ(view->text(QAccessible::Name), "Новое изображение, 25 × 24");

  TempFolder folder;
  BmpBuilder file;
  file.width = 3;
  file.height = 2;
  file.pixels = std::vector<std::uint8_t>(2 * 12, 0xFF);
  const std::string path = folder.write("фото.bmp", file.bytes());
  AccessibleEvents events;
  form.loadFile(path);
  EXPECT_EQ(view->text(QAccessible::Name), "фото.bmp, 3 × 2");
  EXPECT_EQ(accessible(form.imn)->text(QAccessible::Name), "фото.bmp, 3 × 2");
  EXPECT_EQ(events.told(form.i1, QAccessible::NameChanged).size(), 1u);

  form.loadFile(folder.write("empty.bmp", {}));
  EXPECT_EQ(view->text(QAccessible::Name), "Нет изображения, 3 × 2");
}

// The toolbar, its separators and the window are what they look like.
TEST_F(AccessibilityTest, ToolbarSeparatorsAndWindowHaveTheirRoles) {
  EXPECT_EQ(accessible(&form)->role(), QAccessible::Window);
  EXPECT_EQ(accessible(&form)->text(QAccessible::Name), "Orvanto - Dapplix");
  EXPECT_EQ(accessible(form.Panel1)->role(), QAccessible::ToolBar);
  for (QFrame* bevel : {form.Bevel1, form.Bevel2, form.Bevel3, form.Bevel4}) {
    EXPECT_EQ(accessible(bevel)->role(), QAccessible::Separator);
  }
}

}  // namespace
