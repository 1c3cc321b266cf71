// The sub-step clock of one mover tick: at most a kind's number of sub-steps, and a motion that runs
// out inside one shortens it (the rest of its length carries over to the next).
#pragma once

#include <cmath>
#include <cstdint>

#include "physics/collision_object.h"

// A start countdown with this value means the motion does not apply in this tick.
inline constexpr float NOT_THIS_TICK = -9999.9f;
// Below this a motion counts as over (and a body as still).
inline constexpr float RUNNING = 0.00015f;

// A motion applies in a sub-step while its countdown is at most 0.
inline bool applies(float countdown) {
  return countdown <= 0.0f && countdown > NOT_THIS_TICK;
}

struct SubSteps {
  float sub = 0.001f;  // seconds
  float count = 0.0f;
  float carried = 0.0f;

  // The most sub-steps per tick: arrows 2, the other projectiles 5, bodies on selector 0 20, else 1.
  static float limit(int32_t kind, int selector) {
    if (kind == CollisionObject::KIND_ARROW) return 2.0f;
    if (CollisionObject::is_projectile_kind(kind)) return 5.0f;
    return selector != 0 ? 1.0f : 20.0f;
  }
  SubSteps(float dt_ms, float most) {
    if (dt_ms > most) {
      sub = std::fmin(dt_ms * 0.001f / most, 1.0f);
      count = most;
    } else {
      count = dt_ms;
    }
  }
  // The length of the next sub-step before shortening.
  float begin() {
    float s = carried > 0.0f ? carried : sub;
    carried = 0.0f;
    if (count < 1.0f) s *= count;
    return s;
  }
  // Shortens the sub-step to end with a running motion.
  static void fit(float& s, const TimedMotion& m, bool running) {
    if (running && m.remaining < s * 1000.0f && m.remaining > RUNNING) s = m.remaining / 1000.0f;
  }
  // Ends a sub-step of `used` seconds that began as `full`; positive countdowns drop by one.
  void end(float full, float used, float countdowns[3]) {
    float drop = 1.0f;
    if (used < full) {
      carried = full;
      drop = used / full;
    }
    count -= drop;
    for (int i = 0; i < 3; ++i)
      if (countdowns[i] > 0.0f) countdowns[i] -= 1.0f;
  }
};
