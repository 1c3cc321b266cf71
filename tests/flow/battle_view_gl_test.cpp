// The battle's view on the OpenGL backend: the sample scenario entered over a copy of the sample
// data and played frame by frame through the main loop. The world is drawn through the camera
// manager's free camera, lit by the valley's light sets at the time of day, and the camera keys of
// the input pass turn the view; a soldier told to swing draws its sword's trail and the spark its
// swing's script puts on the blade. A unit of the keep, made the controlled hero, answers the keys
// of the keyboard mode while the hero camera follows him. The frames are written as PNG beside the
// test output.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "data/level_res.h"
#include "engine3d/camera.h"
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
#include "platform/gpu/gpu.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/program_run.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/light_system.h"
#include "world/weapon_trail.h"
#include "world/world_imports.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class BattleViewGlTest : public ProgramRun {
 protected:
  BattleViewGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~BattleViewGlTest() override {
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  void start() {
    ProgramRun::start();
    profile_array.init(0);
  }
  static int brightness(uint32_t c) { return int((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)); }
  // The near props of two frames of one view under two light sets: the pixels of the lower half
  // whose brightness differs (the ground is lightmapped and stays), with their mean brightness in
  // each frame.
  struct Props {
    int pixels = 0;
    double first = 0, second = 0;
  };
  static Props props(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    Props p;
    for (size_t i = a.size() / 2; i < a.size(); ++i) {
      if (std::abs(brightness(a[i]) - brightness(b[i])) < 60) continue;
      ++p.pixels;
      p.first += brightness(a[i]);
      p.second += brightness(b[i]);
    }
    if (p.pixels) p.first /= p.pixels, p.second /= p.pixels;
    return p;
  }
};

TEST_F(BattleViewGlTest, TheBattleIsSeenThroughTheCameraManagerLitByTheValleysLightSets) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The part's script sets the calendar (dusk) as the world is entered.
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  frame();
  EXPECT_EQ(light_system.current.name_text(), "Dusk");
  // The view at noon.
  game_info.time_of_day = 720.0f;
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  frame();
  frame();
  EXPECT_EQ(camera_manager.initialised, 1);
  EXPECT_EQ(camera_manager.view_camera, &main_camera);
  EXPECT_EQ(light_system.current.name_text(), "Noon");
  const CameraView first = main_camera.current_view();
  EXPECT_EQ(first.target.x, battle.start_point().x - 1500.0f);
  const std::vector<uint32_t> noon = read_front(render_device.device);

  // The left arrow held turns the free camera to the left, a degree a frame.
  key_event(SDL_SCANCODE_LEFT, true);
  for (int i = 0; i < 20; ++i) frame();
  key_event(SDL_SCANCODE_LEFT, false);
  frame();
  frame();
  const float turned = main_camera.current_view().heading - first.heading;
  EXPECT_GT(turned, 0.15f);
  EXPECT_LT(turned, 0.5f);
  const std::vector<uint32_t> left = read_front(render_device.device);

  // The same first view at night: the night set lights the ground and props far less.
  camera_manager.camera(CameraManager::FREE_MODE).start(first, first, 0);
  game_info.time_of_day = 60.0f;
  light_system.apply_time(DayClock{60.0f, 0.0f, 1440.0f});
  frame();
  frame();
  EXPECT_EQ(light_system.current.name_text(), "Night");
  const std::vector<uint32_t> night = read_front(render_device.device);
  // The props (the trees in view) are lit by the noon sun and dim under the night set.
  const Props lit = props(noon, night);
  EXPECT_GT(lit.pixels, 2000);
  EXPECT_GT(lit.first, 160.0);
  EXPECT_GT(lit.first, 2.5 * lit.second);

  save_test_frame("battle_view",
                  contact_sheet({noon.data(), left.data(), night.data()}, SCREEN_W, SCREEN_H, 2, 3));
}

