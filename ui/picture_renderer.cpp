/*
 * Turns pictures into QImages: whole, as a region, or as a thumbnail. Bitmaps are read pixel by
 * pixel through convert, which asks two functions where each output pixel comes from, so cropping
 * and shrinking share one loop. Metafiles are played through a MetafilePainter onto an image
 * filled with the background, with a transform choosing the part and scale. Icons are decoded and,
 * for a whole picture, laid over the background. A null image is the answer where there is nothing
 * to draw.
 */
#include "ui/picture_renderer.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <span>

#include "picture/icon_image.h"
#include "picture/metafile/metafile_player.h"
#include "ui/metafile_painter.h"

namespace {

QRgb toQRgb(TColor rgb) { return qRgb(redOf(rgb), greenOf(rgb), blueOf(rgb)); }

// Fills the image with the bitmap's pixels at the columns and rows that the
// two functions give for each output position, one codec for the whole image.
template <class Columns, class Rows>
void convert(const TBitmap& bitmap, QImage& image, Columns columnAt, Rows rowAt) {
  // The format is resolved once, outside the loops, so no pixel has to choose its codec. The
  // output is written as 32-bit values, so the image must have a 32-bit format.
  pixel_codec::visit(bitmap.format(), [&](auto codec) {
    for (int y = 0; y < image.height(); ++y) {
      const std::uint8_t* row = bitmap.row(rowAt(y));
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) out[x] = toQRgb(codec.read(row, columnAt(x)));
    }
  });
}

// 96 pixels per inch, the resolution metafiles are measured and drawn at.
constexpr int kDotsPerMeter = 3780;

// The metafile played onto an image of `size` over `background`, its
// picture coordinates mapped by `toImage`.
QImage playedMetafile(const TMetafile& metafile, const QSize& size, const QTransform& toImage,
                      const QColor& background) {
  QImage image(size, QImage::Format_RGB32);
  // Creating the image fails for an empty size or when memory runs out.
  if (image.isNull()) return image;
  // MetafilePainter works out font sizes from the device's resolution. 3780 dots per metre *
  // 0.0254 is about 96 per inch, so text keeps its proportion to the drawing whatever the screen.
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  image.fill(background);
  QPainter painter(&image);
  // Set before playing starts, because the canvas derives its clip area from the painter's
  // transform.
  painter.setTransform(toImage);
  MetafilePainter canvas(painter);
  playMetafile(metafile, canvas);
  return image;
}

}  // namespace

QImage renderBitmapRegion(const TBitmap& bitmap, const QRect& region) {
  // The result covers only the part inside the bitmap and can be smaller than asked: for a 100 by
  // 80 bitmap, a 64 by 64 region at (64,64) gives 36 by 16 pixels.
  const QRect inside = region & QRect(0, 0, bitmap.width(), bitmap.height());
  if (inside.isEmpty()) return {};
  QImage image(inside.size(), QImage::Format_RGB32);
  convert(
      bitmap, image, [left = inside.left()](int x) { return left + x; },
      [top = inside.top()](int y) { return top + y; });
  return image;
}

QImage renderIcon(const TIcon& icon) {
  if (!icon.bytes || icon.shown.size == 0) return {};
  const std::optional<RgbaImage> decoded = decodeIconImage(icon);
  if (!decoded) return {};
  // The first QImage only refers to the decoded pixels, which are gone on return; the conversion
  // gives the result its own.
  return QImage(decoded->pixels.data(), decoded->width, decoded->height, decoded->width * 4,
                QImage::Format_RGBA8888)
      .convertToFormat(QImage::Format_ARGB32);
}

QImage renderMetafile(const TMetafile& metafile, const QColor& background) {
  if (metafile.width <= 0 || metafile.height <= 0) return {};
  return renderMetafileRegion(metafile, QRect(0, 0, metafile.width, metafile.height), background);
}

QImage renderMetafileRegion(const TMetafile& metafile, const QRect& region,
                            const QColor& background) {
  if (region.isEmpty()) return {};
  // Shifts the region's corner to the image's origin: with a region starting at x = 1024, picture
  // column 1030 lands in column 6. The region is not cut to the metafile's frame.
  return playedMetafile(metafile, region.size(),
                        QTransform::fromTranslate(-region.x(), -region.y()), background);
}

QImage renderPicture(const TPicture& picture, const QColor& background) {
  if (const TBitmap* bitmap = picture.bitmap()) {
    return renderBitmapRegion(*bitmap, QRect(0, 0, bitmap->width(), bitmap->height()));
  }
  if (const TMetafile* metafile = picture.metafile()) return renderMetafile(*metafile, background);
  const TIcon* icon = picture.icon();
  if (icon == nullptr || icon->width <= 0 || icon->height <= 0) return {};
  QImage image(icon->width, icon->height, QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  // An icon that cannot be decoded gives a null image, which draws nothing, so the result is plain
  // background of the icon's size.
  painter.drawImage(0, 0, renderIcon(*icon));
  return image;
}

QImage renderThumbnail(const TPicture& picture, const QSize& bound, const QColor& background) {
  const QSize full(picture.width(), picture.height());
  if (full.isEmpty() || bound.isEmpty()) return {};
  // Pictures are never enlarged. A very long one keeps at least one pixel each way: 4000 by 10 in
  // a bound of 156 by 156 would otherwise have height 0.
  const QSize size = full.width() <= bound.width() && full.height() <= bound.height()
                         ? full
                         : full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  if (const TMetafile* metafile = picture.metafile()) {
    // Played straight at the small size: a metafile may claim a frame far
    // larger than anything worth drawing whole for a preview.
    return playedMetafile(*metafile, size,
                          QTransform::fromScale(static_cast<double>(size.width()) / full.width(),
                                                static_cast<double>(size.height()) / full.height()),
                          background);
  }
  const TBitmap* bitmap = picture.bitmap();
  if (bitmap == nullptr) {
    return renderPicture(picture, background)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Nearest pixel sampling: only the shown pixels are read.
  QImage image(size, QImage::Format_RGB32);
  // Takes the source pixel under the centre of each output pixel: 8 source pixels shown in 4 give
  // 1, 3, 5 and 7. The result stays below sourceSize, as 2 * output + 1 is less than 2 *
  // outputSize, and the 64-bit product leaves room for large pictures.
  const auto sample = [](int output, int outputSize, int sourceSize) {
    return static_cast<int>((std::int64_t{2 * output + 1} * sourceSize) / (2 * outputSize));
  };
  convert(
      *bitmap, image, [&](int x) { return sample(x, size.width(), full.width()); },
      [&](int y) { return sample(y, size.height(), full.height()); });
  return image;
}
