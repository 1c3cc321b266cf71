// Unit attributes and counters (ids 63-84, 310, 335, 339, 353, 354): dying, distances, drop items,
// tracks of the unit's scene, cut-scene processing, medals, kills, levels, type changes, arrows, the
// party gold, the hit-point bar, clearing tasks and training mode. A unit is named by its record
// number; an empty or out-of-range one answers the row's fixed value and changes nothing.
#include <cmath>
#include <string>

#include "data/item_res.h"
#include "items/facility_array.h"
#include "items/item_entry.h"
#include "items/unit_equipment.h"
#include "physics/track_res.h"
#include "script/script_families.h"
#include "script/script_imports.h"
#include "units/action_codes.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_queries.h"
#include "units/unit_res.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

Unit* unit_at(const ScriptCall& call, int n) {
  return unit_array[call.integer(n)];
}

float distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The tracks of the scene the unit stands in; null without one.
const TrackRes* scene_tracks(const Unit& unit) {
  return unit.world_scene ? unit.world_scene->track_res : nullptr;
}

// The context's unit: 0 when the script runs without one (a scenario script).
void get_character_recno(ScriptCall& call) {
  call.answer(call.integer(0));
}

void is_died(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u && u->action == act::DIE ? 1 : 0);
}

// The facility exists, stands in the unit's world and its box holds the unit.
bool inside_facility(const Unit* u, int32_t facility) {
  const Facility* f = facility >= 1 && facility <= facility_array.size() ? facility_array[facility] : nullptr;
  const Place* p = f ? f->place() : nullptr;
  return u && p && p->world == u->world && f->box.contains(u->position);
}

// 65: an absent unit is inside nothing.
void is_inside_facility(ScriptCall& call) {
  call.answer(inside_facility(unit_at(call, 0), call.integer(1)) ? 1 : 0);
}

// 66: the live unit with the highest record number inside the facility.
void is_unit_inside_facility(ScriptCall& call) {
  const int32_t facility = call.integer(0);
  for (int32_t n = unit_array.size(); n >= 1; --n) {
    const Unit* u = unit_array[n];
    if (u && !u->is_dead() && inside_facility(u, facility)) return call.answer(n);
  }
  call.answer(0);
}

void get_unit_dist(ScriptCall& call) {
  // Real answers are cut toward zero (and saturated) by the call.
  call.answer_real(::get_unit_dist(call.integer(0), call.integer(1)));
}

// A type that names no item would leave the unit dropping what no table holds: refused.
void set_unit_drop_item_id(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  const int16_t type = static_cast<int16_t>(call.integer(1));
  if (!u) return call.answer(0);
  if (type == 0) {
    u->drop_item = 0;
    return call.answer(1);
  }
  const ItemInfo* info = item_res[type];
  if (!info) return call.answer(0);
  u->drop_item = type;
  u->drop_item_level = info->min_level;
  call.answer(1);
}

void set_unit_drop_item_level(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->drop_item_level = call.integer(1);
  call.answer(1);
}

void set_unit_track(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  const std::string name = call.text(1);
  u->set_track(name.c_str());
  call.answer(1);
}

void unit_track_to_id(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  const TrackRes* tracks = u ? scene_tracks(*u) : nullptr;
  const std::string name = call.text(1);
  call.answer(tracks ? tracks->find_track(name.c_str()) : 0);
}

// Some loaded scene of an active world holds the track; worlds and scenes in order.
void is_unit_track_exist(ScriptCall& call) {
  const std::string name = call.text(0);
  for (int w = 1; w <= world_array.size(); ++w) {
    const World* world = world_array[w];
    if (!world || !world->is_active()) continue;
    for (int s = 1; s <= world->scene_count(); ++s) {
      const WorldScene* scene = world->scene(s);
      if (scene && scene->state == WorldScene::LOADED && scene->track_res &&
          scene->track_res->find_track(name.c_str()))
        return call.answer(1);
    }
  }
  call.answer(0);
}

void set_all_can_process_in_cut_scene(uint8_t flag) {
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]) u->can_process_in_cut_scene = flag;
}

void set_unit_can_process_in_cut_scene(ScriptCall& call) {
  const uint8_t flag = static_cast<uint8_t>(call.integer(1));
  if (call.integer(0) == 0) {
    set_all_can_process_in_cut_scene(flag);
    return call.answer(1);
  }
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->can_process_in_cut_scene = flag;
  call.answer(1);
}

// As above, and every live member of the troop the unit leads or follows. An absent unit changes
// nothing (the answer is 1 either way).
void set_unit_team_can_process_in_cut_scene(ScriptCall& call) {
  const uint8_t flag = static_cast<uint8_t>(call.integer(1));
  if (call.integer(0) == 0) {
    set_all_can_process_in_cut_scene(flag);
    return call.answer(1);
  }
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(1);
  u->can_process_in_cut_scene = flag;
  if (Unit* leader = u->get_leader(); leader && leader->troop)
    for (const int32_t member : leader->troop->members)
      if (Unit* m = unit_array[member]) m->can_process_in_cut_scene = flag;
  call.answer(1);
}

