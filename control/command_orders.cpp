// The command mode's orders: what a right click would order under the cursor, and the orders
// themselves. A move spreads the selection over blocks per team and grids or troop formations within
// them; attacks, manning an engine, joining a troop and following a hero give the units their tasks;
// a double click releases an engine's crew or triggers a gate.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "control/screen_pick.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/text_interf.h"
#include "game/place.h"
#include "game/trigger_system.h"
#include "items/facility.h"
#include "items/facility_array.h"
#include "items/gate.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/recruit_facility.h"
#include "items/workshop.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/physis_sys.h"
#include "physics/segment_casts.h"
#include "physics/shape_records.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_state.h"
#include "units/unit_status_bar.h"
#include "units/unit_task.h"
#include "world/camera_manager.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

using screen_pick::actor_hit;
using screen_pick::camera_segment;
using screen_pick::shape_hit;
using screen_pick::SKINNED_FORMAT;

constexpr int16_t CLASS_GATE = 1, CLASS_WALL = 4, CLASS_BOX = 10, CLASS_KEG = 18, CLASS_39 = 39;
constexpr float SEARCH_SIDE = 1000.0f, SEARCH_BELOW = 5000.0f;
constexpr float GROUND_SIDE = 5000.0f, GROUND_DEPTH = 1000.0f;
constexpr float BLOCK_SPACING = 400.0f, GRID_SPACING = 80.0f, ENGINE_SPACING = 200.0f;
// 180000 ms of game time is three minutes; a move order runs out then.
constexpr uint32_t MOVE_EXPIRY_MS = 180000;
constexpr int MAX_SQUADS = 100;
constexpr float INTERACT_RANGE = 100.0f, FACILITY_RANGE = 512.0f, MATERIAL_RANGE = 1024.0f;
// The walk-on setting of an item type: a surface units walk on.
constexpr uint8_t WALK_ON_SURFACE = 2;
constexpr const char* LIGHT_INFANTRY_TYPES[] = {"ENGLISH_LIGHT_INFANTRY", "FRENCH_LIGHT_INFANTRY",
                                                "MER_LIGHT_INFANTRY"};

