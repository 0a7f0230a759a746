/*
 * Walks the records of an enhanced metafile in file order and turns the known types into calls on
 * one DeviceContext, which keeps the drawing state from record to record and draws on the canvas.
 * The header is read first, because its frame and device sizes fix the transform that the context
 * is built with. Small readers then parse each record's fields through a ByteReader limited to
 * that record; a ShortRead costs that record alone. A second walk adds up figure sizes from the
 * records' counts without building points, and must stop at the same records as the first.
 */
#include "picture/metafile/emf_player.h"

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/dib_reader.h"
#include "picture/metafile/device_context.h"
#include "picture/metafile/text_encoding.h"
#include "picture/short_read.h"

namespace {

// Record types.
enum : std::uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kEof = 14,
  kSetPixelV = 15,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kOffsetClipRgn = 26,
  kMoveToEx = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kAngleArc = 41,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kCreatePalette = 49,
  kLineTo = 54,
  kArcTo = 55,
  kPolyDraw = 56,
  kSetArcDirection = 57,
  kSetMiterLimit = 58,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kFillRgn = 71,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  // The 16-bit figure types start here. recordPathSize tells the two point widths apart by
  // comparing with this value, so the 32-bit figure types must stay below it and the 16-bit ones
  // at or above it.
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94,
  kExtCreatePen = 95,
  kCreateColorSpace = 99,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
  kCreateColorSpaceW = 122,
};

constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::size_t kBoundsSize = 16;
constexpr std::uint32_t kDibPaletteColors = 1;
constexpr std::uint32_t kEtoOpaque = 0x0002;
constexpr std::uint32_t kEtoPdy = 0x2000;
constexpr std::uint32_t kAcSourceAlpha = 0x01;
// SRCCOPY, a plain copy of the source. It stands in for the operation field where alpha and
// transparent blits use that field for something else.
constexpr std::uint32_t kSourceCopy = 0x00CC0020;

// A record's own bytes (its type and size included, as its offsets count
// from there) and a reader over its fields after them.
struct Record {
  std::span<const std::uint8_t> bytes;
  ByteReader fields;

  // A block that an offset and a size inside the record point to; nothing
  // when it would leave the record.
  std::optional<std::span<const std::uint8_t>> block(std::uint32_t offset,
                                                     std::uint32_t size) const {
    // The offset is tested first so that the subtraction cannot wrap, and the two 32-bit values
    // are never added, which could. In a record of 100 bytes, offset 96 with size 8 fails because
    // 8 is more than the 4 bytes left. An offset of exactly 100 with size 0 gives an empty block.
    if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    return bytes.subspan(offset, size);
  }
};

// Each read moves the reader on, so x has to be taken before y. A double holds any 32-bit integer
// exactly.
PointF point32(ByteReader& fields) {
  const double x = fields.i32();
  return {x, static_cast<double>(fields.i32())};
}
PointF point16(ByteReader& fields) {
  const double x = fields.i16();
  return {x, static_cast<double>(fields.i16())};
}
Box box32(ByteReader& fields) {
  const double left = fields.i32();
  const double top = fields.i32();
  const double right = fields.i32();
  return {left, top, right, static_cast<double>(fields.i32())};
}
// Takes the 32 bits as an IEEE single, so 0x3F800000 becomes 1.0. No range check happens here: NaN
// and infinities pass through to the caller.
double float32(ByteReader& fields) { return std::bit_cast<float>(fields.u32()); }

// Reads 24 bytes in XFORM's order, the four matrix terms and then the offsets. The reads are
// separate statements because their order is the file's layout.
Transform transformFrom(ByteReader& fields) {
  Transform transform;
  transform.m11 = float32(fields);
  transform.m12 = float32(fields);
  transform.m21 = float32(fields);
  transform.m22 = float32(fields);
  transform.dx = float32(fields);
  transform.dy = float32(fields);
  return transform;
}

// `count` points of 4 or 8 bytes each, checked against what the record
// holds before anything is allocated.
std::vector<PointF> points(ByteReader& fields, std::uint64_t count, bool wide) {
  // The count is 64 bits wide so that the product cannot wrap. In 32 bits, 0x20000000 points of 8
  // bytes would come to 0 and pass the test, and the reserve below would then ask for gigabytes.
  if (count * (wide ? 8 : 4) > fields.remaining()) throw ShortRead();
  std::vector<PointF> read;
  read.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t index = 0; index < count; ++index)
    read.push_back(wide ? point32(fields) : point16(fields));
  return read;
}

