// The territories of the scenario (global `territory_array`): named regions of the map areas that
// the mini-map and the map screens show, read from each area's .TER file. Each logic tick notes the
// territory the player's unit stands in and checks one territory for foreign fighters.
#pragma once

#include <cstdint>
#include <vector>

class SaveReader;
class SaveWriter;

struct TerritoryShape {
  int32_t kind = 0;  // 0 rectangle, 1 circle, 2 quadrilateral
  int32_t values[8] = {};
  int32_t radius = 0;
};

struct Territory {
  static constexpr int MAX_SHAPES = 4;
  static constexpr int RECORD_SIZE = 224;  // the saved record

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
  uint8_t occupied = 0;       // a foreign fighting unit was inside at the last check
  uint8_t player_inside = 0;  // the controlled unit was inside at the last tick
  uint32_t occupied_since = 0;
  TerritoryShape shapes[MAX_SHAPES];

  // Whether a shape holds the ground point: rectangles with their edges, circles and
  // quadrilaterals without (a quadrilateral's corners go round with the inside on the negative side).
  bool contains(float x, float y) const;
  // The saved 224-byte record; reading answers false for a shape count above 4.
  void write_record(uint8_t* out) const;
  bool read_record(const uint8_t* in);
};

// What the territory checks read of the units; the top layer fills it for each tick.
struct TerritoryUnits {
  struct Unit {
    float x = 0, y = 0;
    int32_t nation = 0;
    int32_t update_tier = 1;  // 1 to 4 by distance to the player's unit
    int32_t type_kind = 0;    // HORSE 2 and ANIMAL 7 never occupy
    int32_t type_class = 0;   // CITIZEN 0, SIEGE_WEAPON 8 and CART 9 never occupy
    bool prisoner = false, dead = false;
  };
  // The unit the player controls, when there is one, and its current-territory word.
  bool has_controlled = false;
  float controlled_x = 0, controlled_y = 0;
  int16_t* controlled_territory = nullptr;
  // Every unit, from the highest record number down.
  std::vector<Unit> units;
  // The relation status of two nations, -1 when they have no relation entry.
  int (*relation)(int32_t a, int32_t b) = nullptr;
};

class TerritoryArray {
 public:
  void init() { clear(); }
  void clear() {
    records_.clear();
    next_check_ = 0;
    last_notice_time_ = 0;
  }
  // Appends an empty territory; answers its number (1-based).
  int add();
  // Territory n, or null outside 1..count.
  Territory* operator[](int n);
  int count() const { return static_cast<int>(records_.size()); }
  // Orders the territories by name (without regard to case) and renumbers them.
  void sort_by_name();
  // The highest number whose name matches without regard to case, 0 when none.
  int find_by_name(const char* name) const;
  // Deletes territory n and closes the gap.
  void del(int n);
  // One logic tick at game time `now`: the player-inside flags and the controlled unit's territory,
  // then the occupation check of one territory.
  void process(const TerritoryUnits& units, uint32_t now);
  // The saved-game section: the territories in their order, numbered 1 up (no free slots).
  // Reading replaces them.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int next_check() const { return next_check_; }
  uint32_t last_notice_time() const { return last_notice_time_; }

 private:
  // Entering or leaving is noted at most once in this time.
  static constexpr uint32_t NOTICE_INTERVAL_MS = 4000;

  std::vector<Territory> records_;
  int next_check_ = 0;
  uint32_t last_notice_time_ = 0;
};

extern TerritoryArray territory_array;
