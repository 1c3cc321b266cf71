// The player controller: the two-step mode change (a second request in one frame dropped, the
// command mode returning only where it came from, a dead hero ending it), the part's reset with the
// options' scheme, the resume after a load (the saved mode against the options, a hero caught half
// way onto or off his horse), the controlled hero with the camera following him and the refusal of
// a unit that is gone, the camera heading hold, the camera-relative angles (also for headings no
// loop can bring into range), and the saved record: a golden record written by hand from the
// field offsets, its round trip, the run-time slots it never carries and the modes it refuses.
#include "control/player_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "control/control_imports.h"
#include "engine3d/camera.h"
#include "foundation/byte_io.h"
#include "game/config.h"
#include "game/save_stream.h"
#include "media/mouse_key.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

constexpr float PI = 3.14159265358979f;

int32_t hud_player_unit = -1;
bool cut_scene = false;

class PlayerControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_controller = PlayerController{};
    hud_player_unit = -1;
    cut_scene = false;
    control_imports.set_player_unit = [](int32_t recno) { hud_player_unit = recno; };
    units_imports.cut_scene = [] { return cut_scene; };
    saved_scheme_ = config.control_scheme;
    config.control_scheme = 0;
    for (CameraMotion& m : motions_) m.init();
    camera_manager.motions = motions_;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    UnitType hero;
    std::snprintf(hero.name, sizeof hero.name, "Zera_of_Vol");
    hero.hit_points = 100;
    hero_type_ = static_cast<int16_t>(unit_res.add(std::move(hero)));
    UnitType horse;
    std::snprintf(horse.name, sizeof horse.name, "HORSE");
    horse.hit_points = 80;
    horse_type_ = static_cast<int16_t>(unit_res.add(std::move(horse)));
    unit_array.init();
  }
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    mouse.joystick[0].device = nullptr;
    config.control_scheme = saved_scheme_;
    player_controller = PlayerController{};
    use_test_imports();
  }

  int32_t add_hero() { return unit_array.add(hero_type_); }
  int32_t add_horse() { return unit_array.add(horse_type_); }
  // The hero sits on the horse (or is getting on or off it).
  void seat(Unit& hero, int32_t horse) {
    hero.horse_recno = horse;
    unit_array[horse]->rider_recno = hero.recno;
  }

  CameraMotion motions_[CameraManager::MODES];
  int16_t hero_type_ = 0, horse_type_ = 0;
  uint32_t saved_scheme_ = 0;
};

// ---- the mode change -----------------------------------------------------------------------------

