#pragma once

// Random cases for the effects, each run through the effect and through its
// plain loop (tests/support/plain_effects.h) with the same draws, and
// compared pixel by pixel and draw by draw: the stored rows, whether the
// picture counts as written, the ranges of the draws and where the source
// was reseeded, and the gauge's course. The same cases serve the tests (a
// few hundred seeds) and a fuzzing harness (as many as it has time for).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "effects/lines.h"
#include "effects/rough_frame.h"
#include "effects/scatter_points.h"
#include "tests/support/bitmaps.h"
#include "tests/support/effect_fixture.h"
#include "tests/support/plain_effects.h"

namespace effect_cases {

// SplitMix64's finaliser.
inline std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace effect_cases

// The choices a case is made of: the given bytes first, eight at a time,
// then a SplitMix64 sequence that they seed.
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : m_state(seed) {}
  explicit Choices(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {
    for (const std::uint8_t byte : bytes) m_state = (m_state ^ byte) * 0x100000001B3ull;
  }

  std::uint64_t next() {
    if (!m_bytes.empty()) {
      std::uint64_t value = 0;
      const std::size_t count = std::min<std::size_t>(8, m_bytes.size());
      for (std::size_t at = 0; at < count; ++at) value = value << 8 | m_bytes[at];
      m_bytes = m_bytes.subspan(count);
      return value;
    }
    return effect_cases::mix(m_state += 0x9E3779B97F4A7C15ull);
  }
  // 0 ... count - 1.
  std::uint32_t below(std::uint32_t count) { return static_cast<std::uint32_t>(next() % count); }
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool percent(std::uint32_t chance) { return below(100) < chance; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::uint64_t m_state = 0xCBF29CE484222325ull;
};

enum class EffectKind { Scatter, Lines, Frame };

// How the scripted draws fall: evenly, mostly at the ends of the range, or
// always the least.
enum class DrawStyle { Even, Ends, Least };

struct EffectCase {
  EffectKind effect = EffectKind::Scatter;
  BitmapShape shape;
  std::vector<std::uint8_t> rows;  // stored rows, padding and unused bits included
  // The view's size before the picture is put in: the scan size of a picture
  // without pixels.
  int viewWidth = 25;
  int viewHeight = 24;
  std::string parameterText;
  std::int32_t parameter = 0;
  TColor frameColor = clBlack;
  std::vector<std::pair<int, TColor>> desktopColors;  // system colours set before the run
  std::uint64_t drawSeed = 0;
  DrawStyle drawStyle = DrawStyle::Even;
};

namespace effect_cases {

// The draw at `index` for `range`: any value draw(range) may give.
inline std::int32_t scriptedDraw(const EffectCase& c, std::int32_t range, std::int64_t index) {
  const auto bound = static_cast<std::uint32_t>(range);
  if (bound == 0) return 0;
  const std::uint64_t bits = mix(c.drawSeed + 0x9E3779B97F4A7C15ull * (index + 1));
  std::uint32_t value = static_cast<std::uint32_t>(bits >> 32) % bound;
  if (c.drawStyle == DrawStyle::Least) value = 0;
  if (c.drawStyle == DrawStyle::Ends && (bits & 3) != 0) value = (bits & 1) != 0 ? 0 : bound - 1;
  return static_cast<std::int32_t>(value);
}

inline void storeValue(std::vector<std::uint8_t>& rows, const BitmapShape& shape, int x, int y,
                       std::uint32_t value) {
  const auto stride = static_cast<std::size_t>(TBitmap::rowStride(shape.width, shape.bitsPerPixel));
  const int storedRow = shape.rowOrder == RowOrder::TopDown ? y : shape.height - 1 - y;
  std::uint8_t* row = rows.data() + stride * storedRow;
  const int bits = shape.bitsPerPixel;
  if (bits < 8) {
    const int perByte = 8 / bits;
    const int shift = (perByte - 1 - x % perByte) * bits;
    const std::uint32_t mask = (1u << bits) - 1;
    row[x / perByte] =
        static_cast<std::uint8_t>((row[x / perByte] & ~(mask << shift)) | (value & mask) << shift);
    return;
  }
  for (int byte = 0; byte < bits / 8; ++byte) {
    row[x * bits / 8 + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
  }
}

inline TBitmap bitmapOf(const EffectCase& c) {
  PixelRows rows(c.rows.begin(), c.rows.end());
  auto format =
      std::make_shared<const PixelFormat>(c.shape.bitsPerPixel, c.shape.masks, c.shape.colorTable);
  TBitmap bitmap(c.shape.width, c.shape.height, std::move(format), c.shape.rowOrder,
                 std::move(rows));
  // As if read from a run-length file: the first write must forget it.
  bitmap.setEncodedFile(std::make_shared<const std::vector<std::uint8_t>>(3, 0x42));
  return bitmap;
}

inline int side(Choices& choices, bool small) {
  const std::uint32_t kind = choices.below(100);
  if (kind < 4) return 0;
  if (kind < 12) return 1;
  if (kind < 18) return 2;
  if (kind < 60 || small) return static_cast<int>(choices.between(3, small ? 24 : 20));
  if (kind < 95) return static_cast<int>(choices.between(21, 70));
  return static_cast<int>(choices.between(71, 140));
}

inline std::vector<TColor> tableFor(Choices& choices, int bits) {
  const int full = 1 << bits;
  std::vector<TColor> table;
  if (bits == 8 && choices.percent(25)) {
    // Every index its own colour.
    for (int index = 0; index < 256; ++index) {
      table.push_back(rgbColor(static_cast<std::uint8_t>(index), choices.below(256) & 0xF0,
                               static_cast<std::uint8_t>(255 - index)));
    }
    return table;
  }
  const int count = choices.percent(50) ? full : static_cast<int>(choices.between(0, full));
  for (int index = 0; index < count; ++index) {
    if (index > 0 && choices.percent(20)) {
      table.push_back(table[choices.below(index)]);  // a colour the table repeats
    } else if (choices.percent(15)) {
      table.push_back(choices.percent(50) ? clBlack : clWhite);
    } else {
      // The reserved byte of a table entry may hold anything.
      table.push_back(static_cast<TColor>(choices.next()));
    }
  }
  return table;
}

// Contiguous masks of up to 12 bits a channel, in any order.
inline std::optional<ColorMasks> masksFor(Choices& choices, int bits) {
  if (choices.percent(30)) return std::nullopt;
  if (bits == 16) {
    switch (choices.below(5)) {
      case 0:
        return kMasks565;
      case 1:
        return kMasks555;
      case 2:
        return ColorMasks{0x0F00, 0x00F0, 0x000F};
      case 3:
        return ColorMasks{0xFFC0, 0x0038, 0x0007};  // values of 10 bits that read alike
      default:
        return ColorMasks{0x001F, 0x07E0, 0xF800};
    }
  }
  switch (choices.below(5)) {
    case 0:
      return kMasks888;
    case 1:
      return ColorMasks{0x3FF00000, 0x000FFC00, 0x000003FF};
    case 2:
      return ColorMasks{0x000000FF, 0x0000FF00, 0x00FF0000};
    case 3:
      return ColorMasks{0xF800, 0x07E0, 0x001F};
    default:
      return ColorMasks{0xFFF00000, 0x000FFF00, 0x000000F0};
  }
}

inline std::string parameterText(Choices& choices, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::ostringstream text;
  switch (choices.below(8)) {
    case 0:
      text << std::string(choices.below(3), ' ') << '$' << std::hex << std::uppercase << bits;
      break;
    case 1:
      text << "0x" << std::hex << bits;
      break;
    case 2:
      if (value >= 0) {
        text << "+00" << value;
        break;
      }
      [[fallthrough]];
    default:
      text << value;
  }
  return text.str();
}

inline std::int32_t rangeFor(Choices& choices) {
  const std::uint32_t kind = choices.below(100);
  if (kind < 10) return static_cast<std::int32_t>(choices.below(2));
  if (kind < 60) return static_cast<std::int32_t>(choices.between(2, 9));
  if (kind < 75) return static_cast<std::int32_t>(choices.between(10, 40));
  if (kind < 80) return 1000;
  if (kind < 86)
    return choices.percent(50) ? 2147483647 : static_cast<std::int32_t>(choices.next() >> 33);
  if (kind < 92) return static_cast<std::int32_t>(-choices.between(1, 5));
  return choices.percent(50) ? -2147483647 - 1 : static_cast<std::int32_t>(choices.next());
}

inline std::int32_t lengthFor(Choices& choices) {
  const std::uint32_t kind = choices.below(100);
  if (kind < 8) return static_cast<std::int32_t>(-choices.between(0, 3));
  if (kind < 60) return static_cast<std::int32_t>(choices.between(1, 8));
  if (kind < 80) return static_cast<std::int32_t>(choices.between(9, 60));
  if (kind < 92) return choices.percent(50) ? 2147483647 : 1000000;
  return choices.percent(50) ? -2147483647 - 1 : static_cast<std::int32_t>(choices.next());
}

// The stored values of a picture: noise over every value the depth holds,
// or a few values in patches, one of them over the top left corner, so that
// strokes meet areas of their own colour.
inline void fillRows(Choices& choices, EffectCase& c) {
  const BitmapShape& shape = c.shape;
  const auto stride = static_cast<std::size_t>(TBitmap::rowStride(shape.width, shape.bitsPerPixel));
  c.rows.resize(stride * shape.height);
  for (std::uint8_t& byte : c.rows) byte = static_cast<std::uint8_t>(choices.next());
  const std::uint32_t all = shape.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << shape.bitsPerPixel) - 1;
  if (choices.percent(40)) return;  // noise, as the random bytes are
  std::vector<std::uint32_t> values(choices.between(1, 4));
  for (std::uint32_t& value : values) value = static_cast<std::uint32_t>(choices.next()) & all;
  const int patchWidth = static_cast<int>(choices.between(1, 6));
  const int patchHeight = static_cast<int>(choices.between(1, 6));
  const int corner = static_cast<int>(choices.between(0, 20));
  const std::uint64_t patchSeed = choices.next();
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const std::uint64_t patch =
          mix(patchSeed ^ (static_cast<std::uint64_t>(y / patchHeight) << 32 | (x / patchWidth)));
      const std::uint32_t value = x + y < corner ? values[0] : values[patch % values.size()];
      storeValue(c.rows, shape, x, y, value);
    }
  }
}

inline EffectCase makeCase(Choices& choices) {
  EffectCase c;
  c.effect = static_cast<EffectKind>(choices.below(3));
  static constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};
  const int bits = kDepths[choices.below(6)];
  // The lines' plain loop looks over every pixel up and to the left at each
  // step; it is kept to smaller pictures.
  const bool small = c.effect == EffectKind::Lines;
  c.shape.width = side(choices, small);
  c.shape.height = side(choices, small);
  // A bitmap has pixels on both sides or on neither.
  if (c.shape.width == 0 || c.shape.height == 0) c.shape.width = c.shape.height = 0;
  if (c.effect == EffectKind::Scatter && choices.percent(3)) {
    // Taller than a band of columns holds draws for.
    c.shape.width = static_cast<int>(choices.between(1, 3));
    c.shape.height = static_cast<int>(choices.between(32760, 32800));
  }
  c.shape.bitsPerPixel = bits;
  c.shape.rowOrder = choices.percent(50) ? RowOrder::TopDown : RowOrder::BottomUp;
  if (bits <= 8) {
    c.shape.colorTable = tableFor(choices, bits);
  } else {
    if (bits != 24) c.shape.masks = masksFor(choices, bits);
    // A deeper picture's table plays no part in its pixels.
    if (choices.percent(10)) c.shape.colorTable = tableFor(choices, 4);
  }
  fillRows(choices, c);
  c.viewWidth = static_cast<int>(choices.between(1, 30));
  c.viewHeight = static_cast<int>(choices.between(1, 30));
  switch (c.effect) {
    case EffectKind::Scatter:
      c.parameter = rangeFor(choices);
      break;
    case EffectKind::Lines:
      c.parameter = lengthFor(choices);
      break;
    case EffectKind::Frame:
      c.parameter = rangeFor(choices);
      break;
  }
  c.parameterText = parameterText(choices, c.parameter);
  switch (choices.below(6)) {
    case 0:
      c.frameColor = static_cast<TColor>(choices.next() & 0xFFFFFF);
      break;
    case 1:
      c.frameColor = systemColor(static_cast<std::uint8_t>(choices.below(0x24)));
      break;
    case 2:
      c.frameColor = kNoColor;
      break;
    case 3:
      c.frameColor = choices.percent(50) ? clBlack : clWhite;
      break;
    default:
      c.frameColor = c.shape.colorTable.empty()
                         ? static_cast<TColor>(choices.next() & 0xFFFFFF)
                         : c.shape.colorTable[choices.below(c.shape.colorTable.size())] & 0xFFFFFF;
  }
  for (int count = static_cast<int>(choices.below(3)); count > 0; --count) {
    c.desktopColors.push_back({static_cast<int>(choices.below(SystemColors::kCount)),
                               static_cast<TColor>(choices.next() & 0xFFFFFF)});
  }
  c.drawSeed = choices.next();
  const std::uint32_t style = choices.below(10);
  c.drawStyle = style < 7 ? DrawStyle::Even : style < 9 ? DrawStyle::Ends : DrawStyle::Least;
  return c;
}

