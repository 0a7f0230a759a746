#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "picture/bitmap.h"
#include "picture/dib_reader.h"
#include "picture/metafile/device_context.h"
#include "picture/metafile/figures.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile/image_budget.h"

// The calls that enhanced and Windows metafiles both record: the drawing
// calls of the older model, which each format stores in a layout of its own.
// A player looks up the call its record holds and plays it here, through a
// reader of its format's layout (`RecordLayout`); the records that only one
// format has, and text and bitmaps, whose layouts have nothing in common but
// the output they hand the device context, it plays itself.
enum class GdiCall : std::uint8_t {
  // State.
  SaveDc,
  RestoreDc,
  SetBackgroundMode,
  SetMapMode,
  SetRop2,
  SetPolyFillMode,
  SetTextAlign,
  SetBackgroundColor,
  SetTextColor,
  // Mapping.
  SetWindowOrigin,
  SetWindowExtent,
  SetViewportOrigin,
  SetViewportExtent,
  ScaleWindowExtent,
  ScaleViewportExtent,
  // Objects.
  SelectObject,
  DeleteObject,
  CreatePen,
  CreateBrush,
  CreateFont,
  CreatePatternBrush,
  // Palettes, regions, colour spaces: not drawn with, but they take a slot.
  CreateUnusedObject,
  // Figures.
  MoveTo,
  LineTo,
  Polyline,
  Polygon,
  PolyPolygon,
  Rectangle,
  RoundRect,
  Ellipse,
  Arc,
  Chord,
  Pie,
  SetPixel,
  // Clipping.
  IntersectClipRect,
  ExcludeClipRect,
  OffsetClip,
  // A record of none of these: its player plays it itself.
  Other,
};

// Parameters that the formats store in different orders, in the call's.
struct ExtentScale {
  double xNumerator = 0;
  double xDenominator = 0;
  double yNumerator = 0;
  double yDenominator = 0;
};
struct ArcParameters {
  Box box;
  PointF start;
  PointF end;
};
struct RoundRectParameters {
  Box box;
  double cornerWidth = 0;
  double cornerHeight = 0;
};
struct PixelParameters {
  PointF point;
  TColor color = clBlack;
};
// A poly-polygon's points, split into figures by the counts.
struct Figures {
  std::vector<PointF> points;
  std::vector<std::uint32_t> counts;
};

// How a format lays out the parameters of the calls above. Each read takes
// the next field of the record and raises a short read where the record
// ends first, as ByteReader does.
template <class Layout>
concept RecordLayout = requires(Layout& layout, std::size_t count, std::uint8_t charset,
                                ImageBudget& images) {
  // A mode, a set of flags, an index or a coordinate: 32 bits wide in
  // enhanced files, 16 in Windows ones.
  { layout.number() } -> std::same_as<std::uint32_t>;
  { layout.signedNumber() } -> std::same_as<std::int32_t>;
  layout.skipNumbers(count);
  { layout.byte() } -> std::same_as<std::uint8_t>;
  layout.skipBytes(count);
  { layout.color() } -> std::same_as<TColor>;
  { layout.point() } -> std::same_as<PointF>;
  { layout.box() } -> std::same_as<Box>;
  { layout.scale() } -> std::same_as<ExtentScale>;
  { layout.arc() } -> std::same_as<ArcParameters>;
  { layout.roundRect() } -> std::same_as<RoundRectParameters>;
  { layout.pixel() } -> std::same_as<PixelParameters>;
  // A count and as many points.
  { layout.points() } -> std::same_as<std::vector<PointF>>;
  // Nothing where the counts do not hold together; the figures' points
  // are not drawn then.
  { layout.figures() } -> std::same_as<std::optional<Figures>>;
  // The slot an object record names; nothing where the format puts
  // each new object into the lowest free slot.
  { layout.objectSlot() } -> std::same_as<std::optional<std::uint32_t>>;
  // A font's face name, in UTF-8, after the rest of its LOGFONT.
  { layout.faceName(charset) } -> std::same_as<std::string>;
  // A pattern brush's bitmap, decoded within the playback's allowance;
  // nothing where it is not drawn.
  { layout.patternBitmap(images) } -> std::same_as<std::optional<TBitmap>>;
};

// A format's record number and the call its records hold.
struct RecordCall {
  std::uint32_t record = 0;
  GdiCall call = GdiCall::SaveDc;
};

