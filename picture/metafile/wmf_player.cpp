#include "picture/metafile/wmf_player.h"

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

// Record functions.
enum : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kBitBlt = 0x0922,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
};

// In bytes: a 32-bit size and a 16-bit function number. A record's parameters begin right after
// it.
constexpr std::size_t kRecordHeaderSize = 6;
constexpr std::size_t kPlaceableHeaderSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint16_t kDibPaletteColors = 1;
constexpr std::uint16_t kEtoOpaque = 0x0002;
constexpr std::uint16_t kEtoClipped = 0x0004;

// Most records store their parameters in the reverse of the order the
// drawing call takes them: y before x, bottom before top.
PointF pointYX(ByteReader& fields) {
  // y needs its own statement, because it is stored first but comes second in PointF. Stored words
  // 10, 20 give the point (20, 10).
  const double y = fields.i16();
  return {static_cast<double>(fields.i16()), y};
}
PointF pointXY(ByteReader& fields) {
  const double x = fields.i16();
  return {x, static_cast<double>(fields.i16())};
}
Box boxReversed(ByteReader& fields) {
  // The stored order is bottom, right, top, left, while Box takes left, top, right, bottom. The
  // named locals keep the reads in stored order.
  const double bottom = fields.i16();
  const double right = fields.i16();
  const double top = fields.i16();
  return {static_cast<double>(fields.i16()), top, right, bottom};
}

std::vector<PointF> readPoints(ByteReader& fields, std::uint64_t count) {
  if (count * 4 > fields.remaining()) throw ShortRead();
  std::vector<PointF> read;
  read.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t index = 0; index < count; ++index) read.push_back(pointXY(fields));
  return read;
}

// The DIB that fills the rest of the record; nothing where its colour table
// holds palette indexes, which need the playing device's palette.
std::optional<TBitmap> restAsDib(ByteReader& fields, std::uint16_t usage, ImageBudget& images) {
  if (usage == kDibPaletteColors) return std::nullopt;
  return images.readPacked(fields.take(fields.remaining()));
}

// A blit record without a bitmap is one size longer than its function
// number's high byte says, with a reserved word among its fields.
bool withoutBitmap(std::uint16_t function, std::uint64_t recordWords) {
  // The 3 is the record header in words. For kDibBitBlt, 0x0940, the high byte is 9, so a record
  // of exactly 12 words has no bitmap: 3 of header, 2 of raster operation, 2 of source corner, 1
  // reserved, 2 of destination size and 2 of destination corner.
  return recordWords == (function >> 8) + 3u;
}

// The DIB blits: the raster operation first, then the source's and the
// destination's rectangles, then the bitmap.
void dibBlit(ByteReader& fields, std::uint16_t function, std::uint64_t recordWords,
             DeviceContext& context) {
  BitmapOutput output;
  output.rasterOperation = fields.u32();
  const bool stretches = function == kDibStretchBlt;
  if (stretches) {
    output.sourceHeight = fields.i16();
    output.sourceWidth = fields.i16();
  }
  output.sourceY = fields.i16();
  output.sourceX = fields.i16();
  const bool bare = withoutBitmap(function, recordWords);
  // The reserved word sits between the source's corner and the destination's size. Left unskipped,
  // it would be taken for the height and shift the fields after it.
  if (bare) fields.skip(2);
  output.destinationHeight = fields.i16();
  output.destinationWidth = fields.i16();
  output.destination = pointYX(fields);
  if (!stretches) {
    // The plain blit stores one size only, so source and destination share it.
    output.sourceWidth = output.destinationWidth;
    output.sourceHeight = output.destinationHeight;
  }
  if (!bare) {
    output.bitmap = context.images().readPacked(fields.take(fields.remaining()));
    // A bitmap that cannot be read ends the record here. Passed on without its bitmap, the output
    // would look like a bare blit, which is drawn from the raster operation alone.
    if (!output.bitmap) return;
  }
  context.bitmap(output);
}

