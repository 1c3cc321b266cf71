// A projectile in flight (a record of `throw_item_array`): what flies (its item), the body that
// carries the flight, its shooter, what it struck, and the look-ahead the collision world keeps in it.
// Until its subsystem fills it in, a hit only records what was struck and ends the projectile; the
// triggers, sounds and effects of a hit are not made.
#pragma once

#include <cstdint>

class ThrowItem {
 public:
  // The projectile struck a body (its collision handle): an item's body counts as a hit on that item.
  // Answers true: the mover stops the projectile.
  bool on_hit_body(int32_t handle);
  // The projectile struck an item (its record number); nothing when the item is gone.
  void on_hit_item(int32_t item_recno);
  void kill() { dead = 1; }

  uint32_t recno = 0;
  int32_t collision = 0;  // handle of its body
  int32_t item = 0;       // record number of the item that flies, 0 once removed
  int32_t kind = 0;       // 0..5: "ARW_", "PROJ_", "EXPL_", "STM_", "STC_", "CAN_"
  int16_t dead = 0;       // removed at the next pass
  int32_t struck = 0;     // record number of the unit or item struck, 0 none
  int32_t shooter = 0;    // record number of the shooting unit
  int32_t shooter_collision = 0;
  // The look-ahead of the collision world's item cast (game ms and an item record number).
  uint32_t window_start = 0;
  uint32_t window_end = 0;
  uint32_t predicted_hit_time = 0;
  int32_t predicted_item = 0;
};
