// What the models layer imports from the layers above it (global `models_imports`): the water detail
// option, the rows of the texture-effect table, the particle effects of animation events and the
// reference-counted loading of the unit animation groups. The top layer
// connects every slot at start-up; an unset slot is a fatal error naming it. The game clock is the frame
// clock's.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/import.h"
#include "platform/d3d_types.h"

class Actor;
class AnimDef;
class Frame;
class SceneSector;

// One stage of a texture-effect variant row, as the mesh drawing reads it.
struct MeshEffectStage {
  int32_t frame_count = 0;  // flip-book frames; above 1 animates the stage
  float frame_time = 0.0f;  // ms per frame
  char base_name[33] = {};  // the frames are this name followed by 1, 2, ...
  uint8_t model_space = 0;  // 1: the stage's coordinates are projected in model space
  float u_scale = 1.0f, v_scale = 1.0f, u_offset = 0.0f, v_offset = 0.0f;
};

struct MeshEffectRow {
  int32_t stage_count = 0;  // 0..4
  MeshEffectStage stages[4];
};

struct ModelsImports {
  // The options' water detail (2: projected reflections).
  Import<int32_t()> water_detail{"models.water_detail"};
  // Row `variant` of texture effect `record` (1-based) into out; 0 when there is none.
  Import<int32_t(int32_t, int32_t, MeshEffectRow&)> texture_effect{"models.texture_effect"};
  // Starts the particle script `script` in the sector after `delay` ms, expiring `expiry` ms from now
  // (0 never), with the attachment mode `mode`, following the actor's frame (none: its own);
  // `looping` leaves its updates to the actor. Answers the effect's record number, 0 when the script
  // does not exist.
  Import<int32_t(const char* script, SceneSector* sector, uint32_t delay, uint32_t expiry, uint8_t mode,
                 Actor* actor, Frame* frame, int32_t looping)>
      effect_start{"models.effect_start"};
  // Updates the effect of that record when it still exists.
  Import<void(int32_t)> effect_update{"models.effect_update"};
  // Deletes the effect of that record when it still exists (detached first when it follows the actor).
  Import<void(int32_t, Actor*)> effect_delete{"models.effect_delete"};
  // Detaches and deletes every effect that follows the actor.
  Import<void(Actor*)> effect_delete_attached{"models.effect_delete_attached"};

  // The weapon trail that owns a trail actor (kind 39) follows each draw of it.
  Import<void(Actor*)> update_trail{"models.update_trail"};

  // Animation group n (1-based): acquire loads its animations at once, request starts a stepwise
  // load that load_step carries on (1 when nothing is pending), release gives the reference back;
  // each of the others answers the new reference count. first_animation is the animation of the
  // group's first record, whose bones pose the group's models (null while not loaded).
  Import<int32_t(int16_t)> group_acquire{"models.group_acquire"};
  Import<int32_t(int16_t)> group_request{"models.group_request"};
  Import<int32_t(int16_t)> group_load_step{"models.group_load_step"};
  Import<int32_t(int16_t)> group_release{"models.group_release"};
  Import<AnimDef*(int16_t)> group_first_animation{"models.group_first_animation"};

  // The unit that owns an actor of kind 11 follows the actor when it moves (to `at`).
  Import<void(void* unit, const D3DVECTOR& at)> unit_moved{"models.unit_moved"};
  // The map item that owns an actor of kind 1 or 10 re-links itself into the scene and sector of
  // the actor's new position.
  Import<void(void* item)> item_moved{"models.item_moved"};
  // The projectile that owns an actor of kinds 6 to 9 has its item follow the flight (to `at`).
  Import<void(void* projectile, const D3DVECTOR& at)> projectile_moved{"models.projectile_moved"};
  // The collision world lets go of the body of an actor being released.
  Import<void(int32_t)> remove_collision{"models.remove_collision"};

  template <class F>
  void each(F&& f) {
    f(unit_moved), f(item_moved), f(remove_collision), f(water_detail), f(texture_effect), f(effect_start),
        f(effect_update), f(effect_delete), f(effect_delete_attached), f(update_trail), f(group_acquire),
        f(group_request), f(group_load_step), f(group_release), f(group_first_animation);
    f(projectile_moved);
  }
};

extern ModelsImports models_imports;

// Drawing with strips; off in this program (strip data is kept but the triangle lists are drawn).
extern int32_t mesh_strips_enabled;