// The call of each record number below `Size`, made when compiling from a
// format's list of record numbers, so that finding it takes one look.
template <std::size_t Size>
class CallsByRecord {
 public:
  constexpr explicit CallsByRecord(std::span<const RecordCall> records) {
    m_calls.fill(GdiCall::Other);
    for (const RecordCall& entry : records) {
      // Either stops the compilation: the list is wrong.
      if (entry.record >= Size) throw "a record number past the table";
      if (m_calls[entry.record] != GdiCall::Other) throw "a record number listed twice";
      m_calls[entry.record] = entry.call;
    }
  }

  GdiCall find(std::uint32_t record) const {
    return record < Size ? m_calls[record] : GdiCall::Other;
  }

 private:
  std::array<GdiCall, Size> m_calls{};
};

namespace gdi_call {

// Into the slot the record names, or, where its format names none, the
// lowest free one.
inline void keep(DeviceContext& context, std::optional<std::uint32_t> slot, GdiObject object) {
  if (slot) {
    context.objects().store(*slot, std::move(object));
  } else {
    context.objects().add(std::move(object));
  }
}

// LOGFONT: the size, weight and style, the charset, then the face's name.
template <RecordLayout Layout>
LogicalFont font(Layout& layout) {
  LogicalFont font;
  font.height = layout.signedNumber();
  layout.skipNumbers(1);  // width: the face's own
  font.escapement = layout.signedNumber();
  layout.skipNumbers(1);  // orientation of each character: drawn along the escapement
  font.weight = layout.signedNumber();
  font.italic = layout.byte() != 0;
  font.underline = layout.byte() != 0;
  font.strikeOut = layout.byte() != 0;
  font.charset = layout.byte();
  layout.skipBytes(3);  // output and clipping precision, quality
  font.family = familyFromPitchAndFamily(layout.byte());
  font.face = layout.faceName(font.charset);
  return font;
}

// Each group plays the calls of its kind and says whether the call was one.
// The groups are inlined into the players' record loops: a file of a
// million small records plays in under two milliseconds, to which a call
// for each record would add two fifths again.

template <RecordLayout Layout>
[[gnu::always_inline]] inline bool playStateCall(GdiCall call, Layout& layout,
                                                 DeviceContext& context) {
  switch (call) {
    case GdiCall::SaveDc:
      context.save();
      return true;
    case GdiCall::RestoreDc:
      context.restore(layout.signedNumber());
      return true;
    case GdiCall::SetBackgroundMode:
      context.setBackgroundMode(layout.number());
      return true;
    case GdiCall::SetMapMode:
      context.mapping().setMode(layout.number());
      return true;
    case GdiCall::SetRop2:
      context.setRop2(layout.number());
      return true;
    case GdiCall::SetPolyFillMode:
      context.setPolyFillMode(layout.number());
      return true;
    case GdiCall::SetTextAlign:
      context.setTextAlign(layout.number());
      return true;
    case GdiCall::SetBackgroundColor:
      context.setBackgroundColor(layout.color());
      return true;
    case GdiCall::SetTextColor:
      context.setTextColor(layout.color());
      return true;
    default:
      return false;
  }
}

template <RecordLayout Layout>
[[gnu::always_inline]] inline bool playMappingCall(GdiCall call, Layout& layout,
                                                   DeviceContext& context) {
  Mapping& mapping = context.mapping();
  switch (call) {
    case GdiCall::SetWindowOrigin:
      mapping.setWindowOrigin(layout.point());
      return true;
    case GdiCall::SetWindowExtent: {
      const PointF extent = layout.point();
      mapping.setWindowExtent(extent.x, extent.y);
      return true;
    }
    case GdiCall::SetViewportOrigin:
      mapping.setViewportOrigin(layout.point());
      return true;
    case GdiCall::SetViewportExtent: {
      const PointF extent = layout.point();
      mapping.setViewportExtent(extent.x, extent.y);
      return true;
    }
    case GdiCall::ScaleWindowExtent:
    case GdiCall::ScaleViewportExtent: {
      const ExtentScale scale = layout.scale();
      if (call == GdiCall::ScaleWindowExtent) {
        mapping.scaleWindowExtent(scale.xNumerator, scale.xDenominator, scale.yNumerator,
                                  scale.yDenominator);
      } else {
        mapping.scaleViewportExtent(scale.xNumerator, scale.xDenominator, scale.yNumerator,
                                    scale.yDenominator);
      }
      return true;
    }
    default:
      return false;
  }
}

template <RecordLayout Layout>
[[gnu::always_inline]] inline bool playObjectCall(GdiCall call, Layout& layout,
                                                  DeviceContext& context) {
  switch (call) {
    case GdiCall::SelectObject:
      context.selectObject(layout.number());
      return true;
    case GdiCall::DeleteObject:
      context.objects().remove(layout.number());
      return true;
    case GdiCall::CreatePen: {
      const std::optional<std::uint32_t> slot = layout.objectSlot();
      const std::uint32_t style = layout.number();
      const double width = layout.signedNumber();
      layout.skipNumbers(1);  // the width is a point's x; its y is not used
      const TColor color = layout.color();
      keep(context, slot, penFromRecord(style, width, color, false));
      return true;
    }
    case GdiCall::CreateBrush: {
      const std::optional<std::uint32_t> slot = layout.objectSlot();
      const std::uint32_t style = layout.number();
      const TColor color = layout.color();
      keep(context, slot, brushFromRecord(style, color, layout.number()));
      return true;
    }
    case GdiCall::CreateFont: {
      const std::optional<std::uint32_t> slot = layout.objectSlot();
      keep(context, slot, font(layout));
      return true;
    }
    case GdiCall::CreatePatternBrush: {
      const std::optional<std::uint32_t> slot = layout.objectSlot();
      LogicalBrush brush;
      brush.style = LogicalBrush::Style::Pattern;
      if (const std::optional<TBitmap> bitmap = layout.patternBitmap(context.images()))
        brush.pattern =
            std::make_shared<const RgbaImage>(rgbaFromBitmap(*bitmap, AlphaUse::Opaque));
      keep(context, slot, brush);
      return true;
    }
    case GdiCall::CreateUnusedObject:
      // Its slot is taken, so that the slots after it keep their numbers.
      keep(context, layout.objectSlot(), std::monostate{});
      return true;
    default:
      return false;
  }
}

template <RecordLayout Layout>
[[gnu::always_inline]] inline bool playFigureCall(GdiCall call, Layout& layout,
                                                  DeviceContext& context) {
  switch (call) {
    case GdiCall::MoveTo:
      context.moveTo(layout.point());
      return true;
    case GdiCall::LineTo:
      context.lineTo(layout.point());
      return true;
    case GdiCall::Polyline:
      context.polyline(layout.points());
      return true;
    case GdiCall::Polygon:
      context.polygon(layout.points());
      return true;
    case GdiCall::PolyPolygon:
      if (const std::optional<Figures> figures = layout.figures())
        context.polyPoly(figures->points, figures->counts, true);
      return true;
    case GdiCall::Rectangle:
      context.rectangle(layout.box());
      return true;
    case GdiCall::RoundRect: {
      const RoundRectParameters round = layout.roundRect();
      context.roundRect(round.box, round.cornerWidth, round.cornerHeight);
      return true;
    }
    case GdiCall::Ellipse:
      context.ellipse(layout.box());
      return true;
    case GdiCall::Arc:
    case GdiCall::Chord:
    case GdiCall::Pie: {
      const ArcParameters arc = layout.arc();
      if (call == GdiCall::Arc) context.arc(arc.box, arc.start, arc.end);
      if (call == GdiCall::Chord) context.chord(arc.box, arc.start, arc.end);
      if (call == GdiCall::Pie) context.pie(arc.box, arc.start, arc.end);
      return true;
    }
    case GdiCall::SetPixel: {
      const PixelParameters pixel = layout.pixel();
      context.setPixel(pixel.point, pixel.color);
      return true;
    }
    default:
      return false;
  }
}

template <RecordLayout Layout>
[[gnu::always_inline]] inline bool playClipCall(GdiCall call, Layout& layout,
                                                DeviceContext& context) {
  switch (call) {
    case GdiCall::IntersectClipRect:
      context.intersectClipRect(layout.box());
      return true;
    case GdiCall::ExcludeClipRect:
      context.excludeClipRect(layout.box());
      return true;
    case GdiCall::OffsetClip: {
      const PointF offset = layout.point();
      context.offsetClip(offset.x, offset.y);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace gdi_call

// Says whether the call was one of those above, not `Other`.
template <RecordLayout Layout>
[[gnu::always_inline]] inline bool playGdiCall(GdiCall call, Layout& layout,
                                               DeviceContext& context) {
  return gdi_call::playStateCall(call, layout, context) ||
         gdi_call::playMappingCall(call, layout, context) ||
         gdi_call::playObjectCall(call, layout, context) ||
         gdi_call::playFigureCall(call, layout, context) ||
         gdi_call::playClipCall(call, layout, context);
}
