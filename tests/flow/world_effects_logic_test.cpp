// The logic pass steps the living world's effects while a battle runs: the light modifiers flicker
// their lights and the glow lights fade; without a battle they stand still.
#include <gtest/gtest.h>

#include "engine3d/camera.h"
#include "engine3d/light.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "world/glowing_light_array.h"
#include "world/modify_light_array.h"

namespace {

// The same effects go through one idle and one running round, so the only difference between the
// rounds is the battle state. The expected flag says whether the lamp and the glow light must
// move.
TEST(WorldEffectsLogicTest, ARunningBattleStepsModifiersAndGlowLights) {
  wire_services();
  main_camera.init();
  modify_light_array.init();
  glowing_light_array.init();
  Light lamp;
  lamp.attenuation[1] = 1.0f;
  LightModifier* m = modify_light_array[modify_light_array.add()];
  m->set_mode(LightModifier::OSCILLATION);
  m->set_range(1.0f, 2.0f, 10.0f);
  m->add_light(&lamp);
  const int glow = glowing_light_array.add(1, 0, 0, 0, 0, 0, 0, 10, "glow2dlight");
  const AppState state = sys.current_state;
  const int32_t battle_state = battle.state;
  const struct {
    int32_t battle;
    bool steps;
  } cases[] = {{Battle::STATE_IDLE, false}, {Battle::STATE_RUNNING, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.battle);
    sys.current_state = AppState::playing;
    battle.state = c.battle;
    // Taken anew each round: the comparison is with the value just before this pass, not with the
    // 1.0 set at the start.
    const float before = lamp.attenuation[1];
    // The clock has to move before the pass. An idle glow light then shows a last_update behind
    // game_ms, and a stepped one has caught up with it.
    frame_clock.game_ms += 50;
    frame_clock.game_elapsed_ms = 50;
    sys.logic();
    EXPECT_EQ(lamp.attenuation[1] != before, c.steps);
    EXPECT_EQ(glowing_light_array[glow]->last_update == frame_clock.game_ms, c.steps);
  }
  // The clock aside, the globals are put back for the tests that follow. The modifier holds the
  // address of the local lamp, so the arrays are emptied before the lamp goes out of scope.
  battle.state = battle_state;
  sys.current_state = state;
  glowing_light_array.deinit();
  modify_light_array.deinit();
  main_camera.deinit();
}

}  // namespace
