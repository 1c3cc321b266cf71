// Point-and-click hero control: a left click on the ground walks the hero there, on an enemy or a
// breakable item sends him to attack it, on a friendly item to use it and on a pick-up onto it; a
// right click on an enemy sends him to deliver an energy attack. A per-frame task walks him to the
// target and strikes once he is in reach.
#include <algorithm>
#include <cmath>
#include <vector>

#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "control/screen_pick.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/remap_key_system.h"
#include "game/trigger_system.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/world_item_stack.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/segment_casts.h"
#include "physics/shape_records.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "world/camera_manager.h"
#include "world/world.h"
#include "world/world_array.h"

using namespace act;

namespace {

using screen_pick::actor_hit;
using screen_pick::camera_segment;
using screen_pick::sectors_in;

// Keys of scheme 0 that work in this mode.
enum : int { KEY_INTERACT = 17, KEY_HEAL = 19, KEY_ENERGY_POTION = 20 };
// The two bits make 0x30. With either one set the potion key is passed over, and the step goes on
// to the later tests.
constexpr uint16_t NO_ENERGY_POTION_SHIFT = (1u << 4) | (1u << 5);

// A cleared pick has kind 0, the same as a unit. That does no harm because its target is 0, and
// live_unit rejects record numbers below 1.
enum : int32_t { TARGET_UNIT = 0, TARGET_ITEM = 1 };
enum : int32_t {
  // Order matters: update_pick treats the range from PICK_ATTACK to PICK_ENERGY_ATTACK as attacks,
  // so a new attack state belongs inside it and other states outside.
  PICK_NONE = 0,
  PICK_ATTACK = 1,
  PICK_ATTACK_ENERGETIC = 2,
  PICK_ENERGY_ATTACK = 3,
  PICK_USE = 4
};
// The item class that is attacked though it belongs to nobody's enemy.
constexpr int16_t CLASS_BREAKABLE = 30;
// The pick looks this far around the hero (x, y) and up and down (z).
constexpr float PICK_REACH = 5000.0f, PICK_DEPTH = 1000.0f;
// Added to the target's bounding radius. For a radius of 40 the hero strikes when nearer than 50
// and uses an item when nearer than 55.
constexpr float ATTACK_REACH_MARGIN = 10.0f, USE_REACH_MARGIN = 15.0f;
constexpr int32_t WALK_SEARCH_LIMIT = 100;

constexpr float PI = 3.14159265358979f;

BBox box_around(const D3DVECTOR& c) {
  BBox b;
  b.min = D3DVECTOR{c.x - PICK_REACH, c.y - PICK_REACH, c.z - PICK_DEPTH};
  b.max = D3DVECTOR{c.x + PICK_REACH, c.y + PICK_REACH, c.z + PICK_DEPTH};
  return b;
}

// The engine scene the unit stands in; the current world's without his body in a sector.
Scene* scene_of(const Unit& u) {
  // Tried in order: the scene owning the sector of his body, then his own world, then the current
  // world. The result is null when there is no world either.
  if (u.actor && u.actor->sector && u.actor->sector->owner) return u.actor->sector->owner;
  World* world = u.world ? u.world : world_array.current;
  return world ? world->engine_scene() : nullptr;
}

// The unit or item whose actor this is, for the pick: a live unit other than the hero, or an item
// of the item array that is not deleted.
Unit* unit_of(const Actor& a) {
  // Tests only the actor's kind and owner. pick_object leaves out the hero, and live_unit turns
  // down the dead once an attack is ordered.
  if (a.kind != Actor::KIND_UNIT || !a.owner) return nullptr;
  return static_cast<Unit*>(a.owner);
}
Item* item_of(const Actor& a) {
  if ((a.kind != Actor::KIND_ITEM && a.kind != Actor::KIND_ITEM_CLASS_6) || !a.owner) return nullptr;
  Item* item = static_cast<Item*>(a.owner);
  // The array must hold this very item under its number, so an actor whose item has been deleted,
  // or whose number now belongs to another item, is not picked.
  if (item->recno < 1 || item->recno > item_array.size() || item_array.is_deleted(item->recno) ||
      item_array[item->recno] != item)
    return nullptr;
  return item;
}

// A pick is kept as a record number and looked up again on each update, because the unit can die
// or be deleted between frames. The range test must come before the array is touched.
Unit* live_unit(int32_t recno) {
  if (recno < 1 || recno > unit_array.size() || unit_array.is_deleted(recno)) return nullptr;
  Unit* u = unit_array[recno];
  return u && !u->is_dead() ? u : nullptr;
}
Item* live_item(int32_t recno) {
  if (recno < 1 || recno > item_array.size() || item_array.is_deleted(recno)) return nullptr;
  return item_array[recno];
}

// A target without an actor has radius 0, so the margin alone decides the reach.
float bounding_radius(Actor* a) {
  return a ? a->get_sphere(true).radius : 0.0f;
}

float distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  const D3DVECTOR d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

int16_t PlayerController::input_mode2() {
  return input_mode2(HeroKeys::read(RemapKeySystem::SCHEME_KEYBOARD));
}

int16_t PlayerController::input_mode2(const HeroKeys& keys) {
  Unit* u = hero();
  if (!u) return 0;

  // 2. The three keys of the mode.
  if (keys.hit(KEY_HEAL)) {
    // These keys come before the pause test, so they work in a paused game too. Each ends the
    // step, so a click in the same frame is not handled.
    quick_heal(0);
    return 1;
  }
  if (keys.hit(KEY_ENERGY_POTION) && !(keys.shift_state & NO_ENERGY_POTION_SHIFT)) {
    quick_energy(0);
    return 1;
  }
  if (keys.hit(KEY_INTERACT)) {
    interact_item();
    return 1;
  }

  // 3. A paused game.
  if (!keys.game_running) return 0;

  // 4. A left click.
  if (keys.clicks[0] > 0) {
    D3DVECTOR point{};
    Actor* hit = pick_object(keys.press_x[0], keys.press_y[0], point);
    if (!hit) {
      // A click that meets no ground leaves the present order alone. A hit clears it before the
      // walk, or update_pick would send the hero back to his old target.
      if (!pick_ground(keys.press_x[0], keys.press_y[0], u->position, point)) return 0;
      clear_pick();
      return walk_to(point) ? 1 : 0;
    }
    if (Item* item = item_of(*hit)) {
      // The stack test comes first, so a pick-up is walked to whatever its nation. Only then do
      // hostile, allied and breakable items part ways.
      if (item->get_stack()) return walk_to_item(item->recno);
      if (u->is_hostile_to_nation(item->nation)) return attack_target(item->recno, TARGET_ITEM);
      if (u->is_allied_with_nation(item->nation)) return go_use_item(item->recno);
      if (item->class_code == CLASS_BREAKABLE) {
        // Clearing first makes this a fresh plain attack. Otherwise a repeated click would find
        // PICK_ATTACK and spend energy, or find PICK_ATTACK_ENERGETIC and be ignored.
        clear_pick();
        attack_target(item->recno, TARGET_ITEM);
        return 1;
      }
    } else if (Unit* other = unit_of(*hit)) {
      if (u->is_allied_with(int16_t(other->recno))) return 0;
      if (u->is_hostile_to(int16_t(other->recno))) return attack_target(other->recno, TARGET_UNIT);
    }
  } else if (keys.clicks[1] > 0) {
    // 5. A right click.
    D3DVECTOR point{};
    Actor* hit = pick_object(keys.press_x[1], keys.press_y[1], point);
    if (!hit) return 0;
    if (Item* item = item_of(*hit)) {
      if (!item->get_stack() && u->is_hostile_to_nation(item->nation))
        return energy_attack_target(item->recno, TARGET_ITEM);
    } else if (Unit* other = unit_of(*hit)) {
      if (u->is_hostile_to(int16_t(other->recno))) return energy_attack_target(other->recno, TARGET_UNIT);
    }
  }

  // 6. Released keys and closing combo windows are still processed.
  attack(false, false, false);
  return 0;
}

// Finds the unit or item nearest along the line of sight through the pixel. Ground and other
// actors are not tested, so they do not hide a target behind them. The point is written only on a
// hit.
Actor* PlayerController::pick_object(int32_t x, int32_t y, D3DVECTOR& point) const {
  const Unit* u = hero();
  if (!u) return nullptr;
  const std::vector<SceneSector*> sectors = sectors_in(scene_of(*u), box_around(u->position));
  Segment segment;
  if (!camera_segment(x, y, segment)) return nullptr;
  // Starts high so that the first hit is taken; after that only a smaller t replaces it. Hits at
  // 0.6 and then 0.4 leave the second.
  float best = 2.0f;
  Actor* found = nullptr;
  for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
    if (!segment_intersects_box(segment, (*s)->box)) continue;
    for (SceneActor* a = (*s)->first_actor(); a; a = (*s)->next_actor(a)) {
      auto* actor = dynamic_cast<Actor*>(a);
      if (!actor || actor == u->actor) continue;
      const Unit* other = unit_of(*actor);
      if (!other && !item_of(*actor)) continue;
      // The owner is compared as well as the actor, so any further actor that belongs to the hero
      // is passed over.
      if (other && other == u) continue;
      float t = 0.0f;
      if (actor_hit(*actor, segment, t) && t < best) {
        best = t;
        found = actor;
      }
    }
  }
  if (found) segment_point_at(point, segment, best);
  return found;
}

