#include "picture/png_decoder.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "picture/limits.h"

namespace {

// The picture's sides stay below 2^31, as the format says.
constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;

// Where each pass of interlacing starts and how far apart its columns lie;
// a picture without interlacing is one pass of every column.
constexpr std::array<std::uint32_t, 7> kPassLeft{0, 4, 0, 2, 0, 1, 0};
constexpr std::array<std::uint32_t, 7> kPassTop{0, 0, 4, 0, 2, 0, 1};
constexpr std::array<std::uint32_t, 7> kPassStepX{8, 8, 4, 4, 2, 2, 1};
constexpr std::array<std::uint32_t, 7> kPassStepY{8, 8, 8, 4, 4, 2, 2};

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

struct Opened {
  Context context;
  spng_ihdr header{};
  bool interlaced() const { return header.interlace_method != 0; }
  bool wide() const { return header.bit_depth == 16; }
  // 16-bit samples come out whole and are rounded here; the library would
  // cut them instead.
  int format() const { return wide() ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8; }
  std::size_t pixelBytes() const { return wide() ? 8 : 4; }
};

int channelsOf(std::uint8_t colorType) {
  switch (colorType) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
    case SPNG_COLOR_TYPE_INDEXED:
      return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    default:
      return 4;
  }
}

std::uint32_t across(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

std::uint32_t passWidth(const Opened& png, int pass) {
  if (!png.interlaced()) return png.header.width;
  return across(png.header.width, kPassLeft[pass], kPassStepX[pass]);
}

// The bytes one row of a pass takes once decompressed, with its filter byte.
std::uint64_t rawRowBytes(const Opened& png, int pass) {
  const std::uint64_t bits = std::uint64_t{passWidth(png, pass)} * png.header.bit_depth *
                             static_cast<std::uint64_t>(channelsOf(png.header.color_type));
  return 1 + (bits + 7) / 8;
}

// The decompressed size of the whole picture, every row of every pass.
std::uint64_t rawSize(const Opened& png) {
  if (!png.interlaced()) return png.header.height * rawRowBytes(png, 0);
  std::uint64_t size = 0;
  for (int pass = 0; pass < 7; ++pass) {
    if (passWidth(png, pass) == 0) continue;
    size += across(png.header.height, kPassTop[pass], kPassStepY[pass]) * rawRowBytes(png, pass);
  }
  return size;
}

bool isLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// What the library lets pass in the chunks before the image data: a chunk
// type that is not four letters, or a second palette, marks a damaged file.
bool chunksBeforeDataSound(std::span<const std::uint8_t> file) {
  int palettes = 0;
  std::size_t at = 8;  // after the signature
  // A file shorter than its signature must not turn the room left negative.
  while (at + 12 <= file.size()) {
    const std::uint32_t length = static_cast<std::uint32_t>(file[at]) << 24 |
                                 static_cast<std::uint32_t>(file[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(file[at + 2]) << 8 | file[at + 3];
    const auto type = file.subspan(at + 4, 4);
    if (!std::all_of(type.begin(), type.end(), isLetter)) return false;
    const auto is = [&type](const char* name) {
      return std::equal(type.begin(), type.end(), name);
    };
    if (is("IDAT")) break;
    if (is("PLTE") && ++palettes > 1) return false;
    // A chunk cut short by the end of the file is the library's to judge.
    if (length > file.size() - at - 12) break;
    at += 12 + std::size_t{length};
  }
  return true;
}

// A transparent grey or colour is matched at the picture's depth: bits past
// it are dropped, as the common decoders do.
bool maskTransparentColor(spng_ctx* context, const spng_ihdr& header) {
  if (header.color_type != SPNG_COLOR_TYPE_GRAYSCALE &&
      header.color_type != SPNG_COLOR_TYPE_TRUECOLOR) {
    return true;
  }
  spng_trns transparency{};
  const int status = spng_get_trns(context, &transparency);
  if (status == SPNG_ECHUNKAVAIL) return true;
  if (status != 0) return false;
  const auto mask = static_cast<std::uint16_t>((1u << header.bit_depth) - 1);
  transparency.gray &= mask;
  transparency.red &= mask;
  transparency.green &= mask;
  transparency.blue &= mask;
  return spng_set_trns(context, &transparency) == 0;
}

// Sets the library up on the file and reads its header. Checksums of
// critical chunks must hold; an ancillary chunk that fails its checksum is
// passed over. A picture with more pixels than an image inside another file
// may have is refused before any row is read.
std::optional<Opened> open(std::span<const std::uint8_t> file) {
  Opened png;
  png.context.reset(spng_ctx_new(0));
  spng_ctx* context = png.context.get();
  if (context == nullptr || file.empty() || !chunksBeforeDataSound(file)) return std::nullopt;
  if (spng_set_crc_action(context, SPNG_CRC_ERROR, SPNG_CRC_DISCARD) != 0) return std::nullopt;
  if (spng_set_image_limits(context, kLargestSide, kLargestSide) != 0) return std::nullopt;
  // No chunk can be larger than the file that holds it.
  if (spng_set_chunk_limits(context, file.size(), file.size()) != 0) return std::nullopt;
  if (spng_set_png_buffer(context, file.data(), file.size()) != 0) return std::nullopt;
  if (spng_get_ihdr(context, &png.header) != 0) return std::nullopt;
  if (std::uint64_t{png.header.width} * png.header.height >
      picture_limits::kMaxEmbeddedImagePixels) {
    return std::nullopt;
  }
  if (!maskTransparentColor(context, png.header)) return std::nullopt;
  return png;
}

std::uint8_t rounded(const std::uint8_t* sample) {
  std::uint16_t value = 0;
  std::memcpy(&value, sample, sizeof value);
  return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
}

// Decodes the rows one at a time into a row of the full width, where the
// library puts a pass's pixels in their own columns, and hands each to
// `row` with its pass and picture row. False for damaged data.
template <typename RowHandler>
bool readRows(Opened& png, RowHandler row) {
  spng_ctx* context = png.context.get();
  if (spng_decode_image(context, nullptr, 0, png.format(),
                        SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
    return false;
  }
  std::vector<std::uint8_t> decoded(png.header.width * png.pixelBytes());
  while (true) {
    spng_row_info info{};
    if (spng_get_row_info(context, &info) != 0) return false;
    const int status = spng_decode_row(context, decoded.data(), decoded.size());
    if (status != 0 && status != SPNG_EOI) return false;
    row(info.pass, info.row_num, decoded.data());
    if (status == SPNG_EOI) return true;
  }
}

}  // namespace

std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> file) {
  std::optional<Opened> png = open(file);
  if (!png) return std::nullopt;
  RgbaImage image(static_cast<int>(png->header.width), static_cast<int>(png->header.height));
  const std::size_t rowBytes = std::size_t{4} * png->header.width;
  const bool whole = readRows(*png, [&](int pass, std::uint32_t y, const std::uint8_t* decoded) {
    std::uint8_t* out = image.at(0, static_cast<int>(y));
    if (!png->wide() && !png->interlaced()) {
      std::memcpy(out, decoded, rowBytes);
      return;
    }
    const std::uint32_t left = png->interlaced() ? kPassLeft[pass] : 0;
    const std::uint32_t step = png->interlaced() ? kPassStepX[pass] : 1;
    for (std::uint32_t x = left; x < png->header.width; x += step) {
      const std::uint8_t* in = decoded + png->pixelBytes() * x;
      for (std::size_t channel = 0; channel < 4; ++channel) {
        out[4 * x + channel] = png->wide() ? rounded(in + 2 * channel) : in[channel];
      }
    }
  });
  if (!whole) return std::nullopt;
  return image;
}

bool checkPng(std::span<const std::uint8_t> file, std::uint64_t& budget) {
  if (file.size() > budget) return false;
  budget -= file.size();
  std::optional<Opened> png = open(file);
  if (!png) return false;
  if (rawSize(*png) > budget) return false;
  // Each row decoded takes its decompressed bytes, so a damaged picture
  // costs what was read of it.
  std::uint64_t decompressed = 0;
  const bool whole = readRows(*png, [&](int pass, std::uint32_t, const std::uint8_t*) {
    decompressed += rawRowBytes(*png, pass);
  });
  budget -= decompressed;
  return whole;
}