Unit* unit_at(int32_t recno) {
  return recno > 0 ? unit_array[recno] : nullptr;
}
// Null for an empty slot and for a dead unit alike, so loops over a selection skip both with one
// test.
Unit* living(int32_t recno) {
  Unit* u = unit_at(recno);
  return u && !u->is_dead() ? u : nullptr;
}
// Record numbers past the end of the array and deleted records give null, so a number remembered
// from an earlier frame can be passed in.
Item* item_at(int32_t recno) {
  return recno > 0 && recno <= item_array.size() && !item_array.is_deleted(recno) ? item_array[recno]
                                                                                  : nullptr;
}
const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}
// A unit whose type record is missing gets -1 instead of a class.
int16_t class_of(const Unit& u) {
  const UnitType* t = type_of(u);
  return t ? t->unit_class : int16_t(-1);
}
bool is_light_infantry(const Unit& u) {
  // A name that is not found must not match, hence the test for a positive type number before the
  // comparison.
  for (const char* name : LIGHT_INFANTRY_TYPES)
    if (const int32_t t = unit_res.find(name); t > 0 && t == u.unit_type) return true;
  return false;
}
bool is_hero_rank(const Unit& u) {
  return u.rank == RANK_GENERAL || u.rank == RANK_KING;
}
float horizontal_distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}
float distance3(const D3DVECTOR& a, const D3DVECTOR& b) {
  const D3DVECTOR d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The queued action that runs ends, and the queue empties.
void end_queue(Unit& u) {
  // Nothing is done when no action is running. Otherwise the running action is ended first and the
  // waiting ones are dropped afterwards.
  if (!u.action_queue || !u.action_queue->current.type) return;
  u.action_queue->end_current(u);
  u.action_queue->queued.clear();
}

// An order's task: one above the unit's current priority.
UnitTask order_task(const Unit& u, int32_t code, int32_t p1, int32_t p2, int32_t p3, uint32_t expiry) {
  UnitTask t;
  // The new priority is read from the task the unit still has: 2 becomes 3. Callers therefore
  // build the task before clear_task, not after it.
  t.init(code, int8_t(u.task.priority + 1), p1, p2, p3, expiry);
  return t;
}

// The unit leaves slot `slot` of the engine's crew.
void release_from_slot(Unit& engine, size_t slot, Unit& m) {
  // Both sides of the link are cut: the engine's two crew tables lose the slot, and the unit
  // forgets its engine and slot. Changing one side alone would leave the other pointing at a crew
  // place that no longer holds.
  m.clear_task();
  if (m.action_queue) {
    if (m.action_queue->current.type) m.action_queue->end_current(m);
    m.action_queue->queued.clear();
  }
  // The two tables are checked separately because each has its own length.
  if (slot < engine.crew.size()) engine.crew[slot] = 0;
  if (slot < engine.crew_b.size()) engine.crew_b[slot] = 0;
  m.engine_slot = 0;
  m.manned_engine = 0;
}

// The name label goes (it is built anew when the unit's troop changes).
void drop_label(Unit& u) {
  if (u.status_bar && u.status_bar->label_sprite) u.status_bar->hide();
}

// The scene sectors of the current world in the box.
std::vector<SceneSector*> sectors_in(const BBox& box) {
  World* world = world_array.current;
  return screen_pick::sectors_in(world ? world->engine_scene() : nullptr, box);
}

// The kind must be tested before the cast: the owner is an untyped link, and only the kind tells
// that it is a unit.
Unit* unit_of(const Actor& a) {
  return a.kind == Actor::KIND_UNIT && a.owner ? static_cast<Unit*>(a.owner) : nullptr;
}
Item* item_of(const Actor& a) {
  if (a.kind != Actor::KIND_ITEM || !a.owner) return nullptr;
  Item* item = static_cast<Item*>(a.owner);
  // The item counts only if the array still holds this same object under its number, so an actor
  // left over from a removed item gives null.
  return item_at(item->recno) == item ? item : nullptr;
}

// Items carry no approach point of their own.
bool has_approach(const Item&) {
  return false;
}

int16_t nation_of(const Facility& f) {
  // A facility without a place counts as nation 0.
  const Place* p = f.place();
  return p ? int16_t(p->nation) : int16_t(0);
}
D3DVECTOR centre_of(const BBox& b) {
  return D3DVECTOR{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
}

// Sets the cursor animation and its first frame unless it already runs.
void facility_cursor(PlayerController& c, int32_t anim, const char* frame) {
  // rts_classify_target calls this every frame while the mouse rests on a facility. Without the
  // early return the animation would restart each time and stay on its first frame.
  if (c.rts_cursor_anim == anim) return;
  c.rts_cursor_anim = anim;
  std::snprintf(c.rts_cursor_frame, sizeof c.rts_cursor_frame, "%s", frame);
  c.rts_cursor_time = frame_clock.game_ms;
}

// Unlike facility_cursor, this restarts the animation even if it already runs, so a repeated order
// shows its cursor from the beginning.
void set_cursor(PlayerController& c, int32_t anim, const char* frame) {
  c.rts_cursor_anim = anim;
  std::snprintf(c.rts_cursor_frame, sizeof c.rts_cursor_frame, "%s", frame);
  c.rts_cursor_time = frame_clock.game_ms;
}

// The attack cursor of the selection: by the class of a single unit, infantry for several.
void attack_cursor(PlayerController& c, int count, const Unit* single) {
  int32_t anim = 3;
  if (count == 1 && single) {
    switch (class_of(*single)) {
      case UNIT_HEAVY_INFANTRY:
      case UNIT_POLEMAN:
      case UNIT_MACEMAN:
        anim = 2;
        break;
      case UNIT_ARCHER:
      case UNIT_CROSSBOW_MAN:
        anim = 4;
        break;
      // A single cavalry unit leaves the cursor as it is.
      case UNIT_CAVALRY:
        return;
      default:
        anim = 3;
        break;
    }
  }
  // The two empty names fill places 0 and 1, so the animation number serves directly as the index:
  // 2, 3 or 4.
  static constexpr const char* FRAMES[] = {"", "", "HVYATT00", "INFATT00", "ARCATT00"};
  set_cursor(c, anim, FRAMES[anim]);
}

}  // namespace

// ---- the selection ---------------------------------------------------------------------------------

int32_t PlayerController::rts_leader_count() const {
  // Counts leaders in group 0, whichever group is current. Most choices below depend on whether
  // the answer is none, one or more.
  int32_t n = 0;
  for (int k = 0; k < group_count[0] && k < GROUP_SIZE; ++k)
    if (const Unit* u = unit_at(groups[0][k]); u && u->is_troop_leader()) ++n;
  return n;
}

// The first leader in the group's order, or 0 without one. After rts_enter the hero stands first
// in that order.
int32_t PlayerController::rts_first_leader() const {
  for (int k = 0; k < group_count[0] && k < GROUP_SIZE; ++k)
    if (const Unit* u = unit_at(groups[0][k]); u && u->is_troop_leader()) return groups[0][k];
  return 0;
}

int PlayerController::rts_compare_distance(const RtsDistance& a, const RtsDistance& b) {
  // A NaN distance (a unit at a non-finite position) sorts after every number: the order stays
  // strict and weak.
  const bool an = std::isnan(a.distance), bn = std::isnan(b.distance);
  if (an != bn) return an ? 1 : -1;
  if (!an) {
    if (a.distance < b.distance) return -1;
    if (a.distance > b.distance) return 1;
  }
  // Equal distances are ordered by record number, so 3.0 with number 2 comes before 3.0 with
  // number 5. The sort then gives the same result whatever order the list was filled in.
  if (a.recno < b.recno) return -1;
  return a.recno > b.recno ? 1 : 0;
}

// ---- what lies under the cursor ----------------------------------------------------------------

int32_t PlayerController::rts_facility_at(const D3DVECTOR& point) const {
  // The search runs from the highest record number down, so where two boxes overlap the later
  // record wins. The edges belong to the box, and 0 means that no recruit or workshop facility
  // contains the point.
  for (int32_t r = facility_array.size(); r >= 1; --r) {
    const Facility* f = facility_array.is_deleted(r) ? nullptr : facility_array[r];
    if (!f || (f->type != Facility::RECRUIT && f->type != Facility::WORKSHOP)) continue;
    if (point.x >= f->box.min.x && point.x <= f->box.max.x && point.y >= f->box.min.y &&
        point.y <= f->box.max.y && point.z >= f->box.min.z && point.z <= f->box.max.z)
      return r;
  }
  return 0;
}

// Casts the cursor's ray and keeps two nearest hits apart: one on items that units walk on, one on
// the terrain of the sectors. The choice between them is made at the end. False means neither was
// hit, and the point is then left unset.
bool PlayerController::rts_ground_point(int32_t x, int32_t y, const D3DVECTOR& centre,
                                        D3DVECTOR& point) const {
  BBox box;
  box.min = D3DVECTOR{centre.x - GROUND_SIDE, centre.y - GROUND_SIDE, centre.z - GROUND_DEPTH};
  box.max = D3DVECTOR{centre.x + GROUND_SIDE, centre.y + GROUND_SIDE, centre.z + GROUND_DEPTH};
  const std::vector<SceneSector*> sectors = sectors_in(box);
  Segment segment;
  if (!camera_segment(x, y, segment)) return false;
  // The found flags accept the first hit, so these starting values do not take part in any
  // comparison.
  float item_t = 2.0f, ground_t = 2.0f;
  bool item_found = false, ground_found = false;
  for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
    if (!segment_intersects_box(segment, (*s)->box)) continue;
    for (SceneActor* a = (*s)->last_actor(); a; a = (*s)->prev_actor(a)) {
      auto* actor = dynamic_cast<Actor*>(a);
      const Item* item = actor ? item_of(*actor) : nullptr;
      const ItemInfo* info = item ? item_res[item->item_type] : nullptr;
      if (!info || info->has_path != WALK_ON_SURFACE || !actor->plane ||
          actor->plane->vertex_format == SKINNED_FORMAT)
        continue;
      // The sphere test is cheap and rejects most misses before the hit test on the geometry.
      if (!segment_intersects_sphere(segment, actor->get_sphere(true))) continue;
      float t = 0.0f;
      if (actor->plane->hit_test(t, segment) && (!item_found || t < item_t)) {
        item_t = t;
        item_found = true;
      }
    }
    const auto* ground = dynamic_cast<const Plane*>((*s)->get_mesh());
    if (!ground || !ground->has_geometry()) continue;
    float t = 0.0f;
    if (ground->hit_test(t, segment) && (!ground_found || t < ground_t)) {
      ground_t = t;
      ground_found = true;
    }
  }
  if (!item_found && !ground_found) return false;
  if (item_found && ground_found) {
    D3DVECTOR on_item;
    segment_point_at(on_item, segment, item_t);
    // The item wins only if it is hit before the ground and its hit point is walkable. With the
    // item at 0.40 and the ground at 0.55, a walkable bridge gives the point at 0.40, but an
    // unwalkable one gives the ground behind it at 0.55.
    if (ground_t > item_t && physis_sys.is_on_walk_area(on_item.x, on_item.y, on_item.z, 1)) {
      point = on_item;
      return true;
    }
    segment_point_at(point, segment, ground_t);
    return true;
  }
  // With a single hit there is nothing to choose, so it is returned without the walk test;
  // rts_order_move makes that test itself for points clicked in the view.
  segment_point_at(point, segment, item_found ? item_t : ground_t);
  return true;
}

