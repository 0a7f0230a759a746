#include "picture/metafile/emf_player.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/dib_reader.h"
#include "picture/metafile/device_context.h"
#include "picture/metafile/gdi_call.h"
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
// from there), a reader over its fields after them, and its type.
struct Record {
  std::span<const std::uint8_t> bytes;
  ByteReader fields;
  std::uint32_t type = 0;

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
std::vector<PointF> readPoints(ByteReader& fields, std::uint64_t count, bool wide) {
  if (count * (wide ? 8 : 4) > fields.remaining()) throw ShortRead();
  std::vector<PointF> read;
  read.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t index = 0; index < count; ++index)
    read.push_back(wide ? point32(fields) : point16(fields));
  return read;
}

// The figure records whose names end in 16 store each coordinate in 16 bits.
bool widePoints(std::uint32_t type) { return type < kPolyBezier16 || type > kPolyDraw16; }

std::optional<TBitmap> recordBitmap(const Record& record, std::uint32_t usage,
                                    std::uint32_t infoOffset, std::uint32_t infoSize,
                                    std::uint32_t bitsOffset, std::uint32_t bitsSize,
                                    ImageBudget& images) {
  // Colour tables of palette indexes need the playing device's palette.
  if (usage == kDibPaletteColors || infoSize == 0) return std::nullopt;
  const auto info = record.block(infoOffset, infoSize);
  const auto bits = record.block(bitsOffset, bitsSize);
  if (!info || !bits) return std::nullopt;
  return images.read(*info, *bits);
}

// The enhanced format's layout of the calls both formats record: their
// parameters in the call's order, 32 bits a number, and each object record
// naming the slot it fills.
class EmfLayout {
 public:
  explicit EmfLayout(Record& record) : m_record(record) {}

  std::uint32_t number() { return fields().u32(); }
  std::int32_t signedNumber() { return fields().i32(); }
  void skipNumbers(std::size_t count) { fields().skip(4 * count); }
  std::uint8_t byte() { return fields().u8(); }
  void skipBytes(std::size_t count) { fields().skip(count); }
  TColor color() { return colorFromRef(fields().u32()); }
  PointF point() { return point32(fields()); }
  Box box() { return box32(fields()); }

  ExtentScale scale() {
    ExtentScale scale;
    scale.xNumerator = fields().i32();
    scale.xDenominator = fields().i32();
    scale.yNumerator = fields().i32();
    scale.yDenominator = fields().i32();
    return scale;
  }
  ArcParameters arc() {
    ArcParameters arc;
    arc.box = box32(fields());
    arc.start = point32(fields());
    arc.end = point32(fields());
    return arc;
  }
  RoundRectParameters roundRect() {
    RoundRectParameters round;
    round.box = box32(fields());
    const PointF corner = point32(fields());
    round.cornerWidth = corner.x;
    round.cornerHeight = corner.y;
    return round;
  }
  PixelParameters pixel() {
    PixelParameters pixel;
    pixel.point = point32(fields());
    pixel.color = colorFromRef(fields().u32());
    return pixel;
  }

  // Bounds, point count, points.
  std::vector<PointF> points() {
    fields().skip(kBoundsSize);
    const std::uint32_t count = fields().u32();
    return readPoints(fields(), count, widePoints(m_record.type));
  }

  // Bounds, figure count, point count, the figures' counts, the points. The
  // counts must add up to the points given.
  std::optional<Figures> figures() {
    fields().skip(kBoundsSize);
    const std::uint32_t count = fields().u32();
    const std::uint32_t total = fields().u32();
    if (std::uint64_t{count} * 4 > fields().remaining()) return std::nullopt;
    Figures figures;
    figures.counts.resize(count);
    std::uint64_t sum = 0;
    for (std::uint32_t& figure : figures.counts) {
      figure = fields().u32();
      sum += figure;
    }
    if (sum != total) return std::nullopt;
    figures.points = readPoints(fields(), total, widePoints(m_record.type));
    return figures;
  }

  std::optional<std::uint32_t> objectSlot() { return fields().u32(); }

  // At most 32 UTF-16 units, ended by a 0.
  std::string faceName(std::uint8_t) {
    std::u16string face;
    for (int at = 0; at < 32 && fields().remaining() >= 2; ++at) {
      const char16_t unit = fields().u16();
      if (unit == 0) break;
      face.push_back(unit);
    }
    return utf8FromUtf16(face);
  }

