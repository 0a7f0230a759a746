// What the BMP reader gives, the writer writes and the reader reads back the
// same: size, depth, masks, colour table, row order and every pixel, the
// rows byte for byte. The same holds after one pixel write, which turns a
// run-length file into plain rows. This is what keeps a user's file intact
// through LOAD and SAVE.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/messages.h"
#include "picture/short_read.h"

namespace {

// An indexed table may come back longer, filled with black: a core header
// always holds the depth's whole table. Pixels never see the difference,
// since indexes past a table read as black.
bool sameTable(const TBitmap& before, const TBitmap& after) {
  const auto& written = before.format().colorTable();
  const auto& read = after.format().colorTable();
  if (written == read) return true;
  if (before.bitsPerPixel() > 8 || read.size() != (std::size_t{1} << before.bitsPerPixel()) ||
      written.size() > read.size()) {
    return false;
  }
  return std::equal(written.begin(), written.end(), read.begin()) &&
         std::all_of(read.begin() + static_cast<std::ptrdiff_t>(written.size()), read.end(),
                     [](TColor color) { return color == clBlack; });
}

std::vector<TColor> pixelsOf(const TBitmap& bitmap) {
  std::vector<TColor> colors;
  colors.reserve(static_cast<std::size_t>(bitmap.width()) *
                 static_cast<std::size_t>(bitmap.height()));
  bitmap.withPixelReader([&](const auto& pixels) {
    for (int y = 0; y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) colors.push_back(pixels.read(x, y));
    }
  });
  return colors;
}

void expectSame(const TBitmap& before, const TBitmap& after) {
  fuzz::expect(after.width() == before.width() && after.height() == before.height(), "same size");
  fuzz::expect(after.bitsPerPixel() == before.bitsPerPixel(), "same depth");
  fuzz::expect(after.format().masks() == before.format().masks(), "same masks");
  fuzz::expect(sameTable(before, after), "same colour table");
  fuzz::expect(after.rowOrder() == before.rowOrder(), "same row order");
  fuzz::expect(std::ranges::equal(after.rows(), before.rows()), "same rows");
  fuzz::expect(pixelsOf(after) == pixelsOf(before), "same pixels");
}

TBitmap readBack(const TBitmap& bitmap) {
  const std::vector<std::uint8_t> written = bmpFileContent(bitmap).bytes();
  try {
    return readBmp(written);
  } catch (const ShortRead&) {
    fuzz::fail("a written file reads back: it is cut short");
  } catch (const CommandError& error) {
    fuzz::fail(std::string("a written file reads back: ") + error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (fuzz::beyondThePixelBudget(file)) return -1;
  TBitmap read;
  try {
    read = readBmp(file);
  } catch (const ShortRead&) {
    return 0;  // the reader harness checks failures
  } catch (const CommandError&) {
    return 0;
  }
  expectSame(read, readBack(read));
  if (read.width() == 0) return 0;

  // One pixel write, at a place and in a colour the input chooses.
  TBitmap edited = read;
  const std::uint32_t choice = static_cast<std::uint32_t>(fuzz::little(file, size - 4, 4));
  const int x = static_cast<int>(choice % static_cast<std::uint32_t>(edited.width()));
  const int y = static_cast<int>((choice >> 8) % static_cast<std::uint32_t>(edited.height()));
  const TColor original = read.pixel(x, y);
  edited.setPixel(x, y, static_cast<TColor>(choice & 0xFFFFFF));
  fuzz::expect(edited.encodedFile() == nullptr, "a written pixel drops the encoded file");
  fuzz::expect(read.pixel(x, y) == original, "a write leaves the copy it came from alone");
  expectSame(edited, readBack(edited));
  return 0;
}
