// The territories of the scenario (global `territory_array`): named regions of the map areas that
// the mini-map and the map screens show, read from each area's .TER file.
#pragma once

#include <cstdint>
#include <vector>

struct TerritoryShape {
  int32_t kind = 0;  // 0 rectangle, 1 circle, 2 quadrilateral
  int32_t values[8] = {};
  int32_t radius = 0;
};

struct Territory {
  static constexpr int MAX_SHAPES = 4;

  int32_t recno = 0;
  char name[33] = {};
  int32_t positions[4] = {};  // x, y for the mini-map, then x, y for the map screens
  int32_t nation = 0;         // -1 neutral, 0 none
  int32_t type = 0;           // camp, town, city, castle, church, forest
  int32_t settlement = 0;     // settlement, small_camp, large_camp, castle, paris
  int32_t shape_count = 0;
  uint8_t disable_being_attacked = 0;
  char script_name[9] = {};
  uint8_t state = 0;
  TerritoryShape shapes[MAX_SHAPES];
};

class TerritoryArray {
 public:
  void init() { clear(); }
  void clear() { records_.clear(); }
  // Appends an empty territory; answers its number (1-based).
  int add();
  // Territory n, or null outside 1..count.
  Territory* operator[](int n);
  int count() const { return static_cast<int>(records_.size()); }
  // Orders the territories by name (without regard to case) and renumbers them.
  void sort_by_name();

 private:
  std::vector<Territory> records_;
};

extern TerritoryArray territory_array;