TEST_F(PlayerControllerTest, ModeChangesTakeEffectOnlyThroughUpdateAndOnlyWhenAllowed) {
  PlayerController& pc = player_controller;
  const int32_t hero = add_hero();
  ASSERT_EQ(pc.set_controlled_unit(hero), 1);
  const struct {
    const char* what;
    int mode, previous;
    int16_t item_control;
    int camera_mode;
    std::vector<int> requests;  // in one frame
    int mode_after, previous_after;
  } cases[] = {
      {"a second request in the frame is dropped", 0, 0, 0, 0, {2, 3}, 2, 0},
      {"the current mode is no change", 1, 0, 0, 0, {1}, 1, 0},
      {"the command mode returns only where it came from", 4, 0, 0, 0, {3}, 4, 0},
      {"the command mode returns to its previous mode", 4, 0, 0, 0, {0}, 0, 4},
      {"on a ladder nothing changes", 0, 0, 1, 0, {3}, 0, 0},
      {"during a camera transition nothing changes", 0, 0, 0, 2, {3}, 0, 0},
      {"a mode that does not exist is dropped", 0, 0, 0, 0, {7, -1}, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    pc.mode = k.mode;
    pc.previous_mode = k.previous;
    pc.mode_change_pending = 0;
    pc.item_control = k.item_control;
    camera_manager.current_mode = k.camera_mode;
    for (int m : k.requests) pc.set_mode(m);
    pc.update();
    EXPECT_EQ(pc.mode, k.mode_after);
    EXPECT_EQ(pc.previous_mode, k.previous_after);
    EXPECT_FALSE(pc.is_change_pending());
  }
}

TEST_F(PlayerControllerTest, APendingChangeRunsTheOldModesStepUntilUpdateEntersTheNewOne) {
  PlayerController& pc = player_controller;
  pc.mode = 2;
  pc.pick_target = 5;
  pc.pick_state = 1;
  pc.pick_attack_started = 1;
  pc.set_mode(0);
  // Leaving the point-and-click mode drops its task at once.
  EXPECT_EQ(pc.pick_target, 0);
  EXPECT_EQ(pc.pick_state, 0);
  EXPECT_EQ(pc.pick_attack_started, 0);
  EXPECT_TRUE(pc.is_change_pending());
  EXPECT_EQ(pc.mode, 0);
  EXPECT_EQ(pc.previous_mode, 2);
  // Nothing moves while the game stands for a cut scene.
  cut_scene = true;
  pc.update();
  EXPECT_TRUE(pc.is_change_pending());
  cut_scene = false;
  pc.update();
  EXPECT_FALSE(pc.is_change_pending());
}

TEST_F(PlayerControllerTest, ADeadHeroEndsTheCommandMode) {
  PlayerController& pc = player_controller;
  const int32_t hero = add_hero();
  ASSERT_EQ(pc.set_controlled_unit(hero), 1);
  pc.mode = PlayerController::COMMAND_MODE;
  pc.previous_mode = 3;
  pc.update();
  EXPECT_EQ(pc.mode, PlayerController::COMMAND_MODE);  // alive: stays
  unit_array[hero]->hit_point = 0;
  pc.update();
  EXPECT_EQ(pc.mode, 3);
  EXPECT_EQ(pc.previous_mode, PlayerController::COMMAND_MODE);
  EXPECT_FALSE(pc.is_change_pending());
}

TEST_F(PlayerControllerTest, LeavingWithoutTheHeroLetsHimGo) {
  PlayerController& pc = player_controller;
  const int32_t hero = add_hero(), horse = add_horse();
  ASSERT_EQ(pc.set_controlled_unit(hero), 1);
  Unit& h = *unit_array[hero];
  seat(h, horse);
  pc.riding = 1;
  pc.aiming = 1;
  pc.switch_mode(true);
  EXPECT_EQ(pc.unit_recno, uint32_t(hero));
  EXPECT_EQ(h.horse_recno, horse);
  pc.switch_mode(false);
  EXPECT_EQ(pc.unit_recno, 0u);
  EXPECT_EQ(h.horse_recno, 0);
  EXPECT_EQ(unit_array[horse]->rider_recno, 0);
  EXPECT_EQ(pc.riding, 0);
  EXPECT_EQ(pc.aiming, 0);
}

// ---- reset and init ------------------------------------------------------------------------------

TEST_F(PlayerControllerTest, ResetStartsInModeZeroAndMovesToTheOptionsScheme) {
  const struct {
    uint32_t scheme;
    bool controller;
    int mode_after_reset;
    bool pending;
    int mode_after_update;
    uint32_t options_after;
  } cases[] = {
      {0, false, 0, false, 0, 0},
      {1, false, 0, false, 0, 0},  // no game controller: the keyboard, written
                                   // back
      {1, true, 1, true, 1, 1},
      {3, false, 3, true, 3, 3},
      {2, false, 2, true, 2, 2},
      {9, false, 0, false, 0, 0},  // no such scheme
  };
  int pad = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scheme);
    PlayerController& pc = player_controller;
    pc = PlayerController{};
    pc.mode = 3;
    pc.unit_recno = 4;  // a hero named before the reset stays
    pc.charmove_detect_block = 1;
    config.control_scheme = k.scheme;
    mouse.joystick[0].device = k.controller ? reinterpret_cast<input::InputController*>(&pad) : nullptr;
    pc.reset();
    EXPECT_EQ(pc.mode, k.mode_after_reset);
    EXPECT_EQ(pc.is_change_pending(), k.pending);
    EXPECT_EQ(pc.unit_recno, 4u);
    EXPECT_EQ(pc.charmove_detect_block, 0);
    EXPECT_EQ(pc.rts_distance, 700.0f);
    EXPECT_EQ(uint32_t{config.control_scheme}, k.options_after);
    pc.unit_recno = 0;
    pc.update();
    EXPECT_EQ(pc.mode, k.mode_after_update);
    EXPECT_FALSE(pc.is_change_pending());
  }
}

