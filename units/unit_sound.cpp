// The sounds of a unit's actions (surface sounds by the ground under it, the hero's footstep loops,
// fixed sounds and their variants), the hero's light change of the held action, and the hold order.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/unit_equipment.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/water_array.h"
#include "world/weather_system.h"
#include "world/world_scene.h"

namespace {

using namespace act;

constexpr int32_t FOOTSTEP_LOOP = -1;  // the delay that marks a hero's footstep loop
constexpr int32_t COMMAND_MODE = 4;
constexpr uint8_t CONTROL_IGNORES_ORDERS = 1;
// Shooting engines by their type kind, and the item types of the bows' two-handed items.
constexpr int16_t KIND_CANNON = 4, KIND_FAUCONNEAU = 5, KIND_CROSSBOW = 6, KIND_BOMBARD = 9,
                  KIND_TREBUCHET = 10, KIND_AUTOBOW = 12;
constexpr int16_t BOW_FIRST_SOUND = 11, BOW_SECOND_SOUND = 12;

bool one_of(int32_t code, std::initializer_list<int32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Both times are widened to 64 bits, so a stamp later than now gives a negative age instead of
// wrapping: now 100 and then 250 give -150.
int64_t since(uint32_t now, uint32_t then) {
  return int64_t{now} - int64_t{then};
}

// Record 0 is ruled out first, so a unit without a record never matches a controlled unit of 0. In
// the command mode even the controlled unit counts as not driven.
bool is_player_driven(const Unit& u) {
  return u.recno != 0 && u.recno == units_imports.controlled_unit() &&
         units_imports.control_mode() != COMMAND_MODE;
}

// The first record of the group for (jump flag, action, stance, mood); 0 when none.
int32_t find_record(const AnimGroup* group, int32_t jump, int32_t code, int32_t stance, int32_t mood) {
  if (!group) return 0;
  for (size_t i = 0; i < group->records.size(); ++i) {
    const AnimGroupEntry& e = group->records[i];
    if (e.jump == jump && e.action == code && e.stance == stance && e.mood == mood) return int32_t(i + 1);
  }
  return 0;
}

// The sound name "<prefix>_<word>" looked up in the sound table; 0 when there is none.
int16_t surface_sound(const char* prefix, const char* word) {
  char name[SoundInfo::NAME_SIZE + 1];
  std::snprintf(name, sizeof name, "%s_%s", prefix, word);
  return sound_res.find_index(name);
}

bool contains_word(const char* text, const char* word) {
  if (!text) return false;
  const size_t n = std::strlen(word);
  for (const char* p = text; *p; ++p)
    if (strncasecmp(p, word, n) == 0) return true;
  return false;
}

void add_sound_trigger(const Unit& u, int16_t sound_id, float radius, uint32_t at) {
  // The trigger waits until it has played once, so one that is due at once still plays before it
  // expires.
  trigger_system.add(TriggerSystem::PLAY_SOUND, TriggerSystem::TO_SOUND, sound_id, TriggerSystem::FROM_UNIT,
                     u.recno, 0, u.position.x, u.position.y, u.position.z, radius, 0, at, at, 1, nullptr, 0);
}

}  // namespace

// Picks the ending of a surface sound's name. The order of the tests is the priority: water if
// asked for, then rain, grass and snow, so a meadow in the rain gives WET, not GRASS.
const char* Unit::surface_word(bool water) const {
  const char* material = world_scene ? world_scene->ground_material(position.x, position.y) : nullptr;
  const Unit* mount = horse_recno ? unit_array[horse_recno] : nullptr;
  const Actor* body_actor = mount && mount->actor ? mount->actor : actor;
  if (const CollisionObject* body = body_actor ? physis_sys.get(body_actor->collision) : nullptr) {
    const PathPolygon* floor = body->current.path_space && body->current.polygon
                                   ? body->current.path_space->polygon(body->current.polygon)
                                   : nullptr;
    // A plane floor overrides the terrain under it: the word item holds neither grass nor snow, so
    // the result is GROUND unless water or rain decides first.
    if (floor && floor->floor_kind == PathPolygon::FLOOR_PLANE) material = "item";
  }
  if (water) {
    const WaterRegion* region = water_array.find_region(position, 0);
    if (region && position.z < region->box.max.z) return "WATER";
  }
  if (weather_system.is_active(WeatherSystem::RAIN)) return "WET";
  if (contains_word(material, "grass")) return "GRASS";
  if (contains_word(material, "snow")) return "SNOW";
  return "GROUND";
}

// Queues the sounds of one animation record as triggers. Each of its two slots holds either a
// surface sound, whose name the ground completes, or a fixed sound number. With held set, movement
// is judged by held_action, otherwise by is_idle().
void Unit::play_surface_effect(int32_t record, bool held) {
  if (!record || !actor) return;
  if (is_idle() && units_imports.cut_scene_mode()) return;
  const AnimGroupEntry* e = anim_group ? (*anim_group)[record] : nullptr;
  if (!e || !e->event_script) return;

  const uint32_t now = frame_clock.game_ms;
  const bool moving = held ? !is_standing_action() : !is_idle();
  const Unit* mount = horse_recno ? unit_array[horse_recno] : nullptr;
  // This gates the surface sounds only; the fixed sounds below do not test it. A rider on an idle
  // mount makes no surface sound, whatever the rider's own action.
  const bool surface_allowed =
      !is_dead() && moving && !units_imports.cut_scene() && !(mount && mount->action == IDLE);
  // The stamps are written once both sounds are handled: in water both loops test the same stamp.
  uint32_t water_stamp = surface_value;
  uint32_t land_stamps[2] = {surface_value_b, surface_value_c};

  const struct {
    int32_t id;
    const char* name;
    int32_t delay;
  } sounds[2] = {{e->sound1, e->sound1_name, e->sound1_delay}, {e->sound2, e->sound2_name, e->sound2_delay}};
  for (int k = 0; k < 2; ++k) {
    const auto& s = sounds[k];
    if (s.id == AnimGroupEntry::TS_SOUND) {
      if (!surface_allowed) continue;
      const char* word = surface_word(true);
      const bool in_water = std::strcmp(word, "WATER") == 0;
      if (s.delay == FOOTSTEP_LOOP) {
        // Only the hero the player drives has footstep loops; for anyone else the record ends here.
        if (!is_player_driven(*this)) break;
        const int16_t id = surface_sound(s.name, word);
        if (!id) continue;
        uint32_t& stamp = in_water ? water_stamp : land_stamps[k];
        const SoundInfo* info = sound_res[id];
        // The age is taken from the fields, not the local copies: otherwise the first slot's new
        // water stamp would silence the second slot in the same call. The delay must be exceeded:
        // with a repeat_delay of 400 and a stamp of 1000 the loop is skipped at 1400 and plays
        // again at 1401.
        if (since(now, in_water ? surface_value : (k == 0 ? surface_value_b : surface_value_c)) <=
            info->repeat_delay)
          continue;
        add_sound_trigger(*this, id, 0.0f, now);
        stamp = now;
      } else {
        const int16_t id = surface_sound(s.name, word);
        if (id && (in_water || action != UP)) add_sound_trigger(*this, id, 0.0f, now);
      }
      continue;
    }
    if (s.id <= 0 || s.id > sound_res.count) continue;
    const SoundInfo* base = sound_res[int16_t(s.id)];
    if (base->controlled_unit && !(recno && recno == units_imports.controlled_unit())) continue;
    int32_t id = s.id;
    // The record number picks the variant, so a unit keeps the same one: id 20 with 3 variants
    // gives unit 7 the sound 21, as 7 % 3 is 1.
    if (base->variants > 1) id += recno % base->variants;
    // A variant past the end of the table has no entry to play.
    if (id < 1 || id > sound_res.count) continue;
    if (one_of(action, {SHTOUT, SHTOUTH})) {
      const UnitType* t = unit_res[unit_type];
      const ItemInfo* two_hand = equipment ? item_res[equipment->ranged_item_type()] : nullptr;
      const int16_t item_type = two_hand ? two_hand->type_code : 0;
      const bool engine = t && one_of(t->kind, {KIND_CANNON, KIND_FAUCONNEAU, KIND_CROSSBOW, KIND_BOMBARD,
                                                KIND_TREBUCHET, KIND_AUTOBOW});
      // For these two actions the slots depend on the weapon: the first is for engines and item
      // type 11, the second for item type 12. A unit that is no engine and holds neither type gets
      // no fixed sound.
      if (k == 0 && !engine && item_type != BOW_FIRST_SOUND) continue;
      if (k == 1 && item_type != BOW_SECOND_SOUND) continue;
    }
    const SoundInfo* info = sound_res[int16_t(id)];
    // A negative delay counts as none: at 5000 ms a delay of 250 is due at 5250, one of -1 at
    // 5000.
    add_sound_trigger(*this, int16_t(id), info->max_distance, now + uint32_t(std::max(s.delay, 0)));
  }
  surface_value = water_stamp;
  surface_value_b = land_stamps[0];
  surface_value_c = land_stamps[1];
}

// Stops the footstep loops that play_surface_effect() keeps going and clears their land stamps, so
// that the next start does not wait for the old repeat delay. With held set it must run while
// held_action is still the old action, since is_standing_action() reads that field.
void Unit::stop_surface_sound(int32_t record, bool held) {
  if (!record || !actor || !anim_group || !anim_group->find_action(action)) return;
  const AnimGroupEntry* e = (*anim_group)[record];
  if (!e || !e->event_script) return;
  const bool moving = held ? !is_standing_action() : !is_idle();
  const struct {
    int32_t id;
    const char* name;
    int32_t delay;
    uint32_t* stamp;
  } sounds[2] = {{e->sound1, e->sound1_name, e->sound1_delay, &surface_value_b},
                 {e->sound2, e->sound2_name, e->sound2_delay, &surface_value_c}};
  for (const auto& s : sounds) {
    if (s.id != AnimGroupEntry::TS_SOUND || s.delay != FOOTSTEP_LOOP) continue;
    if (is_dead() || !moving || units_imports.cut_scene()) continue;
    if (!is_player_driven(*this)) return;
    const int16_t id = surface_sound(s.name, surface_word(false));
    if (!id) continue;
    sound_man.stop_sound(id);
    *s.stamp = 0;
  }
}

void Unit::set_simple_action(int16_t code) {
  if (code != RUN) units_imports.clear_run_start();
  action_mark = 0;
  if ((code == WALK || code == RUN) && actor && actor->collision > 0 && direct_move == 0)
    physis_sys.set_active(actor->collision, 1);
  // A dying unit that is not invincible keeps its held action and sounds; only the run start, the
  // action mark and the collision body have been touched by now.
  if (action == DIE && !invincible) return;
  // This comes before held_action changes, because both the record and the standing test depend on
  // the old action. Setting the same code again stops nothing, and the loop's stamp still spaces
  // out the repeats.
  if (code != held_action)
    stop_surface_sound(find_record(anim_group, jump_flag, held_action, stance, mood), true);
  prev_action = held_action;
  held_action = code;
  if (const int32_t r = find_record(anim_group, jump_flag, code, stance, mood)) play_surface_effect(r, true);
}

bool Unit::is_standing_action() const {
  return one_of(held_action,
                {IDLE, IDLE2, IDLE3, IDLE_BAT, IDLEUP, IDLEDN, JATTBI, H_IDLE, C_IDLE_A, C_IDLE_B});
}

void Unit::expire_action_start() {
  // A climb_exit_time of 0 means that no time is running.
  if (climb_exit_time && since(frame_clock.game_ms, climb_exit_time) > unit_constants::clb_idle)
    climb_exit_time = 0;
}

// Toggles the hold: one call parks the current task in task_b and puts the hold marker in task,
// the next one brings the parked task back. A unit the player drives directly keeps its task, but
// like the others it loses its queued actions and its path.
void Unit::play_order_acknowledge(bool with_troop) {
  if (control_flag == CONTROL_IGNORES_ORDERS) return;
  if (units_imports.control_mode() == COMMAND_MODE || !(recno && recno == units_imports.controlled_unit())) {
    const char* reply;
    if (!task.is_hold_marker()) {
      task_b = task;
      task = UnitTask::hold_marker();
      reply = "006";
    } else {
      task = task_b;
      task_b = UnitTask::hold_marker();
      reply = "007";
    }
    // Lower ranks obey silently. A key of A would give RTSA006 on holding and RTSA007 on release.
    if (rank >= RANK_GENERAL) {
      if (const char* key = units_imports.rts_voice_key(recno)) {
        char name[SoundInfo::NAME_SIZE + 1];
        std::snprintf(name, sizeof name, "RTS%s%s", key, reply);
        sound_man.play_sound(name);
      }
    }
  }
  // The queue has no actions of its own yet: ending them is deleting it.
  action_queue.reset();
  reset_path();
  if (!with_troop || !troop) return;
  // The loop walks a copy, so it stays valid even if a call changes the troop's own list. Members
  // are called with false, which keeps them from passing the order on to the troop again.
  const std::vector<int32_t> members = troop->members;
  for (auto m = members.rbegin(); m != members.rend(); ++m)
    if (Unit* member = unit_array[*m]) member->play_order_acknowledge(false);
}
