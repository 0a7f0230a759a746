// The metafile reader on any bytes: a metafile with a size the view can
// draw, or "Metafile is not valid"; the record walk always ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/messages.h"
#include "picture/metafile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  try {
    const TMetafile metafile = readMetafile(file);
    fuzz::expect(metafile.bytes == file, "keeps the file's bytes");
    fuzz::expect(metafile.width >= 0 && metafile.height >= 0, "a size of 0 or more");
    fuzz::expect(picture_limits::fitsPictureLimits(static_cast<std::uint64_t>(metafile.width),
                                                   static_cast<std::uint64_t>(metafile.height), 32),
                 "a size the view can draw");
    fuzz::expect(!(metafile.enhanced && metafile.placeable), "enhanced or placeable, not both");
  } catch (const CommandError& error) {
    fuzz::expect(std::string_view(error.what()) == kMetafileNotValid,
                 "the metafile reader's message");
  }
  return 0;
}
