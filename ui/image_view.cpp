#include "ui/image_view.h"

#include "ui/picture_renderer.h"

#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent, const QRect& geometry, PictureSlot::Sizing sizing)
    : QWidget(parent), m_slot(geometry.width(), geometry.height(), sizing) {
  setGeometry(geometry);
}

void TImage::pictureChanged() {
  m_tiles.clear();
  m_tileIndex.clear();
  m_cachedBytes = 0;
  m_shownGraphic = QImage();
  m_graphicReady = false;
  resize(m_slot.viewWidth(), m_slot.viewHeight());
  update();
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
  const QPoint origin = pictureOrigin();
  if (const TBitmap* bitmap = picture.bitmap()) {
    painter.translate(origin);
    paintBitmap(painter, *bitmap, event->rect().translated(-origin));
    return;
  }
  if (!m_graphicReady) {
    // Transparent icon parts show the window behind the view; a metafile
    // is drawn onto the window's background colour.
    if (const TIcon* icon = picture.icon()) m_shownGraphic = renderIcon(*icon);
    else m_shownGraphic = renderPicture(picture, palette().color(QPalette::Window));
    m_graphicReady = true;
  }
  painter.drawImage(origin, m_shownGraphic);
}

void TImage::paintBitmap(QPainter& painter, const TBitmap& bitmap, const QRect& exposed) {
  const QRect area = exposed & QRect(0, 0, bitmap.width(), bitmap.height());
  if (area.isEmpty()) return;
  for (int row = area.top() / kTileSide; row <= area.bottom() / kTileSide; ++row) {
    for (int column = area.left() / kTileSide; column <= area.right() / kTileSide; ++column) {
      painter.drawImage(column * kTileSide, row * kTileSide, tile(bitmap, column, row));
    }
  }
}

const QImage& TImage::tile(const TBitmap& bitmap, int column, int row) {
  const std::int64_t key = std::int64_t{row} << 32 | static_cast<std::uint32_t>(column);
  if (const auto found = m_tileIndex.find(key); found != m_tileIndex.end()) {
    m_tiles.splice(m_tiles.begin(), m_tiles, found->second);
    return m_tiles.front().image;
  }
  QImage image = renderBitmapRegion(
      bitmap, QRect(column * kTileSide, row * kTileSide, kTileSide, kTileSide));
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
