// The controlled hero's actions and the keyboard control on a small animation group built in the
// test, with a clock the test drives and the keys of each frame given as values: directions, the
// camera-relative angle, jumps, combos and chains, the attack's turn limit, quick potions and the
// auto target.
#include "control/hero_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "control/char_move_settings.h"
#include "control/control_imports.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "nations/nation_array.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/follow_camera.h"
#include "world/world_scene.h"

namespace {

using namespace act;

// The clock starts far above zero because playing() subtracts the time already played, up to 900
// ms, from the unsigned game time. It also keeps real times apart from 0, which run_start_time
// uses for "not running".
constexpr uint32_t START_MS = 100000;
// Many tests count frames instead of milliseconds, so their numbers hang on this value: five empty
// frames and a press put the press 120 ms into an attack. With another frame length the presses
// would miss the combo windows.
constexpr uint32_t FRAME_MS = 20;
constexpr float PI = 3.14159265358979f;

// One record of the test group.
struct Rec {
  int16_t action;
  // The letters pressed so far that lead to this record, so "AB" is the B step after an A. It
  // stays empty for records that are not part of a letter combo.
  const char* combo = "";
  // 'Y' makes the record available. The riding tests use 'N' to show that a B strike whose record
  // exists but is not flagged does not start.
  char flag = 'Y';
  float length = 1000.0f;
  int32_t energy_cost = 0;
  int32_t window_start = 0;  // combo window, ms after the attack's start
  int32_t window_end = 0;
  char chain = 'C';
  int32_t jump = 0;
};

// The mouse's motion in one frame: since the last input step (x, y) and of the last poll.
struct Mouse {
  int32_t x = 0, y = 0, last_x = 0, last_y = 0, wheel = 0;
};

// Runs the player controller against real units, cameras and animation records with a clock that
// moves only when a test moves it. A test builds its group, makes the hero, may place him inside
// an animation with playing(), and then feeds frames of keys and checks the unit, the controller
// and the camera. Nearly everything involved is global, so SetUp() saves or resets it and
// TearDown() puts it back; a setting changed beyond that must be restored by the test itself.
class HeroActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = FrameClock{};
    frame_clock.game_ms = START_MS;
    frame_clock.real_ms = START_MS;
    player_controller = PlayerController{};
    saved_jump_max = CharMoveSettings::jump_max_ms;
    saved_chain = CharMoveSettings::chain_permille;
    // With a full hold of 500 ms the jump gains 10 units of speed for each millisecond held, which
    // gives the jump test its round numbers.
    CharMoveSettings::jump_max_ms = 500;
    CharMoveSettings::chain_permille = 1000;
    // Unit code reaches the controller through these hooks. They name the global player_controller
    // instead of holding a copy, so they still work after a test has assigned a fresh controller
    // to it.
    units_imports.controlled_unit = [] { return int32_t(player_controller.unit_recno); };
    units_imports.clear_run_start = [] { player_controller.run_start_time = 0; };
    // The chain count rests at 1, not 0. The chain test relies on this hook when it sets the hero
    // to idle and then expects a count of 1.
    units_imports.reset_chain_count = [] { player_controller.chain_count = 1; };
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "HERO");
    t.hit_points = 100;
    type = int16_t(unit_res.add(std::move(t)));
    // The hero camera looks along +x: ahead is world angle 0.
    camera_manager.motions = new CameraMotion[CameraManager::MODES];
    // The motions were allocated just above by the fixture, which therefore also deletes them in
    // TearDown(). They must exist before any test starts or reads a hero or aim camera.
    for (int i = 0; i < CameraManager::MODES; ++i) camera_manager.motions[i].init();
    camera_manager.current_mode = 0;
    saved_distance = camera_follow_distance;
    saved_hero_potions = hero_potions;
  }
  // Takes the world down in dependency order. The units' pointers to actors and to the group are
  // cut first, because the fixture owns both, and only then do the actors and the units go. The
  // settings and the potion handler come back last, since a test may have pointed hero_potions at
  // an object on its own stack.
  void TearDown() override {
    // Unit records are numbered from 1 and a slot may be empty, hence the test for null inside the
    // loop.
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr, u->anim_group = nullptr;
    actors.clear();
    unit_array.clear();
    unit_res.deinit();
    animation_res.deinit();
    delete[] camera_manager.motions;
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_follow_distance = camera_follow_distance_mounted = saved_distance;
    CharMoveSettings::jump_max_ms = saved_jump_max;
    CharMoveSettings::chain_permille = saved_chain;
    hero_potions = saved_hero_potions;
    player_controller = PlayerController{};
    // Installs the common test hooks again, so that no lambda set by SetUp() or by a test stays in
    // the import tables for the next one.
    use_test_imports();
  }

  // Turns the short records into a group plus one animation definition. Record i gets the id
  // "R01", "R02" and so on, written into both the group entry and its action; this shared id ties
  // a record to its length. A test may call it again for another case: the group's records are
  // replaced, while the definitions pile up until TearDown().
  void build_group(const std::vector<Rec>& recs) {
    group.records.clear();
    auto def = std::make_unique<AnimDef>();
    for (size_t i = 0; i < recs.size(); ++i) {
      AnimGroupEntry e;
      e.action = recs[i].action;
      std::snprintf(e.combo, sizeof e.combo, "%s", recs[i].combo);
      e.available = recs[i].flag;
      e.chain = recs[i].chain;
      // Stance and mood are 0 here and in add_unit(), so neither can keep a unit from matching a
      // record.
      e.stance = 0;
      e.mood = 0;
      e.jump = recs[i].jump;
      e.energy_cost = recs[i].energy_cost;
      e.combo_time1 = recs[i].window_start;
      e.combo_time2 = recs[i].window_end;
      std::snprintf(e.action_id, sizeof e.action_id, "R%02zu", i + 1);
      AnimAction a{};
      std::snprintf(a.action_id, sizeof a.action_id, "%s", e.action_id);
      a.start = 0.0f;
      // The action starts at 0, so its end is also its length in milliseconds.
      a.end = recs[i].length;
      def->actions.push_back(a);
      group.records.push_back(e);
    }
    def->action_count = int32_t(def->actions.size());
    def->sort_actions();
    const int32_t n = animation_res.add();
    animation_res[n]->definition = std::move(def);
    // The number of the new definition is known only after animation_res.add(), so the entries get
    // it in a second pass. Without it they would name no animation.
    for (AnimGroupEntry& e : group.records) e.anim_entry = n;
  }

  // Adds a unit of the one test type and links it with a new actor in both directions. The actor
  // belongs to the fixture's list, not to the unit, so it stays alive when a case empties
  // unit_array and is freed only in TearDown().
  Unit& add_unit(int16_t nation, D3DVECTOR at) {
    Unit& u = *unit_array[unit_array.add(type)];
    u.anim_group = &group;
    u.action = IDLE;
    u.stance = 0;
    u.mood = 0;
    u.nation_recno = nation;
    u.position = at;
    u.hit_point = 100;
    actors.push_back(std::make_unique<Actor>());
    Actor* a = actors.back().get();
    a->init();
    a->kind = Actor::KIND_UNIT;
    a->owner = &u;
    u.actor = a;
    return u;
  }

  // The controlled hero at the origin facing +x, idle, with full points.
  Unit& make_hero() {
    Unit& u = add_unit(1, D3DVECTOR{0.0f, 0.0f, 0.0f});
    // The missing points of the potion tests and the percentages of the energy attack are worked
    // out from the maxima set here, 300 hit points and 100 energy.
    u.ai_controlled = 0;
    u.max_hit_point_base = 300;
    u.hit_point = 300;
    u.max_energy_point_base = 100;
    u.energy_point = 100;
    // Makes this unit the controlled one. Cases that assign a fresh PlayerController must do so
    // before calling make_hero(), because the assignment would wipe this number and the keys would
    // then steer nobody.
    player_controller.unit_recno = uint32_t(u.recno);
    return u;
  }

  // Puts the unit into the action with its animation started `played` ms ago.
  void playing(Unit& u, int16_t code, float played) {
    // The action is set before find_anim_entry() so that the lookup is for the new action. The
    // start time is set back from the game clock: with 100 played, the animation counts as begun
    // 100 ms ago, and the next frame() sees it at 120.
    u.action = code;
    u.action_is_new = 0;
    u.anim_entry = u.find_anim_entry();
    u.anim_start_time = frame_clock.game_ms - uint32_t(played);
    u.anim_loop = 0;
  }

  // One frame of keyboard input: the clock advances, then the handler runs on the keys.
  int16_t frame(const std::vector<int>& held, const std::vector<int>& pressed = {}) {
    // The clock moves before the handler runs, so the first frame after playing(unit, code, 0)
    // already sees 20 ms. All four clock fields move together, since the game and real times and
    // the two frame lengths are separate values.
    frame_clock.game_ms += FRAME_MS;
    frame_clock.real_ms += FRAME_MS;
    frame_clock.game_elapsed_ms = int32_t(FRAME_MS);
    frame_clock.elapsed_ms = FRAME_MS;
    HeroKeys keys;
    for (int a : held) keys.held[a] = true;
    // A key pressed in this frame is also down in it, so pressed keys are entered in both arrays
    // and need not be listed twice.
    for (int a : pressed) keys.pressed[a] = keys.held[a] = true;
    keys.key_event = !pressed.empty();
    return player_controller.input_mode0(keys);
  }

  // One frame of the mouse scheme: the keys, and the mouse motion since the last step (x, y) and of
  // the last poll.
  int16_t frame3(const std::vector<int>& held, const std::vector<int>& pressed = {}, Mouse m = {}) {
    frame_clock.game_ms += FRAME_MS;
    frame_clock.real_ms += FRAME_MS;
    frame_clock.game_elapsed_ms = int32_t(FRAME_MS);
    frame_clock.elapsed_ms = FRAME_MS;
    HeroKeys keys;
    for (int a : held) keys.held[a] = true;
    for (int a : pressed) keys.pressed[a] = keys.held[a] = true;
    keys.key_event = !pressed.empty();
    // The two kinds of motion stay apart because they steer different things: the sum since the
    // last step turns the hero on foot, while the motion of the last poll turns the rider's
    // camera.
    keys.sum_dx = m.x;
    keys.sum_dy = m.y;
    keys.last_dx = m.last_x;
    keys.last_dy = m.last_y;
    keys.last_dz = m.wheel;
    return player_controller.input_mode3(keys);
  }
  // The hero camera behind the hero at the origin: looking along +x from 187.5 away, 11 degrees up.
  void camera_behind() {
    CameraView v;
    v.target = D3DVECTOR{0.0f, 0.0f, 50.0f};
    v.heading = 0.0f;
    v.pitch = 0.19198622f;
    v.distance = 187.5f;
    // The motion is started at the real time, not at the test's clock. The checks therefore read
    // get_target(), the view the camera is heading for, which does not depend on how far the
    // motion has come.
    camera_manager.camera(0).start(v, v, Misc::now_ms());
  }

  // The units point at this one group, so building it again changes the records for any unit that
  // is still there.
  AnimGroup group;
  std::vector<std::unique_ptr<Actor>> actors;
  int16_t type = 0;
  int32_t saved_jump_max = 0, saved_chain = 0;
  float saved_distance = 0.0f;
  HeroPotions* saved_hero_potions = nullptr;
};

// Positions in HeroKeys::held and HeroKeys::pressed under the keyboard scheme. The mouse and
// controller schemes number their keys differently (left is 8 here and 6 there), so these names
// fit only input_mode0().
enum { HOLD = 3, AHEAD = 4, BACK = 5, LEFT = 8, RIGHT = 9, KEY_A = 13, KEY_B = 14, JUMP = 16 };

// ---- directions --------------------------------------------------------------------------------