// Finds the nearest gate or openable box under a screen point, for the double click. The point is
// written only when something is found.
Actor* PlayerController::rts_pick_item(int32_t x, int32_t y, D3DVECTOR& point) const {
  if (!world_array.current) return nullptr;
  CameraView view;
  main_camera.get_view(view);
  const D3DVECTOR t = view.target;
  BBox box;
  box.min = D3DVECTOR{t.x - SEARCH_SIDE, t.y - SEARCH_SIDE, t.z - SEARCH_BELOW};
  // The search box reaches up to the height of the camera's target and no higher, and 5000 below
  // it.
  box.max = D3DVECTOR{t.x + SEARCH_SIDE, t.y + SEARCH_SIDE, t.z};
  const std::vector<SceneSector*> sectors = sectors_in(box);
  Segment segment;
  if (!camera_segment(x, y, segment)) return nullptr;
  float best = 0.0f;
  Actor* found = nullptr;
  for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
    if (!segment_intersects_box(segment, (*s)->box)) continue;
    for (SceneActor* a = (*s)->first_actor(); a; a = (*s)->next_actor(a)) {
      auto* actor = dynamic_cast<Actor*>(a);
      const Item* item = actor ? item_of(*actor) : nullptr;
      if (!item || !actor->plane) continue;
      const ItemInfo* info = item_res[item->item_type];
      const bool gate = item->class_code == CLASS_GATE;
      // The type record may be missing; such a box does not count as interactive.
      const bool interactive = item->class_code == CLASS_BOX && info && info->opens_on_interaction;
      if (!gate && !interactive) continue;
      if (!segment_intersects_sphere(segment, actor->get_sphere(true))) continue;
      float hit = 0.0f;
      // The first hit is taken through the null test, so the starting 0 in best does not shut out
      // real hits.
      if (shape_hit(*actor, segment, hit) && (!found || hit < best)) {
        best = hit;
        found = actor;
      }
    }
  }
  if (found) segment_point_at(point, segment, best);
  return found;
}

