/*
 * Fills a slot and hands out its bitmap for editing, keeping the view size that a blank bitmap
 * takes.
 */
#include "session/picture_slot.h"

#include <utility>

#include "picture/messages.h"

void PictureSlot::assign(const TPicture& picture, std::string loadedFrom) {
  if (m_dropsPictures) return;
  m_picture = picture;
  m_loadedFrom = std::move(loadedFrom);
  // A 40 x 0 picture is stored, yet the view keeps its size.
  if (m_sizing == Sizing::AutoSize && picture.width() > 0 && picture.height() > 0) {
    m_viewWidth = picture.width();
    m_viewHeight = picture.height();
  }
}

TBitmap& PictureSlot::editAccess() {
  if (m_picture.empty()) m_picture = TBitmap::blank(m_viewWidth, m_viewHeight);
  TBitmap* bitmap = m_picture.bitmap();
  if (bitmap == nullptr) throw CommandError(std::string(kNotABitmap));
  return *bitmap;
}