inline std::string describe(const EffectCase& c) {
  std::ostringstream text;
  static constexpr const char* kNames[] = {"scatter", "lines", "rough frame"};
  text << kNames[static_cast<int>(c.effect)] << " \"" << c.parameterText << "\" on "
       << c.shape.width << " x " << c.shape.height << " at " << c.shape.bitsPerPixel << " bits";
  if (c.shape.masks) {
    text << std::hex << ", masks " << c.shape.masks->red << " " << c.shape.masks->green << " "
         << c.shape.masks->blue << std::dec;
  }
  text << ", " << c.shape.colorTable.size() << " table colours, "
       << (c.shape.rowOrder == RowOrder::TopDown ? "top down" : "bottom up") << ", view "
       << c.viewWidth << " x " << c.viewHeight << ", frame colour " << std::hex << c.frameColor
       << std::dec << ", draw style " << static_cast<int>(c.drawStyle);
  return text.str();
}

}  // namespace effect_cases

// Runs the case both ways, the effect on `threads`; what differs first, or
// "" when nothing does.
inline std::string runEffectCase(const EffectCase& c, const ThreadUse& threads = {}) {
  using namespace effect_cases;
  const TBitmap original = bitmapOf(c);
  EffectFixture fixture(
      [&c](std::int32_t range, std::int64_t index) { return scriptedDraw(c, range, index); });
  fixture.session.setThreads(threads);
  for (const auto& [number, rgb] : c.desktopColors) fixture.session.systemColors().set(number, rgb);
  fixture.working.assign(TPicture(TBitmap::blank(c.viewWidth, c.viewHeight)));
  fixture.working.assign(TPicture(original));

  // The design's scan size: the picture's, or the view's last one when the
  // picture has no pixels.
  const bool hasPixels = c.shape.width > 0 && c.shape.height > 0;
  const int width = hasPixels ? c.shape.width : c.viewWidth;
  const int height = hasPixels ? c.shape.height : c.viewHeight;
  PlainPicture plain(original);
  std::int64_t index = 0;
  const PlainDraw draw = [&](std::int32_t range) { return scriptedDraw(c, range, index++); };
  const SystemColors& desktop = fixture.session.systemColors();
  std::vector<std::int32_t> ranges;
  std::vector<std::int64_t> reseeds = {0};
  std::optional<PlainGauge> gauge;
  // Each value the gauge shows, with the draws made by then. Lines and the
  // frame draw as they go, as their loops do; scatter draws whole columns
  // ahead of their positions, and threads draw out of order, so there only
  // the values are compared.
  struct Recording : ProgressSink {
    void progressChanged(int progress) override {
      shown.push_back({progress, byDraws ? random->draws : -1});
    }
    const ScriptedRandomSource* random = nullptr;
    bool byDraws = true;
    std::vector<PlainGauge::Shown> shown;
  } recording;
  recording.random = &fixture.random;
  recording.byDraws = c.effect != EffectKind::Scatter && threads.threads <= 1;
  const auto drawsBy = [&](std::function<std::int64_t()> when) {
    return recording.byDraws ? when : std::function<std::int64_t()>([] { return -1; });
  };
  fixture.gauge.setSink(&recording);
  switch (c.effect) {
    case EffectKind::Scatter:
      scatterPoints(fixture.target(), c.parameterText);
      gauge.emplace(std::int64_t{width} * height, [] { return -1; });
      plainScatter(plain, width, height, c.parameter, draw, *gauge, desktop);
      ranges.assign(index, c.parameter);
      break;
    case EffectKind::Frame:
      roughFrame(fixture.target(), c.frameColor, c.parameterText);
      gauge.emplace(2 * (std::int64_t{width} + height), drawsBy([&index] { return index; }));
      plainFrame(plain, width, height, c.frameColor, c.parameter, draw, *gauge, desktop);
      ranges.assign(index, c.parameter);
      break;
    case EffectKind::Lines: {
      drawLines(fixture.target(), c.parameterText);
      // The steps' draws come from the source 256 at a time, as one is needed.
      gauge.emplace(std::int64_t{width} * height, drawsBy([&index] {
                      return index <= 2 ? index : 2 + (index - 2 + 255) / 256 * 256;
                    }));
      const PlainStrokeDraws strokeDraws{draw, [&c](std::int64_t filled) {
                                           // A few steps of their own, then up and to the left out
                                           // of the picture.
                                           return filled < 40 ? scriptedDraw(c, 2, ~filled) : 0;
                                         }};
      const std::int64_t taken =
          plainLines(plain, width, height, c.parameter, draw, strokeDraws, *gauge, desktop);
      // The target's two draws; the steps' draws come in chunks of 256.
      ranges = {height, width};
      ranges.resize(2 + (taken + 255) / 256 * 256, 2);
      reseeds.push_back(2);
      break;
    }
  }

  std::ostringstream difference;
  const TBitmap& result = fixture.picture();
  std::vector<std::uint8_t> expected = c.rows;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      storeValue(expected, c.shape, x, y, plain.value(x, y));
      const std::uint32_t stored = storedValue(result, x, y);
      if (stored != plain.value(x, y) && difference.str().empty()) {
        difference << "pixel (" << x << ", " << y << ") holds " << std::hex << stored
                   << ", the plain loop " << plain.value(x, y) << std::dec;
      }
    }
  }
  if (!difference.str().empty()) return difference.str();
  if (!std::ranges::equal(result.rows(), expected))
    return "the rows' padding or unused bits differ";
  if (result.bitsPerPixel() != c.shape.bitsPerPixel || result.format().masks() != c.shape.masks ||
      result.format().colorTable() != c.shape.colorTable || result.rowOrder() != c.shape.rowOrder ||
      result.width() != c.shape.width || result.height() != c.shape.height) {
    return "the picture's format changed";
  }
  if ((result.encodedFile() == nullptr) != plain.written()) {
    return plain.written() ? "written, but the encoded file is kept" : "the encoded file is lost";
  }
  if (result.sharesRowsWith(original) == plain.written()) return "rows shared or copied wrongly";
  if (!fixture.snapshot.Picture().bitmap() ||
      !fixture.snapshot.Picture().bitmap()->sharesRowsWith(original)) {
    return "the snapshot is not the picture as it was";
  }
  if (fixture.random.ranges != ranges) {
    difference << "the effect drew " << fixture.random.ranges.size() << " times, the plain loop "
               << ranges.size();
    for (std::size_t at = 0; at < std::min(ranges.size(), fixture.random.ranges.size()); ++at) {
      if (fixture.random.ranges[at] != ranges[at]) {
        difference << "; draw " << at << " has range " << fixture.random.ranges[at] << ", not "
                   << ranges[at];
        break;
      }
    }
    return difference.str();
  }
  if (fixture.random.reseedsAtDraw != reseeds) return "reseeded at other draws";
  if (recording.shown != gauge->shown()) {
    difference << "the gauge showed " << recording.shown.size() << " values, the plain loop "
               << gauge->shown().size();
    for (std::size_t at = 0; at < std::min(recording.shown.size(), gauge->shown().size()); ++at) {
      if (recording.shown[at] != gauge->shown()[at]) {
        difference << "; value " << at << " came after " << recording.shown[at].second
                   << " draws, not " << gauge->shown()[at].second;
        break;
      }
    }
    return difference.str();
  }
  return "";
}