// Bounds, point count, points.
std::vector<PointF> pointList(ByteReader& fields, bool wide) {
  // The bounds that the writer recorded are not used: what is drawn follows from the points alone.
  fields.skip(kBoundsSize);
  const std::uint32_t count = fields.u32();
  return points(fields, count, wide);
}

// Bounds, figure count, point count, the figures' counts, the points. The
// counts must add up to the points given.
void polyPoly(ByteReader& fields, bool wide, bool polygons, DeviceContext& context) {
  fields.skip(kBoundsSize);
  const std::uint32_t figures = fields.u32();
  const std::uint32_t total = fields.u32();
  // Tested before the vector is sized, so a false figure count cannot force a large allocation.
  // Returning drops the record just as a ShortRead would.
  if (std::uint64_t{figures} * 4 > fields.remaining()) return;
  std::vector<std::uint32_t> counts(figures);
  // Summed in 64 bits: two counts of 0x80000000 give 0x100000000 here, where 32 bits would give 0
  // and match a total of 0.
  std::uint64_t sum = 0;
  for (std::uint32_t& count : counts) {
    count = fields.u32();
    sum += count;
  }
  // DeviceContext::polyPoly splits the points by these counts and leaves it to its caller to check
  // that they do not run past the end.
  if (sum != total) return;
  // The reader now stands just behind the counts, where the points begin.
  context.polyPoly(points(fields, total, wide), counts, polygons);
}

void polyDraw(ByteReader& fields, bool wide, DeviceContext& context) {
  fields.skip(kBoundsSize);
  const std::uint32_t count = fields.u32();
  const std::vector<PointF> all = points(fields, count, wide);
  // One type byte for each point, stored after the whole list of points, so the points have to be
  // read first.
  const auto types = fields.take(count);
  context.polyDraw(all, types);
}

// RGNDATA: a 32-byte header whose third field counts the rectangles, then
// the rectangles.
std::vector<Box> regionRectangles(ByteReader& fields, std::uint32_t dataSize) {
  if (dataSize > fields.remaining()) throw ShortRead();
  // A reader of its own keeps the rectangles within the region's data, even when the record goes
  // on after it.
  ByteReader region(fields.take(dataSize));
  region.skip(8);
  const std::uint32_t count = region.u32();
  region.skip(20);
  // Rectangles take 16 bytes each. With a dataSize of 64, 32 bytes follow the region's header, so
  // a count of 2 fits and a count of 3 gives an empty list.
  if (std::uint64_t{count} * 16 > region.remaining()) return {};
  std::vector<Box> boxes;
  boxes.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) boxes.push_back(box32(region));
  return boxes;
}

// Gives nothing when the record has no bitmap header, when its colours are palette indexes, when
// either block leaves the record, or when the read itself gives nothing. Decoding goes through the
// context's ImageBudget, so the bitmaps of one playback, pattern brushes included, draw on the
// same allowance.
std::optional<TBitmap> recordBitmap(const Record& record, std::uint32_t usage,
                                    std::uint32_t infoOffset, std::uint32_t infoSize,
                                    std::uint32_t bitsOffset, std::uint32_t bitsSize,
                                    DeviceContext& context) {
  // Colour tables of palette indexes need the playing device's palette.
  if (usage == kDibPaletteColors || infoSize == 0) return std::nullopt;
  const auto info = record.block(infoOffset, infoSize);
  const auto bits = record.block(bitsOffset, bitsSize);
  if (!info || !bits) return std::nullopt;
  return context.images().read(*info, *bits);
}

