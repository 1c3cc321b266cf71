// The battle's view on the OpenGL backend: the sample scenario entered over a copy of the sample
// data and played frame by frame through the main loop. The world is drawn through the camera
// manager's free camera, lit by the valley's light sets at the time of day, and the camera keys of
// the input pass turn the view; a soldier told to swing draws its sword's trail and the spark its
// swing's script puts on the blade. A unit of the keep, made the controlled hero, answers the keys
// of the keyboard mode while the hero camera follows him. The second part's crewed ram is drawn
// against its reference. The frames are written as PNG beside the test output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/critical_attack_display.h"
#include "control/free_camera_keys.h"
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
#include "items/unit_equipment.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/ground_query.h"
#include "physics/physis_sys.h"
#include "platform/gpu/gpu.h"
#include "platform/input/input_backend.h"
#include "script/unit_orders.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "tests/support/unit_ai_asleep.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_crew.h"
#include "units/unit_res.h"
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
  // The controller's input and update reach the frame through the camera manager's slots, given
  // back at the end. The part's script hands over to the next part after a few seconds of play:
  // these keep the player in this one.
  struct HeldInPart {
    decltype(world_imports.player_hotkeys.get()) hotkeys = world_imports.player_hotkeys.get();
    decltype(world_imports.player_update.get()) update = world_imports.player_update.get();
    HeldInPart() {
      world_imports.player_hotkeys = [] {
        game.scenario.requested = game.scenario.current;
        player_controller.process_hotkeys();
        read_camera_keys();
      };
      world_imports.player_update = [] {
        game.scenario.requested = game.scenario.current;
        player_controller.update();
      };
    }
    ~HeldInPart() {
      world_imports.player_hotkeys = hotkeys;
      world_imports.player_update = update;
      player_controller.switch_mode(false);
    }
    HeldInPart(const HeldInPart&) = delete;
    HeldInPart& operator=(const HeldInPart&) = delete;
  };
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
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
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
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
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
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  const HeldInPart held;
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
  frames(59);
  // The camera takes his place before his body's step of the frame.
  const D3DVECTOR before = hero.position;
  frame();
  EXPECT_EQ(hero.action, act::RUN);
  const CameraView follow = camera_manager.camera(0).get_target();
  const float heading = std::fmod(follow.heading * 180.0f / 3.14159265f + 360.0f, 360.0f);
  EXPECT_NEAR(std::fmod(hero.get_move_angle() + 360.0f, 360.0f), heading, 2.0f);
  EXPECT_NEAR(follow.target.x, before.x, 1.0f);
  EXPECT_NEAR(follow.target.y, before.y, 1.0f);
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

