/*
 * Reads an effect's parameter and opens its bitmap, ticking first when a non-empty picture holds
 * no bitmap.
 */
#include "effects/effect_run.h"

#include "effects/integer_text.h"

std::int32_t EffectRun::readParameter(std::string_view text) { return readInteger(text); }

TBitmap& EffectRun::bitmapForScan() {
  const TPicture& picture = m_target.picture.Picture();
  if (!picture.empty() && picture.bitmap() == nullptr) tick();
  return m_target.picture.editAccess();
}
