#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture/color.h"

enum class RowOrder { BottomUp, TopDown };

struct ColorMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  friend bool operator==(const ColorMasks&, const ColorMasks&) = default;
};

inline constexpr ColorMasks kMasks555{0x7C00, 0x03E0, 0x001F};
inline constexpr ColorMasks kMasks565{0xF800, 0x07E0, 0x001F};
inline constexpr ColorMasks kMasks888{0x00FF0000, 0x0000FF00, 0x000000FF};

// One colour channel of a masked pixel value. A channel narrower than 8 bits
// reads as round(v * 255 / max); a written colour stores the value that reads
// back nearest to it.
class MaskedChannel {
 public:
  explicit MaskedChannel(std::uint32_t mask);
  std::uint8_t decode(std::uint32_t pixelValue) const;
  std::uint32_t encode(std::uint8_t level) const { return m_encode[level]; }
  // Whether each value of the channel reads as a level of its own, which
  // encode() turns into that value again.
  bool storesEachValueAgain() const;

 private:
  std::uint8_t scale(std::uint32_t value) const;

  std::uint32_t m_mask;
  int m_shift;
  std::uint64_t m_max;
  std::vector<std::uint8_t> m_scale;  // value -> level, for channels of up to 16 bits
  std::array<std::uint32_t, 256> m_encode{};
};

// The colour table of an indexed bitmap, with a fast way back from a colour to
// the index that holds it: effects write colours they read, which are almost
// always table colours, so an exact hit must not search the table.
class Palette {
 public:
  explicit Palette(const std::vector<TColor>& colors);
  // Indexes past the table read as black.
  TColor color(std::uint32_t index) const { return index < 256 ? m_colors[index] : clBlack; }
  // The nearest table colour by RGB distance, the lowest index on a tie.
  std::uint32_t indexOf(TColor rgb) const;
  // indexOf(color(index)), looked up in a table: what writing the colour of
  // one stored index stores.
  std::uint32_t indexOfEntry(std::uint32_t index) const { return m_entryIndex[index & 0xFF]; }
  // Whether each of the indexes 0 ... count - 1 reads as a colour no other
  // of them reads as, and writing that colour stores the index again: then
  // copying a pixel at a depth of `count` indexes is copying its index.
  bool indexesOwnColors(int count) const { return m_ownColorIndexes >= count; }

 private:
  struct Entry {
    TColor color = kNoColor;  // never a valid RGB, so it marks a free entry
    std::uint32_t index = 0;
  };
  static std::uint32_t hash(TColor rgb) { return static_cast<std::uint32_t>(rgb) * 0x9E3779B1u; }
  std::uint32_t searchNearest(TColor rgb) const;

  std::array<TColor, 256> m_colors{};
  std::array<std::uint8_t, 256> m_entryIndex{};
  int m_count = 0;
  int m_ownColorIndexes = 0;  // how many of the first indexes are so
  std::array<Entry, 1024> m_exact{};
  // Colours that were not in the table, each with the index nearest to it,
  // packed in one word (kNearestFilled marks a used one) so that threads
  // sharing a bitmap's format may fill it at the same time without a lock:
  // a lookup sees a whole entry or none.
  static constexpr std::uint64_t kNearestFilled = std::uint64_t{1} << 31;
  mutable std::array<std::atomic<std::uint64_t>, 4096> m_nearest{};
};

// How a bitmap's stored values map to colours: depth, masks and colour table.
// Immutable once made, and shared by every copy of a bitmap.
class PixelFormat {
 public:
  enum class Layout { Indexed1, Indexed4, Indexed8, Masked16, Rgb24, Rgb32, Masked32 };

  PixelFormat(int bitsPerPixel, std::optional<ColorMasks> masks, std::vector<TColor> colorTable);

  static bool isSupportedDepth(int bitsPerPixel);

  int bitsPerPixel() const { return m_bitsPerPixel; }
  // The masks the file gave; none means the depth's implicit layout.
  const std::optional<ColorMasks>& masks() const { return m_masks; }
  ColorMasks effectiveMasks() const;
  const std::vector<TColor>& colorTable() const { return m_colorTable; }
  Layout layout() const { return m_layout; }

  const Palette& palette() const { return *m_palette; }
  TColor decodeMasked(std::uint32_t value) const;
  // The masked bits for a colour; bits outside the masks are the caller's.
  std::uint32_t encodeMasked(TColor rgb) const;
  std::uint32_t maskedBits() const { return m_maskedBits; }
  // Whole 16-bit values decode through one table.
  TColor decode16(std::uint16_t value) const { return m_decode16[value]; }
  // Whether every value of the masked bits of a 16-bit pixel reads as a
  // colour of its own that writing stores as that value again: then copying
  // a pixel is copying those bits, the others kept.
  bool copiesValues16() const { return m_copiesValues16; }
  std::uint16_t maskedBits16() const { return static_cast<std::uint16_t>(m_maskedBits); }
  // At 1 and 4 bits per pixel, at old << bits | from: the index that writing
  // the colour of index `from` over index `old` stores.
  const std::uint8_t* indexCopies() const { return m_indexCopies.data(); }

 private:
  int m_bitsPerPixel;
  std::optional<ColorMasks> m_masks;
  std::vector<TColor> m_colorTable;
  Layout m_layout;
  std::optional<Palette> m_palette;
  std::optional<std::array<MaskedChannel, 3>> m_channels;  // red, green, blue
  std::uint32_t m_maskedBits = 0;
  std::vector<TColor> m_decode16;
  bool m_copiesValues16 = false;
  std::vector<std::uint8_t> m_indexCopies;
};