TEST(HeroDirections, KeysGiveAngleAndCode) {
  // The rows fix the order of precedence: ahead beats back, and left with right cancel out. So
  // ahead, back and left together give 135 like ahead and left, and back with both sides gives
  // plain 270. Right alone is 360 rather than 0, and -1 with code 0 means no direction.
  struct Case {
    bool ahead, back, left, right;
    float angle;
    int32_t code;
  } cases[] = {
      {true, false, true, false, 135, 10},  {true, false, false, true, 45, 11},
      {true, false, false, false, 90, 37},  {true, false, true, true, 90, 37},
      {true, true, false, false, 90, 37},   {false, true, true, false, 225, 12},
      {false, true, false, true, 315, 13},  {false, true, false, false, 270, 20},
      {false, false, false, true, 360, 34}, {false, false, true, false, 180, 28},
      {false, false, false, false, -1, 0},  {false, false, true, true, -1, 0},
      {false, true, true, true, 270, 20},   {true, true, true, false, 135, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ahead << c.back << c.left << c.right);
    EXPECT_EQ(PlayerController::direction_angle(c.ahead, c.back, c.left, c.right), c.angle);
    EXPECT_EQ(PlayerController::direction_code(c.ahead, c.back, c.left, c.right), c.code);
  }
}

// The result is the heading in degrees plus the direction minus 90, brought into one turn. For
// example, a heading of -90 with direction 360 gives 180, and two full turns (720) with 135 give
// 765, which comes down to 45.
TEST(HeroDirections, CameraRelativeAngle) {
  struct Case {
    float heading;  // radians
    float direction;
    float expected;
  } cases[] = {
      {0.0f, 90.0f, 0.0f},
      {0.0f, 180.0f, 90.0f},
      {0.0f, 0.0f, 270.0f},
      {PI / 2, 90.0f, 90.0f},
      {-PI / 2, 90.0f, 270.0f},
      {-PI / 2, 360.0f, 180.0f},
      {4 * PI, 135.0f, 45.0f},
      // A huge heading ends (a remainder, not repeated additions) and stays within a turn.
      {-1e30f, 90.0f, -2.0f},
  };
  for (const Case& c : cases) {
    CameraView v;
    v.heading = c.heading;
    const float a = PlayerController::camera_relative_angle(v, c.direction);
    SCOPED_TRACE(c.heading);
    // An expected value below -1 marks the row whose exact angle cannot be foretold, because at
    // 1e30 neighbouring floats lie many turns apart. There only the range from 0 up to, but not
    // including, 360 is checked.
    if (c.expected < -1.0f) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    } else {
      EXPECT_NEAR(a, c.expected, 1.0f);
    }
  }
  CameraView v;
  v.heading = std::numeric_limits<float>::quiet_NaN();
  // A heading that is not finite has no angle, and the answer is the same -1 that
  // direction_angle() gives for no direction.
  EXPECT_EQ(PlayerController::camera_relative_angle(v, 90.0f), -1.0f);
  v.heading = std::numeric_limits<float>::infinity();
  EXPECT_EQ(PlayerController::camera_relative_angle(v, 90.0f), -1.0f);
}

// ---- jumps ---------------------------------------------------------------------------------------

TEST_F(HeroActionsTest, JumpSpeedGrowsWithTheHoldUpToAFullHold) {
  // The speed is 5000 plus the part of another 5000 that was held: 10 frames are 200 of 500 ms and
  // give 7000, and 24 frames give 9800. Frame 25 reaches the full 500 ms, so the jump no longer
  // waits for the release.
  build_group({{IDLE}, {UP}});
  struct Case {
    int frames_held;  // frames of 20 ms with the jump key down before its release
    float vertical;
  } cases[] = {
      {1, 5000.0f + 20.0f * 5000.0f / 500.0f},
      {10, 5000.0f + 200.0f * 5000.0f / 500.0f},
      {24, 5000.0f + 480.0f * 5000.0f / 500.0f},
      // Held JUMPMAXD ms the jump fires by itself with the full speed.
      {25, 10000.0f},
      {40, 10000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames_held);
    player_controller = PlayerController{};
    Unit& hero = make_hero();
    int jumped_at = -1;
    // Stops at the frame whose answer is 1. The short holds leave the loop without a jump and need
    // the release frame below; the 40-frame row leaves it at the 25th frame, when the jump fires
    // by itself.
    for (int f = 0; f < c.frames_held && jumped_at < 0; ++f)
      if (frame({JUMP}) == 1) jumped_at = f;
    if (jumped_at < 0) EXPECT_EQ(frame({}), 1);
    EXPECT_EQ(hero.action, UP);
    EXPECT_EQ(hero.jump_flag, 1);
    EXPECT_FLOAT_EQ(hero.hold_point.z, c.vertical);
    // A standing jump goes straight up.
    EXPECT_FLOAT_EQ(hero.hold_point.x, 0.0f);
    EXPECT_FLOAT_EQ(hero.hold_point.y, 0.0f);
    // The hold time must be back at 0 after the jump, or the next one would begin with part of its
    // speed already gathered.
    EXPECT_EQ(player_controller.jump_hold_ms, 0);
    unit_array.clear();
  }
}

// Contrasts two direction keys with one. After the refused jump the hold time must be 0, otherwise
// the second half of the test would start from a longer hold.
TEST_F(HeroActionsTest, JumpTakesOneDirectionKeyButNotTwo) {
  build_group({{IDLE}, {UP}, {RUN}});
  Unit& hero = make_hero();
  // Two direction keys: the released jump key does nothing and its time is dropped.
  frame({AHEAD, LEFT, JUMP});
  frame({AHEAD, LEFT});
  EXPECT_NE(hero.action, UP);
  EXPECT_EQ(player_controller.jump_hold_ms, 0);
  // One direction key: a running jump, 3 x 1400 along the camera's ahead (+x).
  hero.action = IDLE;
  // The frames with the left key may have swung the camera's heading, so it is put back to 0.
  // Ahead is then exactly +x and the whole sideways speed must show up in x.
  camera_manager.camera(0).target.heading = 0.0f;
  frame({AHEAD, JUMP});
  EXPECT_EQ(frame({AHEAD}), 1);
  EXPECT_EQ(hero.action, UP);
  EXPECT_NEAR(hero.hold_point.x, 4200.0f, 1.0f);
  EXPECT_NEAR(hero.hold_point.y, 0.0f, 1.0f);
}

// ---- attacks and combos --------------------------------------------------------------------------

TEST_F(HeroActionsTest, SecondAInsideTheWindowContinuesOnlyWithAnAAEntry) {
  // Runs the same presses with and without an "AA" record. The second press is queued either way;
  // whether the group can follow it is decided only when the window closes, so the difference
  // shows at the end and not at the press.
  for (bool has_aa : {true, false}) {
    SCOPED_TRACE(has_aa);
    std::vector<Rec> recs = {{IDLE}, {ATTACK, "A", 'Y', 600.0f, 0, 100, 400}};
    if (has_aa) recs.push_back({ATTACK, "AA", 'Y', 600.0f, 0, 100, 400});
    build_group(recs);
    player_controller = PlayerController{};
    Unit& hero = make_hero();
    ASSERT_EQ(frame({}, {KEY_A}), 1);
    ASSERT_EQ(hero.action, ATTACK);
    ASSERT_EQ(hero.combo_count, 1);
    // Restarts the attack at 0 ms so that the press time is exact: five empty frames make 100 ms
    // and the press falls at 120. The fifteen frames that follow reach 420, past the window's end
    // at 400.
    playing(hero, ATTACK, 0.0f);
    // Released, then pressed again 120 ms into the attack: inside [100, 400).
    for (int f = 0; f < 5; ++f) frame({});
    EXPECT_EQ(frame({}, {KEY_A}), 1);
    EXPECT_EQ(player_controller.combo_queued, 1);
    // The window closes: the queued letter becomes the next attack when the group has it.
    for (int f = 0; f < 15; ++f) frame({});
    EXPECT_EQ(player_controller.combo_queued, 0);
    if (has_aa) {
      EXPECT_EQ(hero.combo_count, 2);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(hero.combo_letters), 2), "AA");
    } else {
      EXPECT_EQ(hero.combo_count, 1);
      // The string is built with an explicit length of 2 so that the zero after "A" takes part in
      // the comparison. A plain literal would end at that zero and have one letter only.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(hero.combo_letters), 2), std::string("A\0", 2));
    }
    unit_array.clear();
  }
}

// The window runs from 100 to 400 ms. A press at 40 ms is dropped, not kept until the window
// opens, so the combo is still at one letter after 440 ms although the group has an "AA" record.
TEST_F(HeroActionsTest, SecondAOutsideTheWindowIsNotQueued) {
  build_group({{IDLE}, {ATTACK, "A", 'Y', 600.0f, 0, 100, 400}, {ATTACK, "AA", 'Y', 600.0f, 0, 100, 400}});
  Unit& hero = make_hero();
  frame({}, {KEY_A});
  playing(hero, ATTACK, 0.0f);
  frame({});
  // 40 ms in: before the window opens.
  frame({}, {KEY_A});
  EXPECT_EQ(player_controller.combo_queued, 0);
  for (int f = 0; f < 20; ++f) frame({});
  EXPECT_EQ(hero.combo_count, 1);
}

// The B records cost 30 energy. With 20 a B must fail in both places where it could begin, from
// idle and as the second step of a combo; with 100 the same presses reach "AB" and leave 70, as
// the A step is free.
TEST_F(HeroActionsTest, BWithoutTheEnergyIsNeitherStartedNorQueued) {
  build_group({{IDLE},
               {ATTACK, "A", 'Y', 600.0f, 0, 100, 400},
               {ATTACK, "B", 'Y', 600.0f, 30, 100, 400},
               {ATTACK, "AB", 'Y', 600.0f, 30, 100, 400}});
  Unit& hero = make_hero();
  hero.energy_point = 20;
  // Ready: nothing starts and nothing is paid.
  EXPECT_EQ(frame({}, {KEY_B}), 0);
  EXPECT_EQ(hero.action, IDLE);
  EXPECT_EQ(hero.energy_point, 20);
  EXPECT_EQ(player_controller.combo_queued, 0);
  // Busy in an A attack: the B step is not paid, so it does not follow.
  frame({});
  frame({}, {KEY_A});
  playing(hero, ATTACK, 0.0f);
  for (int f = 0; f < 5; ++f) frame({});
  frame({}, {KEY_B});
  for (int f = 0; f < 20; ++f) frame({});
  EXPECT_EQ(hero.combo_count, 1);
  EXPECT_EQ(hero.energy_point, 20);
  // With the energy the same presses give "AB" and pay its cost.
  hero.energy_point = 100;
  // Clears what the first half left behind, the running attack, its letters and any queued press.
  // Otherwise the next A would be taken as a further step of the old combo and not as its first
  // letter.
  hero.stop(0, 1);
  hero.reset_combo();
  player_controller.combo_queued = 0;
  frame({});
  frame({}, {KEY_A});
  playing(hero, ATTACK, 0.0f);
  for (int f = 0; f < 5; ++f) frame({});
  frame({}, {KEY_B});
  for (int f = 0; f < 20; ++f) frame({});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hero.combo_letters), 2), "AB");
  EXPECT_EQ(hero.energy_point, 70);
}

