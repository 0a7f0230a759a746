#include "ui/dialog_fit.h"

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <initializer_list>

namespace {

// The detail view's columns, as Qt's file system model numbers them.
enum Column { Name = 0, Size = 1, Type = 2, Date = 3 };

int widestText(const QFontMetrics& metrics, std::initializer_list<QString> texts) {
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  return widest;
}

void fitNow(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame a window manager draws is known once a window has been on
  // screen; until then the parent's frame stands in for it. A window's size
  // leaves the frame out, its position counts it in.
  const QWindow* handle = window.windowHandle();
  QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
  const QWidget* parent = window.parentWidget();
  if (frame.isNull() && parent != nullptr && parent->window()->windowHandle() != nullptr) {
    frame = parent->window()->windowHandle()->frameMargins();
  }
  const QSize room = available.size().shrunkBy(frame);
  // A minimum larger than the screen would keep the window larger still.
  window.setMinimumSize(window.minimumSize().boundedTo(room));
  window.resize(window.size().boundedTo(room));
  const QSize outer = window.size().grownBy(frame);
  QPoint at = window.pos();
  at.setX(std::clamp(at.x(), available.left(), available.right() + 1 - outer.width()));
  at.setY(std::clamp(at.y(), available.top(), available.bottom() + 1 - outer.height()));
  window.move(at);
}

// Fits its window once more when the window manager's frame has become
// known, then lets the window be: a person may move it where they like.
class RefitsToScreen : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
    auto* window = static_cast<QWidget*>(watched);
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || handle == nullptr || handle->frameMargins().isNull()) return false;
    window->removeEventFilter(this);
    deleteLater();
    const QScreen* screen = window->screen();
    if (screen != nullptr && !screen->availableGeometry().contains(window->frameGeometry())) {
      fitNow(*window);
    }
    return false;
  }
};

}  // namespace

void widenForColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr || view->header() == nullptr) return;
  QHeaderView* header = view->header();
  // The model writes sizes and dates in the system's locale.
  const QLocale locale = QLocale::system();
  // The dialog shows bitmaps, typed by the MIME database in the desktop's
  // language, and folders.
  const QString fileType = QMimeDatabase().mimeTypeForName(QStringLiteral("image/bmp")).comment();
  const QAbstractFileIconProvider* icons = dialog.iconProvider();
  const QString folderType =
      icons != nullptr ? icons->type(QFileInfo(QDir::tempPath())) : QString();
  const QFontMetrics metrics = view->fontMetrics();
  // A cell's text has the focus frame's margin on either side.
  const int padding =
      2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
  const auto widen = [&](Column column, int textWidth) {
    const int wanted = std::max(header->sectionSizeHint(column), textWidth + padding);
    if (header->sectionSize(column) < wanted) header->resizeSection(column, wanted);
  };
  widen(Size,
        widestText(metrics, {locale.formattedDataSize(0), locale.formattedDataSize(1023),
                             locale.formattedDataSize(Q_INT64_C(1023) * 1024 * 1024 * 1000)}));
  widen(Type, widestText(metrics, {fileType, folderType}));
  const QDateTime lateInTheYear(QDate(2000, 12, 28), QTime(23, 58));
  widen(Date, metrics.horizontalAdvance(locale.toString(lateInTheYear, QLocale::ShortFormat)));

  int wantedWidth = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
  for (const Column column : {Name, Size, Type, Date}) wantedWidth += header->sectionSize(column);
  // The layout shares each widening between the view and its neighbours, so
  // widen until the view has its width or the dialog stops growing.
  for (int step = 0; step < 4 && view->isVisible() && view->width() < wantedWidth; ++step) {
    const int before = dialog.width();
    dialog.resize(before + wantedWidth - view->width(), dialog.height());
    if (dialog.width() == before) break;
  }
}

void fitIntoScreen(QWidget& window) {
  fitNow(window);
  const QWindow* handle = window.windowHandle();
  if (handle == nullptr || handle->frameMargins().isNull()) {
    window.installEventFilter(new RefitsToScreen(&window));
  }
}
