// A metafile the reader accepts, played through the window's painter onto an
// image, as the view or the dialogs' preview draws it: Qt's painter must take
// every figure, text and image the player hands it without a report from the
// sanitizers and without a warning from Qt, which means it was handed
// something it does not draw (notes on the machine's fonts aside).
#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/messages.h"
#include "picture/metafile_reader.h"
#include "ui/picture_renderer.h"
#include "ui/qt_thread_pool.h"

namespace {

// The image drawn on: a frame that fits is drawn at its own size, as the view
// draws a tile; a larger one scaled down into it, as the preview draws it.
// Either way the pixels to fill stay few, so that an execution is quick.
constexpr int kLargestSide = 128;

void failOnQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  // A note that the machine's fonts cannot shape some script says nothing
  // about what the painter was handed.
  if (message.contains("OpenType support missing")) return;
  const QByteArray text = "Qt warns while drawing: " + message.toUtf8();
  fuzz::fail(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

// Qt's font matching leaks fontconfig's patterns, a few for each face name it
// is asked for; those are not the drawing layer's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Text needs Qt's font database, which needs a GUI application; it runs on
  // the platform that needs no display, as the batch tool's drawing does.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argumentCount = 1;
  static char name[] = "metafile_painter_fuzzer";
  static char* arguments[] = {name, nullptr};
  static QGuiApplication application(argumentCount, arguments);
  keepQtThreadsReady();
  // Qt's notes on its own start-up are not findings; from here on, any are.
  qInstallMessageHandler(failOnQtMessage);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  std::optional<TMetafile> metafile;
  try {
    metafile = readMetafile(file);
  } catch (const CommandError&) {
    return 0;  // the reader's own harness checks its failures
  }
  const TPicture picture(*metafile);
  const QImage image =
      renderThumbnail(picture, QSize(kLargestSide, kLargestSide), QColor(0xF0, 0xF0, 0xF0));
  if (metafile->width > 0 && metafile->height > 0) {
    fuzz::expect(!image.isNull() && image.width() <= kLargestSide && image.height() <= kLargestSide,
                 "the drawing is an image of the size asked for");
  }
  return 0;
}