TEST_F(BattleViewGlTest, ASoldiersSwingDrawsItsTrailAndTheSparkOnItsBlade) {
  ASSERT_NO_FATAL_FAILURE(start());
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  frame();
  game_info.time_of_day = 720.0f;
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  Unit* guard = unit_array[unit_array.find_by_name("Guard Bren")];
  ASSERT_NE(guard, nullptr);
  // The free camera looks at the guard along his heading, a little above: the guards beside him
  // stand out of the view.
  CameraView view = main_camera.current_view();
  view.target = guard->position + D3DVECTOR{0.0f, 0.0f, 90.0f};
  view.heading = guard->facing;
  view.pitch = 0.25f;
  view.distance = 320.0f;
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  ASSERT_TRUE(frames_until(
      [&] {
        const Item* sword = item_array[guard->right_hand_item];
        return guard->in_scene && sword && sword->actor && guard->right_trail && guard->is_idle();
      },
      300));
  frames(10);  // the camera reaches its place
  const std::vector<uint32_t> before = read_front(render_device.device);

  // The swing: its ribbon grows behind the blade, and the script's spark rides on the sword.
  guard->set_action(act::ATTACK, 'A', 1);
  ASSERT_EQ(guard->action, act::ATTACK);
  const Item* sword = item_array[guard->right_hand_item];
  ASSERT_NE(sword, nullptr);
  const int32_t spark = sword->added_effects[0];
  ASSERT_NE(animation_particle_effect_array[spark], nullptr) << "the swing's spark is on the sword";
  EXPECT_EQ(animation_particle_effect_array[spark]->attached_actor, sword->actor);
  frames(9);  // about 300 ms in
  const std::vector<uint32_t> swinging = read_front(render_device.device);
  EXPECT_GT(guard->right_trail->samples.count(), 2);
  const AnimationParticleEffect* shown = animation_particle_effect_array[spark];
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(shown->system.live_count(), 0);
  frames(3);  // about 400 ms in
  const std::vector<uint32_t> later = read_front(render_device.device);
  // The view changes around the guard while he swings.
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i)
    changed += std::abs(brightness(before[i]) - brightness(swinging[i])) > 40;
  EXPECT_GT(changed, 500);
  save_test_frame("battle_swing_mid", PngImage{SCREEN_W, SCREEN_H, swinging});
  save_test_frame("battle_swing",
                  contact_sheet({before.data(), swinging.data(), later.data()}, SCREEN_W, SCREEN_H, 1, 3));
}

TEST_F(BattleViewGlTest, TheControlledHeroAnswersTheKeyboardAndTheCameraStaysBehindHim) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  // The keyboard scheme, which the part's reset puts the controller in.
  config.control_scheme = 0;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  // The controller's input and update reach the frame through the camera manager's slots.
  struct Slots {
    decltype(world_imports.player_hotkeys.get()) hotkeys = world_imports.player_hotkeys.get();
    decltype(world_imports.player_update.get()) update = world_imports.player_update.get();
    ~Slots() {
      world_imports.player_hotkeys = hotkeys;
      world_imports.player_update = update;
      player_controller.switch_mode(false);
    }
  } slots;
  // The part's script hands over to the next part after three seconds of play: the test keeps the
  // player in this one.
  world_imports.player_hotkeys = [] {
    game.scenario.requested = game.scenario.current;
    player_controller.process_hotkeys();
  };
  world_imports.player_update = [] {
    game.scenario.requested = game.scenario.current;
    player_controller.update();
  };
  const int32_t recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(recno, 0);
  Unit& hero = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  EXPECT_EQ(hero.ai_controlled, 0);
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  frames(5);

  // The forward arrow held: he runs along the camera's heading, and the camera looks at him from
  // behind.
  key_event(SDL_SCANCODE_UP, true);
  frames(60);
  EXPECT_EQ(hero.action, act::RUN);
  const CameraView follow = camera_manager.camera(0).get_target();
  const float heading = std::fmod(follow.heading * 180.0f / 3.14159265f + 360.0f, 360.0f);
  EXPECT_NEAR(std::fmod(hero.get_move_angle() + 360.0f, 360.0f), heading, 2.0f);
  EXPECT_NEAR(follow.target.x, hero.position.x, 1.0f);
  EXPECT_NEAR(follow.target.y, hero.position.y, 1.0f);
  const std::vector<uint32_t> running = read_front(render_device.device);
  key_event(SDL_SCANCODE_UP, false);
  frames(3);
  EXPECT_TRUE(hero.is_idle()) << hero.action;

  // A, A, B inside the windows: the "AAB" record plays (the hero owns that combo).
  for (AnimGroupEntry& e : hero.anim_group->records)
    if (e.action == act::ATTACK && std::strcmp(e.combo, "AAB") == 0) e.available = 'Y';
  hero.energy_point = hero.max_energy_point();
  auto tap = [&](SDL_Scancode key) {
    key_event(key, true);
    frame();
    key_event(key, false);
    frame();
  };
  auto letters = [&] {
    return std::string(reinterpret_cast<const char*>(hero.combo_letters),
                       size_t(hero.combo_count > 0 ? hero.combo_count : 0));
  };
  tap(SDL_SCANCODE_A);
  ASSERT_EQ(letters(), "A");
  frames(6);  // 264 ms after the first blow: inside its window
  tap(SDL_SCANCODE_A);
  ASSERT_TRUE(frames_until([&] { return letters() == "AA"; }, 20));
  frames(7);
  tap(SDL_SCANCODE_D);
  std::vector<uint32_t> combo;
  EXPECT_TRUE(frames_until([&] { return letters() == "AAB"; }, 20));
  EXPECT_EQ(hero.action, act::ATTACK);
  frames(3);
  combo = read_front(render_device.device);
  ASSERT_TRUE(frames_until([&] { return hero.is_idle(); }, 120));

  // The jump key held past JUMPMAXD: the jump fires by itself with the full vertical speed.
  key_event(SDL_SCANCODE_Q, true);
  EXPECT_TRUE(frames_until([&] { return hero.action == act::UP; }, 30));
  EXPECT_FLOAT_EQ(hero.hold_point.z, 10000.0f);
  key_event(SDL_SCANCODE_Q, false);
  frames(3);
  const std::vector<uint32_t> jumping = read_front(render_device.device);

  save_test_frame("hero_control",
                  contact_sheet({running.data(), combo.data(), jumping.data()}, SCREEN_W, SCREEN_H, 2, 3));
}