TEST_F(PlayerControllerTest, ResumeTakesTheOptionsSchemeUnlessSavedInTheCommandMode) {
  const struct {
    int saved_mode;
    uint32_t scheme;
    int camera_before;
    int mode, previous, camera_mode;
  } cases[] = {
      {3, 0, CameraManager::FREE_MODE, 0, 0, CameraManager::FREE_MODE},
      {0, 3, 0, 3, 0, 0},
      {4, 3, 0, 4, 3, 4},  // the command camera takes over
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.saved_mode);
    PlayerController& pc = player_controller;
    pc = PlayerController{};
    camera_manager.current_mode = k.camera_before;
    pc.mode = k.saved_mode;
    config.control_scheme = k.scheme;
    pc.init();
    EXPECT_EQ(pc.mode, k.mode);
    EXPECT_EQ(pc.previous_mode, k.previous);
    EXPECT_EQ(camera_manager.mode(), k.camera_mode);
  }
  // The command mode resumed returns to the options' scheme.
  player_controller.set_mode(3);
  player_controller.update();
  EXPECT_EQ(player_controller.mode, 3);
}

TEST_F(PlayerControllerTest, ResumeStartsTheSavedCamera) {
  PlayerController& pc = player_controller;
  camera_manager.current_mode = 0;
  const uint8_t block[PlayerController::CAMERA_VALUES_SIZE] = {0, 0, 0,    0,      // perspective
                                                               0, 0, 0x7a, 0x44,   // target x 1000
                                                               0, 0, 0xfa, 0x43,   // y 500
                                                               0, 0, 0x48, 0x42,   // z 50
                                                               0, 0, 0x80, 0x3f,   // heading 1
                                                               0, 0, 0,    0x3f,   // pitch 0.5
                                                               0, 0, 0,    0,      // roll
                                                               0, 0, 0x48, 0x43,   // distance 200
                                                               0, 0, 0x80, 0x3f,   // field of view 1
                                                               0, 0, 0x80, 0x3f};  // scale 1
  std::memcpy(pc.camera_values, block, sizeof block);
  pc.init();
  const CameraView& target = camera_manager.camera(0).get_target();
  EXPECT_EQ(target.target.x, 1000.0f);
  EXPECT_EQ(target.target.y, 500.0f);
  EXPECT_EQ(target.heading, 1.0f);
  EXPECT_EQ(target.pitch, 0.5f);
  EXPECT_EQ(target.distance, 200.0f);
}

TEST_F(PlayerControllerTest, ResumePutsRightAHeroCaughtGettingOnOrOffHisHorse) {
  PlayerController& pc = player_controller;
  const int32_t hero = add_hero(), horse = add_horse();
  pc.unit_recno = static_cast<uint32_t>(hero);
  Unit& h = *unit_array[hero];
  Unit& m = *unit_array[horse];
  m.set_facing(PI / 2);

  // Half way on: he is on, facing as the horse.
  seat(h, horse);
  h.set_facing(0.0f);
  h.mount_state_a = 255;
  pc.init();
  EXPECT_EQ(h.mount_state_a, 1);
  EXPECT_FLOAT_EQ(h.get_facing(), PI / 2);
  EXPECT_FLOAT_EQ(h.get_move_angle(), 90.0f);
  EXPECT_EQ(h.horse_recno, horse);

  // Half way off: he stands 30 units ahead of where he sat, turned a quarter to the right.
  h.mount_state_b = 255;
  h.set_position(100.0f, 200.0f, 10.0f);
  h.set_facing(PI / 2);
  pc.init();
  EXPECT_EQ(h.mount_state_b, 1);
  D3DVECTOR at;
  h.get_position(at);
  EXPECT_NEAR(at.x, 100.0f, 1e-3f);
  EXPECT_NEAR(at.y, 230.0f, 1e-3f);
  EXPECT_NEAR(h.get_facing(), 0.0f, 1e-6f);
  EXPECT_NEAR(h.get_move_angle(), 0.0f, 1e-4f);
}