// BITBLT, STRETCHBLT, ALPHABLEND and TRANSPARENTBLT share their layout; the
// last three add the source's size.
void blit(Record& record, std::uint32_t type, DeviceContext& context) {
  ByteReader& fields = record.fields;
  fields.skip(kBoundsSize);
  BitmapOutput output;
  output.destination = point32(fields);
  output.destinationWidth = fields.i32();
  output.destinationHeight = fields.i32();
  // What this field means depends on the type: a raster operation for BITBLT and STRETCHBLT, the
  // packed blend settings for ALPHABLEND, and the colour to leave out for TRANSPARENTBLT. It is
  // sorted out below, once the shared fields are read.
  const std::uint32_t operation = fields.u32();
  output.sourceX = fields.i32();
  output.sourceY = fields.i32();
  fields.skip(24 + 4);  // the source's world transform, its background colour
  const std::uint32_t usage = fields.u32();
  const std::uint32_t infoOffset = fields.u32();
  const std::uint32_t infoSize = fields.u32();
  const std::uint32_t bitsOffset = fields.u32();
  const std::uint32_t bitsSize = fields.u32();
  // BITBLT does not scale, so its source is as large as its destination. The other types store the
  // source's size behind the shared fields, so it can only be read at this point.
  if (type == kBitBlt) {
    output.sourceWidth = output.destinationWidth;
    output.sourceHeight = output.destinationHeight;
  } else {
    output.sourceWidth = fields.i32();
    output.sourceHeight = fields.i32();
  }
  output.rasterOperation = operation;
  if (type == kAlphaBlend) {
    // BLENDFUNCTION: operation, flags, constant alpha, alpha format.
    output.rasterOperation = kSourceCopy;
    // The constant alpha is the third byte and the alpha format the fourth. An operation of
    // 0x01800000 gives 0x80, an opacity of 128 / 255 or about 0.5, and a format of 1, so the
    // pixels' own alpha is used as premultiplied.
    output.opacity = ((operation >> 16) & 0xFF) / 255.0;
    output.alpha =
        ((operation >> 24) & kAcSourceAlpha) != 0 ? AlphaUse::Premultiplied : AlphaUse::Opaque;
  } else if (type == kTransparentBlt) {
    output.rasterOperation = kSourceCopy;
    output.transparentColor = colorFromRef(operation);
  }
  // A record without a bitmap is still passed on, since some raster operations only need the brush
  // or the destination. One that names a bitmap which cannot be read is dropped, so that the
  // context does not take it for a blit without a source.
  if (infoSize != 0) {
    output.bitmap =
        recordBitmap(record, usage, infoOffset, infoSize, bitsOffset, bitsSize, context);
    if (!output.bitmap) return;
  }
  context.bitmap(output);
}

// Reads STRETCHDIBITS and, with `toDevice`, SETDIBITSTODEVICE. Their fields agree up to and
// including the colour usage; after that only STRETCHDIBITS has a raster operation and a
// destination size, so the other keeps BitmapOutput's default operation.
void stretchDibits(Record& record, bool toDevice, DeviceContext& context) {
  ByteReader& fields = record.fields;
  fields.skip(kBoundsSize);
  BitmapOutput output;
  output.destination = point32(fields);
  output.sourceX = fields.i32();
  output.sourceY = fields.i32();
  output.sourceWidth = fields.i32();
  output.sourceHeight = fields.i32();
  const std::uint32_t infoOffset = fields.u32();
  const std::uint32_t infoSize = fields.u32();
  const std::uint32_t bitsOffset = fields.u32();
  const std::uint32_t bitsSize = fields.u32();
  const std::uint32_t usage = fields.u32();
  if (toDevice) {
    // SetDIBitsToDevice draws pixel for pixel.
    output.destinationWidth = output.sourceWidth;
    output.destinationHeight = output.sourceHeight;
  } else {
    output.rasterOperation = fields.u32();
    output.destinationWidth = fields.i32();
    output.destinationHeight = fields.i32();
  }
  // These records count the source's y up from the bitmap's bottom row. The blits above count it
  // from the top and leave the flag at its default.
  output.sourceYFromBottom = true;
  // As in blit, having no bitmap at all is passed on, while one that cannot be read drops the
  // record.
  if (infoSize != 0) {
    output.bitmap =
        recordBitmap(record, usage, infoOffset, infoSize, bitsOffset, bitsSize, context);
    if (!output.bitmap) return;
  }
  context.bitmap(output);
}

void extTextOut(Record& record, bool wide, DeviceContext& context) {
  ByteReader& fields = record.fields;
  fields.skip(kBoundsSize + 12);  // bounds, graphics mode, x and y scale
  TextOutput output;
  output.reference = point32(fields);
  // This counts characters, not bytes; the offsets around it count from the start of the record,
  // like those of bitmaps.
  const std::uint32_t count = fields.u32();
  const std::uint32_t textOffset = fields.u32();
  const std::uint32_t options = fields.u32();
  const Box rectangle = box32(fields);
  const std::uint32_t advancesOffset = fields.u32();
  // The rectangle is always present in the record but counts as a background only with the opaque
  // option, and only when it has an area.
  if ((options & kEtoOpaque) != 0 && rectangle.right > rectangle.left &&
      rectangle.bottom > rectangle.top)
    output.opaqueBox = rectangle;
  const std::uint64_t textBytes = std::uint64_t{count} * (wide ? 2 : 1);
  // Has to come before the cast to 32 bits below: 0x80000000 wide characters are 0x100000000
  // bytes, which the cast would turn into 0.
  if (textBytes > record.bytes.size()) return;
  const auto text = record.block(textOffset, static_cast<std::uint32_t>(textBytes));
  if (!text) return;
  if (wide) {
    output.text.reserve(count);
    // Puts each UTF-16 unit together from its low and high byte, so neither the text's alignment
    // nor the machine's byte order matters: the bytes AC 20 become 0x20AC, the euro sign.
    for (std::size_t at = 0; at + 1 < text->size(); at += 2)
      output.text.push_back(static_cast<char16_t>((*text)[at] | (*text)[at + 1] << 8));
  } else {
    // Byte text is read in the charset of the font selected at this moment, so the result depends
    // on the select records played before.
    output.text = decodeAnsiText(*text, context.fontCharset());
  }
  // The advances, one per character, or an x and a y per character.
  const std::uint64_t stride = (options & kEtoPdy) != 0 ? 8 : 4;
  // Text is still drawn when its advances are absent or leave the record: the list then stays
  // empty. The product is computed in 64 bits because `stride` is, and is compared before it is
  // cast, as with the text above.
  if (advancesOffset != 0 && count * stride <= record.bytes.size()) {
    if (const auto advances =
            record.block(advancesOffset, static_cast<std::uint32_t>(count * stride))) {
      ByteReader read(*advances);
      output.advances.reserve(count);
      for (std::uint32_t index = 0; index < count; ++index) {
        output.advances.push_back(read.i32());
        // Only the x advance is kept. With pairs, three characters take 24 bytes, and this steps
        // over the y of each.
        if (stride == 8) read.skip(4);
      }
    }
  }
  // Also reached with a count of 0, so a record that only carries an opaque box still gets to the
  // context.
  context.text(output);
}

