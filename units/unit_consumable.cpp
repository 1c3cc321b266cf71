// Potions and the items a unit is given or leaves behind: drinking (and sharing in a troop), drinking
// by itself in danger, dropping items beside it and its treasure when it dies or is removed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "engine3d/frame.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "items/inventory_grid.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "media/sound_man.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/ground_query.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/animation_particle_effect_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/particle_emitter_res.h"

namespace {

constexpr int16_t TYPE_HIT_POINT_POTION = 21, TYPE_ENERGY_POTION = 23, TYPE_FULL_POTION = 25;
constexpr int16_t CLASS_CONSUMABLE = 7, CLASS_GOLD_BAR = 15;
constexpr int32_t TRAINING_PART = 2;
constexpr int DROP_TRIES = 10;
constexpr float DROP_MARGIN = 15.0f, ABOVE_FLOOR = 0.2f, DROP_PROBE_RISE = 50.0f;
constexpr uint32_t POTION_GLOW_MS = 5000;
constexpr float DEGREE = float(std::numbers::pi / 180.0);

// What a potion restores; a negative value restores nothing.
int32_t potion_value(const ItemInfo& type) {
  return std::max(type.value_at_level(type.min_level), 0);
}

// `now` raised by `add`, but never above `most`.
int32_t raised(int32_t now, int64_t add, int32_t most) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{now} + add, most));
}

void heal(Unit& u, int64_t add) {
  u.set_hit_point(raised(u.hit_point, add, u.max_hit_point()));
  u.critical_mark = u.hit_point;
}

void restore_energy(Unit& u, int64_t add) {
  u.set_energy_point(raised(u.energy_point, add, u.max_energy_point()));
}

// The living members of a leader's troop.
template <class F>
void each_living_member(Unit& leader, F&& f) {
  if (!leader.troop) return;
  for (const int32_t recno : leader.troop->members)
    if (Unit* m = unit_array[recno]; m && !m->is_dead()) f(*m);
}

// The hit points the drinker could not take go to the weakest wounded members of its leader's troop
// (by hit points to maximum; on a tie the one met first from the last member), one after another
// until none are left; the leader gets none.
void pass_to_troop(Unit& drinker, int64_t rest) {
  Unit* leader = drinker.get_leader();
  if (!leader || leader == &drinker || !leader->troop) return;
  const std::vector<int32_t>& members = leader->troop->members;
  while (rest > 0) {
    Unit* weakest = nullptr;
    float lowest = 0.0f;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      Unit* m = unit_array[*it];
      if (!m || m->is_dead() || m->hit_point >= m->max_hit_point()) continue;
      const float ratio = float(m->hit_point) / float(m->max_hit_point());
      if (!weakest || ratio < lowest) weakest = m, lowest = ratio;
    }
    if (!weakest) return;
    const int32_t before = weakest->hit_point;
    heal(*weakest, rest);
    // A member that takes nothing (a maximum it cannot reach) would be found again forever.
    if (weakest->hit_point <= before) return;
    rest -= weakest->hit_point - before;
  }
}

// The player's hero hears his potion: in the world while the game runs, else as an interface sound.
void play_use_sound(const Unit& u, const ItemInfo& type) {
  const char* sound = type.sound_names[0];
  if (!sound || !*sound || u.recno == 0 || u.recno != units_imports.controlled_unit()) return;
  if (units_imports.game_speed() > 0.0f)
    sound_man.play_sound_at(sound, u.position);
  else
    sound_man.play_interface_sound(sound);
}

// The slot of the grid holding a potion of that kind whose value best fills `missing`; scanning from
// the last slot, an equal fit replaces the choice, so the lowest such slot wins. 0 for none.
int32_t best_potion(const InventoryGrid& grid, int16_t kind, int32_t missing) {
  int32_t best = 0;
  int64_t best_gap = 0;
  for (int32_t slot = grid.slot_count(); slot >= 1; --slot) {
    if (grid.is_empty_slot(slot)) continue;
    const ItemInfo* type = item_res[grid[slot]->entry.type];
    if (!type || type->type_code != kind) continue;
    const int64_t gap = std::llabs(int64_t{potion_value(*type)} - missing);
    if (!best || gap <= best_gap) best = slot, best_gap = gap;
  }
  return best;
}

