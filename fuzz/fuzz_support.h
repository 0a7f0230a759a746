#pragma once

#include "picture/bitmap.h"
#include "picture/limits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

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
