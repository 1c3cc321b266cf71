// A soldier of the keep climbs the ladder against its south wall on the OpenGL backend: the sample
// scenario entered over a copy of the sample data and played frame by frame through the main loop.
// Made the controlled hero, he gets onto the ladder at its foot, the forward key climbs him rung by
// rung, and at the top he steps onto the walk of the wall, where he stays. The frames are written
// as PNG beside the test output.
#include <cmath>
#include <numbers>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "physics/physis_sys.h"
#include "platform/gpu/gpu.h"
#include "tests/support/program_run.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/world_imports.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class LadderClimbGlTest : public ProgramRun {
 protected:
  LadderClimbGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~LadderClimbGlTest() override {
    world_imports.player_update = update_;
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  void start() {
    ProgramRun::start();
    profile_array.init(0);
  }
  // The part's script hands over to the next part after a few seconds of play: this keeps it.
  void hold_part() {
    world_imports.player_update = [] {
      game.scenario.requested = game.scenario.current;
      player_controller.update();
    };
  }

 private:
  decltype(world_imports.player_update.get()) update_ = world_imports.player_update.get();
};

TEST_F(LadderClimbGlTest, ASoldierClimbsTheLadderOntoTheKeepsWall) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  config.control_scheme = 0;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  hold_part();
  const int32_t recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(recno, 0);
  Unit& soldier = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  ASSERT_TRUE(frames_until([&] { return soldier.actor != nullptr && soldier.anim_group != nullptr; }, 300));
  const int32_t ladder_no = item_array.find_by_code("LADDER");
  ASSERT_GT(ladder_no, 0);
  const Item& ladder = *item_array[ladder_no];
  const D3DVECTOR foot = ladder.position;

  // The ground's walk area reaches the ladder's foot: where each climber stands on it and where he
  // steps off it.
  for (float back : {22.405f, 33.754f, 52.405f, 63.754f}) {
    D3DVECTOR normal;
    float floor = 0.0f;
    PathSpace* space = nullptr;
    int32_t polygon = 0;
    physis_sys.ground_at(normal, floor, space, polygon, 0, foot.x, foot.y - back, foot.z + 5.0f, 10.0f, 6);
    EXPECT_NE(polygon, 0) << back << " before the ladder";
    EXPECT_NEAR(floor, foot.z, 2.0f) << back << " before the ladder";
  }

  // Carried before the ladder, facing the wall (its front faces out of the keep, south).
  const D3DVECTOR before{foot.x, foot.y - 60.0f, foot.z};
  soldier.actor->set_position(before);
  soldier.body_moved(before);
  soldier.set_facing(float(std::numbers::pi / 2));
  soldier.set_move_angle(90.0f);
  frames(20);
  const std::vector<uint32_t> at_foot = read_front(render_device.device);
  int16_t end = -1;
  const int32_t near = soldier.find_interact_item_near(end);
  ASSERT_EQ(player_controller.attach_to_item(true), 1)
      << "soldier at " << soldier.position.x << " " << soldier.position.y << " " << soldier.position.z
      << " facing " << soldier.get_facing() << " action " << soldier.action << " command "
      << soldier.can_take_command() << "; ladder " << foot.x << " " << foot.y << " " << foot.z << " heading "
      << ladder.heading << " class " << ladder.class_code << "; near " << near << " at foot " << end;
  EXPECT_EQ(soldier.ladder_item, ladder_no);
  EXPECT_EQ(soldier.action, act::C_UP_SA);

  // The forward key climbs; half way up a frame is kept.
  key_event(SDL_SCANCODE_UP, true);
  std::vector<uint32_t> climbing;
  float highest = foot.z;
  const bool off = frames_until(
      [&] {
        if (soldier.ladder_item) highest = std::max(highest, soldier.position.z);
        if (climbing.empty() && soldier.position.z > foot.z + 90.0f)
          climbing = read_front(render_device.device);
        return soldier.ladder_item == 0;
      },
      1500);
  key_event(SDL_SCANCODE_UP, false);
  ASSERT_TRUE(off) << "still on the ladder at " << soldier.position.z - foot.z << " above its foot";
  EXPECT_GT(highest, foot.z + 110.0f);
  EXPECT_EQ(player_controller.item_control, 0);

  // Off at the top: on the wall's walk, above the ground and behind the ladder, where he stays.
  frames(60);
  const std::vector<uint32_t> on_wall = read_front(render_device.device);
  EXPECT_GT(soldier.position.z, foot.z + 150.0f);
  D3DVECTOR normal;
  float floor = 0.0f;
  PathSpace* space = nullptr;
  int32_t polygon = 0;
  physis_sys.ground_at(normal, floor, space, polygon, 0, soldier.position.x, soldier.position.y,
                       soldier.position.z + 5.0f, 10.0f, 6);
  EXPECT_NEAR(floor, foot.z + 200.0f, 2.0f) << "the wall's walk carries him";
  EXPECT_GT(soldier.position.y, foot.y);
  EXPECT_TRUE(soldier.is_idle()) << soldier.action;
  ASSERT_FALSE(climbing.empty());
  save_test_frame("ladder_climb",
                  contact_sheet({at_foot.data(), climbing.data(), on_wall.data()}, SCREEN_W, SCREEN_H, 1, 3));
}

}  // namespace
