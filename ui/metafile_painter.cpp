#include "ui/metafile_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "picture/metafile/pixel_region.h"

namespace {

QColor qtColor(TColor color) { return QColor(redOf(color), greenOf(color), blueOf(color)); }

Qt::BrushStyle hatchPattern(FillStyle::Hatch hatch) {
  switch (hatch) {
    case FillStyle::Hatch::Horizontal:
      return Qt::HorPattern;
    case FillStyle::Hatch::Vertical:
      return Qt::VerPattern;
    case FillStyle::Hatch::ForwardDiagonal:  // top left to bottom right
      return Qt::FDiagPattern;
    case FillStyle::Hatch::BackwardDiagonal:
      return Qt::BDiagPattern;
    case FillStyle::Hatch::Cross:
      return Qt::CrossPattern;
    case FillStyle::Hatch::DiagonalCross:
      return Qt::DiagCrossPattern;
  }
  return Qt::HorPattern;
}

// The result only points at the pixels of `image` and copies nothing, so it must not outlive them.
// Whoever keeps it longer has to take a copy, as the pattern brush in fillPath does.
QImage qtImage(const RgbaImage& image) {
  return QImage(image.pixels.data(), image.width, image.height, image.width * 4,
                QImage::Format_RGBA8888);
}

// Dashes as the desktop draws them: in pixels for thin pens, in pen widths
// for wide ones (Qt counts both in pen widths).
QList<qreal> dashPattern(StrokeStyle::Dash dash, bool thin) {
  // A wide pen of width 4 turns {3, 1} into a dash of 12 and a gap of 4, while a thin pen is drawn
  // 1 wide, so its numbers are pixels as they stand.
  switch (dash) {
    case StrokeStyle::Dash::Dash:
      return thin ? QList<qreal>{18, 6} : QList<qreal>{3, 1};
    case StrokeStyle::Dash::Dot:
      return thin ? QList<qreal>{3, 3} : QList<qreal>{1, 1};
    case StrokeStyle::Dash::DashDot:
      return thin ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1};
    case StrokeStyle::Dash::DashDotDot:
      return thin ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1};
    case StrokeStyle::Dash::Alternate:
      return {1, 1};
    case StrokeStyle::Dash::Solid:
      break;
  }
  // An empty list tells strokePath to leave the pen solid.
  return {};
}

QFont::StyleHint styleHint(FontStyle::Family family) {
  switch (family) {
    case FontStyle::Family::Serif:
      return QFont::Serif;
    case FontStyle::Family::SansSerif:
      return QFont::SansSerif;
    case FontStyle::Family::Monospace:
      return QFont::Monospace;
    case FontStyle::Family::Script:
      return QFont::Cursive;
    case FontStyle::Family::Decorative:
      return QFont::Decorative;
    case FontStyle::Family::Any:
      break;
  }
  return QFont::AnyStyle;
}

// A font whose em is `emPixels` high on a device of this resolution.
void setPixelHeight(QFont& font, double emPixels, const QPaintDevice* device) {
  // Without a device, or with one that reports no resolution, 96 dots per inch are assumed.
  const double dpi = device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
  // A point is 1/72 inch, so 16 pixels at 96 dots per inch become 12 points.
  font.setPointSizeF(emPixels * 72 / dpi);
}

QFont qtFont(const FontStyle& style, const QPaintDevice* device) {
  QFont font;
  if (!style.face.empty()) font.setFamily(QString::fromStdString(style.face));
  font.setStyleHint(styleHint(style.family));
  // A weight outside the range is pulled to its nearer end, so 0 becomes 100.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 100, 900)));
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setStrikeOut(style.strikeOut);
  font.setKerning(false);
  setPixelHeight(font, style.height, device);
  if (style.cellHeight) {
    // The cell holds the internal leading too: the em is the cell's share
    // of it that the face's own metrics give.
    const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(device));
    const double cell = metrics.ascent() + metrics.descent();
    // The font was first set with the wanted height as its em, which shows how much taller the
    // cell comes out. If a height of 20 gives a cell of 25, the em becomes 20 * 20 / 25 = 16 and
    // the cell then comes to about 20.
    if (cell > 0) setPixelHeight(font, style.height * style.height / cell, device);
  }
  return font;
}

}  // namespace

