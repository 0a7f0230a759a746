// dapplix-thumbnailer: a picture drawn small, as PNG, for file managers.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/file_io.h"
#include "picture/messages.h"
#include "picture/picture_file.h"
#include "picture/temporary_name.h"
#include "thumbnailer/drawing_environment.h"
#include "thumbnailer/thumbnailer_arguments.h"
#include "ui/file_thumbnail.h"
#include "ui/qt_thread_pool.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Qt's notes on its set-up are not the thumbnailer's to print: its error
// output carries the one line that says why a picture was not drawn.
void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The thumbnail: nothing is written unless the whole PNG is ready.
void drawThumbnail(const ThumbnailerArguments& request) {
  const TPicture picture = loadPictureFileOfAnyName(request.input);
  if (picture.width() <= 0 || picture.height() <= 0) {
    throw CommandError("the picture is empty (0 x 0), so there is nothing to draw");
  }
  const QImage thumbnail = drawFileThumbnail(picture, request.side);
  // Qt gives a null image, not an exception, where it cannot allocate one.
  if (thumbnail.isNull()) throw CommandError(std::string(kOutOfMemory));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(thumbnail)) throw CommandError(std::string(kOutOfMemory));
  FileContent content;
  content.body = std::span(reinterpret_cast<const std::uint8_t*>(png.constData()),
                           static_cast<std::size_t>(png.size()));
  // A file manager may make the output file and read it back through the
  // descriptor it keeps open (tumbler does): a file there is written into,
  // so that it stays that file, and only a new one is made whole first.
  std::error_code error;
  if (std::filesystem::is_regular_file(request.output, error)) {
    writeFileInPlace(request.output, content);
  } else {
    writeFileAtomically(request.output, content);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const ThumbnailerArguments arguments = readThumbnailerArguments(words);
  switch (arguments.action) {
    case ThumbnailerArguments::Action::Help:
      std::cout << thumbnailerHelpText();
      return 0;
    case ThumbnailerArguments::Action::Version:
      std::cout << thumbnailerVersionText();
      return 0;
    case ThumbnailerArguments::Action::Refuse:
      std::cerr << "dapplix-thumbnailer: " << arguments.reason << '\n';
      return kUsageError;
    case ThumbnailerArguments::Action::Draw:
      break;
  }
  // Ctrl+C or kill must not leave a half-written file.
  removeTemporaryFilesOnSignals();
  const DrawingEnvironment environment(bundledFontsConfig());
  qInstallMessageHandler(dropQtMessage);
  // Text needs Qt's font database, which needs a GUI application: on the
  // platform that needs no display, and never with the caller's arguments,
  // which Qt would read as its own options.
  char name[] = "dapplix-thumbnailer";
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* qtArguments[] = {name, platformOption, platform, nullptr};
  int qtArgumentCount = 3;
  const QGuiApplication application(qtArgumentCount, qtArguments);
  // Before anything paints: Qt's fills and conversions wait on its pool.
  if (keepQtThreadsReady() == 0) {
    std::cerr << "dapplix-thumbnailer: " << arguments.input << ": "
              << errorBoxText(std::string(kOutOfMemory)) << '\n';
    return kFailed;
  }
  try {
    drawThumbnail(arguments);
  } catch (const std::exception& failure) {
    std::cerr << "dapplix-thumbnailer: " << arguments.input << ": "
              << errorBoxText(failureMessage(failure)) << '\n';
    return kFailed;
  }
  return 0;
}
