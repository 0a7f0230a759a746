#include "ui/picture_preview.h"

#include <variant>

#include "picture/limits.h"
#include "picture/metafile/drawing_work.h"
#include "picture/picture_file.h"
#include "ui/picture_renderer.h"

namespace {

// Decoding this many pixels takes about a tenth of a second
// (bench/preview_bench.cpp); a 24-megapixel photograph fits.
constexpr std::uint64_t kPreviewPixels = std::uint64_t{1} << 25;
// A tenth of what a metafile may take to draw at its own size; drawn small
// it takes less.
constexpr auto kPreviewMetafileWork =
    static_cast<std::uint64_t>(picture_limits::metafile_work::kBudget / 10);

QSize sizeOf(const PictureDescription& description) {
  return std::visit([](const auto& picture) { return QSize(picture.width, picture.height); },
                    description);
}

}  // namespace

std::optional<PicturePreview> previewPicture(
    const std::string& path, const QSize& bound, const QColor& background,
    const std::function<TPicture(const std::string& path)>& loader) {
  PicturePreview preview;
  try {
    const PictureDescription description = describePictureFile(path);
    preview.size = sizeOf(description);
    const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(preview.size.width(), 0)) *
                                 static_cast<std::uint64_t>(std::max(preview.size.height(), 0));
    if (!std::holds_alternative<TMetafile>(description) && pixels > kPreviewPixels) return preview;
    const TPicture picture = loader(path);
    if (const TMetafile* metafile = picture.metafile();
        metafile != nullptr &&
        metafileDrawingWork(*metafile, kPreviewMetafileWork) > kPreviewMetafileWork) {
      return preview;
    }
    preview.size = QSize(picture.width(), picture.height());
    preview.thumbnail = renderThumbnail(picture, bound, background);
  } catch (const std::exception&) {
    // A file that does not load shows no preview; loading it reports why.
    return std::nullopt;
  }
  return preview;
}
