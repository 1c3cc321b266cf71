// What the 3D engine imports from the layers above it (global `engine_imports`). The top layer
// connects every slot at start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

class Camera;
class SceneActor;
struct ScatterParams;
struct GpuLight;
struct TextureEffect;

struct EngineImports {
  // The 2D renderer's start and stop inside the engine's order, after the camera.
  Import<void()> init_2d{"engine.init_2d"};
  Import<void()> deinit_2d{"engine.deinit_2d"};
  // The current scenario's number (scene and shadow rules of scenario 1).
  Import<int32_t()> scenario_number{"engine.scenario_number"};
  // The video options "shadows" (0..3) and water quality.
  Import<int32_t()> shadow_option{"engine.shadow_option"};
  Import<int32_t()> water_quality{"engine.water_quality"};
  // The light system's current scattering block; null keeps the shader cache's own block.
  Import<const ScatterParams*()> scatter_params{"engine.scatter_params"};
  // The scattering block of the time-of-day key named "Lightning", or null when there is none, and
  // whether a lightning strike is flashing or running.
  Import<const ScatterParams*()> lightning_scatter_params{"engine.lightning_scatter_params"};
  Import<bool()> strike_active{"engine.strike_active"};
  // The weather's lightning, the cloud layer (flag 1 before the sectors, 2 after) and the glow lights
  // drawn into a view.
  Import<void(Camera&)> draw_lightning{"engine.draw_lightning"};
  Import<bool()> clouds_enabled{"engine.clouds_enabled"};
  Import<void(Camera&, int)> draw_clouds{"engine.draw_clouds"};
  Import<void(Camera&)> draw_glowing_lights{"engine.draw_glowing_lights"};
  // The world's directional light for the vertex shaders, or null.
  Import<const GpuLight*()> world_light{"engine.world_light"};
  // The player's control mode (4 is the command mode) and whether a cut-scene runs.
  Import<int32_t()> control_mode{"engine.control_mode"};
  Import<bool()> cut_scene_active{"engine.cut_scene_active"};
  // The actor is a body of the unit the player controls, or of the unit carrying it (its shadow is
  // the player's).
  Import<bool(const SceneActor*)> player_actor{"engine.player_actor"};
  // How far above the view target the actor's shadow is still drawn: 300 over open ground, 0 over a
  // built floor, 100 when its collision object stands on no walk-area polygon (or it has none).
  Import<float(const SceneActor*)> shadow_height_limit{"engine.shadow_height_limit"};
  // Record n (1-based) of the texture-effect table, or null when there is none.
  Import<const TextureEffect*(int32_t)> texture_effect{"engine.texture_effect"};
  // The game clock at which item n's state began (the current action of its model); false when the
  // item does not exist or has none.
  Import<bool(int32_t, uint32_t&)> item_state_start{"engine.item_state_start"};
  // Pauses (0) or resumes (any other value) the dialog boxes' voices.
  Import<void(int)> pause_dialog_voices{"engine.pause_dialog_voices"};

  template <class F>
  void each(F&& f) {
    f(init_2d), f(deinit_2d), f(scenario_number), f(shadow_option), f(water_quality), f(scatter_params),
        f(lightning_scatter_params), f(strike_active), f(draw_lightning), f(clouds_enabled), f(draw_clouds),
        f(draw_glowing_lights), f(world_light), f(control_mode), f(cut_scene_active), f(player_actor),
        f(shadow_height_limit), f(texture_effect), f(item_state_start), f(pause_dialog_voices);
  }
};

extern EngineImports engine_imports;
