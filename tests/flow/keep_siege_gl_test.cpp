// The keep under siege on the OpenGL backend: the sample scenario entered over a copy of the sample
// data and played frame by frame through the main loop. Keg blasts batter the gate down through its
// stages until it falls and goes, and the battered tower burns. The frames are written as PNG beside
// the test output.
#include <cmath>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "game/trigger_system.h"
#include "items/gate.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/wall.h"
#include "platform/gpu/gpu.h"
#include "tests/support/free_camera_view.h"
#include "tests/support/program_run.h"
#include "world/camera_manager.h"
#include "world/world_imports.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class KeepSiegeGlTest : public ProgramRun {
 protected:
  KeepSiegeGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~KeepSiegeGlTest() override {
    world_imports.player_update = update_;
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  void start_keep() {
    ProgramRun::start();
    profile_array.init(0);
    game_info.time_of_day = 720.0f;
    battle.start(1, 1, 0);
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    sys.set_state(AppState::playing);
    // The part's script hands over to the next part after a few seconds of play: this keeps it.
    world_imports.player_update = [] { game.scenario.requested = game.scenario.current; };
    player_controller.set_controlled_unit(0);
  }
  // The free camera looking down at a point from the south.
  static void look_at(const D3DVECTOR& at, float distance, float pitch) {
    free_camera_look_at(at, distance, pitch);
  }
  // A keg's blast of the given damage centred on the item, from the map's keg.
  static void blast(const Item& at, int32_t keg, int32_t damage) {
    item_array[keg]->damage = damage;
    const uint32_t now = frame_clock.game_ms;
    trigger_system.add(TriggerSystem::EXPLOSIVE_KEG_ATTACK, TriggerSystem::TO_ITEMS, at.update_number,
                       TriggerSystem::FROM_ITEM, int16_t(keg), 1, at.position.x, at.position.y, at.position.z,
                       50.0f, 0, now, now, 1, nullptr, 0);
  }
  // Pixels that differ between two frames within a square around a screen point.
  static int changed_around(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t x,
                            int32_t y, int half) {
    int n = 0;
    for (int j = std::max(0, y - half); j <= std::min(SCREEN_H - 1, y + half); ++j)
      for (int i = std::max(0, x - half); i <= std::min(SCREEN_W - 1, x + half); ++i)
        n += a[size_t(j) * SCREEN_W + size_t(i)] != b[size_t(j) * SCREEN_W + size_t(i)];
    return n;
  }

 private:
  decltype(world_imports.player_update.get()) update_ = world_imports.player_update.get();
};

TEST_F(KeepSiegeGlTest, KegBlastsBatterTheGateDownStageByStage) {
  ASSERT_NO_FATAL_FAILURE(start_keep());
  const int32_t gate_no = item_array.find_by_name("k4_gate"), keg = item_array.find_by_code("KEG");
  ASSERT_GT(gate_no, 0);
  ASSERT_GT(keg, 0);
  Item* const item = item_array[gate_no];
  ASSERT_NE(item->as_gate(), nullptr);
  Gate& gate = *static_cast<Gate*>(item->as_gate());
  look_at(gate.position, 900.0f, 0.45f);
  ASSERT_TRUE(frames_until([&] { return gate.active && gate.actor; }, 300));
  frames(5);
  EXPECT_EQ(gate.state, Gate::CLOSED);
  EXPECT_EQ(gate.part, 3);
  int32_t gx = 0, gy = 0;
  ASSERT_TRUE(main_camera.project_point(D3DVECTOR{gate.position.x, gate.position.y, gate.position.z + 100.0f},
                                        gx, gy, nullptr));
  std::vector<std::vector<uint32_t>> stages{read_front(render_device.device)};

  // Each blast takes 250 of its 600 hit points: the gate steps to the damaged leaves, then to their
  // charred stumps, and the last blast fells them; once they have fallen the gate is gone.
  const struct { int32_t hit_points, part; } steps[] = {{350, 2}, {100, 1}, {0, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.part);
    blast(gate, keg, 250);
    ASSERT_TRUE(frames_until([&] { return gate.part == s.part; }, 10));
    EXPECT_EQ(gate.hit_points, s.hit_points);
    skim(s.part == 0 ? 20 : 40);
    stages.push_back(read_front(render_device.device));
    EXPECT_GT(changed_around(stages[stages.size() - 2], stages.back(), gx, gy, 60), 200)
        << "the gate's stage shows";
  }
  ASSERT_TRUE(skim_until([&] { return item_array.is_deleted(gate_no); }, 300)) << "the fallen gate goes";
  EXPECT_EQ(item_array.find_by_name("k4_gate"), 0);
  save_test_frame("keep_gate_stages",
                  contact_sheet({stages[0].data(), stages[1].data(), stages[2].data(), stages[3].data()},
                                SCREEN_W, SCREEN_H, 2, 2));
}

TEST_F(KeepSiegeGlTest, TheBatteredTowerBurns) {
  ASSERT_NO_FATAL_FAILURE(start_keep());
  const int32_t tower_no = item_array.find_by_code("KEEP"), keg = item_array.find_by_code("KEG");
  ASSERT_GT(tower_no, 0);
  ASSERT_GT(keg, 0);
  Item* const item = item_array[tower_no];
  ASSERT_NE(item->as_wall(), nullptr);
  Wall& tower = *static_cast<Wall*>(item->as_wall());
  look_at(D3DVECTOR{tower.position.x, tower.position.y, tower.position.z + 400.0f}, 1800.0f, 0.35f);
  ASSERT_TRUE(frames_until([&] { return tower.active && tower.actor; }, 300));
  frames(5);
  const std::vector<uint32_t> whole = read_front(render_device.device);
  EXPECT_EQ(tower.emitter_effects[0], 0) << "a whole tower does not burn";

  // Battered to half its strength and hit once more it burns: flames and smoke over its top.
  tower.hit_points = tower.max_hit_points / 2;
  blast(tower, keg, 1);
  ASSERT_TRUE(frames_until([&] { return tower.emitter_effects[0] != 0; }, 10));
  EXPECT_NE(tower.emitter_effects[1], 0);
  EXPECT_GT(tower.part, 0) << "still standing";
  skim(60);
  const std::vector<uint32_t> burning = read_front(render_device.device);
  int32_t tx = 0, ty = 0;
  ASSERT_TRUE(main_camera.project_point(
      D3DVECTOR{tower.position.x, tower.position.y, tower.position.z + 650.0f}, tx, ty, nullptr));
  EXPECT_GT(changed_around(whole, burning, tx, ty, 80), 300) << "the fire shows over the tower";
  save_test_frame("keep_tower_fire", contact_sheet({whole.data(), burning.data()}, SCREEN_W, SCREEN_H, 2, 2));
}

}  // namespace
