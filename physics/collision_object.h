// The moving body that the collision world keeps for one actor, as far as the contact queries read
// and write it: its handle and kind, the actor it drives, the velocity at the start of the last step,
// the push motion, the half sizes taken from the actor's shape when it was added, and the contact
// flags. The collision world fills in the rest of the record.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Actor;

// One timed motion of a body: a target velocity (metres per second) applied for a duration.
struct TimedMotion {
  D3DVECTOR vector{0.0f, 0.0f, 0.0f};
  uint32_t start = 0;      // game-clock time at which it starts
  float remaining = 0.0f;  // milliseconds still to apply; at or below 0 the motion is over
  uint32_t end = 0;        // start + duration
  int16_t started = 0;     // 1 once applied in a sub-step

  bool is_idle() const { return remaining <= 0.0f && started == 0; }
};

// The dynamic state of a body (the part the contact queries use).
struct BodyState {
  D3DVECTOR velocity{0.0f, 0.0f, 0.0f};  // metres per second
  TimedMotion push;                      // a horizontal velocity forced on the body
};

class CollisionObject {
 public:
  // Body kinds the contact queries tell apart.
  enum : int32_t {
    KIND_ARROW = 2,
    KIND_THROWN = 3,
    KIND_EXPLOSIVE = 4,
    KIND_STONE = 5,
    KIND_CANNON_BALL = 18,
    KIND_HEAVY_ITEM = 20
  };
  // Arrows, thrown projectiles, explosives, stones and cannon balls.
  static bool is_projectile_kind(int32_t kind) {
    return (kind >= KIND_ARROW && kind <= KIND_STONE) || kind == KIND_CANNON_BALL;
  }

  // Starts the push motion: the velocity from `start` for `duration` ms. (Activating the body in the
  // collision world is the world's part.)
  void set_push_motion(const D3DVECTOR& velocity, uint32_t start, float duration);

  int32_t handle = 0;
  int32_t kind = 0;
  Actor* actor = nullptr;
  BodyState previous;
  BodyState current;
  D3DVECTOR extents{0.0f, 0.0f, 0.0f};  // half sizes from the actor's shape when the body was added
  int16_t contact = 0;                  // 1 when the last step was refused or the body touched another
  int32_t contact_handle = 0;           // handle of the body touched, 0 when none
};