  // The colour table's use, then where the bitmap's header and bits lie in
  // the record.
  std::optional<TBitmap> patternBitmap(ImageBudget& images) {
    const std::uint32_t usage = fields().u32();
    const std::uint32_t infoOffset = fields().u32();
    const std::uint32_t infoSize = fields().u32();
    const std::uint32_t bitsOffset = fields().u32();
    const std::uint32_t bitsSize = fields().u32();
    return recordBitmap(m_record, usage, infoOffset, infoSize, bitsOffset, bitsSize, images);
  }

 private:
  ByteReader& fields() { return m_record.fields; }

  Record& m_record;
};
static_assert(RecordLayout<EmfLayout>);

// The records that hold a call both formats record, in the order of their
// numbers.
constexpr RecordCall kSharedRecords[] = {
    {kPolygon, GdiCall::Polygon},
    {kPolyline, GdiCall::Polyline},
    {kPolyPolygon, GdiCall::PolyPolygon},
    {kSetWindowExtEx, GdiCall::SetWindowExtent},
    {kSetWindowOrgEx, GdiCall::SetWindowOrigin},
    {kSetViewportExtEx, GdiCall::SetViewportExtent},
    {kSetViewportOrgEx, GdiCall::SetViewportOrigin},
    {kSetPixelV, GdiCall::SetPixel},
    {kSetMapMode, GdiCall::SetMapMode},
    {kSetBkMode, GdiCall::SetBackgroundMode},
    {kSetPolyFillMode, GdiCall::SetPolyFillMode},
    {kSetRop2, GdiCall::SetRop2},
    {kSetTextAlign, GdiCall::SetTextAlign},
    {kSetTextColor, GdiCall::SetTextColor},
    {kSetBkColor, GdiCall::SetBackgroundColor},
    {kOffsetClipRgn, GdiCall::OffsetClip},
    {kMoveToEx, GdiCall::MoveTo},
    {kExcludeClipRect, GdiCall::ExcludeClipRect},
    {kIntersectClipRect, GdiCall::IntersectClipRect},
    {kScaleViewportExtEx, GdiCall::ScaleViewportExtent},
    {kScaleWindowExtEx, GdiCall::ScaleWindowExtent},
    {kSaveDc, GdiCall::SaveDc},
    {kRestoreDc, GdiCall::RestoreDc},
    {kSelectObject, GdiCall::SelectObject},
    {kCreatePen, GdiCall::CreatePen},
    {kCreateBrushIndirect, GdiCall::CreateBrush},
    {kDeleteObject, GdiCall::DeleteObject},
    {kEllipse, GdiCall::Ellipse},
    {kRectangle, GdiCall::Rectangle},
    {kRoundRect, GdiCall::RoundRect},
    {kArc, GdiCall::Arc},
    {kChord, GdiCall::Chord},
    {kPie, GdiCall::Pie},
    {kCreatePalette, GdiCall::CreateUnusedObject},
    {kLineTo, GdiCall::LineTo},
    {kExtCreateFontIndirectW, GdiCall::CreateFont},
    {kPolygon16, GdiCall::Polygon},
    {kPolyline16, GdiCall::Polyline},
    {kPolyPolygon16, GdiCall::PolyPolygon},
    {kCreateMonoBrush, GdiCall::CreatePatternBrush},
    {kCreateDibPatternBrushPt, GdiCall::CreatePatternBrush},
    {kCreateColorSpace, GdiCall::CreateUnusedObject},
    {kCreateColorSpaceW, GdiCall::CreateUnusedObject},
};
constexpr CallsByRecord<128> kSharedCalls(kSharedRecords);