void stretchDib(ByteReader& fields, DeviceContext& context) {
  BitmapOutput output;
  output.rasterOperation = fields.u32();
  const std::uint16_t usage = fields.u16();
  output.sourceHeight = fields.i16();
  output.sourceWidth = fields.i16();
  output.sourceY = fields.i16();
  output.sourceX = fields.i16();
  output.destinationHeight = fields.i16();
  output.destinationWidth = fields.i16();
  output.destination = pointYX(fields);
  output.sourceYFromBottom = true;
  output.bitmap = restAsDib(fields, usage, context.images());
  if (output.bitmap) context.bitmap(output);
}

void setDibToDevice(ByteReader& fields, DeviceContext& context) {
  BitmapOutput output;
  const std::uint16_t usage = fields.u16();
  fields.skip(4);  // the scans given: the bitmap's own rows say as much
  output.sourceY = fields.i16();
  output.sourceX = fields.i16();
  output.sourceHeight = fields.i16();
  output.sourceWidth = fields.i16();
  output.destinationHeight = output.sourceHeight;
  output.destinationWidth = output.sourceWidth;
  output.destination = pointYX(fields);
  output.sourceYFromBottom = true;
  output.bitmap = restAsDib(fields, usage, context.images());
  if (output.bitmap) context.bitmap(output);
}

// The old blits carry a device-dependent bitmap, which is not drawn; without
// one they fill the destination as the raster operation says.
void oldBlit(ByteReader& fields, std::uint16_t function, std::uint64_t recordWords,
             DeviceContext& context) {
  // With a bitmap the record is longer than this exact size, so it is left before a field is read.
  if (!withoutBitmap(function, recordWords)) return;
  BitmapOutput output;
  output.rasterOperation = fields.u32();
  // Only the stretching form stores the source's height and width, 4 bytes between the raster
  // operation and the source's corner.
  if (function == kStretchBlt) fields.skip(4);
  fields.skip(6);  // the source's corner, the reserved word
  output.destinationHeight = fields.i16();
  output.destinationWidth = fields.i16();
  output.destination = pointYX(fields);
  context.bitmap(output);
}

// A raster operation on the destination alone.
void patBlt(ByteReader& fields, DeviceContext& context) {
  BitmapOutput output;
  output.rasterOperation = fields.u32();
  output.destinationHeight = fields.i16();
  output.destinationWidth = fields.i16();
  output.destination = pointYX(fields);
  context.bitmap(output);
}

void textOut(ByteReader& fields, DeviceContext& context) {
  const std::uint16_t count = fields.u16();
  const auto bytes = fields.take(count);
  // The string is padded to a whole word and the reference point comes after it: 5 characters take
  // 6 bytes. Without the skip, an odd count would put both coordinates one byte off.
  fields.skip(count % 2);
  TextOutput output;
  output.reference = pointYX(fields);
  // The bytes are decoded with the charset of the font selected at this moment, so the text
  // depends on the select records played before it.
  output.text = decodeAnsiText(bytes, context.fontCharset());
  context.text(output);
}

// The reference point comes first here and the string after the optional rectangle, the other way
// round from textOut.
void extTextOut(ByteReader& fields, DeviceContext& context) {
  TextOutput output;
  output.reference = pointYX(fields);
  const std::int16_t count = fields.i16();
  const std::uint16_t options = fields.u16();
  // The count is signed. A negative one must stop here, before the casts below turn it into a huge
  // size.
  if (count < 0) return;
  std::optional<Box> rectangle;
  // The rectangle is stored when either flag is set and must then be read even if it is not to be
  // filled, since the string follows it. Its order is left, top, right, bottom, not the reversed
  // one of the shape records.
  if ((options & (kEtoOpaque | kEtoClipped)) != 0) {
    const double left = fields.i16();
    const double top = fields.i16();
    const double right = fields.i16();
    rectangle = Box{left, top, right, static_cast<double>(fields.i16())};
  }
  if ((options & kEtoOpaque) != 0) output.opaqueBox = rectangle;
  const auto bytes = fields.take(static_cast<std::size_t>(count));
  output.text = decodeAnsiText(bytes, context.fontCharset());
  // The string is padded to a whole word; the advances, when the record
  // holds them, come next.
  if (fields.remaining() >= static_cast<std::size_t>(count % 2 + 2 * count)) {
    // For 5 bytes of text the test above asks for 1 + 10 bytes: one of padding and five 16-bit
    // advances. With fewer left, the advances stay empty and the text is still drawn.
    fields.skip(static_cast<std::size_t>(count % 2));
    output.advances.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) output.advances.push_back(fields.i16());
  }
  context.text(output);
}

