#include "picture/png_decoder.h"

#include "picture/inflate.h"
#include "picture/limits.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Chunk lengths and the picture's sides stay below 2^31.
constexpr std::uint32_t kLargestNumber = 0x7FFFFFFF;

enum ColorType : std::uint8_t { Gray = 0, Rgb = 2, Indexed = 3, GrayAlpha = 4, RgbAlpha = 6 };

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    table[byte] = value;
  }
  return table;
}();

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint16_t bigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

bool isLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

int channelsOf(std::uint8_t colorType) {
  switch (colorType) {
    case Gray:
    case Indexed:
      return 1;
    case GrayAlpha:
      return 2;
    case Rgb:
      return 3;
    case RgbAlpha:
      return 4;
  }
  return 0;
}

bool allowedDepth(std::uint8_t colorType, std::uint8_t depth) {
  switch (colorType) {
    case Gray:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case Indexed:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case Rgb:
    case GrayAlpha:
    case RgbAlpha:
      return depth == 8 || depth == 16;
  }
  return false;
}

// One pass over the picture: the whole picture, or one of the seven of
// interlacing, each a grid of pixels with its own rows.
struct Pass {
  int left, top, stepX, stepY;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the chunks say, and the compressed rows of the IDAT chunks.
struct PngContent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t colorType = 0;
  bool interlaced = false;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> paletteAlpha;
  std::optional<std::array<std::uint16_t, 3>> transparentColor;  // gray, or red, green, blue
  std::vector<std::uint8_t> compressed;

  int bitsPerPixel() const { return depth * channelsOf(colorType); }
  std::uint64_t rowBytes(std::uint32_t pixels) const {
    return (std::uint64_t{pixels} * static_cast<std::uint64_t>(bitsPerPixel()) + 7) / 8;
  }

  std::vector<Pass> passes() const {
    std::vector<Pass> result;
    if (!interlaced) {
      result.push_back({0, 0, 1, 1, width, height});
      return result;
    }
    for (Pass pass : std::initializer_list<Pass>{{0, 0, 8, 8},
                                                 {4, 0, 8, 8},
                                                 {0, 4, 4, 8},
                                                 {2, 0, 4, 4},
                                                 {0, 2, 2, 4},
                                                 {1, 0, 2, 2},
                                                 {0, 1, 1, 2}}) {
      const auto across = [](std::uint32_t size, int start, int step) {
        return size > static_cast<std::uint32_t>(start)
                   ? (size - static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(step) -
                      1) /
                         static_cast<std::uint32_t>(step)
                   : 0;
      };
      pass.width = across(width, pass.left, pass.stepX);
      pass.height = across(height, pass.top, pass.stepY);
      if (pass.width > 0 && pass.height > 0) result.push_back(pass);
    }
    return result;
  }

  // The decompressed size: each row of each pass, after its filter byte.
  std::uint64_t rawSize() const {
    std::uint64_t size = 0;
    for (const Pass& pass : passes())
      size += std::uint64_t{pass.height} * (1 + rowBytes(pass.width));
    return size;
  }
};

bool readHeader(std::span<const std::uint8_t> data, PngContent& content) {
  if (data.size() != 13) return false;
  content.width = bigEndian32(data);
  content.height = bigEndian32(data.subspan(4));
  content.depth = data[8];
  content.colorType = data[9];
  const std::uint8_t compression = data[10];
  const std::uint8_t filter = data[11];
  const std::uint8_t interlace = data[12];
  if (content.width == 0 || content.width > kLargestNumber) return false;
  if (content.height == 0 || content.height > kLargestNumber) return false;
  if (!allowedDepth(content.colorType, content.depth)) return false;
  if (compression != 0 || filter != 0 || interlace > 1) return false;
  content.interlaced = interlace == 1;
  // An image inside another file is held whole as RGBA.
  return std::uint64_t{content.width} * content.height <= picture_limits::kMaxEmbeddedImagePixels;
}

