#include "picture/picture_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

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
  const std::size_t nameStart = path.find_last_of('/');
  const std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string lowerCase(std::string text) {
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

// What the file's first bytes say it is, by the marks each reader requires:
// "BM"; an EMF header record with its signature; a placeable WMF key, or a
// METAHEADER of type 1 or 2 and 9 words; an ICONDIR of reserved 0, type 1.
std::optional<PictureKind> kindFromContent(const InputFile& file) {
  std::array<std::uint8_t, 44> head{};
  file.readAt(0, std::span(head).first(
                     static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), head.size()))));
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(head[at] | head[at + 1] << 8);
  };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  };
  if (head[0] == 'B' && head[1] == 'M') return PictureKind::Bitmap;
  if (u32(0) == 1 && u32(40) == 0x464D4520) return PictureKind::Metafile;
  if (u32(0) == 0x9AC6CDD7) return PictureKind::Metafile;
  if ((u16(0) == 1 || u16(0) == 2) && u16(2) == 9) return PictureKind::Metafile;
  if (u16(0) == 0 && u16(2) == 1) return PictureKind::Icon;
  return std::nullopt;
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
  TMetafile metafile = readMetafile(std::make_shared<const std::vector<std::uint8_t>>(
      file.readAll(picture_limits::kMaxWholeFileBytes, kMetafileNotValid)));
  // One that would take longer to draw than anyone waits is refused here,
  // before a slot changes, rather than drawn for minutes or in part. LOAD's
  // second read of the same bytes has its answer already.
  const TMetafile* before = earlier.metafile();
  const bool countedBefore = before != nullptr && *before->bytes == *metafile.bytes;
  if (!countedBefore && !drawsWithinBudget(metafile)) {
    throw CommandError(std::string(kMetafileNotValid));
  }
  return TPicture(std::move(metafile));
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
    if (const std::optional<PictureKind> kind = kindNamedBy(path)) {
      return readPicture(*kind, InputFile(path), TPicture());
    }
    const InputFile file(path);
    const std::optional<PictureKind> kind = kindFromContent(file);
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
    return;
  }
  writeFileAtomically(path, content);
}