// The Windows format's layout of the calls both formats record: their
// parameters in the reverse of the call's order, 16 bits a number (32 a
// colour); the pens', brushes' and fonts' structures, and point lists, in
// their own order. Each new object takes the lowest free slot.
class WmfLayout {
 public:
  explicit WmfLayout(ByteReader& fields) : m_fields(fields) {}

  std::uint32_t number() { return m_fields.u16(); }
  std::int32_t signedNumber() { return m_fields.i16(); }
  void skipNumbers(std::size_t count) { m_fields.skip(2 * count); }
  std::uint8_t byte() { return m_fields.u8(); }
  void skipBytes(std::size_t count) { m_fields.skip(count); }
  TColor color() { return colorFromRef(m_fields.u32()); }
  PointF point() { return pointYX(m_fields); }
  Box box() { return boxReversed(m_fields); }

  ExtentScale scale() {
    ExtentScale scale;
    scale.yDenominator = m_fields.i16();
    scale.yNumerator = m_fields.i16();
    scale.xDenominator = m_fields.i16();
    scale.xNumerator = m_fields.i16();
    return scale;
  }
  ArcParameters arc() {
    ArcParameters arc;
    arc.end = pointYX(m_fields);
    arc.start = pointYX(m_fields);
    arc.box = boxReversed(m_fields);
    return arc;
  }
  RoundRectParameters roundRect() {
    RoundRectParameters round;
    round.cornerHeight = m_fields.i16();
    round.cornerWidth = m_fields.i16();
    round.box = boxReversed(m_fields);
    return round;
  }
  PixelParameters pixel() {
    PixelParameters pixel;
    pixel.color = colorFromRef(m_fields.u32());
    pixel.point = pointYX(m_fields);
    return pixel;
  }

  std::vector<PointF> points() { return readPoints(m_fields, m_fields.u16()); }

  // Figure count, the figures' counts, the points.
  std::optional<Figures> figures() {
    const std::uint16_t count = m_fields.u16();
    if (count * std::size_t{2} > m_fields.remaining()) return std::nullopt;
    Figures figures;
    figures.counts.resize(count);
    std::uint64_t total = 0;
    for (std::uint32_t& figure : figures.counts) {
      figure = m_fields.u16();
      total += figure;
    }
    figures.points = readPoints(m_fields, total);
    return figures;
  }

  std::optional<std::uint32_t> objectSlot() { return std::nullopt; }

  // At most 32 bytes, ended by a 0, in the font's charset.
  std::string faceName(std::uint8_t charset) {
    std::vector<std::uint8_t> face;
    while (m_fields.remaining() > 0 && face.size() < 32) {
      const std::uint8_t byte = m_fields.u8();
      if (byte == 0) break;
      face.push_back(byte);
    }
    return utf8FromUtf16(decodeAnsiText(face, charset));
  }

  std::optional<TBitmap> patternBitmap(ImageBudget& images) {
    m_fields.skip(2);  // style: the bitmap is a DIB either way
    const std::uint16_t usage = m_fields.u16();
    return restAsDib(m_fields, usage, images);
  }

 private:
  ByteReader& m_fields;
};
static_assert(RecordLayout<WmfLayout>);

