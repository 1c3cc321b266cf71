// What the items import from the layers above them (global `items_imports`): the particle effects
// an item starts, moves and stops, and what the hit and use tests read of a unit. The top layer
// connects every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/import.h"

class Actor;
class Item;
class ItemUserValues;
class SceneActor;
class SceneSector;
class UnitEquipment;
class World;
struct BBox;

// What an item knows of one running particle effect.
struct ItemEffectState {
  Actor* attached = nullptr;  // the actor it follows, null when free
  uint32_t start_time = 0;    // game clock
  bool expired = false;
  SceneActor* carrier = nullptr;  // the actor that draws it in a sector
  float offset[3] = {};           // from its base, turned by its heading
  float heading = 0.0f;
};

// A unit as the hit and use tests see it.
struct ItemUnitView {
  bool in_world = false;  // standing in a loaded scene
  int16_t nation = 0;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;  // radians
  // The current action's attack range and its two swing angles (degrees, from the facing).
  int32_t attack_range = 0;
  int32_t swing_1 = 0, swing_2 = 0;
  int16_t hand_item_types[2] = {};  // item types of the first and second hand items, 0 none
  float bearing_to_item = 0.0f;     // degrees from the facing to the item asked about
};

// What a structure reads of the unit that hits or opens it.
struct ItemAttacker {
  const char* type_name = "";  // the unit type's name
  int16_t kind = 0;            // the unit type's kind
  float heading = 0.0f;        // radians
  float weapon_damage = 0.0f, ranged_weapon_damage = 0.0f;
};

// A unit a barrack brings into the world. The spawn slot makes it (rank from its type, AI movement,
// world, nation, position, facing, troop, the training mode in a training scenario), joins the
// troop (a leader of rank 3 or more gathers the free units of its troop number; a member joins the
// troop's leader and follows `follow_unit` when that one lives), queues the opening order with
// expiry = now + its duration, sets the level, the learned upgrades below rank 4 and full hit
// points.
struct UnitSpawn {
  int16_t unit_type = 0;
  int32_t nation = 0;
  int16_t troop = 0;
  World* world = nullptr;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;  // radians
  bool leader = false;
  const char* name = nullptr;  // the leader's two names; null keeps the type's
  const char* second_name = nullptr;
  int32_t order_type = 0;  // 0: no opening order
  int8_t order_priority = 0;
  int32_t order_params[4] = {};
  uint32_t order_duration_ms = 0;
  int16_t level = 0;
  int32_t follow_unit = 0;  // members only
};

// What a projectile reads of a unit: its shooter, its target, or the unit it strikes.
struct ShotUnit {
  static constexpr int16_t KIND_CANNON = 4, KIND_FAUCONNEAU = 5;  // unit type kinds
  Actor* actor = nullptr;                                         // the body actor, null while not shown
  World* world = nullptr;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;        // radians
  int16_t type_kind = 0;       // the unit type's kind
  const char* type_name = "";  // the unit type's name
  float height = 0.0f;         // the unit type's height
  int16_t ammo_item = 0;       // the unit type's ammunition item type (engines)
  int16_t nation = 0;
  int32_t target_unit = 0;  // the live unit it aims at, 0 none
  int32_t target_item = 0;  // the item it aims at, 0 none
  int32_t attached = 0;     // the unit it carries (a rider), 0 none
  bool controlled = false;  // the player's unit
  UnitEquipment* equipment = nullptr;
};

struct ItemsImports {
  // Starts a particle script (by name) in the sector at base + offset turned by the heading; delay
  // and duration in ms (duration 0: never expires). Answers the effect's record number, 0 when the
  // script does not exist.
  Import<int32_t(const char* script, SceneSector* sector, const float offset[3], const float base[3],
                 uint8_t attach, float heading, uint32_t delay_ms, uint32_t duration_ms)>
      effect_add{"items.effect_add"};
  // The effect's state; false when the record holds no effect.
  Import<bool(int32_t, ItemEffectState&)> effect_state{"items.effect_state"};
  // Follows the actor (null: runs on by itself where it stands).
  Import<void(int32_t, Actor*)> effect_attach{"items.effect_attach"};
  Import<void(int32_t, const D3DVECTOR&)> effect_move{"items.effect_move"};
  Import<void(int32_t)> effect_delete{"items.effect_delete"};

  // A unit for the tests against item `item`; false for no unit or a deleted one.
  Import<bool(int32_t unit, int32_t item, ItemUnitView&)> unit_view{"items.unit_view"};
  // The actor is a unit's body (kind 11) whose unit lies within the radius of the centre and is
  // busy (not idle).
  Import<bool(SceneActor*, const D3DVECTOR&, float)> busy_unit_actor{"items.busy_unit_actor"};