// Decides what a right click would do, in a fixed order of precedence. Units come first: 11
// interact, 1 attack, 6 man an engine, 8 follow a hero, 9 refuse, 7 join a troop. Then come items
// with 2, and last the ground with 0 and the facilities with 10. True lets rts_input act on the
// kind, false makes a right click do nothing. It also sets the facility cursors, so calling it is
// not free of effects.
bool PlayerController::rts_classify_target(int32_t& kind, int32_t& target, D3DVECTOR& point) {
  kind = 0;
  target = 0;
  point = D3DVECTOR{0, 0, 0};
  Unit* h = hero();
  if (!h || control_imports.minimap_mouse_over()) return false;
  // The eye: back from the target point of the mode's camera along the main camera's view.
  CameraView main_view;
  main_camera.get_view(main_view);
  CameraView block = main_view;
  // Target and distance come from the mode's own camera when there is one, while heading and pitch
  // are taken from the main camera.
  if (camera_manager.motions) block = camera_manager.camera(camera_manager.mode()).get_target();
  const float cp = std::cos(main_view.pitch);
  // A positive pitch looks down. With heading 0, pitch 30 degrees and distance 1000, ahead is
  // about (0.87, 0, -0.5), so the eye lies 866 behind the target and 500 above it.
  const D3DVECTOR ahead{cp * std::cos(main_view.heading), cp * std::sin(main_view.heading),
                        -std::sin(main_view.pitch)};
  const D3DVECTOR eye = block.target - ahead * block.distance;
  if (!world_array.current) return false;
  BBox box;
  box.min = D3DVECTOR{eye.x - SEARCH_SIDE, eye.y - SEARCH_SIDE, eye.z - SEARCH_BELOW};
  box.max = D3DVECTOR{eye.x + SEARCH_SIDE, eye.y + SEARCH_SIDE, eye.z};
  const std::vector<SceneSector*> sectors = sectors_in(box);

  // A current group out of range falls back to group 0, and the count is capped at the table's
  // size. The order methods below use the same rule, so they act on the selection judged here.
  const int g = current_group < GROUPS ? current_group : 0;
  const int count = std::min<int>(group_count[g], GROUP_SIZE);
  const int32_t* selection = groups[g];

  Actor* found = nullptr;
  Segment segment;
  if (camera_segment(rts_mouse_x, rts_mouse_y, segment)) {
    float best = 2.0f;
    for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
      if (!segment_intersects_box(segment, (*s)->box)) continue;
      for (SceneActor* a = (*s)->first_actor(); a; a = (*s)->next_actor(a)) {
        auto* actor = dynamic_cast<Actor*>(a);
        if (!actor) continue;
        if (const Unit* u = unit_of(*actor)) {
          // Dead and invisible units are passed over, so the ray can find what stands behind them.
          if (u->is_dead() || !actor->is_visible()) continue;
        } else if (const Item* item = item_of(*actor)) {
          // Items of the hero's own nation are not picked and do not hide a target behind them.
          if (!actor->plane || item->nation == h->nation_recno) continue;
          const int16_t c = item->class_code;
          if (c != CLASS_BOX && c != CLASS_GATE && c != CLASS_39 && c != CLASS_WALL && !has_approach(*item))
            continue;
          // Only negative hit points remove a gate or wall here. At exactly 0 it can still be
          // picked, but the test for more than 0 further down gives it no attack.
          if ((c == CLASS_GATE || c == CLASS_WALL) && item->structure_hit_points() < 0) continue;
        } else {
          continue;
        }
        float t = 0.0f;
        if (actor_hit(*actor, segment, t) && t < best) {
          best = t;
          found = actor;
        }
      }
    }
    // The hit point on the unit or item; if no kind is settled below, the ground point replaces
    // it.
    if (found) segment_point_at(point, segment, best);
  }

  if (found) {
    if (Unit* u = unit_of(*found)) {
      // A unit with a living rider stands for that rider, so aiming at a mount targets the one who
      // sits on it.
      if (Unit* rider = living(u->rider_recno)) u = rider;
      // With nothing selected no unit kind is set, and the cursor is judged by the ground beneath.
      if (count > 0) {
        const int32_t leaders = rts_leader_count();
        // Interaction needs the hero to be the only leader selected and to stand within 100 of the
        // unit, height included. It is tested before hostility, so it wins for a hostile unit that
        // can be spoken to this way.
        if (u->can_interact && leaders == 1 && rts_first_leader() == h->recno && !u->is_dead() &&
            distance3(u->position, h->position) <= INTERACT_RANGE) {
          kind = 11;
          target = u->recno;
          return true;
        }
        if (h->is_hostile_to(u->recno)) {
          kind = 1;
          target = u->recno;
          return true;
        }
        // A crew is full only when both checks pass. The kind is offered if at least one living
        // light infantryman who leads no troop is selected.
        if (u->has_crew && (!u->crew_complete(1) || !u->crew_complete(2))) {
          for (int k = 0; k < count; ++k) {
            const Unit* m = living(selection[k]);
            if (m && !m->is_troop_leader() && is_light_infantry(*m)) {
              kind = 6;
              target = u->recno;
              return true;
            }
          }
        }
        // Following needs someone of captain's rank or above in the selection other than the
        // target himself, so a hero selected alone is not told to follow himself.
        if (u->nation_recno == h->nation_recno && is_hero_rank(*u)) {
          for (int k = 0; k < count; ++k) {
            const Unit* m = living(selection[k]);
            if (m && m != u && m->rank >= RANK_CAPTAIN) {
              kind = 8;
              target = u->recno;
              return true;
            }
          }
        }
        // What remains here is not hostile. A unit of another nation, or one that leads no troop,
        // can take no order, so the kind is a refusal without a target.
        if (u->nation_recno != h->nation_recno || !u->is_troop_leader()) {
          kind = 9;
          return true;
        }
        // The walk ends at the first captain or higher. A plain unit of another team met before
        // that gives the join; engines, carts and the target are passed over. If none is met, the
        // ground below decides.
        for (int k = 0; k < count; ++k) {
          const Unit* m = living(selection[k]);
          if (m && m->rank >= RANK_CAPTAIN) break;
          if (!m || m->is_troop_leader() || m == u) continue;
          const int16_t c = class_of(*m);
          if (c == UNIT_SIEGE_WEAPON || c == UNIT_CART) continue;
          if (m->team_id != u->team_id) {
            kind = 7;
            target = u->recno;
            return true;
          }
        }
      }
    } else if (Item* item = item_of(*found); item && count > 0) {
      const ItemInfo* info = item_res[item->item_type];
      const int16_t c = item->class_code;
      // A box that opens keeps kind 0, so a right click on it is a move. Opening it belongs to the
      // double click in rts_trigger_item.
      if (c == CLASS_BOX) {
        if (!info || !info->opens_on_interaction) {
          kind = 2;
          target = item->recno;
        }
        return true;
      }
      if ((c == CLASS_GATE || c == CLASS_WALL || c == CLASS_KEG) && h->is_hostile_to_nation(item->nation)) {
        // A gate is worth attacking only while it stands and is closed; an open or broken one
        // falls through to the ground, so units can be sent through it.
        const bool closed_gate =
            c == CLASS_GATE && item->structure_hit_points() > 0 && item->gate_state() == 0;
        const bool standing_wall = c == CLASS_WALL && item->structure_hit_points() > 0;
        if (closed_gate || standing_wall || c == CLASS_KEG) {
          kind = 2;
          target = item->recno;
          return true;
        }
      }
    }
  }

  // The ground and the facilities.
  kind = 0;
  target = 0;
  D3DVECTOR ground{};
  // Without a ground hit the kind stays 0. rts_input casts its own ray before a move, so the unset
  // point is not used as a goal.
  if (!rts_ground_point(rts_mouse_x, rts_mouse_y, eye, ground)) return true;
  point = ground;
  const int32_t f = rts_facility_at(ground);
  const int32_t leaders = rts_leader_count();
  Facility* facility = f ? facility_array[f] : nullptr;
  // With more than one leader selected it would be unclear who uses the facility, so only the
  // plain ground is offered.
  if (facility && leaders <= 1) {
    const Unit* first = unit_at(rts_first_leader());
    const D3DVECTOR centre = centre_of(facility->box);
    const int16_t nation = nation_of(*facility);
    // The leader must belong to the facility's nation and stand within 512 of the middle of its
    // box, measured without height.
    const bool leader_near = first && first->nation_recno == nation &&
                             horizontal_distance(first->position, centre) <= FACILITY_RANGE;
    if (const RecruitFacility* r = facility->as_recruit()) {
      const bool listed = r->first_list || r->second_list;
      const Facility* barrack = r->barrack_recno > 0 && !facility_array.is_deleted(r->barrack_recno)
                                    ? facility_array[r->barrack_recno]
                                    : nullptr;
      // With no leader selected, the hero's nation is enough and no distance is asked. Otherwise
      // the leader has to be near.
      const bool usable =
          listed && barrack && r->can_recruit == 1 && ((!first && h->nation_recno == nation) || leader_near);
      if (usable) {
        kind = 10;
        target = f;
        facility_cursor(*this, 15, "BARR01");
        return true;
      }
    } else if (const Workshop* w = facility->as_workshop()) {
      // A workshop needs a leader to use it. Without one the answer is false, so a right click
      // there gives no order, not even a move.
      if (!first) return false;
      if (leader_near) {
        if (w->material == Workshop::NORMAL) {
          kind = 10;
          target = f;
          facility_cursor(*this, 16, "WEAPON00");
          return true;
        }
        const int32_t mirvald_type = unit_res.find("MIRVALD");
        const int32_t mirvald = mirvald_type > 0 ? unit_array.find_by_type(int16_t(mirvald_type)) : 0;
        // leader_near already limits the level distance to 512, so this test mainly limits height:
        // at 512 sideways it leaves about 886 up or down, since 512² + 886² is just under 1024².
        if (mirvald && mirvald == first->recno && distance3(first->position, centre) < MATERIAL_RANGE) {
          kind = 10;
          target = f;
          if (w->material == Workshop::IRON)
            facility_cursor(*this, 17, "IRON01");
          else
            facility_cursor(*this, 18, "WOOD01");
          return true;
        }
      }
    }
    return true;
  }
  // Plain ground accepts an order only when something is selected.
  if (!facility || (leaders > 1 && count == 0)) return count > 0;
  return true;
}