QPainterPath painterPath(const DevicePath& path, FillRule rule) {
  QPainterPath result;
  result.setFillRule(rule == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
  const std::vector<PointF>& points = path.points();
  // Verbs and points lie in separate lists, and `at` is the next unused point. A move or line
  // takes one, a cubic three, a close none, so Move, Cubic, Close uses points 0 to 3. Each case
  // must advance by what it read, or the following verbs get the wrong points.
  std::size_t at = 0;
  for (DevicePath::Verb verb : path.verbs()) {
    switch (verb) {
      case DevicePath::Verb::Move:
        result.moveTo(points[at].x, points[at].y);
        at += 1;
        break;
      case DevicePath::Verb::Line:
        result.lineTo(points[at].x, points[at].y);
        at += 1;
        break;
      case DevicePath::Verb::Cubic:
        result.cubicTo(points[at].x, points[at].y, points[at + 1].x, points[at + 1].y,
                       points[at + 2].x, points[at + 2].y);
        at += 3;
        break;
      case DevicePath::Verb::Close:
        result.closeSubpath();
        break;
    }
  }
  return result;
}

// The painter is held by reference and must outlive this object. Until setClip is first called,
// the painter keeps whatever clip it came with.
MetafilePainter::MetafilePainter(QPainter& painter) : m_painter(painter) {
  m_painter.setRenderHint(QPainter::Antialiasing);
  m_painter.setRenderHint(QPainter::TextAntialiasing);
}

void MetafilePainter::fillPath(const DevicePath& path, FillRule rule, const FillStyle& fill) {
  const QPainterPath area = painterPath(path, rule);
  drawClipped(area.controlPointRect(), [&](QPainter& painter) {
    switch (fill.kind) {
      case FillStyle::Kind::Solid:
        painter.fillPath(area, qtColor(fill.color));
        return;
      case FillStyle::Kind::Hatch:
        if (fill.hatchBackground) painter.fillPath(area, qtColor(*fill.hatchBackground));
        painter.setBrushOrigin(0, 0);
        painter.fillPath(area, QBrush(qtColor(fill.color), hatchPattern(fill.hatch)));
        return;
      case FillStyle::Kind::Pattern:
        if (!fill.pattern || fill.pattern->width == 0) return;
        painter.setBrushOrigin(0, 0);
        painter.fillPath(area, QBrush(qtImage(*fill.pattern).copy()));
        return;
    }
  });
}

void MetafilePainter::strokePath(const DevicePath& path, const StrokeStyle& stroke) {
  QPen pen(qtColor(stroke.color));
  const bool thin = stroke.width <= 1;
  pen.setWidthF(thin ? 1 : stroke.width);
  pen.setCapStyle(stroke.cap == StrokeStyle::Cap::Round    ? Qt::RoundCap
                  : stroke.cap == StrokeStyle::Cap::Square ? Qt::SquareCap
                                                           : Qt::FlatCap);
  pen.setJoinStyle(stroke.join == StrokeStyle::Join::Round   ? Qt::RoundJoin
                   : stroke.join == StrokeStyle::Join::Bevel ? Qt::BevelJoin
                                                             : Qt::MiterJoin);
  pen.setMiterLimit(stroke.miterLimit);
  if (thin) pen.setCapStyle(Qt::FlatCap);
  const QList<qreal> dashes = dashPattern(stroke.dash, thin);
  if (!dashes.isEmpty()) pen.setDashPattern(dashes);
  const QPainterPath line = painterPath(path, FillRule::Alternate);
  // A mitred corner reaches out by the miter limit, a square end by the
  // half diagonal.
  const double reach = pen.widthF() / 2 *
                       std::max(stroke.join == StrokeStyle::Join::Miter ? stroke.miterLimit : 1.0,
                                std::numbers::sqrt2);
  drawClipped(line.controlPointRect().adjusted(-reach, -reach, reach, reach),
              [&](QPainter& painter) { painter.strokePath(line, pen); });
}

double MetafilePainter::drawText(const TextRun& run) {
  const QFont font = qtFont(run.font, m_painter.device());
  const QFontMetricsF metrics(font, m_painter.device());
  const QString text = QString::fromUtf16(run.text.data(), static_cast<qsizetype>(run.text.size()));
  double width = 0;
  if (run.advances.size() == run.text.size()) {
    for (double advance : run.advances) width += advance;
  } else {
    width = metrics.horizontalAdvance(text);
  }
  double left = 0;
  if (run.horizontal == TextRun::Horizontal::Center) left = -width / 2;
  if (run.horizontal == TextRun::Horizontal::Right) left = -width;
  double baseline = 0;
  if (run.vertical == TextRun::Vertical::Top) baseline = metrics.ascent();
  if (run.vertical == TextRun::Vertical::Bottom) baseline = -metrics.descent();
  const QTransform onBaseline =
      QTransform::fromTranslate(run.origin.x, run.origin.y).rotate(-run.angle);
  // Glyphs may reach past their advances, by up to about the font's height.
  const double height = metrics.ascent() + metrics.descent();
  double right = left;
  double reachedLeft = left;
  if (run.advances.size() == run.text.size()) {
    double x = left;
    for (double advance : run.advances) {
      x += advance;
      right = std::max(right, x);
      reachedLeft = std::min(reachedLeft, x);
    }
  } else {
    right = left + width;
  }
  const QRectF cells(QPointF(reachedLeft - height, baseline - metrics.ascent() - height),
                     QPointF(right + height, baseline + metrics.descent() + height));

  drawClipped(onBaseline.mapRect(cells), [&](QPainter& painter) {
    painter.save();
    painter.setTransform(onBaseline, true);
    if (run.background) {
      painter.fillRect(QRectF(left, baseline - metrics.ascent(), width, height),
                       qtColor(*run.background));
    }
    painter.setFont(font);
    painter.setPen(qtColor(run.color));
    if (run.advances.size() == run.text.size()) {
      // Each character at the place the file gives it; a surrogate pair
      // takes its two advances together.
      double x = left;
      for (qsizetype at = 0; at < text.size(); ++at) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        painter.drawText(QPointF(x, baseline), text.mid(at, length));
        for (qsizetype unit = 0; unit < length; ++unit)
          x += run.advances[static_cast<std::size_t>(at + unit)];
        at += length - 1;
      }
    } else {
      painter.drawText(QPointF(left, baseline), text);
    }
    painter.restore();
  });
  return width;
}

