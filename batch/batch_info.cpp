/*
 * Describes picture files as JSON, one object to a line. Each line is assembled in a string from
 * the file's name and then either the fields for its kind of picture or a failure message, and is
 * written only when complete. A file that fails does not stop the ones after it; it only makes the
 * final result false. Names may hold arbitrary bytes, so the UTF-8 check decides both how they are
 * quoted and whether their exact bytes are added.
 */
#include "batch/batch_info.h"

#include <cstdio>
#include <ostream>

#include "picture/messages.h"
#include "picture/picture_file.h"

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text) {
  // char may be signed, so bytes are compared as unsigned char; otherwise those from 0x80 up could
  // be negative and fail the range tests. `text` must not be empty, which both callers ensure by
  // their loop condition.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte has a narrower range after four of the lead bytes. E0 80 80 would be an
    // overlong form, so E0 needs at least A0; ED A0 80 would be the surrogate U+D800, so ED stops
    // at 9F. F0 and F4 are bounded likewise at U+10000 and U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed, and the bytes after the lead may be
  // read only once this has passed.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
  }
  return length;
}

// Empty text counts as UTF-8, since there is no byte to object to.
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
  // Two digits per byte, high half first: 0xE9 gives "e9". The casts keep a negative char from
  // giving an index outside the table.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

// Each field begins with its own comma, so the result can only follow an earlier member; runInfo
// has always put "file" first.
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
    // `enhanced` is tested first, so `placeable` matters only for a metafile that is not enhanced.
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
    // jsonString replaces malformed bytes, so two different names could read alike in "file"; the
    // hexadecimal copy tells them apart and is added only in that case.
    if (!isUtf8(file)) line += ",\"fileBytes\":\"" + hexOf(file) + "\"";
    try {
      // If describePictureFile throws, nothing has been appended yet, so the line goes on with
      // "error" and stays a valid object.
      line += describe(describePictureFile(file));
    } catch (const std::exception& failure) {
      line += ",\"error\":" + jsonString(failureMessage(failure));
      done = false;
    }
    output << line << "}\n";
  }
  return done;
}
