#pragma once

#include "picture/picture.h"

#include <string>

// Loads a picture by its file name's extension (bmp, ico, emf, wmf, in any
// case), which is checked before the file is opened. Fails with "Unknown
// picture file extension (.<ext>)", the open failure, or the reader's message.
TPicture loadPictureFile(const std::string& path);
// The same, for a file whose picture `earlier` was read from it before: a
// bitmap that the file gives again shares the earlier one's rows.
TPicture loadPictureFileAgain(const std::string& path, const TPicture& earlier);

// Writes the picture as exactly this file name: a bitmap as BMP, an icon or
// metafile as the bytes it was read from. The file is replaced only once it
// is written whole. An empty picture writes nothing.
void savePictureFile(const TPicture& picture, const std::string& path);
