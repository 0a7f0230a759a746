#include <QGuiApplication>

#include "batch/graphic_drawing.h"
#include "picture/system_colors.h"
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

std::optional<TBitmap> drawGraphic(const TPicture& picture) {
  const QuietQt quiet;
  // Text needs Qt's font database, which needs a GUI application. The tool
  // starts one only here, for as long as the drawing takes, on the platform
  // that needs no display.
  char name[] = "dapplix-batch";
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* arguments[] = {name, platformOption, platform, nullptr};
  int argumentCount = 3;
  std::optional<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) application.emplace(argumentCount, arguments);

  const TColor face = system_colors::rgb(0x0F);
  const QImage image = renderPicture(picture, QColor(redOf(face), greenOf(face), blueOf(face)))
                           .convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return std::nullopt;
  const int width = image.width();
  const int height = image.height();
  const auto stride =
      static_cast<std::size_t>(TBitmap::rowStride(static_cast<std::uint64_t>(width), 24));
  PixelRows rows(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = image.constScanLine(y);
    std::uint8_t* out = rows.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      // Qt's bytes are red, green, blue; a BMP file's blue, green, red.
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(width, height, std::move(format), RowOrder::BottomUp, std::move(rows));
}
