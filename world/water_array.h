// The water regions of the scenario (global `water_array`): rectangles with a surface level that
// units, cameras, effects and the weather look up by position, each with the engine sector that
// holds its water mesh while that sector exists.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class SceneSector;

struct WaterRegion {
  int16_t recno = 0;
  uint8_t ripple = 0;
  BBox box;  // min x, min y, surface; max x, max y, surface
  int32_t scripts[2] = {};
  int32_t script_count = 0;
  // None while the scene that holds the mesh is released.
  SceneSector* sector = nullptr;
};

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