void readPalette(std::span<const std::uint8_t> data, PngContent& content) {
  for (std::size_t at = 0; at + 3 <= data.size(); at += 3) {
    content.palette.push_back({data[at], data[at + 1], data[at + 2]});
  }
}

// A transparent colour that does not fit the picture is passed over, as
// broken ancillary chunks are.
void readTransparency(std::span<const std::uint8_t> data, PngContent& content) {
  switch (content.colorType) {
    case Gray:
      if (data.size() == 2) content.transparentColor = {{bigEndian16(data.data()), 0, 0}};
      break;
    case Rgb:
      if (data.size() == 6) {
        content.transparentColor = {
            {bigEndian16(data.data()), bigEndian16(data.data() + 2), bigEndian16(data.data() + 4)}};
      }
      break;
    case Indexed:
      if (!content.palette.empty() && !data.empty() && data.size() <= content.palette.size()) {
        content.paletteAlpha.assign(data.begin(), data.end());
      }
      break;
    default:
      break;  // the picture has its own alpha
  }
}

// Walks the chunks up to the end of the first run of IDAT chunks, which holds
// the whole picture; what comes after does not change it.
std::optional<PngContent> readChunks(std::span<const std::uint8_t> file) {
  if (file.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    return std::nullopt;
  }
  PngContent content;
  bool header = false;
  bool palette = false;
  bool inImageData = false;
  std::size_t at = kSignature.size();
  while (file.size() - at >= 12) {
    const std::uint32_t length = bigEndian32(file.subspan(at));
    const auto type = file.subspan(at + 4, 4);
    const auto is = [&type](const char* name) {
      return std::equal(type.begin(), type.end(), name);
    };
    if (inImageData && !is("IDAT")) break;
    if (length > kLargestNumber) return std::nullopt;
    if (!std::all_of(type.begin(), type.end(), isLetter)) return std::nullopt;
    // A chunk cut short by the end of the file ends the walk.
    if (length > file.size() - at - 12) break;
    const auto data = file.subspan(at + 8, length);
    const bool sound = crcOf(file.subspan(at + 4, 4 + std::size_t{length})) ==
                       bigEndian32(file.subspan(at + 8 + length));
    // Lower case first letter: a chunk the picture can do without.
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && !sound) return std::nullopt;
    at += 12 + std::size_t{length};

    if (!header) {
      if (!is("IHDR") || !readHeader(data, content)) return std::nullopt;
      header = true;
    } else if (is("IDAT")) {
      content.compressed.insert(content.compressed.end(), data.begin(), data.end());
      inImageData = true;
    } else if (is("PLTE")) {
      if (palette) return std::nullopt;
      palette = true;
      if (content.colorType == Indexed) {
        // Entries past what the depth can index are never used.
        if (length % 3 != 0 || length == 0 || length > 3 * 256) return std::nullopt;
        readPalette(data, content);
      }
    } else if (is("tRNS")) {
      if (sound) readTransparency(data, content);
    } else if (is("IEND") || is("IHDR") || critical) {
      return std::nullopt;  // no image data, a second header, or a chunk it cannot do without
    }
  }
  if (!header || content.compressed.empty()) return std::nullopt;
  if (content.colorType == Indexed && content.palette.empty()) return std::nullopt;
  return content;
}

// Thrown by a row with no known filter, through the decompression.
struct UnknownFilter {};

int paeth(int left, int up, int upperLeft) {
  const int estimate = left + up - upperLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpperLeft = std::abs(estimate - upperLeft);
  if (toLeft <= toUp && toLeft <= toUpperLeft) return left;
  return toUp <= toUpperLeft ? up : upperLeft;
}

// Gathers the decompressed bytes into rows, pass by pass, and hands each row
// to `row` without its filter. A caller that only checks the rows gives no
// handler, and the rows are then not even kept.
class RowAssembler {
 public:
  using RowHandler =
      std::function<void(const Pass& pass, std::uint32_t y, const std::uint8_t* row)>;

