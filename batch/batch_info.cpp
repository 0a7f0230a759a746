#include "batch/batch_info.h"

#include "picture/messages.h"
#include "picture/picture_file.h"

#include <cstdio>
#include <ostream>

namespace {

std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::string describe(const TPicture& picture) {
  const auto number = [](std::string_view key, long long value) {
    return ",\"" + std::string(key) + "\":" + std::to_string(value);
  };
  const auto text = [](std::string_view key, std::string_view value) {
    return ",\"" + std::string(key) + "\":" + jsonString(value);
  };
  std::string fields;
  if (const TBitmap* bitmap = picture.bitmap()) {
    const BitmapFileFields& file = bitmap->fileFields();
    fields += text("kind", "bitmap");
    fields += number("width", bitmap->width()) + number("height", bitmap->height());
    fields += number("bitsPerPixel", file.bitsPerPixel);
    fields += number("headerSize", file.headerSize) + number("compression", file.compression);
    fields += text("rowOrder", bitmap->rowOrder() == RowOrder::TopDown ? "top-down" : "bottom-up");
    fields +=
        number("colorTableEntries", static_cast<long long>(bitmap->format().colorTable().size()));
  } else if (const TIcon* icon = picture.icon()) {
    fields += text("kind", "icon");
    fields += number("width", icon->width) + number("height", icon->height);
    fields += number("images", icon->imageCount) + number("shownImage", icon->shown.index);
    fields += text("shownCoding", icon->shown.coding == IconImage::Coding::Png ? "png" : "bmp");
    fields += number("shownBitsPerPixel", icon->shown.bitsPerPixel);
  } else if (const TMetafile* metafile = picture.metafile()) {
    fields += text("kind", "metafile");
    fields += text("format", metafile->enhanced    ? "emf"
                             : metafile->placeable ? "placeable wmf"
                                                   : "wmf");
    fields += number("width", metafile->width) + number("height", metafile->height);
  }
  return fields;
}

}  // namespace

bool runInfo(const InfoRequest& request, std::ostream& output) {
  bool done = true;
  for (const std::string& file : request.files) {
    std::string line = "{\"file\":" + jsonString(file);
    try {
      line += describe(loadPictureFile(file));
    } catch (const std::exception& failure) {
      line += ",\"error\":" + jsonString(failureMessage(failure));
      done = false;
    }
    output << line << "}\n";
  }
  return done;
}