void polyDraw(ByteReader& fields, bool wide, DeviceContext& context) {
  fields.skip(kBoundsSize);
  const std::uint32_t count = fields.u32();
  const std::vector<PointF> all = readPoints(fields, count, wide);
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

// BITBLT, STRETCHBLT, ALPHABLEND and TRANSPARENTBLT share their layout; the
// last three add the source's size.
void blit(Record& record, DeviceContext& context) {
  const std::uint32_t type = record.type;
  ByteReader& fields = record.fields;
  fields.skip(kBoundsSize);
  BitmapOutput output;
  output.destination = point32(fields);
  output.destinationWidth = fields.i32();
  output.destinationHeight = fields.i32();
  const std::uint32_t operation = fields.u32();
  output.sourceX = fields.i32();
  output.sourceY = fields.i32();
  fields.skip(24 + 4);  // the source's world transform, its background colour
  const std::uint32_t usage = fields.u32();
  const std::uint32_t infoOffset = fields.u32();
  const std::uint32_t infoSize = fields.u32();
  const std::uint32_t bitsOffset = fields.u32();
  const std::uint32_t bitsSize = fields.u32();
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
    output.opacity = ((operation >> 16) & 0xFF) / 255.0;
    output.alpha =
        ((operation >> 24) & kAcSourceAlpha) != 0 ? AlphaUse::Premultiplied : AlphaUse::Opaque;
  } else if (type == kTransparentBlt) {
    output.rasterOperation = kSourceCopy;
    output.transparentColor = colorFromRef(operation);
  }
  if (infoSize != 0) {
    output.bitmap =
        recordBitmap(record, usage, infoOffset, infoSize, bitsOffset, bitsSize, context.images());
    if (!output.bitmap) return;
  }
  context.bitmap(output);
}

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
  output.sourceYFromBottom = true;
  if (infoSize != 0) {
    output.bitmap =
        recordBitmap(record, usage, infoOffset, infoSize, bitsOffset, bitsSize, context.images());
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

// Newer writers store the miter limit as a float, older ones as an integer.
double miterLimit(std::uint32_t value) {
  // Nobody writes a float this small: bit patterns from 1 to 1000 are below 1e-41, so such a value
  // must be an integer. A limit of ten arrives either as 10 or as 0x41200000, which is far above
  // 1000 and is read as 10.0f.
  if (value <= 1000) return value;
  return std::bit_cast<float>(value);
}

// The records below are those only enhanced files have. Each group plays
// the records of its kind and says whether the record was one.

// The world transform, the arc direction, the miter limit.
bool playStateRecord(ByteReader& fields, std::uint32_t type, DeviceContext& context) {
  switch (type) {
    case kSetWorldTransform:
      context.mapping().setWorld(transformFrom(fields));
      return true;
    case kModifyWorldTransform: {
      const Transform transform = transformFrom(fields);
      context.mapping().modifyWorld(transform, fields.u32());
      return true;
    }
    case kSetArcDirection:
      context.setArcDirection(fields.u32());
      return true;
    case kSetMiterLimit:
      context.setMiterLimit(miterLimit(fields.u32()));
      return true;
    default:
      return false;
  }
}

// Pens of the extended kind, which choose their ends, joins and dashes.
bool playObjectRecord(ByteReader& fields, std::uint32_t type, DeviceContext& context) {
  if (type != kExtCreatePen) return false;
  const std::uint32_t index = fields.u32();
  fields.skip(16);  // a pattern bitmap for the pen's brush: drawn in its colour
  const std::uint32_t style = fields.u32();
  const std::uint32_t width = fields.u32();
  const std::uint32_t brushStyle = fields.u32();
  const TColor color = colorFromRef(fields.u32());
  LogicalPen pen = penFromRecord(style, width, color, true);
  if (brushStyle == 1) pen.style = LogicalPen::Style::Null;  // BS_NULL
  context.objects().store(index, pen);
  return true;
}

// Curves, figures that go on from the current position, poly-polylines,
// points of mixed kinds.
bool playFigureRecord(Record& record, DeviceContext& context) {
  EmfLayout layout(record);
  switch (record.type) {
    case kPolyBezier:
    case kPolyBezier16:
      context.polyBezier(layout.points());
      return true;
    case kPolyBezierTo:
    case kPolyBezierTo16:
      context.polyBezierTo(layout.points());
      return true;
    case kPolylineTo:
    case kPolylineTo16:
      context.polylineTo(layout.points());
      return true;
    case kPolyPolyline:
    case kPolyPolyline16:
      if (const std::optional<Figures> figures = layout.figures())
        context.polyPoly(figures->points, figures->counts, false);
      return true;
    case kPolyDraw:
    case kPolyDraw16:
      polyDraw(record.fields, widePoints(record.type), context);
      return true;
    case kArcTo: {
      const ArcParameters arc = layout.arc();
      context.arcTo(arc.box, arc.start, arc.end);
      return true;
    }
    case kAngleArc: {
      const PointF center = point32(record.fields);
      const double radius = record.fields.u32();
      const double start = float32(record.fields);
      context.angleArc(center, radius, start, float32(record.fields));
      return true;
    }
    default:
      return false;
  }
}

// Paths: recorded, then filled, stroked or made the clipping area.
bool playPathRecord(ByteReader& fields, std::uint32_t type, DeviceContext& context) {
  switch (type) {
    case kBeginPath:
      context.beginPath();
      return true;
    case kEndPath:
      context.endPath();
      return true;
    case kCloseFigure:
      context.closeFigure();
      return true;
    case kAbortPath:
      context.abortPath();
      return true;
    case kFillPath:
      context.fillPath();
      return true;
    case kStrokePath:
      context.strokePath();
      return true;
    case kStrokeAndFillPath:
      context.strokeAndFillPath();
      return true;
    case kSelectClipPath:
      context.selectClipPath(fields.u32());
      return true;
    default:
      return false;
  }
}

// Regions, as their rectangles: filled, painted with the selected brush, or
// combined with the clipping area.
bool playRegionRecord(ByteReader& fields, std::uint32_t type, DeviceContext& context) {
  switch (type) {
    case kFillRgn: {
      fields.skip(kBoundsSize);
      const std::uint32_t dataSize = fields.u32();
      const std::uint32_t brush = fields.u32();
      context.fillRegion(regionRectangles(fields, dataSize), brush);
      return true;
    }
    case kPaintRgn: {
      fields.skip(kBoundsSize);
      const std::uint32_t dataSize = fields.u32();
      context.fillRegion(regionRectangles(fields, dataSize), std::nullopt);
      return true;
    }
    case kExtSelectClipRgn: {
      const std::uint32_t dataSize = fields.u32();
      const std::uint32_t mode = fields.u32();
      context.selectClipRectangles(
          dataSize == 0 ? std::vector<Box>{} : regionRectangles(fields, dataSize), mode);
      return true;
    }
    default:
      return false;
  }
}

bool playBitmapRecord(Record& record, DeviceContext& context) {
  switch (record.type) {
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend:
    case kTransparentBlt:
      blit(record, context);
      return true;
    case kSetDiBitsToDevice:
      stretchDibits(record, true, context);
      return true;
    case kStretchDiBits:
      stretchDibits(record, false, context);
      return true;
    default:
      return false;
  }
}

bool playTextRecord(Record& record, DeviceContext& context) {
  if (record.type != kExtTextOutA && record.type != kExtTextOutW) return false;
  extTextOut(record, record.type == kExtTextOutW, context);
  return true;
}

// Records of no group are not drawn: comments, palettes, colour
// management, ...
void play(Record& record, DeviceContext& context) {
  const std::uint32_t type = record.type;
  EmfLayout layout(record);
  if (playGdiCall(kSharedCalls.find(type), layout, context)) return;
  if (playStateRecord(record.fields, type, context)) return;
  if (playObjectRecord(record.fields, type, context)) return;
  if (playFigureRecord(record, context)) return;
  if (playPathRecord(record.fields, type, context)) return;
  if (playRegionRecord(record.fields, type, context)) return;
  if (playBitmapRecord(record, context)) return;
  playTextRecord(record, context);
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
      const bool wide = widePoints(type);
      const bool lines = type == kPolygon || type == kPolyline || type == kPolylineTo ||
                         type == kPolygon16 || type == kPolyline16 || type == kPolylineTo16;
      fields.skip(kBoundsSize);
      const std::uint64_t count = fields.u32();
      if (count * (wide ? 8 : 4) > fields.remaining() || count < 2) return 0;
      // A line step per point; a curve takes three points.
      return count + (lines ? count : count / 3);
    }
    case kPolyPolyline:
    case kPolyPolygon:
    case kPolyPolyline16:
    case kPolyPolygon16: {
      const bool wide = widePoints(type);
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
      if (sum != total) return 0;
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
  constexpr std::size_t kShortestHeader = 88;
  if (bytes.size() < kShortestHeader) return;
  const Placement where = placement(bytes, width, height);
  DeviceContext context(canvas, where.playback, where.resolution, DeviceContext::Edges::Inclusive);

  // The header is the first record; the walk starts with it and moves by
  // each record's size, at least 8 bytes, so it always ends.
  std::size_t at = 0;
  while (bytes.size() - at >= kRecordHeaderSize) {
    ByteReader head(bytes.subspan(at, kRecordHeaderSize));
    const std::uint32_t type = head.u32();
    const std::uint32_t size = head.u32();
    if (size < kRecordHeaderSize || size % 4 != 0 || size > bytes.size() - at) return;
    if (type == kEof) return;
    Record record{bytes.subspan(at, size),
                  ByteReader(bytes.subspan(at + kRecordHeaderSize, size - kRecordHeaderSize)),
                  type};
    if (type != kHeader) {
      try {
        play(record, context);
      } catch (const ShortRead&) {
        // The record is shorter than its fields: it is passed over.
      }
    }
    at += size;
  }
}
