// The icon reader on any bytes: an icon whose shown image lies inside the
// file and has a size the view can draw, or "Icon image is not valid". The
// shown image then decodes, as the view draws it, to pixels of that size; a
// PNG-coded one always does, as the reader has checked its rows. The CRCs of
// PNG-coded images are made right first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/icon_image.h"
#include "picture/icon_reader.h"
#include "picture/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file =
      std::make_shared<const std::vector<std::uint8_t>>(fuzz::withPngCrcsMended({data, size}));
  try {
    const TIcon icon = readIcon(file);
    fuzz::expect(icon.bytes == file, "keeps the file's bytes");
    fuzz::expect(icon.imageCount >= 1 && icon.shown.index < icon.imageCount,
                 "shows one of its images");
    fuzz::expect(icon.shown.offset <= size && icon.shown.size <= size - icon.shown.offset,
                 "the shown image lies inside the file");
    fuzz::expect(icon.width > 0 && icon.height > 0 && icon.width == icon.shown.width &&
                     icon.height == icon.shown.height,
                 "the size of the shown image");
    fuzz::expect(picture_limits::fitsPictureLimits(static_cast<std::uint64_t>(icon.width),
                                                   static_cast<std::uint64_t>(icon.height), 32),
                 "a size the view can draw");
    const auto bytes = icon.shownBytes();
    // Touches every byte, so that a span reaching past the file is reported.
    volatile unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
    (void)sum;
    const std::optional<RgbaImage> image = decodeIconImage(icon);
    // The reader has decoded a PNG-coded image's rows to check them.
    fuzz::expect(image || icon.shown.coding != IconImage::Coding::Png,
                 "a PNG-coded image the reader took decodes");
    if (image) {
      fuzz::expect(image->width == icon.width && image->height == icon.height,
                   "the decoded image has the icon's size");
      fuzz::expect(image->pixels.size() == std::size_t{4} * static_cast<std::size_t>(icon.width) *
                                               static_cast<std::size_t>(icon.height),
                   "the decoded image holds its pixels");
    }
  } catch (const CommandError& error) {
    fuzz::expect(std::string_view(error.what()) == kIconNotValid, "the icon reader's message");
  }
  return 0;
}
