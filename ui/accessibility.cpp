#include "ui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include "ui/color_box.h"
#include "ui/gauge_view.h"
#include "ui/image_view.h"

namespace {

constexpr char kRoleProperty[] = "dapplixAccessibleRole";

// The gauge has no caption on screen; its name says what it measures.
class GaugeInterface : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeInterface(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return QStringLiteral("Ход выполнения");
    if (kind == QAccessible::Value) return QStringLiteral("%1%").arg(gauge()->Progress());
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return gauge()->Progress(); }
  // Only an effect moves the gauge.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  const TGauge* gauge() const { return static_cast<const TGauge*>(widget()); }
};

// A picture view is named by the file its picture came from and the
// picture's size, or says that it is empty and how large the empty area is.
class ImageInterface : public QAccessibleWidget {
 public:
  explicit ImageInterface(TImage* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    const PictureSlot& slot = view()->slot();
    const TPicture& picture = slot.Picture();
    const QString size = QStringLiteral("%1 × %2");
    if (picture.width() <= 0 || picture.height() <= 0) {
      return QStringLiteral("Нет изображения, ") +
             size.arg(slot.viewWidth()).arg(slot.viewHeight());
    }
    const QString shown =
        slot.loadedFrom().empty()
            ? QStringLiteral("Новое изображение")
            : QFileInfo(QFile::decodeName(QByteArray::fromStdString(slot.loadedFrom()))).fileName();
    return shown + QStringLiteral(", ") + size.arg(picture.width()).arg(picture.height());
  }
  // The snapshot and initial views lie outside the window, where nobody
  // sees them.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const QWidget* parent = widget()->parentWidget();
    if (parent != nullptr && !widget()->geometry().intersects(parent->rect())) {
      state.offscreen = true;
    }
    return state;
  }

 private:
  TImage* view() const { return static_cast<TImage*>(widget()); }
};

// Qt names a colour list by its chosen entry on this desktop and leaves the
// caption to a relation; here the caption beside it (its buddy) is its name,
// with the relation as well, and the chosen entry is its value and its text,
// where a screen reader reads it. Its one child is the list it opens.
class ColorBoxInterface : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ColorBoxInterface(TColorBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(kind);
  }

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == box()->view() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QStringList actionNames() const override {
    return {showMenuAction(), pressAction(), setFocusAction()};
  }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) {
      QAccessibleWidget::doAction(action);
    } else if (box()->view()->isVisible()) {
      box()->hidePopup();
    } else {
      box()->showPopup();
    }
  }

  // The text: the chosen entry's identifier, read only.
  QString text(int startOffset, int endOffset) const override {
    return box()->currentText().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(box()->currentText().size()); }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  TColorBox* box() const { return static_cast<TColorBox*>(widget()); }
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* gauge = dynamic_cast<TGauge*>(widget)) return new GaugeInterface(gauge);
  if (auto* view = dynamic_cast<TImage*>(widget)) return new ImageInterface(view);
  if (auto* box = dynamic_cast<TColorBox*>(widget)) return new ColorBoxInterface(box);
  const QVariant role = widget->property(kRoleProperty);
  if (role.isValid())
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(interfaceFor);
    return true;
  }();
  static_cast<void>(installed);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  installAccessibleInterfaces();
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}
