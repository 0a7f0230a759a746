/*
 * Turns stored pixel values into RGB colours and back, doing much of the work in constructors so
 * that per-pixel calls are mostly table lookups. A PixelFormat picks its layout from the depth,
 * then builds a Palette for up to 8 bits per pixel or three MaskedChannels for 16 and 32. From
 * those it tabulates index copies below 8 bits and every decoded value at 16. After construction
 * the only state that still changes is the palette's cache of nearest colours, filled by indexOf.
 */
#include "picture/pixel_format.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <stdexcept>

// A mask of 0x7C00 gives shift 10 and max 31. A zero mask gives max 0, so the channel reads as 0
// and encodes every level to no bits.
MaskedChannel::MaskedChannel(std::uint32_t mask)
    : m_mask(mask), m_shift(mask == 0 ? 0 : std::countr_zero(mask)), m_max(mask >> m_shift) {
  if (m_max <= 0xFFFF) {
    m_scale.resize(m_max + 1);
    for (std::uint32_t value = 0; value <= m_max; ++value) {
      // Adding half of max rounds to nearest: with max 31, value 16 gives (4080 + 15) / 31 = 132.
      m_scale[value] =
          static_cast<std::uint8_t>(m_max == 0 ? 0 : (value * 255 + m_max / 2) / m_max);
    }
  }
  for (int level = 0; level < 256; ++level) {
    if (m_max == 0) break;
    // round(level * max / 255) reads back as the level itself or one step
    // beside it; look at the neighbours so the nearest always wins.
    const std::uint64_t guess = (level * m_max + 127) / 255;
    std::uint64_t best = guess;
    int bestDistance = std::abs(scale(static_cast<std::uint32_t>(guess)) - level);
    for (std::uint64_t candidate : {guess - 1, guess + 1}) {
      if (candidate > m_max) continue;  // also catches guess - 1 wrapping below 0
      const int distance = std::abs(scale(static_cast<std::uint32_t>(candidate)) - level);
      // Strictly less, so on a tie the guess stays.
      if (distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
      }
    }
    m_encode[level] = static_cast<std::uint32_t>(best << m_shift) & m_mask;
  }
}

std::uint8_t MaskedChannel::scale(std::uint32_t value) const {
  if (!m_scale.empty()) return m_scale[value];
  // Reached only by channels wider than 16 bits, whose product with 255 can overflow 32 bits.
  return static_cast<std::uint8_t>((value * std::uint64_t{255} + m_max / 2) / m_max);
}

bool MaskedChannel::storesEachValueAgain() const {
  // More than 256 values cannot all read as levels of their own.
  if (m_max > 0xFF) return false;
  for (std::uint32_t value = 0; value <= m_max; ++value) {
    if (encode(scale(value)) != ((value << m_shift) & m_mask)) return false;
  }
  return true;
}

std::uint8_t MaskedChannel::decode(std::uint32_t pixelValue) const {
  // Masking before the shift keeps the value at or below m_max, which scale() needs to index its
  // table.
  return scale((pixelValue & m_mask) >> m_shift);
}

Palette::Palette(const std::vector<TColor>& colors) {
  m_colors.fill(clBlack);
  m_count = static_cast<int>(std::min<std::size_t>(colors.size(), m_colors.size()));
  for (int index = 0; index < m_count; ++index) {
    // Dropping the top byte keeps a table colour from equalling kNoColor, which marks a free slot.
    const TColor color = colors[index] & 0xFFFFFF;
    m_colors[index] = color;
    // Probe linearly; the first index of a colour that the table repeats wins.
    for (std::uint32_t slot = hash(color) >> 22;; slot = (slot + 1) % m_exact.size()) {
      // At most 256 of the 1024 slots fill up, so a probe ends at a free slot, here and in
      // indexOf.
      if (m_exact[slot].color == color) break;
      if (m_exact[slot].color == kNoColor) {
        m_exact[slot] = {color, static_cast<std::uint32_t>(index)};
        break;
      }
    }
  }
  bool ownColors = true;
  for (std::size_t index = 0; index < m_entryIndex.size(); ++index) {
    // Needs m_colors, m_count and m_exact complete. Indexes past the table read as black and map
    // to the nearest real entry: with only white and red, index 2 maps to 1.
    m_entryIndex[index] = static_cast<std::uint8_t>(indexOf(m_colors[index]));
    // A colour an earlier index also reads as is stored as that index.
    ownColors = ownColors && m_entryIndex[index] == index;
    // Counts the unbroken run from index 0. A table of black and white gives 2, as index 2 reads
    // as black and maps back to 0.
    if (ownColors) m_ownColorIndexes = static_cast<int>(index) + 1;
  }
}

