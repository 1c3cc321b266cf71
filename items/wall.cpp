/*
 * Keeps a structure's hit points and its damage stage, part, in step with its model, walk area and
 * fire. Hits arrive through on_trigger, which takes the damage off first and then calls
 * damage_step, since that step compares the reduced hit points with the type's part values. Parts
 * count down from the last one to 0, the ruin. Besides the item's own actor there can be one
 * fading out and one collapsing; process ends both. set_blocking changes only the path polygons,
 * so its callers keep blocked in step themselves.
 */
#include "items/wall.h"

#include <cmath>
#include <string>

#include "data/item_res.h"
#include "engine3d/engine_imports.h"
#include "engine3d/math3d.h"
#include "engine3d/scene_sector.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/barricade.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/structure_stages.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "world/world_scene.h"

namespace {

constexpr int32_t UNIT_KIND_BATTERING_RAM = 11;
constexpr int32_t STRUCTURE_TOWER = 1;
// The index is also the slot in emitter_effects, so tower_fire can tell which of the two effects
// is already running.
constexpr const char* FIRE_SCRIPTS[2] = {"towerfire.txt", "towerfiresmoke.txt"};

void leave_sector(Actor* a) {
  if (a && a->sector) a->sector->remove_actor(a);
}

// The actor's fade has run out, or it never faded.
bool fade_done(const Actor* a) {
  if (a->fade_rate == 0.0f) return true;
  // The sign of the rate plays no part: 0.5 and -0.5 both take 2000 ms.
  return float(frame_clock.game_ms - a->fade_start) >= 1000.0f / std::fabs(a->fade_rate);
}

// Milliseconds left of the actor's "default" action; 0 without it.
float default_time_left(const Actor* a) {
  if (!a->animation) return 0.0f;
  const int32_t index = a->animation->find_action("default");
  const AnimAction* action = index >= 0 ? a->animation->get_action(index, 0) : nullptr;
  if (!action) return 0.0f;
  // An action whose end is not after its start counts as already over. One from 0 to 1200 that
  // began 500 ms ago has 700 ms left.
  const uint32_t length = action->end > action->start ? uint32_t(action->end - action->start) : 0;
  const uint32_t elapsed = frame_clock.game_ms - a->action_start;
  return elapsed < length ? float(length - elapsed) : 0.0f;
}

}  // namespace

Wall::~Wall() {
  Wall::deinit();
}

void Wall::deinit() {
  Item::deinit();
  drop_fading();
  drop_added();
  reserved_count = 0;
}

void Wall::init(int16_t type) {
  Item::init(type);
  const ItemInfo* t = item_res[type];
  max_hit_points = hit_points = t ? t->hit_points : 0;
  // A type without parts has no part value to read, hence the count check before the index.
  first_part_value = t && t->part_count > 0 ? t->part_values[0] : 0;
  invincible = 0;
  // The wall starts at its highest stage, and damage_step lowers it from there.
  part = structure_stages::last_part(*this);
}

void Wall::drop_fading() {
  if (!fading_actor) return;
  // The sector must let go of the actor before the delete, or it would keep a dangling pointer.
  leave_sector(fading_actor);
  delete fading_actor;
  fading_actor = nullptr;
  if (ItemInfo* t = item_res.get(item_type)) t->release(fading_part);
}

void Wall::drop_added() {
  if (!added_actor) return;
  leave_sector(added_actor);
  delete added_actor;
  added_actor = nullptr;
  // Gives back the reference that create_added_actor took with add_ref for this part.
  if (ItemInfo* t = item_res.get(item_type)) t->release(added_part);
}

bool Wall::burns() const {
  const ItemInfo* type = item_res[item_type];
  if (!type || type->structure_kind != STRUCTURE_TOWER) return false;
  if (engine_imports.scenario_number() == NO_FIRE_SCENARIO) return false;
  if (hit_points == 0 || max_hit_points == 0) return false;
  // The product is taken in 64 bits because hit points above 21,474,836 times 100 would overflow
  // 32. The division cuts the fraction: 499 of 1000 gives 49 and burns, 500 gives 50 and does not.
  return int64_t(hit_points) * 100 / int64_t(max_hit_points) < 50;
}

