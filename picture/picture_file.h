#pragma once

#include <string>
#include <variant>

#include "picture/bmp_reader.h"
#include "picture/picture.h"

// Loads a picture by its file name's extension (bmp, ico, emf, wmf, in any
// case), which is checked before the file is opened. Fails with "Unknown
// picture file extension (.<ext>)", the open failure, or the reader's message.
TPicture loadPictureFile(const std::string& path);
// The same, for a file whose picture `earlier` was read from it before: a
// bitmap that the file gives again shares the earlier one's rows, and a
// metafile of the same bytes is not weighed against the drawing budget again.
TPicture loadPictureFileAgain(const std::string& path, const TPicture& earlier);

// The same for a file that may have any name, as a file manager hands one
// over: a name with one of those extensions is read as that kind, and any
// other as the kind its first bytes show, failing with the unknown extension
// when they show none.
TPicture loadPictureFileOfAnyName(const std::string& path);

// Whether the name's extension is bmp, in any case: the name LOAD reads a
// bitmap from.
bool namesBitmapFile(const std::string& path);

// What loading the file would give, found from its headers (for an icon,
// its directory and its images' headers) without reading a pixel: a
// bitmap's description, or the icon or metafile without its bytes. Fails
// as loadPictureFile does wherever the load fails before the pixels, so a
// file of any size claiming any picture answers at once.
using PictureDescription = std::variant<BitmapDescription, TIcon, TMetafile>;
PictureDescription describePictureFile(const std::string& path);

// Writes the picture as exactly this file name: a bitmap as BMP, an icon or
// metafile as the bytes it was read from. The file is replaced only once it
// is written whole. An empty picture writes nothing.
void savePictureFile(const TPicture& picture, const std::string& path);

// The same for a picture that comes without a name, read from an open
// stream to its end (dapplix-batch's standard input): its kind is told by
// its first bytes, a BMP file's "BM", an icon's directory, a metafile's
// header. Fails with "Standard input is empty", "Standard input is not a
// BMP picture, an icon or a metafile", or the reader's message.
TPicture loadPictureStream(int descriptor);
PictureDescription describePictureStream(int descriptor);

// Writes the picture to an open stream (standard output) as savePictureFile
// writes it to a file. An empty picture writes nothing.
void writePictureStream(const TPicture& picture, int descriptor);
