/*
 * Answers the facilities' questions about units, makes, moves and deletes units for them, and
 * builds facilities from map entries. The box tests share one packed list of positions,
 * `live_units`: process_facilities opens a pass in which the first test packs it and later tests
 * reuse it. spawn_unit, unit_fits_at and delete_unit mark the list stale, so the next test packs
 * again; a new function here that changes units must do the same.
 */
#include "flow/facility_services.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "flow/game.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "game/place_array.h"
#include "items/facility_array.h"
#include "items/items_imports.h"
#include "models/actor.h"
#include "physics/physis_sys.h"
#include "screens/short_message_interface.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

namespace {

// The live units' x and y, packed for the box tests. Within a facility pass they are packed once
// and kept until a facility makes, moves or deletes a unit; outside one every test packs afresh.
struct LiveUnits {
  // Flat pairs: x at even places, y at the odd place after it.
  std::vector<float> xy;
  bool in_pass = false;
  bool fresh = false;
};
LiveUnits live_units;

void pack_live_units() {
  live_units.xy.clear();
  for (int32_t recno = 1; recno <= unit_array.size(); ++recno) {
    const Unit* u = unit_array[recno];
    if (!u || u->is_dead()) continue;
    live_units.xy.push_back(u->position.x);
    live_units.xy.push_back(u->position.y);
  }
  // Outside a pass this stays false, so the next test packs again instead of trusting old
  // positions.
  live_units.fresh = live_units.in_pass;
}

}  // namespace

bool unit_in_box(const BBox& box) {
  if (!live_units.fresh) pack_live_units();
  const float* p = live_units.xy.data();
  const float* end = p + live_units.xy.size();
  for (; p != end; p += 2)
    if (p[0] >= box.min.x && p[0] <= box.max.x && p[1] >= box.min.y && p[1] <= box.max.y) return true;
  return false;
}

void process_facilities() {
  // The destructor ends the pass however the function is left, so no positions survive into the
  // time when units move by themselves.
  struct Pass {
    Pass() { live_units.in_pass = true, live_units.fresh = false; }
    ~Pass() { live_units.in_pass = false, live_units.fresh = false; }
  } pass;
  facility_array.process();
}

int32_t spawn_unit(const UnitSpawn& s) {
  live_units.fresh = false;
  const int32_t recno = unit_array.add(s.unit_type);
  Unit* u = unit_array[recno];
  if (!u) return 0;
  const UnitType* type = unit_res[s.unit_type];
  if (type) u->set_rank(type->rank);
  u->ai_controlled = 1;
  u->set_world(s.world);
  if (s.second_name) u->short_name = s.second_name;
  if (s.name) u->name = s.name;
  u->set_nation(static_cast<int16_t>(s.nation));
  u->set_position(s.position.x, s.position.y, s.position.z);
  u->facing = s.heading;
  // The factor is pi / 180: facing is kept in radians and move_angle in degrees, so a heading of
  // 1.5708 gives about 90.
  u->move_angle = s.heading / 0.017453292f;
  u->team_id = s.troop;
  if (s.leader) {
    if (type && type->rank >= 3) {
      u->make_leader();
      // Members made before their leader are gathered here, while those made after him find him in
      // the branch below, so a troop comes together in either order. Members who already have a
      // leader are left alone.
      for (int32_t i = unit_array.size(); i >= 1; --i) {
        Unit* m = unit_array[i];
        if (m && m != u && m->team_id == s.troop && m->leader_recno == 0) m->join_leader(u->recno);
      }
    }
  } else {
    if (Unit* leader = unit_array.find_troop_leader(s.troop)) u->join_leader(leader->recno);
    // The unit to follow may have died or gone since the order was given, so it is checked before
    // the task is set.
    if (s.follow_unit && unit_array[s.follow_unit] && !unit_array[s.follow_unit]->is_dead()) {
      UnitTask task;
      task.init(UnitTask::FOLLOW_UNIT, 5, s.follow_unit, 0, 0, 0);
      u->set_task(task);
    }
  }
  if (game.scenario.mode() == 2) u->unit_mode = 2;
  if (s.order_type) {
    if (!u->action_queue) u->action_queue = std::make_unique<UnitActionQueue>();
    // The last argument is a point on the game clock, not a length: 5000 ms given at game_ms 20000
    // makes 25000.
    u->action_queue->add(*u, s.order_type, s.order_priority, s.order_params[0], s.order_params[1],
                         s.order_params[2], s.order_params[3], frame_clock.game_ms + s.order_duration_ms);
  }
  u->set_level(s.level);
  if (u->rank < 4) u->apply_learned_upgrades();
  // This comes after the level and the upgrades, so the unit starts with the full maximum they
  // leave it.
  u->hit_point = u->max_hit_point();
  return recno;
}

int16_t unit_type_value(int16_t unit_type) {
  const UnitType* t = unit_res[unit_type];
  return t ? t->unit_value : 0;
}

float unit_footprint_radius(int32_t recno) {
  const Unit* u = unit_array[recno];
  const UnitType* t = u ? unit_res[u->unit_type] : nullptr;
  if (!t) return 0.0f;
  switch (t->shape) {
    case SHAPE_SPHERE:
      return t->sphere[3];
    case SHAPE_BOX3D:
      // Places 0 and 1 hold one corner's x and y, 3 and 4 the opposite corner's: a box 6 by 8
      // gives 5.
      return 0.5f * std::hypot(t->box[3] - t->box[0], t->box[4] - t->box[1]);
    case SHAPE_CYLINDER:
      return t->cylinder[3];
    default:
      return 0.0f;
  }
}

// The unit stays at the tried place even when the answer is false, so the caller has to move it on
// or delete it. A unit without an actor fits anywhere.
bool unit_fits_at(int32_t recno, const D3DVECTOR& at, float facing) {
  Unit* u = unit_array[recno];
  if (!u) return false;
  live_units.fresh = false;
  u->set_position(at.x, at.y, at.z);
  u->facing = facing;
  u->move_angle = facing / 0.017453292f;
  return !u->actor || physis_sys.actor_fits(*u->actor, u->ai_controlled);
}

void delete_unit(int32_t recno) {
  live_units.fresh = false;
  if (recno > 0 && unit_array[recno]) unit_array.del(recno);
}

void workshop_finished() {
  short_message_interface.add_message(text_interf.workshop_17(), 2, 0);
}

int create_map_facility(const MapFacilityDesc& desc, FileTxt& text) {
  const int16_t type = facility_type_by_name(desc.type);
  const int recno = facility_array.add(type);
  Facility* f = facility_array[recno];
  if (!f) {
    error_reporter.warn("Facility %s of place %s: the type %s makes no facility; the entry is skipped.",
                        desc.name, desc.place, desc.type);
    return 0;
  }
  f->init(type, desc.name);
  // A place name that finds nothing leaves the facility without a place; the rest of the entry
  // still applies.
  if (Place* p = place_array[place_array.find_by_name(desc.place)]) p->attach_facility(f->links);
  f->set_placement(desc.position.x, desc.position.y, desc.position.z, desc.area);
  f->set_heading(desc.heading);
  // Entrances beyond the array's size are ignored, whatever count the entry gives.
  for (int i = 0; i < desc.entrance_count && i < MapFacilityDesc::MAX_ENTRANCES; ++i)
    f->add_entrance(desc.entrances[i]);
  // The type's own words are read last, when placement, heading and entrances are already set.
  f->parse_extra(text);
  return recno;
}
