// The PNG decoder on any bytes, their chunks' CRCs made right: the check the
// icon reader makes and the decoding agree, and decoded pixels fill the size
// the header gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> mended = fuzz::withPngCrcsMended({data, size});
  const std::span<const std::uint8_t> file(mended);
  std::uint64_t budget = std::uint64_t{1} << 40;
  const bool sound = checkPng(file, budget);
  // Decoding holds the whole picture from the start: a failed check of a
  // large claim is not decoded again, as the reader never decodes it.
  const std::uint64_t width = size >= 24 ? fuzz::big(file, 16, 4) : 0;
  const std::uint64_t height = size >= 24 ? fuzz::big(file, 20, 4) : 0;
  const bool large = width > fuzz::kPixelBudget || height > fuzz::kPixelBudget ||
                     width * height * 4 > fuzz::kPixelBudget;
  if (!sound && large) return 0;
  const std::optional<RgbaImage> image = decodePng(file);
  fuzz::expect(image.has_value() == sound, "the check and the decoding agree");
  if (image) {
    fuzz::expect(image->width > 0 && image->height > 0 &&
                     static_cast<std::uint64_t>(image->width) == width &&
                     static_cast<std::uint64_t>(image->height) == height,
                 "the header's size");
    fuzz::expect(image->pixels.size() == std::size_t{4} * static_cast<std::size_t>(image->width) *
                                             static_cast<std::size_t>(image->height),
                 "the decoded image holds its pixels");
  }
  return 0;
}
