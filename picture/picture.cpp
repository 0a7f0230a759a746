/*
 * Asks the picture for each kind of graphic in turn; an empty picture measures 0 x 0.
 */
#include "picture/picture.h"

TPicture::Size TPicture::size() const {
  if (const TBitmap* graphic = bitmap()) return {graphic->width(), graphic->height()};
  if (const TIcon* graphic = icon()) return {graphic->width, graphic->height};
  if (const TMetafile* graphic = metafile()) return {graphic->width, graphic->height};
  return {};
}
