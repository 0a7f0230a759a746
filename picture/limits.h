#pragma once

#include <cstdint>

// What a picture file may make the program allocate. Every size a file claims
// is checked against these in 64-bit arithmetic before any memory is taken.
namespace picture_limits {

// The longest side of a picture. Far beyond any camera or scanner, and small
// enough that a row's byte offsets stay well inside 32 bits at every depth.
inline constexpr std::uint64_t kMaxDimension = std::uint64_t{1} << 20;

// The pixel rows of one picture: 1.5 GiB. A 20000 x 15000 picture at 32 bits
// (1.2 GB) fits; a load holds two copies (working and initial slot) and an
// effect a third (the snapshot), which a desktop with 8 GB still carries.
inline constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{3} << 29;
// Every byte offset into a picture's rows then fits a signed 32-bit number,
// and a whole BMP file's size its 32-bit size field.
static_assert(kMaxPixelBytes < (std::uint64_t{1} << 31));

// The pixels of one picture: 300 million, those of a 20000 x 15000 picture.
// Effects take time per pixel while the window waits, and the byte limit
// alone lets a 66-byte file claim 12.9 billion 1-bit pixels. Measured with
// the effect benchmarks, scatter takes up to 11 ns a pixel (at 16 and 1
// bits), 4 to 5 s at this limit; lines on two-colour noise 31 ns, 9 s, and
// with strokes too long to end early 80 ns, 20 s.
inline constexpr std::uint64_t kMaxPixels = 300'000'000;

// A file that is read whole: run-length-encoded bitmaps, icons, metafiles.
inline constexpr std::uint64_t kMaxWholeFileBytes = kMaxPixelBytes;

// Colour-table entries a bitmap may keep. Only 256 can be indexed; files
// with a few hundred exist, and nothing real comes near this.
inline constexpr std::uint64_t kMaxColorTableEntries = std::uint64_t{1} << 16;

// An image inside a metafile or an icon file, decoded for drawing: 32
// million pixels, 128 MiB as RGBA. Run-length data can claim far more than
// its few bytes hold, so the claim is checked before anything is decoded.
inline constexpr std::uint64_t kMaxEmbeddedImagePixels = std::uint64_t{1} << 25;

// Whether a picture of this size may be held at this depth, its rows padded
// to 4 bytes as a bitmap holds them. Every picture a slot can hold passes
// this, so the working view, whose size a new blank bitmap takes, does too.
constexpr bool fitsPictureLimits(std::uint64_t width, std::uint64_t height, int bitsPerPixel) {
  if (width > kMaxDimension || height > kMaxDimension) return false;
  if (width * height > kMaxPixels) return false;
  const std::uint64_t rowBytes = (width * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
  return rowBytes * height <= kMaxPixelBytes;
}

// What one playback of a metafile may make the player hold or the painter
// do. Far above what real drawings use, low enough that a hostile file cannot
// exhaust memory or keep the painter working for minutes. A record that
// would pass a cap is left out, or drawn at the cap; playback goes on.

// Slots of the object table: as many as a Windows metafile's 16-bit object
// numbers can name.
inline constexpr std::uint64_t kMaxMetafileObjects = std::uint64_t{1} << 16;
// States saved and not yet restored; further saves are ignored.
inline constexpr std::uint64_t kMaxSavedStates = 1024;
// Steps the clipping area is made of. The painter combines them, row by
// row, each time the area changes.
inline constexpr std::uint64_t kMaxClipSteps = 16;
// Spans of whole pixels a clipping area may be made of, at the most its
// steps' edges allow, counted before it is made: 4 million, 32 MiB for each
// of the three areas held while a step is combined in, and 64 MiB as the
// rectangles Qt is handed.
inline constexpr std::uint64_t kMaxClipSpans = std::uint64_t{1} << 22;
// Device pixels from the picture's origin; a figure with a point farther out
// is not drawn at all.
inline constexpr double kMaxDeviceCoordinate = 1 << 22;
// Pen widths and font heights, in device pixels: more covers any picture the
// view can show.
inline constexpr double kMaxPenWidth = 1 << 14;
inline constexpr double kMaxFontHeight = 1 << 14;
// How far a mitred corner may reach, in pen widths.
inline constexpr double kMaxMiterLimit = 1000;
// Pixels decoded from the metafile's bitmaps, whether drawn or kept in
// pattern brushes: 64 million, 256 MiB as RGBA. Each bitmap also pays one
// pixel for every entry of the lookup tables its format makes, which costs
// about as much: 65,536 for a bitmap of 16 bits a pixel, whatever its size.
inline constexpr std::uint64_t kMaxImagePixelsPerPlayback = std::uint64_t{1} << 26;

// The drawing work a metafile may ask for, counted before it is drawn
// (picture/metafile/drawing_work.h), in about nanoseconds of the window's
// painter on this project's reference machine (two cores, CPU time). Each
// weight was measured with bench/metafile_bench.cpp, drawing at its own size the figures
// that cost the most for their file size: a frame of nothing, a polyline of
// long random segments, large filled rectangles, long text in a huge font,
// clip paths of random curves combined in each mode, polygons and
// polypolygons of random points, images, records that draw nothing. The
// benchmark reports the work counted beside the time, so each shows its fit.
namespace metafile_work {
// A few seconds: the longest a picture may make the window wait.
inline constexpr double kBudget = 3e9;
// Each pixel of the frame: filled and drawn on (13 ns), then made a bitmap
// and, by the batch tool's --render, written. A frame alone may so have up
// to 75 million pixels.
inline constexpr double kFramePixel = 40;
// Each byte of the file: walking records that may draw nothing (0.3 ns a
// byte), with room to spare.
inline constexpr double kRecordByte = 2;
// Each point of a figure or clipping area: read, mapped and handed over by
// the player, then drawn (270 ns a point of a long polyline).
inline constexpr double kPoint = 300;
// Each pixel along a stroke, times the pen's width: lines are drawn smooth.
// A polyline of long random segments takes 20 to 40 ns a pixel of CPU time
// here, depending on what else the machine runs (32 at a load of four
// builds on two cores).
inline constexpr double kStrokedPixel = 35;
// Each pixel a filled figure, text or image may cover (0.1 ns for a solid
// rectangle; patterns and smooth edges cost more).
inline constexpr double kPaintedPixel = 2;
// Each cell an antialiased fill keeps (a pixel its outline passes, counted
// across and down), and each edge, times the bands of rows the rasterizer
// cuts the figure into. Its pool holds some 256 cells; a figure that passes
// more is cut into bands, each of which walks every edge and cell again,
// down to a band a row. So a figure whose edges cross each other and most
// rows costs its cells times its rows: over 1000 pixels, a polygon of 1000
// random points takes 1.4 s (2.0 ns a unit), of 1400 points 3.0 s (3.1 ns),
// of 4000 points 7.3 s (2.7 ns); a polypolygon of 300 random triangles
// 1.0 s (1.7 ns), of 450 triangles 2.7 s (2.9 ns). A pen wider than a pixel
// fills its outline the same way: 500 random segments 3 pixels wide take
// 1.05 s for 2.3 G. Many short edges share their cells and cost far less
// than counted.
inline constexpr double kRasterCell = 3.5;
inline constexpr double kRasterBandCells = 256;
// A clipping area other than rectangles is made as whole pixels of the
// device (picture/metafile/pixel_region.h) once something is drawn under
// it. Each point of its steps, copied each time the area changes.
inline constexpr double kClipCopyPoint = 2;
// Each edge the steps are cut into, sorted by row.
inline constexpr double kClipEdge = 50;
// Each row an edge crosses: found and sorted among the row's crossings, the
// most of the work (40 to 47 ns on clip paths of random curves, whatever
// the mode: 2 paths of 300 curves take 9 to 15 ms, 16 of 1000 curves 0.39 s).
inline constexpr double kClipCrossing = 45;
// Each row of the frame, for each step.
inline constexpr double kClipRow = 5;
// Each span the area may hold after each step is combined in, row by row.
inline constexpr double kClipSpan = 2;
// Each drawing under such an area is made on a copy of the pixels around it,
// and those inside the area are copied back: a painter begun for it (about
// 2 us: 20,000 small rectangles under a clip of random curves, each filled
// and outlined, take 0.09 s), and each pixel around it (full-frame
// rectangles take 2.4 ns a pixel, their fill included).
inline constexpr double kClippedDrawing = 4000;
inline constexpr double kClippedPixel = 2;
// Each character shaped.
inline constexpr double kGlyph = 200;
// Each pixel of an image handed to the painter.
inline constexpr double kImagePixel = 5;
}  // namespace metafile_work

}  // namespace picture_limits
