/*
 * Turns a file name into a picture, a description or a saved file. The name's extension alone
 * picks the reader, and the format checks are left to that reader. Loading and describing take the
 * same path: choose the kind, open the file, hand it over, and turn a ShortRead into the stream
 * error message. A fresh load is a repeated load with an empty earlier picture, so both share one
 * body. Saving goes by what the picture holds and ignores the extension.
 */
#include "picture/picture_file.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/file_io.h"
#include "picture/icon_reader.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/metafile/drawing_work.h"
#include "picture/metafile_reader.h"
#include "picture/short_read.h"

namespace {

enum class PictureKind { Bitmap, Icon, Metafile };

// The text after the last dot of the file's name, as typed.
std::string extensionOf(const std::string& path) {
  // Directories are cut off first, so a dot in one is not taken for the extension's: "a.bmp/b" has
  // none.
  const std::size_t nameStart = path.find_last_of('/');
  const std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string lowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for a negative value, which a
  // non-ASCII byte may be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

PictureKind kindOf(const std::string& path) {
  const std::string extension = extensionOf(path);
  const std::string lower = lowerCase(extension);
  if (lower == "bmp") return PictureKind::Bitmap;
  if (lower == "ico") return PictureKind::Icon;
  if (lower == "emf" || lower == "wmf") return PictureKind::Metafile;
  // The message gets the extension as typed, not the lowered copy.
  throw CommandError(unknownExtensionMessage(extension));
}

TPicture readPictureFile(const std::string& path, const TPicture& earlier) {
  const PictureKind kind = kindOf(path);
  const InputFile file(path);
  switch (kind) {
    case PictureKind::Bitmap:
      // The earlier bitmap is null when the earlier picture is empty or of another kind.
      return TPicture(readBmp(file, earlier.bitmap()));
    case PictureKind::Icon:
      return TPicture(readIcon(std::make_shared<const std::vector<std::uint8_t>>(
          file.readAll(picture_limits::kMaxWholeFileBytes, kIconNotValid))));
    case PictureKind::Metafile:
      break;
  }
  TMetafile metafile = readMetafile(std::make_shared<const std::vector<std::uint8_t>>(
      file.readAll(picture_limits::kMaxWholeFileBytes, kMetafileNotValid)));
  // One that would take longer to draw than anyone waits is refused here,
  // before a slot changes, rather than drawn for minutes or in part. LOAD's
  // second read of the same bytes has its answer already.
  const TMetafile* before = earlier.metafile();
  // Compares the contents, not the pointers, since each load reads into a new vector. A file
  // changed between two loads is therefore weighed again.
  const bool countedBefore = before != nullptr && *before->bytes == *metafile.bytes;
  if (!countedBefore && !drawsWithinBudget(metafile)) {
    throw CommandError(std::string(kMetafileNotValid));
  }
  return TPicture(std::move(metafile));
}

}  // namespace

TPicture loadPictureFile(const std::string& path) { return loadPictureFileAgain(path, TPicture()); }

TPicture loadPictureFileAgain(const std::string& path, const TPicture& earlier) {
  try {
    return readPictureFile(path, earlier);
  } catch (const ShortRead&) {
    // The readers' own signal becomes the user's message here, once.
    throw CommandError(std::string(kStreamReadError));
  }
}

bool namesBitmapFile(const std::string& path) { return lowerCase(extensionOf(path)) == "bmp"; }

PictureDescription describePictureFile(const std::string& path) {
  const PictureKind kind = kindOf(path);
  try {
    const InputFile file(path);
    switch (kind) {
      case PictureKind::Bitmap:
        return describeBmp(file);
      case PictureKind::Icon:
        return describeIcon(file);
      case PictureKind::Metafile:
        break;
    }
    return describeMetafile(file);
  } catch (const ShortRead&) {
    throw CommandError(std::string(kStreamReadError));
  }
}

void savePictureFile(const TPicture& picture, const std::string& path) {
  FileContent content;
  if (const TBitmap* bitmap = picture.bitmap()) {
    content = bmpFileContent(*bitmap);
  } else if (const TIcon* icon = picture.icon()) {
    content.body = *icon->bytes;
  } else if (const TMetafile* metafile = picture.metafile()) {
    content.body = *metafile->bytes;
  } else {
    // Returns before the write, so an existing file of that name stays as it is.
    return;
  }
  writeFileAtomically(path, content);
}
