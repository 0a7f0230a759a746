// The BMP reader on any bytes: it either gives a bitmap that holds together,
// every pixel of which reads as an RGB colour, or fails with one of its two
// messages. A second read given the first's bitmap shares its rows when the
// bytes are the same, and gives what a fresh read gives when one byte has
// changed. Anything else (another exception, a sanitizer report, a leak, a
// hang) is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/bmp_reader.h"
#include "picture/messages.h"
#include "picture/short_read.h"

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

bool sameBitmap(const TBitmap& a, const TBitmap& b) {
  return a.width() == b.width() && a.height() == b.height() && a.rowOrder() == b.rowOrder() &&
         a.bitsPerPixel() == b.bitsPerPixel() && a.fileFields() == b.fileFields() &&
         a.format().colorTable() == b.format().colorTable() &&
         std::ranges::equal(a.rows(), b.rows());
}

// Reads the file with `earlier` as the first read's bitmap; a failure is
// its message, or "short" for a file cut short.
std::variant<TBitmap, std::string> readAgain(std::span<const std::uint8_t> file,
                                             const TBitmap* earlier) {
  try {
    return readBmp(MemoryByteSource(file), earlier);
  } catch (const ShortRead&) {
    return std::string("short");
  } catch (const CommandError& error) {
    return std::string(error.what());
  }
}

void checkSecondRead(const TBitmap& first, std::span<const std::uint8_t> file) {
  const TBitmap again = readBmp(MemoryByteSource(file), &first);
  fuzz::expect(again.sharesRowsWith(first) || first.width() == 0,
               "a second read of the same bytes shares the first's rows");
  fuzz::expect(sameBitmap(again, first), "a second read of the same bytes is the same bitmap");

  // One byte changed, chosen by the file itself so that the fuzzer steers it.
  std::vector<std::uint8_t> changed(file.begin(), file.end());
  changed[file[file.size() - 1] * 7919u % file.size()] ^= 0x5A;
  if (fuzz::beyondThePixelBudget(changed)) return;
  const auto fresh = readAgain(changed, nullptr);
  const auto compared = readAgain(changed, &first);
  fuzz::expect(fresh.index() == compared.index(), "a changed file reads the same way");
  if (const auto* bitmap = std::get_if<TBitmap>(&fresh)) {
    fuzz::expect(sameBitmap(*bitmap, std::get<TBitmap>(compared)),
                 "a second read of a changed file gives what a fresh read gives");
  } else {
    fuzz::expect(std::get<std::string>(fresh) == std::get<std::string>(compared),
                 "a changed file fails the same way");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (fuzz::beyondThePixelBudget(file)) return -1;
  try {
    TBitmap bitmap = readBmp(file);
    checkBitmap(bitmap, file);
    if (!file.empty()) checkSecondRead(bitmap, file);
  } catch (const ShortRead&) {
    // A file cut short: its load reports "Stream read error".
  } catch (const CommandError& error) {
    fuzz::expect(std::string_view(error.what()) == kBitmapNotValid, "the reader's message");
  }
  return 0;
}
