#pragma once

#include "effects/effect_threads.h"

// Effects on `threads` threads whatever the picture's size, in bands of
// `bandColumns` columns: a small picture then has many bands.
inline ThreadUse threadsEvenForSmallPictures(int threads, int bandColumns) {
  return {.threads = threads,
          .fewestPositions = 0,
          .positionsPerThread = 0,
          .bandColumns = bandColumns};
}
