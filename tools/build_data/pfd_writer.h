// Walk areas (".PFD"): a name table, points, polygons with their point numbers, links between
// polygon edges, and an optional height grid with detail grids. The builder makes them from
// readable outlines through the game's own walk-area builder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

class PathSpace;

namespace build_data {

class Builder;

struct PfdPolygon {
  uint32_t floor_kind = 0;
  std::array<int32_t, 3> min{}, max{};
  uint32_t name = 0;             // 1-based into the name table; 0 none
  std::vector<uint32_t> points;  // 1-based point numbers, counter-clockwise
};

// Sets a's neighbour across its edge (1-based) to b and, when back is not 0, b's across back to a.
struct PfdLink {
  uint32_t a = 0, edge = 0, b = 0, back = 0;
};

struct PfdGrid {
  int32_t x = 0, y = 0;  // a detail's main-grid cell corner (column x cell size, row x cell size)
  uint32_t nx = 0, ny = 0;
  int32_t cell_x = 0, cell_y = 0;
  std::vector<int16_t> values;  // ny rows of nx values
};

struct PfdImage {
  std::vector<std::string> names;
  std::vector<std::array<int32_t, 3>> points;
  std::vector<PfdPolygon> polygons;
  std::vector<PfdLink> links;
  bool has_grid = false;
  PfdGrid grid;
  std::vector<PfdGrid> details;
};

Bytes write_pfd(const PfdImage& image);
// A built walk area as a file image: its points (then any outline points its polygons use), its
// polygons with their names, and every link once (a mutual link as one record with its back edge).
PfdImage pfd_from_path_space(const PathSpace& space);

// A walk-area description (see sample/walk/) built into a walk area.
struct WalkAreaDesc {
  std::string path;  // the data path, "MAP\sample.pfd"
  std::vector<std::vector<std::array<int32_t, 3>>> loops;
  // Convex polygons (counter-clockwise) kept as they are, beside the loops' area: each linked to the
  // polygons whose edges it shares, corner for corner.
  std::vector<std::vector<std::array<int32_t, 3>>> own_polygons;
  bool has_grid = false;
  PfdGrid grid;
};
WalkAreaDesc parse_walk_area(const std::string& text, const std::string& source_name);
// Triangulates and merges the loops; a failure of the builder is a BuildError naming the source.
PfdImage build_walk_area(const WalkAreaDesc& desc, const std::string& source_name);

void step_walk_areas(Builder& b);

}  // namespace build_data