// A guard of the village sent to the foot of the keep's gate runs the path across the valley and
// arrives in the time his running speed gives; a guard whose way is blocked by a unit standing on
// his destination gives up after the block and wanders. The player's hero, whom computer units need
// to follow their paths, is carried along beside the guard so that the guard stays in the nearest
// update tier and runs at one speed all the way.
TEST_F(BattleViewGlTest, AVillageGuardRunsToTheKeepAndABlockedOneWanders) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  // The soldiers keep to the test's orders.
  const UnitAiAsleep ai_asleep;
  // Who the hero keeps beside each frame; none leaves him where he stands.
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  Unit* guard = unit_array[unit_array.find_by_name("Guard Bren")];
  Unit* other = unit_array[unit_array.find_by_name("Guard Cole")];
  Unit* captain = unit_array[unit_array.find_by_name("Captain Aldo")];
  ASSERT_TRUE(guard && other && captain);
  ASSERT_TRUE(
      frames_until([&] { return guard->actor && other->actor && captain->actor && guard->is_idle(); }, 300));
  frames(5);
  // Every unit the map places stands on the walk area of its scene (the keep's garrison stood where
  // the walk area had no floor, and their bodies refused every step).
  for (int32_t i = 1; i <= unit_array.size(); ++i) {
    const Unit* u = unit_array[i];
    if (!u || !u->actor) continue;
    SCOPED_TRACE(u->name);
    const WalkableBlock* block = nullptr;
    int32_t polygon = 0;
    EXPECT_TRUE(floor_search(physis_sys.blocks, physis_sys.block_count, u->position.x, u->position.y,
                             u->position.z + 10.0f, 0.0f, 1, &block, &polygon, false));
  }

  // The free camera looks down on the guard from behind and above as he goes.
  auto look_at = [&](const Unit& u) {
    CameraView view = main_camera.current_view();
    view.target = u.position + D3DVECTOR{0.0f, 0.0f, 90.0f};
    view.heading = u.facing + 3.14159265f;
    view.pitch = 0.5f;
    view.distance = 900.0f;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  };
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);

  // To the foot of the keep's gate, 300 units before its south wall.
  const D3DVECTOR gate{9000.0f, 20000.0f, 300.0f};
  escort.beside = guard;
  guard->task.code = UnitTask::NONE;
  ASSERT_EQ(guard->move_to(gate.x, gate.y, gate.z, 2000), 1);
  const float length = guard->path_length;
  ASSERT_GT(length, 5000.0f);
  const D3DVECTOR from = guard->position;
  std::vector<std::vector<uint32_t>> shots;
  float fastest = 0.0f;  // world units a second
  int moving = 0, ran = 0, worst_tier = 0;
  for (int i = 0; i < 3000 && guard->path.size() > 0; ++i) {
    // The frames kept as shots are drawn; the walk between passes as on a slower machine.
    if ((moving + 1) % 150 == 75 && shots.size() < 3)
      frame();
    else
      skim_frame(i);
    look_at(*guard);
    if (guard->action == act::RUN) ++ran;
    worst_tier = std::max(worst_tier, int(guard->update_tier));
    if (const CollisionObject* body = guard->actor ? physis_sys.get(guard->actor->collision) : nullptr) {
      const D3DVECTOR w = body->current.walk.vector;
      fastest = std::max(fastest, std::hypot(w.x, w.y) * UNITS_PER_METRE);
    }
    ++moving;
    if (moving % 150 == 75 && shots.size() < 3) shots.push_back(read_front(render_device.device));
  }
  ASSERT_EQ(guard->path.size(), 0) << "still on his way at " << guard->position.x << "," << guard->position.y;
  EXPECT_LT(std::hypot(guard->position.x - gate.x, guard->position.y - gate.y), 100.0f)
      << guard->position.x << "," << guard->position.y;
  EXPECT_GT(std::hypot(guard->position.x - from.x, guard->position.y - from.y), 5000.0f);
  EXPECT_EQ(worst_tier, 1);
  EXPECT_GT(ran, moving * 9 / 10);
  ASSERT_GT(fastest, 0.0f);
  // The walk motion asks 1.3 times the running speed: the ground's friction over the body's one step
  // a frame takes that back.
  const float running = fastest / 1.3f;
  const float expected_ms = length / running * 1000.0f;
  const float took_ms = float(moving) * float(FRAME_MS);
  EXPECT_NEAR(took_ms, expected_ms, expected_ms * 0.1f)
      << "path " << length << " units at " << running << " units/s";
  frames(3);
  while (shots.size() < 3) shots.push_back(read_front(render_device.device));
  shots.back() = read_front(render_device.device);

  // The other guard is sent 300 beyond the gold bag lying on the village's square: paths are planned
  // round walls only, so the bag's body blocks him on the way, and after the block he gives up the
  // path and wanders.
  escort.beside = other;
  other->task.code = UnitTask::NONE;
  const Item* bag = item_array[item_array.find_by_code("K4_LGOLDBAG")];
  ASSERT_NE(bag, nullptr);
  ASSERT_NE(bag->actor, nullptr);
  ASSERT_NE(bag->actor->collision, 0);
  frames(3);
  const float gx = bag->position.x - other->position.x, gy = bag->position.y - other->position.y;
  const float g = std::hypot(gx, gy);
  ASSERT_GT(g, 0.0f);
  const D3DVECTOR beyond = bag->position + D3DVECTOR{gx / g * 300.0f, gy / g * 300.0f, 0.0f};
  ASSERT_EQ(other->move_to(beyond.x, beyond.y, bag->position.z, 2000), 1);
  look_at(*other);
  const bool wandered = skim_until([&] { return other->wander != 0; }, 300);
  EXPECT_TRUE(wandered) << "wait " << other->wait_count << "/" << other->wait_limit << " at "
                        << other->position.x << "," << other->position.y << ", path " << other->path.size();
  if (wandered && other->path.size() > 0) {
    // The wander leg leads elsewhere than the goal beyond the bag.
    const auto* leg = other->path.destination();
    EXPECT_GT(std::hypot(leg->x - beyond.x, leg->y - beyond.y), 60.0f);
  }
  skim(30);
  const std::vector<uint32_t> blocked = read_front(render_device.device);
  escort.beside = nullptr;

  save_test_frame("guard_walk",
                  contact_sheet({shots[0].data(), shots[1].data(), shots[2].data(), blocked.data()}, SCREEN_W,
                                SCREEN_H, 2, 4));
}

