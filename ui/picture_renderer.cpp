/*
 * Turns a picture of any of the three kinds into 32-bit image pixels, by a route of its own for
 * each kind. Bitmap pixels are read one at a time through `convert`, icons are decoded and
 * premultiplied, and metafiles are played through a painter. The metafile functions differ only in
 * the image size and the transform they hand to `playMetafileOnto`. `renderPicture` and
 * `renderThumbnail` pick the route from the kind of picture. A null image is the shared answer for
 * an empty size, an icon that cannot be decoded or memory that cannot be had, so callers test for
 * it.
 */
#include "ui/picture_renderer.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cstdint>
#include <span>

#include "picture/icon_image.h"
#include "picture/metafile/metafile_player.h"
#include "ui/metafile_painter.h"

namespace {

// `qRgb` sets alpha to 255, so whatever passes through here is opaque.
QRgb toQRgb(TColor rgb) { return qRgb(redOf(rgb), greenOf(rgb), blueOf(rgb)); }

// Fills the image with the bitmap's pixels at the columns and rows that the
// two functions give for each output position, through the bitmap's reading
// door, one layout for the whole image.
template <class Columns, class Rows>
void convert(const TBitmap& bitmap, QImage& image, Columns columnAt, Rows rowAt) {
  // An image that could not be allocated has height 0, so the loops do not run and the caller
  // returns it still null.
  bitmap.withPixelReader([&](const auto& reader) {
    for (int y = 0; y < image.height(); ++y) {
      const int row = rowAt(y);
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) out[x] = toQRgb(reader.read(columnAt(x), row));
    }
  });
}

// The source position whose pixel stands for output position `output` when
// `sourceSize` positions are shown in `outputSize`: the middle of its share.
int sampledPosition(int output, int outputSize, int sourceSize) {
  // Ten positions shown in four give 1, 3, 6 and 8: for output 1, 3 * 10 / 8 = 3. The result stays
  // below `sourceSize`, because 2 * output + 1 is less than 2 * outputSize. With equal sizes each
  // position maps to itself. The product is taken in 64 bits, as it can pass the range of int.
  return static_cast<int>((std::int64_t{2 * output + 1} * sourceSize) / (2 * outputSize));
}

// `image` (opaque, 32 bits) made smaller by averaging the source pixels that
// each output pixel covers.
QImage shrunk(const QImage& image, const QSize& size) {
  QImage result(size, QImage::Format_RGB32);
  if (result.isNull()) return result;
  // Where an output pixel's share begins; the next one's beginning is its end, so shares neither
  // overlap nor leave gaps. Ten columns shrunk to four begin at 0, 2, 5 and 7, and the last share
  // ends at 10.
  const auto first = [](int output, int outputSize, int sourceSize) {
    return static_cast<int>(std::int64_t{output} * sourceSize / outputSize);
  };
  for (int y = 0; y < size.height(); ++y) {
    const int top = first(y, size.height(), image.height());
    // At least one row, and below at least one column, so that `count` is never zero in the
    // division.
    const int bottom = std::max(top + 1, first(y + 1, size.height(), image.height()));
    auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int left = first(x, size.width(), image.width());
      const int right = std::max(left + 1, first(x + 1, size.width(), image.width()));
      std::uint64_t red = 0, green = 0, blue = 0;
      for (int row = top; row < bottom; ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int column = left; column < right; ++column) {
          red += qRed(in[column]);
          green += qGreen(in[column]);
          blue += qBlue(in[column]);
        }
      }
      const auto count = static_cast<std::uint64_t>(bottom - top) * (right - left);
      const auto mean = [count](std::uint64_t sum) {
        // Adding half the count rounds to the nearest value: a sum of 11 over 4 pixels gives 13 /
        // 4 = 3, not 2.
        return static_cast<int>((sum + count / 2) / count);
      };
      out[x] = qRgb(mean(red), mean(green), mean(blue));
    }
  }
  return result;
}

// 96 pixels per inch, the resolution metafiles are measured and drawn at.
constexpr int kDotsPerMeter = 3780;

// The metafile played onto `image` over `background`, its picture
// coordinates mapped by `toImage`.
void playMetafileOnto(QImage& image, const TMetafile& metafile, const QTransform& toImage,
                      const QColor& background) {
  // Set before the painter opens on the image, because Qt turns font sizes in points into pixels
  // by the device's resolution.
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  image.fill(background);
  QPainter painter(&image);
  painter.setTransform(toImage);
  // The canvas holds a reference to the painter, so the painter is declared first and outlives it.
  MetafilePainter canvas(painter);
  playMetafile(metafile, canvas);
}

