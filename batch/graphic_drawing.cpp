#include "batch/graphic_drawing.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>

#include "picture/messages.h"
#include "picture/system_colors.h"
#include "session/render_module_interface.h"

namespace {

struct RenderModule {
  DapplixDrawGraphicFunction draw = nullptr;
  DapplixFreeDrawingFunction free = nullptr;
};

// The module is looked for only beside the program and where it is
// installed relative to it, never by a search path the caller controls.
RenderModule loadRenderModule() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (const std::filesystem::path& module :
       {program.parent_path() / kRenderModuleName,
        program.parent_path() / DAPPLIX_INSTALLED_MODULE_FOLDER / kRenderModuleName}) {
    // Kept loaded for the rest of the run: pictures it drew may hold its code.
    if (void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      RenderModule found{
          reinterpret_cast<DapplixDrawGraphicFunction>(dlsym(handle, kDrawGraphicName)),
          reinterpret_cast<DapplixFreeDrawingFunction>(dlsym(handle, kFreeDrawingName))};
      if (found.draw == nullptr || found.free == nullptr) return {};
      return found;
    }
  }
  return {};
}

}  // namespace

std::optional<TBitmap> drawGraphic(const TPicture& picture) {
  // A frame with no area shows nothing in the window, whatever draws it.
  if (picture.width() <= 0 || picture.height() <= 0) return TBitmap();
  static const RenderModule module = loadRenderModule();
  if (module.draw == nullptr) return std::nullopt;
  // The module reads the picture again from the file's bytes.
  const TIcon* icon = picture.icon();
  const TMetafile* metafile = picture.metafile();
  if (icon == nullptr && metafile == nullptr) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = icon != nullptr ? *icon->bytes : *metafile->bytes;
  DapplixDrawing drawing{};
  // The window's background, as the core resolves the button face.
  const std::int32_t status =
      module.draw(bytes.data(), bytes.size(), icon != nullptr ? kDapplixIcon : kDapplixMetafile,
                  static_cast<std::uint32_t>(SystemColors::standard().rgb(0x0F)), &drawing);
  const std::unique_ptr<DapplixDrawing, DapplixFreeDrawingFunction> drawn(&drawing, module.free);
  if (status == kDapplixDrawFailed) throw CommandError(drawing.message);
  // With a size to draw, the module fails only where it gets no image to
  // draw on.
  if (status != kDapplixDrawn || drawing.bgr == nullptr) throw std::bad_alloc();

  const auto stride =
      static_cast<std::size_t>(TBitmap::rowStride(static_cast<std::uint64_t>(drawing.width), 24));
  const auto rowBytes = static_cast<std::size_t>(drawing.width) * 3;
  PixelRows rows(stride * static_cast<std::size_t>(drawing.height));
  for (int y = 0; y < drawing.height; ++y) {
    std::copy_n(drawing.bgr + static_cast<std::size_t>(y) * rowBytes, rowBytes,
                rows.data() + static_cast<std::size_t>(drawing.height - 1 - y) * stride);
  }
  auto format = std::make_shared<const PixelFormat>(24, std::nullopt, std::vector<TColor>{});
  return TBitmap(drawing.width, drawing.height, std::move(format), RowOrder::BottomUp,
                 std::move(rows));
}