// ---- the crewed ram --------------------------------------------------------------------------------

// The second part's script crews the battering ram point by point: the four movers at their points
// in the pushing pose (13), the firer at the ram's front in his (14). The frame of the crewed ram,
// seen from its side by day, matches its reference.
TEST_F(BattleViewGlTest, TheRamsCrewStandsAtItsPointsInItsPoses) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 2, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  const HeldInPart held;
  const UnitAiAsleep ai_asleep;
  const int32_t ram = unit_array.find_by_name("Battering ram");
  ASSERT_GT(ram, 0);
  const Unit& engine = *unit_array[ram];
  ASSERT_EQ(unit_res[engine.unit_type]->crew_slot_count(), 5);
  const auto crewed = [&] {
    for (int32_t slot = 0; slot < 5; ++slot) {
      const Unit* man = unit_array[engine.crew[size_t(slot)]];
      if (!man || man->manned_engine != ram || dist_to_attaching_point(man->recno) >= 5.0f) return false;
    }
    return true;
  };
  // The crew walks to the ram as on a slower machine.
  ASSERT_TRUE(skim_until(crewed, 600));
  skim(30);
  for (int32_t slot = 0; slot < 5; ++slot) {
    SCOPED_TRACE(slot);
    const Unit& man = *unit_array[engine.crew[size_t(slot)]];
    EXPECT_EQ(man.engine_slot, slot);
    EXPECT_EQ(man.mood, slot < 4 ? 13 : 14);
    EXPECT_LT(dist_to_attaching_point(man.recno), 5.0f);
    ASSERT_NE(man.actor, nullptr);
    EXPECT_NE(man.actor->animation, nullptr) << "a pose is played";
  }

  // The free camera looks at the ram from its side, from above, the firer at its front in view.
  CameraView view = main_camera.current_view();
  view.target = engine.position + D3DVECTOR{0.0f, 0.0f, 60.0f};
  view.heading = engine.facing + 0.5f;
  view.pitch = 0.55f;
  view.distance = 650.0f;
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  frames(3);
  const PngImage image{SCREEN_W, SCREEN_H, read_front(render_device.device)};
  save_test_frame("crewed_ram", image);
  expect_matches_reference(half_size(image), source_dir() / "tests/flow/fixtures/crewed_ram.png", 50, 6.0);
}

// ---- the driven hero's run ----------------------------------------------------------------------

