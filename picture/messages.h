#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

// A command's failure. Its what() is exactly the text the user is shown.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNotABitmap = "Can only modify an image if it contains a bitmap";
inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kBitmapNotValid = "Bitmap image is not valid";
inline constexpr std::string_view kIconNotValid = "Icon image is not valid";
inline constexpr std::string_view kMetafileNotValid = "Metafile is not valid";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kEmptyStandardInput = "Standard input is empty";
inline constexpr std::string_view kNoPictureOnStandardInput =
    "Standard input is not a BMP picture, an icon or a metafile";

inline std::string notAnIntegerMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}
inline std::string unknownColorMessage(std::string_view name) {
  return "'" + std::string(name) +
         "' is not a colour list name such as clRed or clBtnFace, nor a colour value #RRGGBB or "
         "$00BBGGRR";
}
inline std::string unknownExtensionMessage(std::string_view extension) {
  return "Unknown picture file extension (." + std::string(extension) + ")";
}
inline std::string cannotOpenMessage(std::string_view path, std::string_view systemText) {
  return "Cannot open file \"" + std::string(path) + "\". " + std::string(systemText);
}
inline std::string cannotCreateMessage(std::string_view path, std::string_view systemText) {
  return "Cannot create file \"" + std::string(path) + "\". " + std::string(systemText);
}

// What a failed command tells the user: its message, or "Out of memory" when
// an allocation failed, wherever that was. The short text needs no memory of
// its own.
inline std::string failureMessage(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return std::string(kOutOfMemory);
  return failure.what();
}

// The text of the error box: a full stop is added when the last character
// sorts after '.', so a sentence gets one and a text ending in ')' does not.
inline std::string errorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}