void Wall::tower_fire(bool refill) {
  if (!actor || !burns()) return;
  const float none[3] = {0.0f, 0.0f, 0.0f};
  const float base[3] = {position.x, position.y, position.z};
  for (int e = 0; e < 2; ++e) {
    // Without refill a running effect is left alone, so calling this after each trigger does not
    // restart the fire.
    if (emitter_effects[e] && !refill) continue;
    if (emitter_effects[e]) items_imports.effect_delete(emitter_effects[e]);
    const int32_t r = items_imports.effect_add(FIRE_SCRIPTS[e], scene_sector, none, base, 1, heading, 0, 0);
    emitter_effects[e] = int16_t(r);
    // An effect number of 0 means nothing was started; the slot stays empty and a later call tries
    // again.
    if (r) items_imports.effect_attach(r, actor);
  }
}

void Wall::create_model() {
  Item::create_model();
  // The effects must hang on the new actor, so both slots are refilled instead of keeping those
  // made for an earlier one.
  tower_fire(true);
}

void Wall::release_model() {
  Item::release_model();
  drop_fading();
  drop_added();
  // With the flag cleared, process blocks the walk area again once the item is active, provided it
  // still stands at part 1 or above.
  blocked = 0;
}

void Wall::on_enter_world() {
  if (blocked && hit_points != 0) {
    set_blocking(1);
  } else {
    blocked = 0;
    set_blocking(0);
  }
}

void Wall::on_leave_world() {
  // The extra actors only leave their sectors here. The wall still owns them until drop_fading or
  // drop_added deletes them.
  leave_sector(fading_actor);
  leave_sector(added_actor);
}

int Wall::set_blocking(int block) {
  const ItemInfo* type = item_res[item_type];
  if (!type || !type->bounding_box) return 0;
  int sel = 0;
  if (!structure_stages::blocked_walk_areas(type->item_usage, sel)) return 0;
  D3DMATRIX m;
  // Without an actor the same placement is built from the item's own angles and position, so the
  // walk area can be changed while no model exists.
  if (actor) {
    actor->get_world_matrix(m);
  } else {
    matrix_rotation_angles(m, heading, pitch, roll);
    matrix_set_position(m, position);
  }
  const float* v = type->box_values;
  return physis_sys.block_box(v[0], v[1], v[2], v[3], v[4], v[5], &m, sel,
                              block ? PathPolygon::BLOCKED : PathPolygon::OPEN, 1);
}

void Wall::create_added_actor(int32_t p) {
  ItemInfo* type = item_res.get(item_type);
  if (!type) return;
  drop_added();
  // The reference is taken before the build and handed back below if no actor comes out of it.
  type->add_ref(p);
  // The actor is built as the item's own would be for that part; the item keeps its own.
  Actor* own = actor;
  // build_actor works on the item's members, so part and actor are both saved here and put back
  // before the result is looked at.
  const int32_t own_part = part;
  part = p;
  Actor* a = build_actor(true);
  part = own_part;
  actor = own;
  if (!a) {
    type->release(p);
    return;
  }
  if (scene_sector) scene_sector->add_actor(a);
  added_actor = a;
  added_part = p;
  added_idle = 0;
}

void Wall::process() {
  if (fading_actor && fade_done(fading_actor)) drop_fading();
  if (added_actor) {
    // The added actor ends in two stages: its "default" action plays out, then it goes to "f_idle"
    // and fades. added_idle marks the second stage, so the fade is started once. A missing
    // "default" action counts as 0 ms left and starts the fade at once.
    if (!added_idle && default_time_left(added_actor) == 0.0f) {
      if (added_actor->animation)
        added_actor->set_action(added_actor->animation, "f_idle", frame_clock.game_ms, 0, 0, 0.0f);
      added_actor->fade_start = frame_clock.game_ms;
      added_actor->fade_rate = structure_stages::FADE_MEDIUM;
      added_idle = 1;
    } else if (added_idle && fade_done(added_actor)) {
      drop_added();
      // The collapsed section opens the walk area only when its fade is over. If the wall still
      // has a part of 1 or more and is active, the check at the end of this method closes it again
      // in the same call.
      set_blocking(0);
      blocked = 0;
    }
  } else {
    added_idle = 0;
  }
  if (part >= 1 && !blocked && active) {
    set_blocking(1);
    blocked = 1;
  }
}

