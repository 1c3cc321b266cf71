// The water regions of the scenario (global `water_array`): rectangles with a surface level that
// units, cameras, effects and the weather look up by position, each with the engine sector that
// holds its water mesh while that sector exists.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class FileTxt;
class Plane;
class SceneSector;

struct WaterRegion {
  int16_t recno = 0;
  uint8_t ripple = 0;
  BBox box;  // min x, min y, surface; max x, max y, surface
  int32_t scripts[2] = {};
  int32_t script_count = 0;
  // None while the scene that holds the mesh is released.
  SceneSector* sector = nullptr;

  // The next splash script: the particle script of that name (+ ".TXT"); at most two.
  void add_particle_script(const char* name);
};

// A CreateWater entry of a .WOR or a scene's "_STG" entry.
struct WaterEntry {
  char effect[65] = {};
  char sound[49] = {};
  float x = 0, y = 0, z = 0;
  int rotation = 0;  // degrees: 0, 90, 180 or 270
  int tile = 1;      // world units per texture repeat
  char second_texture[65] = {};
  uint8_t ripple = 0;
  float width = 0, length = 0;
  char scripts[2][33] = {};

  // Reads the entry after its keyword; x and y get the origin added.
  void read(FileTxt& text, float origin_x, float origin_y);
  BBox box() const;
};

// The lattice of a water mesh: the step between vertices and the vertex columns and rows. Water
// narrower than 3 units still gets a step of 1.
struct WaterGrid {
  int step = 1, columns = 2, rows = 2;
};
WaterGrid water_grid(float width, float length);

// The texture coordinate (u, v) of vertex (row j, column k) of the grid for the entry's tile size
// and rotation.
void water_uv(const WaterEntry& entry, const WaterGrid& grid, int j, int k, float& u, float& v);

// The textured grid mesh of the entry (quality, switch and device as the video options and caps
// say) put into the sector, and its region registered: answers the region's record number.
int make_water(const WaterEntry& entry, SceneSector* sector);
// The mesh alone.
Plane* build_water_mesh(const WaterEntry& entry);

class WaterArray {
 public:
  ~WaterArray() { deinit(); }

  void init() {}
  void update() {}
  // Deletes every region; their sectors belong to the world's or the scenes' engine sectors.
  void deinit();
  int add(uint8_t ripple, const BBox& box, SceneSector* sector);
  void del(int recno);
  bool is_deleted(int recno) const { return (*this)[recno] == nullptr; }
  WaterRegion* operator[](int recno) const;
  // The newest region whose rectangle, widened by the margin, holds the point's x and y.
  WaterRegion* find_region(const D3DVECTOR& point, int margin) const;
  int size() const { return static_cast<int>(regions_.size()); }

 private:
  std::vector<WaterRegion*> regions_;
  std::vector<int> free_slots_;
};

extern WaterArray water_array;
