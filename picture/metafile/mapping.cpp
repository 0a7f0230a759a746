/*
 * Keeps the state that turns logical coordinates into device pixels: a mapping mode, window and
 * viewport origins and extents, and a world transform. The setters check their input and store it,
 * and pageToDevice builds the transform afresh from the stored values on each call. Extents come
 * from the mode itself in the fixed modes and from the caller in the two free ones. Refused input
 * leaves the earlier state in force, so the window extent that pageToDevice divides by is never 0.
 */
#include "picture/metafile/mapping.h"

#include <cmath>

namespace {

constexpr double kMillimetersPerInch = 25.4;

// Negative extents pass, since their sign is what mirrors an axis.
bool usable(double extent) { return extent != 0 && std::isfinite(extent); }

}  // namespace

Mapping::Mapping(DeviceResolution resolution) : m_resolution(resolution) {}

void Mapping::setMode(std::uint32_t mode) {
  if (mode < static_cast<std::uint32_t>(Mode::Text) ||
      mode > static_cast<std::uint32_t>(Mode::Anisotropic))
    return;
  const Mode next = static_cast<Mode>(mode);
  // Choosing the free mode already in force keeps its extents.
  if (next == m_mode) return;
  m_mode = next;
  // The extents found here may come from a fixed mode and can differ in scale, so they are fitted
  // at once.
  if (m_mode == Mode::Isotropic) fitIsotropic();
  if (m_mode != Mode::Isotropic && m_mode != Mode::Anisotropic) setFixedExtents();
}

// The window extent in the mode's units against the viewport extent in
// pixels, over the same physical length; the viewport's y runs up.
void Mapping::setFixedExtents() {
  const double perMillimeterX = m_resolution.pixelsPerMillimeterX;
  const double perMillimeterY = m_resolution.pixelsPerMillimeterY;
  switch (m_mode) {
    case Mode::Text:
      m_windowExtent = {1, 1};
      m_viewportExtent = {1, 1};
      return;
    case Mode::LoMetric:
      // Ten units of 0.1 mm span one millimetre, about 3.78 pixels at the default resolution.
      m_windowExtent = {10, 10};
      m_viewportExtent = {perMillimeterX, -perMillimeterY};
      return;
    case Mode::HiMetric:
      m_windowExtent = {100, 100};
      m_viewportExtent = {perMillimeterX, -perMillimeterY};
      return;
    case Mode::LoEnglish:
      m_windowExtent = {100, 100};
      break;
    case Mode::HiEnglish:
      m_windowExtent = {1000, 1000};
      break;
    case Mode::Twips:
      m_windowExtent = {1440, 1440};
      break;
    default:
      return;
  }
  // Shared by the modes based on inches: in Twips at the default resolution, 1440 units span 96
  // pixels, and a positive y goes up.
  m_viewportExtent = {perMillimeterX * kMillimetersPerInch, -perMillimeterY * kMillimetersPerInch};
}

// In the isotropic mode a unit covers the same length on both axes: the
// viewport extent that would stretch it more is cut down to the other's
// scale, keeping its sign.
void Mapping::fitIsotropic() {
  // Scales are compared in millimetres per unit, so devices with unequal resolutions on the two
  // axes still get equal lengths. With equal resolutions, window 100 by 100 and viewport 200 by
  // 100 give a ratio of 2 to 1, and the viewport becomes 100 by 100.
  const double scaleX =
      std::abs(m_viewportExtent.x / m_windowExtent.x) / m_resolution.pixelsPerMillimeterX;
  const double scaleY =
      std::abs(m_viewportExtent.y / m_windowExtent.y) / m_resolution.pixelsPerMillimeterY;
  if (scaleX > scaleY) {
    m_viewportExtent.x *= scaleY / scaleX;
  } else if (scaleY > scaleX) {
    m_viewportExtent.y *= scaleX / scaleY;
  }
}

void Mapping::setWindowExtent(double x, double y) {
  if (m_mode != Mode::Isotropic && m_mode != Mode::Anisotropic) return;
  if (!usable(x) || !usable(y)) return;
  m_windowExtent = {x, y};
  // The cut changes the stored viewport extent, so the order of calls matters: a window extent set
  // later is fitted to a viewport already reduced.
  if (m_mode == Mode::Isotropic) fitIsotropic();
}

void Mapping::setViewportExtent(double x, double y) {
  if (m_mode != Mode::Isotropic && m_mode != Mode::Anisotropic) return;
  if (!usable(x) || !usable(y)) return;
  m_viewportExtent = {x, y};
  if (m_mode == Mode::Isotropic) fitIsotropic();
}

void Mapping::scaleWindowExtent(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  // Going through the setter applies its mode check and refuses a result of 0, as from a zero
  // numerator.
  setWindowExtent(m_windowExtent.x * xNum / xDenom, m_windowExtent.y * yNum / yDenom);
}

void Mapping::scaleViewportExtent(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  setViewportExtent(m_viewportExtent.x * xNum / xDenom, m_viewportExtent.y * yNum / yDenom);
}

void Mapping::offsetWindowOrigin(double x, double y) {
  m_windowOrigin.x += x;
  m_windowOrigin.y += y;
}

void Mapping::offsetViewportOrigin(double x, double y) {
  m_viewportOrigin.x += x;
  m_viewportOrigin.y += y;
}

void Mapping::setWorld(const Transform& world) {
  if (!world.isFinite() || world.determinant() == 0) return;
  m_world = world;
}

void Mapping::modifyWorld(const Transform& transform, std::uint32_t mode) {
  switch (mode) {
    case 1:
      m_world = Transform{};
      return;
    case 2:
      // The left operand of `then` applies first. The product goes through setWorld, so one that
      // overflows or cannot be inverted keeps the old world.
      setWorld(transform.then(m_world));
      return;
    case 3:
      setWorld(m_world.then(transform));
      return;
    case 4:
      setWorld(transform);
      return;
    default:
      return;
  }
}

Transform Mapping::pageToDevice() const {
  const double scaleX = m_viewportExtent.x / m_windowExtent.x;
  const double scaleY = m_viewportExtent.y / m_windowExtent.y;
  // With window origin 10 and extent 100, viewport origin 5 and extent 200, x = 60 becomes 50,
  // then 100, then 105.
  return Transform::translation(-m_windowOrigin.x, -m_windowOrigin.y)
      .then(Transform::scaling(scaleX, scaleY))
      .then(Transform::translation(m_viewportOrigin.x, m_viewportOrigin.y));
}
