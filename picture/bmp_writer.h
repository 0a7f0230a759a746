#pragma once

#include "picture/bitmap.h"
#include "picture/file_content.h"

// A bitmap as a BMP file: the 14-byte file header, a 40-byte info header
// (compression 3 with the masks when the bitmap has masks), the colour table
// and the rows as held. A bitmap read with a core header gets a core header
// back; one read from a run-length-encoded file, not written to since, is
// that file's bytes; a 0 x 0 bitmap is no bytes at all. The content refers to
// the bitmap's rows and lives no longer than the bitmap.
FileContent bmpFileContent(const TBitmap& bitmap);
