#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels with straight (not premultiplied) alpha, 8 bits a channel in the
// order red, green, blue, alpha, rows top first and without padding: what an
// icon entry or a bitmap inside a metafile decodes to for drawing.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  RgbaImage() = default;
  RgbaImage(int imageWidth, int imageHeight)
      : width(imageWidth),
        height(imageHeight),
        pixels(std::size_t{4} * static_cast<std::size_t>(imageWidth) *
               static_cast<std::size_t>(imageHeight)) {}

  std::uint8_t* at(int x, int y) {
    return pixels.data() + std::size_t{4} * (static_cast<std::size_t>(y) * width + x);
  }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + std::size_t{4} * (static_cast<std::size_t>(y) * width + x);
  }
};

// The image made smaller, to `width` x `height` (neither larger than the
// image's own, neither below 1): each pixel of the result is the average of
// the image's pixels whose columns and rows fall into it, their colours
// weighted by their alpha, so that a transparent pixel lends no colour to
// its neighbours.
RgbaImage shrunkImage(const RgbaImage& image, int width, int height);
