/*
 * Prints a JSON object on a line of its own for each requested file. runInfo opens the object with
 * the file's name, then adds either the fields describe makes from the picture's description or an
 * error field, and closes it. A failure is therefore part of the output, and the files after it
 * are still described. Names and messages go through jsonString, which keeps the line valid JSON
 * whatever bytes they hold.
 */
#include "batch/batch_info.h"

#include <unistd.h>

#include <cstdio>
#include <ostream>

#include "batch/shown_text.h"
#include "picture/messages.h"
#include "picture/picture_file.h"

namespace {

bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A JSON string that every strict parser takes: each byte that is not part
// of well-formed UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(at));
    if (length == 0) {
      quoted += "\\ufffd";
      ++at;
      continue;
    }
    const char c = text[at];
    if (length > 1) {
      quoted.append(text.substr(at, length));
    } else if (c == '"') {
      quoted += "\\\"";
    } else if (c == '\\') {
      quoted += "\\\\";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
    at += length;
  }
  return quoted + "\"";
}

// The name's bytes as lower-case hexadecimal, so that a name that is not
// UTF-8 can still be told exactly.
std::string hexOf(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    // Without the cast a byte above 7F would be negative where char is signed, and would index
    // outside kDigits; E9 gives e9.
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

// Each field brings its own leading comma, so the result can only follow a field already written,
// here the file's name. Keys are not escaped and must be plain text.
std::string describe(const PictureDescription& description) {
  const auto number = [](std::string_view key, long long value) {
    return ",\"" + std::string(key) + "\":" + std::to_string(value);
  };
  const auto text = [](std::string_view key, std::string_view value) {
    return ",\"" + std::string(key) + "\":" + jsonString(value);
  };
  std::string fields;
  if (const auto* bitmap = std::get_if<BitmapDescription>(&description)) {
    const BitmapFileFields& file = bitmap->fileFields;
    fields += text("kind", "bitmap");
    fields += number("width", bitmap->width) + number("height", bitmap->height);
    fields += number("bitsPerPixel", file.bitsPerPixel);
    fields += number("headerSize", file.headerSize) + number("compression", file.compression);
    fields += text("rowOrder", bitmap->rowOrder == RowOrder::TopDown ? "top-down" : "bottom-up");
    fields += number("colorTableEntries", static_cast<long long>(bitmap->colorTableEntries));
  } else if (const auto* icon = std::get_if<TIcon>(&description)) {
    fields += text("kind", "icon");
    fields += number("width", icon->width) + number("height", icon->height);
    fields += number("images", icon->imageCount) + number("shownImage", icon->shown.index);
    fields += text("shownCoding", icon->shown.coding == IconImage::Coding::Png ? "png" : "bmp");
    fields += number("shownBitsPerPixel", icon->shown.bitsPerPixel);
  } else if (const auto* metafile = std::get_if<TMetafile>(&description)) {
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
    // Bad bytes have become U+FFFD in the file field, so two different names can look alike there;
    // fileBytes tells them apart.
    if (!isUtf8(file)) line += ",\"fileBytes\":\"" + hexOf(file) + "\"";
    try {
      // If describing throws, nothing has been appended yet, so the error field follows the name
      // directly.
      line +=
          describe(file == "-" ? describePictureStream(STDIN_FILENO) : describePictureFile(file));
    } catch (const std::exception& failure) {
      line += ",\"error\":" + jsonString(failureMessage(failure));
      done = false;
    }
    output << line << "}\n";
  }
  return done;
}
