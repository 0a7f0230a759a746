#pragma once

#include "picture/metafile/metafile_canvas.h"

#include <QPainter>
#include <QPainterPath>

// Draws a metafile's primitives with a QPainter whose coordinates are the
// picture's pixels.
class MetafilePainter final : public MetafileCanvas {
 public:
  explicit MetafilePainter(QPainter& painter);

  void fillPath(const DevicePath& path, FillRule rule, const FillStyle& fill) override;
  void strokePath(const DevicePath& path, const StrokeStyle& stroke) override;
  double drawText(const TextRun& run) override;
  void drawImage(const RgbaImage& image, const ImagePlacement& placement) override;
  void setClip(std::span<const ClipStep> steps) override;

 private:
  QPainter& m_painter;
};

QPainterPath painterPath(const DevicePath& path, FillRule rule);
