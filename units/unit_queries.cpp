/*
 * Answers questions about units by looking their records up in unit_array and reading their task,
 * action, type and position. A unit without a task of its own is answered for by its leader, which
 * is how the task queries follow a group's orders. Two calls change state: get_curr_task may copy
 * the leader's track number into the unit, and stop_curr_task clears its tasks. The search for
 * knocked-down enemies goes through the scene's sectors when it can and through the whole unit
 * array otherwise.
 */
#include "units/unit_queries.h"

#include <cmath>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/world.h"

namespace {

constexpr float KNOCKED_DOWN_REACH = 60.0f;
// Squared once here, so the reach test compares with 3600 and needs no square root.
constexpr float KNOCKED_DOWN_REACH_SQ = KNOCKED_DOWN_REACH * KNOCKED_DOWN_REACH;

// Record numbers arrive as 16-bit values in the script calls; the AI passes them the same way.
Unit* unit_at(int32_t unit) {
  // Keeps the low 16 bits and reads them as signed: 65541 becomes 5, and 65535 becomes -1.
  return unit_array[int16_t(unit & 0xFFFF)];
}

}  // namespace

// Each character is taken as a signed byte and OR-ed in (so a character above 127 also sets the
// bytes above it).
int32_t string_to_order_para(std::string_view name, int32_t word) {
  if (word < 1 || word > 3) return 0;
  uint32_t packed = 0;
  // Word 2 covers characters 4 to 7. A name that ends early leaves the remaining low bytes 0:
  // "ABCDE" gives 0x41424344 for word 1 and 0x45000000 for word 2.
  for (size_t i = size_t(word - 1) * 4; i < size_t(word) * 4 && i < name.size(); ++i)
    packed |= uint32_t(int32_t(static_cast<int8_t>(name[i]))) << (8 * (3 - i % 4));
  return int32_t(packed);
}

// The answer points into the unit or its leader, not to a copy. A leader's task is returned even
// when its code is 0.
const UnitTask* applying_task(Unit& u) {
  if (u.task.code != 0) return &u.task;
  Unit* leader = u.get_leader();
  return leader ? &leader->task : nullptr;
}

int32_t get_curr_task(int32_t unit) {
  Unit* u = unit_array[unit];
  if (!u) return 0;
  if (u->task.code != 0) return u->task.code;
  const Unit* leader = u->get_leader();
  if (leader && leader->task.code != UnitTask::RTS_MOVE_TO) {
    // A query with a side effect: the member adopts the leader's track whenever it answers with
    // the leader's task.
    u->track_recno = leader->track_recno;
    return leader->task.code;
  }
  // The unit's own code is 0 here, so this answers 0, for lack of a leader or because the leader
  // is on RTS_MOVE_TO.
  return u->task.code;
}

int32_t get_curr_task_para(int32_t unit, int32_t n) {
  Unit* u = unit_array[unit];
  const UnitTask* t = u ? applying_task(*u) : nullptr;
  // A missing task turns n into 0, which falls to the default, so the cases below never touch a
  // null pointer.
  switch (t ? n : 0) {
    case 1:
      return t->param1;
    case 2:
      return t->param2;
    case 3:
      return t->param3;
    default:
      return 0;
  }
}

int32_t stop_curr_task(int32_t unit) {
  Unit* u = unit_array[unit];
  if (!u) return 0;
  u->clear_task();
  return 1;
}