// Reads a LOGFONTW field by field in its stored order; the skipped fields still have to be stepped
// over, or every later one would be read from the wrong place.
void extCreateFont(ByteReader& fields, DeviceContext& context) {
  const std::uint32_t index = fields.u32();
  LogicalFont font;
  font.height = fields.i32();
  fields.skip(4);  // width: the face's own
  font.escapement = fields.i32();
  fields.skip(4);  // orientation of each character: drawn along the escapement
  font.weight = fields.i32();
  font.italic = fields.u8() != 0;
  font.underline = fields.u8() != 0;
  font.strikeOut = fields.u8() != 0;
  font.charset = fields.u8();
  fields.skip(3);  // output and clipping precision, quality
  font.family = familyFromPitchAndFamily(fields.u8());
  std::u16string face;
  // The name ends at a zero, after 32 units, or where the record does. Testing what remains lets a
  // record that is cut off inside the name still define its font instead of being dropped as too
  // short.
  for (int at = 0; at < 32 && fields.remaining() >= 2; ++at) {
    const char16_t unit = fields.u16();
    if (unit == 0) break;
    face.push_back(unit);
  }
  font.face = utf8FromUtf16(face);
  // Stored only once everything has been read, so a ShortRead above leaves the object table as it
  // was.
  context.objects().store(index, font);
}

void extCreatePen(Record& record, DeviceContext& context) {
  ByteReader& fields = record.fields;
  const std::uint32_t index = fields.u32();
  fields.skip(16);  // a pattern bitmap for the pen's brush: drawn in its colour
  const std::uint32_t style = fields.u32();
  const std::uint32_t width = fields.u32();
  const std::uint32_t brushStyle = fields.u32();
  const TColor color = colorFromRef(fields.u32());
  // The last argument tells the extended pen record from the plain one, which passes false and has
  // a signed width.
  LogicalPen pen = penFromRecord(style, width, color, true);
  // A pen made with a null brush leaves no mark, whatever line style it asks for.
  if (brushStyle == 1) pen.style = LogicalPen::Style::Null;  // BS_NULL
  context.objects().store(index, pen);
}

void createPatternBrush(Record& record, DeviceContext& context) {
  ByteReader& fields = record.fields;
  const std::uint32_t index = fields.u32();
  const std::uint32_t usage = fields.u32();
  const std::uint32_t infoOffset = fields.u32();
  const std::uint32_t infoSize = fields.u32();
  const std::uint32_t bitsOffset = fields.u32();
  const std::uint32_t bitsSize = fields.u32();
  LogicalBrush brush;
  brush.style = LogicalBrush::Style::Pattern;
  if (const auto bitmap =
          recordBitmap(record, usage, infoOffset, infoSize, bitsOffset, bitsSize, context))
    brush.pattern = std::make_shared<const RgbaImage>(rgbaFromBitmap(*bitmap, AlphaUse::Opaque));
  // The brush is stored even when its bitmap could not be read; its pattern then stays unset. The
  // index still names a pattern brush, so later select and delete records find an object there.
  context.objects().store(index, brush);
}