// Searches the current world's scene and falls back on the hero's own, the reverse of scene_of's
// order. Only sectors whose mesh is a Plane with geometry can be hit, and the nearest hit wins.
bool PlayerController::pick_ground(int32_t x, int32_t y, const D3DVECTOR& centre, D3DVECTOR& point) const {
  World* world = world_array.current;
  Scene* scene = world ? world->engine_scene() : nullptr;
  if (const Unit* u = hero(); !scene && u) scene = scene_of(*u);
  const std::vector<SceneSector*> sectors = sectors_in(scene, box_around(centre));
  Segment segment;
  if (!camera_segment(x, y, segment)) return false;
  float best = 2.0f;
  bool found = false;
  for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
    if (!segment_intersects_box(segment, (*s)->box)) continue;
    const auto* ground = dynamic_cast<const Plane*>((*s)->get_mesh());
    if (!ground || !ground->has_geometry()) continue;
    float t = 0.0f;
    if (ground->hit_test(t, segment) && t < best) {
      best = t;
      found = true;
    }
  }
  if (found) segment_point_at(point, segment, best);
  return found;
}

// The old path is dropped before anything is checked, so a refused walk leaves the hero without
// one. The pick is not touched: clearing or setting it is up to the caller.
bool PlayerController::walk_to(const D3DVECTOR& point) {
  Unit* u = hero();
  if (!u) return false;
  u->reset_path();
  if (u->action == DIZZY || u->action == THROWN) return false;
  return u->move_to(point.x, point.y, point.z, WALK_SEARCH_LIMIT, 0, 0) == 1;
}

