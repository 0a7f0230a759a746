#pragma once

#include <cstdint>
#include <optional>

#include "picture/bitmap.h"
#include "picture/dib_reader.h"
#include "picture/metafile/figures.h"
#include "picture/metafile/metafile_canvas.h"

// Raster operations as a playback draws them: the mixes of pens and brushes
// with what lies below, and blits, with or without a bitmap, and where a
// blit's source lands.

// A bitmap drawn onto a rectangle, or a raster operation without a bitmap.
struct BitmapOutput {
  PointF destination;  // logical
  double destinationWidth = 0;
  double destinationHeight = 0;
  // In the bitmap's pixels. StretchDIBits counts the source's y from the
  // bottom row of a bottom-up bitmap; the blit records from the top.
  double sourceX = 0;
  double sourceY = 0;
  double sourceWidth = 0;
  double sourceHeight = 0;
  bool sourceYFromBottom = false;
  std::uint32_t rasterOperation = 0x00CC0020;  // SRCCOPY
  std::optional<TBitmap> bitmap;
  AlphaUse alpha = AlphaUse::Opaque;
  double opacity = 1;
  std::optional<TColor> transparentColor;
};

// Binary raster operations (SetROP2): how a pen's or a brush's colour meets
// what lies below. Black, white and the inverted colour come out as plain
// colours; the mixes that read what lies below draw as copies.
TColor mixedColor(std::uint32_t mix, TColor color);
// R2_NOP, which leaves everything as it is.
bool mixDrawsNothing(std::uint32_t mix);

// What a blit without a bitmap fills its rectangle with, as its ternary
// raster operation says: black, white or the brush (nothing when there is
// no brush to fill with). Operations that read the destination are not
// drawn.
std::optional<FillStyle> plainBlitFill(std::uint32_t rasterOperation,
                                       const std::optional<FillStyle>& brush);

// How a blit's source meets the destination: SRCPAINT ors, SRCAND ands,
// SRCINVERT xors, NOTSRCCOPY copies the inverted source; the rest copy.
struct SourceBlend {
  ImageBlend blend = ImageBlend::Copy;
  bool invertsSource = false;
};
SourceBlend sourceBlend(std::uint32_t rasterOperation);

// Where the part of the source that lies inside the bitmap lands on the
// destination, in device pixels; a negative source extent mirrors the source.
// Nothing when no part of it lies inside. The output holds a bitmap.
std::optional<ImagePlacement> placeSource(const BitmapOutput& output, const BoxFrame& destination);

// The bitmap's pixels as the blit draws them: clear where they have the
// transparent colour, then inverted when asked.
RgbaImage sourceImage(const BitmapOutput& output, bool inverted);