// ---- death and levels ----
TEST_F(BattleViewGlTest, AKilledGuardFallsDiesAndFadesAndHisKillersLevelUpFlashShows) {
  ASSERT_NO_FATAL_FAILURE(start());
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  frame();
  game_info.time_of_day = 720.0f;
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  Unit* victim = unit_array[unit_array.find_by_name("Guard Bren")];
  Unit* killer = unit_array[unit_array.find_by_name("Guard Cole")];
  ASSERT_NE(victim, nullptr);
  ASSERT_NE(killer, nullptr);
  const int32_t victim_recno = victim->recno;
  // The free camera looks along the guards' heading from behind them, both in view.
  CameraView view = main_camera.current_view();
  view.target = (victim->position + killer->position) * 0.5f + D3DVECTOR{0.0f, 0.0f, 90.0f};
  view.heading = victim->facing;
  view.pitch = 0.3f;
  view.distance = 450.0f;
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  ASSERT_TRUE(frames_until(
      [&] {
        return victim->in_scene && killer->in_scene && victim->actor && killer->actor && victim->is_idle();
      },
      300));
  frames(10);
  const std::vector<uint32_t> before = read_front(render_device.device);

  // One point short of his next level, the killer rises with the kill.
  const LevelRow* row = level_res.find(killer->level);
  ASSERT_NE(row, nullptr);
  killer->experience = row->experience - 1;
  const int16_t level = killer->level;
  victim->extra_lives = 0;
  victim->set_hit_point(0);
  victim->on_killed(killer->recno);
  EXPECT_EQ(victim->action, act::DIE);
  EXPECT_EQ(killer->kill_count, 1);
  EXPECT_EQ(killer->level, level + 1);
  int32_t flash = 0;
  for (int32_t n = 1; n <= 200 && !flash; ++n)
    if (const AnimationParticleEffect* e = animation_particle_effect_array[n];
        e && e->attached_actor == killer->actor)
      flash = n;
  ASSERT_NE(flash, 0) << "the level-up flash follows the killer";
  // The flash's burst is short.
  frames(2);
  const std::vector<uint32_t> flashing = read_front(render_device.device);
  EXPECT_GT(animation_particle_effect_array[flash]->system.live_count(), 0);
  ASSERT_EQ(unit_array[victim_recno], victim);
  const int32_t early = victim->actor->fade_alpha_now();
  // Two seconds of fading (the guard's death ends the part soon after).
  frames(60);
  ASSERT_EQ(unit_array[victim_recno], victim);
  const std::vector<uint32_t> faded = read_front(render_device.device);
  EXPECT_LT(victim->actor->fade_alpha_now(), early);
  EXPECT_LT(victim->actor->fade_alpha_now(), 230);
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i)
    changed += std::abs(brightness(before[i]) - brightness(flashing[i])) > 40;
  EXPECT_GT(changed, 300);
  save_test_frame("battle_death",
                  contact_sheet({before.data(), flashing.data(), faded.data()}, SCREEN_W, SCREEN_H, 1, 3));
}

}  // namespace
