#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

#include "picture/metafile/metafile_canvas.h"
#include "picture/metafile/pixel_region.h"

// Draws a metafile's primitives with a QPainter on an image whose
// coordinates are the picture's pixels. Under a clipping area other than a
// rectangle only an image is drawn on: another device shows nothing there.
class MetafilePainter final : public MetafileCanvas {
 public:
  explicit MetafilePainter(QPainter& painter);

  void fillPath(const DevicePath& path, FillRule rule, const FillStyle& fill) override;
  void strokePath(const DevicePath& path, const StrokeStyle& stroke) override;
  double drawText(const TextRun& run) override;
  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override;
  void setClip(std::span<const ClipStep> steps) override;

 private:
  // The clip is worked out only when something is drawn under it: a file
  // may change it many times between two drawings.
  void applyClip();
  // Draws with the painter itself, or under a clipping area of whole pixels
  // onto a copy of the image's pixels within `bounds` (in the picture's
  // coordinates), of which only those inside the area are taken back.
  void drawClipped(const QRectF& bounds, const std::function<void(QPainter&)>& draw);

  QPainter& m_painter;
  std::vector<ClipStep> m_clip;
  bool m_clipChanged = false;
  // The clipping area on the device when it is not a rectangle, and the
  // pixels it bounds.
  std::optional<PixelRegion> m_area;
  QRect m_areaBounds;
  QImage m_layer;
};

QPainterPath painterPath(const DevicePath& path, FillRule rule);
