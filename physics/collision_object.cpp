#include "physics/collision_object.h"

void CollisionObject::set_push_motion(const D3DVECTOR& velocity, uint32_t start, float duration) {
  TimedMotion& push = current.push;
  push.vector = velocity;
  push.start = start;
  push.remaining = duration;
  push.end = start + uint32_t(duration);
  push.started = 0;
}