// ---- the controlled hero -------------------------------------------------------------------------

TEST_F(PlayerControllerTest, TheControlledHeroIsFollowedByTheCamera) {
  PlayerController& pc = player_controller;
  const int32_t first = add_hero(), second = add_hero();
  ASSERT_EQ(pc.set_controlled_unit(first), 1);
  EXPECT_EQ(pc.unit_recno, uint32_t(first));
  EXPECT_EQ(unit_array.player_unit, first);
  EXPECT_EQ(hud_player_unit, first);
  EXPECT_EQ(camera_manager.follow_unit, first);
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_EQ(unit_array[first]->ai_controlled, 0);

  unit_array[second]->combo_window = 777;
  ASSERT_EQ(pc.set_controlled_unit(second), 1);
  EXPECT_EQ(camera_manager.follow_unit, second);
  EXPECT_EQ(unit_array[first]->ai_controlled, 1);  // the computer takes the old hero
  EXPECT_EQ(unit_array[second]->ai_controlled, 0);
  EXPECT_EQ(unit_array[second]->combo_window, 0u);

  // In the command mode the new hero stays the computer's.
  pc.mode = PlayerController::COMMAND_MODE;
  ASSERT_EQ(pc.set_controlled_unit(first), 1);
  EXPECT_EQ(unit_array[first]->ai_controlled, 1);
}

TEST_F(PlayerControllerTest, AUnitThatIsGoneLeavesNoHeroAndTheCameraFree) {
  const struct {
    const char* what;
    int which;  // 0 deleted, 1 dead, 2 past the array, 3 negative, 4 none
  } cases[] = {{"deleted", 0}, {"dead", 1}, {"past the array", 2}, {"negative", 3}, {"none", 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    PlayerController& pc = player_controller;
    const int32_t hero = add_hero();
    ASSERT_EQ(pc.set_controlled_unit(hero), 1);
    int32_t recno = 0;
    if (k.which == 0) {
      recno = add_hero();
      unit_array.del(recno);
    } else if (k.which == 1) {
      recno = add_hero();
      unit_array[recno]->hit_point = 0;
    } else if (k.which == 2) {
      recno = unit_array.size() + 50;
    } else if (k.which == 3) {
      recno = -2;
    }
    EXPECT_EQ(pc.set_controlled_unit(recno), 0);
    EXPECT_EQ(pc.unit_recno, 0u);
    EXPECT_EQ(unit_array.player_unit, 0);
    EXPECT_EQ(hud_player_unit, 0);
    EXPECT_EQ(camera_manager.follow_unit, 0);
    EXPECT_EQ(camera_manager.mode(), CameraManager::FREE_MODE);
    EXPECT_EQ(unit_array[hero]->ai_controlled, 1);
    unit_array.clear();
    unit_array.init();
  }
}

TEST_F(PlayerControllerTest, PartyHeroesAreKnownByNameWithoutRegardToCase) {
  const int32_t hero = add_hero(), horse = add_horse();
  const struct {
    const char* name;
    bool hero;
  } names[] = {{"ZERA_OF_VOL", true}, {"brul_de_kovs", true}, {"Korlem", true}, {"MIRVALD", true},
               {"BELMOR", false},     {"ZERA", false},        {"", false}};
  for (const auto& k : names) EXPECT_EQ(PlayerController::is_hero_name(k.name), k.hero) << k.name;
  EXPECT_FALSE(PlayerController::is_hero_name(nullptr));
  EXPECT_TRUE(PlayerController::is_hero_unit(hero));
  EXPECT_FALSE(PlayerController::is_hero_unit(horse));
  EXPECT_FALSE(PlayerController::is_hero_unit(0));
  unit_array.del(hero);
  EXPECT_FALSE(PlayerController::is_hero_unit(hero));
}

TEST_F(PlayerControllerTest, LeavingALadderAndDismountingNeedTheHero) {
  PlayerController& pc = player_controller;
  pc.item_control = 1;
  pc.leave_common();  // nobody controlled
  EXPECT_EQ(pc.item_control, 1);
  const int32_t hero = add_hero(), horse = add_horse();
  ASSERT_EQ(pc.set_controlled_unit(hero), 1);
  pc.leave_common();
  EXPECT_EQ(pc.item_control, 0);
  seat(*unit_array[hero], horse);
  pc.riding = 1;
  unit_array.del(horse);  // a mount that is gone leaves the hero on foot all the same
  pc.dismount_hero();
  EXPECT_EQ(unit_array[hero]->horse_recno, 0);
  EXPECT_EQ(pc.riding, 0);
}

TEST_F(PlayerControllerTest, MouseSensitivityStaysWithinItsRange) {
  const struct {
    float in, kept;
  } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-3.0f, -1.0f}, {-1.0f, -1.0f}, {INFINITY, 1.0f}};
  for (const auto& k : cases) {
    player_controller.set_mouse_sensitivity(k.in);
    EXPECT_EQ(player_controller.get_mouse_sensitivity(), k.kept) << k.in;
  }
  player_controller.set_mouse_sensitivity(NAN);
  EXPECT_EQ(player_controller.get_mouse_sensitivity(), 1.0f);
}

