/*
 * Hands a metafile's bytes to the player or the path counter for its kind, enhanced or Windows.
 * The bytes are viewed in place, not copied; without them nothing is drawn and the path size is 0.
 */
#include "picture/metafile/metafile_player.h"

#include "picture/metafile/emf_player.h"
#include "picture/metafile/wmf_player.h"

void playMetafile(const TMetafile& metafile, MetafileCanvas& canvas) {
  if (!metafile.bytes) return;
  const std::span<const std::uint8_t> bytes(*metafile.bytes);
  if (metafile.enhanced) {
    playEnhancedMetafile(bytes, metafile.width, metafile.height, canvas);
  } else {
    playWindowsMetafile(bytes, metafile.width, metafile.height, canvas);
  }
}

std::uint64_t metafilePathSize(const TMetafile& metafile) {
  if (!metafile.bytes) return 0;
  const std::span<const std::uint8_t> bytes(*metafile.bytes);
  return metafile.enhanced ? enhancedMetafilePathSize(bytes) : windowsMetafilePathSize(bytes);
}
