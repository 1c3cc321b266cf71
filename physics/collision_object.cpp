/*
 * Keeps a body's state in step with its actor, converting between the actor's world units and the
 * body's metres. init reads the pose and, for an active body, looks up the floor beneath it. After
 * a step, apply_to_actor writes back only what differs between previous and current, then takes
 * carried riders along. The motion setters fill timed slots in current: walk and impulse displace
 * each other, while push runs beside either. create must store the handle before the body is used,
 * because later calls compare it with the table.
 */
#include "physics/collision_object.h"

#include <cmath>
#include <memory>

#include "models/actor.h"
#include "physics/physics_imports.h"
#include "physics/physis_sys.h"

void CollisionObject::reset_state(BodyState& state) {
  state = BodyState{};
}

void CollisionObject::sync_from_actor() {
  if (!actor) return;
  D3DVECTOR p;
  actor->get_position(p);
  current.position = p * METRES_PER_UNIT;
  actor->get_angles(current.angles[0], current.angles[1], current.angles[2]);
}

float CollisionObject::probe_radius() const {
  const float half = std::fmax(extents.x, extents.y);
  if (keeps_clearance(kind)) return half;
  // With half sizes 30 and 45, half is 45: clearance-keeping kinds get 45, these two kinds get 15
  // and the rest get 0.
  if (kind == KIND_LEFT_BEHIND || kind == KIND_CARRIED) return half / 3.0f;
  return 0.0f;
}

void CollisionObject::init(PhysisSys& world, Actor* body_actor, float body_mass, const D3DVECTOR& half_sizes,
                           int32_t body_kind, int active) {
  actor = body_actor;
  mass = body_mass;
  extents = half_sizes;
  kind = body_kind;
  contact = 0;
  refind_floor = 0;
  active_slot = 0;
  steering = 0;
  idle_steps = 0;
  gravity_set = 0;
  gravity_level = 0.0f;
  reset_state(previous);
  reset_state(current);
  sync_from_actor();
  if (active) {
    // A projectile starts where it is (its shooter's floor is the items' part).
    const float start_height = current.position.z;
    // The floor query works in world units, so the position is scaled back from metres. With no
    // blocks in the world it is skipped and the reset floor values stay.
    if (world.block_count > 0) {
      D3DVECTOR normal;
      float height = current.floor_height;
      world.ground_at(normal, height, current.path_space, current.polygon, path_selector(),
                      current.position.x * UNITS_PER_METRE, current.position.y * UNITS_PER_METRE,
                      start_height * UNITS_PER_METRE, probe_radius(), kind);
      current.floor_height = height;
    }
    // reset_state leaves resting at 1, so these kinds need it cleared to start out in motion.
    if (kind == KIND_THROWN || kind == KIND_EXPLOSIVE || kind == KIND_STONE || kind == KIND_CANNON_BALL)
      current.resting = 0;
  }
  // Equal states mean that apply_to_actor writes nothing until something changes current.
  previous = current;
}

void CollisionObject::apply_to_actor() {
  if (!actor) return;
  if (current.position != previous.position) actor->set_position(current.position * UNITS_PER_METRE);
  // Moving the actor can take the body away.
  if (handle == 0 || physis_sys.get(handle) != this) return;
  if (current.angles[0] != previous.angles[0] || current.angles[1] != previous.angles[1] ||
      current.angles[2] != previous.angles[2])
    actor->set_angles(current.angles[0], current.angles[1], current.angles[2]);
  if (actor->kind == Actor::KIND_UNIT) carry_units();
}

void CollisionObject::carry_units() {
  CarriedActors carried;
  physics_imports.carried_actors(*actor, carried);
  if (!carried.ahead && !carried.behind) return;
  D3DMATRIX w;
  actor->get_world_matrix(w);
  const D3DVECTOR at{w.m[3][0], w.m[3][1], w.m[3][2]};
  const D3DVECTOR axis{w.m[0][0], w.m[0][1], 0.0f};
  // The rider sits 30 ahead of the body's origin, a cart's rider 80 behind it; each stands on this
  // body's floor.
  auto carry = [&](Actor* unit, float along) {
    if (!unit) return;
    physis_sys.try_move(*unit, at + axis * along);
    // The rider's body is looked up after the move, so one that no longer has a body is skipped.
    if (CollisionObject* body = physis_sys.get(unit->collision)) {
      body->current.floor_height = current.floor_height;
      body->current.polygon = current.polygon;
      body->current.path_space = current.path_space;
    }
  };
  carry(carried.ahead, RIDER_AHEAD);
  carry(carried.behind, -CART_RIDER_BEHIND);
}

void CollisionObject::set_motion(const D3DVECTOR& force, uint32_t start, uint32_t duration) {
  current.impulse.set(force, start, duration);
  current.walk.clear();
}

void CollisionObject::set_unit_motion(const D3DVECTOR& velocity, uint32_t start, uint32_t duration) {
  current.walk.set(velocity, start, duration);
  current.impulse.clear();
}

void CollisionObject::set_push_motion(const D3DVECTOR& velocity, uint32_t start, float duration) {
  TimedMotion& push = current.push;
  push.vector = velocity;
  push.start = start;
  push.remaining = duration;
  // The end time drops the fraction that remaining keeps: start 1000 and duration 33.5 give end
  // 1033 and remaining 33.5.
  push.end = start + uint32_t(duration);
  push.started = 0;
  if (physis_sys.get(handle) == this) physis_sys.set_active(handle, 1);
}

// ---- handle table --------------------------------------------------------------------------------

int32_t CollisionObjectTable::create(PhysisSys& world, Actor* actor, float mass, const D3DVECTOR& extents,
                                     int32_t kind, int active) {
  const int32_t handle = slots_.add(std::make_unique<CollisionObject>());
  CollisionObject* o = slots_[handle];
  // apply_to_actor stops after the position while handle is 0, and set_push_motion activates only
  // a body found under its own handle.
  o->handle = handle;
  o->init(world, actor, mass, extents, kind, active);
  return handle;
}