// Classes without a row, such as CAVALRY, answer 0. An archer's kind 2 is 1200; kind 4 is non-zero
// for siege weapons alone.
int32_t unit_range(int16_t unit_class, int32_t kind) {
  struct Row {
    int16_t unit_class;
    int32_t range[4];
  };
  static constexpr Row rows[] = {
      {UNIT_LIGHT_INFANTRY, {800, 1600, 2500, 0}},  {UNIT_HEAVY_INFANTRY, {600, 1200, 2500, 0}},
      {UNIT_POLEMAN, {600, 800, 2500, 0}},          {UNIT_MACEMAN, {1000, 2000, 2500, 0}},
      {UNIT_ARCHER, {250, 1200, 1600, 0}},          {UNIT_CROSSBOW_MAN, {250, 1400, 1800, 0}},
      {UNIT_SIEGE_WEAPON, {400, 1600, 1600, 3200}},
  };
  if (kind < 1 || kind > 4) return 0;
  for (const Row& r : rows)
    if (r.unit_class == unit_class) return r.range[kind - 1];
  return 0;
}

int32_t get_unit_range(int32_t unit, int32_t kind) {
  const Unit* u = unit_at(unit);
  const UnitType* t = u ? unit_res[u->unit_type] : nullptr;
  return t ? unit_range(t->unit_class, kind) : 0;
}

// Both tests are inclusive ranges, so they depend on the numeric order of the action codes.
bool is_attacked(int32_t unit) {
  const Unit* u = unit_at(unit);
  return u && ((u->action >= act::ATTACKED && u->action <= act::DIE) ||
               (u->action >= act::KNOCKDN && u->action <= act::KNOCKDN3));
}

bool is_facing_knock_down_enemy(int32_t unit) {
  const Unit* u = unit_at(unit);
  if (!u) return false;
  // The action and hostility tests come first, so bearing and distance are worked out only for
  // hostile units that are down. Front means the half circle from -90 to 90 degrees, both ends
  // included.
  const auto knocked_down_ahead = [u](const Unit& other) {
    if (&other == u || other.action < act::KNOCKDN || other.action > act::KNOCKDN3 ||
        !u->is_hostile_to(other.recno))
      return false;
    const float bearing = u->bearing_to_unit(other.recno);
    if (bearing < -90.0f || bearing > 90.0f) return false;
    const float dx = other.position.x - u->position.x, dy = other.position.y - u->position.y,
                dz = other.position.z - u->position.z;
    return dx * dx + dy * dy + dz * dz <= KNOCKED_DOWN_REACH_SQ;
  };
  // A unit standing in a scene looks only at the bodies in the sectors around it.
  Scene* scene = u->world && u->scene_sector ? u->world->engine_scene() : nullptr;
  if (!scene) {
    for (int32_t r = unit_array.size(); r >= 1; --r)
      if (const Unit* other = unit_array[r]; other && knocked_down_ahead(*other)) return true;
    return false;
  }
  // The box encloses the sphere of reach but its corners lie about 104 away, and sectors may
  // extend further, so each body found still goes through the full test.
  BBox box;
  box.min = {u->position.x - KNOCKED_DOWN_REACH, u->position.y - KNOCKED_DOWN_REACH,
             u->position.z - KNOCKED_DOWN_REACH};
  box.max = {u->position.x + KNOCKED_DOWN_REACH, u->position.y + KNOCKED_DOWN_REACH,
             u->position.z + KNOCKED_DOWN_REACH};
  // Kept between calls so that the list's storage can be reused.
  thread_local std::vector<SceneSector*> sectors;
  scene->sectors_in_box(box, sectors);
  for (SceneSector* sector : sectors)
    for (SceneActor* a = sector->first_actor(); a; a = a->newer) {
      // The casts below hold only for actors of this kind.
      if (a->kind != SceneActor::KIND_UNIT) continue;
      const Unit* other = static_cast<const Unit*>(static_cast<Actor*>(a)->owner);
      if (other && knocked_down_ahead(*other)) return true;
    }
  return false;
}

// Measured in three dimensions. An answer of 0 can also mean two units at the same point.
float get_unit_dist(int32_t a, int32_t b) {
  const Unit* ua = unit_array[a];
  const Unit* ub = unit_array[b];
  if (!ua || !ub) return 0.0f;
  const float dx = ua->position.x - ub->position.x, dy = ua->position.y - ub->position.y,
              dz = ua->position.z - ub->position.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
