// The part's hero mounts a horse and rides it on the OpenGL backend: the sample scenario entered over
// a copy of the sample data and played frame by frame through the main loop. A horse stands beside
// the hero; the interact key puts him on it and the forward key rides it on. The camera stands back
// at its farthest so that horse and rider fill only part of the frame. The frames are written as PNG
// beside the test output.
#include <cmath>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"

namespace {

constexpr int FRAME_W = 1024, FRAME_H = 768;

class MountRideGlTest : public ProgramRun {
 protected:
  MountRideGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~MountRideGlTest() override {
    camera_follow_distance = camera_follow_distance_mounted = saved_distance_;
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  void start() {
    ProgramRun::start();
    profile_array.init(0);
  }

 private:
  float saved_distance_ = camera_follow_distance;
};

TEST_F(MountRideGlTest, TheInteractKeyPutsTheHeroOnAHorseBesideHim) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  config.control_scheme = 0;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  const EscortedHero escort;
  ASSERT_TRUE(EscortedHero::take_control());
  Unit& hero = *EscortedHero::hero;
  camera_follow_distance = camera_follow_distance_mounted = 350.0f;
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  frames(5);

  // A horse of the hero's nation 50 to his right, facing his way.
  const int32_t horse_no = unit_array.add(int16_t(unit_res.find("HORSE")));
  ASSERT_GT(horse_no, 0);
  Unit& horse = *unit_array[horse_no];
  horse.nation_recno = hero.nation_recno;
  horse.set_world(hero.world);
  const float side = hero.get_facing() - 1.5707964f;
  horse.set_position(hero.position.x + 50.0f * std::cos(side), hero.position.y + 50.0f * std::sin(side),
                     hero.position.z);
  horse.set_facing(hero.get_facing());
  ASSERT_TRUE(frames_until([&] { return horse.actor != nullptr && horse.anim_group != nullptr; }, 300));
  frames(10);
  const std::vector<uint32_t> beside = read_front(render_device.device);

  // The interact key: he gets on.
  key_event(SDL_SCANCODE_E, true);
  frame();
  key_event(SDL_SCANCODE_E, false);
  ASSERT_TRUE(frames_until([&] { return hero.horse_recno == horse_no; }, 10))
      << "action " << hero.action << ", horse at " << horse.position.x - hero.position.x << " "
      << horse.position.y - hero.position.y;
  EXPECT_EQ(horse.rider_recno, hero.recno);
  EXPECT_EQ(player_controller.riding, 1);
  ASSERT_TRUE(frames_until([&] { return hero.action == act::H_IDLE; }, 200)) << hero.action;
  frames(5);
  const std::vector<uint32_t> mounted = read_front(render_device.device);

  // The forward key rides on: the horse walks, carrying him.
  const D3DVECTOR start = horse.position;
  key_event(SDL_SCANCODE_UP, true);
  frames(90);
  const std::vector<uint32_t> riding = read_front(render_device.device);
  // Driven past a walk's pace, both run.
  EXPECT_EQ(hero.action, act::H_RUN);
  EXPECT_EQ(horse.action, act::RUN);
  key_event(SDL_SCANCODE_UP, false);
  const float ridden = std::hypot(horse.position.x - start.x, horse.position.y - start.y);
  EXPECT_GT(ridden, 100.0f);
  EXPECT_NEAR(std::hypot(hero.position.x - horse.position.x, hero.position.y - horse.position.y), 30.0f,
              15.0f)
      << "the rider stays in the saddle";
  // Let go, the horse pulls up under him and stands.
  ASSERT_TRUE(frames_until(
      [&] {
        return (horse.action == act::STOP || horse.action == act::STOP_B || horse.is_idle()) &&
               (hero.action == act::H_STOP || hero.action == act::H_STOP_B || hero.action == act::H_IDLE);
      },
      10))
      << hero.action << " " << horse.action;
  skim(30);
  const D3DVECTOR halted = horse.position;
  skim(30);
  EXPECT_LT(std::hypot(horse.position.x - halted.x, horse.position.y - halted.y), 2.0f);

  EXPECT_EQ(hero.horse_recno, horse_no);
  save_test_frame("mount_ride",
                  contact_sheet({beside.data(), mounted.data(), riding.data()}, FRAME_W, FRAME_H, 1, 3));
}

}  // namespace