// A player who never opens the option menu still plays with the sensitivity his options saved,
// whether the game starts anew or from a saved game (whose record holds another value).
TEST_F(PlayerControllerTest, TheOptionsSensitivityHoldsFromTheGamesStart) {
  const float saved = config.mouse_sensitivity;
  const struct {
    float options, kept;
    bool resumed;
  } cases[] = {{0.7f, 0.7f, false}, {-0.4f, -0.4f, true}, {5.0f, 1.0f, false}, {-5.0f, -1.0f, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.options);
    player_controller = PlayerController{};
    player_controller.mouse_sensitivity = 0.25f;  // a saved game's or the last run's value
    config.mouse_sensitivity = k.options;
    if (k.resumed)
      player_controller.init();
    else
      player_controller.reset();
    EXPECT_EQ(player_controller.get_mouse_sensitivity(), k.kept);
  }
  config.mouse_sensitivity = saved;
}

// ---- the camera ----------------------------------------------------------------------------------

TEST_F(PlayerControllerTest, TheHeldHeadingTurnsTheCameraFortyDegreesAStepAndIsReleasedOnArrival) {
  PlayerController& pc = player_controller;
  pc.hold_camera_heading(true);  // nobody to hold behind
  EXPECT_EQ(pc.heading_hold, 0);
  const int32_t hero = add_hero();
  ASSERT_EQ(pc.set_controlled_unit(hero), 1);
  ASSERT_EQ(camera_manager.mode(), 0);
  unit_array[hero]->set_facing(PI / 2);  // 90 degrees
  pc.hold_camera_heading(true);
  EXPECT_EQ(pc.heading_hold, 2);
  EXPECT_FLOAT_EQ(pc.held_heading, 90.0f);
  pc.hold_camera_heading(false);
  EXPECT_EQ(pc.heading_hold, 1);
  const struct {
    float degrees;
    uint8_t hold;
  } steps[] = {{40.0f, 1}, {80.0f, 1}, {90.0f, 0}, {90.0f, 0}};
  for (const auto& s : steps) {
    pc.update_camera_heading();
    EXPECT_NEAR(camera_manager.camera(0).get_target().heading * 180.0f / PI, s.degrees, 1e-3f);
    EXPECT_EQ(pc.heading_hold, s.hold);
  }
  // A hold taken again follows the hero's new facing; a held heading is kept while held.
  unit_array[hero]->set_facing(PI);
  pc.hold_camera_heading(true);
  for (int i = 0; i < 4; ++i) pc.update_camera_heading();
  EXPECT_NEAR(camera_manager.camera(0).get_target().heading * 180.0f / PI, 180.0f, 1e-3f);
  EXPECT_EQ(pc.heading_hold, 2);
  // Across north the camera turns the short way on from where it is, never back round the circle.
  CameraView view = camera_manager.camera(0).get_target();
  view.heading = 350.0f * PI / 180.0f;
  camera_manager.camera(0).start(view, view, 0);
  unit_array[hero]->set_facing(10.0f * PI / 180.0f);
  pc.hold_camera_heading(true);
  pc.update_camera_heading();
  EXPECT_NEAR(camera_manager.camera(0).get_target().heading * 180.0f / PI, 370.0f, 1e-3f);
}