void Wall::take_damage(float amount) {
  // Worked out in double, which holds each 32-bit value exactly. The fraction is dropped from what
  // is left, not from the damage: 100 less 30.5 leaves 69.
  const double left = std::trunc(double(hit_points) - double(amount));
  hit_points = left <= 0.0 ? 0 : left >= double(INT32_MAX) ? INT32_MAX : int32_t(left);
}

float Wall::melee_damage(int32_t unit) {
  ItemAttacker a;
  if (!items_imports.attacker(unit, a)) return 0.0f;
  // Half the weapon's damage counts against a wall, so 60 takes 30. The answer is the full amount
  // even when fewer hit points were left.
  const float d = a.weapon_damage * 0.5f;
  take_damage(d);
  return d;
}

float Wall::missile_damage(int32_t unit) {
  ItemAttacker a;
  if (!items_imports.attacker(unit, a)) return 0.0f;
  const float d = a.ranged_weapon_damage * 0.5f;
  take_damage(d);
  return d;
}

float Wall::keg_damage(int32_t item) {
  const Item* keg = item_array[item];
  // A keg that is no longer in the array does no damage, and damage_step ignores the resulting 0.
  const float d = keg ? float(keg->damage) : 0.0f;
  take_damage(d);
  return d;
}

void Wall::damage_step(float damage) {
  const ItemInfo* type = item_res[item_type];
  const int32_t p = part;
  const int kind = structure_stages::line_kind(*this, p);
  // part_values[p - 1] is the threshold for leaving part p; p == 0 is tested first because it
  // would index before the array. One hit makes one step even if it passes several thresholds:
  // with values 100 and 200 at part 2, a drop to 50 gives part 1, and the next damaging hit gives
  // part 0.
  if (!type || p == 0 || damage == 0.0f || kind < 0 || hit_points > type->part_values[p - 1]) return;
  const char* animation = structure_stages::line_animation(*this, p);
  switch (kind) {
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION:
      set_part(p - 1);
      if (active && actor) play_once(animation);
      break;
    case ItemInfo::PART_MODEL:
      if (actor) {
        // The old model fades out while the item leaves the world and enters it with the new one.
        Actor* old = actor;
        detach_effects();  // nothing may follow an actor that goes
        if (old->collision > 0) physis_sys.remove(old->collision);
        old->collision = 0;
        fading_part = p;
        old->fade_start = frame_clock.game_ms;
        old->fade_rate = structure_stages::FADE_MEDIUM;
        // The item lets go of the old actor before it changes part and leaves the world, so that
        // the old model survives to be faded out.
        actor = nullptr;
        set_part(p - 1);
        SceneSector* sector = scene_sector;
        drop_fading();
        leave_world();
        enter_world();
        // Set only after the world change, because release_model deletes whatever fading_actor
        // points to.
        fading_actor = old;
        // The sector noted before leaving serves as a fallback when the item has none after
        // entering again.
        if (SceneSector* s = scene_sector ? scene_sector : sector) {
          leave_sector(old);
          s->add_actor(old);
        }
      } else {
        set_part(p - 1);
      }
      break;
    case ItemInfo::PART_ADDED_MODEL:
      added_part = p - 1;
      create_added_actor(p - 1);
      set_part(p - 1);
      // The added actor shows part p - 1, so the item itself goes one part further: from part 3
      // the collapse shows part 2 and the wall stands at part 1.
      if (part > 0) set_part(part - 1);
      break;
    case ItemInfo::PART_SECOND_MODEL:
      set_part(p - 1);
      break;
    default:
      return;
  }
  // The effects and the sound belong to the final collapse only: part 0 reached, no hit points
  // left, and a type that has stages at all.
  if (part != 0 || structure_stages::last_part(*this) <= 0 || hit_points != 0) return;
  if (active && actor) ObstacleHitPoints::hit_effects(*this);
  const char* sound = type->sound_names[2];
  if (sound && *sound && sound_res.find_index(sound) > 0) sound_man.play_sound_at(sound, position);
  // A ruin left by a line that kept the actor frees its walk area now, as the others do when
  // their model goes.
  if (kind == ItemInfo::PART_ANIMATION || kind == ItemInfo::PART_MODEL_ANIMATION ||
      kind == ItemInfo::PART_SECOND_MODEL) {
    set_blocking(0);
    blocked = 0;
  }
}

