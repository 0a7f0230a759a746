#include "picture/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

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

std::optional<PictureKind> kindNamedBy(const std::string& path) {
  const std::string lower = lowerCase(extensionOf(path));
  if (lower == "bmp") return PictureKind::Bitmap;
  if (lower == "ico") return PictureKind::Icon;
  if (lower == "emf" || lower == "wmf") return PictureKind::Metafile;
  return std::nullopt;
}

PictureKind kindOf(const std::string& path) {
  if (const std::optional<PictureKind> kind = kindNamedBy(path)) return *kind;
  throw CommandError(unknownExtensionMessage(extensionOf(path)));
}

// The most bytes kindShownBy looks at.
constexpr std::size_t kKindMarkBytes = 44;

// What a picture's first bytes say it is, by the marks each reader
// requires: "BM"; an icon directory (reserved 0, type 1); an enhanced
// metafile's header record (type 1, " EMF" at byte 40); a placeable
// metafile's key; a Windows metafile's header (type 1 or 2, a header of 9
// words). Bytes past the end of a short head read as 0xFF, which no mark has.
std::optional<PictureKind> kindShownBy(std::span<const std::uint8_t> head) {
  const auto byteAt = [&](std::size_t offset) -> std::uint32_t {
    return offset < head.size() ? head[offset] : 0xFF;
  };
  const auto u16 = [&](std::size_t offset) { return byteAt(offset) | byteAt(offset + 1) << 8; };
  const auto u32 = [&](std::size_t offset) { return u16(offset) | u16(offset + 2) << 16; };
  if (byteAt(0) == 'B' && byteAt(1) == 'M') return PictureKind::Bitmap;
  if (u16(0) == 0 && u16(2) == 1) return PictureKind::Icon;
  if (u32(0) == 1 && u32(40) == 0x464D4520) return PictureKind::Metafile;
  if (u32(0) == 0x9AC6CDD7) return PictureKind::Metafile;
  if ((u16(0) == 1 || u16(0) == 2) && u16(2) == 9) return PictureKind::Metafile;
  return std::nullopt;
}

std::optional<PictureKind> kindFromContent(const InputFile& file) {
  return kindShownBy(file.bytesAt(0, kKindMarkBytes));
}

// A metafile that would take longer to draw than anyone waits is refused
// here, before a slot changes, rather than drawn for minutes or in part.
// LOAD's second read of the same bytes has its answer already.
TPicture metafilePicture(std::vector<std::uint8_t> bytes, const TPicture& earlier) {
  TMetafile metafile =
      readMetafile(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  const TMetafile* before = earlier.metafile();
  const bool countedBefore = before != nullptr && *before->bytes == *metafile.bytes;
  if (!countedBefore && !drawsWithinBudget(metafile)) {
    throw CommandError(std::string(kMetafileNotValid));
  }
  return TPicture(std::move(metafile));
}

TPicture readPicture(PictureKind kind, const InputFile& file, const TPicture& earlier) {
  switch (kind) {
    case PictureKind::Bitmap:
      return TPicture(readBmp(file, earlier.bitmap()));
    case PictureKind::Icon:
      return TPicture(readIcon(std::make_shared<const std::vector<std::uint8_t>>(
          file.readAll(picture_limits::kMaxWholeFileBytes, kIconNotValid))));
    case PictureKind::Metafile:
      break;
  }
  return metafilePicture(file.readAll(picture_limits::kMaxWholeFileBytes, kMetafileNotValid),
                         earlier);
}

// A picture that came without a name has its kind told by its first bytes.
PictureKind kindOfStream(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw CommandError(std::string(kEmptyStandardInput));
  if (const std::optional<PictureKind> kind = kindShownBy(bytes)) return *kind;
  throw CommandError(std::string(kNoPictureOnStandardInput));
}

std::string_view notValidMessage(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bitmap:
      return kBitmapNotValid;
    case PictureKind::Icon:
      return kIconNotValid;
    case PictureKind::Metafile:
      break;
  }
  return kMetafileNotValid;
}

// The whole stream and its kind. More than a file read whole may hold is
// refused as that kind's damaged file.
std::pair<PictureKind, std::vector<std::uint8_t>> readPictureStream(int descriptor) {
  std::vector<std::uint8_t> bytes = readStream(descriptor, picture_limits::kMaxWholeFileBytes + 1);
  const PictureKind kind = kindOfStream(bytes);
  if (bytes.size() > picture_limits::kMaxWholeFileBytes) {
    throw CommandError(std::string(notValidMessage(kind)));
  }
  return {kind, std::move(bytes)};
}

PictureDescription describeSource(PictureKind kind, const ByteSource& source) {
  switch (kind) {
    case PictureKind::Bitmap:
      return describeBmp(source);
    case PictureKind::Icon:
      return describeIcon(source);
    case PictureKind::Metafile:
      break;
  }
  return describeMetafile(source);
}

// What SAVE writes for the picture: a bitmap as BMP, an icon or a metafile
// as the bytes it was read from; nothing for an empty slot. The content
// points into the picture.
std::optional<FileContent> savedContent(const TPicture& picture) {
  FileContent content;
  if (const TBitmap* bitmap = picture.bitmap()) {
    content = bmpFileContent(*bitmap);
  } else if (const TIcon* icon = picture.icon()) {
    content.body = *icon->bytes;
  } else if (const TMetafile* metafile = picture.metafile()) {
    content.body = *metafile->bytes;
  } else {
    return std::nullopt;
  }
  return content;
}

TPicture readPictureFile(const std::string& path, const TPicture& earlier) {
  const PictureKind kind = kindOf(path);
  return readPicture(kind, InputFile(path), earlier);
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

TPicture loadPictureFileOfAnyName(const std::string& path) {
  try {
    const InputFile file(path);
    std::optional<PictureKind> kind = kindNamedBy(path);
    if (!kind) kind = kindFromContent(file);
    if (!kind) throw CommandError(unknownExtensionMessage(extensionOf(path)));
    return readPicture(*kind, file, TPicture());
  } catch (const ShortRead&) {
    throw CommandError(std::string(kStreamReadError));
  }
}

bool namesBitmapFile(const std::string& path) { return lowerCase(extensionOf(path)) == "bmp"; }

PictureDescription describePictureFile(const std::string& path) {
  const PictureKind kind = kindOf(path);
  try {
    return describeSource(kind, InputFile(path));
  } catch (const ShortRead&) {
    throw CommandError(std::string(kStreamReadError));
  }
}

void savePictureFile(const TPicture& picture, const std::string& path) {
  if (const std::optional<FileContent> content = savedContent(picture)) {
    writeFileAtomically(path, *content);
  }
}

TPicture loadPictureStream(int descriptor) {
  try {
    auto [kind, bytes] = readPictureStream(descriptor);
    switch (kind) {
      case PictureKind::Bitmap:
        return TPicture(readBmp(bytes));
      case PictureKind::Icon:
        return TPicture(
            readIcon(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))));
      case PictureKind::Metafile:
        break;
    }
    return metafilePicture(std::move(bytes), TPicture());
  } catch (const ShortRead&) {
    throw CommandError(std::string(kStreamReadError));
  }
}

PictureDescription describePictureStream(int descriptor) {
  try {
    const auto [kind, bytes] = readPictureStream(descriptor);
    return describeSource(kind, MemoryByteSource(bytes));
  } catch (const ShortRead&) {
    throw CommandError(std::string(kStreamReadError));
  }
}

void writePictureStream(const TPicture& picture, int descriptor) {
  if (const std::optional<FileContent> content = savedContent(picture)) {
    writeStream(descriptor, *content);
  }
}
