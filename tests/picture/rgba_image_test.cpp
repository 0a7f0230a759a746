/*
 * Checks shrunkImage() against small pictures whose averages can be worked out by hand. Each case
 * lists its pixels row by row, imageOf() builds the source picture from them, and pixelAt() reads
 * the result back for comparison with the expected list. The cases cover uneven column and row
 * splits, weighting by alpha, rounding to the nearest value and a target of the same size.
 */
#include "picture/rgba_image.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// `pixels` must hold at least width * height entries, row after row: in a 2 x 2 picture the pixel
// at (1, 1) is entry 1 * 2 + 1 = 3.
RgbaImage imageOf(int width, int height, const std::vector<Pixel>& pixels) {
  RgbaImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel& pixel = pixels[static_cast<std::size_t>(y * width + x)];
      std::copy(pixel.begin(), pixel.end(), image.at(x, y));
    }
  }
  return image;
}

Pixel pixelAt(const RgbaImage& image, int x, int y) {
  const std::uint8_t* pixel = image.at(x, y);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
// Full green under zero alpha, so a plain average that ignored alpha would show up as green in the
// result.
constexpr Pixel kClearGreen{0, 255, 0, 0};

TEST(RgbaImageTest, EachShrunkPixelAveragesThePixelsItCovers) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<Pixel> pixels;
    int shrunkWidth, shrunkHeight;
    std::vector<Pixel> expected;
  };
  // Halves round up: two reds in four give 510 / 4 = 127.5, stored as 128. With alpha 192 and 64
  // the red is 255 * 192 / 256 = 191.25, stored as 191, and the alpha is their mean, 128.
  const Case cases[] = {
      {"two by two into one: red and blue half and half",
       2,
       2,
       {kRed, kBlue, kBlue, kRed},
       1,
       1,
       {{128, 0, 128, 255}}},
      // Columns 0-1 and 2-4: the second takes three pixels.
      {"five columns into two",
       5,
       1,
       {kRed, kRed, kBlue, kBlue, kRed},
       2,
       1,
       {kRed, {85, 0, 170, 255}}},
      // A transparent pixel lends its colour nothing, only its alpha: one
      // opaque red among three clear greens is a quarter-opaque red.
      {"transparent pixels",
       2,
       2,
       {kRed, kClearGreen, kClearGreen, kClearGreen},
       1,
       1,
       {{255, 0, 0, 64}}},
      {"all transparent", 2, 1, {kClearGreen, kClearGreen}, 1, 1, {{0, 0, 0, 0}}},
      {"half-transparent colours weighted by their alpha",
       2,
       1,
       {{255, 0, 0, 192}, {0, 0, 255, 64}},
       1,
       1,
       {{191, 0, 64, 128}}},
      {"the same size", 2, 1, {kRed, kBlue}, 2, 1, {kRed, kBlue}},
      {"rows alone", 1, 3, {kRed, kBlue, kBlue}, 1, 2, {kRed, kBlue}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const RgbaImage shrunk =
        shrunkImage(imageOf(row.width, row.height, row.pixels), row.shrunkWidth, row.shrunkHeight);
    // The sizes are asserted, not just expected, because the loops below index `expected` by the
    // shrunk picture's own size.
    ASSERT_EQ(shrunk.width, row.shrunkWidth);
    ASSERT_EQ(shrunk.height, row.shrunkHeight);
    for (int y = 0; y < shrunk.height; ++y) {
      for (int x = 0; x < shrunk.width; ++x) {
        EXPECT_EQ(pixelAt(shrunk, x, y),
                  row.expected[static_cast<std::size_t>(y * shrunk.width + x)])
            << "at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
