#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/metafile_builder.h"

// Enhanced metafiles shaped as an attacker shapes them, to cost the most to
// draw for their size: clip paths of many random curves combined one after
// another, huge self-crossing polygons, polygons of many parts. The tests,
// the benchmark and the fuzzing seeds all make them here. Every point is
// drawn at random over the whole frame, from a fixed seed, so that edges
// cross each other and span most of the frame's rows.
namespace hostile_metafiles {

inline constexpr std::uint32_t kRgnAnd = 1;
inline constexpr std::uint32_t kRgnOr = 2;
inline constexpr std::uint32_t kRgnXor = 3;
inline constexpr std::uint32_t kRgnDiff = 4;
inline constexpr std::uint32_t kRgnCopy = 5;

// `count` random 16-bit points over a frame of `side` pixels.
inline Fields randomPoints(Fields fields, int side, std::int64_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> coordinate(0, side - 1);
  for (std::int64_t point = 0; point < 2 * count; ++point) fields.i16(coordinate(random));
  return fields;
}

// A path of one figure of `curves` random Bezier curves (EMR_POLYBEZIER16
// inside EMR_BEGINPATH and EMR_ENDPATH), made the clip region with `mode`
// (EMR_SELECTCLIPPATH).
inline std::vector<Bytes> curveClipPath(int side, int curves, std::uint32_t mode,
                                        std::uint32_t seed) {
  const std::int64_t points = 1 + 3 * std::int64_t{curves};
  Fields bezier;
  bezier.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(points));
  return {emfRecord(59),                                                           // EMR_BEGINPATH
          emfRecord(85, randomPoints(bezier, side, points, seed)), emfRecord(60),  // EMR_ENDPATH
          emfRecord(67, Fields().u32(mode))};  // EMR_SELECTCLIPPATH
}

// `paths` clip paths of `curves` curves each, combined in turn with `mode`,
// then one rectangle over the whole frame filled under the clip. Two paths
// of 300 curves with RGN_AND once overflowed the painter's stack.
inline Bytes clipPathsThenRectangle(int side, int paths, int curves, std::uint32_t mode) {
  EmfFile file;
  file.width = file.height = side;
  for (int path = 0; path < paths; ++path) {
    for (Bytes& record : curveClipPath(side, curves, mode, 7 + path))
      file.records.push_back(std::move(record));
  }
  file.records.push_back(emfRecord(43, Fields().i32s({0, 0, side, side})));  // EMR_RECTANGLE
  return file.bytes();
}

// The stock null pen selected (EMR_SELECTOBJECT): figures are filled only,
// so that what their outlines cost does not hide what their fill costs.
inline Bytes nullPen() { return emfRecord(37, Fields().u32(0x80000008)); }

// One polygon of `points` random points (EMR_POLYGON16), filled only.
inline Bytes randomPolygon(int side, std::int64_t points) {
  Fields polygon;
  polygon.i32s({0, 0, side, side}).u32(static_cast<std::uint32_t>(points));
  EmfFile file;
  file.width = file.height = side;
  file.records = {nullPen(), emfRecord(86, randomPoints(polygon, side, points, 1))};
  return file.bytes();
}

// One EMR_POLYPOLYGON16 of `parts` triangles of random points, filled only:
// one figure to fill, with three edges a part.
inline Bytes randomPolyPolygon(int side, std::int64_t parts) {
  Fields polygons;
  polygons.i32s({0, 0, side, side})
      .u32(static_cast<std::uint32_t>(parts))
      .u32(static_cast<std::uint32_t>(3 * parts));
  for (std::int64_t part = 0; part < parts; ++part) polygons.u32(3);
  EmfFile file;
  file.width = file.height = side;
  file.records = {nullPen(), emfRecord(91, randomPoints(polygons, side, 3 * parts, 2))};
  return file.bytes();
}

}  // namespace hostile_metafiles
