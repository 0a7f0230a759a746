#include "picture/picture.h"

#include "picture/messages.h"

TPicture::Size TPicture::size() const {
  if (const TBitmap* graphic = bitmap()) return {graphic->width(), graphic->height()};
  if (const TIcon* graphic = icon()) return {graphic->width, graphic->height};
  if (const TMetafile* graphic = metafile()) return {graphic->width, graphic->height};
  return {};
}

void PictureSlot::assign(const TPicture& picture) {
  if (m_dropsPictures) return;
  m_picture = picture;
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