// The records that hold a call both formats record, in the order of their
// numbers.
constexpr RecordCall kSharedRecords[] = {
    {kSaveDc, GdiCall::SaveDc},
    {kCreatePalette, GdiCall::CreateUnusedObject},
    {kSetBkMode, GdiCall::SetBackgroundMode},
    {kSetMapMode, GdiCall::SetMapMode},
    {kSetRop2, GdiCall::SetRop2},
    {kSetPolyFillMode, GdiCall::SetPolyFillMode},
    {kRestoreDc, GdiCall::RestoreDc},
    {kSelectObject, GdiCall::SelectObject},
    {kSetTextAlign, GdiCall::SetTextAlign},
    {kDibCreatePatternBrush, GdiCall::CreatePatternBrush},
    {kDeleteObject, GdiCall::DeleteObject},
    {kCreatePatternBrush, GdiCall::CreateUnusedObject},
    {kSetBkColor, GdiCall::SetBackgroundColor},
    {kSetTextColor, GdiCall::SetTextColor},
    {kSetWindowOrg, GdiCall::SetWindowOrigin},
    {kSetWindowExt, GdiCall::SetWindowExtent},
    {kSetViewportOrg, GdiCall::SetViewportOrigin},
    {kSetViewportExt, GdiCall::SetViewportExtent},
    {kLineTo, GdiCall::LineTo},
    {kMoveTo, GdiCall::MoveTo},
    {kOffsetClipRgn, GdiCall::OffsetClip},
    {kCreatePenIndirect, GdiCall::CreatePen},
    {kCreateFontIndirect, GdiCall::CreateFont},
    {kCreateBrushIndirect, GdiCall::CreateBrush},
    {kPolygon, GdiCall::Polygon},
    {kPolyline, GdiCall::Polyline},
    {kScaleWindowExt, GdiCall::ScaleWindowExtent},
    {kScaleViewportExt, GdiCall::ScaleViewportExtent},
    {kExcludeClipRect, GdiCall::ExcludeClipRect},
    {kIntersectClipRect, GdiCall::IntersectClipRect},
    {kEllipse, GdiCall::Ellipse},
    {kRectangle, GdiCall::Rectangle},
    {kSetPixel, GdiCall::SetPixel},
    {kPolyPolygon, GdiCall::PolyPolygon},
    {kRoundRect, GdiCall::RoundRect},
    {kCreateRegion, GdiCall::CreateUnusedObject},
    {kArc, GdiCall::Arc},
    {kPie, GdiCall::Pie},
    {kChord, GdiCall::Chord},
};
// Every function a Windows metafile has lies below 0x1000.
constexpr CallsByRecord<0x1000> kSharedCalls(kSharedRecords);

// The records below are those only Windows files have, or whose layout is
// theirs alone. Each group plays the records of its kind and says whether
// the record was one.

// The window's and the viewport's origin moved by an offset.
bool playMappingRecord(ByteReader& fields, std::uint16_t function, DeviceContext& context) {
  switch (function) {
    case kOffsetWindowOrg: {
      const PointF offset = pointYX(fields);
      context.mapping().offsetWindowOrigin(offset.x, offset.y);
      return true;
    }
    case kOffsetViewportOrg: {
      const PointF offset = pointYX(fields);
      context.mapping().offsetViewportOrigin(offset.x, offset.y);
      return true;
    }
    default:
      return false;
  }
}

bool playBitmapRecord(ByteReader& fields, std::uint16_t function, std::uint64_t recordWords,
                      DeviceContext& context) {
  switch (function) {
    case kPatBlt:
      patBlt(fields, context);
      return true;
    case kDibBitBlt:
    case kDibStretchBlt:
      dibBlit(fields, function, recordWords, context);
      return true;
    case kBitBlt:
    case kStretchBlt:
      oldBlit(fields, function, recordWords, context);
      return true;
    case kStretchDib:
      stretchDib(fields, context);
      return true;
    case kSetDibToDev:
      setDibToDevice(fields, context);
      return true;
    default:
      return false;
  }
}

