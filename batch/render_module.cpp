#include "batch/render_module.h"

#include <QGuiApplication>
#include <cstring>
#include <new>

#include "ui/picture_renderer.h"

namespace {

// Qt's notes on its set-up (such as a missing runtime folder) are not the
// tool's to print: its error output carries the commands' messages.
void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

class QuietQt {
 public:
  QuietQt() : m_previous(qInstallMessageHandler(dropQtMessage)) {}
  ~QuietQt() { qInstallMessageHandler(m_previous); }
  QuietQt(const QuietQt&) = delete;
  QuietQt& operator=(const QuietQt&) = delete;

 private:
  QtMessageHandler m_previous;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool dapplixDrawGraphic(const TPicture& picture,
                                                                          TColor background,
                                                                          DrawnImage& out) {
  const QuietQt quiet;
  // Text needs Qt's font database, which needs a GUI application: one runs
  // for as long as the drawing takes, on the platform that needs no display.
  char name[] = "dapplix-batch";
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* arguments[] = {name, platformOption, platform, nullptr};
  int argumentCount = 3;
  std::optional<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) application.emplace(argumentCount, arguments);

  // Blue, green, red: a BMP file's byte order.
  const QImage image =
      renderPicture(picture, QColor(redOf(background), greenOf(background), blueOf(background)))
          .convertToFormat(QImage::Format_BGR888);
  if (image.isNull()) {
    // Qt gives a null image, not an exception, where it cannot allocate one;
    // a picture with pixels always draws an image.
    if (picture.width() > 0 && picture.height() > 0) throw std::bad_alloc();
    return false;
  }
  out.width = image.width();
  out.height = image.height();
  const auto rowBytes = static_cast<std::size_t>(out.width) * 3;
  out.bgr.resize(rowBytes * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.bgr.data() + static_cast<std::size_t>(y) * rowBytes, image.constScanLine(y),
                rowBytes);
  }
  return true;
}
