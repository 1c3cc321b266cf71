// What the unit AI's behaviour steps ask and tell the units, in the words the steps use: orders,
// modes, targeting, searches, ranges and the small questions about places and items. Every record
// number a unit keeps (its target, its task's unit, item or place, its leader) is looked up through
// its array each time: a deleted record answers as an absent one.
#pragma once

#include <cstdint>

class Unit;

namespace unit_ai {

// Unit modes and targeting as `set_unit_mode` and `set_unit_attack_behaviour` name them.
enum Mode : int32_t { ATTACK = 1, ACTIVE = 2, IDLE = 3 };
enum Targeting : int32_t {
  NEAREST = 1,
  WEAKEST = 2,
  IMPORTANT = 3,
  NEAREST_ARCHER = 4,
  NEAREST_HIGH_PRIORITY = 5
};

// A wide search keeps to 135 degrees either side of the facing while the unit has no target.
constexpr int32_t WIDE_BEARING = 135;

// The seam every search and order passes through: `plain_search` and `plain_order` unless a
// benchmark records the calls to replay them.
using SearchCall = int32_t (*)(Unit& u, const char* filter, int32_t range, bool from_leader, int32_t place,
                               int32_t bearing, int32_t elevation);
using OrderCall = void (*)(Unit& u, int32_t type, int32_t priority, int32_t time_ms, int32_t p1, int32_t p2,
                           int32_t p3, bool troop);
int32_t plain_search(Unit& u, const char* filter, int32_t range, bool from_leader, int32_t place,
                     int32_t bearing, int32_t elevation);
void plain_order(Unit& u, int32_t type, int32_t priority, int32_t time_ms, int32_t p1, int32_t p2, int32_t p3,
                 bool troop);
struct Calls {
  SearchCall search = plain_search;
  OrderCall order = plain_order;
};
extern Calls calls;

// Queues an order (priority as the signed 8-bit value: -3 is 253).
void order(Unit& u, int32_t type, int32_t priority, int32_t time_ms, int32_t p1 = 0, int32_t p2 = 0,
           int32_t p3 = 0, bool troop = false);
// TURN towards the unit (0 turns by 0 degrees) or the item.
void turn_to_unit(Unit& u, int32_t target, int32_t priority);
void turn_to_item(Unit& u, int32_t item, int32_t priority);
// The heading in degrees that faces the unit, as `get_rotation` answers; 0 for no unit.
int32_t rotation_to_unit(const Unit& u, int32_t target);
int32_t rotation_to_item(const Unit& u, int32_t item);

void set_mode(Unit& u, Mode mode);
bool is_attack_mode(const Unit& u);
bool is_idle_mode(const Unit& u);
void set_targeting(Unit& u, Targeting t);

// `search_for_unit`: the filters "T", "L", "E", "EP", "F" and "S".
int32_t search(Unit& u, const char* filter, int32_t range, bool from_leader = false, int32_t place = 0,
               int32_t bearing = 0, int32_t elevation = 0);
// The unit's current target, 0 none (or gone).
int32_t current_target(Unit& u);
// Range kind 1..4 of the unit's class.
int32_t range(const Unit& u, int32_t kind);
// The unit's task code as `get_curr_task` reads it, and parameter 1..3 of the task that applies.
int32_t task_code(Unit& u);
int32_t task_param(Unit& u, int32_t n);
void end_task(Unit& u);
// The leader's record number, 0 none.
int32_t leader_of(Unit& u);
bool unit_exists(int32_t unit);
bool unit_dead(int32_t unit);
// The unit's class is neither ARCHER nor CROSSBOW_MAN.
bool fights_close(int32_t unit);
int32_t unit_class(const Unit& u);
// Distance between two units (0 when either is gone), and on the ground to a point.
float unit_dist(const Unit& u, int32_t other);
float ground_dist(const Unit& u, float x, float y);

// Places and items.
bool inside_place(int32_t place, int32_t unit);
void set_place_view_angle(int32_t place, float angle);
int32_t follow_distance(int32_t unit);
bool item_exists(int32_t item);
bool is_item_box(int32_t item);
// The distance to the item; 0 for a deleted one.
float item_dist(const Unit& u, int32_t item);

// The accuracy value: chance in percent of striking (scaled by the difficulty), and its base.
int32_t accuracy(const Unit& u);

}  // namespace unit_ai