TEST_F(HeroActionsTest, EachChainStepMustComeEarlierInTheAnimation) {
  build_group({{IDLE}, {ATTACK, "", 'Y', 1000.0f}, {CHAIN, "", 'Y', 1000.0f}});
  Unit& hero = make_hero();
  // Going idle resets the count through the reset_chain_count hook. The first step then finds 1
  // and raises it to 2.
  hero.set_action(IDLE, 0, 1);  // the chain count starts at 1
  ASSERT_EQ(player_controller.chain_count, 1);
  // With CHAINPRO 1000 the first step may start at any time of the attack.
  playing(hero, ATTACK, 50.0f);
  EXPECT_EQ(player_controller.chain_attack(true), 1);
  EXPECT_EQ(hero.action, CHAIN);
  EXPECT_EQ(player_controller.chain_count, 2);
  // The second only in the second half of the first chain animation.
  struct Case {
    float played;
    int16_t expected;
  } cases[] = {{100.0f, 0}, {490.0f, 0}, {510.0f, 1}};
  // For the second step the time that may be left is half the animation: at 490 of 1000 ms it is
  // still refused, at 510 it is taken. The animation and the count are set again for each row
  // because an accepted step changes both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.played);
    playing(hero, CHAIN, c.played);
    player_controller.chain_count = 2;
    EXPECT_EQ(player_controller.chain_attack(true), c.expected);
  }
  // The last row was accepted, so the count went from 2 to 3.
  EXPECT_EQ(player_controller.chain_count, 3);
  // Without the key, nothing.
  playing(hero, CHAIN, 900.0f);
  EXPECT_EQ(player_controller.chain_attack(false), 0);
  // With CHAINPRO 500 the first step only in the second half of the attack.
  CharMoveSettings::chain_permille = 500;
  player_controller.chain_count = 1;
  // At 500 permille the limit for the first step is half the attack as well, so 400 of 1000 ms is
  // too early and 600 is late enough.
  playing(hero, ATTACK, 400.0f);
  EXPECT_EQ(player_controller.chain_attack(true), 0);
  playing(hero, ATTACK, 600.0f);
  EXPECT_EQ(player_controller.chain_attack(true), 1);
}