  // What the equipment reads of its unit: the values item requirements test (null for no unit) and
  // the unit type (0 for none).
  Import<const ItemUserValues*(int32_t unit)> unit_values{"items.unit_values"};
  Import<int16_t(int32_t unit)> unit_type{"items.unit_type"};
  // A weapon entered a hand of the unit's weapon set: its hand item is made and attached (type 0:
  // the hand's item is detached and deleted). A unit attached to an item gets none.
  Import<void(int32_t unit, int32_t hand, int16_t type)> hand_weapon{"items.hand_weapon"};
  // A unique item type was handed out.
  Import<void(int16_t type)> unique_item_given{"items.unique_item_given"};

  // The unit that hits or opens a structure; false for no unit or a deleted one.
  Import<bool(int32_t unit, ItemAttacker&)> attacker{"items.attacker"};
  // A siege weapon, a rider or a horse (a unit body other than the gate's own actor) stands within
  // the radius of the gate, measured on the ground.
  Import<bool(const Item& gate, float radius)> gate_kept_open{"items.gate_kept_open"};
  // The unit remembers the item that refused it (item_array number).
  Import<void(int32_t unit, int16_t item)> set_refused_item{"items.set_refused_item"};
  // The unit the player controls, 0 none.
  Import<int32_t()> controlled_unit{"items.controlled_unit"};
  // The HUD shows the item (item_array number) as the target.
  Import<void(int32_t item)> set_target_item{"items.set_target_item"};

  // A siege tower's mount state (0 not mounted, 1 mounting, 2 mounted, 3 leaving); -1 when the unit
  // is no siege tower (class SIEGE_WEAPON, kind SEIGE_TOWER) or does not exist.
  Import<int32_t(int32_t unit)> siege_tower_mount_state{"items.siege_tower_mount_state"};
  Import<void(int32_t unit, int32_t state)> set_siege_tower_mount_state{"items.set_siege_tower_mount_state"};

  // The unique item type has been handed out already in this game.
  Import<bool(int16_t type)> unique_item_already_given{"items.unique_item_already_given"};
  // A box named "k4_food" was broken or opened: the scenario's count rises by 1.
  Import<void()> food_crate_got{"items.food_crate_got"};

  // A live unit has its x and y within the box (edges included).
  Import<bool(const BBox& box)> unit_in_box{"items.unit_in_box"};
  // Makes the unit; answers its record number, 0 when none was made.
  Import<int32_t(const UnitSpawn&)> spawn_unit{"items.spawn_unit"};
  // The screen value of a unit type (0 for none).
  Import<int16_t(int16_t unit_type)> unit_type_value{"items.unit_type_value"};
  // The radius of the unit's footprint on the ground (0 without a shape or a unit).
  Import<float(int32_t unit)> unit_footprint_radius{"items.unit_footprint_radius"};
  // Moves the unit there with that facing; true when it stands on walkable ground without
  // overlapping another unit.
  Import<bool(int32_t unit, const D3DVECTOR& at, float facing)> unit_fits_at{"items.unit_fits_at"};
  Import<void(int32_t unit)> delete_unit{"items.delete_unit"};
  // A workshop put a finished siege engine beside its building: the player hears of it.
  Import<void()> workshop_finished{"items.workshop_finished"};

  // Projectiles: a unit as a shot sees it (false for no unit or a deleted one), the unit whose body
  // the actor is (0 none), the world position of a bone of the unit's actor (false: `out` is kept),
  // the unit's random aiming error and its desired heading (degrees).
  Import<bool(int32_t unit, ShotUnit& out)> shot_unit{"items.shot_unit"};
  Import<int32_t(const Actor& body)> unit_of_actor{"items.unit_of_actor"};
  Import<bool(int32_t unit, int32_t bone, D3DVECTOR& out)> bone_position{"items.bone_position"};
  Import<int16_t(int32_t unit)> random_aim_error{"items.random_aim_error"};
  Import<void(int32_t unit, float degrees)> set_move_angle{"items.set_move_angle"};

  template <class F>
  void each(F&& f) {
    f(effect_add), f(effect_state), f(effect_attach), f(effect_move), f(effect_delete), f(unit_view),
        f(busy_unit_actor), f(unit_values), f(unit_type), f(hand_weapon), f(unique_item_given), f(attacker),
        f(gate_kept_open), f(set_refused_item), f(controlled_unit), f(set_target_item),
        f(siege_tower_mount_state), f(set_siege_tower_mount_state), f(unique_item_already_given),
        f(food_crate_got);
    f(unit_in_box), f(spawn_unit), f(unit_type_value), f(unit_footprint_radius), f(unit_fits_at),
        f(delete_unit), f(workshop_finished);
    f(shot_unit), f(unit_of_actor), f(bone_position), f(random_aim_error), f(set_move_angle);
  }
};

extern ItemsImports items_imports;