bool playTextRecord(ByteReader& fields, std::uint16_t function, DeviceContext& context) {
  switch (function) {
    case kTextOut:
      textOut(fields, context);
      return true;
    case kExtTextOut:
      extTextOut(fields, context);
      return true;
    default:
      return false;
  }
}

// Records of no group are not drawn: escapes, palettes, regions, ...
void play(ByteReader& fields, std::uint16_t function, std::uint64_t recordWords,
          DeviceContext& context) {
  WmfLayout layout(fields);
  if (playGdiCall(kSharedCalls.find(function), layout, context)) return;
  if (playMappingRecord(fields, function, context)) return;
  if (playBitmapRecord(fields, function, recordWords, context)) return;
  playTextRecord(fields, function, context);
}

// One record: its size in 16-bit words, its function, its parameters.
struct RecordHead {
  // Counts the whole record, its three header words included. It is 64-bit so that doubling a
  // 32-bit size to get bytes cannot overflow.
  std::uint64_t words = 0;
  std::uint16_t function = 0;
};

std::optional<RecordHead> recordAt(std::span<const std::uint8_t> records, std::size_t at) {
  // `at` must not be past the end, or this unsigned subtraction would wrap round. The walks keep
  // to that by starting at 0 and adding only sizes that were checked here to fit.
  if (records.size() - at < kRecordHeaderSize) return std::nullopt;
  ByteReader head(records.subspan(at, kRecordHeaderSize));
  RecordHead record;
  record.words = head.u32();
  record.function = head.u16();
  // A size of 2 words, 4 bytes, is refused as smaller than the header. Without the lower limit a
  // size of 0 would keep a walk in place, and the callers' subtraction of the header size would
  // wrap round.
  if (record.words * 2 < kRecordHeaderSize || record.words * 2 > records.size() - at)
    return std::nullopt;
  return record;
}

// Looks ahead through the records without playing them, because the mapping has to be set before
// the first one is drawn.
std::optional<PointF> firstWindowExtent(std::span<const std::uint8_t> records) {
  for (std::size_t at = 0;;) {
    const std::optional<RecordHead> record = recordAt(records, at);
    if (!record || record->function == kEof) return std::nullopt;
    // Five words are three of header and two of extent. A shorter record is passed over and the
    // search goes on.
    if (record->function == kSetWindowExt && record->words >= 5) {
      ByteReader fields(records.subspan(at + kRecordHeaderSize, 4));
      return pointYX(fields);
    }
    at += static_cast<std::size_t>(record->words * 2);
  }
}

// The records after the headers: the placeable header, when there is one,
// then the metafile header, whose size gives where the records begin.
std::optional<std::span<const std::uint8_t>> recordsOf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= kPlaceableHeaderSize && ByteReader(bytes).u32() == kPlaceableKey)
    bytes = bytes.subspan(kPlaceableHeaderSize);
  if (bytes.size() < kMetaHeaderSize) return std::nullopt;
  ByteReader header(bytes);
  header.skip(2);
  // The header's second word gives its own size in words: 9 means that the records begin at byte
  // 18. A start exactly at the end of the bytes is accepted and leaves no records, so the walks
  // end at once.
  const std::size_t recordsStart = std::size_t{header.u16()} * 2;
  if (recordsStart < kMetaHeaderSize || recordsStart > bytes.size()) return std::nullopt;
  return bytes.subspan(recordsStart);
}

