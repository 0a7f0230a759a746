#pragma once

// The effects as their design states them, step by step, on a picture model
// of their own: a stored value per pixel and the rules that turn values into
// colours and colours into values. Nothing here shares code with the effects,
// the effect run or the pixel codecs, so that holding the two side by side
// catches a fault in either. Written for plainness, not speed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "picture/bitmap.h"
#include "picture/system_colors.h"
#include "tests/support/bitmaps.h"

class PlainPicture {
 public:
  explicit PlainPicture(const TBitmap& bitmap)
      : m_width(bitmap.width()),
        m_height(bitmap.height()),
        m_bits(bitmap.bitsPerPixel()),
        m_table(bitmap.format().colorTable()) {
    // Without masks a 16-bit pixel is 5-5-5 and a 32-bit one 8-8-8.
    const ColorMasks masks = bitmap.format().masks().value_or(
        m_bits == 16 ? ColorMasks{0x7C00, 0x03E0, 0x001F}
                     : ColorMasks{0x00FF0000, 0x0000FF00, 0x000000FF});
    m_masks = {masks.red, masks.green, masks.blue};
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) m_values.push_back(storedValue(bitmap, x, y));
    }
  }

  int width() const { return m_width; }
  int height() const { return m_height; }
  std::uint32_t value(int x, int y) const { return m_values[index(x, y)]; }
  // Whether any write has landed inside the picture, whatever it stored.
  bool written() const { return m_written; }

  // The colour of (x, y); outside the picture, "no colour".
  TColor read(std::int64_t x, std::int64_t y) const {
    if (!inside(x, y)) return kNoColor;
    return colorOf(m_values[index(x, y)]);
  }

  // A negative colour is the desktop's colour for its low byte (black where
  // the desktop has none); the pixel then holds the nearest colour its depth
  // can hold. Outside the picture nothing happens.
  void write(std::int64_t x, std::int64_t y, TColor color, const SystemColors& desktop) {
    if (!inside(x, y)) return;
    m_written = true;
    const TColor rgb = color < 0 ? desktop.rgb(color & 0xFF) : color;
    std::uint32_t& stored = m_values[index(x, y)];
    stored = valueFor(rgb, stored);
  }

 private:
  bool inside(std::int64_t x, std::int64_t y) const {
    return x >= 0 && x < m_width && y >= 0 && y < m_height;
  }
  std::size_t index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y * m_width + x);
  }

  // A channel of `mask`: its value, and what that value reads as, the level
  // v * 255 / max rounded to the nearest.
  static std::uint32_t shiftOf(std::uint32_t mask) {
    std::uint32_t shift = 0;
    while (mask != 0 && (mask >> shift & 1) == 0) ++shift;
    return shift;
  }
  static std::uint64_t levelOf(std::uint64_t value, std::uint64_t max) {
    return max == 0 ? 0 : (2 * value * 255 + max) / (2 * max);
  }

  TColor colorOf(std::uint32_t value) const {
    if (m_bits <= 8) {
      // An index past the table reads as black.
      return value < m_table.size() ? (m_table[value] & 0xFFFFFF) : clBlack;
    }
    if (m_bits == 24) {  // the bytes blue, green, red
      return rgbColor(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value));
    }
    std::array<std::uint8_t, 3> levels{};
    for (int channel = 0; channel < 3; ++channel) {
      const std::uint32_t mask = m_masks[channel];
      const std::uint32_t shift = shiftOf(mask);
      levels[channel] = static_cast<std::uint8_t>(
          levelOf((value & mask) >> shift, mask == 0 ? 0 : mask >> shift));
    }
    return rgbColor(levels[0], levels[1], levels[2]);
  }

  std::uint32_t valueFor(TColor rgb, std::uint32_t old) const {
    // A pixel that already reads as the colour keeps its bits: a repeated
    // table colour's index, the bits outside the masks.
    if (colorOf(old) == rgb) return old;
    if (m_bits <= 8) {
      // The nearest table colour by the sum of squared channel differences,
      // the first of equally near ones.
      std::uint32_t best = 0;
      std::int64_t bestDistance = -1;
      for (std::size_t entry = 0; entry < m_table.size(); ++entry) {
        const TColor color = m_table[entry] & 0xFFFFFF;
        const std::int64_t red = redOf(rgb) - redOf(color);
        const std::int64_t green = greenOf(rgb) - greenOf(color);
        const std::int64_t blue = blueOf(rgb) - blueOf(color);
        const std::int64_t distance = red * red + green * green + blue * blue;
        if (bestDistance < 0 || distance < bestDistance) {
          best = static_cast<std::uint32_t>(entry);
          bestDistance = distance;
        }
      }
      return best;
    }
    if (m_bits == 24) {
      return static_cast<std::uint32_t>(redOf(rgb)) << 16 | greenOf(rgb) << 8 | blueOf(rgb);
    }
    const std::array<std::uint8_t, 3> levels = {redOf(rgb), greenOf(rgb), blueOf(rgb)};
    std::uint32_t stored = old & ~(m_masks[0] | m_masks[1] | m_masks[2]);
    for (int channel = 0; channel < 3; ++channel) {
      const std::uint32_t mask = m_masks[channel];
      const std::uint32_t shift = shiftOf(mask);
      stored |= nearestValue(levels[channel], mask == 0 ? 0 : mask >> shift) << shift;
    }
    return stored;
  }

  // The channel value that reads back nearest to `level`; of equally near
  // ones, the one nearest to level * max / 255.
  static std::uint32_t nearestValue(std::uint8_t level, std::uint64_t max) {
    std::uint64_t best = 0;
    for (std::uint64_t value = 1; value <= max; ++value) {
      const auto distance = [&](std::uint64_t v) {
        const auto read = static_cast<std::int64_t>(levelOf(v, max));
        return std::pair{std::abs(read - level), std::abs(static_cast<std::int64_t>(v * 255) -
                                                          static_cast<std::int64_t>(level * max))};
      };
      if (distance(value) < distance(best)) best = value;
    }
    return static_cast<std::uint32_t>(best);
  }

  int m_width;
  int m_height;
  int m_bits;
  std::vector<TColor> m_table;
  std::array<std::uint32_t, 3> m_masks{};
  std::vector<std::uint32_t> m_values;
  bool m_written = false;
};

