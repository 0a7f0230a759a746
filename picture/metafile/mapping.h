#pragma once

#include <cstdint>

#include "picture/metafile/transform.h"

// The reference device's resolution, which the fixed mapping modes scale
// their physical units by.
struct DeviceResolution {
  double pixelsPerMillimeterX = 96 / 25.4;
  double pixelsPerMillimeterY = 96 / 25.4;
};

// How a device context turns logical coordinates into device pixels: the
// world transform (enhanced metafiles only), then the mapping from the
// window (page space) onto the viewport (device space), as the mapping mode
// says.
class Mapping {
 public:
  enum class Mode : std::uint32_t {
    Text = 1,        // one unit, one pixel; y down
    LoMetric = 2,    // 0.1 mm; y up
    HiMetric = 3,    // 0.01 mm
    LoEnglish = 4,   // 0.01 inch
    HiEnglish = 5,   // 0.001 inch
    Twips = 6,       // 1/1440 inch
    Isotropic = 7,   // window onto viewport, the same scale on both axes
    Anisotropic = 8  // window onto viewport
  };

  explicit Mapping(DeviceResolution resolution = {});

  Mode mode() const { return m_mode; }
  // Unknown modes are ignored. A fixed mode sets both extents to its own
  // scale; the two free modes keep the extents they find.
  void setMode(std::uint32_t mode);
  // Extents count only in the two free modes, and never when 0.
  void setWindowExtent(double x, double y);
  void setViewportExtent(double x, double y);
  void scaleWindowExtent(double xNum, double xDenom, double yNum, double yDenom);
  void scaleViewportExtent(double xNum, double xDenom, double yNum, double yDenom);
  void setWindowOrigin(PointF origin) { m_windowOrigin = origin; }
  void setViewportOrigin(PointF origin) { m_viewportOrigin = origin; }
  void offsetWindowOrigin(double x, double y);
  void offsetViewportOrigin(double x, double y);

  // ModifyWorldTransform's modes: 1 identity, 2 the given transform before
  // the world's, 3 after it, 4 in its place. A transform that cannot be
  // inverted, or is not finite, is refused.
  void setWorld(const Transform& world);
  void modifyWorld(const Transform& transform, std::uint32_t mode);
  const Transform& world() const { return m_world; }

  Transform pageToDevice() const;
  Transform logicalToDevice() const { return m_world.then(pageToDevice()); }

 private:
  void setFixedExtents();
  void fitIsotropic();

  DeviceResolution m_resolution;
  Mode m_mode = Mode::Text;
  PointF m_windowOrigin;
  PointF m_windowExtent{1, 1};
  PointF m_viewportOrigin;
  PointF m_viewportExtent{1, 1};
  Transform m_world;
};
