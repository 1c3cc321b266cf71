// Services of higher subsystems that the scene, its sectors, projectors and cameras call. The
// subsystems that own them set these hooks at start-up; a hook left null answers as documented, so
// the 3D core draws without that service (no weather, no glow lights, game clock 0, ...).
#pragma once

#include <cstdint>

struct ScatterParams;
class Camera;
class SceneActor;

struct SceneServices {
  // Game flow.
  uint32_t (*game_clock)() = nullptr;      // game time in ms; 0 when unset
  int32_t (*frame_number)() = nullptr;     // the game's frame counter; 0 when unset
  int32_t (*scenario_number)() = nullptr;  // the current scenario's number; 0 when unset
  int32_t (*shadow_option)() = nullptr;    // the video option "shadows" (0..3); 0 when unset
  int32_t (*water_quality)() = nullptr;    // the options record's water quality; 0 when unset

  // World: the light system, weather, clouds and glow lights.
  // The light system's current scattering block; null keeps the shader cache's own block.
  const ScatterParams* (*scatter_params)() = nullptr;
  // The scattering block of the time-of-day key named "Lightning", or null when there is none.
  const ScatterParams* (*lightning_scatter_params)() = nullptr;
  bool (*lightning_strike_active)() = nullptr;  // a strike is flashing or running
  void (*draw_lightning)(Camera& camera) = nullptr;
  void (*draw_glowing_lights)(Camera& camera) = nullptr;
  bool (*clouds_enabled)() = nullptr;
  void (*draw_clouds)(Camera& camera, int flag) = nullptr;

  // Collision: the second word of the ground cell under a collision object; false when the handle
  // has no object or the object no ground cell.
  bool (*ground_cell_word)(int32_t collision, int32_t* word) = nullptr;

  // Player control and units.
  int32_t (*control_mode)() = nullptr;   // 4 is the command mode; 0 when unset
  bool (*cut_scene_active)() = nullptr;  // false when unset
  // The actor is a unit actor whose unit is the controlled one or names it in its link word.
  bool (*is_player_unit_actor)(const SceneActor& actor) = nullptr;

  // Items: the start time (ms) of the state record of item n; false when the item is deleted or
  // has no state record.
  bool (*item_state_start)(int32_t item, uint32_t* start) = nullptr;
  // The first stage below the stage count of variant `group` of texture effect `effect` whose
  // texture slot is set; -1 when there is none.
  int32_t (*texture_effect_stage)(int32_t effect, int32_t group) = nullptr;

  // Answers of the hooks above with their defaults.
  uint32_t get_game_clock() const { return game_clock ? game_clock() : 0; }
  int32_t get_frame_number() const { return frame_number ? frame_number() : 0; }
  int32_t get_scenario_number() const { return scenario_number ? scenario_number() : 0; }
  int32_t get_shadow_option() const { return shadow_option ? shadow_option() : 0; }
  int32_t get_water_quality() const { return water_quality ? water_quality() : 0; }
  int32_t get_control_mode() const { return control_mode ? control_mode() : 0; }
  bool is_cut_scene_active() const { return cut_scene_active && cut_scene_active(); }
  bool is_strike_active() const { return lightning_strike_active && lightning_strike_active(); }
};

extern SceneServices scene_services;
