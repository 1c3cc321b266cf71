/*
 * Models a destructible obstacle whose look is a part number counting down from the last part to 0
 * as its hit points fall. A trigger is turned into damage, the damage is taken from the hit
 * points, and the part may then step down once. When part 0 is reached with no hit points left,
 * the walk areas under the box are opened again. Blocking starts with the model and is lifted at
 * the latest on deinit; the hit points are saved as a block of their own, read after the item's
 * data.
 */
#include "items/barricade.h"

#include <cmath>
#include <cstring>
#include <string>

#include "data/item_res.h"
#include "engine3d/math3d.h"
#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/structure_stages.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"

void ObstacleHitPoints::init(const Item& item) {
  const ItemInfo* t = item_res[item.item_type];
  max_hit_points = hit_points = t ? t->hit_points : 0;
}

void ObstacleHitPoints::take(float damage) {
  // The fraction left is cut off, so 10 points less 2.5 leave 7. The sum is done in double and
  // limited before the cast, since a value outside int32 cannot be converted.
  const double left = std::trunc(double(hit_points) - double(damage));
  hit_points = left <= 0.0 ? 0 : left >= double(INT32_MAX) ? INT32_MAX : int32_t(left);
}

bool ObstacleHitPoints::step(Item& item) const {
  const int32_t p = item.part;
  const int kind = structure_stages::line_kind(item, p);
  const ItemInfo* type = item_res[item.item_type];
  // Line p holds the hit points at or below which part p gives way. The test on kind comes before
  // the table is indexed with p - 1. True also means that nothing had to change; a call lowers the
  // part by one at most, even if the damage passes several thresholds.
  if (!type || kind < 0 || hit_points > type->part_values[p - 1]) return true;
  switch (kind) {
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION: {
      const char* animation = structure_stages::line_animation(item, p);
      item.set_part(p - 1);
      // The part goes down in any case; only the animation and fade need an active item with an
      // actor.
      if (item.active && item.actor) {
        item.play_once(animation);
        structure_stages::start_fade(item, structure_stages::FADE_SLOW);
      }
      return true;
    }
    case ItemInfo::PART_MODEL:
      item.set_part(p - 1);
      return true;
    default:
      return false;
  }
}

bool ObstacleHitPoints::removable(Item& item) const {
  // A type without parts has part 0 from the start, so last_part tells it apart from an obstacle
  // that has been broken down.
  if (item.part != 0 || structure_stages::last_part(item) <= 0 || hit_points != 0) return false;
  switch (structure_stages::line_kind(item, 1)) {
    case ItemInfo::PART_MODEL:
      return true;
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION:
      return !item.actor || (structure_stages::fade_over(item) && item.action_time_left() == 0.0f);
    default:
      return false;
  }
}

void ObstacleHitPoints::hit_effects(Item& item) {
  const ItemInfo* type = item_res[item.item_type];
  if (!type) return;
  for (int e = 2; e < 4; ++e) {
    const char* script = type->emitter_scripts[e];
    if (!script || !*script) continue;
    item.add_effect(Item::emitter_file(script).c_str(), type->emitter_offsets[e], type->emitter_angles[e], 0,
                    EFFECT_MS, 1);
  }
}

float ObstacleHitPoints::melee(int32_t unit) {
  ItemAttacker a;
  // Half the weapon damage counts, so 30 becomes 15; an attacker that cannot be looked up does
  // none.
  return items_imports.attacker(unit, a) ? a.weapon_damage * 0.5f : 0.0f;
}

float ObstacleHitPoints::missile(int32_t unit) {
  ItemAttacker a;
  return items_imports.attacker(unit, a) ? a.ranged_weapon_damage * 0.5f : 0.0f;
}

float ObstacleHitPoints::keg(int32_t item) {
  const Item* keg = item_array[item];
  return keg ? float(keg->damage) : 0.0f;
}

void ObstacleHitPoints::write(std::vector<uint8_t>& out) const {
  // The order of these three values must match the one in read.
  bytes::Writer w(out);
  w.i32(hit_points);
  w.i32(max_hit_points);
  w.i32(reserved);
}

int ObstacleHitPoints::read(SaveReader& r, const Item& item, int got) {
  uint8_t block[BLOCK_SIZE];
  if (!r.record(block, BLOCK_SIZE)) return 0;
  bytes::Reader in(block, BLOCK_SIZE);
  const int32_t hp = in.i32(), max_hp = in.i32(), res = in.i32();
  // The values are checked while still in locals, so a damaged block leaves the current hit points
  // untouched.
  if (hp < 0 || max_hp < 0 || hp > max_hp)
    return r.fail("the obstacle item " + std::to_string(item.recno) + " has a damaged block");
  hit_points = hp;
  max_hit_points = max_hp;
  reserved = res;
  return got;
}