// ---- the facility screens ------------------------------------------------------------------------

void PlayerController::rts_open_facility() {
  // The target was stored when the mouse was classified, so the record and the conditions are
  // checked again here before a screen opens.
  Facility* f = rts_hover_target > 0 && !facility_array.is_deleted(rts_hover_target)
                    ? facility_array[rts_hover_target]
                    : nullptr;
  Unit* h = hero();
  if (!f || !h || rts_leader_count() > 1) return;
  Unit* first = unit_at(rts_first_leader());
  // A captain's selection shows the facility's cursor but opens no screen.
  if (first && !is_hero_rank(*first)) return;
  const D3DVECTOR centre = centre_of(f->box);
  const int16_t nation = nation_of(*f);
  const bool leader_near = first && first->nation_recno == nation &&
                           horizontal_distance(first->position, centre) <= FACILITY_RANGE;
  if (const RecruitFacility* r = f->as_recruit()) {
    const bool listed = r->first_list || r->second_list;
    const bool barrack = r->barrack_recno > 0 && !facility_array.is_deleted(r->barrack_recno);
    if (!listed || !barrack || r->can_recruit != 1) return;
    if (!((!first && h->nation_recno == nation) || leader_near)) return;
    // This state makes rts_input return at step 2; rts_update sets it back to normal.
    rts_substate = RTS_FACILITY;
    // The selected leader uses the barrack, or the hero when no leader is selected.
    control_imports.open_barrack_screen(first ? first->recno : h->recno, rts_hover_target, 1);
  } else if (const Workshop* w = f->as_workshop()) {
    if (!leader_near) return;
    if (w->material != Workshop::NORMAL) {
      const int32_t mirvald_type = unit_res.find("MIRVALD");
      const int32_t mirvald = mirvald_type > 0 ? unit_array.find_by_type(int16_t(mirvald_type)) : 0;
      // leader_near is true here, so first is not null. The comparison is written as a negated
      // "less than", which turns down a NaN distance as well.
      if (mirvald != first->recno || !(distance3(first->position, centre) < MATERIAL_RANGE)) return;
    }
    rts_substate = RTS_FACILITY;
    control_imports.open_workshop_screen(first->recno, rts_hover_target, 1);
  }
}

// ---- the move ----------------------------------------------------------------------------------