// The forward arrow held for 60 frames: the hero Belmor runs from the village's western edge along
// the camera's heading and covers the distance his running speed gives over that time, while the
// hero camera stays behind him.
TEST_F(BattleViewGlTest, TheDrivenHeroRunsTheDistanceHisRunningSpeedGives) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  config.control_scheme = 0;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  const HeldInPart held;
  const int32_t recno = unit_array.find_by_name("Belmor");
  ASSERT_GT(recno, 0);
  Unit& hero = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  frames(5);

  key_event(SDL_SCANCODE_UP, true);
  ASSERT_TRUE(frames_until([&] { return hero.action == act::RUN; }, 30)) << hero.action;
  const D3DVECTOR from = hero.position;
  constexpr int RUN_FRAMES = 60;
  float fastest = 0.0f;  // the walk motion handed to his body, world units a second
  std::vector<uint32_t> running;
  for (int i = 0; i < RUN_FRAMES; ++i) {
    frame();
    EXPECT_EQ(hero.action, act::RUN) << "frame " << i;
    if (const CollisionObject* body = physis_sys.get(hero.actor->collision)) {
      const D3DVECTOR w = body->current.walk.vector;
      fastest = std::max(fastest, std::hypot(w.x, w.y) * UNITS_PER_METRE);
    }
    if (i == RUN_FRAMES / 2) running = read_front(render_device.device);
  }
  const float covered = std::hypot(hero.position.x - from.x, hero.position.y - from.y);
  ASSERT_GT(fastest, 0.0f);
  // The walk motion asks 1.3 times the running speed: the ground's friction over the body's one step
  // a frame takes that back.
  const float expected = fastest / 1.3f * float(RUN_FRAMES * FRAME_MS) / 1000.0f;
  EXPECT_NEAR(covered, expected, expected * 0.1f) << "from " << from.x << "," << from.y;
  // The hero camera looks at him from behind (it takes his place before his body's step: once he
  // stands, it has caught up).
  key_event(SDL_SCANCODE_UP, false);
  frames(3);
  const CameraView follow = camera_manager.camera(0).get_target();
  EXPECT_NEAR(follow.target.x, hero.position.x, 1.0f);
  EXPECT_NEAR(follow.target.y, hero.position.y, 1.0f);
  const float heading = std::fmod(follow.heading * 180.0f / 3.14159265f + 360.0f, 360.0f);
  EXPECT_NEAR(std::fmod(hero.get_move_angle() + 360.0f, 360.0f), heading, 2.0f);
  const std::vector<uint32_t> stopped = read_front(render_device.device);
  save_test_frame("hero_run", contact_sheet({running.data(), stopped.data()}, SCREEN_W, SCREEN_H, 2, 2));
}