void MetafilePainter::drawImage(const RgbaImage& image, const ImagePlacement& placement) {
  if (image.width == 0 || image.height == 0) return;
  // The source rectangle onto the parallelogram.
  const double scaleX = 1 / placement.sourceWidth;
  const double scaleY = 1 / placement.sourceHeight;
  const PointF across{placement.topRight.x - placement.topLeft.x,
                      placement.topRight.y - placement.topLeft.y};
  const PointF down{placement.bottomLeft.x - placement.topLeft.x,
                    placement.bottomLeft.y - placement.topLeft.y};
  const QTransform toDestination =
      QTransform::fromTranslate(-placement.sourceX, -placement.sourceY) *
      QTransform(across.x * scaleX, across.y * scaleX, down.x * scaleY, down.y * scaleY, 0, 0) *
      QTransform::fromTranslate(placement.topLeft.x, placement.topLeft.y);
  const QRectF source(placement.sourceX, placement.sourceY, placement.sourceWidth,
                      placement.sourceHeight);
  drawClipped(toDestination.mapRect(source), [&](QPainter& painter) {
    painter.save();
    painter.setTransform(toDestination, true);
    // Enlarged bitmaps keep their pixels sharp, as the desktop's default
    // stretching does; reduced ones are smoothed.
    const bool reduces = std::abs(toDestination.determinant()) < 1;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, reduces);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setOpacity(placement.opacity);
    switch (placement.blend) {
      case ImageBlend::And:
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
      case ImageBlend::Or:
        painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
      case ImageBlend::Xor:
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
      case ImageBlend::Copy:
        break;
    }
    painter.drawImage(source, qtImage(image), source);
    painter.restore();
  });
}

void MetafilePainter::setClip(std::span<const ClipStep> steps) {
  // The steps are copied, since a span does not keep the caller's list alive.
  m_clip.assign(steps.begin(), steps.end());
  m_clipChanged = true;
}