// A hit-point potion, else a full potion, of the grid; 0 for none.
int32_t best_healing(const InventoryGrid& grid, int32_t missing) {
  const int32_t slot = best_potion(grid, TYPE_HIT_POINT_POTION, missing);
  return slot ? slot : best_potion(grid, TYPE_FULL_POTION, missing);
}

// The unit type's reach toward its back (negative) and an item model's size, for dropping.
float unit_back_extent(const UnitType* t) {
  if (!t) return 0.0f;
  switch (t->shape) {
    case SHAPE_SPHERE:
      return -t->sphere[3];
    case SHAPE_BOX3D:
      return t->box[0];
    case SHAPE_CYLINDER:
      return -t->cylinder[3];
    default:
      return 0.0f;
  }
}

float item_size(const ItemInfo* t) {
  if (!t) return 0.0f;
  switch (t->collision_shape) {
    case 1:
      return t->sphere_values[3];
    case 2:
      return std::max(std::fabs(t->box_shape_values[0]), std::fabs(t->box_shape_values[3]));
    case 3:
      return t->cylinder_values[3];
    default:
      return 0.0f;
  }
}

D3DVECTOR transformed(const D3DMATRIX& m, const D3DVECTOR& p) {
  return D3DVECTOR{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                   p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                   p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// A pick-up stack of the entry at the item's place, linked to the item.
void lay_stack(Item& item, const Unit& u, const D3DVECTOR& at, int16_t type, int16_t level, int16_t count,
               int32_t owner_value, int32_t owner_reference, int32_t owner_extra) {
  item.set_heading(u.facing);
  item.nation = u.nation_recno;
  auto stack = std::make_unique<SectorEntry>();
  stack->entry.init(type, level, count);
  stack->entry.values[ItemEntry::OWNER_VALUE] = owner_value;
  stack->entry.values[ItemEntry::OWNER_REFERENCE] = owner_reference;
  stack->entry.values[ItemEntry::OWNER_EXTRA] = owner_extra;
  stack->item = item.recno;
  stack->owner_nation = u.nation_recno;
  stack->set_world(u.world);
  stack->set_heading(u.facing);
  item.set_stack(std::move(stack));
  item.set_position(at.x, at.y, at.z);
  if (item.actor) item.actor->shape_kind = Actor::SHAPE_POINT;
}

int16_t to_i16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// ---- potions ------------------------------------------------------------------------------------

int Unit::use_hit_point_potion(int16_t item_type, bool allow_dead, bool even_if_full) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  if (is_dead() && !allow_dead) return 0;
  if (hit_point >= max_hit_point() && !even_if_full) return 0;
  const int32_t v = potion_value(*type);
  const int32_t before = hit_point;
  heal(*this, v);
  const int64_t rest = int64_t{v} - (int64_t{hit_point} - before);
  if (troop)
    each_living_member(*this, [&](Unit& m) { heal(m, v / 2); });
  else
    pass_to_troop(*this, rest);
  play_use_sound(*this, *type);
  return 1;
}

int Unit::use_energy_point_potion(int16_t item_type, bool allow_dead, bool even_if_full) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  if (is_dead() && !allow_dead) return 0;
  if (energy_point >= max_energy_point() && !even_if_full) return 0;
  const int32_t v = potion_value(*type);
  restore_energy(*this, v);
  each_living_member(*this, [&](Unit& m) { restore_energy(m, v / 2); });
  play_use_sound(*this, *type);
  return 1;
}

int Unit::use_full_potion(int16_t item_type, bool allow_dead, bool even_if_full) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  if (is_dead() && !allow_dead) return 0;
  // Only the hit points decide whether the unit is full.
  if (hit_point >= max_hit_point() && !even_if_full) return 0;
  const int32_t v = potion_value(*type);
  const int32_t before = hit_point;
  heal(*this, v);
  restore_energy(*this, v);
  const int64_t rest = int64_t{v} - (int64_t{hit_point} - before);
  if (troop) {
    each_living_member(*this, [&](Unit& m) {
      heal(m, v / 2);
      restore_energy(m, v / 2);
    });
  } else {
    pass_to_troop(*this, rest);
  }
  play_use_sound(*this, *type);
  return 1;
}

