/*
 * Carries the AI steps' wishes to the units and answers their questions about them. Orders and
 * searches, including turns and the current target lookup, go through the replaceable table
 * `calls`, which by default leads to `give_order` and `Unit::find_target`. Functions that take a
 * record number look it up afresh on every call and answer a missing record with 0 or false, so
 * callers need not hold pointers between steps.
 */
#include "ai/unit_ai_calls.h"

#include <cmath>
#include <numbers>

#include "game/place.h"
#include "game/place_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_array.h"
#include "units/unit_orders.h"
#include "units/unit_queries.h"
#include "units/unit_res.h"

namespace unit_ai {

namespace {

constexpr float DEGREES_PER_RADIAN = float(180.0 / std::numbers::pi);

}  // namespace

Calls calls;

void order(Unit& u, int32_t type, int32_t priority, int32_t time_ms, int32_t p1, int32_t p2, int32_t p3,
           bool troop) {
  calls.order(u, type, priority, time_ms, p1, p2, p3, troop);
}

void plain_order(Unit& u, int32_t type, int32_t priority, int32_t time_ms, int32_t p1, int32_t p2, int32_t p3,
                 bool troop) {
  // The mask and cast keep the low eight bits as a signed value: -3 becomes 253 and then -3 again,
  // while 1 to 127 pass unchanged.
  give_order(u.recno, type, int8_t(priority & 0xFF), troop ? 1 : 0, p1, p2, p3, 0, time_ms);
}

int32_t rotation_to_unit(const Unit& u, int32_t target) {
  if (!unit_array[target]) return 0;
  // The facing is in radians and the bearing in degrees. The result is cut towards zero and not
  // wrapped: a facing of 10 and a bearing of 30.6 give -20.
  return int32_t(u.get_facing() * DEGREES_PER_RADIAN - u.bearing_to_unit(target));
}

int32_t rotation_to_item(const Unit& u, int32_t item) {
  if (!item_array[item]) return 0;
  return int32_t(u.get_facing() * DEGREES_PER_RADIAN - u.bearing_to_item(item));
}

void turn_to_unit(Unit& u, int32_t target, int32_t priority) {
  // The heading is worked out when the order is queued, so a target that moves afterwards is not
  // followed.
  order(u, UnitAction::TURN, priority, 2500, rotation_to_unit(u, target));
}

void turn_to_item(Unit& u, int32_t item, int32_t priority) {
  order(u, UnitAction::TURN, priority, 2500, rotation_to_item(u, item));
}

void set_mode(Unit& u, Mode mode) {
  u.unit_mode = mode;
}

bool is_attack_mode(const Unit& u) {
  return u.unit_mode == ATTACK;
}

bool is_idle_mode(const Unit& u) {
  // ACTIVE counts as well as IDLE, since both lie above ATTACK.
  return u.unit_mode > ATTACK;
}

void set_targeting(Unit& u, Targeting t) {
  u.attack_behaviour = t;
}

int32_t search(Unit& u, const char* filter, int32_t range, bool from_leader, int32_t place, int32_t bearing,
               int32_t elevation) {
  return calls.search(u, filter, range, from_leader, place, bearing, elevation);
}

int32_t plain_search(Unit& u, const char* filter, int32_t range, bool from_leader, int32_t place,
                     int32_t bearing, int32_t elevation) {
  return u.find_target(filter, range, from_leader, place, bearing, elevation);
}

int32_t current_target(Unit& u) {
  return calls.search(u, "T", 0, false, 0, 0, 0);
}

int32_t range(const Unit& u, int32_t kind) {
  const UnitType* t = unit_res[u.unit_type];
  return t ? unit_range(t->unit_class, kind) : 0;
}

int32_t task_code(Unit& u) {
  return get_curr_task(u.recno);
}

int32_t task_param(Unit& u, int32_t n) {
  return get_curr_task_para(u.recno, n);
}

void end_task(Unit& u) {
  u.clear_task();
}

int32_t leader_of(Unit& u) {
  const Unit* l = u.get_leader();
  return l ? l->recno : 0;
}

bool unit_exists(int32_t unit) {
  return unit_array[unit] != nullptr;
}

bool unit_dead(int32_t unit) {
  const Unit* u = unit_array[unit];
  // A missing unit is not reported as dead, so callers that need a living target must also ask
  // `unit_exists`.
  return u && u->is_dead();
}

int32_t unit_class(const Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  return t ? t->unit_class : 0;
}

bool fights_close(int32_t unit) {
  const Unit* u = unit_array[unit];
  if (!u) return false;
  const int32_t c = unit_class(*u);
  return c != UNIT_ARCHER && c != UNIT_CROSSBOW_MAN;
}

float unit_dist(const Unit& u, int32_t other) {
  return get_unit_dist(u.recno, other);
}

float ground_dist(const Unit& u, float x, float y) {
  const float dx = u.position.x - x, dy = u.position.y - y;
  return std::sqrt(dx * dx + dy * dy);
}

bool inside_place(int32_t place, int32_t unit) {
  const Place* p = place_array[place];
  const Unit* u = unit_array[unit];
  return p && u && p->contains(u->position);
}

void set_place_view_angle(int32_t place, float angle) {
  if (Place* p = place_array[place]) p->unit_view_angle = angle;
}

// 200 without a block formation; otherwise by the troop's size.
int32_t follow_distance(int32_t unit) {
  const Unit* u = unit_array[unit];
  if (!u) return 0;
  const Troop* t = u->troop.get();
  if (!t || t->formation_kind != 1) return 200;
  // The limits are the squares of 1 to 5, and each larger square adds 100: ten members need a side
  // of 4 and get 600. Above 25 the distance falls back to 200.
  const int32_t n = t->member_count();
  if (n <= 1) return 300;
  if (n <= 4) return 400;
  if (n <= 9) return 500;
  if (n <= 16) return 600;
  if (n <= 25) return 700;
  return 200;
}

bool item_exists(int32_t item) {
  return item_array[item] != nullptr;
}

bool is_item_box(int32_t item) {
  Item* i = item_array[item];
  return i && i->as_box() != nullptr;
}

float item_dist(const Unit& u, int32_t item) {
  const Item* i = item_array[item];
  // A missing item measures 0 and so passes a "closer than" test; its existence has to be checked
  // separately.
  if (!i) return 0.0f;
  D3DVECTOR at;
  i->get_position(at);
  const float dx = u.position.x - at.x, dy = u.position.y - at.y, dz = u.position.z - at.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int32_t accuracy(const Unit& u) {
  return u.current_accuracy();
}

}  // namespace unit_ai
