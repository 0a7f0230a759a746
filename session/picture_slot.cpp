/*
 * Stores a slot's picture and keeps the view size from which editAccess makes a blank bitmap.
 */
#include "session/picture_slot.h"

#include "picture/messages.h"

void PictureSlot::assign(const TPicture& picture) {
  if (m_dropsPictures) return;
  m_picture = picture;
  // A 0 x 5 picture is stored but leaves the view's size as it was.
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
