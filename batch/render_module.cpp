#include "batch/render_module.h"

#include <QGuiApplication>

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

  const QImage image =
      renderPicture(picture, QColor(redOf(background), greenOf(background), blueOf(background)))
          .convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return false;
  out.width = image.width();
  out.height = image.height();
  out.bgr.resize(static_cast<std::size_t>(out.width) * 3 * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* in = image.constScanLine(y);
    std::uint8_t* row = out.bgr.data() + static_cast<std::size_t>(y) * 3 * out.width;
    for (int x = 0; x < out.width; ++x) {
      // Qt's bytes are red, green, blue; a BMP file's blue, green, red.
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
  }
  return true;
}