  RowAssembler(const PngContent& content, RowHandler row)
      : m_content(content),
        m_passes(content.passes()),
        m_row(std::move(row)),
        m_pixelBytes(static_cast<std::size_t>(std::max(1, content.bitsPerPixel() / 8))) {
    startPass();
  }

  void receive(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && m_pass < m_passes.size()) {
      if (m_filled == 0 && bytes[0] > 4) throw UnknownFilter{};
      const std::size_t taken = std::min(bytes.size(), m_rowSize - m_filled);
      // Grown as the data comes, so that a row the file only claims costs
      // nothing.
      if (m_row)
        m_current.insert(m_current.end(), bytes.begin(),
                         bytes.begin() + static_cast<std::ptrdiff_t>(taken));
      m_filled += taken;
      bytes = bytes.subspan(taken);
      if (m_filled == m_rowSize) finishRow();
    }
  }

 private:
  void startPass() {
    m_y = 0;
    m_current.clear();
    m_previous.clear();  // above the first row: zeros
    if (m_pass < m_passes.size())
      m_rowSize = static_cast<std::size_t>(1 + m_content.rowBytes(m_passes[m_pass].width));
  }

  void finishRow() {
    if (m_row) {
      unfilter();
      m_row(m_passes[m_pass], m_y, m_current.data() + 1);
      std::swap(m_current, m_previous);
      m_current.clear();
    }
    m_filled = 0;
    if (++m_y == m_passes[m_pass].height) {
      ++m_pass;
      startPass();
    }
  }

  void unfilter() {
    std::uint8_t* row = m_current.data() + 1;
    const std::size_t size = m_rowSize - 1;
    const std::size_t back = m_pixelBytes;
    const auto up = [this](std::size_t at) -> int {
      return m_previous.empty() ? 0 : m_previous[1 + at];
    };
    switch (m_current[0]) {
      case 1:
        for (std::size_t at = back; at < size; ++at)
          row[at] = static_cast<std::uint8_t>(row[at] + row[at - back]);
        break;
      case 2:
        for (std::size_t at = 0; at < size; ++at)
          row[at] = static_cast<std::uint8_t>(row[at] + up(at));
        break;
      case 3:
        for (std::size_t at = 0; at < size; ++at) {
          const int left = at >= back ? row[at - back] : 0;
          row[at] = static_cast<std::uint8_t>(row[at] + (left + up(at)) / 2);
        }
        break;
      case 4:
        for (std::size_t at = 0; at < size; ++at) {
          const int left = at >= back ? row[at - back] : 0;
          const int upperLeft = at >= back ? up(at - back) : 0;
          row[at] = static_cast<std::uint8_t>(row[at] + paeth(left, up(at), upperLeft));
        }
        break;
      default:
        break;
    }
  }

  const PngContent& m_content;
  std::vector<Pass> m_passes;
  RowHandler m_row;
  std::size_t m_pixelBytes;
  std::size_t m_pass = 0;
  std::uint32_t m_y = 0;
  std::size_t m_rowSize = 0;  // with its filter byte
  std::size_t m_filled = 0;
  std::vector<std::uint8_t> m_current;
  std::vector<std::uint8_t> m_previous;
};

// Decompresses the rows, handing each to `row` (null: only checked); false
// for damaged data. The count of decompressed bytes goes to `decompressed`.
bool readRows(const PngContent& content, RowAssembler::RowHandler row,
              std::uint64_t& decompressed) {
  RowAssembler rows(content, std::move(row));
  decompressed = 0;
  try {
    return inflateZlib(content.compressed, content.rawSize(),
                       [&](std::span<const std::uint8_t> bytes) {
                         decompressed += bytes.size();
                         rows.receive(bytes);
                       });
  } catch (const UnknownFilter&) {
    return false;
  }
}

std::uint8_t to8Bits(std::uint32_t sample, int depth) {
  switch (depth) {
    case 1:
      return static_cast<std::uint8_t>(sample * 255);
    case 2:
      return static_cast<std::uint8_t>(sample * 85);
    case 4:
      return static_cast<std::uint8_t>(sample * 17);
    case 16:
      return static_cast<std::uint8_t>((sample * 255 + 32767) / 65535);
    default:
      return static_cast<std::uint8_t>(sample);
  }
}

