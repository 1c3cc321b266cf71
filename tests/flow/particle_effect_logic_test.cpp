// The playing state's logic pass runs the animation particle effects; other states leave them be.
#include <gtest/gtest.h>

#include "engine3d/camera.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "units/animation_particle_effect_array.h"

namespace {

TEST(ParticleEffectLogicTest, OnlyThePlayingStateUpdatesTheEffects) {
  wire_services();
  main_camera.init();
  // Copied after wire_services, so the wired services are what the end of the test puts back.
  // Until then the texture lookup answers null and the script compiles without a real texture.
  const ParticleServices saved = particle_services;
  particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
  ParticleEmitter script;
  script.create();
  ASSERT_TRUE(
      script.compile("ParticleSystem \"dots\" 1.00 { EventSequence \"_dots_\" { Texture = \"_dot_\"\n"
                     "LifeTime = 1 EmitRate = 50 NumParticles = 20 } }"))
      << particle_compile_message;
  frame_clock.game_ms = 8000;
  frame_clock.game_elapsed_ms = 40;
  const float zero[3] = {0, 0, 0};
  const int32_t n = animation_particle_effect_array.add(nullptr, &script, zero, zero, 1, 0.0f, 0, 0);
  const AppState before = sys.current_state;

  const struct {
    AppState state;
    bool updated;
  } cases[] = {{AppState::none, false}, {AppState::test_world, false}, {AppState::playing, true}};
  // One effect serves all three cases and nothing here resets its last_update between them. The
  // playing case therefore has to stay last: once it has run, the field is nonzero and a later
  // case expecting false would fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(state_number(c.state));
    // Assigned directly; the state found before the loop is put back after it.
    sys.current_state = c.state;
    sys.logic();
    EXPECT_EQ(animation_particle_effect_array[n]->last_update != 0, c.updated);
  }
  sys.current_state = before;
  animation_particle_effect_array.clear();
  particle_services = saved;
  main_camera.deinit();
}

}  // namespace
