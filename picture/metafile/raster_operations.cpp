/*
 * Turns raster operation codes into what a canvas can draw: a colour, a fill, or an image with a
 * blend and a placement. For a blit with a bitmap, sourceBlend picks the blend and whether to
 * invert, sourceImage prepares the pixels, and placeSource works out which part of the bitmap
 * lands where. A blit without a bitmap gets its fill from plainBlitFill. The functions keep no
 * state, and codes they do not list fall back to a plain copy or, for fills, to nothing.
 */
#include "picture/metafile/raster_operations.h"

#include <algorithm>

namespace {

// Binary raster operations.
constexpr std::uint32_t kR2Black = 1;
constexpr std::uint32_t kR2NotCopyPen = 4;
constexpr std::uint32_t kR2Nop = 11;
constexpr std::uint32_t kR2White = 16;

// Ternary raster operations, by their index byte.
constexpr std::uint32_t kRopSourcePaint = 0xEE;
constexpr std::uint32_t kRopSourceAnd = 0x88;
constexpr std::uint32_t kRopSourceInvert = 0x66;
constexpr std::uint32_t kRopNotSourceCopy = 0x33;
constexpr std::uint32_t kRopBlackness = 0x00;
constexpr std::uint32_t kRopWhiteness = 0xFF;
constexpr std::uint32_t kRopPatternCopy = 0xF0;

// Bits 16 to 23 tell the operations apart: 0x00CC0020 gives 0xCC, which sourceBlend leaves to its
// default, a copy.
std::uint32_t indexByte(std::uint32_t rasterOperation) { return (rasterOperation >> 16) & 0xFF; }

}  // namespace

TColor mixedColor(std::uint32_t mix, TColor color) {
  switch (mix) {
    case kR2Black:
      return clBlack;
    case kR2White:
      return clWhite;
    case kR2NotCopyPen:
      // The mask keeps the high byte clear, so the result is still a plain RGB value: 0x0000FF
      // becomes 0xFFFF00.
      return ~color & 0xFFFFFF;
    default:
      return color;
  }
}

bool mixDrawsNothing(std::uint32_t mix) { return mix == kR2Nop; }

std::optional<FillStyle> plainBlitFill(std::uint32_t rasterOperation,
                                       const std::optional<FillStyle>& brush) {
  FillStyle plain;
  switch (indexByte(rasterOperation)) {
    case kRopBlackness:
      plain.color = clBlack;
      return plain;
    case kRopWhiteness:
      plain.color = clWhite;
      return plain;
    case kRopPatternCopy:
      // An absent brush is passed on as nothing to fill with.
      return brush;
    default:
      return std::nullopt;
  }
}

SourceBlend sourceBlend(std::uint32_t rasterOperation) {
  switch (indexByte(rasterOperation)) {
    case kRopSourcePaint:
      return {ImageBlend::Or, false};
    case kRopSourceAnd:
      return {ImageBlend::And, false};
    case kRopSourceInvert:
      return {ImageBlend::Xor, false};
    case kRopNotSourceCopy:
      return {ImageBlend::Copy, true};
    default:
      return {ImageBlend::Copy, false};
  }
}

std::optional<ImagePlacement> placeSource(const BitmapOutput& output, const BoxFrame& destination) {
  // The bitmap must be present; it is not checked here.
  const TBitmap& bitmap = *output.bitmap;
  PointF origin = destination.origin;
  PointF across = destination.across;
  PointF down = destination.down;
  double sourceX = output.sourceX;
  double sourceY = output.sourceY;
  double sourceWidth = output.sourceWidth;
  double sourceHeight = output.sourceHeight;
  // A negative source extent mirrors the source onto the destination.
  if (sourceWidth < 0) {
    // Source x 10 with width -10 becomes x 0 with width 10, while the origin moves to the far edge
    // and `across` turns round, so column 0 lands on that edge.
    sourceX += sourceWidth;
    sourceWidth = -sourceWidth;
    origin = origin + across;
    across = across * -1;
  }
  if (sourceHeight < 0) {
    sourceY += sourceHeight;
    sourceHeight = -sourceHeight;
    origin = origin + down;
    down = down * -1;
  }
  // Written as negations so that NaN extents are refused along with zero; the divisions below rely
  // on this.
  if (!(sourceWidth > 0) || !(sourceHeight > 0)) return std::nullopt;
  // This needs the height already made positive: in a bitmap 100 rows high, y 10 and height 20
  // counted from the bottom become y 70 from the top.
  if (output.sourceYFromBottom && bitmap.rowOrder() == RowOrder::BottomUp)
    sourceY = bitmap.height() - sourceY - sourceHeight;
  // Only the part of the source inside the bitmap is drawn, where it lands.
  const double left = std::max(sourceX, 0.0);
  const double top = std::max(sourceY, 0.0);
  const double right = std::min(sourceX + sourceWidth, static_cast<double>(bitmap.width()));
  const double bottom = std::min(sourceY + sourceHeight, static_cast<double>(bitmap.height()));
  if (!(right > left) || !(bottom > top)) return std::nullopt;
  ImagePlacement placement;
  placement.sourceX = left;
  placement.sourceY = top;
  placement.sourceWidth = right - left;
  placement.sourceHeight = bottom - top;
  // The destination is cut in the same proportion as the source. For x -5 and width 20 on a bitmap
  // 10 wide, drawn 40 pixels across, columns 0 to 10 land 10 to 30 pixels along.
  placement.topLeft = origin + (across * ((left - sourceX) / sourceWidth) +
                                down * ((top - sourceY) / sourceHeight));
  placement.topRight = placement.topLeft + across * ((right - left) / sourceWidth);
  placement.bottomLeft = placement.topLeft + down * ((bottom - top) / sourceHeight);
  placement.opacity = std::clamp(output.opacity, 0.0, 1.0);
  return placement;
}

RgbaImage sourceImage(const BitmapOutput& output, bool inverted) {
  RgbaImage image = rgbaFromBitmap(*output.bitmap, output.alpha);
  // The key is compared before the inversion, while pixels still have the bitmap's own colours.
  // Only alpha is cleared.
  if (output.transparentColor) {
    const TColor key = *output.transparentColor;
    for (std::size_t index = 0; index < image.pixels.size(); index += 4) {
      std::uint8_t* pixel = image.pixels.data() + index;
      if (rgbColor(pixel[0], pixel[1], pixel[2]) == key) pixel[3] = 0;
    }
  }
  if (inverted) {
    for (std::size_t index = 0; index < image.pixels.size(); index += 4) {
      // Three channels only: inverting alpha would bring back the pixels cleared above.
      for (std::size_t channel = 0; channel < 3; ++channel)
        image.pixels[index + channel] = static_cast<std::uint8_t>(~image.pixels[index + channel]);
    }
  }
  return image;
}