// No pick is set, so the walk is the whole order and update_pick does nothing on arrival.
int16_t PlayerController::walk_to_item(int32_t item) {
  clear_pick();
  const Item* it = live_item(item);
  return it && walk_to(it->position) ? 1 : 0;
}

int16_t PlayerController::go_use_item(int32_t item) {
  const Item* it = live_item(item);
  if (!it || !walk_to(it->position)) return 0;
  // The pick is set only once the walk is accepted; after a refusal the former one stands.
  pick_state = PICK_USE;
  pick_target_kind = TARGET_ITEM;
  pick_target = item;
  return 1;
}

namespace {

// The target's position; false when a unit is gone or dead, or an item gone.
bool target_position(int32_t target, int32_t kind, D3DVECTOR& at, float* radius = nullptr) {
  if (kind == TARGET_UNIT) {
    Unit* t = live_unit(target);
    if (!t) return false;
    at = t->position;
    if (radius) *radius = bounding_radius(t->actor);
    return true;
  }
  Item* t = live_item(target);
  if (!t) return false;
  at = t->position;
  if (radius) *radius = bounding_radius(t->actor);
  return true;
}

}  // namespace

// A second order while PICK_ATTACK stands, even on another target, becomes an energetic attack
// paid for at once. With a price of 20 and 50 points, the first click costs nothing, the second
// leaves 30, and a third is ignored. Returns 0 for an ignored order and 1 otherwise, even if the
// walk was refused.
int16_t PlayerController::attack_target(int32_t target, int32_t kind) {
  Unit* u = hero();
  if (!u || target == 0 || pick_state == PICK_ATTACK_ENERGETIC) return 0;
  D3DVECTOR at{};
  if (!target_position(target, kind, at) || !walk_to(at)) return 1;
  pick_target = target;
  pick_target_kind = kind;
  if (pick_state == PICK_ATTACK && u->energy_point >= unit_constants::egatk_mp) {
    pick_state = PICK_ATTACK_ENERGETIC;
    u->energy_point -= unit_constants::egatk_mp;
  } else {
    pick_state = PICK_ATTACK;
  }
  return 1;
}

// Energy is neither checked nor taken here. That waits until the hero is in reach, where
// update_pick_attack makes a plain attack if the points do not suffice.
int16_t PlayerController::energy_attack_target(int32_t target, int32_t kind) {
  if (!hero() || target == 0 || pick_state == PICK_ATTACK_ENERGETIC) return 0;
  D3DVECTOR at{};
  if (!target_position(target, kind, at) || !walk_to(at)) return 1;
  pick_target = target;
  pick_target_kind = kind;
  pick_state = PICK_ENERGY_ATTACK;
  return 1;
}

void PlayerController::clear_pick() {
  pick_target = 0;
  pick_target_kind = 0;
  pick_state = PICK_NONE;
}

