// A generated walk area of one region with obstacles: 100 x 60 square cells of 100 units, walls of
// missing cells with gaps, scattered blocks, and an island walled off on every side. Written as a
// file image through the sample-data writer, so it is read the way the game reads its walk areas.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tools/build_data/pfd_writer.h"

namespace generated_walk {

constexpr int32_t COLS = 100, ROWS = 60, SIDE = 100;
// The island's cells, inside its ring of missing cells.
constexpr int32_t ISLAND_C0 = 82, ISLAND_C1 = 93, ISLAND_R0 = 40, ISLAND_R1 = 52;

// Which cells are walkable, row by row.
inline std::vector<bool> walkable_cells() {
  std::vector<bool> open(size_t(COLS * ROWS), true);
  auto close = [&](int32_t c, int32_t r) {
    if (c >= 0 && c < COLS && r >= 0 && r < ROWS) open[size_t(r * COLS + c)] = false;
  };
  // Three walls across the rows, each with two gaps, and one along the columns with one gap.
  const int32_t wall_cols[3] = {20, 45, 70};
  const int32_t gaps[3][2] = {{5, 41}, {17, 52}, {8, 28}};
  for (int w = 0; w < 3; ++w) {
    for (int32_t r = 0; r < ROWS; ++r) {
      const bool gap = (r >= gaps[w][0] && r < gaps[w][0] + 3) || (r >= gaps[w][1] && r < gaps[w][1] + 3);
      if (!gap) close(wall_cols[w], r);
    }
  }
  for (int32_t c = 21; c < 45; ++c) {
    if (c < 30 || c > 32) close(c, 30);
  }
  // Scattered blocks of 2 x 3 cells.
  std::mt19937 random(5064);
  std::uniform_int_distribution<int32_t> col{0, COLS - 3}, row{0, ROWS - 4};
  for (int i = 0; i < 60; ++i) {
    const int32_t c0 = col(random), r0 = row(random);
    for (int32_t r = r0; r < r0 + 3; ++r) {
      for (int32_t c = c0; c < c0 + 2; ++c) close(c, r);
    }
  }
  // The island: a ring of missing cells with every cell inside it open.
  for (int32_t c = ISLAND_C0 - 1; c <= ISLAND_C1 + 1; ++c) close(c, ISLAND_R0 - 1), close(c, ISLAND_R1 + 1);
  for (int32_t r = ISLAND_R0 - 1; r <= ISLAND_R1 + 1; ++r) close(ISLAND_C0 - 1, r), close(ISLAND_C1 + 1, r);
  for (int32_t r = ISLAND_R0; r <= ISLAND_R1; ++r) {
    for (int32_t c = ISLAND_C0; c <= ISLAND_C1; ++c) open[size_t(r * COLS + c)] = true;
  }
  return open;
}

// The walk area: one square polygon per walkable cell, linked to its walkable neighbours.
inline build_data::PfdImage walk_area_image() {
  const std::vector<bool> open = walkable_cells();
  build_data::PfdImage image;
  for (int32_t j = 0; j <= ROWS; ++j) {
    for (int32_t i = 0; i <= COLS; ++i) image.points.push_back({i * SIDE, j * SIDE, 0});
  }
  auto point = [](int32_t i, int32_t j) { return uint32_t(j * (COLS + 1) + i + 1); };
  std::vector<uint32_t> number(open.size(), 0);
  for (int32_t r = 0; r < ROWS; ++r) {
    for (int32_t c = 0; c < COLS; ++c) {
      if (!open[size_t(r * COLS + c)]) continue;
      build_data::PfdPolygon p;
      p.floor_kind = 1;
      p.points = {point(c, r), point(c + 1, r), point(c + 1, r + 1), point(c, r + 1)};
      image.polygons.push_back(p);
      const uint32_t n = uint32_t(image.polygons.size());
      number[size_t(r * COLS + c)] = n;
      // Edges: 1 bottom, 2 right, 3 top, 4 left.
      if (c > 0 && number[size_t(r * COLS + c - 1)])
        image.links.push_back({n, 4, number[size_t(r * COLS + c - 1)], 2});
      if (r > 0 && number[size_t((r - 1) * COLS + c)])
        image.links.push_back({n, 1, number[size_t((r - 1) * COLS + c)], 3});
    }
  }
  return image;
}

}  // namespace generated_walk