// Newer writers store the miter limit as a float, older ones as an integer.
double miterLimit(std::uint32_t value) {
  // Nobody writes a float this small: bit patterns from 1 to 1000 are below 1e-41, so such a value
  // must be an integer. A limit of ten arrives either as 10 or as 0x41200000, which is far above
  // 1000 and is read as 10.0f.
  if (value <= 1000) return value;
  return std::bit_cast<float>(value);
}

// Carries out one record. Fields are read before the context call that uses them, so a record that
// proves too short throws before it changes any state.
void play(Record& record, std::uint32_t type, DeviceContext& context) {
  ByteReader& fields = record.fields;
  // Refers to the mapping inside the context's current state, so what the mapping records change
  // here is covered by the save and restore records.
  Mapping& mapping = context.mapping();
  switch (type) {
    case kPolyBezier:
    case kPolyBezier16:
      context.polyBezier(pointList(fields, type == kPolyBezier));
      return;
    case kPolygon:
    case kPolygon16:
      context.polygon(pointList(fields, type == kPolygon));
      return;
    case kPolyline:
    case kPolyline16:
      context.polyline(pointList(fields, type == kPolyline));
      return;
    case kPolyBezierTo:
    case kPolyBezierTo16:
      context.polyBezierTo(pointList(fields, type == kPolyBezierTo));
      return;
    case kPolylineTo:
    case kPolylineTo16:
      context.polylineTo(pointList(fields, type == kPolylineTo));
      return;
    case kPolyPolyline:
    case kPolyPolyline16:
      polyPoly(fields, type == kPolyPolyline, false, context);
      return;
    case kPolyPolygon:
    case kPolyPolygon16:
      polyPoly(fields, type == kPolyPolygon, true, context);
      return;
    case kPolyDraw:
    case kPolyDraw16:
      polyDraw(fields, type == kPolyDraw, context);
      return;
    case kSetWindowExtEx: {
      const PointF extent = point32(fields);
      mapping.setWindowExtent(extent.x, extent.y);
      return;
    }
    case kSetWindowOrgEx:
      mapping.setWindowOrigin(point32(fields));
      return;
    case kSetViewportExtEx: {
      const PointF extent = point32(fields);
      mapping.setViewportExtent(extent.x, extent.y);
      return;
    }
    case kSetViewportOrgEx:
      mapping.setViewportOrigin(point32(fields));
      return;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx: {
      // Numerators and denominators are read as doubles so that a ratio such as 1 to 3 is not cut
      // to a whole number.
      const double xNum = fields.i32();
      const double xDenom = fields.i32();
      const double yNum = fields.i32();
      const double yDenom = fields.i32();
      if (type == kScaleViewportExtEx) {
        mapping.scaleViewportExtent(xNum, xDenom, yNum, yDenom);
      } else {
        mapping.scaleWindowExtent(xNum, xDenom, yNum, yDenom);
      }
      return;
    }
    case kSetMapMode:
      mapping.setMode(fields.u32());
      return;
    case kSetWorldTransform:
      mapping.setWorld(transformFrom(fields));
      return;
    case kModifyWorldTransform: {
      // Read in a statement of its own: C++ does not fix the order in which arguments are
      // evaluated, and the mode stands behind the matrix in the record. The pixel, arc and pen
      // cases keep to the same rule.
      const Transform transform = transformFrom(fields);
      mapping.modifyWorld(transform, fields.u32());
      return;
    }
    case kSetPixelV: {
      const PointF point = point32(fields);
      context.setPixel(point, colorFromRef(fields.u32()));
      return;
    }
    case kSetBkMode:
      context.setBackgroundMode(fields.u32());
      return;
    case kSetPolyFillMode:
      context.setPolyFillMode(fields.u32());
      return;
    case kSetRop2:
      context.setRop2(fields.u32());
      return;
    case kSetTextAlign:
      context.setTextAlign(fields.u32());
      return;
    case kSetTextColor:
      context.setTextColor(colorFromRef(fields.u32()));
      return;
    case kSetBkColor:
      context.setBackgroundColor(colorFromRef(fields.u32()));
      return;
    case kSetArcDirection:
      context.setArcDirection(fields.u32());
      return;
    case kSetMiterLimit:
      context.setMiterLimit(miterLimit(fields.u32()));
      return;
    case kOffsetClipRgn: {
      const PointF offset = point32(fields);
      context.offsetClip(offset.x, offset.y);
      return;
    }
    case kMoveToEx:
      context.moveTo(point32(fields));
      return;
    case kLineTo:
      context.lineTo(point32(fields));
      return;
    case kExcludeClipRect:
      context.excludeClipRect(box32(fields));
      return;
    case kIntersectClipRect:
      context.intersectClipRect(box32(fields));
      return;
    case kSaveDc:
      context.save();
      return;
    case kRestoreDc:
      context.restore(fields.i32());
      return;
    case kSelectObject:
      context.selectObject(fields.u32());
      return;
    case kDeleteObject:
      // The context's state holds a copy of what was selected, so removing an object that is in
      // use does not change the drawing that follows.
      context.objects().remove(fields.u32());
      return;
    case kCreatePen: {
      const std::uint32_t index = fields.u32();
      const std::uint32_t style = fields.u32();
      const double width = fields.i32();
      // The width is stored as a point, of which only the x counts; this steps over the y.
      fields.skip(4);
      const TColor color = colorFromRef(fields.u32());
      context.objects().store(index, penFromRecord(style, width, color, false));
      return;
    }
    case kCreateBrushIndirect: {
      const std::uint32_t index = fields.u32();
      const std::uint32_t style = fields.u32();
      const TColor color = colorFromRef(fields.u32());
      context.objects().store(index, brushFromRecord(style, color, fields.u32()));
      return;
    }
    case kExtCreatePen:
      extCreatePen(record, context);
      return;
    case kExtCreateFontIndirectW:
      extCreateFont(fields, context);
      return;
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt:
      createPatternBrush(record, context);
      return;
    case kCreatePalette:
    case kCreateColorSpace:
    case kCreateColorSpaceW:
      // Nothing is drawn with these, but they take an index in the same table as pens, brushes and
      // fonts. The empty entry records that the index belongs to an object of no use here.
      context.objects().store(fields.u32(), std::monostate{});
      return;
    case kAngleArc: {
      const PointF center = point32(fields);
      const double radius = fields.u32();
      const double start = float32(fields);
      // The start angle is read beforehand, since it precedes the sweep in the record; only one
      // read is left inside the call.
      context.angleArc(center, radius, start, float32(fields));
      return;
    }
    case kEllipse:
      context.ellipse(box32(fields));
      return;
    case kRectangle:
      context.rectangle(box32(fields));
      return;
    case kRoundRect: {
      const Box box = box32(fields);
      // Not a position but the width and height of the ellipse that rounds the corners, stored as
      // two 32-bit integers like a point.
      const PointF corner = point32(fields);
      context.roundRect(box, corner.x, corner.y);
      return;
    }
    case kArc:
    case kArcTo:
    case kChord:
    case kPie: {
      // The four arc types share one layout, a box and then two points, and differ only in how the
      // context joins the ends.
      const Box box = box32(fields);
      const PointF start = point32(fields);
      const PointF end = point32(fields);
      if (type == kArc) context.arc(box, start, end);
      if (type == kArcTo) context.arcTo(box, start, end);
      if (type == kChord) context.chord(box, start, end);
      if (type == kPie) context.pie(box, start, end);
      return;
    }
    case kBeginPath:
      // From here to the end of the path, the context adds figures to its path instead of drawing
      // them. The fill, stroke and clip path records then work on what was gathered.
      context.beginPath();
      return;
    case kEndPath:
      context.endPath();
      return;
    case kCloseFigure:
      context.closeFigure();
      return;
    case kFillPath:
      context.fillPath();
      return;
    case kStrokeAndFillPath:
      context.strokeAndFillPath();
      return;
    case kStrokePath:
      context.strokePath();
      return;
    case kSelectClipPath:
      context.selectClipPath(fields.u32());
      return;
    case kAbortPath:
      context.abortPath();
      return;
    case kFillRgn: {
      fields.skip(kBoundsSize);
      const std::uint32_t dataSize = fields.u32();
      const std::uint32_t brush = fields.u32();
      // The brush index sits between the data size and the region, so both are read before the
      // rectangles are.
      context.fillRegion(regionRectangles(fields, dataSize), brush);
      return;
    }
    case kPaintRgn: {
      fields.skip(kBoundsSize);
      const std::uint32_t dataSize = fields.u32();
      // This record names no brush, and passing none makes the context use the selected one.
      context.fillRegion(regionRectangles(fields, dataSize), std::nullopt);
      return;
    }
    case kExtSelectClipRgn: {
      // Unlike the two region records above, this one has no bounds to step over.
      const std::uint32_t dataSize = fields.u32();
      const std::uint32_t mode = fields.u32();
      // A size of 0 is valid and means no region, which in copy mode clears the clip. It must not
      // go to regionRectangles, which would look for a 32-byte header in it.
      context.selectClipRectangles(
          dataSize == 0 ? std::vector<Box>{} : regionRectangles(fields, dataSize), mode);
      return;
    }
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend:
    case kTransparentBlt:
      blit(record, type, context);
      return;
    case kSetDiBitsToDevice:
      stretchDibits(record, true, context);
      return;
    case kStretchDiBits:
      stretchDibits(record, false, context);
      return;
    case kExtTextOutA:
    case kExtTextOutW:
      extTextOut(record, type == kExtTextOutW, context);
      return;
    default:
      return;  // not drawn: comments, palettes, colour management, ...
  }
}

