/*
 * Fills the collision world's callback slots with lambdas that capture nothing and reach the game
 * object through the actor's `owner` pointer. The actor's `kind` is checked before that pointer is
 * cast, and a mismatch answers false or does nothing. Look-ahead results live in the thrown item
 * itself: one slot copies them out, another stores them back.
 */
#include "flow/projectile_services.h"

#include <algorithm>

#include "data/item_res.h"
#include "items/item_array.h"
#include "items/throw_item.h"
#include "items/throw_parameters.h"
#include "models/actor.h"
#include "physics/physics_imports.h"
#include "physics/physis_sys.h"
#include "units/unit.h"

namespace {

// The thrown stones' parameter set: no projectile is made of that type.
constexpr int STONE_TYPE = 3;

ThrowItem* projectile_of(const Actor& actor) {
  // Must come before the cast, which checks nothing itself. A null owner passes through as null,
  // so the callers' single test covers both cases.
  if (actor.kind < Actor::KIND_PROJECTILE_FIRST || actor.kind > Actor::KIND_PROJECTILE_LAST) return nullptr;
  return static_cast<ThrowItem*>(actor.owner);
}

}  // namespace

void connect_projectile_services(PhysicsImports& p) {
  p.read_projectile = [](const Actor& actor, ProjectileLookAhead& out) {
    const ThrowItem* t = projectile_of(actor);
    if (!t) return false;
    out.type = t->kind;
    out.shooter = t->shooter;
    out.shooter_handle = t->shooter_collision;
    out.struck_unit = t->struck;
    out.window_start = t->window_start;
    out.window_end = t->window_end;
    out.predicted_hit_time = t->predicted_hit_time;
    out.predicted_item = t->predicted_item;
    return true;
  };
  p.write_projectile = [](const Actor& actor, const ProjectileLookAhead& in) {
    ThrowItem* t = projectile_of(actor);
    if (!t) return;
    // Only these four look-ahead fields go back; a changed type, shooter or struck unit in `in` is
    // dropped.
    t->window_start = in.window_start;
    t->window_end = in.window_end;
    t->predicted_hit_time = in.predicted_hit_time;
    t->predicted_item = in.predicted_item;
  };
  p.item_target = [](const Actor& actor, ProjectileTarget& out) {
    if (actor.kind != Actor::KIND_ITEM || !actor.owner) return false;
    const auto* item = static_cast<const Item*>(actor.owner);
    const ItemInfo* type = item_res[item->item_type];
    out.record = item->recno;
    out.type_code = item->type_code;
    out.class_code = item->class_code;
    // An item whose type has no row still counts as a target, with the flag false.
    out.skip_intersect = type && type->skip_intersect_with_item != 0;
    return true;
  };
  p.unit_spared = [](int32_t shooter, const Actor& actor) {
    if (actor.kind != Actor::KIND_UNIT || !actor.owner) return false;
    return static_cast<const Unit*>(actor.owner)->spared_by_shot(shooter);
  };
  p.projectile_hit_body = [](const Actor& actor, int32_t handle) {
    ThrowItem* t = projectile_of(actor);
    return t && t->on_hit_body(handle);
  };
  p.projectile_hit_item = [](const Actor& actor, int32_t item) {
    if (ThrowItem* t = projectile_of(actor)) t->on_hit_item(item);
  };
}

void set_projectile_look_ahead() {
  for (int type = 0; type < PROJECTILE_KINDS; ++type) {
    if (type == STONE_TYPE) continue;
    const ProjectileParams& p = projectile_params[type];
    // A negative flight time becomes 0 before the unsigned cast, which would turn -1 into
    // 4294967295.
    physis_sys.contacts.set_look_ahead(type, uint32_t(std::max(p.flight_time, 0)), p.launch_speed);
  }
}