bool PlayerController::rts_order_move(float x, float y, float z, bool forced) {
  const bool minimap = control_imports.minimap_mouse_over();
  // The refusal comes before any task is touched, so the units go on with what they were doing. A
  // goal taken from the minimap is not tested.
  if (!minimap && !physis_sys.is_on_walk_area(x, y, z, 1)) {
    rts_substate = 5;
    set_cursor(*this, 7, "CMOVTO00");
    rts_voice_refuse_move();
    return false;
  }
  const int g = current_group < GROUPS ? current_group : 0;
  const int count = std::min<int>(group_count[g], GROUP_SIZE);
  const int32_t* selection = groups[g];
  for (int k = 0; k < count; ++k) {
    Unit* u = unit_at(selection[k]);
    if (!u) continue;
    // clear_task would lose the priority, which is carried over so that the new order ranks one
    // above the old task. Clearing everyone first also matters below: a unit that carries the move
    // code there has been placed by this very order.
    const int8_t p = u->task.priority;
    u->clear_task();
    u->task.priority = p;
    end_queue(*u);
  }
  // The squads: one per team, in the table's order.
  struct Squad {
    // The key is the team, count its living selected units, and placed the number already given a
    // goal, which also serves as the next place in the grid.
    int16_t key;
    int32_t count;
    int32_t placed;
  };
  std::vector<Squad> squads;
  D3DVECTOR sum{0, 0, 0};
  int alive = 0;
  for (int k = 0; k < count; ++k) {
    const Unit* u = living(selection[k]);
    if (!u) continue;
    sum = sum + u->position;
    ++alive;
    auto it = std::find_if(squads.begin(), squads.end(), [&](const Squad& s) { return s.key == u->team_id; });
    if (it != squads.end()) {
      ++it->count;
      continue;
    }
    // Units of further teams are passed over once the table is full, and get no goal from this
    // order.
    if (int(squads.size()) >= MAX_SQUADS) continue;
    // Before the last entry whose key is smaller; appended when none is.
    size_t at = squads.size();
    // Teams arriving as 5, 3, 8 give [5], then [5, 3] since nothing is smaller than 3, then [5, 8,
    // 3] since 3 is the last entry below 8. This order decides which block each team gets.
    for (size_t i = squads.size(); i-- > 0;)
      if (squads[i].key < u->team_id) {
        at = i;
        break;
      }
    squads.insert(squads.begin() + ptrdiff_t(at), Squad{u->team_id, 1, 0});
  }
  // The middle of the living units. With none alive the division is avoided, and there are no
  // squads to place either.
  const D3DVECTOR c = alive ? sum * (1.0f / float(alive)) : D3DVECTOR{0, 0, 0};
  // The direction from that middle to the goal. Blocks, grids and formations are turned by it, so
  // the units arrive facing the way they came.
  const float a = std::atan2(y - c.y, x - c.x);
  const float ca = std::cos(a), sa = std::sin(a);
  const int n = int(squads.size());
  // The blocks form a grid about as wide as it is deep: 5 squads give 3 columns and half = 400. At
  // least one column is kept so that an empty table does not give a negative width.
  const int k_cols = std::max(1, int(std::ceil(std::sqrt(float(n)))));
  const float half = float(k_cols - 1) * BLOCK_SPACING / 2.0f;
  const uint32_t expiry = frame_clock.game_ms + MOVE_EXPIRY_MS;
  const int32_t code = forced ? UnitTask::FORMATION_MOVE : UnitTask::RTS_MOVE_TO;
  for (int s = 0; s < n; ++s) {
    Squad& squad = squads[size_t(s)];
    // r runs backwards from the goal and v sideways, centred. With 5 squads, number 4 has row 1
    // and column 1, so r = -400 and v = 400 - 400 = 0: it stands straight behind the goal.
    const float r = -float(s / k_cols) * BLOCK_SPACING;
    const float v = half - float(s % k_cols) * BLOCK_SPACING;
    const D3DVECTOR b{x + ca * r - sa * v, y + sa * r + ca * v, z};
    const D3DVECTOR bt{std::trunc(b.x), std::trunc(b.y), std::trunc(b.z)};
    const int kk = std::max(1, int(std::ceil(std::sqrt(float(squad.count)))));
    for (int k = 0; k < count; ++k) {
      Unit* u = living(selection[k]);
      // A unit that already has a move code was placed earlier in this order, so one listed twice
      // in the selection takes a single place.
      if (!u || u->task.code == UnitTask::RTS_MOVE_TO || u->task.code == code || u->team_id != squad.key)
        continue;
      D3DVECTOR goal;
      // Units with a leader keep their troop's formation around the block's centre, provided the
      // squad has more than one unit. Lone units and those without a leader are set out on a grid.
      if (u->get_leader() && squad.count > 1) {
        if (u->troop) {
          // The troop is moved to the block and turned before the places are read, because
          // update_formation comes before formation_b and formation_c are used.
          u->troop->origin = b;
          u->troop->direction = a;
          u->troop->update_formation(1);
        }
        // formation_b is the offset along the direction of travel and formation_c the one across
        // it; the height comes from formation_point.
        const float f = u->formation_b, side = u->formation_c;
        goal = D3DVECTOR{bt.x + ca * f - sa * side, bt.y + sa * f + ca * side, bt.z + u->formation_point.z};
      } else {
        const float d = class_of(*u) == UNIT_SIEGE_WEAPON ? ENGINE_SPACING : GRID_SPACING;
        // The unit grid works like the block grid. For 4 foot soldiers kk = 2 and hh = 40, so
        // place 3 gets q = -80 and w = 40 - 80 = -40: second row, other side.
        const float hh = float(kk - 1) * d / 2.0f;
        const int i = squad.placed;
        const float q = -float(i / kk) * d;
        const float w = hh - float(i % kk) * d;
        goal = D3DVECTOR{bt.x + ca * q - sa * w, bt.y + sa * q + ca * w, bt.z};
      }
      // The task is made before clear_task because its priority comes from the present one. Task
      // parameters are integers, so the goal loses its fractions here.
      const UnitTask t = order_task(*u, code, int32_t(goal.x), int32_t(goal.y), int32_t(goal.z), expiry);
      u->clear_task();
      u->set_task(t);
      ++squad.placed;
    }
  }
  rts_substate = forced ? 4 : 12;
  if (minimap)
    set_cursor(*this, 1, "POINT00");
  else
    set_cursor(*this, forced ? 14 : 6, "MOVTO00");
  rts_voice_move();
  // A single engine without its first crew check met shows the refusal cursor in place of the move
  // cursor. The order itself has been given, and the method still returns true.
  if (count == 1) {
    const Unit* only = unit_at(selection[0]);
    if (only && class_of(*only) == UNIT_SIEGE_WEAPON && !only->crew_complete(1)) {
      rts_substate = 5;
      set_cursor(*this, 7, "CMOVTO00");
    }
  }
  return true;
}

// ---- attacks ---------------------------------------------------------------------------------------

bool PlayerController::rts_order_attack_unit(int32_t unit) {
  // A target that died since the click was classified ends the order before any unit loses its
  // task.
  if (!living(unit)) return false;
  const int g = current_group < GROUPS ? current_group : 0;
  const int count = std::min<int>(group_count[g], GROUP_SIZE);
  for (int k = 0; k < count; ++k) {
    Unit* u = living(groups[g][k]);
    if (!u) continue;
    // The order of the four steps counts: build the task from the old priority, drop the old task,
    // end the queued actions, and set the new task last so that nothing clears it.
    const UnitTask t = order_task(*u, UnitTask::RTS_ATTACK_UNIT, unit, 0, 0, 0);
    u->clear_task();
    end_queue(*u);
    u->set_task(t);
  }
  attack_cursor(*this, count, count == 1 ? unit_at(groups[g][0]) : nullptr);
  rts_substate = 1;
  rts_voice_attack_unit();
  return true;
}

// Works like the attack on a unit, but the target need only exist as an item; its hit points are
// not looked at. Returns false, with no task changed, when the item is gone.
bool PlayerController::rts_order_attack_item(int32_t item) {
  if (!item_at(item)) return false;
  const int g = current_group < GROUPS ? current_group : 0;
  const int count = std::min<int>(group_count[g], GROUP_SIZE);
  for (int k = 0; k < count; ++k) {
    Unit* u = living(groups[g][k]);
    if (!u) continue;
    const UnitTask t = order_task(*u, UnitTask::RTS_ATTACK_ITEM, item, 0, 0, 0);
    u->clear_task();
    end_queue(*u);
    u->set_task(t);
  }
  attack_cursor(*this, count, count == 1 ? unit_at(groups[g][0]) : nullptr);
  rts_substate = 2;
  rts_voice_attack_item();
  return true;
}

// ---- manning, joining, following ---------------------------------------------------------------