std::uint32_t Palette::indexOf(TColor rgb) const {
  for (std::uint32_t slot = hash(rgb) >> 22;; slot = (slot + 1) % m_exact.size()) {
    if (m_exact[slot].color == rgb) return m_exact[slot].index;
    if (m_exact[slot].color == kNoColor) break;
  }
  // The colour sits in the high 32 bits, the used flag in bit 31 and the index in the low 8.
  // Without the flag, an empty word would match colour value 0.
  const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(rgb)} << 32 | kNearestFilled;
  std::atomic<std::uint64_t>& cached = m_nearest[hash(rgb) >> 20];
  const std::uint64_t entry = cached.load(std::memory_order_relaxed);
  if ((entry & ~std::uint64_t{0xFF}) == key) return static_cast<std::uint32_t>(entry & 0xFF);
  const std::uint32_t index = searchNearest(rgb);
  // Threads that race here or collide on a slot just overwrite each other; the word carries its
  // own colour, so a mismatch only costs another search.
  cached.store(key | index, std::memory_order_relaxed);
  return index;
}

// Searches only the real entries, not the black padding; an empty table gives 0.
std::uint32_t Palette::searchNearest(TColor rgb) const {
  std::uint32_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int index = 0; index < m_count; ++index) {
    const int red = redOf(rgb) - redOf(m_colors[index]);
    const int green = greenOf(rgb) - greenOf(m_colors[index]);
    const int blue = blueOf(rgb) - blueOf(m_colors[index]);
    const int distance = red * red + green * green + blue * blue;
    if (distance < bestDistance) {
      best = static_cast<std::uint32_t>(index);
      bestDistance = distance;
    }
  }
  return best;
}

bool PixelFormat::isSupportedDepth(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

PixelFormat::PixelFormat(int bitsPerPixel, std::optional<ColorMasks> masks,
                         std::vector<TColor> colorTable)
    : m_bitsPerPixel(bitsPerPixel), m_masks(masks), m_colorTable(std::move(colorTable)) {
  switch (bitsPerPixel) {
    case 1:
      m_layout = Layout::Indexed1;
      break;
    case 4:
      m_layout = Layout::Indexed4;
      break;
    case 8:
      m_layout = Layout::Indexed8;
      break;
    case 16:
      m_layout = Layout::Masked16;
      break;
    case 24:
      m_layout = Layout::Rgb24;
      break;
    case 32:
      // The masks equal to kMasks888 allow plain byte access; others go through the channels.
      m_layout = effectiveMasks() == kMasks888 ? Layout::Rgb32 : Layout::Masked32;
      break;
    default:
      throw std::invalid_argument("unsupported bits per pixel");
  }
  if (bitsPerPixel <= 8) {
    m_palette.emplace(m_colorTable);
  }
  if (bitsPerPixel < 8) {
    const std::uint32_t values = 1u << bitsPerPixel;
    m_indexCopies.resize(values * values);
    for (std::uint32_t old = 0; old < values; ++old) {
      for (std::uint32_t from = 0; from < values; ++from) {
        const bool sameColor = m_palette->color(old) == m_palette->color(from);
        // Keeps the old index when both read alike. If 3 and 7 share a colour at 4 bits, entry 3
        // << 4 | 7 holds 3. The mask cuts an index from a table longer than the depth can address.
        m_indexCopies[old << bitsPerPixel | from] = static_cast<std::uint8_t>(
            sameColor ? old : m_palette->indexOfEntry(from) & (values - 1));
      }
    }
  }
  if (bitsPerPixel == 16 || bitsPerPixel == 32) {
    const ColorMasks effective = effectiveMasks();
    m_channels.emplace(std::array<MaskedChannel, 3>{MaskedChannel(effective.red),
                                                    MaskedChannel(effective.green),
                                                    MaskedChannel(effective.blue)});
    m_maskedBits = effective.red | effective.green | effective.blue;
  }
  if (bitsPerPixel == 16) {
    m_decode16.resize(0x10000);
    // Must follow the filling of m_channels, which decodeMasked dereferences.
    for (std::uint32_t value = 0; value < 0x10000; ++value) m_decode16[value] = decodeMasked(value);
    // Then encodeMasked(decode16(v)) is the masked bits of v, for every v.
    m_copiesValues16 = (m_maskedBits & ~0xFFFFu) == 0;
    for (const MaskedChannel& channel : *m_channels) {
      m_copiesValues16 = m_copiesValues16 && channel.storesEachValueAgain();
    }
  }
}

ColorMasks PixelFormat::effectiveMasks() const {
  if (m_masks) return *m_masks;
  if (m_bitsPerPixel == 16) return kMasks555;
  if (m_bitsPerPixel == 32) return kMasks888;
  return {};
}

TColor PixelFormat::decodeMasked(std::uint32_t value) const {
  const auto& channels = *m_channels;
  return rgbColor(channels[0].decode(value), channels[1].decode(value), channels[2].decode(value));
}

// Each channel returns bits inside its own mask, so they combine by OR: with 555 masks, red 255,
// green 0 and blue 132 give 0x7C00 | 0 | 0x10 = 0x7C10.
std::uint32_t PixelFormat::encodeMasked(TColor rgb) const {
  const auto& channels = *m_channels;
  return channels[0].encode(redOf(rgb)) | channels[1].encode(greenOf(rgb)) |
         channels[2].encode(blueOf(rgb));
}
