#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/byte_source.h"
#include "picture/picture.h"

// Reads an enhanced (EMF) or Windows (WMF) metafile, with or without the
// placeable header, whichever the bytes are: the header says its size, and
// every record must lie inside the file up to the end record. Fails with
// "Metafile is not valid" otherwise.
//
// The size at 96 pixels per inch: an EMF's frame (in 0.01 mm); a placeable
// WMF's bounding box (in its units per inch). A plain WMF states no size;
// it gets the extent of its first SetWindowExt record, which in the default
// text mapping counts pixels, or 0 x 0 when it has none (the view then keeps
// its size).
TMetafile readMetafile(std::shared_ptr<const std::vector<std::uint8_t>> file);

// What readMetafile finds, read a block at a time without holding the file:
// the same metafile without its bytes. A file larger than a metafile may be
// fails as readMetafile's load does.
TMetafile describeMetafile(const ByteSource& file);