bool PlayerController::rts_order_assign(int32_t target, bool confirmed) {
  // False is returned in one case only: the question has been put to the player and the order
  // waits for the answer. A dead or missing target counts as settled.
  Unit* t = living(target);
  if (!t) return true;
  const int g = current_group < GROUPS ? current_group : 0;
  const int count = std::min<int>(group_count[g], GROUP_SIZE);
  int32_t* selection = groups[g];
  bool done = false;

  if (t->has_crew) {
    // A: the light infantry man the engine, making room in its crew when needed.
    const UnitType* tt = type_of(*t);
    const int slots = tt ? tt->crew_slot_count() : 0;
    // The crew tables are brought to the size the engine's type asks for, with new places empty,
    // so that the loops below can index both of them.
    t->crew.resize(size_t(slots), 0);
    t->crew_b.resize(size_t(slots), 0);
    // free counts places without a living unit in crew, taken the living entries in crew_b. With 4
    // places, 1 living in crew and 2 in crew_b, free - taken is 3 - 2 = 1: one more unit can be
    // sent before someone has to make room.
    int free = 0, taken = 0;
    for (int i = 0; i < slots; ++i) {
      if (!living(t->crew[size_t(i)])) ++free;
      if (living(t->crew_b[size_t(i)])) ++taken;
    }
    int assigned = 0;
    // Tells whether a unit is itself among the selected light infantry, so that making room does
    // not put out someone the player has just chosen.
    const auto selected_light = [&](int32_t recno) {
      for (int k = 0; k < count; ++k)
        if (selection[k] == recno) {
          const Unit* s = living(recno);
          return s && is_light_infantry(*s);
        }
      return false;
    };
    for (int k = 0; k < count; ++k) {
      Unit* u = living(selection[k]);
      if (!u || !is_light_infantry(*u)) continue;
      // Past the open places, each further unit needs one crew_b member released first. Selected
      // light infantry and units whose next thinking time still lies ahead are spared; if no one
      // can go, the assignment stops.
      if (assigned >= free - taken) {
        bool freed = false;
        for (int i = 0; i < slots && !freed; ++i) {
          Unit* m = living(t->crew_b[size_t(i)]);
          if (!m || selected_light(m->recno) || m->ai_think_time > frame_clock.game_ms) continue;
          release_from_slot(*t, size_t(i), *m);
          freed = true;
        }
        if (!freed) break;
      }
      if (t->crew_complete(1) && t->crew_complete(2)) break;
      // A unit already serving an engine leaves that crew first, and the old engine stops. The
      // unit's own links are cleared even when the old engine no longer exists.
      if (u->manned_engine && u->engine_slot) {
        if (Unit* old = unit_at(u->manned_engine)) {
          u->leave_engine_crew();
          u->set_facing(old->facing);
          old->stop();
        }
        u->crew_position = 0;
        u->manned_engine = 0;
        u->engine_slot = 0;
        u->mood = 0;
      }
      // Saved before the unit leaves its leader and its task is cleared, for the same reason
      // order_task reads it early.
      const int8_t priority = u->task.priority;
      u->leave_leader();
      u->clear_task();
      end_queue(*u);
      UnitTask push;
      push.init(UnitTask::LARGE_WEAPON_PUSH, int8_t(priority + 1), t->recno, t->crew_complete(1) ? 1 : 0, 0,
                0);
      u->set_task(push);
      u->show_selection_circle(false);
      // The unit drops out of the selection, leaving a zero in its place while the group's count
      // stays the same. Loops over a group must therefore accept empty entries.
      selection[k] = 0;
      ++assigned;
      rts_substate = 6;
      set_cursor(*this, 8, "ASSTO_00");
    }
    if (assigned > 0) {
      rts_voice_man();
      done = true;
    }
  } else {
    // B: join the troop, or follow the hero.
    bool h = false;
    int32_t o = 0;
    // h tells that a leader or captain is selected, which turns the order into following. o counts
    // the other living units that come from another team, the number that would be added to the
    // troop.
    for (int k = 0; k < count; ++k) {
      const Unit* u = living(selection[k]);
      if (!u) continue;
      if (u->is_troop_leader() || u->rank >= RANK_CAPTAIN)
        h = true;
      else if (u->team_id != t->team_id)
        ++o;
    }
    const auto candidate = [&](const Unit& u) {
      const int16_t c = class_of(u);
      return c != UNIT_SIEGE_WEAPON && c != UNIT_CART && !u.is_troop_leader() && u.rank < RANK_CAPTAIN &&
             u.team_id != t->team_id;
    };
    // The old leader is left before the new one is joined. The label is dropped and the name drawn
    // again because it depends on the troop.
    const auto join = [&](Unit& u) {
      u.leave_leader();
      u.join_leader(t->recno);
      if (u.status_bar) {
        drop_label(u);
        u.status_bar->draw_name();
      }
    };
    if (!h && t->troop) {
      Troop& troop = *t->troop;
      // Dead members go first, so they neither fill places nor are counted in the question.
      // Walking from the back keeps the places still to visit valid if leaving shortens the list.
      for (size_t i = troop.members.size(); i-- > 0;) {
        Unit* m = unit_at(troop.members[i]);
        if (m && m->is_dead()) {
          m->leave_leader();
          drop_label(*m);
        }
      }
      const int32_t m = t->max_troop_size();
      const int32_t n = troop.member_count();
      bool joined = false;
      // More want to join than there is room for. With a limit of 10, 8 members and 4 newcomers,
      // 12 exceeds 10, so keep = 10 - 4 = 6 and two members have to leave.
      if (m < n + o) {
        // Sending members away needs the player's consent. The game pauses and the method returns;
        // rts_input waits for the answer and calls again with confirmed set. An empty troop loses
        // no one, so nothing is asked.
        if (!confirmed && n > 0) {
          rts_confirm_pending = 1;
          rts_paused_speed = control_imports.pause_game();
          const UnitType* tt = type_of(*t);
          const bool zera = tt && strcasecmp(tt->name, "ZERA_OF_VOL") == 0;
          control_imports.popup_ask(
              text_interf.charmove_1(t->get_name(), m, o, n - std::max(m - o, 0), zera ? 1 : 0));
          return false;
        }
        const int32_t keep = std::max(m - o, 0);
        std::vector<RtsDistance> members;
        // The numbers are copied into a separate list first, since leaving the leader changes the
        // troop while members are being dismissed.
        for (const int32_t r : troop.members) {
          const Unit* u = unit_at(r);
          members.push_back({r, u ? distance3(u->position, t->position) : 0.0f});
        }
        const auto less = [](const RtsDistance& x, const RtsDistance& y) {
          return rts_compare_distance(x, y) < 0;
        };
        std::sort(members.begin(), members.end(), less);
        // The list is sorted nearest first, so those from keep onwards, the farthest from the
        // leader, are the ones to go. With keep = 6 of 8 these are entries 6 and 7.
        for (size_t i = size_t(keep); i < members.size(); ++i)
          if (Unit* u = unit_at(members[i].recno)) {
            u->leave_leader();
            drop_label(*u);
          }
        std::vector<RtsDistance> candidates;
        for (int k = 0; k < count; ++k) {
          const Unit* u = living(selection[k]);
          if (u && candidate(*u) &&
              std::none_of(candidates.begin(), candidates.end(),
                           [&](const RtsDistance& d) { return d.recno == u->recno; }))
            candidates.push_back({u->recno, distance3(u->position, t->position)});
        }
        std::sort(candidates.begin(), candidates.end(), less);
        // No more than the room left by keep. With 13 newcomers and a limit of 10, keep is 0 and
        // take is 10.
        const size_t take = size_t(std::min<int32_t>(o, m - keep));
        // Takes the last entries of the sorted list: with 6 candidates and take = 4 these are 2 to
        // 5. The min keeps the unsigned subtraction from wrapping when there are fewer candidates
        // than places.
        for (size_t i = candidates.size() - std::min(take, candidates.size()); i < candidates.size(); ++i)
          if (Unit* u = unit_at(candidates[i].recno)) {
            join(*u);
            joined = true;
          }
      } else {
        for (int k = 0; k < count; ++k) {
          Unit* u = living(selection[k]);
          // The size is asked again for each unit because every join raises it.
          if (!u || !candidate(*u) || troop.member_count() >= t->max_troop_size()) continue;
          join(*u);
          joined = true;
        }
      }
      if (joined) {
        rts_substate = 7;
        set_cursor(*this, 9, "ASSIGN01");
        rts_voice_join(t->recno);
        done = true;
      }
    } else if (h && is_hero_rank(*t)) {
      for (int k = 0; k < count; ++k) {
        Unit* u = living(selection[k]);
        // Only captains and above follow a hero; plain units in the same selection keep their
        // tasks.
        if (!u || u->rank < RANK_CAPTAIN) continue;
        const UnitTask follow = order_task(*u, UnitTask::FOLLOW_UNIT, t->recno, 0, 0, 0);
        u->clear_task();
        end_queue(*u);
        u->set_task(follow);
        rts_substate = 8;
        set_cursor(*this, 10, "FOLLOW01");
        if (u != t) rts_voice_follow(u->recno, t->recno);
        done = true;
      }
    }
  }
  // Reached when no unit could be given the order, for example when no selected unit may join. The
  // player sees and hears a refusal, and the return value is still true.
  if (!done) {
    set_cursor(*this, 11, "CASSTO00");
    rts_voice_refuse();
  }
  return true;
}

