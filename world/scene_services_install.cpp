/*
 * Points the 3D core's service hooks at small functions that read the game's globals when called,
 * so a later change of an option shows without installing again.
 */
#include "world/scene_services_install.h"

#include "engine3d/scene_services.h"
#include "game/config.h"
#include "game/sys.h"
#include "world/light_system.h"

namespace {

// Looks the key up by name on each call; the result points into the light system's own key, or is
// null without one.
const ScatterParams* lightning_block() {
  LightSystem::Key* k = light_system.key(light_system.find_key("Lightning"));
  return k ? &k->scatter : nullptr;
}

}  // namespace

// Running it again just assigns the same hooks.
void install_scene_services() {
  scene_services.game_clock = [] { return sys.game_clock; };
  scene_services.frame_number = [] { return static_cast<int32_t>(sys.display_frames); };
  scene_services.shadow_option = [] { return static_cast<int32_t>(config.shadow_detail); };
  scene_services.water_quality = [] { return static_cast<int32_t>(config.water_detail); };
  scene_services.scatter_params = []() -> const ScatterParams* { return &light_system.scatter_params(); };
  scene_services.lightning_scatter_params = lightning_block;
}
