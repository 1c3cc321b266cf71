// Small walk areas for the tests, written with the sample-data writer and read back through the
// game's reader.
#pragma once

#include <string>

#include "physics/path_space.h"
#include "tools/build_data/pfd_writer.h"

namespace walk_fixtures {

using build_data::PfdImage;
using build_data::PfdLink;
using build_data::PfdPolygon;

// A polygon over the given 1-based point numbers; the bounds in the file are left at 0 (the reader
// takes them from the vertices).
inline PfdPolygon polygon_of(std::vector<uint32_t> points, uint32_t floor_kind = 1, uint32_t name = 0) {
  PfdPolygon p;
  p.floor_kind = floor_kind;
  p.name = name;
  p.points = std::move(points);
  return p;
}

// `count` squares of `side` units in a row along x from (x0, y0), at height z, each linked both
// ways to the next across its edge 2 (right) and the next one's edge 4 (left).
inline PfdImage squares_in_a_row(int count, int32_t side, int32_t x0 = 0, int32_t y0 = 0, int32_t z = 0) {
  PfdImage image;
  for (int i = 0; i <= count; ++i) {
    image.points.push_back({x0 + i * side, y0, z});
    image.points.push_back({x0 + i * side, y0 + side, z});
  }
  for (uint32_t i = 0; i < uint32_t(count); ++i) {
    const uint32_t bl = 2 * i + 1, tl = 2 * i + 2, br = 2 * i + 3, tr = 2 * i + 4;
    image.polygons.push_back(polygon_of({bl, br, tr, tl}));
    if (i > 0) image.links.push_back({i, 2, i + 1, 4});
  }
  return image;
}

inline void read_image(PathSpace& space, const PfdImage& image, const char* name = "MAP\\TEST.PFD") {
  const build_data::Bytes bytes = build_data::write_pfd(image);
  space.read(bytes.data(), bytes.size(), name);
}

}  // namespace walk_fixtures
