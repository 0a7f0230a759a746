#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/metafile/clipping.h"
#include "picture/metafile/figures.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile/image_budget.h"
#include "picture/metafile/mapping.h"
#include "picture/metafile/metafile_canvas.h"
#include "picture/metafile/raster_operations.h"
#include "picture/metafile/text_layout.h"

// The playback state that Windows keeps in a device context, shared by both
// metafile formats: the object table, the selected pen, brush and font, the
// colours and modes, the current position, the mapping, the path being
// recorded, the clipping area, the stack of saved states, and what is left of
// the allowance for decoding bitmaps. Its drawing calls take logical units
// and hand device-pixel primitives to the canvas.
class DeviceContext {
 public:
  // Windows metafiles come from the older drawing model, where rectangles,
  // ellipses and their kind leave out their right and bottom edges.
  enum class Edges { Inclusive, ExcludeRightBottom };

  // `playback` maps the reference device's pixels onto the picture's.
  DeviceContext(MetafileCanvas& canvas, const Transform& playback, DeviceResolution resolution,
                Edges edges);

  Mapping& mapping() { return m_state.mapping; }
  ObjectTable& objects() { return m_objects; }
  ImageBudget& images() { return m_images; }
  // The selected font's charset, which byte text is read in.
  std::uint8_t fontCharset() const { return m_state.font.charset; }

  // Saved states. RestoreDC takes a negative count back from the newest, or
  // a positive position from the oldest; others are ignored.
  void save();
  void restore(std::int32_t which);

  void setBackgroundMode(std::uint32_t mode);
  void setBackgroundColor(TColor color) { m_state.backgroundColor = color; }
  void setTextColor(TColor color) { m_state.textColor = color; }
  void setTextAlign(std::uint32_t flags) { m_state.textAlign = flags; }
  void setPolyFillMode(std::uint32_t mode);
  void setRop2(std::uint32_t mix) { m_state.rop2 = mix; }
  void setArcDirection(std::uint32_t direction);
  void setMiterLimit(double limit);

  // Takes a copy of the object into the state; nothing changes for an index
  // that names none.
  void selectObject(std::uint32_t index);

  void moveTo(PointF point);
  void lineTo(PointF point);
  void polyline(std::span<const PointF> points);
  void polylineTo(std::span<const PointF> points);
  void polyBezier(std::span<const PointF> points);
  void polyBezierTo(std::span<const PointF> points);
  void polygon(std::span<const PointF> points);
  // `counts` splits `points` into figures, polygons when `closed`, else
  // polylines; the caller has checked that they add up to no more than
  // there are points.
  void polyPoly(std::span<const PointF> points, std::span<const std::uint32_t> counts, bool closed);
  // Point types: 1 close figure (with 2 or 4), 2 line to, 4 curve to, 6 move to.
  void polyDraw(std::span<const PointF> points, std::span<const std::uint8_t> types);
  void rectangle(const Box& box);
  void roundRect(const Box& box, double cornerWidth, double cornerHeight);
  void ellipse(const Box& box);
  void arc(const Box& box, PointF start, PointF end);
  void arcTo(const Box& box, PointF start, PointF end);
  void chord(const Box& box, PointF start, PointF end);
  void pie(const Box& box, PointF start, PointF end);
  void angleArc(PointF center, double radius, double startDegrees, double sweepDegrees);
  void setPixel(PointF point, TColor color);
  // Rectangles in logical units, filled with the given brush or the
  // selected one.
  void fillRegion(std::span<const Box> rectangles, std::optional<std::uint32_t> brushIndex);

  void beginPath();
  void endPath();
  void closeFigure();
  void abortPath();
  void fillPath();
  void strokePath();
  void strokeAndFillPath();
  // Region modes: 1 and, 2 or, 3 xor, 4 diff, 5 copy.
  void selectClipPath(std::uint32_t mode);

  void intersectClipRect(const Box& box);
  void excludeClipRect(const Box& box);
  void offsetClip(double x, double y);
  // Rectangles in reference-device pixels; none with copy clears the clip.
  void selectClipRectangles(std::span<const Box> rectangles, std::uint32_t mode);

  void text(const TextOutput& output);
  void bitmap(const BitmapOutput& output);

 private:
  struct State {
    Mapping mapping;
    LogicalPen pen;
    LogicalBrush brush;
    LogicalFont font;
    TColor textColor = clBlack;
    TColor backgroundColor = clWhite;
    bool opaqueBackground = true;
    std::uint32_t textAlign = 0;
    FillRule fillRule = FillRule::Alternate;
    std::uint32_t rop2 = 13;  // R2_COPYPEN
    bool clockwise = false;
    double miterLimit = 10;
    PointF position;  // logical
    ClipArea clip;
  };

  Transform toDevice() const;
  std::optional<PointF> devicePoint(PointF logical) const;
  std::optional<DevicePath> deviceFigure(std::span<const PointF> points, bool closed) const;
  std::optional<BoxFrame> boxFrame(const Box& box, bool forFigure) const;

  std::optional<StrokeStyle> stroke() const;
  std::optional<FillStyle> fill(const LogicalBrush& brush) const;
  bool drawsNothing() const;

  // Draws, or adds to the path while one is being recorded.
  void output(DevicePath figure, bool fills, bool strokes);
  void fillFigure(const DevicePath& figure, const LogicalBrush& brush);
  void strokeFigure(DevicePath figure);
  enum class ArcKind { Arc, ArcTo, Chord, Pie };
  void arcFigure(const Box& box, PointF start, PointF end, ArcKind kind);
  // The figure that a line-to, curve-to or arc-to continues: the path's open
  // figure, or a new one from the current position.
  DevicePath* continuedFigure(DevicePath& local);
  void finishContinued(DevicePath& local, PointF newPosition);
  Box insideFrame(const Box& box) const;
  void changeClip(ClipStep step, bool replace);
  // Hands the canvas the clipping area when it is not the one it holds.
  void publishClip();
  void fillDevice(const DevicePath& figure, FillStyle style);

  MetafileCanvas& m_canvas;
  Transform m_playback;
  Edges m_edges;
  State m_state;
  std::vector<State> m_saved;
  ObjectTable m_objects;
  bool m_recordingPath = false;
  bool m_pathFigureOpen = false;
  DevicePath m_path;
  ClipTracker m_clips;
  ImageBudget m_images;
};
