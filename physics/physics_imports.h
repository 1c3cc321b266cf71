// What the collision world imports from the layers above it (global `physics_imports`): the
// projectile that owns a projectile body's actor, the item that owns an item actor, which unit a
// projectile spares, where a projectile's hits go, and the units a unit's body carries. The top layer
// connects every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

class Actor;

// What the collision world reads and writes of a flying projectile. The look-ahead fields start at
// 0 with the projectile; only the item cast writes them.
struct ProjectileLookAhead {
  int32_t type = 0;            // 0..5: "ARW_", "PROJ_", "EXPL_", "STM_", "STC_", "CAN_"
  int32_t shooter = 0;         // record number of the shooting unit, 0 none
  int32_t shooter_handle = 0;  // collision handle of the shooter's body, 0 none
  int32_t struck_unit = 0;     // record number of the unit already struck, 0 none
  uint32_t window_start = 0;   // game ms
  uint32_t window_end = 0;
  uint32_t predicted_hit_time = 0;
  int32_t predicted_item = 0;  // record number of the item the look-ahead found, 0 none
};

// What the item cast needs of the item that owns an item actor.
struct ProjectileTarget {
  int32_t record = 0;           // the item's record number
  int16_t type_code = 0;        // its ITEMTYPE entry number
  int16_t class_code = 0;       // its ITEMCLAS entry number
  bool skip_intersect = false;  // its type sets "SkipIntersectWithItem"
};

// The actors a unit's body carries; null where there is none.
struct CarriedActors {
  Actor* ahead = nullptr;   // the unit it carries, while that one is not getting on or off
  Actor* behind = nullptr;  // the unit riding it as a cart
};

struct PhysicsImports {
  // The record of the projectile that owns the actor; false when no projectile owns it.
  Import<bool(const Actor&, ProjectileLookAhead&)> read_projectile{"physics.read_projectile"};
  // Stores the record back into the projectile that owns the actor.
  Import<void(const Actor&, const ProjectileLookAhead&)> write_projectile{"physics.write_projectile"};
  // The item that owns the actor; false when no item owns it.
  Import<bool(const Actor&, ProjectileTarget&)> item_target{"physics.item_target"};
  // True when the body's actor is a unit that a projectile of the shooter (a unit's record number)
  // does not strike: the shooter lives and is not hostile to it, or it lies knocked down or is getting
  // up.
  Import<bool(int32_t, const Actor&)> unit_spared{"physics.unit_spared"};
  // The projectile owning the actor struck the body (its handle); true when it accepted the hit.
  Import<bool(const Actor&, int32_t)> projectile_hit_body{"physics.projectile_hit_body"};
  // The projectile owning the actor struck the item (its record number).
  Import<void(const Actor&, int32_t)> projectile_hit_item{"physics.projectile_hit_item"};
  // The actors that the unit owning the actor carries with its body.
  Import<void(const Actor&, CarriedActors&)> carried_actors{"physics.carried_actors"};

  template <class F>
  void each(F&& f) {
    f(read_projectile), f(write_projectile), f(item_target), f(unit_spared), f(projectile_hit_body),
        f(projectile_hit_item), f(carried_actors);
  }
};

extern PhysicsImports physics_imports;
