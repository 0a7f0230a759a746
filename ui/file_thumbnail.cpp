#include "ui/file_thumbnail.h"

#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "picture/icon_image.h"
#include "picture/limits.h"
#include "picture/metafile/drawing_work.h"
#include "picture/rgba_image.h"
#include "ui/picture_renderer.h"

namespace {

// The picture's size fitted into the square, never below a pixel a side.
QSize fitted(const QSize& size, int side) {
  return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Qt's PNG writer takes straight alpha as it is; premultiplied pixels it
// would convert first, on its thread pool for a large image.
QImage straightAlpha(const QImage& premultiplied) {
  QImage image(premultiplied.size(), QImage::Format_ARGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) out[x] = qUnpremultiply(in[x]);
  }
  return image;
}

// The size to draw the metafile at. Enlarged by a scale, every pixel that
// its drawing work counts costs the scale's square more, and the rest no
// more: a file counted within the budget at its own size is enlarged only
// as far as its whole count, so multiplied, stays within it.
QSize drawingSize(const TMetafile& metafile, int side) {
  const QSize full(metafile.width, metafile.height);
  const QSize size = fitted(full, side);
  if (size.width() <= full.width()) return size;
  const auto budget = static_cast<std::uint64_t>(picture_limits::metafile_work::kBudget);
  const double work =
      static_cast<double>(std::max<std::uint64_t>(metafileDrawingWork(metafile, budget), 1));
  const double largestScale = std::sqrt(static_cast<double>(budget) / work);
  if (static_cast<double>(size.width()) <= full.width() * largestScale) return size;
  return fitted(full, static_cast<int>(std::max(full.width(), full.height()) * largestScale))
      .expandedTo(full);
}

QImage drawnMetafile(const TMetafile& metafile, int side) {
  return straightAlpha(renderMetafileAtSize(metafile, drawingSize(metafile, side), Qt::transparent,
                                            QImage::Format_ARGB32_Premultiplied));
}

QImage drawnIcon(const TIcon& icon, int side) {
  std::optional<RgbaImage> shown = decodeIconImage(icon);
  if (!shown || shown->width <= 0 || shown->height <= 0) return {};
  if (shown->width > side || shown->height > side) {
    const QSize size = fitted(QSize(shown->width, shown->height), side);
    shown = shrunkImage(*shown, size.width(), size.height());
  }
  QImage image(shown->width, shown->height, QImage::Format_ARGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < image.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t* pixel = shown->at(x, y);
      out[x] = qRgba(pixel[0], pixel[1], pixel[2], pixel[3]);
    }
  }
  return image;
}

}  // namespace

QImage drawFileThumbnail(const TPicture& picture, int side) {
  if (picture.width() <= 0 || picture.height() <= 0 || side <= 0) return {};
  if (const TMetafile* metafile = picture.metafile()) return drawnMetafile(*metafile, side);
  if (const TIcon* icon = picture.icon()) return drawnIcon(*icon, side);
  // As the dialogs' preview shows a bitmap: the pixels it shows, sampled.
  return renderThumbnail(picture, QSize(side, side), Qt::black);
}