QImage playedMetafile(const TMetafile& metafile, const QSize& size, const QTransform& toImage,
                      const QColor& background, QImage::Format format = QImage::Format_RGB32) {
  QImage image(size, format);
  // A painter cannot open on a null image, so a failed allocation is returned as it is.
  if (!image.isNull()) playMetafileOnto(image, metafile, toImage, background);
  return image;
}

}  // namespace

QImage renderBitmapRegion(const TBitmap& bitmap, const QRect& region) {
  // A region reaching past an edge gives a smaller image, not a padded one: 20 columns from 90 in
  // a bitmap 100 wide give 10.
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
  // Premultiplied, the form a painter blends from without converting.
  QImage image(decoded->width, decoded->height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // Four bytes a pixel in the order red, green, blue, alpha, with rows following without gaps, so
  // `in` runs on through both loops and is not set back at a new row.
  const std::uint8_t* in = decoded->pixels.data();
  for (int y = 0; y < image.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x, in += 4) {
      // Each colour is scaled by alpha / 255: red 200 at alpha 128 is stored as 100.
      out[x] = qPremultiply(qRgba(in[0], in[1], in[2], in[3]));
    }
  }
  return image;
}

QImage renderMetafile(const TMetafile& metafile, const QColor& background) {
  if (metafile.width <= 0 || metafile.height <= 0) return {};
  return renderMetafileRegion(metafile, QRect(0, 0, metafile.width, metafile.height), background);
}

QImage renderMetafileRegion(const TMetafile& metafile, const QRect& region,
                            const QColor& background) {
  if (region.isEmpty()) return {};
  // Moves the region's corner to the image's origin: for a region at (100, 50), picture point
  // (110, 60) lands on (10, 10).
  return playedMetafile(metafile, region.size(),
                        QTransform::fromTranslate(-region.x(), -region.y()), background);
}

QImage renderMetafileAtSize(const TMetafile& metafile, const QSize& size, const QColor& background,
                            QImage::Format format) {
  // The frame's sides are divisors below, so neither may be zero. The two factors are independent:
  // 2000 x 1000 at 200 x 50 scales by 0.1 across and 0.05 down.
  if (metafile.width <= 0 || metafile.height <= 0 || size.isEmpty()) return {};
  return playedMetafile(metafile, size,
                        QTransform::fromScale(static_cast<double>(size.width()) / metafile.width,
                                              static_cast<double>(size.height()) / metafile.height),
                        background, format);
}

void paintGraphicOnto(const TPicture& picture, const QColor& background, QImage& image) {
  if (const TMetafile* metafile = picture.metafile()) {
    playMetafileOnto(image, *metafile, QTransform(), background);
    return;
  }
  // For a bitmap or an empty picture `image` is left untouched, not even filled.
  if (picture.icon() == nullptr) return;
  image.fill(background);
  QPainter painter(&image);
  // An icon that cannot be decoded comes as a null image, which draws nothing, so the background
  // alone remains.
  painter.drawImage(0, 0, renderIcon(*picture.icon()));
}

QImage renderPicture(const TPicture& picture, const QColor& background) {
  if (const TBitmap* bitmap = picture.bitmap()) {
    // `background` plays no part here, since bitmap pixels come out opaque.
    return renderBitmapRegion(*bitmap, QRect(0, 0, bitmap->width(), bitmap->height()));
  }
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
  if (!image.isNull()) paintGraphicOnto(picture, background, image);
  return image;
}

QImage renderThumbnail(const TPicture& picture, const QSize& bound, const QColor& background) {
  const QSize full(picture.width(), picture.height());
  if (full.isEmpty() || bound.isEmpty()) return {};
  // `scaled` can round a thin side down to 0: 4000 x 10 in 100 x 100 becomes 100 x 0, which
  // `expandedTo` raises to 100 x 1.
  const QSize size = full.width() <= bound.width() && full.height() <= bound.height()
                         ? full
                         : full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  // A metafile may claim a frame far larger than anything worth drawing
  // whole for a preview.
  if (const TMetafile* metafile = picture.metafile()) {
    return renderMetafileAtSize(*metafile, size, background);
  }
  const TBitmap* bitmap = picture.bitmap();
  if (bitmap == nullptr) {
    // An icon is blended over the background at full size first, so `shrunk` averages opaque
    // pixels and needs no alpha.
    const QImage whole = renderPicture(picture, background);
    if (whole.isNull() || size == full) return whole;
    return shrunk(whole, size);
  }
  // Nearest pixel sampling: only the shown pixels are read.
  QImage image(size, QImage::Format_RGB32);
  convert(
      *bitmap, image, [&](int x) { return sampledPosition(x, size.width(), full.width()); },
      [&](int y) { return sampledPosition(y, size.height(), full.height()); });
  return image;
}
