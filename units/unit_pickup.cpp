// The heroes collect the items lying around them: potions they need, gold bars, food, gold and
// whatever their equipment takes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "data/item_res.h"
#include "foundation/misc.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "media/sound_man.h"
#include "models/actor.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

// Runs in phase 0 of a unit's frame. A gate on the unit comes first, then a box around it selects
// the world's scenes, and each scene's stack list is walked and traced back to the items owning
// the stacks. An item within reach is offered to the unit, which drinks, banks or equips it. The
// answer decides the item's fate: true deletes it from the item array, false leaves it lying,
// possibly with a smaller count.
constexpr int16_t CLASS_TREASURE = 15;
constexpr int16_t TYPE_HIT_POINT_POTION = 21;
constexpr float REACH_MARGIN = 50.0f;

bool scene_active(const WorldScene* s) {
  return s && (s->state == WorldScene::LOADED || s->state == WorldScene::KEPT) && !s->is_loading();
}

// The actor's bounding radius, scaled; it also stands for the actor's half height.
float actor_radius(const Actor& a) {
  Sphere s;
  a.get_sphere(s, false);
  return s.radius * a.scale;
}

// Whether the name starts with the prefix, case ignored.
bool starts_nocase(const char* name, const char* prefix) {
  // The casts matter because tolower is undefined for negative char values. A name that ends
  // before the prefix does not match.
  for (; *prefix; ++name, ++prefix)
    if (!*name ||
        std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

const Unit* controlled_hero() {
  const int32_t recno = units_imports.controlled_unit();
  if (recno <= 0 || recno > unit_array.size()) return nullptr;
  return unit_array[recno];
}

}  // namespace

// Passing this also guarantees a non-null actor, which pickup_items dereferences without a further
// check.
bool Unit::can_pick_up() const {
  if (rank <= RANK_CAPTAIN || !scene_active(world_scene) || update_tier >= 4 || !actor) return false;
  const Unit* hero = controlled_hero();
  return hero && hero->nation_recno == nation_recno;
}

// An upright cylinder test with inclusive bounds: the radii add up horizontally, but the item's
// radius does not extend the height. With unit radius and half height 40 and item radius 10, an
// item 50 away and 40 higher is still reached.
bool Unit::in_pickup_reach(const D3DVECTOR& unit_at, float unit_radius, float unit_half_height,
                           const D3DVECTOR& item_at, float item_radius) {
  const float dx = item_at.x - unit_at.x, dy = item_at.y - unit_at.y;
  return std::sqrt(dx * dx + dy * dy) <= item_radius + unit_radius &&
         std::fabs(item_at.z - unit_at.z) <= unit_half_height;
}

// True means the stack is used up and the caller deletes its item, so a partial take must answer
// false.
bool Unit::take_stack(SectorEntry& stack) {
  const ItemInfo* type = item_res[stack.entry.type];
  if (!type) return false;
  const bool shown = recno != 0 && recno == units_imports.controlled_unit();
  if (type->type_code == TYPE_HIT_POINT_POTION) {
    const int32_t lacking = max_hit_point() - hit_point;
    // A potion worth 50 at its type's lowest level stays lying until more than 50 hit points are
    // missing.
    if (type->value_at_level(type->min_level) >= lacking) return false;
    return use_hit_point_potion(stack.entry.type, false, true) != 0;
  }
  if (type->class_code == CLASS_TREASURE && Misc::equal_nocase(type->name, "K4_GOLDBAR")) {
    units_imports.gold_bar_found();
    return true;
  }
  if (type->class_code == CLASS_TREASURE && starts_nocase(type->name, "K4_food"))
    return units_imports.take_food();
  // Gold is the class the item table names so.
  if (const int16_t gold = item_res.find_class("GOLD"); gold && type->class_code == gold) {
    // A count below 1 counts as one; the product is formed in 64 bits and clamped, so it cannot
    // overflow.
    const int64_t amount =
        int64_t{type->value_at_level(stack.entry.level)} * std::max<int16_t>(stack.entry.count, 1);
    units_imports.add_gold(stack.entry.type,
                           static_cast<int32_t>(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX)), shown);
    return true;
  }
  if (!equipment) return false;
  const int32_t stored =
      equipment->equip(stack.entry.type, stack.entry.level, stack.entry.count, recno, stack.entry.values[0],
                       stack.entry.values[1], stack.entry.values[2]);
  if (stored == 0) return false;
  // A negative answer is the count left over: from a stack of 10, -4 reports 6 as taken and leaves
  // 4.
  if (stored < 0) {
    // Part of the stack found room: the rest stays lying.
    const int32_t left = -stored;
    if (left < stack.entry.count) {
      units_imports.item_taken(stack.entry.type, static_cast<int16_t>(stack.entry.count - left), shown);
      stack.entry.count = static_cast<int16_t>(left);
    }
    return false;
  }
  units_imports.item_taken(stack.entry.type, stack.entry.count, shown);
  return true;
}

void Unit::pickup_items() {
  if (!can_pick_up() || !world) return;
  const float reach = actor_radius(*actor);
  const float half_height = reach;
  // The margin only widens the search for scenes; in_pickup_reach still decides for each item.
  const float r = reach + REACH_MARGIN;
  BBox box;
  box.min = D3DVECTOR{position.x - r, position.y - r, position.z - half_height};
  box.max = D3DVECTOR{position.x + r, position.y + r, position.z + half_height};
  const bool hero_type = unit_res[unit_type] && unit_res[unit_type]->is_hero;
  // The item that owns each stack, to go from a scene's stack list to its items.
  std::unordered_map<const SceneListLinks*, int32_t> owner;
  for (int32_t i = 1; i <= item_array.size(); ++i)
    if (!item_array.is_deleted(i))
      if (const Item* item = item_array[i]; item && item->stack) owner[&item->stack->scene_links] = i;
  int count = 0;
  WorldScene* const* scenes = world->get_scenes_in_box(box, count);
  for (int k = 0; k < count; ++k) {
    if (!scene_active(scenes[k])) continue;
    const SceneListLinks* next = nullptr;
    for (const SceneListLinks* l = scenes[k]->first_stack(); l; l = next) {
      // Read before the item is handled, because l belongs to a stack whose item may be deleted
      // below.
      next = WorldScene::next(*l);
      const auto found = owner.find(l);
      if (found == owner.end()) continue;
      const int32_t item_recno = found->second;
      Item* item = item_array[item_recno];
      SectorEntry* stack = item->stack.get();
      const ItemInfo* type = item_res[stack->entry.type];
      if (!item->actor || !type || !type->pickable) continue;
      // Other units that pass the gate leave treasure lying, gold bars and food included.
      if (type->class_code == CLASS_TREASURE && !hero_type) continue;
      if (!in_pickup_reach(position, reach, half_height, item->position, actor_radius(*item->actor)))
        continue;
      // Comes after every filter, since it already changes the unit or the stack.
      if (!take_stack(*stack)) continue;
      sound_man.play_sound_at("PICKUP", position);
      owner.erase(l);
      item_array.del(item_recno);
    }
  }
}