TEST(CameraRelativeAngleTest, TurnsDirectionsByTheCameraHeading) {
  const float deg = PI / 180.0f;
  const struct {
    float heading;  // radians
    float direction, world;
  } cases[] = {
      {0.0f, 90.0f, 0.0f},             // ahead of a camera looking along 0
      {90.0f * deg, 90.0f, 90.0f},     // ahead
      {90.0f * deg, 270.0f, 270.0f},   // toward the camera
      {90.0f * deg, 180.0f, 180.0f},   // left
      {90.0f * deg, 0.0f, 0.0f},       // right
      {-90.0f * deg, 180.0f, 0.0f},    // a negative heading counts from 360
      {-450.0f * deg, 90.0f, 270.0f},  // more than a turn below 0
      {7200.5f * deg, 90.5f, 0.0f},    // whole turns drop away; the fraction is cut
      {0.0f, 0.0f, 270.0f},            // a negative result comes back into range
  };
  for (const auto& k : cases) {
    CameraView v;
    v.heading = k.heading;
    EXPECT_NEAR(PlayerController::camera_relative_angle(v, k.direction), k.world, 1e-3f)
        << k.heading << " " << k.direction;
  }
}

TEST(CameraRelativeAngleTest, HeadingsNoStepCanBringIntoRangeStillAnswer) {
  CameraView v;
  // -1e30 + 360 is -1e30: only a remainder brings it into range.
  v.heading = -1e30f;
  const float a = PlayerController::camera_relative_angle(v, 90.0f);
  EXPECT_GE(a, 0.0f);
  EXPECT_LT(a, 360.0f);
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    v.heading = bad;
    EXPECT_EQ(PlayerController::camera_relative_angle(v, 90.0f), -1.0f) << bad;
    v.heading = 0.0f;
    EXPECT_EQ(PlayerController::camera_relative_angle(v, bad), -1.0f) << bad;
  }
}

// ---- the saved record ----------------------------------------------------------------------------

// The golden record beside this test.
std::vector<uint8_t> golden_record() {
  std::vector<uint8_t> out(PlayerController::RECORD_SIZE, 0);
  std::ifstream in(source_dir() / "tests/control/fixtures/controller_record.txt");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    size_t at = 0;
    std::string kind, value;
    fields >> at >> kind >> value;
    uint8_t* p = out.data() + at;
    if (kind == "u8") p[0] = static_cast<uint8_t>(std::stoi(value));
    if (kind == "i16") bytes::put_u16(p, static_cast<uint16_t>(std::stoi(value)));
    if (kind == "u32" || kind == "i32") bytes::put_u32(p, static_cast<uint32_t>(std::stoll(value)));
    if (kind == "f32") bytes::put_f32(p, std::stof(value));
    if (kind == "text") std::memcpy(p, value.data(), value.size());
  }
  return out;
}

