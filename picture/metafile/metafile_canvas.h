#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/metafile/device_path.h"
#include "picture/rgba_image.h"

// What a metafile's player asks a surface to draw. The player keeps the
// device context (objects, mapping, saved states) and hands over finished
// primitives in device pixels of the picture at 96 pixels per inch: (x, y) is
// the top left corner of pixel (x, y). Colours are RGB values.

struct StrokeStyle {
  enum class Dash { Solid, Dash, Dot, DashDot, DashDotDot, Alternate };
  enum class Cap { Round, Square, Flat };
  enum class Join { Round, Bevel, Miter };

  TColor color = clBlack;
  // In device pixels; 0 draws one pixel wide at any scale.
  double width = 0;
  Dash dash = Dash::Solid;
  Cap cap = Cap::Round;
  Join join = Join::Round;
  double miterLimit = 10;
};

struct FillStyle {
  enum class Kind { Solid, Hatch, Pattern };
  enum class Hatch {
    Horizontal,
    Vertical,
    ForwardDiagonal,
    BackwardDiagonal,
    Cross,
    DiagonalCross
  };

  Kind kind = Kind::Solid;
  TColor color = clWhite;  // solid colour, or the hatch lines' colour
  Hatch hatch = Hatch::Horizontal;
  // Between the hatch lines, when the background mode is opaque.
  std::optional<TColor> hatchBackground;
  // Repeated from the device origin.
  std::shared_ptr<const RgbaImage> pattern;
};

// Alternate: a point is inside when a ray from it crosses the outline an odd
// number of times. Winding: when the outline winds around it.
enum class FillRule { Alternate, Winding };

struct FontStyle {
  // What kind of face to fall back on when the named one is missing.
  enum class Family { Any, Serif, SansSerif, Monospace, Script, Decorative };

  std::string face;  // UTF-8; empty for the desktop's default
  Family family = Family::Any;
  // In device pixels. The character height leaves out the font's internal
  // leading; the cell height includes it.
  double height = 16;
  bool cellHeight = false;
  int weight = 400;  // 100 ... 900, 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

struct TextRun {
  enum class Horizontal { Left, Center, Right };
  enum class Vertical { Top, Baseline, Bottom };

  std::u16string text;
  // Where the text's reference point lies; the alignment says which point
  // of the text that is.
  PointF origin;
  Horizontal horizontal = Horizontal::Left;
  Vertical vertical = Vertical::Top;
  // Degrees counterclockwise from the x axis, as seen on the device.
  double angle = 0;
  FontStyle font;
  TColor color = clBlack;
  std::optional<TColor> background;  // behind the text's cells when opaque
  // Distances from each character's origin to the next one's along the
  // baseline, one per UTF-16 unit, in device pixels; empty when the font's
  // own advances apply.
  std::vector<double> advances;
};

// How the image's pixels combine with those below.
enum class ImageBlend { Copy, And, Or, Xor };

struct ImagePlacement {
  // The part of the image drawn, in its pixels, inside the image.
  double sourceX = 0;
  double sourceY = 0;
  double sourceWidth = 0;
  double sourceHeight = 0;
  // Where the source's top left, top right and bottom left corners land:
  // a parallelogram, which may be mirrored.
  PointF topLeft;
  PointF topRight;
  PointF bottomLeft;
  ImageBlend blend = ImageBlend::Copy;
  double opacity = 1;  // times each pixel's own alpha
};

// The clipping area is everything, changed by each step in turn.
struct ClipStep {
  enum class Operation { Intersect, Unite, Exclude, Xor };

  Operation operation = Operation::Intersect;
  DevicePath area;
  FillRule rule = FillRule::Alternate;
};

class MetafileCanvas {
 public:
  virtual ~MetafileCanvas() = default;

  virtual void fillPath(const DevicePath& path, FillRule rule, const FillStyle& fill) = 0;
  virtual void strokePath(const DevicePath& path, const StrokeStyle& stroke) = 0;
  // Gives the text's width along its baseline, in device pixels.
  virtual double drawText(const TextRun& run) = 0;
  virtual void drawImage(const RgbaImage& image, const ImagePlacement& placement) = 0;
  // Replaces the clipping area; no steps means no clipping.
  virtual void setClip(std::span<const ClipStep> steps) = 0;
};