// How the reference device's pixels map onto the picture: the header's
// frame (0.01 mm) fills it, measured in the reference device's pixels by
// its size in pixels and millimetres (or micrometres, when given).
struct Placement {
  Transform playback;
  DeviceResolution resolution;
};

// Reads the header by its fixed offsets: bounds at byte 8, frame at 24, the device's size in
// pixels at 72 and in millimetres at 80. The caller makes sure that the 88 bytes read without a
// check are there.
Placement placement(std::span<const std::uint8_t> bytes, int width, int height) {
  ByteReader header(bytes);
  header.skip(4);
  const std::uint32_t headerSize = header.u32();
  const Box bounds = box32(header);
  const Box frame = box32(header);
  header.skip(32);  // signature ... palette entries
  const double devicePixelsX = header.i32();
  const double devicePixelsY = header.i32();
  double millimetersX = header.i32();
  double millimetersY = header.i32();
  // The micrometres fill bytes 100 to 107. Both tests are needed: a shorter header has the next
  // record in that place, and a header that claims the length may be cut off.
  if (headerSize >= 108 && bytes.size() >= 108) {
    header.skip(12);  // pixel format, OpenGL
    const double micrometersX = header.i32();
    const double micrometersY = header.i32();
    // Used only when both are positive; otherwise the rounded millimetres stay in use.
    if (micrometersX > 0 && micrometersY > 0) {
      millimetersX = micrometersX / 1000;
      millimetersY = micrometersY / 1000;
    }
  }
  Placement result;
  // Unless all four are positive, the default resolution stays, which also keeps zero out of the
  // divisions.
  if (devicePixelsX > 0 && devicePixelsY > 0 && millimetersX > 0 && millimetersY > 0)
    result.resolution = {devicePixelsX / millimetersX, devicePixelsY / millimetersY};
  // The frame is in hundredths of a millimetre. On a device of 1920 pixels over 480 mm, 4 pixels
  // per millimetre, a frame from 1000 to 11000 runs from 10 to 110 mm, or from pixel 40 to 440.
  const double left = frame.left / 100 * result.resolution.pixelsPerMillimeterX;
  const double top = frame.top / 100 * result.resolution.pixelsPerMillimeterY;
  const double right = frame.right / 100 * result.resolution.pixelsPerMillimeterX;
  const double bottom = frame.bottom / 100 * result.resolution.pixelsPerMillimeterY;
  // Moves the frame's corner to the origin, then scales; the other order would scale the offset
  // too. For a frame from pixel 40 to 440 in a picture 200 wide, the factor is 0.5, and device x
  // 240 goes to 200 and then to 100.
  if (right > left && bottom > top && width > 0 && height > 0) {
    result.playback =
        Transform::translation(-left, -top)
            .then(Transform::scaling(width / (right - left), height / (bottom - top)));
  } else if (bounds.right >= bounds.left && bounds.bottom >= bounds.top && width > 0 &&
             height > 0) {
    // No usable frame: the bounds, in device pixels and inclusive, fill it.
    result.playback =
        Transform::translation(-bounds.left, -bounds.top)
            .then(Transform::scaling(width / (bounds.width() + 1), height / (bounds.height() + 1)));
  }
  // When neither the frame nor the bounds can be used, playback keeps the value that Transform
  // starts with.
  return result;
}

