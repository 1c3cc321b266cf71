// The HUD's embedded minimap. Until its own screen is built it draws nothing and keeps every point
// in range.
#pragma once

#include <cstdint>

class MiniMap {
 public:
  void init() {}
  void deinit() {}
  void reset() {}
  int input() { return 0; }
  void animate() {}
  void draw(uint8_t /*pass*/) {}
  bool is_in_range(float /*x*/, float /*z*/) const { return true; }
};
