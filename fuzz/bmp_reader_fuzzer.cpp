// The BMP reader on any bytes: it either gives a bitmap that holds together,
// every pixel of which reads as an RGB colour, or fails with one of its two
// messages. Anything else (another exception, a sanitizer report, a leak, a
// hang) is a finding.
#include "fuzz/fuzz_support.h"
#include "picture/bmp_reader.h"
#include "picture/messages.h"
#include "picture/short_read.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

void checkBitmap(const TBitmap& bitmap, std::span<const std::uint8_t> file) {
  const int width = bitmap.width();
  const int height = bitmap.height();
  fuzz::expect((width == 0) == (height == 0) && width >= 0 && height >= 0,
               "size is 0 x 0 or positive");
  fuzz::expect(width > 0 || file.empty(), "only an empty file is a 0 x 0 bitmap");
  fuzz::expect(
      picture_limits::fitsPictureLimits(static_cast<std::uint64_t>(width),
                                        static_cast<std::uint64_t>(height), bitmap.bitsPerPixel()),
      "within the limits");
  fuzz::expect(bitmap.rows().size() == bitmap.stride() * static_cast<std::size_t>(height),
               "rows match the size");
  fuzz::expect(bitmap.format().colorTable().size() <= picture_limits::kMaxColorTableEntries,
               "colour table within the limit");
  if (const auto& encoded = bitmap.encodedFile()) {
    fuzz::expect(std::equal(encoded->begin(), encoded->end(), file.begin(), file.end()),
                 "an encoded file keeps the file's bytes");
  }
  std::uint32_t seen = 0;
  bitmap.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) seen |= static_cast<std::uint32_t>(pixels.read(x, y));
    }
  });
  fuzz::expect((seen & 0xFF000000u) == 0, "every pixel reads as RGB");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (fuzz::beyondThePixelBudget(file)) return -1;
  try {
    TBitmap bitmap = readBmp(file);
    checkBitmap(bitmap, file);
  } catch (const ShortRead&) {
    // A file cut short: its load reports "Stream read error".
  } catch (const CommandError& error) {
    fuzz::expect(std::string_view(error.what()) == kBitmapNotValid, "the reader's message");
  }
  return 0;
}