// The same values, set field by field.
void fill(PlayerController& c) {
  c.unit_recno = 7;
  c.main_character = 9;
  c.command_points = -3;
  c.mode = 3;
  c.previous_mode = 1;
  c.view_footprint[0][0] = 1.5f;
  c.view_footprint[3][2] = -2.25f;
  c.camera_values[0] = 17;
  c.camera_values[39] = 18;
  c.heading_hold = 2;
  c.held_heading = 135.5f;
  c.hit_count = -4;
  c.rts_substate = 10;
  c.mode_change_pending = 1;
  c.tap_released = 1;
  c.combo_queued = 1;
  c.combo_time = 123456;
  c.chain_count = 2;
  c.jump_hold_ms = 480;
  c.auto_target = 12;
  c.landing_state = 2;
  c.run_start_time = 98765;
  c.aiming = 1;
  c.aim_heading = 0.75f;
  c.aim_base_heading = 45.0f;
  c.aim_base_pitch = -10.0f;
  c.aim_turning = 1;
  c.aim_target = 33;
  c.aim_icon_frame = 5;
  c.aim_icon_time = 4444;
  c.riding = 1;
  c.ride_heading = 1.25f;
  c.ride_facing = 270.0f;
  c.item_control = 1;
  c.pick_target = 21;
  c.pick_target_kind = 1;
  c.pick_attack_started = 1;
  c.pick_state = 4;
  c.mouse_sensitivity = -0.5f;
  c.rts_scroll_speed = 2.5f;
  c.rts_distance = 700.0f;
  c.rts_previous_phase = 3;
  c.rts_phase = 1;
  c.group_count[0] = 4;
  c.group_count[10] = 100;
  c.drag_base_count = 2;
  c.groups[0][0] = 101;
  c.groups[0][99] = -102;
  c.groups[10][0] = 103;
  c.groups[10][99] = 104;
  c.current_group = 9;
  c.rts_hero_slot = 5;
  c.rts_entry_hero = 8;
  c.rts_press_x = 320.0f;
  c.rts_press_y = 240.0f;
  c.rts_hover_kind = 11;
  c.rts_cursor_time = 5555;
  c.rts_hover_target = 66;
  c.rts_cursor_anim = 15;
  std::snprintf(c.rts_cursor_frame, sizeof c.rts_cursor_frame, "BARR01");
  c.rts_confirm_pending = 1;
}

TEST_F(PlayerControllerTest, TheRecordHasEveryFieldAtItsOffset) {
  const std::vector<uint8_t> golden = golden_record();
  PlayerController c;
  fill(c);
  std::vector<uint8_t> out;
  c.write_record(out);
  ASSERT_EQ(out.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) ASSERT_EQ(out[i], golden[i]) << "byte " << i;
  // A controller as constructed: the attack keys fresh and the aim icon at its first frame.
  std::vector<uint8_t> fresh;
  PlayerController{}.write_record(fresh);
  std::vector<uint8_t> expected(PlayerController::RECORD_SIZE, 0);
  std::memset(&expected[146], 1, 4);
  expected[191] = 1;
  EXPECT_EQ(fresh, expected);
}

TEST_F(PlayerControllerTest, LoadingAndSavingGivesTheSameBytesAndKeepsUnnamedOnes) {
  std::vector<uint8_t> golden = golden_record();
  // Bytes no field names travel unchanged.
  golden[12] = 0x5a;
  golden[121] = 0x5b;
  golden[207] = 0x5c;
  golden[4676] = 0x5d;
  PlayerController c;
  ASSERT_TRUE(c.read_record(golden.data()));
  EXPECT_EQ(c.unit_recno, 7u);
  EXPECT_EQ(c.groups[10][99], 104);
  EXPECT_STREQ(c.rts_cursor_frame, "BARR01");
  std::vector<uint8_t> out;
  c.write_record(out);
  EXPECT_EQ(out, golden);

  // Through the section: the record, then the camera's value block (the controller's own while no
  // camera runs).
  camera_manager.motions = nullptr;
  SaveWriter w(true);
  c.camera_values[5] = 77;
  c.write(w);
  PlayerController back;
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(back.read(r), 1);
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(back.camera_values[5], 77);
  SaveWriter again(true);
  back.write(again);
  EXPECT_EQ(again.bytes(), w.bytes());
}

TEST_F(PlayerControllerTest, TheSavedCameraIsTheTargetOfTheCameraInUse) {
  const struct {
    int camera_mode;
    uint8_t aiming;
    int saved;  // the camera whose target is saved
  } cases[] = {{0, 0, 0}, {CameraManager::FREE_MODE, 0, CameraManager::FREE_MODE}, {4, 0, 4}, {4, 1, 0}};
  for (int i = 0; i < CameraManager::MODES; ++i) {
    CameraView v;
    v.distance = 100.0f + float(i);
    motions_[i].start(v, v, 0);
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(k.camera_mode);
    PlayerController c;
    c.aiming = k.aiming;
    camera_manager.current_mode = k.camera_mode;
    SaveWriter w(true);
    c.write(w);
    PlayerController back;
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    ASSERT_EQ(back.read(r), 1);
    EXPECT_EQ(bytes::get_f32(&back.camera_values[28]), 100.0f + float(k.saved));
  }
}