// The points a figure record holds, read as playback reads them, and a step
// of its path for each.
std::uint64_t recordPathSize(ByteReader& fields, std::uint16_t function) {
  switch (function) {
    case kPolyline:
    case kPolygon: {
      const std::uint64_t count = fields.u16();
      // Four points that fit in the record give 8: 4 points and 4 steps. A count too large for the
      // record gives 0, as playback would draw nothing from it.
      return count * 4 <= fields.remaining() && count >= 2 ? 2 * count : 0;
    }
    case kPolyPolygon: {
      const std::uint64_t figures = fields.u16();
      if (figures * 2 > fields.remaining()) return 0;
      // Figures of fewer than two points are passed over.
      std::uint64_t total = 0;
      std::uint64_t drawn = 0;
      for (std::uint64_t figure = 0; figure < figures; ++figure) {
        const std::uint16_t count = fields.u16();
        // Figures of one point still take up space in the record, so they count towards the bytes
        // needed but not towards the path. Counts of 1 and 4 need 20 bytes of points and give 8.
        total += count;
        if (count >= 2) drawn += count;
      }
      return total * 4 <= fields.remaining() ? 2 * drawn : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// The sum cannot overflow: a record adds to it only if its points are there, at 4 bytes for every
// 2 counted, so the result stays below the number of bytes given.
std::uint64_t windowsMetafilePathSize(std::span<const std::uint8_t> bytes) {
  const auto records = recordsOf(bytes);
  if (!records) return 0;
  std::uint64_t pathSize = 0;
  for (std::size_t at = 0;;) {
    const std::optional<RecordHead> record = recordAt(*records, at);
    if (!record || record->function == kEof) return pathSize;
    const std::size_t size = static_cast<std::size_t>(record->words * 2);
    ByteReader fields(records->subspan(at + kRecordHeaderSize, size - kRecordHeaderSize));
    try {
      pathSize += recordPathSize(fields, record->function);
    } catch (const ShortRead&) {
      // Too short for its counts: playback passes it over.
    }
    at += size;
  }
}

void playWindowsMetafile(std::span<const std::uint8_t> bytes, int width, int height,
                         MetafileCanvas& canvas) {
  std::optional<Box> placeableBox;
  if (bytes.size() >= kPlaceableHeaderSize && ByteReader(bytes).u32() == kPlaceableKey) {
    // Skips the key and the 16-bit handle after it. The box is stored left, top, right, bottom,
    // unlike the boxes in the drawing records.
    ByteReader header(bytes.subspan(6));
    const double left = header.i16();
    const double top = header.i16();
    const double right = header.i16();
    placeableBox = Box{left, top, right, static_cast<double>(header.i16())};
  }
  const auto found = recordsOf(bytes);
  if (!found) return;
  const auto records = *found;

  DeviceContext context(canvas, Transform{}, DeviceResolution{},
                        DeviceContext::Edges::ExcludeRightBottom);
  Mapping& mapping = context.mapping();
  const std::optional<PointF> windowExtent = firstWindowExtent(records);
  if (placeableBox || windowExtent) {
    // In Windows the extents take effect only in the isotropic and anisotropic modes, so the mode
    // is set before them. A box 2000 x 1000 units in size shown at 200 x 100 pixels then gives 10
    // units to the pixel on both axes. The placeable box wins over the window extent. With
    // neither, the mapping stays as the context made it.
    mapping.setMode(static_cast<std::uint32_t>(Mapping::Mode::Anisotropic));
    if (placeableBox) {
      mapping.setWindowOrigin({placeableBox->left, placeableBox->top});
      mapping.setWindowExtent(placeableBox->width(), placeableBox->height());
    } else {
      mapping.setWindowExtent(windowExtent->x, windowExtent->y);
    }
    mapping.setViewportExtent(width, height);
  }

  // Each step moves by the record's size, at least 6 bytes, so the walk
  // always ends.
  for (std::size_t at = 0;;) {
    const std::optional<RecordHead> record = recordAt(records, at);
    if (!record || record->function == kEof) return;
    const std::size_t size = static_cast<std::size_t>(record->words * 2);
    // The reader ends where the record does, so a record with too few fields runs into a ShortRead
    // instead of reading the next record's bytes.
    ByteReader fields(records.subspan(at + kRecordHeaderSize, size - kRecordHeaderSize));
    try {
      // The try is inside the loop, so a short record costs only itself and playback goes on with
      // the next.
      play(fields, record->function, record->words, context);
    } catch (const ShortRead&) {
      // The record is shorter than its fields: it is passed over.
    }
    // The step is the record's stated size, not the bytes `play` read, so parameters left unread
    // do not matter.
    at += size;
  }
}
