#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <functional>
#include <optional>
#include <string>

#include "picture/picture.h"

// What the picture dialogs' preview shows of a file, within a budget so that
// a click on any file answers at once: the picture's size, read from the
// headers alone, and the picture scaled down to fit `bound` where loading and
// drawing it costs little; a picture that would cost more (a bitmap or icon
// of more than 32 million pixels, a metafile of more than a tenth of the
// drawing budget) shows its size alone. Nothing for a file that does not
// load; `loader` loads the picture.
struct PicturePreview {
  QSize size;
  QImage thumbnail;  // null where only the size is shown
};
std::optional<PicturePreview> previewPicture(
    const std::string& path, const QSize& bound, const QColor& background,
    const std::function<TPicture(const std::string& path)>& loader);