bool Unit::drink_from_slot(InventoryGrid& grid, int32_t slot, bool allow_dead, bool even_if_full) {
  if (grid.is_empty_slot(slot)) return false;
  ItemSlot* s = grid[slot];
  const ItemInfo* type = s ? item_res[s->entry.type] : nullptr;
  if (!type) return false;
  int used = 0;
  switch (type->type_code) {
    case TYPE_HIT_POINT_POTION:
      used = use_hit_point_potion(s->entry.type, allow_dead, even_if_full);
      break;
    case TYPE_ENERGY_POTION:
      used = use_energy_point_potion(s->entry.type, allow_dead, even_if_full);
      break;
    case TYPE_FULL_POTION:
      used = use_full_potion(s->entry.type, allow_dead, even_if_full);
      break;
    default:
      return false;
  }
  if (!used) return false;
  // A single piece (a count below 1) is gone with its one use.
  if (s->entry.count > 1)
    --s->entry.count;
  else
    grid.remove(slot);
  if (actor) {
    const int32_t script = particle_emitter_res.find("spiritual.txt", true);
    if (ParticleEmitter* e = script ? particle_emitter_res[script] : nullptr)
      animation_particle_effect_array.start_attached(e, actor->sector, 0, POTION_GLOW_MS, 0, actor,
                                                     actor->get_frame(), false);
  }
  return true;
}

bool Unit::auto_use_potion(bool forced) {
  if (is_dead() && !forced) return false;
  if (recno != 0 && recno == units_imports.controlled_unit() && units_imports.control_mode() != 4)
    return false;
  // Without a base maximum there is no share of it to fall below.
  if (max_hit_point_base <= 0) return false;
  if (float(hit_point) / float(max_hit_point_base) >= unit_constants::indanger) return false;
  const int32_t missing = max_hit_point() - hit_point;

  if (rank >= RANK_CAPTAIN) {
    InventoryGrid* bag = equipment ? equipment->grid(UnitEquipment::MAIN_BAG) : nullptr;
    if (!bag) return true;
    if (const int32_t slot = best_healing(*bag, missing)) {
      drink_from_slot(*bag, slot, forced, true);
      return false;
    }
  }
  // The troop's supplies: an officer's own, a soldier's leader's.
  Unit* supplier = rank > 2 ? this : get_leader();
  if (!supplier) return true;
  InventoryGrid* supplies =
      supplier->equipment ? supplier->equipment->grid(UnitEquipment::SECOND_BAG) : nullptr;
  if (!supplies) return true;
  const int32_t slot = best_healing(*supplies, missing);
  if (!slot) return true;
  drink_from_slot(*supplies, slot, forced, true);
  return false;
}

// ---- items given and dropped ---------------------------------------------------------------------

int Unit::use_item(int16_t type, int16_t count, int16_t level, int32_t owner, bool troop) {
  if (!equipment) return 0;
  const ItemInfo* info = item_res[type];
  if (!info) return 0;
  if (info->class_code == CLASS_CONSUMABLE && info->use_value != 0) {
    // Used at once; of these only the hit-point potion does anything.
    if (info->type_code == TYPE_HIT_POINT_POTION)
      hit_point =
          raised(hit_point, int64_t{std::max<int16_t>(count, 0)} * potion_value(*info), max_hit_point());
    return 1;
  }
  if (level < info->min_level || level > info->max_level) return 0;
  const int32_t stored = equipment->equip(type, level, count, recno, owner, 0, 0, troop);
  if (stored >= 1) return 1;
  int32_t left = stored < 0 ? -stored : count;
  // A stack size below 1 counts as 1, so that every drop lowers what is left.
  const int32_t stack = std::max<int32_t>(info->stack_max, 1);
  while (left > 0) {
    const int32_t n = std::min(stack, left);
    if (!drop_item_near(type, level, to_i16(n), owner)) break;
    left -= n;
  }
  return 1;
}

