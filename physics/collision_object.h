// The moving body that the collision world keeps for one actor (a unit, an item with a body, a thrown
// projectile), and the handle table that holds the bodies. Body state is kept in metres: 46.1 world
// units to the metre, Z up; times are game-clock milliseconds.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/record_array.h"

class Actor;
class PathSpace;
class PhysisSys;

inline constexpr float UNITS_PER_METRE = 46.1f;
inline constexpr float METRES_PER_UNIT = 0.021691974f;

// One timed motion of a body: a force (impulse) or a target velocity (push and walk) applied for a
// duration.
struct TimedMotion {
  D3DVECTOR vector{0.0f, 0.0f, 0.0f};
  uint32_t start = 0;      // game-clock time at which it starts
  float remaining = 0.0f;  // milliseconds still to apply; at or below 0 the motion is over
  uint32_t end = 0;        // start + duration
  int16_t started = 0;     // 1 once applied in a sub-step

  bool is_idle() const { return remaining <= 0.0f && started == 0; }
  void set(const D3DVECTOR& v, uint32_t at, uint32_t duration) {
    vector = v;
    start = at;
    remaining = float(duration);
    end = at + duration;
    started = 0;
  }
  void clear() { *this = TimedMotion{}; }
};

// The dynamic state of a body; copied as a whole.
struct BodyState {
  D3DVECTOR velocity{0.0f, 0.0f, 0.0f};  // metres per second
  D3DVECTOR angular_velocity{0.0f, 0.0f, 0.0f};
  float angles[3] = {};  // heading, pitch, roll
  float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  D3DVECTOR position{0.0f, 0.0f, 0.0f};  // metres
  int32_t grid_position[3] = {};         // world units, truncated toward zero
  int32_t polygon = 0;                   // walk-area polygon under the body, 0 none
  PathSpace* path_space = nullptr;       // the path space holding `polygon`
  int16_t resting = 1;
  float floor_height = 0.0f;  // world units
  TimedMotion impulse;        // a force applied for a duration (knock-backs, jumps, throws)
  TimedMotion push;           // a horizontal velocity forced on the body
  TimedMotion walk;           // a horizontal target velocity (walking and running)
};

class CollisionObject {
 public:
  enum : int32_t {
    KIND_ARROW = 2,
    KIND_THROWN = 3,
    KIND_EXPLOSIVE = 4,
    KIND_STONE = 5,
    KIND_LEFT_BEHIND = 6,
    KIND_CARRIED = 7,
    KIND_CANNON_BALL = 18,
    KIND_HEAVY_ITEM = 20
  };
  // Arrows, thrown projectiles, explosives, stones and cannon balls.
  static bool is_projectile_kind(int32_t kind) {
    return (kind >= KIND_ARROW && kind <= KIND_STONE) || kind == KIND_CANNON_BALL;
  }
  // Bodies that keep a clearance from walls (probe radius the larger horizontal half size).
  static bool keeps_clearance(int32_t kind) {
    return kind == 9 || kind == 10 || kind == 11 || kind == 14 || kind == 15 || kind == 17;
  }
  // Kinds that accept a higher floor polygon only when it faces upward.
  static bool strict_floor(int32_t kind) {
    return keeps_clearance(kind) || kind == 13 || kind == 16 || kind == 19;
  }
  static bool never_pushed(int32_t kind) {
    return kind == 6 || kind == 7 || kind == 11 || kind == 15 || kind == 16 || kind == 17 || kind == 19;
  }

  // Fills the record for an actor; with `active` set the body is put on the floor under it.
  void init(PhysisSys& world, Actor* body_actor, float body_mass, const D3DVECTOR& half_sizes,
            int32_t body_kind, int active);
  static void reset_state(BodyState& state);
  void sync_from_actor();
  // Writes the step's result (position, angles) back to the actor; a unit's body carries the units
  // it carries along.
  void apply_to_actor();
  D3DVECTOR position_in_world() const { return current.position * UNITS_PER_METRE; }

  // Starts the impulse and clears the walk motion.
  void set_motion(const D3DVECTOR& force, uint32_t start, uint32_t duration);
  // Starts the walk motion and clears the impulse.
  void set_unit_motion(const D3DVECTOR& velocity, uint32_t start, uint32_t duration);
  // Starts the push motion and activates the body in the collision world.
  void set_push_motion(const D3DVECTOR& velocity, uint32_t start, float duration);
  void set_steering(int16_t mode, float speed_limit, float accel) {
    steering = mode;
    max_speed = speed_limit;
    acceleration = accel;
  }
  // Which of a walkable block's two path spaces the body uses: 0 for kind 0, else 1.
  int16_t path_selector() const { return kind == 0 ? 0 : 1; }
  // The clearance the floor queries keep around the body, world units.
  float probe_radius() const;

  int32_t handle = 0;
  int32_t kind = 0;
  Actor* actor = nullptr;
  BodyState previous;
  BodyState current;
  int16_t idle_steps = 0;
  float mass = 0.0f;
  D3DVECTOR extents{0.0f, 0.0f, 0.0f};  // half sizes from the actor's shape
  int16_t material = 0;                 // 1 or 2: ground friction
  int16_t contact = 0;                  // 1 when the last step was refused or the body touched another
  int32_t contact_handle = 0;           // handle of the body touched, 0 when none
  int32_t pushed = 0;                   // 1 while a push is applied this step
  int16_t steering = 0;
  float max_speed = 0.0f;
  float acceleration = 0.0f;
  int16_t refind_floor = 0;  // the floor polygon must be looked up again
  int32_t active_slot = 0;   // record number in the world's active list, 0 inactive
  // A unit's body falls with the gravity level of its action, set with its velocity; a body
  // without one falls with the world's gravity.
  int16_t gravity_set = 0;
  float gravity_level = 0.0f;

  static constexpr float RIDER_AHEAD = 30.0f, CART_RIDER_BEHIND = 80.0f;  // world units

 private:
  void carry_units();
};

// The bodies by handle: a handle is the 1-based slot number; a freed slot is reused by the next
// creation (the last freed first). Destroying a handle that is 0, past the end or already free is
// fatal ("CollisionObjectTable[]").
class CollisionObjectTable {
 public:
  CollisionObjectTable() : slots_("CollisionObjectTable") {}
  int32_t create(PhysisSys& world, Actor* actor, float mass, const D3DVECTOR& extents, int32_t kind,
                 int active);
  void destroy(int32_t handle) { slots_.del(handle); }
  CollisionObject* get(int32_t handle) const { return slots_[handle]; }
  bool is_free(int32_t handle) const { return slots_.is_free(handle); }
  // Number of slots (the highest handle).
  int32_t count() const { return slots_.size(); }
  void clear() { slots_.clear(); }
  // The bodies in handle order, as {handle, body}.
  auto begin() const { return slots_.begin(); }
  auto end() const { return slots_.end(); }

 private:
  RecordArray<CollisionObject> slots_;
};
