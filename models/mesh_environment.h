// What the mesh code reads of higher subsystems, through functions they install at start-up: the
// game clock, the water detail option, the rows of the texture-effect table and the main scene's
// main light. Until installed they answer 0 (no effect, no light, no reflections).
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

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

// The main light of the main scene: type 1 directional (heading, pitch), 3 point (position).
struct MeshLight {
  int32_t type = 0;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;
  float pitch = 0.0f;
};

struct MeshEnvironment {
  // Game-clock milliseconds.
  uint32_t (*game_time_ms)() = nullptr;
  // The options' water detail (2: projected reflections).
  int32_t (*water_detail)() = nullptr;
  // Row `variant` of texture effect `record` (1-based) into out; 0 when there is none.
  int32_t (*texture_effect)(int32_t record, int32_t variant, MeshEffectRow& out) = nullptr;
  // The main light into out; 0 when there is none.
  int32_t (*main_light)(MeshLight& out) = nullptr;

  uint32_t now_ms() const { return game_time_ms ? game_time_ms() : 0; }
  int32_t water() const { return water_detail ? water_detail() : 0; }
};

extern MeshEnvironment mesh_environment;

// Drawing with strips; off in this program (strip data is kept but the triangle lists are drawn).
extern int32_t mesh_strips_enabled;
