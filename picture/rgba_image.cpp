#include "picture/rgba_image.h"

#include <cassert>
#include <cstdint>

namespace {

// The source columns (or rows) from `first` up to `end` that fall into the
// output's `index`th of `outputSize`: every source position falls into
// exactly one, and each takes at least one as the output is no larger.
struct Span {
  int first;
  int end;
};
Span spanOf(int index, int outputSize, int sourceSize) {
  const auto edge = [&](int at) {
    return static_cast<int>(std::int64_t{at} * sourceSize / outputSize);
  };
  return {edge(index), edge(index + 1)};
}

}  // namespace

RgbaImage shrunkImage(const RgbaImage& image, int width, int height) {
  assert(width >= 1 && height >= 1 && width <= image.width && height <= image.height);
  RgbaImage shrunk(width, height);
  for (int y = 0; y < height; ++y) {
    const Span rows = spanOf(y, height, image.height);
    for (int x = 0; x < width; ++x) {
      const Span columns = spanOf(x, width, image.width);
      // No 64-bit sum can overflow: 2^32 pixels of 255 x 255 stay below 2^48.
      std::uint64_t red = 0;
      std::uint64_t green = 0;
      std::uint64_t blue = 0;
      std::uint64_t alpha = 0;
      for (int row = rows.first; row < rows.end; ++row) {
        for (int column = columns.first; column < columns.end; ++column) {
          const std::uint8_t* pixel = image.at(column, row);
          red += std::uint64_t{pixel[0]} * pixel[3];
          green += std::uint64_t{pixel[1]} * pixel[3];
          blue += std::uint64_t{pixel[2]} * pixel[3];
          alpha += pixel[3];
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(rows.end - rows.first) *
                                  static_cast<std::uint64_t>(columns.end - columns.first);
      std::uint8_t* out = shrunk.at(x, y);
      // Rounded to the nearest value.
      if (alpha > 0) {
        out[0] = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
        out[1] = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
        out[2] = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
      }
      out[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  return shrunk;
}