// An attack can be steered near its start and near its end but not in between: of 400 ms, 20 and
// 380 allow a turn and 100 does not. The camera looks along +x, so direction 120 means world angle
// 30, and a wish for 90 degrees to either side becomes 45 or 315.
TEST_F(HeroActionsTest, AnAttackTurnsByAtMost45DegreesAndOnlyEarlyOrLate) {
  build_group({{IDLE}, {ATTACK, "", 'Y', 400.0f}});
  Unit& hero = make_hero();
  struct Case {
    const char* what;
    float played;      // ms into the 400 ms attack
    float direction;   // camera-relative
    float move_angle;  // afterwards (world; the camera looks along +x)
  } cases[] = {
      {"30 degrees 20 ms in", 20.0f, 120.0f, 30.0f},
      {"90 degrees is cut to 45", 20.0f, 180.0f, 45.0f},
      {"90 degrees the other way", 20.0f, 0.0f, 315.0f},
      {"100 ms into the attack: no turn", 100.0f, 120.0f, -1.0f},
      {"late in the attack it turns again", 380.0f, 120.0f, 30.0f},
      {"less than 10 degrees is not a turn", 20.0f, 95.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    playing(hero, ATTACK, c.played);
    // Each row starts with straight ahead (90) as the last direction and with a move angle of -1.
    // The -1 is a marker: if it is still there afterwards, steer() made no turn.
    player_controller.last_move_angle = 90.0f;
    hero.set_move_angle(-1.0f);
    player_controller.steer(c.direction, 3, hero.animation_time_left());
    EXPECT_NEAR(hero.get_move_angle(), c.move_angle, 1.0f);
  }
}

// One hero goes through running, turning, side-stepping and stopping, so each part builds on the
// state before it. The key for left is direction 180, which is world angle 90 while the camera
// still looks along +x.
TEST_F(HeroActionsTest, RunningFollowsTheKeysAndTheCameraSwingsBehind) {
  build_group({{IDLE}, {RUN}, {WALK}, {MOVE_L}});
  Unit& hero = make_hero();
  frame({AHEAD});
  EXPECT_EQ(hero.action, RUN);
  EXPECT_NEAR(hero.get_move_angle(), 0.0f, 1.0f);
  EXPECT_NE(player_controller.run_start_time, 0u);
  // Left alone: the hero runs to the camera's left, and the camera heading turns after him.
  const float before = camera_manager.camera(0).get_target().heading;
  frame({LEFT});
  EXPECT_NEAR(hero.get_move_angle(), 90.0f, 1.0f);
  EXPECT_GT(camera_manager.camera(0).get_target().heading, before);
  // The hold key makes a side step without turning.
  frame({HOLD, LEFT});
  EXPECT_EQ(hero.action, MOVE_L);
  // Letting go stops him.
  frame({});
  EXPECT_EQ(hero.action, IDLE);
  // run_start_time doubles as the flag for running, so it has to return to 0 when he stops and not
  // merely go stale.
  EXPECT_EQ(player_controller.run_start_time, 0u);
}

// Two taps 60 ms apart count as a double tap, and 300 ms apart they do not. The pair of rows with
// A shows that a double tap ahead takes the frame even when the group has no RUSH: A starts no
// attack and the hero just runs.
TEST_F(HeroActionsTest, DoubleTapsDodgeWithTheHoldKeyAndRushAhead) {
  struct Case {
    const char* what;
    bool hold;
    int key;
    int gap_frames;    // frames between the two taps (20 ms each)
    bool with_a;       // attack key A pressed with the second tap
    bool rush_record;  // the group has RUSH
    int16_t expected;  // the hero's action afterwards
  } cases[] = {
      {"hold and back twice: backward dodge", true, BACK, 3, false, false, JUMP_B},
      {"hold and left twice: left dodge", true, LEFT, 3, false, false, JUMP_L},
      {"hold and right twice: right dodge", true, RIGHT, 3, false, false, JUMP_R},
      {"back twice without hold only runs", false, BACK, 3, false, false, RUN},
      {"taps 300 ms apart are two taps", true, BACK, 15, false, false, MOVE_B},
      {"ahead twice: rush", false, AHEAD, 3, false, true, RUSH},
      {"no rush: A with the tap starts no attack", false, AHEAD, 3, true, false, RUN},
      {"rush with A: the rush", false, AHEAD, 3, true, true, RUSH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Rec> recs = {{IDLE}, {RUN}, {MOVE_B}, {MOVE_L}, {MOVE_R}, {ATTACK, "A"}};
    if (c.rush_record) recs.push_back({RUSH, "", 'Y', 800.0f, 10});
    build_group(recs);
    player_controller = PlayerController{};
    Unit& hero = make_hero();
    std::vector<int> held = {c.key};
    if (c.hold) held.push_back(HOLD);
    frame(held, {c.key});
    // The loop starts at 1 because the first tap was itself a frame, so a gap of 3 puts the second
    // tap 60 ms after the first. The hold key stays down between the taps and only the direction
    // key is let go, which is what makes the second tap a new press.
    for (int f = 1; f < c.gap_frames; ++f) frame(c.hold ? std::vector<int>{HOLD} : std::vector<int>{});
    std::vector<int> pressed = {c.key};
    if (c.with_a) pressed.push_back(KEY_A);
    frame(held, pressed);
    EXPECT_EQ(hero.action, c.expected);
    unit_array.clear();
  }
}

// The costs are percentages of the maxima, 40 of 100 energy and 10 of 300 hit points, thus 40 and
// 30. Energy may be spent to the last point, but hit points must exceed their cost, so 31 is
// enough and 30 is not: the attack cannot bring the hero to zero. A refusal must leave both values
// untouched.
TEST_F(HeroActionsTest, EnergyAttackPaysItsCostsOnlyWhenBothCanBePaid) {
  const int32_t saved_mp = unit_constants::egatk_mp, saved_hp = unit_constants::egatk_hp;
  unit_constants::egatk_mp = 40;  // of max energy 100: 40
  unit_constants::egatk_hp = 10;  // of max hit points 300: 30
  struct Case {
    const char* what;
    int32_t energy, hit_points;
    bool record = true;  // the group has a flagged ENGATK
    bool in_air = false;
    uint32_t cool_down = 0;  // combo cool-down start
    bool key = true;
    int16_t answer;
  } cases[] = {
      {"paid", 40, 31, true, false, 0, true, 1},
      {"too little energy", 39, 300, true, false, 0, true, 0},
      {"hit points must exceed their cost", 100, 30, true, false, 0, true, 0},
      {"no record and no level", 100, 300, false, false, 0, true, 0},
      {"in the air", 100, 300, true, true, 0, true, 0},
      {"in a combo cool-down", 100, 300, true, false, 1, true, 0},
      {"no key", 100, 300, true, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Rec> recs = {{IDLE}, {UP}};
    if (c.record) recs.push_back({ENGATK});
    build_group(recs);
    player_controller = PlayerController{};
    Unit& hero = make_hero();
    hero.energy_point = c.energy;
    hero.hit_point = c.hit_points;
    hero.jump_flag = c.in_air ? 1 : 0;
    if (c.in_air) hero.action = UP;
    // Any start time other than 0 means that a combo cool-down is running, and that alone refuses
    // the attack.
    hero.combo_window = c.cool_down;
    EXPECT_EQ(player_controller.energy_attack(c.key), c.answer);
    if (c.answer) {
      EXPECT_EQ(hero.action, ENGATK);
      EXPECT_EQ(hero.energy_point, c.energy - 40);
      EXPECT_EQ(hero.hit_point, c.hit_points - 30);
      // Paying also sets the regeneration time to now, so that energy is not refilled for the time
      // before the attack.
      EXPECT_EQ(hero.ep_regen_time, frame_clock.game_ms);
    } else {
      EXPECT_NE(hero.action, ENGATK);
      EXPECT_EQ(hero.energy_point, c.energy);
      EXPECT_EQ(hero.hit_point, c.hit_points);
    }
    unit_array.clear();
  }
  unit_constants::egatk_mp = saved_mp;
  unit_constants::egatk_hp = saved_hp;
}

TEST_F(HeroActionsTest, GuardHoldsWhileTheKeyIsDown) {
  build_group({{IDLE}, {GUARD1}, {RUN}});
  Unit& hero = make_hero();
  frame({12});
  EXPECT_EQ(hero.action, GUARD1);
  // Guarding, the direction keys neither run nor turn him.
  hero.set_move_angle(123.0f);
  frame({12, AHEAD});
  EXPECT_EQ(hero.action, GUARD1);
  EXPECT_FLOAT_EQ(hero.get_move_angle(), 123.0f);
  frame({});
  EXPECT_EQ(hero.action, IDLE);
}

// ---- potions -------------------------------------------------------------------------------------

class FakePotions : public HeroPotions {
 public:
  std::vector<Slot> slots(const Unit&) override { return carried; }
  // Records the request in place of drinking: the hero's points stay as they are, which lets one
  // hero serve all rows. The value is not part of the call, so 0 is stored for it.
  bool use_item(Unit&, int32_t slot, int32_t item_class) override {
    used.push_back({slot, item_class, 0});
    return true;
  }
  std::vector<Slot> carried;
  std::vector<Slot> used;
};

// The best potion is the one whose value lies closest to what is missing, above or below. With 60
// missing, 50 beats 200, while 50 and 70 are both 10 off and the lower slot decides. The full
// potion (class 25) steps in for healing only when no healing potion is carried, and never for
// energy.
TEST_F(HeroActionsTest, QuickPotionsPickTheClosestFitOfTheirClass) {
  build_group({{IDLE}});
  Unit& hero = make_hero();
  FakePotions potions;
  hero_potions = &potions;
  struct Case {
    const char* what;
    std::vector<HeroPotions::Slot> carried;
    bool energy;
    int32_t slot;  // used, -1 none
    int32_t item_class;
  } cases[] = {
      {"the 50 potion for 60 missing", {{0, 21, 200}, {3, 21, 50}, {5, 25, 999}}, false, 3, 21},
      {"equal fits: the lower slot", {{4, 21, 50}, {2, 21, 70}}, false, 2, 21},
      {"no healing potion: the full one", {{1, 23, 40}, {6, 25, 999}}, false, 6, 25},
      {"nothing to heal with", {{1, 23, 40}}, false, -1, 0},
      {"energy: only energy potions", {{0, 23, 100}, {1, 23, 30}}, true, 1, 23},
      {"energy never takes the full potion", {{6, 25, 999}, {2, 21, 50}}, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hero.hit_point = 240;    // 60 missing
    hero.energy_point = 70;  // 30 missing
    potions.carried = c.carried;
    potions.used.clear();
    if (c.energy)
      player_controller.quick_energy(0);
    else
      player_controller.quick_heal(0);
    if (c.slot < 0) {
      EXPECT_TRUE(potions.used.empty());
    } else {
      ASSERT_EQ(potions.used.size(), 1u);
      EXPECT_EQ(potions.used[0].slot, c.slot);
      EXPECT_EQ(potions.used[0].item_class, c.item_class);
    }
  }
}

// The potions the hero carries in his main bag: the healing potion that best fills what is missing,
// never one of another class, and nothing from a bag that is not there.
TEST_F(HeroActionsTest, QuickPotionsComeFromTheHerosMainBag) {
  build_group({{IDLE}});
  Unit& hero = make_hero();
  // Empties the item table in its destructor, so the entries are also removed when one of the
  // ASSERT lines leaves the test early.
  struct ItemTable {
    ~ItemTable() { item_res.deinit(); }
  } item_table;
  auto potion = [](const char* name, int16_t item_class, int32_t base, int32_t step, int32_t min_level) {
    ItemInfo info;
    info.name = name;
    // The kind of potion is its type code; every potion is a consumable.
    info.class_code = 7;
    info.type_code = item_class;
    info.width = info.height = 1;
    info.stack_max = 5;
    // The value of a carried potion grows with its level above the lowest one: the large potion
    // has base 100, step 50 and lowest level 1, so at level 3 it is worth 100 + 2 x 50 = 200.
    info.main_effect_base = base;
    info.main_effect_step = step;
    info.min_level = min_level;
    return item_res.add(info);
  };
  const int16_t large = potion("LARGE_HEAL", HeroPotions::HEALING, 100, 50, 1);
  const int16_t energy = potion("ENERGY", HeroPotions::ENERGY, 60, 0, 0);
  const int16_t small = potion("SMALL_HEAL", HeroPotions::HEALING, 50, 0, 0);
  // Overrides only use_item(), so the potions on offer come from the real slots() reading the
  // hero's bag, while the choice is recorded and nothing is drunk.
  struct UseOnly : HeroPotions {
    bool use_item(Unit&, int32_t slot, int32_t item_class) override {
      used.push_back({slot, item_class, 0});
      return true;
    }
    std::vector<Slot> used;
  } potions;
  hero_potions = &potions;

  // No bag: nothing to drink.
  hero.equipment.reset();
  hero.hit_point = 240;  // 60 missing
  player_controller.quick_heal(0);
  EXPECT_TRUE(potions.used.empty());

  hero.equipment = std::make_unique<UnitEquipment>();
  hero.equipment->ensure_grids();
  const int32_t large_slot = hero.equipment->place_in_bag(large, 3, 1, 0, 0, 0, 0, 0, 0, 0);  // 200
  const int32_t energy_slot = hero.equipment->place_in_bag(energy, 0, 2, 0, 0, 0, 0, 1, 0, 0);
  const int32_t small_slot = hero.equipment->place_in_bag(small, 0, 1, 0, 0, 0, 0, 2, 0, 0);
  // A slot number above 0 means the potion found a place. The choice below would prove nothing if
  // the small potion were missing.
  ASSERT_GT(small_slot, 0);
  const std::vector<HeroPotions::Slot> carried = HeroPotions().slots(hero);
  ASSERT_EQ(carried.size(), 3u);
  EXPECT_EQ(carried[0].slot, large_slot);
  EXPECT_EQ(carried[0].value, 200);
  EXPECT_EQ(carried[1].item_class, HeroPotions::ENERGY);

  // 60 missing: the 50 potion, not the energy potion whose value fits exactly.
  player_controller.quick_heal(0);
  ASSERT_EQ(potions.used.size(), 1u);
  EXPECT_EQ(potions.used[0].slot, small_slot);
  EXPECT_EQ(potions.used[0].item_class, HeroPotions::HEALING);
  // 60 energy are now missing, which the potion of 60 fills exactly.
  hero.energy_point = 40;
  player_controller.quick_energy(0);
  ASSERT_EQ(potions.used.size(), 2u);
  EXPECT_EQ(potions.used[1].slot, energy_slot);
  // With the small one gone, the large one.
  hero.equipment->remove_from_bag(small_slot, 0);
  // The large potion is 140 over what is missing and is still taken, because nothing closer of its
  // class is left. The energy potion in the bag stays out of the choice.
  player_controller.quick_heal(0);
  ASSERT_EQ(potions.used.size(), 3u);
  EXPECT_EQ(potions.used[2].slot, large_slot);
}

// ---- the auto target -----------------------------------------------------------------------------

TEST_F(HeroActionsTest, AutoTargetIsTheNearestEnemyInFrontWithinRange) {
  build_group({{IDLE}, {ATTACK, "A"}});
  // Nations 1 and 2 at war.
  nation_array.create_empty(1)->set_hostile(2, true);
  nation_array.create_empty(2)->set_hostile(1, true);
  struct Enemy {
    D3DVECTOR at;
    int16_t nation = 2;
  };
  // Closeness is the sideways distance from the forward line, not the angle or the way to walk:
  // (120, 10) wins over the nearer (50, -30). In the tie row both are 20 aside, and the later
  // record wins although its angle is the wider one.
  struct Case {
    const char* what;
    std::vector<Enemy> enemies;
    int32_t expected;  // index into enemies + 1, 0 none
  } cases[] = {
      {"nearest to the forward line", {{{100, 40, 0}}, {{120, 10, 0}}, {{50, -30, 0}}}, 2},
      {"behind is not in front", {{{-20, 0, 0}}}, 0},
      {"beyond 150 is too far", {{{151, 0, 0}}}, 0},
      {"a friend is no target", {{{100, 0, 0}, 1}}, 0},
      {"ties go to the higher record", {{{100, 20, 0}}, {{60, -20, 0}}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_array.clear();
    player_controller = PlayerController{};
    Unit& hero = make_hero();
    std::vector<int32_t> recnos;
    for (const Enemy& e : c.enemies) recnos.push_back(add_unit(e.nation, e.at).recno);
    // The target is looked for while he attacks, so he is put into the attack with idle as the
    // action before it.
    hero.action = ATTACK;
    hero.prev_action = IDLE;
    player_controller.update_auto_target();
    // Record numbers are collected as the units are added, because the hero takes a record too and
    // an enemy's place in the row is not its number.
    const int32_t want = c.expected ? recnos[size_t(c.expected - 1)] : 0;
    EXPECT_EQ(player_controller.auto_target, want);
    if (want) {
      const Unit& t = *unit_array[want];
      // Choosing a target also turns the hero to it. The angle is brought into 0..360 before
      // comparing, so the target at (60, -20) is expected at about 341.6 and not at -18.4.
      EXPECT_NEAR(hero.get_move_angle(),
                  std::fmod(std::atan2(t.position.y, t.position.x) * 180.0f / PI + 360.0f, 360.0f), 0.01f);
    }
  }
  // Dropped as soon as the hero no longer attacks.
  unit_array[int32_t(player_controller.unit_recno)]->action = IDLE;
  // Any number other than 0 will do here, since the target has to be dropped for the missing
  // attack and not because of what the number names.
  player_controller.auto_target = 5;
  player_controller.update_auto_target();
  EXPECT_EQ(player_controller.auto_target, 0);
  nation_array.deinit();
}

// ---- mouse look ----------------------------------------------------------------------------------

enum { M_AHEAD = 4, M_BACK = 5, M_LEFT = 6, M_RIGHT = 7, M_WALK = 10 };

// The turn is cut to whole degrees. A unit is worth 0.04 degrees at sensitivity -1 and 0.32 at +1,
// so 24 units give 0.96 and no turn, 25 give one degree, and 10 at the highest setting give 3.2,
// counted as 3. Moving right lowers the angle, hence 359 for one degree.
TEST_F(HeroActionsTest, TheMouseTurnsTheHeroBySensitivityAndAnAttackAtMost45Degrees) {
  struct Case {
    const char* what;
    float sensitivity;
    int32_t x;
    int16_t action;  // IDLE or ATTACK
    float angle;     // the hero's move angle after, from 0
  } cases[] = {
      {"sensitivity -1: 24 units make no degree", -1.0f, 24, IDLE, 0.0f},
      {"sensitivity -1: 25 units make one", -1.0f, 25, IDLE, 359.0f},
      {"sensitivity -1: to the left", -1.0f, -50, IDLE, 2.0f},
      {"sensitivity +1: 10 units make three", 1.0f, 10, IDLE, 357.0f},
      {"sensitivity +1: 100 units make 32", 1.0f, 100, IDLE, 328.0f},
      {"attacking: 45 at most", 1.0f, 1000, ATTACK, 315.0f},
      {"attacking: 45 at most the other way", 1.0f, -1000, ATTACK, 45.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_group({{IDLE}, {ATTACK, "A"}});
    player_controller = PlayerController{};
    player_controller.set_mouse_sensitivity(c.sensitivity);
    camera_behind();
    Unit& hero = make_hero();
    if (c.action == ATTACK) playing(hero, ATTACK, 100.0f);
    frame3({}, {}, {c.x, 0});
    EXPECT_FLOAT_EQ(hero.get_move_angle(), c.angle);
    EXPECT_NEAR(hero.get_facing(), c.angle * PI / 180.0f, 1e-4f);
    // The camera turns with him.
    const float turned = c.angle > 180.0f ? c.angle - 360.0f : c.angle;
    // The camera's heading is signed while the move angle runs from 0 to 360, so 315 has to be
    // compared as -45.
    EXPECT_NEAR(camera_manager.camera(0).get_target().heading, turned * PI / 180.0f, 1e-4f);
    unit_array.clear();
  }
}

// While the heading is held the mouse still turns the hero, 100 units at sensitivity 0 being 18
// degrees, but neither heading nor pitch of the camera follows. Both mouse axes are moved so that
// both can be checked.
TEST_F(HeroActionsTest, AHeldHeadingTurnsTheHeroButNotTheCamera) {
  build_group({{IDLE}});
  camera_behind();
  Unit& hero = make_hero();
  player_controller.heading_hold = 2;
  frame3({}, {}, {100, 40});
  EXPECT_FLOAT_EQ(hero.get_move_angle(), 342.0f);
  EXPECT_FLOAT_EQ(camera_manager.camera(0).get_target().heading, 0.0f);
  EXPECT_FLOAT_EQ(camera_manager.camera(0).get_target().pitch, 0.19198622f);
}

TEST_F(HeroActionsTest, TheMouseTiltsTheCameraWithinItsRangeAndNotIntoAHill) {
  // 28 units make 5.04 degrees, counted as 5. Going down to 6 degrees would put the eye at about
  // 50 + 187.5 x sin 6 = 69.6, above a floor of 40 but below one of 75, so the second move is
  // refused as a whole and the pitch stays at 11. Upward moves skip this check.
  struct Case {
    const char* what;
    int32_t y;
    bool invert;
    float floor;  // height of a floor square under the camera; -1 none
    float pitch;  // after, degrees
  } cases[] = {
      {"up by 5", 28, false, -1.0f, 11.0f + 5.0f},
      {"inverted: down by 5", 28, true, -1.0f, 11.0f - 5.0f},
      {"stops at 35 up", 1000, false, -1.0f, 35.0f},
      {"stops at 20 down", -1000, false, -1.0f, -20.0f},
      {"down, the ground below the eye", -28, false, 40.0f, 6.0f},
      {"down into a hill: refused", -28, false, 75.0f, 11.0f},
      {"up, the hill does not matter", 28, false, 500.0f, 16.0f},
  };
  // Declared outside the loop because the attached physics world refers to it and must not outlive
  // it within a case.
  PathSpace space;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_group({{IDLE}});
    player_controller = PlayerController{};
    config.invert_mouse = c.invert;
    // Sensitivity 0: 0.18 degrees a unit.
    physis_sys.create();
    if (c.floor >= 0.0f) {
      walk_fixtures::read_image(space,
                                walk_fixtures::squares_in_a_row(1, 2000, -1000, -1000, int32_t(c.floor)));
      const float box[6] = {-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 1000.0f};
      ASSERT_TRUE(physis_sys.attach_path_spaces(&space, &space, 0, 0, box));
    }
    camera_behind();
    make_hero();
    frame3({}, {}, {0, c.y});
    EXPECT_NEAR(camera_manager.camera(0).get_target().pitch, c.pitch * PI / 180.0f, 1e-4f);
    // Starts the physics world afresh so that it no longer uses the floor of this case before the
    // next one reads another image into the same space.
    physis_sys.create();
    unit_array.clear();
  }
  config.invert_mouse = 0;
}

// The answer tells movement from the rest: running, walking and stepping answer 0, while dodges
// and blocked keys answer 1. A double tap without a dodge record answers 1 as well and does not
// fall back to the side step, although the group has MOVE_R.
TEST_F(HeroActionsTest, MouseSchemeKeysStepRunWalkAndDodge) {
  struct Case {
    const char* what;
    std::vector<int> held;
    int tap = 0;  // tapped twice, three frames apart
    bool dodge_records = true;
    int16_t answer;
    int16_t action;
  } cases[] = {
      {"ahead runs", {M_AHEAD}, 0, true, 0, RUN},
      {"ahead with the walk key walks", {M_AHEAD, M_WALK}, 0, true, 0, WALK},
      {"left steps left", {M_LEFT}, 0, true, 0, MOVE_L},
      {"back steps back", {M_BACK}, 0, true, 0, MOVE_B},
      {"left and right together: nothing", {M_LEFT, M_RIGHT}, 0, true, 1, IDLE},
      {"left twice dodges left", {}, M_LEFT, true, 1, JUMP_L},
      {"back twice dodges back", {}, M_BACK, true, 1, JUMP_B},
      {"no dodge in the group: the taps do nothing", {}, M_RIGHT, false, 1, IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Rec> recs = {{IDLE}, {RUN}, {WALK}, {MOVE_L}, {MOVE_R}, {MOVE_B}};
    if (c.dodge_records) recs.insert(recs.end(), {{JUMP_B}, {JUMP_L}, {JUMP_R}});
    build_group(recs);
    player_controller = PlayerController{};
    camera_behind();
    Unit& hero = make_hero();
    int16_t answer = 0;
    if (c.tap) {
      // Two empty frames between the presses put the second tap 60 ms after the first, and only
      // the answer to that second tap is kept.
      frame3({c.tap}, {c.tap});
      frame3({});
      frame3({});
      answer = frame3({c.tap}, {c.tap});
    } else {
      // The mouse moves along with the held keys, so the row with left and right together can show
      // that the motion is ignored there too.
      answer = frame3(c.held, {}, {200, 0});
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(hero.action, c.action);
    // Left with right ignores the mouse too.
    if (c.held.size() == 2 && c.held[1] == M_RIGHT) EXPECT_FLOAT_EQ(hero.get_move_angle(), 0.0f);
    unit_array.clear();
  }
}

TEST_F(HeroActionsTest, APausedGameTakesNoActionFromTheMouseScheme) {
  build_group({{IDLE}, {RUN}});
  camera_behind();
  Unit& hero = make_hero();
  // The keys are filled by hand because frame3() has no way to pause. A key and a mouse motion
  // that would both act in a running game are set, so the test cannot pass merely for lack of
  // input.
  HeroKeys keys;
  keys.held[M_AHEAD] = true;
  keys.sum_dx = 100;
  keys.game_running = false;
  EXPECT_EQ(player_controller.input_mode3(keys), 0);
  EXPECT_EQ(hero.action, IDLE);
  EXPECT_FLOAT_EQ(hero.get_move_angle(), 0.0f);
}

// At 0.09 degrees a unit, 100 units turn the camera by 9 degrees and 1000 would turn it by 90,
// which is cut to the limit of 30 on either side of the rider's facing. With camera_follows_hero
// set the mouse does not move the heading at all.
TEST_F(HeroActionsTest, TheRidersCameraStaysWithinTheAngleLimitOfHisFacing) {
  struct Case {
    const char* what;
    uint8_t follows;
    float limit;
    int32_t last_x;
    float heading;  // degrees after, the rider facing 0
  } cases[] = {
      {"within the limit", 0, 30.0f, 100, -9.0f},
      {"beyond it to the right", 0, 30.0f, 1000, -30.0f},
      {"beyond it to the left", 0, 30.0f, -1000, 30.0f},
      {"the camera behind the rider", 1, 30.0f, 1000, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_group({{IDLE}, {H_IDLE}});
    player_controller = PlayerController{};
    config.camera_follows_hero = c.follows;
    config.camera_angle_limit = c.limit;
    camera_behind();
    make_hero();
    player_controller.riding = 1;
    // Sensitivity 0 and 20 ms: 0.09 degrees a unit of the last poll.
    frame3({}, {}, {0, 0, c.last_x, 0});
    EXPECT_NEAR(camera_manager.camera(0).get_target().heading, c.heading * PI / 180.0f, 1e-4f);
    unit_array.clear();
  }
  config.camera_follows_hero = 0;
  config.camera_angle_limit = 0.0f;
}

// ---- ladders -------------------------------------------------------------------------------------

TEST_F(HeroActionsTest, TheInteractKeyPutsTheHeroOnALadderAndTheKeysClimbItOntoTheWall) {
  build_group({{IDLE},
               {C_IDLE_A},
               {C_IDLE_B},
               {C_UP_SA, "", 'Y', 300.0f},
               {C_UP_AB, "", 'Y', 300.0f},
               {C_UP_BA, "", 'Y', 300.0f},
               {C_UP_AC, "", 'Y', 300.0f},
               {C_UP_BC, "", 'Y', 300.0f},
               {C_UP_CS, "", 'Y', 300.0f}});
  // The interact key's position in the keyboard scheme's arrays.
  constexpr int INTERACT = 17;
  trigger_system.clear();
  ItemInfo type;
  type.class_code = 11;
  type.height = 220;
  // An item off the update list comes first, so that the ladder's item and update numbers differ.
  ItemInfo armour;
  armour.class_code = 5;
  item_array.create(item_res.add(armour));
  // The ladder's front faces the hero, 60 ahead of him.
  const int32_t ladder = item_array.create(item_res.add(type));
  ASSERT_NE(item_array[ladder]->update_number, ladder);
  item_array[ladder]->position = D3DVECTOR{60, 0, 0};
  // A heading of pi points the ladder's front back along -x, towards the hero at the origin.
  item_array[ladder]->heading = PI;
  Unit& hero = make_hero();
  // The units reach the controller's leave_common() through this hook, so it has to lead to the
  // real controller for item_control to end when he gets off.
  units_imports.leave_common = [] { player_controller.leave_common(); };
  hero.actor->collision =
      physis_sys.objects.create(physis_sys, hero.actor, 1.0f, D3DVECTOR{10, 10, 40}, 6, 1);
  hero.actor->set_position(hero.position);

  // Facing away from it nothing happens; facing it the key tells the ladder and gets him on.
  hero.set_facing(PI);
  // Both the ladder and the key are right here and only his facing is wrong, so no trigger may be
  // sent and no control may begin.
  frame({}, {INTERACT});
  EXPECT_EQ(player_controller.item_control, 0);
  EXPECT_EQ(hero.ladder_item, 0);
  EXPECT_EQ(trigger_system.count(), 0);
  hero.set_facing(0.0f);
  frame({}, {INTERACT});
  ASSERT_EQ(player_controller.item_control, 1);
  EXPECT_EQ(hero.ladder_item, ladder);
  ASSERT_EQ(trigger_system.count(), 1);
  EXPECT_EQ(trigger_system[1]->target_category, 2u);
  EXPECT_EQ(trigger_system[1]->victim, item_array[ladder]->update_number) << "addressed by its update number";
  EXPECT_EQ(trigger_system[1]->radius, 200.0f);

  // Ahead climbs: rung by rung, the last climb, off onto the wall top behind the ladder.
  float highest = 0.0f;
  // Keys and animation are separate steps: frame() passes the key on and update_action() carries
  // the climb forward. The limit of 400 frames, 8 seconds of game time, ends the test with a
  // failure if he never gets off.
  for (int i = 0; i < 400 && player_controller.item_control; ++i) {
    frame({AHEAD});
    hero.update_action();
    // The height is recorded only while he is on the ladder, so the later check that he stands
    // higher than this proves the last step up onto the wall.
    if (hero.ladder_item) highest = std::max(highest, hero.position.z);
  }
  EXPECT_EQ(player_controller.item_control, 0);
  EXPECT_EQ(hero.ladder_item, 0);
  EXPECT_GT(highest, 110.0f);
  EXPECT_GT(hero.position.z, highest);
  EXPECT_GT(hero.position.x, 60.0f);
  // The collision object refers to the actor, which the fixture frees later, so it is removed here
  // first and its number is cleared.
  physis_sys.remove(hero.actor->collision);
  hero.actor->collision = 0;
  trigger_system.clear();
  item_array.deinit();
  item_res.deinit();
}

// ---- game controller -----------------------------------------------------------------------------

// A stick of range 0..256 (centre 128) pushed by (dx, dy) from the centre.
Stick pushed(int32_t dx, int32_t dy) {
  Stick s;
  s.max_x = s.max_y = 256;
  s.x = 128 + dx;
  s.y = 128 + dy;
  return s;
}

TEST(GameControllerStick, LevelsByTheShareOfTheRangeAndAnglesThroughAByte) {
  // The level comes from the axis pushed further, in sixteenths of the range of 256: below 32 is
  // 0, from 80 on is 3. The angle is cut to a step of 360/256 degrees: (-40, 90) lies at 246.04,
  // which is step 174 and gives 244.6875. A small push still has an angle; only a centred stick
  // answers -1.
  struct Case {
    const char* what;
    Stick stick;
    int32_t level;
    float angle;
  } cases[] = {
      {"at rest", pushed(0, 0), 0, -1.0f},
      {"less than 2/16 stands", pushed(31, 0), 0, 0.0f},
      {"2/16 walks", pushed(32, 0), 1, 0.0f},
      {"up to 5/16 walks", pushed(0, -79), 2, 90.0f},
      {"5/16 runs", pushed(0, 80), 3, 270.0f},
      {"the larger axis counts", pushed(-40, 90), 3, 244.6875f},
      {"30 degrees in 1.40625-degree steps", pushed(100, -58), 3, 29.53125f},
      {"to the left", pushed(-100, 0), 3, 180.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlayerController::stick_level(c.stick), c.level);
    EXPECT_FLOAT_EQ(PlayerController::stick_angle(c.stick), c.angle);
  }
  // An axis whose maximum equals its minimum counts as centred: no division by its empty range.
  Stick flat = pushed(100, 0);
  // With x left out the stick counts as centred although x still reads 228. Once y is pushed as
  // well the angle is straight back, 270, and the idle x does not bend it.
  flat.min_x = flat.max_x = 0;
  EXPECT_EQ(PlayerController::stick_level(flat), 0);
  EXPECT_FLOAT_EQ(PlayerController::stick_angle(flat), -1.0f);
  flat.y = 228;
  EXPECT_EQ(PlayerController::stick_level(flat), 3);
  EXPECT_FLOAT_EQ(PlayerController::stick_angle(flat), 270.0f);
}

// The controller scheme has its own numbers; its hold button is 2 where the keyboard's hold key is
// 3.
enum { P_HOLD = 2, P_A = 13, P_B = 14 };

// The stick's position and its direction code are given separately, using the codes of the
// keyboard directions: 37 ahead, 34 right, 28 left. The position sets the pace, 60 of 256 walking
// and 100 running, and the code serves the steps and flicks. A flick counts as new only after a
// frame at rest, so two in a row remain one long push.
TEST_F(HeroActionsTest, TheStickWalksRunsAndDodgesWithTheControllerAttached) {
  const int32_t saved_mp = unit_constants::egatk_mp, saved_hp = unit_constants::egatk_hp;
  unit_constants::egatk_mp = 10;
  unit_constants::egatk_hp = 0;
  struct Frame {
    Stick stick;
    int32_t code;
    std::vector<int> held, pressed;
  };
  const Frame rest{pushed(0, 0), 0, {}, {}};
  const Frame right_flick{pushed(100, 0), 34, {P_HOLD}, {}};
  struct Case {
    const char* what;
    bool attached;
    std::vector<Frame> frames;
    int16_t answer;  // of the last frame
    int16_t action;
  } cases[] = {
      {"no controller answers 0", false, {{pushed(0, -100), 37, {}, {}}}, 0, IDLE},
      {"a little push stands", true, {{pushed(0, -31), 37, {}, {}}}, 0, IDLE},
      {"part way walks", true, {{pushed(0, -60), 37, {}, {}}}, 0, WALK},
      {"fully out runs", true, {{pushed(0, -100), 37, {}, {}}}, 0, RUN},
      {"the hold button steps aside", true, {{pushed(-100, 0), 28, {P_HOLD}, {}}}, 1, MOVE_L},
      {"two flicks right with rest between dodge", true, {right_flick, rest, right_flick}, 1, JUMP_R},
      {"two flicks right without rest do not", true, {right_flick, right_flick}, 1, MOVE_R},
      {"A and B together: the energy attack only", true, {{pushed(0, 0), 0, {}, {P_A, P_B}}}, 1, ENGATK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_group(
        {{IDLE}, {WALK}, {RUN}, {MOVE_L}, {MOVE_R}, {JUMP_R}, {ATTACK, "A"}, {ATTACK, "B"}, {ENGATK}});
    player_controller = PlayerController{};
    // input_mode1() is called directly, but the controller's mode is set too, since other parts of
    // the controller look at it.
    player_controller.mode = 1;
    camera_behind();
    Unit& hero = make_hero();
    int16_t answer = -1;
    for (const Frame& f : c.frames) {
      frame_clock.game_ms += FRAME_MS;
      frame_clock.game_elapsed_ms = int32_t(FRAME_MS);
      HeroKeys keys;
      keys.pad_attached = c.attached;
      keys.stick = f.stick;
      keys.stick_code = f.code;
      for (int a : f.held) keys.held[a] = true;
      for (int a : f.pressed) keys.pressed[a] = keys.held[a] = true;
      answer = player_controller.input_mode1(keys);
    }
    EXPECT_EQ(answer, c.answer);
    // In the row with A and B the group also has both single attacks, so ENGATK shows that the
    // pair is tried before either of them.
    EXPECT_EQ(hero.action, c.action);
    unit_array.clear();
  }
  unit_constants::egatk_mp = saved_mp;
  unit_constants::egatk_hp = saved_hp;
}

// ---- aiming --------------------------------------------------------------------------------------

class AimTest : public HeroActionsTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, because it resets the controller and the cameras that the aim
    // settings below work with. TearDown() goes the other way and ends with the base.
    HeroActionsTest::SetUp();
    saved_[0] = CharMoveSettings::aim_radius;
    saved_[1] = CharMoveSettings::aim_max_distance;
    saved_[2] = CharMoveSettings::aim_height;
    CharMoveSettings::aim_radius = 20.0f;
    CharMoveSettings::aim_max_distance = 1000.0f;
    CharMoveSettings::aim_height = 30.0f;
    // Nations 1 and 2 at war.
    nation_array.create_empty(1)->set_hostile(2, true);
    nation_array.create_empty(2)->set_hostile(1, true);
  }
  void TearDown() override {
    nation_array.deinit();
    CharMoveSettings::aim_radius = saved_[0];
    CharMoveSettings::aim_max_distance = saved_[1];
    CharMoveSettings::aim_height = saved_[2];
    // Aiming puts arrows and weapons into the hero's hands as real items, so the item array is
    // emptied here as well.
    item_array.deinit();
    HeroActionsTest::TearDown();
  }
  // The aim camera at the origin looking along +x, the aim's base heading 0.
  void aim_camera(float heading = 0.0f, float pitch = 0.0f) {
    CameraView v;
    v.target = D3DVECTOR{0.0f, 0.0f, 0.0f};
    v.heading = heading;
    v.pitch = pitch;
    // With a distance of 0 the eye is the camera's target itself, so the line of sight starts
    // exactly at the origin. The base angles are those from which the turning limits are measured.
    v.distance = 0.0f;
    camera_manager.camera(1).start(v, v, Misc::now_ms());
    player_controller.aim_base_heading = 0.0f;
    player_controller.aim_base_pitch = 0.0f;
  }
  float saved_[3] = {};
};

TEST_F(AimTest, TheLockIsTheNearestLiveEnemyInTheCorridorWithinReach) {
  build_group({{IDLE}});
  UnitType horse;
  std::snprintf(horse.name, sizeof horse.name, "HORSE");
  horse.kind = UNIT_KIND_HORSE;
  horse.hit_points = 100;
  const int16_t horse_type = int16_t(unit_res.add(std::move(horse)));
  struct Target {
    D3DVECTOR at;
    int16_t nation = 2;
    bool dead = false, horse = false;
  };
  // The corridor is 20 wide to each side near the eye and opens with distance: 40 aside at 100 is
  // out, while 25 aside at 900 is in. Among those inside, the nearest to the eye wins, so 300
  // beats 500 even though it is off the line.
  struct Case {
    const char* what;
    std::vector<Target> targets;
    int32_t expected;  // index into targets + 1, 0 none
  } cases[] = {
      {"the nearest in the corridor", {{{500, 0, 0}}, {{300, 10, 0}}}, 2},
      {"beside the corridor", {{{100, 40, 0}}}, 0},
      {"the corridor widens with distance", {{{900, 25, 0}}}, 1},
      {"beyond AIM_MXD", {{{1001, 0, 0}}}, 0},
      {"a friend", {{{300, 0, 0}, 1}}, 0},
      {"the dead", {{{300, 0, 0}, 2, true}}, 0},
      {"a horse", {{{300, 0, 0}, 2, false, true}}, 0},
      {"at the eye: no square root of a negative", {{{0, 0, 0}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_array.clear();
    player_controller = PlayerController{};
    make_hero();
    aim_camera();
    std::vector<int32_t> recnos;
    for (const Target& t : c.targets) {
      Unit& u = add_unit(t.nation, t.at);
      // The type is changed after the unit has been added, since add_unit() creates only the
      // fixture's own type.
      if (t.horse) u.unit_type = horse_type;
      if (t.dead) u.hit_point = 0;
      recnos.push_back(u.recno);
    }
    EXPECT_EQ(player_controller.find_aim_target(), c.expected ? recnos[size_t(c.expected - 1)] : 0);
  }
  // A camera turned out of the heading window locks nothing.
  aim_camera(31.0f * PI / 180.0f);
  // The enemy of the last row is still standing there and was locked with the camera at 0, so the
  // turn of 31 degrees alone makes the difference.
  EXPECT_EQ(player_controller.find_aim_target(), 0);
}

TEST_F(AimTest, TurningStopsAtTheLimitOutsideMouseLookDropsTheLockAndRefusesNonFiniteHeadings) {
  build_group({{IDLE}});
  Unit& hero = make_hero();
  aim_camera();
  // Any number will do; the first turn has to drop it.
  player_controller.aim_target = 9;
  // Keyboard: three degrees a frame to the right, refused once 30 would be reached.
  for (int i = 0; i < 20; ++i) player_controller.turn_aim(0.0f, 3);
  // Twenty steps would make 60 degrees. The step that would reach 30 is refused whole and not
  // shortened, so the heading rests at the last multiple of 3 below it, 27.
  EXPECT_NEAR(camera_manager.camera(1).get_target().heading, -27.0f * PI / 180.0f, 1e-4f);
  EXPECT_NEAR(hero.get_move_angle(), -27.0f, 1e-3f);
  EXPECT_EQ(player_controller.aim_target, 0);
  EXPECT_EQ(player_controller.aim_turning, 1);
  // No turn input: no turning.
  player_controller.turn_aim(-1.0f, 0);
  EXPECT_EQ(player_controller.aim_turning, 0);
  // Mouse look: the heading goes round freely, only the pitch stops.
  player_controller.mode = 3;
  aim_camera();
  player_controller.aim_mouse_dx = -100;  // sensitivity 0: 7.2 degrees left a frame
  for (int i = 0; i < 10; ++i) player_controller.turn_aim(180.0f, 3);
  // Ten frames of 7.2 degrees make 72, well past the 30 that stop the keyboard, so the limit does
  // not apply to the heading here.
  EXPECT_NEAR(camera_manager.camera(1).get_target().heading, 72.0f * PI / 180.0f, 1e-3f);
  player_controller.aim_mouse_dx = 0;
  player_controller.aim_mouse_dy = 100;
  for (int i = 0; i < 10; ++i) player_controller.turn_aim(270.0f, 3);
  // The pitch moves 7.2 degrees a frame too and stops after four of them: 28.8 is reached, and the
  // fifth step to 36 is refused.
  EXPECT_NEAR(camera_manager.camera(1).get_target().pitch, 28.8f * PI / 180.0f, 1e-3f);
  // A heading that is not a number (a damaged save, a script) is refused at once.
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    // The motion takes no such block: the damaged values are put in its record.
    aim_camera(0.0f);
    camera_manager.camera(1).target.heading = camera_manager.camera(1).current.heading = bad;
    player_controller.turn_aim(0.0f, 3);
    EXPECT_FALSE(std::isfinite(camera_manager.camera(1).get_target().heading));
    EXPECT_EQ(player_controller.find_aim_target(), 0);
  }
}

TEST_F(AimTest, AShotAtATargetAtTheEyeKeepsTheLineOfSight) {
  build_group({{IDLE}, {SHTIDLE}, {SHTOUT}});
  Unit& hero = make_hero();
  hero.equipment = std::make_unique<UnitEquipment>();
  // He gets arrows before the bow, so the refusal of the first shot can only come from the missing
  // bow.
  hero.equipment->set_ammo_slot(1, 0, 10);
  ASSERT_TRUE(hero.equipment->ammo_item());
  aim_camera();
  Unit& target = add_unit(2, D3DVECTOR{0.0f, 0.0f, -60.0f});
  player_controller.aim_target = target.recno;
  playing(hero, SHTIDLE, 100.0f);
  // Without the bow no shot.
  EXPECT_EQ(player_controller.fire_aimed_shot(true), 0);
  struct ItemTable {
    ~ItemTable() { item_res.deinit(); }
  } item_table;
  ItemInfo bow;
  bow.name = "BOW";
  bow.type_code = 11;
  ASSERT_TRUE(hero.equipment->set_ranged_slot(item_res.add(bow), 0, 1));
  EXPECT_EQ(player_controller.fire_aimed_shot(true), 1);
  // The target gives no usable direction from the eye, so the aim point must be the unit vector of
  // the camera's view, here +x, and not a division by a zero distance.
  EXPECT_FLOAT_EQ(hero.aim_point.x, 1.0f);
  EXPECT_FLOAT_EQ(hero.aim_point.y, 0.0f);
  EXPECT_FLOAT_EQ(hero.aim_point.z, 0.0f);
}

// The answer says whether the key was used up, not whether aiming began: in interact mode
// start_aim() answers 1 and yet aiming stays 0. While he aims, the hero is held and his actor is
// disabled, and both must be undone by whichever way the aim ends.
TEST_F(AimTest, AimingBeginsEndsByTheModesRuleAndAHitEndsIt) {
  build_group({{IDLE}, {SHTLOAD, "", 'Y', 1000.0f}, {SHTIDLE}});
  struct Case {
    const char* what;
    int mode;
    int32_t scenario_mode;
    bool arrows;
    int16_t started;
    bool aiming;
    int16_t action;
  } cases[] = {
      {"with arrows it loads", 0, 0, true, 1, true, SHTLOAD},
      {"without arrows: aiming, no loading", 3, 0, false, 1, true, IDLE},
      {"interact mode takes the key", 0, 1, true, 1, false, IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_array.clear();
    player_controller = PlayerController{};
    player_controller.mode = c.mode;
    if (c.scenario_mode)
      units_imports.scenario_mode = [] { return int32_t{1}; };
    else
      units_imports.scenario_mode = [] { return int32_t{0}; };
    Unit& hero = make_hero();
    if (c.arrows) {
      hero.equipment = std::make_unique<UnitEquipment>();
      hero.equipment->set_ammo_slot(1, 0, 10);
    }
    EXPECT_EQ(player_controller.start_aim(true), c.started);
    EXPECT_EQ(player_controller.aiming, c.aiming);
    EXPECT_EQ(hero.action, c.action);
    EXPECT_EQ(hero.hold_flag, c.aiming);
    EXPECT_EQ(hero.actor->enabled, c.aiming ? 0 : 1);
    if (!c.aiming) continue;
    // The aim key again ends it in modes 0 and 3; in mode 1 letting go does.
    EXPECT_EQ(player_controller.cancel_aim(false), 0);
    EXPECT_EQ(player_controller.cancel_aim(true), 1);
    EXPECT_EQ(player_controller.aiming, 0);
    EXPECT_EQ(hero.actor->enabled, 1);
    // Begun again, a hit ends it on the next update.
    ASSERT_EQ(player_controller.start_aim(true), 1);
    // A hit is reported to the controller through aim_state on the unit. update() notices it and
    // ends the aim without any key.
    hero.aim_state = 1;
    player_controller.update();
    EXPECT_EQ(player_controller.aiming, 0);
    EXPECT_EQ(hero.hold_flag, 0);
    EXPECT_EQ(hero.actor->enabled, 1);
  }
  use_test_imports();
}

// Beginning to aim switches the follow camera off and also takes it from its rail, so the track
// number must be 0 and not just wait. Both ways out, the key and a hit, have to switch it on
// again.
TEST_F(AimTest, TheScenesFollowCameraRestsWhileTheHeroAims) {
  build_group({{IDLE}, {SHTLOAD, "", 'Y', 1000.0f}, {SHTIDLE}});
  Unit& hero = make_hero();
  WorldScene scene;
  scene.follow_camera = std::make_unique<FollowCamera>();
  scene.follow_camera->init();
  hero.world_scene = &scene;
  scene.follow_camera->current_track = 1;  // on a rail
  ASSERT_EQ(player_controller.start_aim(true), 1);
  EXPECT_EQ(scene.follow_camera->enabled, 0);
  EXPECT_EQ(scene.follow_camera->current_track, 0);
  EXPECT_EQ(player_controller.cancel_aim(true), 1);
  EXPECT_EQ(scene.follow_camera->enabled, 1);
  // A hit ends the aim and the follow camera is on again.
  ASSERT_EQ(player_controller.start_aim(true), 1);
  EXPECT_EQ(scene.follow_camera->enabled, 0);
  hero.aim_state = 1;
  player_controller.update_aim();
  EXPECT_EQ(player_controller.aiming, 0);
  EXPECT_EQ(scene.follow_camera->enabled, 1);
  // The scene is a local and ends before the fixture clears the units, so the hero must not keep
  // pointing at it.
  hero.world_scene = nullptr;
}

// Follows the right hand through an interrupted shot: sword, then arrow once the loading animation
// of 100 ms has run out, then sword again after the hit. The item in the hand is found by its
// number and compared by type, because a new item may get another number.
TEST_F(AimTest, AHitEndsAimingAndPutsTheMeleeWeaponBackForTheArrow) {
  build_group({{IDLE}, {SHTLOAD, "", 'Y', 100.0f}, {SHTIDLE}});
  constexpr int16_t ARROW = 1, SWORD = 2;
  Unit& hero = make_hero();
  hero.equipment = std::make_unique<UnitEquipment>();
  hero.equipment->set_ammo_slot(ARROW, 0, 10);
  hero.equipment->set_hand_slot(1, 0, SWORD, 0, 1);
  hero.equipment->set_hand_mode(1);
  aim_camera();
  ASSERT_EQ(player_controller.start_aim(true), 1);
  ASSERT_EQ(hero.action, SHTLOAD);
  // Loaded: the arrow is in his hand.
  frame_clock.game_ms += 100;
  player_controller.update_aim();
  ASSERT_EQ(hero.action, SHTIDLE);
  ASSERT_NE(hero.right_hand_item, 0);
  EXPECT_EQ(item_array[hero.right_hand_item]->item_type, ARROW);
  // Hit: aiming ends and the sword is back in his hand.
  hero.aim_state = 1;
  player_controller.update();
  EXPECT_EQ(player_controller.aiming, 0);
  ASSERT_NE(hero.right_hand_item, 0);
  EXPECT_EQ(item_array[hero.right_hand_item]->item_type, SWORD);
}

// Equipment whose load-speed bonus (stat 17) the test chooses.
class LoadSpeedEquipment : public UnitEquipment {
 public:
  explicit LoadSpeedEquipment(int32_t bonus) : bonus_(bonus) {}
  int32_t stat_bonus(int32_t code, int32_t unit) const override {
    // Only code 17 is replaced; any other bonus still comes from the real equipment, so the rest
    // of the aim code sees ordinary values.
    return code == 17 ? bonus_ : UnitEquipment::stat_bonus(code, unit);
  }

 private:
  int32_t bonus_;
};

// The load lasts length x 100 / (100 + bonus): with 1000 ms a bonus of 100 gives 500 and -50 gives
// 2000. From -100 downwards the divisor would be zero or negative and is held at 1, which gives
// 100000.
TEST_F(AimTest, TheLoadTakesTheAnimationsLengthShortenedByTheLoadSpeedBonus) {
  build_group({{IDLE}, {SHTLOAD, "", 'Y', 1000.0f}, {SHTIDLE}});
  struct Case {
    int32_t bonus;
    uint32_t loading_ms;  // loaded once this much time has passed, not 1 ms before
  } cases[] = {
      {0, 1000},
      {100, 500},
      {-50, 2000},
      // At -100 or below the divisor stays 1: a hundredfold time, never none or negative.
      {-100, 100000},
      {-250, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bonus);
    unit_array.clear();
    player_controller = PlayerController{};
    Unit& hero = make_hero();
    hero.equipment = std::make_unique<LoadSpeedEquipment>(c.bonus);
    hero.equipment->set_ammo_slot(1, 0, 10);
    aim_camera();
    // The aim is set up by hand instead of by start_aim(), so the load starts exactly at the time
    // stored in combo_time and can be checked to the millisecond.
    player_controller.aiming = 1;
    player_controller.aim_turning = 1;
    playing(hero, SHTLOAD, 0.0f);
    player_controller.combo_time = frame_clock.game_ms;
    const uint32_t start = frame_clock.game_ms;
    // One millisecond before the end he must still be loading; at the end itself he must be done.
    frame_clock.game_ms = start + c.loading_ms - 1;
    player_controller.update_aim();
    EXPECT_EQ(hero.action, SHTLOAD);
    frame_clock.game_ms = start + c.loading_ms;
    player_controller.update_aim();
    EXPECT_EQ(hero.action, SHTIDLE);
    frame_clock.game_ms = start;
  }
}

// The draws come 150 ms apart and still move one frame each, so time beyond the 100 ms is not made
// up for. After frame 12 the icon goes back to 1, not 0, and a draw only 50 ms after the last step
// leaves it alone.
TEST_F(AimTest, TheIconAdvancesOneFrameADrawAtMostEvery100Ms) {
  build_group({{IDLE}});
  make_hero();
  player_controller.aiming = 1;
  player_controller.aim_icon_frame = 1;
  player_controller.aim_icon_time = frame_clock.game_ms;
  std::vector<int> frames;
  for (int i = 0; i < 13; ++i) {
    frame_clock.game_ms += 150;
    player_controller.draw_aim_icon();
    frames.push_back(player_controller.aim_icon_frame);
  }
  EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}));
  // Twice within 100 ms: one step.
  frame_clock.game_ms += 50;
  player_controller.draw_aim_icon();
  EXPECT_EQ(player_controller.aim_icon_frame, 2);
}

// ---- zoom ----------------------------------------------------------------------------------------

TEST_F(HeroActionsTest, ZoomStaysWithin80And350) {
  // The camera moves 0.6 units a millisecond: 20 ms give 12, from 187.5 to 175.5 closer or 199.5
  // farther. In 100 ms it would move 60, which from 90 or 340 passes the limits, so 80 and 350 are
  // kept. Direction 0 changes nothing.
  struct Case {
    float distance;
    int32_t direction;
    uint32_t frame_ms;
    float expected;
  } cases[] = {
      {187.5f, 1, 20, 175.5f},  {187.5f, 2, 20, 199.5f}, {90.0f, 1, 100, 80.0f},
      {340.0f, 2, 100, 350.0f}, {187.5f, 0, 20, 187.5f},
  };
  for (const Case& c : cases) {
    camera_manager.camera(0).target.distance = c.distance;
    // The distances on foot and in the saddle are zoomed together, so the view does not jump when
    // the hero mounts.
    camera_follow_distance = camera_follow_distance_mounted = c.distance;
    frame_clock.elapsed_ms = c.frame_ms;
    player_controller.zoom_camera(c.direction);
    EXPECT_FLOAT_EQ(camera_follow_distance, c.expected);
    EXPECT_FLOAT_EQ(camera_follow_distance_mounted, c.expected);
  }
}

}  // namespace

// ---- the hero drinks his quick potions (equipment and consumables) ---------------------------------

TEST_F(HeroActionsTest, QuickKeysMakeTheHeroDrinkFromHisBag) {
  build_group({{IDLE}});
  Unit& hero = make_hero();
  struct ItemTable {
    ~ItemTable() { item_res.deinit(); }
  } item_table;
  ItemInfo info;
  info.name = "HEAL";
  info.class_code = 7;
  info.type_code = HeroPotions::HEALING;
  info.width = info.height = 1;
  info.stack_max = 5;
  info.main_effect_base = 50;
  const int16_t heal = item_res.add(info);
  hero.equipment = std::make_unique<UnitEquipment>();
  hero.equipment->ensure_grids();
  const int32_t slot = hero.equipment->place_in_bag(heal, 0, 2, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_GT(slot, 0);
  InventoryGrid& bag = *hero.equipment->grid(UnitEquipment::MAIN_BAG);

  // A hero at full health refuses it and keeps both.
  player_controller.quick_heal(0);
  EXPECT_EQ(hero.hit_point, 300);
  EXPECT_EQ(bag[slot]->entry.count, 2);
  hero.hit_point = 200;
  player_controller.quick_heal(0);
  EXPECT_EQ(hero.hit_point, 250);
  EXPECT_EQ(bag[slot]->entry.count, 1);
  player_controller.quick_heal(0);
  EXPECT_EQ(hero.hit_point, 300);
  EXPECT_TRUE(bag.is_empty_slot(slot));
}

// The interact key's first links: a bound friend ahead is freed and counted among the saved
// citizens; an enemy for hire ahead is paid and comes over to the hero's side.
TEST_F(HeroActionsTest, TheInteractKeyFreesAPrisonerAndHiresAMercenaryAhead) {
  build_group({{IDLE}});
  // Sets up the war between the two nations and removes them in its destructor, so they also go
  // when the test ends early.
  struct Nations {
    Nations() {
      for (int n = 1; n <= 2; ++n) nation_array.create_empty(n);
      nation_array[1]->set_hostile(2, true);
      nation_array[2]->set_hostile(1, true);
    }
    ~Nations() { nation_array.deinit(); }
  } nations;
  const int32_t saved_comm = unit_constants::bri_comm;
  unit_constants::bri_comm = 2;
  // Static so that the hooks, lambdas without captures, can reach them. They are assigned again on
  // the next line because a static keeps its value when the test is repeated in one run.
  static int32_t gold = 0, saved = 0;
  gold = 150, saved = 0;
  units_imports.player_gold = [] { return gold; };
  units_imports.spend_gold = [](int32_t price) { gold -= price; };
  control_imports.citizen_saved = [] { ++saved; };
  WorldScene scene;
  Unit& hero = make_hero();
  Unit& prisoner = add_unit(1, D3DVECTOR{80.0f, 10.0f, 0.0f});
  Unit& mercenary = add_unit(2, D3DVECTOR{150.0f, -20.0f, 0.0f});
  Unit& behind = add_unit(2, D3DVECTOR{-60.0f, 0.0f, 0.0f});
  for (Unit* u : {&hero, &prisoner, &mercenary, &behind})
    u->world_scene = &scene, u->scene_links.scene = &scene;
  prisoner.set_prisoner(1, 1);
  // Both enemies can be hired, so only the place of the second one, behind the hero, keeps him out
  // of the deal.
  mercenary.can_bribe = behind.can_bribe = 1;
  mercenary.level = 1;

  EXPECT_EQ(player_controller.free_prisoner(), 1);
  EXPECT_EQ(prisoner.prisoner, 0);
  EXPECT_EQ(prisoner.vision_range, 2000);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(player_controller.free_prisoner(), 0) << "nobody else is bound";

  // 100 hit points x 2 x 0.5 = 100 crowns; the one behind the hero is not asked.
  EXPECT_EQ(player_controller.hire_mercenary(), 1);
  EXPECT_EQ(gold, 50);
  EXPECT_EQ(mercenary.nation_recno, 1);
  EXPECT_EQ(mercenary.can_bribe, 2);
  EXPECT_EQ(behind.nation_recno, 2);
  // The hired one now belongs to the hero's nation and his can_bribe is 2, and the other is
  // behind, so a second call finds nobody and spends nothing.
  EXPECT_EQ(player_controller.hire_mercenary(), 0);
  // The scene ends with this test while the units live on until TearDown(), so their links to it
  // are cut here.
  for (Unit* u : {&hero, &prisoner, &mercenary, &behind})
    u->world_scene = nullptr, u->scene_links = SceneListLinks{};
  unit_constants::bri_comm = saved_comm;
}

// ---- riding --------------------------------------------------------------------------------------

namespace {

class RidingTest : public HeroActionsTest {
 protected:
  void SetUp() override {
    HeroActionsTest::SetUp();
    saved_turn = CharMoveSettings::turn_angle;
    // With 5 degrees as the turn limit, a mount told to turn right round shows exactly 5 after one
    // frame.
    CharMoveSettings::turn_angle = 5.0f;
  }
  void TearDown() override {
    CharMoveSettings::turn_angle = saved_turn;
    HeroActionsTest::TearDown();
  }
  // The hero in the saddle of a standing horse, both at the origin facing +x, the camera behind.
  void saddle(std::vector<Rec> extra = {}) {
    // Both animals of the pair use this one group: the rider plays the H_ records and the horse
    // the plain ones, so a step needs a record of each kind, such as H_WALK with WALK. Extra
    // records are added at the end and leave these in place.
    std::vector<Rec> recs = {{IDLE},
                             {WALK},
                             {RUN},
                             {MOVE_B},
                             {STOP},
                             {H_IDLE},
                             {H_WALK},
                             {H_BACK},
                             {H_RUN},
                             {H_STOP},
                             {H_STOP_B},
                             {H_MNT_L},
                             {H_ATTACK, "A", 'Y', 600.0f, 0, 100, 400}};
    recs.insert(recs.end(), extra.begin(), extra.end());
    build_group(recs);
    player_controller = PlayerController{};
    camera_behind();
    rider = &make_hero();
    horse = &add_unit(1, D3DVECTOR{0.0f, 0.0f, 0.0f});
    // The pair is joined from both sides by record numbers, and mount_state_a of 1 says that the
    // rider is seated. The controller has its own flag for riding; without it the keys would go to
    // the walking controls.
    rider->action = H_IDLE;
    rider->horse_recno = horse->recno;
    rider->mount_state_a = 1;
    horse->rider_recno = rider->recno;
    player_controller.riding = 1;
  }
  Unit* rider = nullptr;
  Unit* horse = nullptr;
  float saved_turn = 0.0f;
};

TEST_F(RidingTest, TheKeysStepTurnAndStopTheMount) {
  // Steering needs a seated rider and a mount that is neither stopping nor carrying a strike while
  // it stands. The hold key picks steps without a turn, and it leaves ride_value at 0, where
  // riding on sets it.
  struct Case {
    const char* what;
    int16_t rider_action, horse_action;
    uint8_t mount_state;
    std::vector<int> held;
    int16_t rider_after, horse_after;
    float move_angle;  // degrees after the frame
    bool ride_value_set;
  } cases[] = {
      {"ahead rides on", H_IDLE, IDLE, 1, {AHEAD}, H_WALK, WALK, 0.0f, true},
      {"back turns a walking horse round by the turn angle",
       H_WALK,
       WALK,
       1,
       {BACK},
       H_WALK,
       WALK,
       5.0f,
       true},
      {"a standing horse is not turned", H_IDLE, IDLE, 1, {BACK}, H_WALK, WALK, 0.0f, true},
      {"held, back steps back without a turn", H_IDLE, IDLE, 1, {HOLD, BACK}, H_BACK, MOVE_B, 0.0f, false},
      {"held, ahead steps ahead", H_IDLE, IDLE, 1, {HOLD, AHEAD}, H_WALK, WALK, 0.0f, false},
      {"held, a pure side key does not step", H_IDLE, IDLE, 1, {HOLD, LEFT}, H_IDLE, IDLE, 0.0f, false},
      {"no key stops a walking horse", H_WALK, WALK, 1, {}, H_IDLE, IDLE, 0.0f, false},
      {"not yet seated", H_IDLE, IDLE, 0, {AHEAD}, H_IDLE, IDLE, 0.0f, false},
      {"while getting on", H_MNT_L, IDLE, 1, {AHEAD}, H_MNT_L, IDLE, 0.0f, false},
      {"a stopping horse is not steered", H_IDLE, STOP, 1, {BACK}, H_IDLE, STOP, 0.0f, false},
      {"a strike on a standing horse", H_ATTACK, IDLE, 1, {AHEAD}, H_ATTACK, IDLE, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    saddle();
    playing(*rider, c.rider_action, 0.0f);
    playing(*horse, c.horse_action, 0.0f);
    rider->mount_state_a = c.mount_state;
    // A riding hero answers 1 in every row, also when nothing moves, so the actions and not the
    // answer tell whether the keys had an effect.
    EXPECT_EQ(frame(c.held), 1);
    EXPECT_EQ(rider->action, c.rider_after);
    EXPECT_EQ(horse->action, c.horse_after);
    EXPECT_NEAR(rider->get_move_angle(), c.move_angle, 1e-3f);
    EXPECT_EQ(rider->ride_value != 0, c.ride_value_set);
    unit_array.clear();
  }
}

// Letting go of the keys does not cut a strike short. One more frame makes 120 or 570 of the 600
// ms; with 480 left the horse walks on, and with 30 left both go idle in the same frame.
TEST_F(RidingTest, AStrikeOnAWalkingHorseStopsTogetherOnlyAtItsEnd) {
  for (float played : {100.0f, 550.0f}) {
    SCOPED_TRACE(played);
    saddle();
    // The letters and the count are filled in as a started A strike would leave them, since the
    // strike is placed by playing() and not begun with a key.
    rider->combo_letters[0] = 'A';
    rider->combo_count = 1;
    playing(*rider, H_ATTACK, played);
    playing(*horse, WALK, 0.0f);
    frame({});
    // 600 ms long: under 100 ms left (after one more frame) the two stop together.
    EXPECT_EQ(horse->action, played > 500.0f ? IDLE : WALK);
    EXPECT_EQ(rider->action, played > 500.0f ? H_IDLE : H_ATTACK);
    unit_array.clear();
  }
}

// A uses the record that saddle() supplies and is free. B uses the extra record with a cost of 25:
// unflagged it neither starts nor costs anything, flagged it leaves 75 of 100.
TEST_F(RidingTest, AttacksFromTheSaddle) {
  struct Case {
    const char* what;
    int key;
    char b_flag;
    int16_t action;
    const char* letters;  // when it strikes
    int32_t energy;
  } cases[] = {
      {"A strikes", KEY_A, 'N', H_ATTACK, "A", 100},
      {"B needs its entry flagged (or the horse attack upgrade)", KEY_B, 'N', H_IDLE, "", 100},
      {"a flagged B pays its cost", KEY_B, 'Y', H_ATTACK, "B", 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    saddle({{H_ATTACK, "B", c.b_flag, 600.0f, 25, 100, 400}});
    frame({}, {c.key});
    EXPECT_EQ(rider->action, c.action);
    if (c.action == H_ATTACK)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(rider->combo_letters)), c.letters);
    EXPECT_EQ(rider->energy_point, c.energy);
    unit_array.clear();
  }
}

// Each round restarts the strike at 0, presses A at 120 ms inside the window of 100 to 400, and
// runs on to 420 so that the queued letter is carried out. The third round finds no longer record
// and starts over from "A", which the pressed letter turns into "AA", so the plain "A" strike does
// not come back.
TEST_F(RidingTest, AOneLetterRidingComboRepeatsFromItsSecondStep) {
  saddle({{H_ATTACK, "AA", 'Y', 600.0f, 0, 100, 400}, {H_ATTACK, "AAA", 'Y', 600.0f, 0, 100, 400}});
  frame({}, {KEY_A});
  ASSERT_EQ(rider->action, H_ATTACK);
  std::vector<std::string> seen;
  for (int step = 0; step < 3; ++step) {
    playing(*rider, H_ATTACK, 0.0f);
    for (int f = 0; f < 5; ++f) frame({});
    frame({}, {KEY_A});
    for (int f = 0; f < 15; ++f) frame({});
    seen.push_back(
        std::string(reinterpret_cast<const char*>(rider->combo_letters), size_t(rider->combo_count)));
  }
  // No "AAAA": after "AAA" the letters go back to "A" and the lookup finds "AA" again.
  EXPECT_EQ(seen, (std::vector<std::string>{"AA", "AAA", "AA"}));
}

}  // namespace
