// The HUD's embedded minimap. Until its own screen is built it draws nothing, keeps every point in
// range and answers as a switched-on minimap whose area is the whole current world.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class MiniMap {
 public:
  void init() {}
  void deinit() {}
  void reset() {}
  int input() { return 0; }
  void animate() {}
  void draw(uint8_t /*pass*/) {}
  bool is_in_range(float /*x*/, float /*z*/) const { return true; }
  // It is switched on and shows an area.
  bool shows_area() const { return true; }
  // The world point (x, y) lies in its area, which is the whole current world (its box).
  bool contains_point(const BBox& world_box, float x, float y) const {
    return x >= world_box.min.x && x <= world_box.max.x && y >= world_box.min.y && y <= world_box.max.y;
  }
  bool is_mouse_over() const { return false; }
  // The world point under a click on the map: none.
  bool click_point(D3DVECTOR& /*point*/) const { return false; }
};