// ---- death and levels ----
TEST_F(BattleViewGlTest, AKilledGuardFallsDiesAndFadesAndHisKillersLevelUpFlashShows) {
  ASSERT_NO_FATAL_FAILURE(start());
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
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

// ---- the captain's troop on the march -----------------------------------------------------------

namespace {

// The point a troop member should stand on: its slot around the troop's origin.
D3DVECTOR slot_point(const Unit& member) {
  D3DVECTOR at;
  member.formation_target(at);
  return at;
}

float ground_distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// The village's captain, given a march order through his queue, leads his two guards 2400 units
// across the valley. The unit AI would tell the guards to follow the formation; the test does it for
// it through the scripts' order, whenever a guard has taken his slot. The guards end the
// march on their slots behind the captain, in the block formation's two columns. The player's hero
// is carried along beside the troop, so that it stays in the nearest update tier.
TEST_F(BattleViewGlTest, TheCaptainsTroopCrossesTheValleyInFormation) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  // The part's script hands over to the next part after a few seconds of play: the test keeps the
  // player in this one, and keeps the hero to the side of the captain's way.
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  Unit* captain = unit_array[unit_array.find_by_name("Captain Aldo")];
  ASSERT_NE(captain, nullptr);
  ASSERT_NE(captain->troop, nullptr);
  ASSERT_EQ(captain->troop->member_count(), 2);
  std::vector<Unit*> guards;
  for (const int32_t m : captain->troop->members) guards.push_back(unit_array[m]);
  ASSERT_TRUE(frames_until(
      [&] {
        for (const Unit* g : guards)
          if (!g->actor || !g->is_idle()) return false;
        return captain->actor && captain->is_idle();
      },
      300));
  // Toward the keep's gate; the hero 700 units to the right of the way.
  const D3DVECTOR from = captain->position;
  const D3DVECTOR gate{9000.0f, 20000.0f, from.z};
  const float toward = ground_distance(from, gate);
  ASSERT_GT(toward, 3000.0f);
  const D3DVECTOR to = from + (gate - from) * (2400.0f / toward);
  escort.offset = D3DVECTOR{gate.y - from.y, from.x - gate.x, 0.0f} * (700.0f / toward);
  escort.beside = captain;
  frames(5);
  for (Unit* u : {captain, guards[0], guards[1]}) u->task.code = UnitTask::NONE;

  // The free camera looks down on the troop from behind, a little to the left of its way.
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  const float way = std::atan2(to.y - from.y, to.x - from.x);
  auto look_at_troop = [&] {
    CameraView view = main_camera.current_view();
    D3DVECTOR centre = captain->position;
    for (const Unit* g : guards) centre = centre + g->position;
    view.target = centre * (1.0f / float(guards.size() + 1)) + D3DVECTOR{0.0f, 0.0f, 60.0f};
    view.heading = way + 3.14159265f - 0.5f;
    view.pitch = 0.5f;
    view.distance = 800.0f;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  };

  ASSERT_EQ(give_order(captain->recno, UnitAction::MOVE_TO_TARGET, 5, 0, int32_t(to.x), int32_t(to.y),
                       int32_t(to.z), 0, 120000),
            1);
  std::vector<D3DVECTOR> guards_from;
  for (const Unit* g : guards) guards_from.push_back(g->position);
  // A guard who has reached his slot, or whose order has lapsed, is told to follow the formation
  // again: the order keeps the slot it took until it ends.
  auto follow = [&] {
    for (const Unit* g : guards)
      if (!g->action_queue || !g->action_queue->has_type(UnitAction::FOLLOW_FORMATION))
        give_order(g->recno, UnitAction::FOLLOW_FORMATION, 1, 0, 0, 0, 0, 0, 2000);
  };
  auto marching = [&] {
    return captain->action_queue && captain->action_queue->has_type(UnitAction::MOVE_TO_TARGET);
  };
  std::vector<std::vector<uint32_t>> shots;
  int frames_marched = 0;
  for (; frames_marched < 1500 && marching(); ++frames_marched) {
    follow();
    // The frames kept as shots are drawn; the march between passes as on a slower machine.
    if (frames_marched % 40 == 10 && shots.size() < 3)
      frame();
    else
      skim_frame(frames_marched);
    look_at_troop();
    if (frames_marched % 40 == 10 && shots.size() < 3) shots.push_back(read_front(render_device.device));
  }
  ASSERT_FALSE(marching()) << "still marching at " << captain->position.x << "," << captain->position.y;
  EXPECT_LT(ground_distance(captain->position, to), 150.0f)
      << captain->position.x << "," << captain->position.y;
  // The guards close up on their slots once the captain stands.
  auto in_slots = [&] {
    for (const Unit* g : guards)
      if (ground_distance(g->position, slot_point(*g)) > 80.0f || !g->is_idle()) return false;
    return true;
  };
  const bool formed = skim_until(
      [&] {
        follow();
        look_at_troop();
        return in_slots();
      },
      600);
  frames(3);
  while (shots.size() < 4) shots.push_back(read_front(render_device.device));
  shots.back() = read_front(render_device.device);
  EXPECT_TRUE(formed) << [&] {
    std::string out;
    for (const Unit* g : guards)
      out += std::string(g->name) + " action " + std::to_string(g->action) + " order " +
             std::to_string(g->action_queue ? g->action_queue->current.type : -1) + " at " +
             std::to_string(g->position.x) + "," + std::to_string(g->position.y) + " slot " +
             std::to_string(slot_point(*g).x) + "," + std::to_string(slot_point(*g).y) + "; ";
    return out;
  }();
  // Each guard stands on his slot relative to the captain: 100 behind him and 50 to one side, in the
  // formation's heading, the two slots one on each side. A guard stops within his reach of the slot
  // (twice the near reach for a far unit), so which side of the captain's line he stands on depends
  // on the way he came.
  const float heading = captain->troop->direction;
  const float c = std::cos(heading), s = std::sin(heading);
  float sides[2] = {};
  for (size_t i = 0; i < guards.size(); ++i) {
    const Unit& g = *guards[i];
    SCOPED_TRACE(g.name);
    const D3DVECTOR d = g.position - captain->position;
    const float forward = d.x * c + d.y * s, side = -d.x * s + d.y * c;
    EXPECT_NEAR(forward, -100.0f, 80.0f);
    EXPECT_NEAR(std::fabs(side), 50.0f, 80.0f);
    const D3DVECTOR slot = slot_point(g) - captain->position;
    sides[i] = -slot.x * s + slot.y * c;
    EXPECT_GT(ground_distance(g.position, guards_from[i]), 2000.0f);
  }
  EXPECT_LT(sides[0] * sides[1], 0.0f) << "both slots on one side: " << sides[0] << " " << sides[1];
  save_test_frame("troop_march",
                  contact_sheet({shots[0].data(), shots[1].data(), shots[2].data(), shots.back().data()},
                                SCREEN_W, SCREEN_H, 2, 4));
  escort.beside = nullptr;
}

// ---- the point-and-click and game-controller schemes ---------------------------------------------

namespace {

// A game controller of two axes (x and y, -1000 to 1000) whose values the test sets.
class StandInPad : public input::InputController {
 public:
  int32_t x = 0, y = 0;
  bool prepare(void*) override { return true; }
  const std::vector<input::ControllerObject>& objects() const override { return objects_; }
  bool poll() override { return true; }
  input::AcquireResult acquire() override { return input::AcquireResult::ok; }
  void unacquire() override {}
  bool read_state(input::ControllerRecord& out) override {
    out.clear();
    out.set_axis(0, x);
    out.set_axis(1, y);
    return true;
  }

 private:
  std::vector<input::ControllerObject> objects_ = {
      {input::OBJ_ABS_AXIS, input::AxisKind::x, 0, true, -1000, 1000},
      {input::OBJ_ABS_AXIS, input::AxisKind::y, 1, true, -1000, 1000},
  };
};

}  // namespace

// With the point-and-click scheme in the options, a left click on the ground ahead of the hero walks
// him to the point under the mouse.
TEST_F(BattleViewGlTest, AClickOnTheGroundWalksTheHeroThereInThePointAndClickScheme) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  config.control_scheme = 2;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  const HeldInPart held;
  const int32_t recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(recno, 0);
  Unit& hero = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  frames(20);
  ASSERT_EQ(player_controller.mode, 2);
  const std::vector<uint32_t> before = read_front(render_device.device);

  // The mouse below the centre of the screen, where it points at the ground 200 or more straight
  // ahead of him (the way he runs in the keyboard scheme's test, clear of his guards).
  constexpr int X = SCREEN_W / 2;
  int y = 600;
  D3DVECTOR point{};
  for (; y > SCREEN_H / 2; y -= 10)
    if (player_controller.pick_ground(X, y, hero.position, point) &&
        std::hypot(point.x - hero.position.x, point.y - hero.position.y) >= 200.0f)
      break;
  ASSERT_GT(y, SCREEN_H / 2) << "no ground 200 ahead below the centre";
  ASSERT_NO_FATAL_FAILURE(move_mouse(X, y));
  frames(5);
  ASSERT_TRUE(player_controller.pick_ground(X, y, hero.position, point));
  click();
  EXPECT_NEAR(hero.move_target.x, point.x, 30.0f);
  EXPECT_NEAR(hero.move_target.y, point.y, 30.0f);
  EXPECT_EQ(player_controller.pick_state, 0);
  frames(16);
  const std::vector<uint32_t> walking = read_front(render_device.device);
  EXPECT_TRUE(frames_until(
      [&] { return std::hypot(point.x - hero.position.x, point.y - hero.position.y) < 60.0f; }, 400))
      << "still " << std::hypot(point.x - hero.position.x, point.y - hero.position.y) << " away";
  frames(10);
  const std::vector<uint32_t> arrived = read_front(render_device.device);
  save_test_frame("hero_click_walk",
                  contact_sheet({before.data(), walking.data(), arrived.data()}, SCREEN_W, SCREEN_H, 2, 3));
}