TEST_F(PlayerControllerTest, RunTimeStateIsNeitherSavedNorLoaded) {
  PlayerController c;
  int follow = 0, set = 0, texture = 0;
  c.rts_follow_camera = reinterpret_cast<FollowCamera*>(&follow);
  c.rts_cursor_set = &set;
  c.rts_cursor_texture = &texture;
  std::vector<uint8_t> out;
  c.write_record(out);
  for (size_t at : {24u, 4705u, 4709u}) EXPECT_EQ(bytes::get_u32(&out[at]), 0u) << at;

  // What a load starts anew.
  std::vector<uint8_t> record = golden_record();
  for (size_t at : {24u, 4705u, 4709u}) bytes::put_u32(&record[at], 0xdeadbeef);
  record[124] = 1;                        // the detect block
  bytes::put_u32(&record[130], 34);       // tap code
  bytes::put_u32(&record[134], 1000);     // tap time
  std::memset(&record[142], 2, 4);        // key states and their reserved byte
  std::memset(&record[146], 0, 4);        // fresh flags
  bytes::put_u16(&record[155], 2);        // combo letter
  record[4661] = 1;                       // a drag
  bytes::put_f32(&record[4714], 180.0f);  // last move angle
  PlayerController back;
  ASSERT_TRUE(back.read_record(record.data()));
  EXPECT_EQ(back.rts_follow_camera, nullptr);
  EXPECT_EQ(back.rts_cursor_set, nullptr);
  EXPECT_EQ(back.rts_cursor_texture, nullptr);
  std::vector<uint8_t> saved;
  back.write_record(saved);
  EXPECT_EQ(saved, golden_record());
  // A loaded aim without its hero lasts until the first frame's update checks it.
  PlayerController& pc = player_controller;
  ASSERT_TRUE(pc.read_record(record.data()));
  EXPECT_EQ(pc.aiming, 1);
  pc.update();
  EXPECT_EQ(pc.aiming, 0);
}

TEST_F(PlayerControllerTest, TheGoldenRecordSavedInTheCommandModeLoadsAndSavesTheSame) {
  std::vector<uint8_t> golden = golden_record();
  bytes::put_u32(&golden[16], PlayerController::COMMAND_MODE);
  bytes::put_u32(&golden[20], 0);
  PlayerController c;
  ASSERT_TRUE(c.read_record(golden.data()));
  EXPECT_EQ(c.mode, PlayerController::COMMAND_MODE);
  EXPECT_EQ(c.rts_phase, 1);
  EXPECT_EQ(c.group_count[0], 4);
  EXPECT_EQ(c.drag_base_count, 2);
  EXPECT_EQ(c.current_group, 9);
  EXPECT_EQ(c.groups[0][0], 101);
  std::vector<uint8_t> out;
  c.write_record(out);
  EXPECT_EQ(out, golden);
}

TEST_F(PlayerControllerTest, ARecordWithAModeOutsideTheFiveIsRefused) {
  const struct {
    size_t at;
    int32_t value;
    const char* named;
  } cases[] = {{16, 5, "mode 5"}, {16, -1, "mode -1"}, {20, 9, "mode 9"}, {20, 1 << 30, "mode 1073741824"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.named);
    std::vector<uint8_t> record = golden_record();
    bytes::put_u32(&record[k.at], static_cast<uint32_t>(k.value));
    SaveWriter w(true);
    w.record(record);
    const uint8_t camera[PlayerController::CAMERA_VALUES_SIZE] = {};
    w.record(camera, sizeof camera);
    PlayerController c;
    c.command_points = 42;
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    EXPECT_EQ(c.read(r), 0);
    EXPECT_NE(r.error().find(k.named), std::string::npos) << r.error();
    EXPECT_EQ(c.command_points, 42);  // nothing taken
  }
}

}  // namespace
