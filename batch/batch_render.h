#pragma once

#include <iosfwd>

#include "batch/batch_arguments.h"

// --render: writes every pixel's colour as read, as a 24-bit BMP file; an
// icon or a metafile is drawn as the window shows it. False, with the
// message on `errors`, when that fails.
bool runRender(const RenderRequest& request, std::ostream& errors);