// With a game controller (a stand-in with two axes) in the first slot and the controller scheme in
// the options, the stick pushed fully away makes the hero run where the camera looks.
TEST_F(BattleViewGlTest, TheStickPushedFullyAwayMakesTheHeroRunInTheControllerScheme) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  auto* pad = new StandInPad;
  mouse.joystick[0].attach(pad);
  mouse.joystick_state[0].link = &mouse.joystick[0];
  struct Unplugged {
    ~Unplugged() { mouse.joystick[0].release(); }
  } unplugged;
  config.control_scheme = 1;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  const HeldInPart held;
  const int32_t recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(recno, 0);
  Unit& hero = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  frames(5);
  ASSERT_EQ(player_controller.mode, 1);
  EXPECT_TRUE(hero.is_idle());

  // At rest he stands; pushed fully away he runs.
  frames(10);
  EXPECT_TRUE(hero.is_idle()) << hero.action;
  const D3DVECTOR before = hero.position;
  pad->y = -1000;
  EXPECT_TRUE(frames_until([&] { return hero.action == act::RUN; }, 30)) << hero.action;
  frames(30);
  EXPECT_EQ(hero.action, act::RUN);
  EXPECT_GT(std::hypot(hero.position.x - before.x, hero.position.y - before.y), 100.0f);
  EXPECT_EQ(player_controller.frame_stick_level, 3);
  const std::vector<uint32_t> running = read_front(render_device.device);
  pad->y = 0;
  EXPECT_TRUE(frames_until([&] { return hero.is_idle(); }, 30)) << hero.action;
  save_test_frame("hero_stick_run", PngImage{SCREEN_W, SCREEN_H, running});
}

