#pragma once

#include <cstdint>
#include <cstring>

#include "picture/pixel_format.h"

// Reading and writing one stored pixel of a row, one codec per layout. A write
// takes an RGB colour (already resolved) and keeps the stored value when it
// already reads as that colour, so reading a pixel and writing it back never
// changes a bit: not a duplicate table entry, not the bits outside the masks.
namespace pixel_codec {

// How a codec copies one stored pixel onto another, each way giving what
// writing the colour read from one into the other gives: by the colours the
// two read as (Decoded); through a table of that result for each pair of
// stored values (Table); by the bits the masks cover, the others kept
// (Masked); or whole (Whole). The last two only where every value of the
// covered bits reads as a colour of its own and writing that colour stores
// the value again.
enum class Copy { Decoded, Table, Masked, Whole };

template <int Bits, Copy HowCopied = Copy::Decoded>
struct Indexed {
  static constexpr int kPerByte = 8 / Bits;
  static constexpr std::uint32_t kMask = (1u << Bits) - 1;
  const Palette* palette;
  // For Copy::Table: at old << Bits | from, the index a copy stores.
  const std::uint8_t* copies = nullptr;

  static int shiftOf(int x) { return (kPerByte - 1 - static_cast<unsigned>(x) % kPerByte) * Bits; }
  std::uint32_t index(const std::uint8_t* row, int x) const {
    return (row[static_cast<unsigned>(x) / kPerByte] >> shiftOf(x)) & kMask;
  }
  TColor read(const std::uint8_t* row, int x) const { return palette->color(index(row, x)); }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    if (palette->color(index(row, x)) == rgb) return;
    const std::uint32_t stored = palette->indexOf(rgb) & kMask;
    store(row, x, stored);
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    const std::uint32_t from = index(fromRow, fromX);
    if constexpr (HowCopied == Copy::Whole) {
      store(row, x, from);
    } else if constexpr (HowCopied == Copy::Table) {
      store(row, x, copies[index(row, x) << Bits | from]);
    } else {
      const std::uint32_t old = index(row, x);
      // Always stores, so that no branch guesses at picture content.
      const bool sameColor = palette->color(old) == palette->color(from);
      store(row, x, sameColor ? old : palette->indexOfEntry(from) & kMask);
    }
  }

 private:
  static void store(std::uint8_t* row, int x, std::uint32_t stored) {
    std::uint8_t& byte = row[static_cast<unsigned>(x) / kPerByte];
    byte = static_cast<std::uint8_t>((byte & ~(kMask << shiftOf(x))) | (stored << shiftOf(x)));
  }
};

template <Copy HowCopied = Copy::Decoded>
struct Masked16 {
  const PixelFormat* format;
  // For Copy::Masked: the bits a copy takes from the source.
  std::uint16_t copied = 0xFFFF;

  static std::uint16_t value(const std::uint8_t* row, int x) {
    std::uint16_t stored;
    std::memcpy(&stored, row + 2 * x, 2);
    return stored;  // little-endian host, as the file
  }
  TColor read(const std::uint8_t* row, int x) const { return format->decode16(value(row, x)); }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    const std::uint16_t old = value(row, x);
    if (format->decode16(old) == rgb) return;
    store(row, x, format->encodeMasked(rgb) | (old & ~format->maskedBits()));
  }
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    if constexpr (HowCopied == Copy::Whole) {
      std::memcpy(row + 2 * x, fromRow + 2 * fromX, 2);
    } else if constexpr (HowCopied == Copy::Masked) {
      store(row, x, (value(fromRow, fromX) & copied) | (value(row, x) & ~copied));
    } else {
      write(row, x, read(fromRow, fromX));
    }
  }

 private:
  static void store(std::uint8_t* row, int x, std::uint32_t stored) {
    const auto value = static_cast<std::uint16_t>(stored);
    std::memcpy(row + 2 * x, &value, 2);
  }
};

// 8-8-8 in the first three bytes of each pixel of `Bytes` bytes; a fourth
// byte is left as it is.
template <int Bytes>
struct Rgb {
  TColor read(const std::uint8_t* row, int x) const {
    const std::uint8_t* pixel = row + Bytes * x;
    return rgbColor(pixel[2], pixel[1], pixel[0]);
  }
  void write(std::uint8_t* row, int x, TColor rgb) const {
    std::uint8_t* pixel = row + Bytes * x;
    pixel[0] = blueOf(rgb);
    pixel[1] = greenOf(rgb);
    pixel[2] = redOf(rgb);
  }
  // Also right when both are the same pixel.
  void copy(const std::uint8_t* fromRow, int fromX, std::uint8_t* row, int x) const {
    const std::uint8_t* from = fromRow + Bytes * fromX;
    const std::uint8_t blue = from[0], green = from[1], red = from[2];
    std::uint8_t* to = row + Bytes * x;
    to[0] = blue;
    to[1] = green;
    to[2] = red;
  }
};

using Rgb24 = Rgb<3>;
using Rgb32 = Rgb<4>;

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
  const Palette* palette = format.bitsPerPixel() <= 8 ? &format.palette() : nullptr;
  switch (format.layout()) {
    case Layout::Indexed1:
      if (palette->indexesOwnColors(2)) return visitor(Indexed<1, Copy::Whole>{palette});
      return visitor(Indexed<1, Copy::Table>{palette, format.indexCopies()});
    case Layout::Indexed4:
      if (palette->indexesOwnColors(16)) return visitor(Indexed<4, Copy::Whole>{palette});
      return visitor(Indexed<4, Copy::Table>{palette, format.indexCopies()});
    case Layout::Indexed8:
      if (palette->indexesOwnColors(256)) return visitor(Indexed<8, Copy::Whole>{palette});
      return visitor(Indexed<8>{palette});
    case Layout::Masked16:
      if (!format.copiesValues16()) return visitor(Masked16<>{&format});
      if (format.maskedBits16() == 0xFFFF) return visitor(Masked16<Copy::Whole>{&format});
      return visitor(Masked16<Copy::Masked>{&format, format.maskedBits16()});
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
