#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"

// The Qt drawing of icons and metafiles lives in a module of its own, which
// dapplix-batch loads only when it renders one: linking Qt into the tool
// would cost every run Qt's start-up.
inline constexpr char kRenderModuleName[] = "dapplix-render.so";
inline constexpr char kRenderFunctionName[] = "dapplixDrawGraphic";

// Rows top first, 3 bytes a pixel (blue, green, red), no padding.
struct DrawnImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
};

// Draws an icon or metafile over `background` as the window's view shows it;
// false when there is nothing to draw.
using DrawGraphicFunction = bool (*)(const TPicture& picture, TColor background, DrawnImage& out);
