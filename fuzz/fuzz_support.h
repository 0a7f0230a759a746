#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "picture/bitmap.h"
#include "picture/limits.h"

namespace fuzz {

// A broken property: said on standard error, then an abort, which libFuzzer
// keeps as a finding with the input that caused it.
[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void expect(bool holds, std::string_view what) {
  if (!holds) fail(what);
}

// Pixel rows larger than this are not decoded while fuzzing. A file may
// claim up to the reader's limit (1.5 GiB) in a few bytes, and the reader
// must then make the whole picture, which is valid but takes a second under
// the sanitizers and teaches the fuzzer nothing new: the size arithmetic of
// such claims is tested on its own. Claims past the limit still reach the
// reader, which must refuse them before allocating.
inline constexpr std::uint64_t kPixelBudget = std::uint64_t{1} << 20;

inline std::uint64_t little(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int byte = size - 1; byte >= 0; --byte) value = value << 8 | bytes[at + byte];
  return value;
}

inline std::uint64_t big(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int byte = 0; byte < size; ++byte) value = value << 8 | bytes[at + byte];
  return value;
}

// The input with the CRC of every chunk of every PNG file in it made right.
// A mutation almost always breaks a CRC, and a chunk that fails its CRC is
// refused at once: without this, little would ever reach the PNG decoder's
// decompression. The checks themselves are tested on their own.
inline std::vector<std::uint8_t> withPngCrcsMended(std::span<const std::uint8_t> input) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t value = byte;
      for (int bit = 0; bit < 8; ++bit)
        value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
      entries[byte] = value;
    }
    return entries;
  }();
  constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  auto start = bytes.begin();
  while ((start = std::search(start, bytes.end(), kSignature.begin(), kSignature.end())) !=
         bytes.end()) {
    auto at = static_cast<std::size_t>(start - bytes.begin()) + kSignature.size();
    while (bytes.size() - at >= 12) {
      const std::uint64_t length = big(bytes, at, 4);
      if (length > bytes.size() - at - 12) break;
      std::uint32_t crc = 0xFFFFFFFFu;
      for (std::size_t index = at + 4; index < at + 8 + length; ++index) {
        crc = table[(crc ^ bytes[index]) & 0xFF] ^ (crc >> 8);
      }
      crc ^= 0xFFFFFFFFu;
      for (int byte = 0; byte < 4; ++byte)
        bytes[at + 8 + length + byte] = static_cast<std::uint8_t>(crc >> (24 - 8 * byte));
      at += 12 + length;
    }
    start += kSignature.size();
  }
  return bytes;
}

// Whether a BMP file claims a picture within the reader's limits but above
// the budget, at the display's depth (the most any encoding is held in).
inline bool beyondThePixelBudget(std::span<const std::uint8_t> file) {
  // A core header's fields end 26 bytes into the file, an info header's
  // depth 30 bytes in; a file cut shorter fails before any allocation.
  if (file.size() < 26) return false;
  const bool core = little(file, 14, 4) == 12;
  if (!core && file.size() < 30) return false;
  const std::int64_t width = core ? static_cast<std::int64_t>(little(file, 18, 2))
                                  : static_cast<std::int32_t>(little(file, 18, 4));
  const std::int64_t height = core ? static_cast<std::int64_t>(little(file, 20, 2))
                                   : static_cast<std::int32_t>(little(file, 22, 4));
  const int depth = static_cast<int>(little(file, core ? 24 : 28, 2));
  if (width <= 0 || height == 0 || depth < 1 || depth > 32) return false;
  const auto columns = static_cast<std::uint64_t>(width);
  const auto rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
  return picture_limits::fitsPictureLimits(columns, rows, depth) &&
         TBitmap::rowStride(columns, TBitmap::kDisplayBitsPerPixel) * rows > kPixelBudget;
}

}  // namespace fuzz
