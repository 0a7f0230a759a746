#pragma once

#include <QPainter>
#include <QPainterPath>
#include <vector>

#include "picture/metafile/metafile_canvas.h"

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
  // The clip is worked out only when something is drawn under it: a file
  // may change it many times between two drawings.
  void applyClip();

  QPainter& m_painter;
  std::vector<ClipStep> m_clip;
  bool m_clipChanged = false;
};

QPainterPath painterPath(const DevicePath& path, FillRule rule);
