#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/byte_source.h"
#include "picture/picture.h"

// Reads an icon file (.ico): its directory and every image in it. Images
// that are damaged (sizes that lie, rows the file lacks, PNG data that does
// not decode) are passed over; the icon shows the largest of the others
// (then the one with the most colours, then the first), the image a desktop
// uses when it has room, and the one that shows the most of the picture.
// Fails with "Icon image is not valid" when no image can be shown.
TIcon readIcon(std::shared_ptr<const std::vector<std::uint8_t>> file);

// What readIcon finds, from the directory and the images' headers alone: the
// same icon without its bytes. Only the PNG-coded images checked on the way
// to the shown one are read, within the same budget. A file larger than an
// icon may be fails as readIcon's load does.
TIcon describeIcon(const ByteSource& file);
