#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>

#include "picture/picture.h"
#include "session/picture_slot.h"

// An image view showing a picture slot that its owner keeps (the window's
// session), and which must outlive it. It paints only what is exposed,
// converting a bitmap or drawing a metafile tile by tile as it paints and
// keeping recent tiles, so scrolling a huge picture converts only the strips
// that come into view, and no picture is ever held whole a second time. A
// screen reader reads it as an image named by its picture's file and size.
class TImage : public QWidget {
 public:
  // Placed at `position`, with the slot's view size.
  TImage(QWidget* parent, const QPoint& position, PictureSlot& slot);

  PictureSlot& slot() { return m_slot; }
  const TPicture& Picture() const { return m_slot.Picture(); }

  // Takes in what a command did to the slot: the view takes the slot's size,
  // and repaints when the event loop runs again, not before.
  void pictureChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kTileSide = 256;
  // Each metafile tile plays the whole file, so its tiles are larger, and
  // larger still for a file whose records cost more than its pixels.
  static constexpr int kMetafileTileSide = 1024;
  // Enough for the tiles of a large screen twice over.
  static constexpr std::int64_t kCacheBytes = 96ll << 20;

  QPoint pictureOrigin() const;
  void paintPicture(QPainter& painter, const QRect& rect);
  // Paints the tiles of a picture of `size` that meet `exposed`; `render`
  // makes the image of one tile's area.
  void paintTiles(QPainter& painter, const QSize& size, int side, const QRect& exposed,
                  const std::function<QImage(const QRect&)>& render);
  QImage tile(int column, int row, const QRect& area,
              const std::function<QImage(const QRect&)>& render);

  struct Tile {
    std::int64_t key;
    QImage image;
  };

  PictureSlot& m_slot;
  std::list<Tile> m_tiles;  // most recently used first
  std::unordered_map<std::int64_t, std::list<Tile>::iterator> m_tileIndex;
  std::int64_t m_cachedBytes = 0;
  int m_metafileTileSide = 0;  // chosen at a metafile's first paint
  QImage m_shownGraphic;       // an icon, decoded once per change
  bool m_graphicReady = false;
};