// A draw of draw(range), in the order the effect asks for them.
using PlainDraw = std::function<std::int32_t(std::int32_t range)>;

// The gauge as the effect run steps it: one tick before each position, a
// step of 1 whenever the count of ticks is a multiple of the interval, which
// is the positions / 100 (no step at all when that is 0), held within
// 0 ... 100; every value it changes to is shown, with what `when` says of
// the moment (how many draws were made by then, say). Finish shows 100 and
// 0.
class PlainGauge {
 public:
  using Shown = std::pair<int, std::int64_t>;

  PlainGauge(std::int64_t positions, std::function<std::int64_t()> when)
      : m_interval(positions / 100), m_when(std::move(when)) {}
  void tick() {
    ++m_ticks;
    if (m_interval != 0 && m_ticks % m_interval == 0) set(m_value + 1);
  }
  void finish() {
    set(100);
    set(0);
  }
  const std::vector<Shown>& shown() const { return m_shown; }

 private:
  void set(int value) {
    value = std::clamp(value, 0, 100);
    if (value == m_value) return;
    m_value = value;
    m_shown.push_back({value, m_when()});
  }

  std::int64_t m_interval;
  std::function<std::int64_t()> m_when;
  std::int64_t m_ticks = 0;
  int m_value = 0;
  std::vector<Shown> m_shown;
};

// Coordinates move with 32-bit wrap-around.
inline std::int32_t plainWrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Scatter: for X = 1 ... W, within it Y = 1 ... H: tick, the row offset
// draw(R) - R div 2, the column offset likewise, then (X, Y) takes the
// colour read at the offset position.
inline void plainScatter(PlainPicture& picture, int width, int height, std::int32_t range,
                         const PlainDraw& draw, PlainGauge& gauge, const SystemColors& desktop) {
  const std::int32_t half = range / 2;
  for (int x = 1; x <= width; ++x) {
    for (int y = 1; y <= height; ++y) {
      gauge.tick();
      const std::int64_t dy = static_cast<std::int64_t>(draw(range)) - half;
      const std::int64_t dx = static_cast<std::int64_t>(draw(range)) - half;
      const TColor color = picture.read(plainWrap(x + dx), plainWrap(y + dy));
      picture.write(x, y, color, desktop);
    }
  }
  gauge.finish();
}