// The points a figure record holds, read as playback reads them, with the
// steps (moves, lines, curves) its path takes at the least: nothing when the
// record is too short for them, or when a poly-poly record's counts do not
// add up to its total.
std::uint64_t recordPathSize(ByteReader& fields, std::uint32_t type) {
  switch (type) {
    case kPolygon:
    case kPolyline:
    case kPolylineTo:
    case kPolyBezier:
    case kPolyBezierTo:
    case kPolyDraw:
    case kPolygon16:
    case kPolyline16:
    case kPolylineTo16:
    case kPolyBezier16:
    case kPolyBezierTo16:
    case kPolyDraw16: {
      const bool wide = type < kPolyBezier16;
      // Polydraw is left out, since its points may belong to curves and only the types would tell;
      // it gets the lower count, as the Bezier records do.
      const bool lines = type == kPolygon || type == kPolyline || type == kPolylineTo ||
                         type == kPolygon16 || type == kPolyline16 || type == kPolylineTo16;
      fields.skip(kBoundsSize);
      const std::uint64_t count = fields.u32();
      // A hundred points count as 200 in a polyline, and as 100 + 33 = 133 in a Bezier record.
      if (count * (wide ? 8 : 4) > fields.remaining() || count < 2) return 0;
      // A line step per point; a curve takes three points.
      return count + (lines ? count : count / 3);
    }
    case kPolyPolyline:
    case kPolyPolygon:
    case kPolyPolyline16:
    case kPolyPolygon16: {
      const bool wide = type < kPolyBezier16;
      fields.skip(kBoundsSize);
      const std::uint64_t figures = fields.u32();
      const std::uint64_t total = fields.u32();
      if (figures * 4 > fields.remaining()) return 0;
      // Figures of fewer than two points are passed over.
      std::uint64_t sum = 0;
      std::uint64_t drawn = 0;
      for (std::uint64_t figure = 0; figure < figures; ++figure) {
        const std::uint32_t count = fields.u32();
        sum += count;
        if (count >= 2) drawn += count;
      }
      // Playback drops such a record whole in polyPoly, so it must add nothing here.
      if (sum != total) return 0;
      // The size test uses all points, because those of skipped figures take up room too. Counts
      // of 3, 1 and 4 with a total of 8 leave 7 drawn points, which with a step each make 14.
      return total * (wide ? 8 : 4) <= fields.remaining() ? 2 * drawn : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// Needs no context and no canvas and allocates no points, so its cost depends on the records and
// their figure counts, not on how many points they claim.
std::uint64_t enhancedMetafilePathSize(std::span<const std::uint8_t> bytes) {
  std::uint64_t pathSize = 0;
  // The same walk as playback's, reading only the figure records' counts.
  std::size_t at = 0;
  while (bytes.size() - at >= kRecordHeaderSize) {
    ByteReader head(bytes.subspan(at, kRecordHeaderSize));
    const std::uint32_t type = head.u32();
    const std::uint32_t size = head.u32();
    // The same test as in playback, and it has to stay so: if one walk stopped earlier, the total
    // would no longer cover the records that get drawn.
    if (size < kRecordHeaderSize || size % 4 != 0 || size > bytes.size() - at) break;
    if (type == kEof) break;
    ByteReader fields(bytes.subspan(at + kRecordHeaderSize, size - kRecordHeaderSize));
    try {
      // A throw leaves the total untouched, since the sum is only updated once the call has
      // returned.
      pathSize += recordPathSize(fields, type);
    } catch (const ShortRead&) {
      // Too short for its counts: playback passes it over.
    }
    at += size;
  }
  return pathSize;
}

void playEnhancedMetafile(std::span<const std::uint8_t> bytes, int width, int height,
                          MetafileCanvas& canvas) {
  // The header up to and including its size in millimetres, which is as far as placement reads
  // unconditionally.
  constexpr std::size_t kShortestHeader = 88;
  if (bytes.size() < kShortestHeader) return;
  const Placement where = placement(bytes, width, height);
  // One context serves the whole walk, so objects, modes, the path and saved states carry over
  // from record to record.
  DeviceContext context(canvas, where.playback, where.resolution, DeviceContext::Edges::Inclusive);

  // The header is the first record; the walk starts with it and moves by
  // each record's size, at least 8 bytes, so it always ends.
  std::size_t at = 0;
  // `at` never passes the end, because a record's size is checked against what is left before it
  // is added; the unsigned subtraction therefore cannot wrap.
  while (bytes.size() - at >= kRecordHeaderSize) {
    ByteReader head(bytes.subspan(at, kRecordHeaderSize));
    const std::uint32_t type = head.u32();
    const std::uint32_t size = head.u32();
    // With a wrong size there is no telling where the next record starts, so playback ends here
    // and what has been drawn stays.
    if (size < kRecordHeaderSize || size % 4 != 0 || size > bytes.size() - at) return;
    if (type == kEof) return;
    // Both members are views into the caller's bytes, nothing is copied. The first keeps the 8
    // header bytes for the offsets; the second starts behind them, and the size test above keeps
    // its length from wrapping.
    Record record{bytes.subspan(at, size),
                  ByteReader(bytes.subspan(at + kRecordHeaderSize, size - kRecordHeaderSize))};
    if (type != kHeader) {
      // Caught for each record, so that the ones after a short record still play. Only ShortRead
      // is caught: the counting canvas in drawing_work.cpp ends playback with an exception of its
      // own, which has to pass through here.
      try {
        play(record, type, context);
      } catch (const ShortRead&) {
        // The record is shorter than its fields: it is passed over.
      }
    }
    at += size;
  }
}