void PlayerController::update_pick() {
  if (pick_state >= PICK_ATTACK && pick_state <= PICK_ENERGY_ATTACK)
    update_pick_attack();
  else if (pick_state == PICK_USE)
    update_pick_use();
  // Runs with or without a pick, so it must stay outside the branches above.
  update_camera_heading();
}

void PlayerController::update_pick_attack() {
  Unit* u = hero();
  if (!u) return;
  // Copied because clear_pick zeroes the members before the same order is given again below.
  const int32_t target = pick_target, kind = pick_target_kind;
  D3DVECTOR at{};
  float radius = 0.0f;
  if (!target_position(target, kind, at, &radius)) {
    clear_pick();
    return;
  }

  // On the way: the walk is issued again once the hero has come to the end of his paths.
  if (distance(u->position, at) >= radius + ATTACK_REACH_MARGIN) {
    // While either path still has steps he is walking, and there is nothing to do this frame.
    if (u->path.size() > 0 || u->path_b.size() > 0) return;
    switch (pick_state) {
      case PICK_ATTACK:
        // Without this, attack_target would take the renewed walk for a second click and turn it
        // into a paid energetic attack.
        clear_pick();
        attack_target(target, kind);
        break;
      case PICK_ATTACK_ENERGETIC:
        pick_attack_started = 0;
        // attack_target refuses while the energetic state stands, so it is stepped back first. The
        // call then raises it again and takes the price anew, or leaves a plain attack if the
        // energy is short.
        pick_state = PICK_ATTACK;
        attack_target(target, kind);
        break;
      default:
        energy_attack_target(target, kind);
        break;
    }
    return;
  }

  // In reach: face the target and strike.
  float bearing = std::atan2(at.y - u->position.y, at.x - u->position.x) * 180.0f / PI;
  // atan2 gives -180 to 180 degrees. A target straight along negative y comes out as -90 and
  // becomes 270.
  if (bearing < 0.0f) bearing += 360.0f;
  u->set_move_angle(bearing);
  u->reset_path();
  switch (pick_state) {
    case PICK_ATTACK:
      // The pick stays, so he strikes again whenever he can take a command, until the target is
      // gone or another order replaces it.
      if (u->can_take_command()) attack(true, false, false);
      break;
    case PICK_ATTACK_ENERGETIC: {
      // Signed 64-bit values let the difference go below zero instead of wrapping. The combo
      // window leaves out its start and includes its end: with 300 and 600, a strike at 301 or 600
      // ms is inside, one at 300 or 601 is not.
      const int64_t since = int64_t(frame_clock.game_ms) - int64_t(combo_time);
      if (since <= u->combo_time_1 || since > u->combo_time_2) {
        if (u->action == ATTACK) break;
        // Outside the window with no attack running, a combo already begun is over and falls back
        // to plain attacks. If none has begun, the opening strike is made here.
        if (pick_attack_started) {
          pick_attack_started = 0;
          pick_state = PICK_ATTACK;
        } else if (attack(true, false, false)) {
          pick_attack_started = 1;
        }
        break;
      }
      const float r = misc.random_unit_closed();
      // A draw of 0.8 presses key A, 0.5 key B and 0.2 neither. A draw is made in each update
      // inside the window.
      const bool key_a = r > 0.6f, key_b = r > 0.3f && r <= 0.6f;
      if (attack(key_a, key_b, false)) pick_attack_started = 1;
      break;
    }
    default:
      if (u->can_take_command() && u->energy_point >= unit_constants::egatk_mp) {
        // One strike fulfils the order, energetic or plain, so both branches clear the pick. While
        // he cannot take a command the pick waits for a later frame.
        energy_attack(true);
        clear_pick();
      } else if (u->can_take_command()) {
        attack(true, false, false);
        clear_pick();
      }
      break;
  }
}

void PlayerController::update_pick_use() {
  Unit* u = hero();
  Item* item = live_item(pick_target);
  if (!u || !item) {
    clear_pick();
    return;
  }
  // Out of reach this only waits; unlike the attack, the walk is not issued again.
  if (distance(u->position, item->position) >= bounding_radius(item->actor) + USE_REACH_MARGIN) return;
  u->reset_path();
  // Only a gate is acted on. For other classes the order simply ends on arrival.
  if (item->class_code == Item::CLASS_GATE) {
    // The trigger reaches the gate itself.
    const uint32_t now = frame_clock.game_ms;
    trigger_system.add(TriggerSystem::GATE, TriggerSystem::TO_ITEMS, item->recno, TriggerSystem::FROM_UNIT,
                       int16_t(u->recno), 1, u->position.x, u->position.y, u->position.z, 1.0f, 0, now, now,
                       1, nullptr, 0);
  }
  // Cleared on arrival, so one click raises the gate's trigger only once.
  clear_pick();
}