// Rough frame: the start points (X, 0) and (X, H) for X = 1 ... W, then
// (W, Y) and (0, Y) for Y = 1 ... H; from each, after its tick, ten steps of
// draw(A) - A div 2 on the row, then on the column, each leaving a dot of the
// frame colour (the start point itself gets none).
inline void plainFrame(PlainPicture& picture, int width, int height, TColor color,
                       std::int32_t range, const PlainDraw& draw, PlainGauge& gauge,
                       const SystemColors& desktop) {
  const std::int32_t half = range / 2;
  const auto walk = [&](std::int32_t x, std::int32_t y) {
    gauge.tick();
    for (int step = 0; step < 10; ++step) {
      y = plainWrap(static_cast<std::int64_t>(y) + draw(range) - half);
      x = plainWrap(static_cast<std::int64_t>(x) + draw(range) - half);
      picture.write(x, y, color, desktop);
    }
  };
  for (int x = 1; x <= width; ++x) walk(x, 0);
  for (int x = 1; x <= width; ++x) walk(x, height);
  for (int y = 1; y <= height; ++y) walk(width, y);
  for (int y = 1; y <= height; ++y) walk(0, y);
  gauge.finish();
}

// Where the draws of a stroke's steps come from. The effect keeps the
// design's picture but not its draws: a stroke takes draws only while some
// pixel that it could still reach, in columns 0 ... x and rows 0 ... y of
// the picture, differs from the target colour (so none once it has left the
// picture above or to the left); the next stroke takes the draws it leaves.
// `filler(n)` gives the n-th step past that point of each stroke a draw of
// its own, which must change nothing.
struct PlainStrokeDraws {
  PlainDraw draw;
  std::function<std::int32_t(std::int64_t)> filler;
};

// Lines: the target is the colour at (draw(W), draw(H)), the row drawn
// first; the gauge's interval is taken, the source reseeded; then for X = 1
// ... W, within it Y = 1 ... H: tick, and where (X, Y) reads as the target,
// L steps from there of draw(2) - 1 on the row, then on the column, each
// writing the target. Returns the draws the steps took.
inline std::int64_t plainLines(PlainPicture& picture, int width, int height, std::int32_t length,
                               const PlainDraw& targetDraw, const PlainStrokeDraws& strokeDraws,
                               PlainGauge& gauge, const SystemColors& desktop) {
  const std::int32_t targetY = targetDraw(height);
  const std::int32_t targetX = targetDraw(width);
  const TColor target = picture.read(targetX, targetY);
  const auto couldChange = [&](std::int64_t x, std::int64_t y) {
    for (std::int64_t column = 0; column <= std::min<std::int64_t>(x, picture.width() - 1);
         ++column) {
      for (std::int64_t row = 0; row <= std::min<std::int64_t>(y, picture.height() - 1); ++row) {
        if (picture.read(column, row) != target) return true;
      }
    }
    return false;
  };
  std::int64_t taken = 0;
  for (int x = 1; x <= width; ++x) {
    for (int y = 1; y <= height; ++y) {
      gauge.tick();
      if (picture.read(x, y) != target) continue;
      std::int64_t strokeX = x, strokeY = y;
      bool fromSource = true;
      std::int64_t filled = 0;
      for (std::int64_t step = 0; step < length; ++step) {
        // Steps are -1 or 0: a stroke that has left the picture above or to
        // the left never comes back, and all its other writes are dropped.
        if (strokeX < 0 || strokeY < 0) break;
        fromSource = fromSource && couldChange(strokeX, strokeY);
        if (fromSource) taken += 2;
        strokeY += (fromSource ? strokeDraws.draw(2) : strokeDraws.filler(filled++)) - 1;
        strokeX += (fromSource ? strokeDraws.draw(2) : strokeDraws.filler(filled++)) - 1;
        picture.write(strokeX, strokeY, target, desktop);
      }
    }
  }
  gauge.finish();
  return taken;
}