// Sample `index` of a row of samples packed at `depth` bits, the first in the
// high bits of a byte.
std::uint32_t sampleAt(const std::uint8_t* row, std::size_t index, int depth) {
  if (depth == 16) return bigEndian16(row + 2 * index);
  if (depth == 8) return row[index];
  const std::size_t bit = index * static_cast<std::size_t>(depth);
  const int shift = 8 - depth - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

void placeRow(const PngContent& content, const Pass& pass, std::uint32_t y, const std::uint8_t* row,
              RgbaImage& image) {
  const int depth = content.depth;
  const std::size_t channels = static_cast<std::size_t>(channelsOf(content.colorType));
  // A transparent colour is matched at the picture's depth.
  const std::uint32_t sampleMask = depth == 16 ? 0xFFFFu : (1u << depth) - 1;
  for (std::uint32_t column = 0; column < pass.width; ++column) {
    std::uint8_t* out =
        image.at(static_cast<int>(pass.left + column * static_cast<std::uint32_t>(pass.stepX)),
                 static_cast<int>(pass.top + y * static_cast<std::uint32_t>(pass.stepY)));
    std::array<std::uint32_t, 4> samples{};
    for (std::size_t channel = 0; channel < channels; ++channel) {
      samples[channel] = sampleAt(row, column * channels + channel, depth);
    }
    const auto& transparent = content.transparentColor;
    switch (content.colorType) {
      case Gray:
        out[0] = out[1] = out[2] = to8Bits(samples[0], depth);
        out[3] = transparent && samples[0] == ((*transparent)[0] & sampleMask) ? 0 : 255;
        break;
      case Rgb:
        for (std::size_t channel = 0; channel < 3; ++channel)
          out[channel] = to8Bits(samples[channel], depth);
        out[3] = transparent && samples[0] == ((*transparent)[0] & sampleMask) &&
                         samples[1] == ((*transparent)[1] & sampleMask) &&
                         samples[2] == ((*transparent)[2] & sampleMask)
                     ? 0
                     : 255;
        break;
      case Indexed: {
        // An index past the palette is black, as the common decoders show it.
        const std::uint32_t index = samples[0];
        const std::array<std::uint8_t, 3> color =
            index < content.palette.size() ? content.palette[index] : std::array<std::uint8_t, 3>{};
        std::copy(color.begin(), color.end(), out);
        out[3] = index < content.paletteAlpha.size() ? content.paletteAlpha[index] : 255;
        break;
      }
      case GrayAlpha:
        out[0] = out[1] = out[2] = to8Bits(samples[0], depth);
        out[3] = to8Bits(samples[1], depth);
        break;
      default:
        for (std::size_t channel = 0; channel < 4; ++channel)
          out[channel] = to8Bits(samples[channel], depth);
        break;
    }
  }
}

}  // namespace

std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> file) {
  const std::optional<PngContent> content = readChunks(file);
  if (!content) return std::nullopt;
  RgbaImage image(static_cast<int>(content->width), static_cast<int>(content->height));
  std::uint64_t decompressed = 0;
  const bool whole = readRows(
      *content,
      [&](const Pass& pass, std::uint32_t y, const std::uint8_t* row) {
        placeRow(*content, pass, y, row, image);
      },
      decompressed);
  if (!whole) return std::nullopt;
  return image;
}

bool checkPng(std::span<const std::uint8_t> file, std::uint64_t& budget) {
  if (file.size() > budget) return false;
  budget -= file.size();
  const std::optional<PngContent> content = readChunks(file);
  if (!content) return false;
  if (content->rawSize() > budget) return false;
  std::uint64_t decompressed = 0;
  const bool whole = readRows(*content, nullptr, decompressed);
  budget -= decompressed;
  return whole;
}