void get_unit_medal_number(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->medal_count : -1);
}

void get_unit_killed_number(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? int32_t(u->kill_count) + int32_t(u->kill_count_b) : -1);
}

void get_unit_level(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer(u ? u->level : -1);
}

// Raises the level only and refills the hit points either way; a dead unit is left as it is (a
// refill would raise it mid-death).
void set_unit_level(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->set_level(call.integer(1));
  if (!u->is_dead()) u->set_hit_point(u->max_hit_point());
  call.answer(1);
}

// The experience goes to the unit alone, not shared with its troop.
void add_unit_experience(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->gain_experience(call.integer(1), false, false);
  call.answer(1);
}

// The shown model moves its reference to the new type; a type that does not exist, or lacks the
// model variant the unit shows, is refused.
void set_unit_id(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  const int16_t type = static_cast<int16_t>(call.integer(1));
  UnitType* to = unit_res[type];
  if (!u || !to) return call.answer(0);
  if (type == u->unit_type) return call.answer(1);
  const int32_t variant = u->held_model_variant;
  if (u->in_scene && variant >= 0) {
    if (variant > to->extra_variant_count) return call.answer(0);
    to->acquire_model(variant);
    if (UnitType* from = unit_res[u->unit_type]) from->release_model(variant);
  }
  u->unit_type = type;
  call.answer(1);
}

void get_unit_arrow_quantity(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  const ItemEntry* ammo = u && u->equipment ? u->equipment->ammo_item() : nullptr;
  call.answer(ammo ? ammo->count : 0);
}

void get_unit_gold(ScriptCall& call) {
  call.answer(*script_imports.party_gold());
}

// Without bounds: the sum wraps as the game's 32-bit gold does.
void add_gold(ScriptCall& call) {
  int32_t& gold = *script_imports.party_gold();
  gold = static_cast<int32_t>(static_cast<uint32_t>(gold) + static_cast<uint32_t>(call.integer(0)));
  call.answer(1);
}

void set_unit_hide_hit_point_bar_flag(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u || !u->status_bar) return call.answer(0);
  u->status_bar->hide_common = static_cast<uint8_t>(call.integer(1));
  call.answer(1);
}

void activate_all_unit(ScriptCall& call) {
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]) u->clear_task();
  call.answer(1);
}

void get_distance(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  if (!u) return call.answer(-1);
  const D3DVECTOR to{float(call.integer(1)), float(call.integer(2)), float(call.integer(3))};
  call.answer_real(distance(u->position, to));
}

void set_unit_training_mode(ScriptCall& call) {
  Unit* u = unit_at(call, 0);
  if (!u) return call.answer(0);
  u->set_invincible(call.integer(1));
  call.answer(1);
}

// Ground distance to the track's first key (flag 0) or last key.
void unit_dist_to_track(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  const TrackRes* tracks = u ? scene_tracks(*u) : nullptr;
  const Track* track = tracks ? tracks->track(static_cast<int16_t>(call.integer(1))) : nullptr;
  if (!track || track->nodes.empty()) return call.answer_real(0.0f);
  const TrackNode& key = call.integer(2) == 0 ? track->nodes.front() : track->nodes.back();
  const float dx = u->position.x - key.position[0], dy = u->position.y - key.position[1];
  call.answer_real(std::sqrt(dx * dx + dy * dy));
}

void get_unit_cur_track_recno(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  call.answer_real(u ? float(u->track_recno) : 0.0f);
}

constexpr ScriptFunctionEntry functions[] = {
    {63, get_character_recno},
    {64, is_died},
    {65, is_inside_facility},
    {66, is_unit_inside_facility},
    {67, get_unit_dist},
    {68, set_unit_drop_item_id},
    {69, set_unit_drop_item_level},
    {70, set_unit_track},
    {71, unit_track_to_id},
    {72, is_unit_track_exist},
    {73, set_unit_can_process_in_cut_scene},
    {74, set_unit_team_can_process_in_cut_scene},
    {75, get_unit_medal_number},
    {76, get_unit_killed_number},
    {77, get_unit_level},
    {78, set_unit_level},
    {79, set_unit_id},
    {80, get_unit_arrow_quantity},
    {81, get_unit_gold},
    {82, add_gold},
    {83, set_unit_hide_hit_point_bar_flag},
    {84, activate_all_unit},
    {310, get_distance},
    {335, set_unit_training_mode},
    {339, add_unit_experience},
    {353, unit_dist_to_track},
    {354, get_unit_cur_track_recno},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_unit_attributes() {
  return functions;
}
