/*
 * Turns vector figures into rows of pixel spans and combines such rows by set operations to build
 * a clip area. clipRegion starts from the whole device and folds the steps in, cutting each step's
 * path into a region with ofFigure and merging it with combinedWith. Whatever builds a region
 * works from the top row down, adding spans from left to right and calling endRow once per row,
 * even an empty one, because row(y) reads between neighbouring entries of m_rowStarts. The last
 * two functions examine paths alone and build no region.
 */
#include "picture/metafile/pixel_region.h"

#include <limits>

namespace {

// No operation holds where both sides are outside; combinedWith relies on this to have closed its
// last span when the edges run out.
bool holds(ClipStep::Operation operation, bool first, bool second) {
  switch (operation) {
    case ClipStep::Operation::Intersect:
      return first && second;
    case ClipStep::Operation::Unite:
      return first || second;
    case ClipStep::Operation::Exclude:
      return first && !second;
    case ClipStep::Operation::Xor:
      return first != second;
  }
  return false;
}

}  // namespace

PixelRegion::PixelRegion(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
  m_rowStarts.reserve(static_cast<std::size_t>(m_height) + 1);
}

// Only the row's last span is compared, so spans must arrive in order of their left column: after
// {2, 5}, adding 5 to 9 gives {2, 9}. The size check keeps a span from joining one of the row
// above. Empty spans are dropped.
void PixelRegion::add(std::int32_t left, std::int32_t right) {
  if (left >= right) return;
  if (m_spans.size() > m_rowStarts.back() && left <= m_spans.back().right) {
    m_spans.back().right = std::max(m_spans.back().right, right);
    return;
  }
  m_spans.push_back({left, right});
}

PixelRegion PixelRegion::everything(int width, int height) {
  PixelRegion region(width, height);
  for (int y = 0; y < region.m_height; ++y) {
    region.add(0, region.m_width);
    region.endRow();
  }
  return region;
}

PixelRegion PixelRegion::ofFigure(const DevicePath& path, FillRule rule, const DeviceView& view) {
  PixelRegion region(view.width, view.height);
  struct Edge {
    double x;     // where the edge crosses the first row's pixel centres
    double step;  // how far it moves along x from one row to the next
    int first;
    int end;
    int direction;  // 1 downwards, -1 upwards
  };
  std::vector<Edge> edges;
  forEachEdge(path, view, [&](PointF from, PointF to) {
    // A NaN would break the ordering the sorts need and make the cast to int in firstCentreFrom
    // undefined.
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
        !std::isfinite(to.y))
      return;
    const EdgeRows rows = edgeRows(from, to, region.m_height);
    // Drops horizontal edges too, so the division below never has a zero height.
    if (rows.first >= rows.end) return;
    const double step = (to.x - from.x) / (to.y - from.y);
    // For an edge from (0, 0) to (4, 8), step is 0.5 and x in row 0 is 0.25. An edge that starts
    // above the device enters at row 0 with x already moved on.
    const double x = from.x + (rows.first + 0.5 - from.y) * step;
    edges.push_back({x, step, rows.first, rows.end, to.y > from.y ? 1 : -1});
  });
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.first < b.first; });

  // One row at a time: the edges that cross it, sorted where they cross.
  // From one row to the next the order changes only where edges cross each
  // other, so the last row's order is mended in place; where too much has
  // changed, the row is sorted afresh, so that a row never costs more than
  // a sort.
  struct Crossing {
    double x;
    double step;
    int end;
    int direction;
  };
  const auto before = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
  std::vector<Crossing> active;
  std::size_t next = 0;
  for (int y = 0; y < region.m_height; ++y) {
    // Finished edges go first, then the rest move on one row. New edges join later, since their x
    // is already that of their first row.
    std::erase_if(active, [y](const Crossing& crossing) { return crossing.end <= y; });
    for (Crossing& crossing : active) crossing.x += crossing.step;
    std::size_t moves = 0;
    const std::size_t allowed = 4 * active.size() + 64;
    for (std::size_t at = 1; at < active.size() && moves <= allowed; ++at) {
      for (std::size_t to = at; to > 0 && before(active[to], active[to - 1]) && moves <= allowed;
           --to, ++moves)
        std::swap(active[to], active[to - 1]);
    }
    // The mending only swaps, so stopping it midway loses no crossing.
    if (moves > allowed) std::sort(active.begin(), active.end(), before);
    const std::size_t kept = active.size();
    for (; next < edges.size() && edges[next].first == y; ++next)
      active.push_back({edges[next].x, edges[next].step, edges[next].end, edges[next].direction});
    std::sort(active.begin() + static_cast<std::ptrdiff_t>(kept), active.end(), before);
    std::inplace_merge(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(kept),
                       active.end(), before);

    int winding = 0;
    double spanStart = 0;
    for (const Crossing& crossing : active) {
      // Alternate counts crossings and is inside at odd counts; the other rule sums directions.
      // Two nested squares drawn the same way give 1, 2, 1, 0 by direction, one span, but two
      // spans by Alternate.
      const bool wasInside = rule == FillRule::Alternate ? (winding & 1) != 0 : winding != 0;
      winding += rule == FillRule::Alternate ? 1 : crossing.direction;
      const bool inside = rule == FillRule::Alternate ? (winding & 1) != 0 : winding != 0;
      if (!wasInside && inside) spanStart = crossing.x;
      // Both ends round alike, so crossings at 2.5 and 5.5 fill columns 2 to 4, and a neighbour
      // starting at 5.5 begins at column 5 without overlap.
      if (wasInside && !inside)
        region.add(firstCentreFrom(spanStart, region.m_width),
                   firstCentreFrom(crossing.x, region.m_width));
    }
    region.endRow();
  }
  return region;
}