int32_t Unit::drop_item_near(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                             int32_t owner_reference, int32_t owner_extra) {
  const int32_t made = item_array.create(type);
  Item* item = item_array[made];
  if (!item) return 0;
  item->set_world(world);
  item->set_position(position.x, position.y, position.z);

  const float back = unit_back_extent(unit_res[unit_type]) - item_size(item_res[type]) - DROP_MARGIN;
  const D3DMATRIX* matrix = actor && actor->get_frame() ? actor->get_frame()->get_world_matrix() : nullptr;
  D3DVECTOR at{};
  bool found = false;
  for (int tries = 0; tries < DROP_TRIES && !found; ++tries) {
    const float turn = float(misc.random(360)) * DEGREE;
    const D3DVECTOR offset{back * std::cos(turn), back * std::sin(turn), 0.0f};
    if (matrix) {
      at = transformed(*matrix, offset);
    } else {
      const float c = std::cos(facing), s = std::sin(facing);
      at = D3DVECTOR{position.x + offset.x * c - offset.y * s, position.y + offset.x * s + offset.y * c,
                     position.z + offset.z};
    }
    // A floor under the point itself, up to a step above the unit's feet: a point beyond a ledge
    // has none (the nearest polygon elsewhere does not count).
    const WalkableBlock* block = nullptr;
    int32_t polygon = 0;
    const int selector = ai_controlled ? 1 : 0;
    if (floor_search(physis_sys.blocks, physis_sys.block_count, at.x, at.y, at.z + DROP_PROBE_RISE, 0.0f,
                     selector, &block, &polygon, false) &&
        block && polygon) {
      if (const PathSpace* space = block->path_space_for(selector)) {
        at.z = space->polygon_height(polygon, at.x - block->origin_xf, at.y - block->origin_yf) + ABOVE_FLOOR;
        found = true;
      }
    }
  }
  if (!found) {
    item_array.del(made);
    return 0;
  }
  lay_stack(*item, *this, at, type, level, count, owner_value, owner_reference, owner_extra);
  return made;
}

void Unit::drop_treasure() {
  if (units_imports.scenario_mode() == TRAINING_PART || drop_item == 0) return;
  const ItemInfo* info = item_res[drop_item];
  if (info && info->unique && units_imports.is_unique_item_given(drop_item)) {
    // A unique treasure already handed out becomes an ordinary one; without the list none drops.
    int16_t picked = 0, picked_level = 0;
    if (const int list = drop_item_res.find("unique_random_list"))
      drop_item_res[list].pick(picked, picked_level);
    drop_item = picked;
    drop_item_level = picked_level;
    info = item_res[drop_item];
  }
  if (!info) return;
  Item* item = item_array[lay_item_at_feet(drop_item, to_i16(drop_item_level), info->default_count)];
  // Kept for later: the unit lives on (it retreats, or stays without hit points).
  if (item && (retreat == 1 || retreat == -2)) item->set_visible(false);
}

int32_t Unit::lay_item_at_feet(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                               int32_t owner_reference, int32_t owner_extra) {
  const int32_t made = item_array.create(type);
  Item* item = item_array[made];
  if (!item) return 0;
  item->set_world(world);
  D3DVECTOR at = position;
  if (const CollisionObject* body = actor ? physis_sys.get(actor->collision) : nullptr;
      body && body->current.polygon)
    at.z = body->current.floor_height + ABOVE_FLOOR;
  lay_stack(*item, *this, at, type, level, count, owner_value, owner_reference, owner_extra);
  return made;
}

void Unit::release_treasure() {
  bool found = false;
  for (int32_t n = modify_item_array.size(); n >= 1; --n) {
    Item* item = modify_item_array[n];
    if (!item || !item->stack) continue;
    if (item->stack->entry.type == drop_item) {
      found = true;
      item->set_visible(true);
    } else if (item->class_code == CLASS_GOLD_BAR) {
      item->set_visible(true);
    }
  }
  if (found) return;
  const int32_t kept = retreat;
  retreat = 0;
  drop_treasure();
  retreat = kept;
}
