// What the world layer imports from the layers above it (global `world_imports`): reading and
// freeing the walk areas of its scenes. The top layer connects every slot at start-up; an unset
// slot is a fatal error naming it.
#pragma once

#include "engine3d/math3d.h"
#include "foundation/import.h"

class PathSpace;
class SceneSprite;

// The time of day in minutes and the day's first and last minute.
struct DayClock {
  float time = 0.0f;
  float day_start = 0.0f;
  float day_end = 1440.0f;
};

struct WorldImports {
  // The walk area in `file`, in the scene's own coordinates; nullptr when the file does not exist.
  // A damaged file is a fatal error naming it.
  Import<PathSpace*(const char*)> load_walk_area{"world.load_walk_area"};
  // Frees a walk area that load_walk_area returned.
  Import<void(PathSpace*)> free_walk_area{"world.free_walk_area"};

  // The time of day of the game calendar with the day's first and last minute.
  Import<DayClock()> day_clock{"world.day_clock"};
  // A camera-facing sprite of `size` world units showing `texture` at `point` (the moon); the scene
  // it is added to draws it. Null when it cannot be made.
  Import<SceneSprite*(const char*, const D3DVECTOR&, float)> create_sprite{"world.create_sprite"};
  Import<void(SceneSprite*, const D3DVECTOR&)> move_sprite{"world.move_sprite"};
  // Draws the lens flare toward the sun at screen point (x, y).
  Import<void(int32_t, int32_t, float)> draw_lens_flare{"world.draw_lens_flare"};
  // Where a unit stands and whether it rides; false for no unit or a deleted one.
  Import<bool(int32_t, D3DVECTOR&, bool&)> unit_place{"world.unit_place"};
  // The record number of the unit the player controls, 0 when none.
  Import<int32_t()> controlled_unit{"world.controlled_unit"};
  // The player controller's logic step and its in-play hot keys.
  Import<void()> player_update{"world.player_update"};
  Import<void()> player_hotkeys{"world.player_hotkeys"};

  template <class F>
  void each(F&& f) {
    f(load_walk_area), f(free_walk_area), f(day_clock), f(create_sprite), f(move_sprite), f(draw_lens_flare),
        f(unit_place), f(controlled_unit), f(player_update), f(player_hotkeys);
  }
};

extern WorldImports world_imports;