PixelRegion PixelRegion::combinedWith(const PixelRegion& other,
                                      ClipStep::Operation operation) const {
  PixelRegion result(m_width, m_height);
  constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();
  for (int y = 0; y < m_height; ++y) {
    const std::span<const PixelSpan> first = row(y);
    const std::span<const PixelSpan> second =
        y < other.m_height ? other.row(y) : std::span<const PixelSpan>();
    // Walk the two rows' span edges from left to right, each side inside
    // between a span's left and right column.
    std::size_t inFirst = 0;
    std::size_t inSecond = 0;
    bool firstInside = false;
    bool secondInside = false;
    bool inside = false;
    std::int32_t start = 0;
    for (;;) {
      const std::int32_t nextFirst =
          inFirst < first.size() ? (firstInside ? first[inFirst].right : first[inFirst].left)
                                 : kNone;
      const std::int32_t nextSecond =
          inSecond < second.size() ? (secondInside ? second[inSecond].right : second[inSecond].left)
                                   : kNone;
      const std::int32_t at = std::min(nextFirst, nextSecond);
      if (at == kNone) break;
      // Both sides flip before the operation is tested, so uniting {0, 4} with {4, 8} never leaves
      // the inside at 4 and gives {0, 8}.
      if (nextFirst == at) {
        if (firstInside) ++inFirst;
        firstInside = !firstInside;
      }
      if (nextSecond == at) {
        if (secondInside) ++inSecond;
        secondInside = !secondInside;
      }
      const bool now = holds(operation, firstInside, secondInside);
      if (now && !inside) start = at;
      if (!now && inside) result.add(start, at);
      inside = now;
    }
    result.endRow();
  }
  return result;
}

PixelRegion clipRegion(std::span<const ClipStep> steps, const DeviceView& view) {
  PixelRegion area = PixelRegion::everything(view.width, view.height);
  for (const ClipStep& step : steps) {
    // The area so far is the left operand, which matters for Exclude; the order of steps therefore
    // counts.
    area = area.combinedWith(PixelRegion::ofFigure(step.area, step.rule, view), step.operation);
  }
  return area;
}

std::optional<Box> uprightRectangle(const DevicePath& path) {
  using Verb = DevicePath::Verb;
  const std::vector<Verb> rectangle = {Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close};
  if (path.verbs() != rectangle) return std::nullopt;
  const std::vector<PointF>& corner = path.points();
  // The first side may be horizontal or vertical. Coordinates are compared exactly, before any
  // view is applied, so a slightly tilted figure is refused.
  const bool upright = (corner[0].y == corner[1].y && corner[1].x == corner[2].x &&
                        corner[2].y == corner[3].y && corner[3].x == corner[0].x) ||
                       (corner[0].x == corner[1].x && corner[1].y == corner[2].y &&
                        corner[2].x == corner[3].x && corner[3].y == corner[0].y);
  if (!upright) return std::nullopt;
  return Box{corner[0].x, corner[0].y, corner[2].x, corner[2].y}.normalized();
}

// True for no steps at all. Uniting or excluding could leave an L shape, so one such step is
// enough to say no.
bool narrowsByRectangles(std::span<const ClipStep> steps) {
  return std::ranges::all_of(steps, [](const ClipStep& step) {
    return step.operation == ClipStep::Operation::Intersect && uprightRectangle(step.area);
  });
}
