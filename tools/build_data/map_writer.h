// Writers of the map files of a map area: the area's .WOR and .TER, a scene's "_STG", "_UNI" and
// "_PLA" pack entries, its sector grid (.GRI) and its anti-portals (.POR). Text files end every
// line with CR LF, the last one included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct MapNode {
  std::string name;
  float x = 0, y = 0;            // centre in world units
  float size_x = 0, size_y = 0;  // world units
  float degrees = 0;             // rotation about z
};

// Header (tiles along x and y) and the CreateNode entries.
std::string write_wor(int tiles_x, int tiles_y, const std::vector<MapNode>& nodes);

struct MapTerritory {
  std::string name;
  int positions[4] = {};
  std::string nation = "Neutral";
  std::string type;  // empty: no Type option
  std::string settlement = "settlement";
  // Rectangles: min x, min y, max x, max y.
  std::vector<std::array<int, 4>> rectangles;
};
std::string write_ter(const std::vector<MapTerritory>& territories);

struct MapSector {
  std::string name;
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0, min_z = -5000, max_z = 5000;  // scene coordinates
};

// A placed model (the scene objects read it as an item type base and suffix).
struct MapObject {
  std::string name;
  std::string type;
  float x = 0, y = 0, z = 0;  // x, y relative to the scene origin
  float heading_degrees = 0;
  int size = 100;
};

// The "_STG" entry: header (grid columns and rows), sectors, then the objects.
std::string write_stg(int columns, int rows, const std::vector<MapSector>& sectors,
                      const std::vector<MapObject>& objects);
// An empty "_UNI" or "_PLA" entry (the units and places of the map come with their subsystems).
std::string write_empty_entry(const char* what);

// One grid point of the .GRI: its sixteen bytes (see write_gri).
struct GridPoint {
  uint8_t block = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t blend = 255;
  int16_t height = 0;
  int16_t sector = 0;  // 1-based into the sector names; 0 "Default scene sector"
  int16_t material_1 = 0, material_2 = 0;
  uint8_t detail_kind = 0;
  std::vector<std::array<uint8_t, 5>> detail;  // 9 or 25 entries for kinds 1 and 2

  std::array<uint8_t, 16> planes() const;
};

struct GridFile {
  uint32_t columns = 0, rows = 0, texture_repeat = 4;
  std::vector<std::string> sectors;
  std::vector<std::string> materials;
  std::vector<GridPoint> points;  // (columns + 1) x (rows + 1), column by column
};

// u32 columns, rows, texture repeat; u32 S and S 32-byte sector names; u32 M and M 64-byte
// material entries (name and a second 32-byte name); sixteen byte planes run-length coded with the
// escape 255, each (columns + 1) x (rows + 1) bytes column by column; then for every point with a
// detail kind, five planes of its 9 or 25 entries.
Bytes write_gri(const GridFile& grid);

// The run-length code of the grid planes (escape 255, ended by 255 0).
Bytes rle_encode(const std::vector<uint8_t>& data);

// Quads given in loop order (0, 1, 2, 3), written as the file's lines 0, 1, 3, 2; x, y relative to
// the scene origin.
std::string write_por(const std::string& scene,
                      const std::vector<std::array<std::array<float, 3>, 4>>& quads);

}  // namespace build_data
