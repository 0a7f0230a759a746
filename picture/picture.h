#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "picture/bitmap.h"

// One image of an icon file: BMP-coded (a device-independent bitmap whose
// height counts its colour rows and its AND-mask rows) or PNG-coded.
struct IconImage {
  enum class Coding { Bmp, Png };

  Coding coding = Coding::Bmp;
  int index = 0;  // in the icon's directory
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;    // BMP: biBitCount; PNG: bit depth times channels
  std::size_t offset = 0;  // of the image's bytes in the file
  std::size_t size = 0;
};

// An icon file's picture: shown, and saved as the bytes it was read from. Its
// size is that of the image shown.
struct TIcon {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  int width = 0;
  int height = 0;
  IconImage shown{};
  int imageCount = 0;

  // The shown image's bytes: a BITMAPINFOHEADER and what follows it, or a
  // whole PNG file.
  std::span<const std::uint8_t> shownBytes() const {
    return std::span<const std::uint8_t>(*bytes).subspan(shown.offset, shown.size);
  }
};

// A metafile's picture (enhanced or Windows): shown, and saved as read. Its
// size comes from its header at 96 pixels per inch.
struct TMetafile {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  int width = 0;
  int height = 0;
  bool enhanced = false;
  bool placeable = false;  // a Windows metafile behind the placeable header
};

// What a picture slot holds: nothing, or one bitmap, icon or metafile.
// Copies are independent; a bitmap copy shares rows until the first write.
class TPicture {
 public:
  TPicture() = default;
  TPicture(TBitmap bitmap) : m_graphic(std::move(bitmap)) {}
  TPicture(TIcon icon) : m_graphic(std::move(icon)) {}
  TPicture(TMetafile metafile) : m_graphic(std::move(metafile)) {}

  bool empty() const { return std::holds_alternative<std::monostate>(m_graphic); }
  TBitmap* bitmap() { return std::get_if<TBitmap>(&m_graphic); }
  const TBitmap* bitmap() const { return std::get_if<TBitmap>(&m_graphic); }
  const TIcon* icon() const { return std::get_if<TIcon>(&m_graphic); }
  const TMetafile* metafile() const { return std::get_if<TMetafile>(&m_graphic); }

  int width() const { return size().width; }
  int height() const { return size().height; }

 private:
  struct Size {
    int width = 0;
    int height = 0;
  };
  Size size() const;

  std::variant<std::monostate, TBitmap, TIcon, TMetafile> m_graphic;
};
