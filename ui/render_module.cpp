#include "session/render_module.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "picture/icon_reader.h"
#include "picture/metafile_reader.h"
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

void setMessage(DapplixDrawing& drawing, std::string_view message) {
  const std::size_t length = std::min(message.size(), sizeof drawing.message - 1);
  std::memcpy(drawing.message, message.data(), length);
  drawing.message[length] = '\0';
}

// The picture as the tool read it: the same readers on the same bytes.
TPicture readGraphic(const std::uint8_t* bytes, std::size_t size, std::int32_t kind) {
  auto file = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
  if (kind == kDapplixIcon) return TPicture(readIcon(std::move(file)));
  if (kind == kDapplixMetafile) return TPicture(readMetafile(std::move(file)));
  throw std::invalid_argument("Unknown kind of graphic to draw");
}

std::int32_t draw(const std::uint8_t* bytes, std::size_t size, std::int32_t kind,
                  std::uint32_t background, DapplixDrawing& drawing) {
  const TPicture picture = readGraphic(bytes, size, kind);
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

  const auto color = static_cast<TColor>(background);
  // Blue, green, red: a BMP file's byte order.
  const QImage image = renderPicture(picture, QColor(redOf(color), greenOf(color), blueOf(color)))
                           .convertToFormat(QImage::Format_BGR888);
  if (image.isNull()) {
    // Qt gives a null image, not an exception, where it cannot allocate one;
    // a picture with pixels always draws an image.
    return picture.width() > 0 && picture.height() > 0 ? kDapplixOutOfMemory : kDapplixDrawn;
  }
  const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
  auto* rows =
      static_cast<std::uint8_t*>(std::malloc(rowBytes * static_cast<std::size_t>(image.height())));
  if (rows == nullptr) return kDapplixOutOfMemory;
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(rows + static_cast<std::size_t>(y) * rowBytes, image.constScanLine(y), rowBytes);
  }
  drawing.width = image.width();
  drawing.height = image.height();
  drawing.bgr = rows;
  return kDapplixDrawn;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t dapplixDrawGraphic(
    const std::uint8_t* bytes, std::size_t size, std::int32_t kind, std::uint32_t background,
    DapplixDrawing* drawing) {
  *drawing = DapplixDrawing{};
  // The tool may run another C++ runtime: every failure becomes a status.
  try {
    return draw(bytes, size, kind, background, *drawing);
  } catch (const std::bad_alloc&) {
    return kDapplixOutOfMemory;
  } catch (const std::exception& failure) {
    setMessage(*drawing, failure.what());
  } catch (...) {
    setMessage(*drawing, "The drawing failed");
  }
  return kDapplixDrawFailed;
}

extern "C" __attribute__((visibility("default"))) void dapplixFreeDrawing(DapplixDrawing* drawing) {
  std::free(drawing->bgr);
  drawing->bgr = nullptr;
}

static_assert(std::is_same_v<decltype(&dapplixDrawGraphic), DapplixDrawGraphicFunction>);
static_assert(std::is_same_v<decltype(&dapplixFreeDrawing), DapplixFreeDrawingFunction>);
