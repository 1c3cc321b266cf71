// A barrack: scripts order a leader and up to four groups of members, and it brings them into the
// world one a frame while its box is clear, formed into a troop with an opening order.
#pragma once

#include <cstdint>

#include "items/facility.h"

class Barrack : public Facility {
 public:
  static constexpr int MAX_MEMBER_ORDERS = 4;
  static constexpr int NAME_SIZE = 64;
  // A facility the map gives this height stands on its own z.
  static constexpr float MAP_HEIGHT = 888.0f;

  // An action queued on every unit spawned; `duration_ms` becomes its expiry from the spawn time.
  struct Order {
    int32_t type = 0;  // 0: none
    int8_t priority = 0;
    int32_t params[4] = {};
    uint32_t duration_ms = 0;
  };

  Barrack* as_barrack() override { return this; }
  void process() override;

  // Ignored while a leader order exists.
  void add_leader(int16_t unit_type, int16_t troop, int16_t level, const char* name, const char* second_name);
  // Ignored when four orders wait.
  void add_member(int16_t unit_type, int16_t troop, int16_t count, int16_t level);
  // Clears every order, keeping the unit to follow.
  void reset_spawns();
  D3DVECTOR spawn_point() const;
  // The members still to spawn over every order.
  int spawning_count() const;

  int16_t leader_recno = 0;  // 0: not spawned yet
  int16_t leader_type = 0;   // 0: no leader order
  int16_t leader_level = 0;
  int16_t troop = 0;
  char leader_name[NAME_SIZE] = {};
  char leader_second_name[NAME_SIZE] = {};
  Order opening_order;
  int16_t member_order_count = 0;
  int16_t member_types[MAX_MEMBER_ORDERS] = {};
  int16_t member_left[MAX_MEMBER_ORDERS] = {};
  int16_t member_levels[MAX_MEMBER_ORDERS] = {};
  int32_t follow_unit = 0;

 private:
  // Spawns one unit of the type; answers its record number.
  int32_t spawn(int16_t unit_type, int16_t level, bool leader);
  void drop_head_order();
};
