#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A PNG file's pixels as 8-bit RGBA, rows top first, read with libpng. The
// samples are taken as stored: no gamma conversion, and 16-bit samples are
// scaled to 8 bits by round(v * 255 / 65535).
struct PngImage {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;  // an alpha channel or a transparent colour
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* at(int x, int y) const {
    return rgba.data() + (std::size_t{4} * (y * width + x));
  }
};

inline std::optional<PngImage> readPng(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngImage image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_byte colorType = png_get_color_type(png, info);
  image.hasAlpha =
      (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.rgba.resize(std::size_t{4} * image.width * image.height);
  for (int y = 0; y < image.height; ++y)
    rows.push_back(image.rgba.data() + std::size_t{4} * image.width * y);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}
