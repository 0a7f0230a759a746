#include <malloc.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "picture/icon_reader.h"
#include "picture/metafile_reader.h"
#include "session/render_module_interface.h"
#include "ui/picture_renderer.h"
#include "ui/qt_thread_pool.h"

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

// Qt runs GLib's event loop where GLib is there, and GLib ends the process
// when one of its own allocations fails. A one-shot drawing needs no event
// loop at all, so the application is made with Qt's own.
class WithoutGlibLoop {
 public:
  WithoutGlibLoop() : m_previous(std::getenv(kVariable)) {
    if (m_previous) m_saved = m_previous;
    ::setenv(kVariable, "1", 1);
  }
  ~WithoutGlibLoop() {
    if (m_previous) {
      ::setenv(kVariable, m_saved.c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }
  WithoutGlibLoop(const WithoutGlibLoop&) = delete;
  WithoutGlibLoop& operator=(const WithoutGlibLoop&) = delete;

 private:
  static constexpr char kVariable[] = "QT_NO_GLIB";
  const char* m_previous;
  std::string m_saved;
};

struct FreeRows {
  void operator()(std::uint8_t* rows) const { std::free(rows); }
};

// Turns rows of 4-byte pixels (Format_RGB32: blue, green, red, unused in
// memory) into rows of 3-byte ones, in place: each pixel moves to an
// address no later than its own, so a forward pass reads every pixel before
// it is overwritten.
void packToThreeBytes(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t pixel = 0; pixel < count; ++pixel) {
    std::memmove(pixels + pixel * 3, pixels + pixel * 4, 3);
  }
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
  if (QCoreApplication::instance() == nullptr) {
    const WithoutGlibLoop qtLoop;
    application.emplace(argumentCount, arguments);
  }
  // Every thread that allocates would otherwise get an arena of its own,
  // each holding 64 MB of address space: under a limit, a many-core
  // machine's drawing threads would take the room the picture needs.
  mallopt(M_ARENA_MAX, 1);
  if (keepQtThreadsReady() == 0) return kDapplixOutOfMemory;

  const int width = picture.width();
  const int height = picture.height();
  if (width <= 0 || height <= 0) return kDapplixDrawn;
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Drawn in the memory that is handed out, then packed: the picture is
  // never held twice.
  std::unique_ptr<std::uint8_t, FreeRows> rows(static_cast<std::uint8_t*>(std::malloc(pixels * 4)));
  if (!rows) return kDapplixOutOfMemory;
  {
    QImage image(rows.get(), width, height, width * 4, QImage::Format_RGB32);
    const auto color = static_cast<TColor>(background);
    paintGraphicOnto(picture, QColor(redOf(color), greenOf(color), blueOf(color)), image);
  }
  // Blue, green, red: a BMP file's byte order.
  packToThreeBytes(rows.get(), pixels);
  if (auto* smaller = static_cast<std::uint8_t*>(std::realloc(rows.get(), pixels * 3))) {
    (void)rows.release();
    rows.reset(smaller);
  }
  drawing.width = width;
  drawing.height = height;
  drawing.bgr = rows.release();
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
