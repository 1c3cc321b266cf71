// The thrown projectiles of the scenario (global `throw_item_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and a shot
// launches nothing (said once in the debug trace).
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class ThrowItemArray {
 public:
  void init() {}
  void deinit() {}
  // A projectile of the kind shot by the unit; answers its record number, 0 while none flies.
  int32_t add(int32_t unit, int32_t kind);
  // The flight of a launched projectile toward the point, from the unit's hand item.
  void retarget(int32_t projectile, int32_t unit, int32_t hand_item, const D3DVECTOR& target,
                const D3DVECTOR& offset);
  // Sends off the projectiles added this frame.
  void launch_pending() {}
};

extern ThrowItemArray throw_item_array;
