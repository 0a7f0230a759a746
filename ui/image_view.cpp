#include "ui/image_view.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <limits>
#include <new>

#include "picture/limits.h"
#include "picture/metafile/metafile_player.h"
#include "ui/accessibility.h"
#include "ui/picture_renderer.h"

namespace {

// Every tile of a metafile plays the whole file: its records and points are
// walked again for each tile, while only the tile's pixels are drawn. The
// side chosen is the one whose tiles cover an area the size of the first
// one painted (the part of the picture the window shows) for the least
// counted work: small tiles for a large frame with few figures, one tile
// for a file of many points, within the tile cache.
int metafileTileSide(const TMetafile& metafile, const QSize& shown, int smallest,
                     std::int64_t cacheBytes) {
  using namespace picture_limits::metafile_work;
  const double bytes = metafile.bytes ? static_cast<double>(metafile.bytes->size()) : 0;
  const double perPlay =
      bytes * kRecordByte + static_cast<double>(metafilePathSize(metafile)) * kPoint;
  const auto spans = [](int length, int shownLength, int side) {
    const int tiles = (length + side - 1) / side;
    return std::min(tiles, (shownLength + side - 1) / side + 1);
  };
  int chosen = smallest;
  double least = std::numeric_limits<double>::infinity();
  for (int side = smallest;; side *= 2) {
    const int tileWidth = std::min(side, metafile.width);
    const int tileHeight = std::min(side, metafile.height);
    // Half the cache, so that a screen's tiles stay while it scrolls.
    if (std::int64_t{tileWidth} * tileHeight * 4 > cacheBytes / 2) break;
    const double tiles = static_cast<double>(spans(metafile.width, shown.width(), side)) *
                         spans(metafile.height, shown.height(), side);
    const double work = tiles * (perPlay + double{1} * tileWidth * tileHeight * kFramePixel);
    if (work < least) {
      least = work;
      chosen = side;
    }
    if (side >= metafile.width && side >= metafile.height) break;
  }
  return chosen;
}

}  // namespace

TImage::TImage(QWidget* parent, const QPoint& position, PictureSlot& slot)
    : QWidget(parent), m_slot(slot) {
  setGeometry(QRect(position, QSize(slot.viewWidth(), slot.viewHeight())));
  installAccessibleInterfaces();
}

void TImage::pictureChanged() {
  m_tiles.clear();
  m_tileIndex.clear();
  m_cachedBytes = 0;
  m_shownGraphic = QImage();
  m_graphicReady = false;
  m_metafileTileSide = 0;
  resize(m_slot.viewWidth(), m_slot.viewHeight());
  update();
  // Its name for a screen reader says what it shows.
  QAccessibleEvent named(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
}

// A picture smaller than the view sits in its middle.
QPoint TImage::pictureOrigin() const {
  const TPicture& picture = m_slot.Picture();
  return {(width() - picture.width()) / 2, (height() - picture.height()) / 2};
}

void TImage::paintEvent(QPaintEvent* event) {
  const TPicture& picture = m_slot.Picture();
  if (picture.width() <= 0 || picture.height() <= 0) return;
  QPainter painter(this);
  // Nothing may leave an event handler by exception. Where memory runs out
  // (decoding a large icon), the view stays blank until it is painted again.
  try {
    paintPicture(painter, event->rect());
  } catch (const std::bad_alloc&) {
  }
}

void TImage::paintPicture(QPainter& painter, const QRect& rect) {
  const TPicture& picture = m_slot.Picture();
  const QPoint origin = pictureOrigin();
  painter.translate(origin);
  const QRect exposed = rect.translated(-origin);
  if (const TBitmap* bitmap = picture.bitmap()) {
    paintTiles(painter, QSize(bitmap->width(), bitmap->height()), kTileSide, exposed,
               [bitmap](const QRect& area) { return renderBitmapRegion(*bitmap, area); });
    return;
  }
  if (const TMetafile* metafile = picture.metafile()) {
    // Drawn onto the window's background colour.
    const QColor background = palette().color(QPalette::Window);
    if (m_metafileTileSide == 0) {
      m_metafileTileSide =
          metafileTileSide(*metafile, exposed.size(), kMetafileTileSide, kCacheBytes);
    }
    paintTiles(painter, QSize(metafile->width, metafile->height), m_metafileTileSide, exposed,
               [metafile, background](const QRect& area) {
                 return renderMetafileRegion(*metafile, area, background);
               });
    return;
  }
  if (!m_graphicReady) {
    // Transparent icon parts show the window behind the view.
    if (const TIcon* icon = picture.icon()) m_shownGraphic = renderIcon(*icon);
    m_graphicReady = true;
  }
  painter.drawImage(0, 0, m_shownGraphic);
}

void TImage::paintTiles(QPainter& painter, const QSize& size, int side, const QRect& exposed,
                        const std::function<QImage(const QRect&)>& render) {
  const QRect area = exposed & QRect(QPoint(0, 0), size);
  if (area.isEmpty()) return;
  for (int row = area.top() / side; row <= area.bottom() / side; ++row) {
    for (int column = area.left() / side; column <= area.right() / side; ++column) {
      const QRect tileArea =
          QRect(column * side, row * side, side, side) & QRect(QPoint(0, 0), size);
      painter.drawImage(tileArea.topLeft(), tile(column, row, tileArea, render));
    }
  }
}

QImage TImage::tile(int column, int row, const QRect& area,
                    const std::function<QImage(const QRect&)>& render) {
  const std::int64_t key = std::int64_t{row} << 32 | static_cast<std::uint32_t>(column);
  if (const auto found = m_tileIndex.find(key); found != m_tileIndex.end()) {
    m_tiles.splice(m_tiles.begin(), m_tiles, found->second);
    return m_tiles.front().image;
  }
  QImage image = render(area);
  // Qt gives a null image when it has no memory for one: not kept, so the
  // tile is made again at the next paint.
  if (image.isNull()) return image;
  m_cachedBytes += image.sizeInBytes();
  m_tiles.push_front({key, std::move(image)});
  m_tileIndex[key] = m_tiles.begin();
  // The tile just made stays, however small the budget.
  while (m_cachedBytes > kCacheBytes && m_tiles.size() > 1) {
    m_cachedBytes -= m_tiles.back().image.sizeInBytes();
    m_tileIndex.erase(m_tiles.back().key);
    m_tiles.pop_back();
  }
  return m_tiles.front().image;
}