void Wall::show_as_target(const Trigger& t) {
  if (t.source_kind != TriggerSystem::FROM_UNIT || t.source == 0) return;
  // Only hits by the unit under control change the target shown; those of other units leave it
  // alone.
  if (t.source == items_imports.controlled_unit()) items_imports.set_target_item(recno);
}

int Wall::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t) return 1;
  const bool from_unit = t->source_kind == TriggerSystem::FROM_UNIT;
  switch (t->type) {
    case TriggerSystem::ATTACK: {
      if (invincible || !from_unit || !in_attack_reach(t->source, false)) break;
      ItemAttacker a;
      // Of the units that attack at close reach, only the battering ram harms a wall.
      if (!items_imports.attacker(t->source, a) || a.kind != UNIT_KIND_BATTERING_RAM) break;
      damage_step(melee_damage(t->source));
      break;
    }
    case TriggerSystem::EXPLOSIVE_ARROW_ATTACK:
      if (engine_imports.scenario_number() != NO_FIRE_SCENARIO) break;
      [[fallthrough]];
    case TriggerSystem::STONE_ATTACK: {
      if (invincible || !from_unit) break;
      const float d = missile_damage(t->source);
      if (part != 0 && d != 0.0f) {
        damage_step(d);
        show_as_target(*t);
      }
      break;
    }
    case TriggerSystem::EXPLOSIVE_KEG_ATTACK:
      if (invincible || t->source_kind != TriggerSystem::FROM_ITEM) break;
      damage_step(keg_damage(t->source));
      break;
    default:
      break;
  }
  // Runs after each kind of trigger, so a tower catches fire on the very hit that brings it below
  // half.
  tower_fire(false);
  return 1;
}

void Wall::write_wall_block(std::vector<uint8_t>& out) const {
  // The fields are packed without padding and add up to BLOCK_SIZE, 45 bytes. read_wall_block
  // takes them in the same order, so a change here needs the same change there.
  bytes::Writer w(out);
  w.i32(reserved);
  w.i32(hit_points);
  w.i32(max_hit_points);
  w.i32(first_part_value);
  w.u32(fading_actor ? 1 : 0);  // 16 the fading actor
  w.i32(fading_part);
  w.u32(added_actor ? 1 : 0);  // 24 the added actor
  w.i32(added_part);
  w.i16(added_idle);
  w.i16(blocked);
  w.u8(invincible);
  w.i32(reserved_count);
  w.u32(0);  // 41 the reserved list, never filled
}

bool Wall::read_wall_block(const uint8_t in[BLOCK_SIZE]) {
  bytes::Reader r(in, BLOCK_SIZE);
  const int32_t res = r.i32(), hp = r.i32(), max_hp = r.i32(), first = r.i32();
  const uint32_t fading = r.u32();
  const int32_t f_part = r.i32();
  const uint32_t added = r.u32();
  const int32_t a_part = r.i32();
  const int16_t idle = r.i16(), block = r.i16();
  const uint8_t inv = r.u8();
  const int32_t count = r.i32();
  const uint32_t list = r.u32();
  const auto part_ok = [](int32_t p) { return p >= 0 && p <= ItemInfo::PARTS; };
  // Everything is read into locals and checked first, so a refused block leaves the wall
  // unchanged. The two actor words may only be 0 or 1 and are not used further.
  if (hp < 0 || max_hp < 0 || hp > max_hp || fading > 1 || added > 1 || !part_ok(f_part) ||
      !part_ok(a_part) || idle < 0 || idle > 1 || block < 0 || block > 1 || inv > 1 || count != 0 ||
      list != 0)
    return false;
  reserved = res;
  hit_points = hp;
  max_hit_points = max_hp;
  first_part_value = first;
  fading_part = f_part;
  added_part = a_part;
  added_idle = idle;
  blocked = block;
  invincible = inv;
  return true;
}

int Wall::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { write_wall_block(block); });
}

int Wall::load(SaveReader& r) {
  return load_with_block(r, BLOCK_SIZE, "wall",
                         [this](const uint8_t* block) { return read_wall_block(block); });
}

void Wall::after_load() {
  Item::after_load();
  // The saved actors are gone; their model references went with the game that made them.
  fading_actor = nullptr;
  // With no added actor, process resets added_idle on its next call, so a collapse saved half way
  // does not go on.
  added_actor = nullptr;
  reserved_count = 0;
}