void MetafilePainter::applyClip() {
  if (!m_clipChanged) return;
  m_clipChanged = false;
  m_area.reset();
  if (m_clip.empty()) {
    m_painter.setClipping(false);
    return;
  }
  const QPaintDevice* device = m_painter.device();
  if (narrowsByRectangles(m_clip)) {
    // The device's area in the picture's coordinates: a region of the
    // picture may be drawn, moved to the device's origin.
    QRectF kept = m_painter.transform().inverted().mapRect(
        QRectF(-1, -1, device->width() + 2, device->height() + 2));
    for (const ClipStep& step : m_clip) {
      const Box box = *uprightRectangle(step.area);
      kept &= QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom));
    }
    m_painter.setClipRect(kept);
    return;
  }
  // Anything else is worked out as whole pixels of the device, in time and
  // memory bounded by the steps' edges and the device's rows. Qt is handed
  // neither the area as a path, whose arithmetic recurses with the number of
  // crossings a file can pile up, nor as a region, for which it allocates
  // its rows times its rectangles.
  const QTransform toDevice = m_painter.transform();
  const DeviceView view{toDevice.m11(), toDevice.m22(),  toDevice.dx(),
                        toDevice.dy(),  device->width(), device->height()};
  m_area = clipRegion(m_clip, view);
  m_areaBounds = QRect();
  for (int y = 0; y < m_area->height(); ++y) {
    const std::span<const PixelSpan> spans = m_area->row(y);
    if (!spans.empty())
      m_areaBounds |= QRect(QPoint(spans.front().left, y), QPoint(spans.back().right - 1, y));
  }
  m_painter.setClipping(false);
}

// Under an area of whole pixels, the drawing is made on a copy of the
// image's pixels around it, and only the pixels inside the area are taken
// back: what it covers outside stays as it was, edges blend with what lies
// below, and the cost is that of the pixels around the drawing.
void MetafilePainter::drawClipped(const QRectF& bounds,
                                  const std::function<void(QPainter&)>& draw) {
  applyClip();
  if (!m_area) {
    draw(m_painter);
    return;
  }
  if (m_painter.device()->devType() != QInternal::Image) return;
  QImage& image = *static_cast<QImage*>(m_painter.device());
  // Antialiased edges reach a pixel out; bounds that are not finite stand
  // for the whole area.
  const QRectF reach = QRectF(m_areaBounds).adjusted(-2, -2, 2, 2);
  QRectF onDevice = m_painter.transform().mapRect(bounds);
  if (!std::isfinite(onDevice.left()) || !std::isfinite(onDevice.right()) ||
      !std::isfinite(onDevice.top()) || !std::isfinite(onDevice.bottom()))
    onDevice = reach;
  const QRect around = (onDevice & reach).toAlignedRect().adjusted(-1, -1, 1, 1) & m_areaBounds;
  if (around.isEmpty() || image.depth() % 8 != 0) return;
  if (m_layer.size() != image.size() || m_layer.format() != image.format()) {
    m_layer = QImage(image.size(), image.format());
    if (m_layer.isNull()) return;  // as a drawing too large to be held draws nothing
    m_layer.setDotsPerMeterX(image.dotsPerMeterX());
    m_layer.setDotsPerMeterY(image.dotsPerMeterY());
  }
  const int pixelBytes = image.depth() / 8;
  const auto copy = [pixelBytes](const QImage& from, QImage& to, int y, int left, int right) {
    std::memcpy(to.scanLine(y) + std::ptrdiff_t{left} * pixelBytes,
                from.constScanLine(y) + std::ptrdiff_t{left} * pixelBytes,
                static_cast<std::size_t>(right - left) * static_cast<std::size_t>(pixelBytes));
  };
  for (int y = around.top(); y <= around.bottom(); ++y)
    copy(image, m_layer, y, around.left(), around.right() + 1);
  {
    QPainter layer(&m_layer);
    layer.setRenderHints(m_painter.renderHints());
    layer.setTransform(m_painter.transform());
    draw(layer);
  }
  for (int y = around.top(); y <= around.bottom(); ++y) {
    for (const PixelSpan& span : m_area->row(y)) {
      const int left = std::max(span.left, around.left());
      const int right = std::min(span.right, around.right() + 1);
      if (left < right) copy(m_layer, image, y, left, right);
    }
  }
}