// ---- interaction, crews and items --------------------------------------------------------------

bool PlayerController::rts_order_interact(int32_t unit) {
  const Unit* u = unit_at(unit);
  const Unit* l = unit_at(rts_first_leader());
  if (!u || !l) return false;
  const uint32_t now = frame_clock.game_ms;
  // The event is raised for the one unit, with the leader as its source and his position as its
  // place. Both times are the present, so it is due at once.
  trigger_system.add(TriggerSystem::INTERACT, TriggerSystem::TO_UNITS, int16_t(unit),
                     TriggerSystem::FROM_UNIT, l->recno, 1, l->position.x, l->position.y, l->position.z,
                     100.0f, 0, now, now, 1, nullptr, 0);
  jump_hold_ms = 0;
  // rts_update ends this state when no cut scene is reported.
  rts_substate = RTS_INTERACTED;
  return true;
}

// The first use of a double click: frees the crew of the engine under the press point. False means
// no unit with a crew was hit, and rts_input then tries rts_trigger_item.
bool PlayerController::rts_release_crew() {
  D3DVECTOR at{};
  Actor* picked = rts_pick_unit(mouse.press_x(0), mouse.press_y(0), at);
  Unit* e = picked ? unit_of(*picked) : nullptr;
  if (!e || !e->has_crew) return false;
  const UnitType* et = type_of(*e);
  const size_t slots = et ? size_t(et->crew_slot_count()) : 0;
  // Both tables get the type's length before they are walked, so the index is valid in each; a
  // missing type gives no places and nothing to release.
  e->crew.resize(slots, 0);
  e->crew_b.resize(slots, 0);
  for (size_t i = 0; i < slots; ++i)
    if (Unit* m = living(e->crew_b[i])) release_from_slot(*e, i, *m);
  for (size_t i = 0; i < slots; ++i) {
    Unit* m = living(e->crew[i]);
    if (!m) continue;
    release_from_slot(*e, i, *m);
    // Those taken from crew are also reset for fighting on foot: the hand item goes, the unit
    // stops, and its default weapon is fetched last, after the hand is empty.
    m->mood = 0;
    m->set_hand_item(0, 0, false, nullptr);
    m->stop(0, 1);
    get_default_weapon(m->recno);
  }
  rts_voice_release();
  return true;
}

// The second use of a double click: sets off a gate or an openable box under the press point, with
// the hero as the source. False lets rts_input go on with the frame.
bool PlayerController::rts_trigger_item() {
  D3DVECTOR at{};
  Actor* picked = rts_pick_item(mouse.press_x(0), mouse.press_y(0), at);
  Item* item = picked ? item_of(*picked) : nullptr;
  Unit* h = hero();
  if (!item || !h) return false;
  const ItemInfo* info = item_res[item->item_type];
  uint32_t type = 0;
  if (item->class_code == CLASS_GATE) {
    // Only gates of the hero's nation or of nation 0 answer; others are left to the attack order.
    if (item->nation != 0 && item->nation != h->nation_recno) return false;
    const auto* gate = dynamic_cast<const Gate*>(item->as_gate());
    if (gate && !gate->needs_key) type = TriggerSystem::GATE;
  } else if (item->class_code == CLASS_BOX && info && info->opens_on_interaction && !info->needs_key) {
    type = TriggerSystem::INTERACT;
  }
  // The type stays 0 for anything that needs a key, and then no event is raised.
  if (!type) return false;
  const uint32_t now = frame_clock.game_ms;
  // The event takes place at the point where the ray hit the item, not at the hero's position.
  trigger_system.add(type, TriggerSystem::TO_ITEMS, item->recno, TriggerSystem::FROM_UNIT, h->recno, 1, at.x,
                     at.y, at.z, 1.0f, 0, now, now, 1, nullptr, 0);
  return true;
}