// ---- aiming and the critical offer --------------------------------------------------------------

namespace {

// The live unit of the type nearest to the point; null without one.
Unit* nearest_of_type(const char* type_name, const D3DVECTOR& to) {
  const int32_t type = unit_res.find(type_name);
  Unit* best = nullptr;
  float best_d = 0.0f;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    Unit* u = unit_array[r];
    if (!u || u->unit_type != type || u->is_dead() || !u->actor) continue;
    const float d = std::hypot(u->position.x - to.x, u->position.y - to.y);
    if (!best || d < best_d) best = u, best_d = d;
  }
  return best;
}

// Whether a pixel is mostly green, or mostly red.
bool greenish(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return g > r + 40 && g > b + 40;
}
bool reddish(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return r > g + 40 && r > b + 40;
}

// The pixels of the square of 80 around the screen's centre for which the test holds.
template <typename Test>
int centre_pixels(Test test) {
  int n = 0;
  for (int y = SCREEN_H / 2 - 40; y < SCREEN_H / 2 + 40; ++y)
    for (int x = SCREEN_W / 2 - 40; x < SCREEN_W / 2 + 40; ++x) n += test(size_t(y * SCREEN_W + x));
  return n;
}

}  // namespace

// ZERA_OF_VOL, the part's hero, carries a bow with arrows: 400 in front of an English soldier the aim
// key's first-person view locks onto the soldier and shows the green icon; without arrows the icon is
// dark red and nothing loads.
TEST_F(BattleViewGlTest, AimingAtAnEnglishSoldierShowsTheGreenLockIcon) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  config.control_scheme = 0;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  const HeldInPart held;
  const UnitAiAsleep ai_asleep;
  const int32_t recno = unit_array.find_by_type(int16_t(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(recno, 0);
  Unit& hero = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  ASSERT_TRUE(hero.equipment && hero.equipment->ranged_item() && hero.equipment->ammo_item());
  Unit* soldier = nearest_of_type("ENGLISH_LIGHT_INFANTRY", D3DVECTOR{9000, 19800, 0});
  ASSERT_NE(soldier, nullptr);
  ASSERT_TRUE(hero.is_hostile_to(int16_t(soldier->recno)));

  // He stands 400 west of the soldier, facing him.
  const D3DVECTOR to = soldier->position + D3DVECTOR{-400.0f, 0.0f, 0.0f};
  hero.actor->set_position(to);
  hero.body_moved(to);
  hero.set_facing(0.0f);
  hero.set_move_angle(0.0f);
  frames(10);
  ASSERT_EQ(player_controller.start_aim(true), 1);
  ASSERT_TRUE(frames_until([&] { return player_controller.aim_target == soldier->recno; }, 60))
      << player_controller.aim_target;
  frames(3);
  const std::vector<uint32_t> locked = read_front(render_device.device);
  const int green = centre_pixels([&](size_t i) { return greenish(locked[i]); });
  EXPECT_GT(green, 100);

  // Without arrows: the icon turns dark red and nothing loads.
  player_controller.cancel_aim(true);
  frames(3);
  const ItemEntry arrows = *hero.equipment->ammo_item();
  hero.equipment->set_ammo_slot(arrows.type, arrows.level, 0);
  ASSERT_EQ(player_controller.start_aim(true), 1);
  frames(10);
  EXPECT_FALSE(hero.action == act::SHTLOAD) << hero.action;
  const std::vector<uint32_t> empty = read_front(render_device.device);
  // The same view: where the locked icon was green, the icon without arrows is red.
  EXPECT_LT(centre_pixels([&](size_t i) { return greenish(empty[i]); }), green / 10);
  EXPECT_GT(centre_pixels([&](size_t i) { return greenish(locked[i]) && reddish(empty[i]); }), green / 2);
  player_controller.cancel_aim(true);
  hero.equipment->set_ammo_slot(arrows.type, arrows.level, arrows.count);
  save_test_frame("hero_aim", contact_sheet({locked.data(), empty.data()}, SCREEN_W, SCREEN_H, 2, 2));
}

// A critical combo offered to the hero shows its letters at the bottom of the screen; entered, it
// shows the banner zooming in at the screen's centre, and later its glows.
TEST_F(BattleViewGlTest, TheCriticalOfferShowsItsLettersAndItsBannerOnceEntered) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  config.control_scheme = 0;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  const HeldInPart held;
  const UnitAiAsleep ai_asleep;
  const int32_t recno = unit_array.find_by_type(int16_t(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(recno, 0);
  Unit& hero = *unit_array[recno];
  ASSERT_EQ(player_controller.set_controlled_unit(recno), 1);
  ASSERT_TRUE(frames_until([&] { return hero.actor != nullptr && hero.anim_group != nullptr; }, 300));
  frames(5);
  CriticalAttackDisplay& display = critical_attack_display;
  display.init(0);
  ASSERT_FALSE(display.combos.empty()) << "the heroes' group flags a combo";
  const std::vector<uint32_t> before = read_front(render_device.device);

  display.pick_combo();
  ASSERT_GT(display.letter_count, 1);
  frames(2);
  const std::vector<uint32_t> offered = read_front(render_device.device);
  // The letters light up the bottom of the screen.
  auto changed = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int y1, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = 0; x < SCREEN_W; ++x) {
        const size_t i = size_t(y * SCREEN_W + x);
        n += std::abs(brightness(a[i]) - brightness(b[i])) > 60;
      }
    return n;
  };
  EXPECT_GT(changed(before, offered, SCREEN_H * 3 / 4, SCREEN_H), 200);

  const std::string entered(display.letters, size_t(display.letter_count));
  for (char c : entered) display.enter_letter(uint8_t(c), false);
  EXPECT_EQ(display.attack_banner, 1);
  frames(3);
  const std::vector<uint32_t> zooming = read_front(render_device.device);
  frames(15);
  const std::vector<uint32_t> glowing = read_front(render_device.device);
  const int centre_top = SCREEN_H / 2 - 120, centre_bottom = SCREEN_H / 2 + 120;
  EXPECT_GT(changed(before, zooming, centre_top, centre_bottom), 500);
  EXPECT_GT(changed(zooming, glowing, centre_top, centre_bottom), 100);
  save_test_frame("hero_critical",
                  contact_sheet({offered.data(), zooming.data(), glowing.data()}, SCREEN_W, SCREEN_H, 2, 3));
}
