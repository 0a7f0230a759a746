#pragma once

#include <cstdint>
#include <cstring>

#include "picture/pixel_format.h"

// Reading and writing one stored pixel of a row, one codec per layout. A write
// takes an RGB colour (already resolved) and keeps the stored value when it
// already reads as that colour, so reading a pixel and writing it back never
// changes a bit: not a duplicate table entry, not the bits outside the masks.
namespace pixel_codec {

// With DistinctColors, every index the depth can store reads as a colour of
// its own, so copying a pixel is copying its index.
template <int Bits, bool DistinctColors = false>
struct Indexed {
  static constexpr int kPerByte = 8 / Bits;
  static constexpr std::uint32_t kMask = (1u << Bits) - 1;
  const Palette* palette;

  static int shiftOf(int x) { return (kPerByte - 1 - x % kPerByte) * Bits; }
  std::uint32_t index(const std::uint8_t* row, int x) const {
    return (row[x / kPerByte] >> shiftOf(x)) & kMask;
  }
  TColor read(const std::uint8_t* row, int x) const { return palette->color(index(row, x)); }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    if (palette->color(index(row, x)) == rgb) return;
    const std::uint32_t stored = palette->indexOf(rgb) & kMask;
    store(row, x, stored);
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    const std::uint32_t from = index(fromRow, fromX);
    if constexpr (DistinctColors) {
      store(row, x, from);
      return;
    }
    const std::uint32_t old = index(row, x);
    // Always stores, so that no branch guesses at picture content.
    const bool sameColor = palette->color(old) == palette->color(from);
    store(row, x, sameColor ? old : palette->indexOfEntry(from) & kMask);
  }

 private:
  static void store(std::uint8_t* row, int x, std::uint32_t stored) {
    std::uint8_t& byte = row[x / kPerByte];
    byte = static_cast<std::uint8_t>((byte & ~(kMask << shiftOf(x))) | (stored << shiftOf(x)));
  }
};

using Indexed1 = Indexed<1>;
using Indexed4 = Indexed<4>;
using Indexed8 = Indexed<8>;

struct Masked16 {
  const PixelFormat* format;

  static std::uint16_t value(const std::uint8_t* row, int x) {
    return static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
  }
  TColor read(const std::uint8_t* row, int x) const { return format->decode16(value(row, x)); }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    const std::uint16_t old = value(row, x);
    if (format->decode16(old) == rgb) return;
    const std::uint32_t stored = format->encodeMasked(rgb) | (old & ~format->maskedBits());
    row[2 * x] = static_cast<std::uint8_t>(stored);
    row[2 * x + 1] = static_cast<std::uint8_t>(stored >> 8);
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    write(row, x, read(fromRow, fromX));
  }
};

// Copies the three colour bytes; also right when both are the same pixel.
inline void copyBgr(const std::uint8_t* from, std::uint8_t* to) {
  const std::uint8_t blue = from[0], green = from[1], red = from[2];
  to[0] = blue;
  to[1] = green;
  to[2] = red;
}

struct Rgb24 {
  TColor read(const std::uint8_t* row, int x) const {
    const std::uint8_t* pixel = row + 3 * x;
    return rgbColor(pixel[2], pixel[1], pixel[0]);
  }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    std::uint8_t* pixel = row + 3 * x;
    pixel[0] = blueOf(rgb);
    pixel[1] = greenOf(rgb);
    pixel[2] = redOf(rgb);
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    copyBgr(fromRow + 3 * fromX, row + 3 * x);
  }
};

// 8-8-8 in the low three bytes; the fourth byte is left as it is.
struct Rgb32 {
  TColor read(const std::uint8_t* row, int x) const {
    const std::uint8_t* pixel = row + 4 * x;
    return rgbColor(pixel[2], pixel[1], pixel[0]);
  }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    std::uint8_t* pixel = row + 4 * x;
    pixel[0] = blueOf(rgb);
    pixel[1] = greenOf(rgb);
    pixel[2] = redOf(rgb);
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    copyBgr(fromRow + 4 * fromX, row + 4 * x);
  }
};

struct Masked32 {
  const PixelFormat* format;

  static std::uint32_t value(const std::uint8_t* row, int x) {
    std::uint32_t stored;
    std::memcpy(&stored, row + 4 * x, 4);
    return stored;  // little-endian host, as the file
  }
  TColor read(const std::uint8_t* row, int x) const { return format->decodeMasked(value(row, x)); }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    const std::uint32_t old = value(row, x);
    if (format->decodeMasked(old) == rgb) return;
    const std::uint32_t stored = format->encodeMasked(rgb) | (old & ~format->maskedBits());
    std::memcpy(row + 4 * x, &stored, 4);
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    write(row, x, read(fromRow, fromX));
  }
};

// Calls visitor(codec) with the codec for the format's layout, so a caller
// can be compiled once per layout instead of switching on every pixel.
template <class Visitor>
decltype(auto) visit(const PixelFormat& format, Visitor&& visitor) {
  using Layout = PixelFormat::Layout;
  switch (format.layout()) {
    case Layout::Indexed1:
      return visitor(Indexed1{&format.palette()});
    case Layout::Indexed4:
      return visitor(Indexed4{&format.palette()});
    case Layout::Indexed8:
      if (format.palette().everyIndexDistinct())
        return visitor(Indexed<8, true>{&format.palette()});
      return visitor(Indexed8{&format.palette()});
    case Layout::Masked16:
      return visitor(Masked16{&format});
    case Layout::Rgb24:
      return visitor(Rgb24{});
    case Layout::Rgb32:
      return visitor(Rgb32{});
    case Layout::Masked32:
      break;
  }
  return visitor(Masked32{&format});
}

}  // namespace pixel_codec
