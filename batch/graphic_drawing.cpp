#include "batch/graphic_drawing.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <new>

#include "batch/render_module.h"
#include "picture/system_colors.h"

namespace {

// The module is looked for only beside the program and where it is
// installed relative to it, never by a search path the caller controls.
DrawGraphicFunction loadRenderModule() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return nullptr;
  for (const std::filesystem::path& module :
       {program.parent_path() / kRenderModuleName,
        program.parent_path() / DAPPLIX_INSTALLED_MODULE_FOLDER / kRenderModuleName}) {
    // Kept loaded for the rest of the run: pictures it drew may hold its code.
    if (void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return reinterpret_cast<DrawGraphicFunction>(dlsym(handle, kRenderFunctionName));
    }
  }
  return nullptr;
}

}  // namespace

std::optional<TBitmap> drawGraphic(const TPicture& picture) {
  // A frame with no area shows nothing in the window, whatever draws it.
  if (picture.width() <= 0 || picture.height() <= 0) return TBitmap();
  static const DrawGraphicFunction draw = loadRenderModule();
  if (draw == nullptr) return std::nullopt;
  DrawnImage image;
  // The window's background, as the core resolves the button face. With a
  // size to draw, the module fails only where it gets no image to draw on.
  if (!draw(picture, SystemColors::standard().rgb(0x0F), image)) throw std::bad_alloc();

  const auto stride =
      static_cast<std::size_t>(TBitmap::rowStride(static_cast<std::uint64_t>(image.width), 24));
  PixelRows rows(stride * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.bgr.data() + static_cast<std::size_t>(y) * 3 * image.width, 3 * image.width,
                rows.data() + static_cast<std::size_t>(image.height - 1 - y) * stride);
  }
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(image.width, image.height, std::move(format), RowOrder::BottomUp, std::move(rows));
}
