// The village at night on the OpenGL backend: the sample scenario entered and played frame by frame,
// the free camera over the torch beside the houses. The torch burns with its fire, shines through its
// glow and lights what stands around it with a flickering point light that fades with distance. The
// frames are written as PNG beside the test output; the lit one matches the reference beside this test.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/free_camera_view.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "units/animation_particle_effect_array.h"
#include "world/camera_manager.h"
#include "world/glowing_light_array.h"
#include "world/light_system.h"
#include "world/modify_light_array.h"

namespace {

constexpr int VIEW_W = 1024, VIEW_H = 768;

class VillageNightGlTest : public ProgramRun {
 protected:
  VillageNightGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~VillageNightGlTest() override {
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  static void look_down_at(const D3DVECTOR& at, float distance) { free_camera_look_at(at, distance, 0.9f); }
  static int brightness(uint32_t c) { return int((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)); }
};

TEST_F(VillageNightGlTest, TheTorchBurnsGlowsAndLightsItsSurroundingsWithAFlicker) {
  ASSERT_NO_FATAL_FAILURE(start());
  profile_array.init(0);
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  frame();
  game_info.time_of_day = 60.0f;
  light_system.apply_time(DayClock{60.0f, 0.0f, 1440.0f});

  Item* const torch = item_array[item_array.find_by_code("TORCH")];
  ASSERT_NE(torch, nullptr);
  const D3DVECTOR at = torch->position;
  look_down_at(D3DVECTOR{at.x, at.y, at.z + 40.0f}, 700.0f);
  ASSERT_TRUE(frames_until([&] { return torch->active != 0; }, 300));
  frames(3);
  EXPECT_EQ(light_system.current.name_text(), "Night");

  // Its light: a point light at the flame that reaches 600 units, fading with distance, whose
  // modifier flickers it about its own linear attenuation.
  LightModifier* const modifier = modify_light_array[torch->light_number];
  ASSERT_NE(modifier, nullptr);
  EXPECT_EQ(modifier->mode, LightModifier::RANDOM_ATTENUATION);
  Light* const light = modifier->light(1);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->type, Light::POINT);
  EXPECT_FLOAT_EQ(light->range, 600.0f);
  EXPECT_GT(light->attenuation[1], 0.0f);
  std::set<float> attenuations;
  for (int i = 0; i < 30; ++i) {
    frame();
    attenuations.insert(light->attenuation[1]);
    EXPECT_GE(light->attenuation[1], modifier->lower_limit);
    EXPECT_LE(light->attenuation[1], modifier->upper_limit);
  }
  EXPECT_GT(attenuations.size(), 5u) << "the light flickers";
  EXPECT_GT(modifier->lower_limit, 0.0f) << "never towards no falloff";

  // Its glow and its fire.
  ASSERT_FALSE(glowing_light_array.is_free(torch->glow_number));
  EXPECT_GT(glowing_light_array[torch->glow_number]->alpha, 0.0f) << "the glow is seen";
  ASSERT_NE(torch->emitter_effects[0], 0);
  const AnimationParticleEffect* fire = animation_particle_effect_array[torch->emitter_effects[0]];
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->attached_actor, torch->actor);

  const PngImage lit = front();
  save_test_frame("village_night_torch", lit);
  expect_matches_reference(half_size(lit), source_dir() / "tests/flow/fixtures/village_night_torch.png", 50,
                           3.0);

  // The same view with the torch's light switched off: what stands near it darkens.
  light->on = 0;
  light->invalidate();
  frames(2);
  const PngImage dark = front();
  int brighter = 0;
  for (size_t i = 0; i < lit.pixels.size(); ++i)
    brighter += brightness(lit.pixels[i]) > brightness(dark.pixels[i]) + 30;
  EXPECT_GT(brighter, 2000) << "pixels the torch's light brightens";
  save_test_frame("village_night_torch_off",
                  contact_sheet({lit.pixels.data(), dark.pixels.data()}, VIEW_W, VIEW_H, 2, 2));
}

}  // namespace
