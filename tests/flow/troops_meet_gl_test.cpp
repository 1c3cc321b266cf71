// Two troops meet on the valley road, each under its own AI: the village's guards with their captain
// and the keep's garrison, set down a few hundred apart where the road passes the village. A soldier
// plays an attack record facing his enemy, whose hit points fall. The frames are written as PNG
// beside the test output.
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "game/game_date.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "tests/support/troops_on_road.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class TroopsMeetGlTest : public ProgramRun {
 protected:
  TroopsMeetGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~TroopsMeetGlTest() override {
    battle.end(0);
    game_info.time_of_day = 0.0f;
  }
};

TEST_F(TroopsMeetGlTest, ASoldierStrikesHisEnemyFacingHimAndTheEnemysHitPointsFall) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  TroopsOnRoad troops;
  ASSERT_TRUE(troops.find());
  auto& sides = troops.sides;
  ASSERT_TRUE(frames_until([&] { return sides[0][0]->actor != nullptr; }, 300));
  troops.set_down(escort);
  const D3DVECTOR road = troops.road;

  // The free camera looks at the road from the south, a little above.
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  CameraView view = main_camera.current_view();
  view.target = road + D3DVECTOR{0.0f, 0.0f, 90.0f};
  view.heading = float(std::numbers::pi / 2);
  view.pitch = 0.35f;
  view.distance = 1100.0f;
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  frames(3);
  const std::vector<uint32_t> meeting = read_front(render_device.device);

  // Within 20 s of game time a soldier swings at an enemy in front of him, and the enemy's hit points
  // fall.
  int32_t hp_before[2][4] = {};
  for (int side = 0; side < 2; ++side)
    for (size_t i = 0; i < sides[side].size(); ++i) hp_before[side][i] = sides[side][i]->hit_point;
  Unit* striker = nullptr;
  Unit* struck = nullptr;
  std::vector<uint32_t> swing;
  const bool swung = frames_until(
      [&] {
        for (auto& side : sides)
          for (Unit* u : side) {
            if (u->action != act::ATTACK || u->is_dead()) continue;
            Unit* enemy = unit_array[u->target_recno];
            if (!enemy || !u->is_hostile_to(int16_t(enemy->recno))) continue;
            // Facing him: the enemy within 45 degrees either side of his heading.
            if (std::fabs(u->bearing_to_unit(enemy->recno)) > 45.0f) continue;
            striker = u, struck = enemy;
            return true;
          }
        return false;
      },
      int(20000 / FRAME_MS));
  ASSERT_TRUE(swung) << "nobody struck within 20 s";
  SCOPED_TRACE(std::string(striker->name) + " at " + struck->name);
  int32_t was = 0;
  for (int side = 0; side < 2; ++side)
    for (size_t i = 0; i < sides[side].size(); ++i)
      if (sides[side][i] == struck) was = hp_before[side][i];
  ASSERT_GT(was, 0) << "he strikes a soldier of the other troop";
  const int32_t struck_recno = struck->recno;
  frames(4);
  swing = read_front(render_device.device);
  // Within 10 s his hit points fall; a blow may be guarded, so a soldier of either troop struck facing
  // his attacker meanwhile counts too. Looked up each frame by number: a fallen unit may go.
  std::vector<int32_t> soldiers;
  for (auto& side : sides)
    for (const Unit* u : side) soldiers.push_back(u->recno);
  std::map<int32_t, int32_t> struck_hp{{struck_recno, was}};
  EXPECT_TRUE(frames_until(
      [&] {
        for (const int32_t r : soldiers) {
          const Unit* u = unit_array[r];
          if (!u || u->action != act::ATTACK || u->is_dead()) continue;
          const Unit* enemy = unit_array[u->target_recno];
          if (!enemy || !u->is_hostile_to(int16_t(enemy->recno))) continue;
          if (std::fabs(u->bearing_to_unit(enemy->recno)) > 45.0f) continue;
          struck_hp.emplace(enemy->recno, enemy->hit_point);
        }
        for (const auto& [r, hp] : struck_hp) {
          const Unit* s = unit_array[r];
          if (!s || s->hit_point < hp) return true;
        }
        return false;
      },
      int(10000 / FRAME_MS)));
  frames(10);
  const std::vector<uint32_t> after = read_front(render_device.device);
  save_test_frame("troops_meet",
                  contact_sheet({meeting.data(), swing.data(), after.data()}, SCREEN_W, SCREEN_H, 2, 3));
}

}  // namespace