Barricade::~Barricade() {
  Barricade::deinit();
}

void Barricade::deinit() {
  // The flag limits the unblocking to one time, as the destructor calls this again after an
  // explicit deinit. It goes before Item::deinit because set_blocking still uses the item's type,
  // position and actor.
  if (!finished_) {
    finished_ = true;
    set_blocking(0);
  }
  Item::deinit();
}

void Barricade::init(int16_t type) {
  Item::init(type);
  stats.init(*this);
  // An intact obstacle starts at its highest part.
  part = structure_stages::last_part(*this);
}

void Barricade::create_model() {
  Item::create_model();
  // The model comes first because set_blocking changes the actor's shape only if there is an
  // actor.
  set_blocking(1);
}

int Barricade::set_blocking(int block) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  int sel = 0;
  if (!structure_stages::blocked_walk_areas(type->item_usage, sel)) return 0;
  float v[6];
  std::memcpy(v, type->box_values, sizeof v);
  D3DMATRIX m;
  const D3DMATRIX* matrix = nullptr;
  // A turned box stays in its own coordinates and the matrix carries rotation and position. An
  // unturned one is shifted directly: with x values -20 and 20 at position x 100 it spans 80 to
  // 120, and no matrix is passed.
  if (heading != 0.0f || pitch != 0.0f || roll != 0.0f) {
    matrix_rotation_angles(m, heading, pitch, roll);
    matrix_set_position(m, position);
    matrix = &m;
  } else {
    const float at[3] = {position.x, position.y, position.z};
    for (int k = 0; k < 6; ++k) v[k] += at[k % 3];
  }
  const int result = physis_sys.block_box(v[0], v[1], v[2], v[3], v[4], v[5], matrix, sel,
                                          block ? PathPolygon::BLOCKED : PathPolygon::OPEN, 0);
  // With a result of 0 the actor keeps its present shape, in step with the unchanged walk areas.
  if (!result) return 0;
  if (actor) {
    actor->shape_kind = block ? type->collision_shape : Actor::SHAPE_POINT;
    if (actor->collision > 0) physis_sys.set_active(actor->collision, 0);
  }
  return result;
}

void Barricade::damaged(float damage, const Trigger& t) {
  // A false step means a line of a kind that cannot be stepped; the way then stays blocked and no
  // target is set.
  if (part != 0 && damage != 0.0f && !stats.step(*this)) return;
  if (part == 0 && structure_stages::last_part(*this) > 0 && stats.hit_points == 0) set_blocking(0);
  if (t.source_kind == TriggerSystem::FROM_UNIT && t.source != 0 &&
      t.source == items_imports.controlled_unit())
    items_imports.set_target_item(recno);
}

int Barricade::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t) return 1;
  const bool from_unit = t->source_kind == TriggerSystem::FROM_UNIT;
  switch (t->type) {
    case TriggerSystem::STONE_ATTACK:
    case TriggerSystem::EXPLOSIVE_ARROW_ATTACK: {
      if (!from_unit) break;
      const float d = ObstacleHitPoints::missile(t->source);
      stats.take(d);
      damaged(d, *t);
      break;
    }
    case TriggerSystem::EXPLOSIVE_KEG_ATTACK: {
      if (t->source_kind != TriggerSystem::FROM_ITEM) break;
      const float d = ObstacleHitPoints::keg(t->source);
      stats.take(d);
      // The same two tests as in damaged, without the target part, which concerns units only and a
      // keg is an item.
      if (part != 0 && d != 0.0f && !stats.step(*this)) break;
      if (part == 0 && structure_stages::last_part(*this) > 0 && stats.hit_points == 0) set_blocking(0);
      break;
    }
    case TriggerSystem::ATTACK: {
      if (!from_unit || !in_attack_reach(t->source, false)) break;
      ItemAttacker a;
      if (!items_imports.attacker(t->source, a) || !a.type_name || std::strcmp(a.type_name, "KORLEM") != 0)
        break;
      const float d = ObstacleHitPoints::melee(t->source);
      stats.take(d);
      // The effects go before damaged, which may lower the part to 0 and so make this test fail on
      // the breaking blow.
      if (part != 0 && d != 0.0f && actor) ObstacleHitPoints::hit_effects(*this);
      damaged(d, *t);
      break;
    }
    default:
      break;
  }
  return 1;
}

int Barricade::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { stats.write(block); });
}

int Barricade::load(SaveReader& r) {
  const int got = Item::load(r);
  // The block is read only after the item itself has loaded, and the item's own result is passed
  // on when the block is good.
  return got == 0 ? 0 : stats.read(r, *this, got);
}
