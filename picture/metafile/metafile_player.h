#pragma once

#include <cstdint>

#include "picture/metafile/metafile_canvas.h"
#include "picture/picture.h"

// Draws the metafile onto the canvas at its own size (its width and height
// at 96 pixels per inch). Nothing in the file is trusted: playback reads no
// byte outside the record it is in, and a damaged record chain ends it where
// the damage begins.
void playMetafile(const TMetafile& metafile, MetafileCanvas& canvas);

// The points and steps of the paths the metafile's figure records make, at
// the least, from their counts alone: one walk over the records, nothing
// built.
std::uint64_t metafilePathSize(const TMetafile& metafile);
