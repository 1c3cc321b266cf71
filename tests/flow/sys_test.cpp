// The application object without its window: clocks, speed factor, state switches, pausing and
// the quit request.
#include "flow/sys.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine3d/texture_array.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/frame_timer.h"
#include "foundation/game_set.h"
#include "foundation/text_basic.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "media/mouse_cursor.h"
#include "platform/window/os_window.h"
#include "screens/credits_interface.h"
#include "screens/intro_interface.h"
#include "screens/quit_interface.h"
#include "screens/scenario_end_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/scenario_start_interface.h"
#include "tests/support/test_support.h"

namespace {

// Runs the application object with no window. The shared globals are set to known values before
// each test, and the tests call the passes and state switches by hand, so a request made by
// set_state stays pending until a test applies it or runs a whole frame.
class SysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wire_services();
    // The states are assigned directly rather than through change_state, so no leave handler runs
    // and nothing is recorded before the test begins.
    sys.current_state = sys.previous_state = sys.requested_state = AppState::none;
    sys.game_speed = 1.0f;
    sys.game_running = 1;
    sys.saved_game_speed = 1;
    sys.quit = 0;
    sys.quit_request = 0;
    // Both clocks start at 5000, the base that the expected clock values below are counted from.
    frame_clock.real_ms = frame_clock.game_ms = 5000;
    game.transition_count = 0;
    quit_interface.active = 0;
    quit_interface.phase = 0;
  }
  void TearDown() override {
    // Leaves whatever state the test ended in through its own handler, so a screen it opened does
    // not stay open for the next test. The transition this records is dropped by the next SetUp.
    sys.change_state(AppState::none);
    sys.quit = 0;
    sys.quit_request = 0;
    quit_interface.active = 0;
    quit_interface.phase = 0;
  }
  // The switches recorded since SetUp, in order: a state's number when it is entered, the same
  // number negated when it is left.
  std::vector<int> transitions() const {
    return std::vector<int>(game.transitions, game.transitions + game.transition_count);
  }
};

// Elapsed time is capped at 1000 ms before either clock uses it. The speed factor is 0.03 per
// capped millisecond, at most 5, and 1 for an empty frame; it ignores the game speed. Game time is
// the capped time multiplied by the speed with the fraction dropped: 33 ms at 0.5 gives 16.5, so
// 16. A speed that is not a number gives 0.
TEST_F(SysTest, ClocksAndSpeedFactor) {
  struct Case {
    uint32_t elapsed;
    float speed;
    uint32_t frame_elapsed;
    float factor;
    int32_t game_time;
  } cases[] = {
      {0, 0.0f, 0, 1.0f, 0},
      {0, 0.5f, 0, 1.0f, 0},
      {0, 1.0f, 0, 1.0f, 0},
      {0, 2.0f, 0, 1.0f, 0},
      {33, 0.0f, 33, 0.99f, 0},
      {33, 0.5f, 33, 0.99f, 16},
      {33, 1.0f, 33, 0.99f, 33},
      {33, 2.0f, 33, 0.99f, 66},
      {2500, 0.0f, 1000, 5.0f, 0},
      {2500, 0.5f, 1000, 5.0f, 500},
      {2500, 1.0f, 1000, 5.0f, 1000},
      {2500, 2.0f, 1000, 5.0f, 2000},
      // A speed set by a script beyond any sense saturates instead of overflowing.
      {1000, 1e12f, 1000, 5.0f, INT32_MAX},
      {1000, -1e12f, 1000, 5.0f, INT32_MIN},
      {10, std::nanf(""), 10, 0.3f, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.elapsed << " ms at speed " << k.speed);
    frame_clock.real_ms = frame_clock.game_ms = 5000;
    sys.game_speed = k.speed;
    sys.advance_clocks(k.elapsed);
    EXPECT_EQ(frame_clock.elapsed_ms, k.frame_elapsed);
    EXPECT_FLOAT_EQ(sys.speed_factor, k.factor);
    EXPECT_EQ(frame_clock.game_elapsed_ms, k.game_time);
    EXPECT_EQ(frame_clock.real_ms, 5000 + k.frame_elapsed);
    // The cast makes a negative game time wrap modulo 2^32, as the unsigned clock does: INT32_MIN
    // moves it by 0x80000000.
    EXPECT_EQ(frame_clock.game_ms, 5000u + static_cast<uint32_t>(k.game_time));
  }
}

TEST_F(SysTest, RequestedStateWaitsAndSwitchesLeaveThenEnter) {
  sys.change_state(AppState::intro);
  EXPECT_EQ(sys.current_state, AppState::intro);
  EXPECT_TRUE(intro_interface.is_open);
  sys.set_state(AppState::boot);
  // set_state only stores the request; the intro stays open until change_state is called.
  EXPECT_EQ(sys.current_state, AppState::intro);
  EXPECT_EQ(sys.requested_state, AppState::boot);
  sys.change_state(sys.requested_state);
  EXPECT_FALSE(intro_interface.is_open);
  EXPECT_EQ(sys.previous_state, AppState::intro);
  // Switching to the current state runs its leave and enter handlers again.
  sys.change_state(AppState::boot);
  // A switch from boot to boot does not overwrite the previous state, which is still the intro.
  EXPECT_EQ(sys.previous_state, AppState::intro);
  // Intro is 14 and boot is 1. The first switch, out of none, records only the entry; the last
  // pair is boot left and entered again.
  EXPECT_EQ(transitions(), (std::vector<int>{14, -14, 1, -1, 1}));
}

TEST_F(SysTest, ScreenStatesOpenTheirScreenOnEnterAndCloseItOnLeave) {
  // The load screen's visit is tested with the screen itself.
  const struct {
    AppState state;
    // Tells whether the state's screen is open; null where there is no such check, and then only
    // the input answer and the current state are tested.
    bool (*shown)();
    int answer;  // of the first input pass
  } cases[] = {
      {AppState::scenario_start, [] { return scenario_start_interface.active != 0; }, 1},
      {AppState::scenario_loading, nullptr, 0},
      {AppState::scenario_end, [] { return scenario_end_interface.active != 0; }, 1},
      {AppState::intro, [] { return intro_interface.is_open; }, 1},
      {AppState::credits, [] { return credits_interface.active != 0; }, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(state_number(k.state));
    // Each case starts from the main menu, so the screen is seen closed before it is entered and
    // again after it is left.
    sys.change_state(AppState::main_menu);
    if (k.shown) {
      EXPECT_FALSE(k.shown());
    }
    sys.set_state(k.state);
    sys.change_state(sys.requested_state);
    if (k.shown) {
      EXPECT_TRUE(k.shown());
    }
    // The intro takes every event while it is shown; the scenario start and end screens hand over
    // in their first step.
    EXPECT_EQ(sys.input(), k.answer);
    sys.display();
    sys.logic();
    // Even if a pass asked for another state, the current one holds until the request is applied.
    EXPECT_EQ(sys.current_state, k.state);
    sys.change_state(AppState::main_menu);
    if (k.shown) {
      EXPECT_FALSE(k.shown());
    }
  }
}

TEST_F(SysTest, IntroLeadsThroughBootToTheMainMenu) {
  sys.change_state(AppState::intro);
  // Without movies the still picture shows for four seconds.
  sys.logic();
  EXPECT_EQ(intro_interface.step, 2);
  frame_clock.real_ms += IntroInterface::STILL_MS;
  sys.logic();
  // The wait must be exceeded, not just reached: at exactly STILL_MS nothing is requested yet, and
  // one millisecond more moves the intro to step 4. The step after that asks for boot.
  EXPECT_EQ(sys.requested_state, AppState::intro);
  frame_clock.real_ms += 1;
  sys.logic();
  EXPECT_EQ(intro_interface.step, 4);
  sys.logic();
  EXPECT_EQ(sys.requested_state, AppState::boot);
  sys.change_state(sys.requested_state);
  // Boot asks for the main menu from its input pass, not from its logic pass.
  sys.input();
  EXPECT_EQ(sys.requested_state, AppState::main_menu);
  sys.change_state(sys.requested_state);
  EXPECT_EQ(sys.current_state, AppState::main_menu);
  EXPECT_EQ(sys.previous_state, AppState::boot);
}

// Pausing stores the speed in 16 bits with the fraction dropped, so 1.5 comes back as 1 and 0.5 as
// 0, while 1e9 is held at 32767.
TEST_F(SysTest, PausingKeepsTheSpeedAsAWholeNumber) {
  struct Case {
    float speed;
    float restored;
    int16_t saved;
  } cases[] = {{1.0f, 1.0f, 1}, {2.0f, 2.0f, 2}, {1.5f, 1.0f, 1}, {0.5f, 0.0f, 0}, {1e9f, 32767.0f, 32767}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.speed);
    sys.game_running = 1;
    sys.set_game_speed(k.speed);
    sys.pause_game();
    EXPECT_EQ(sys.game_running, 0);
    EXPECT_EQ(sys.game_speed, 0.0f);
    // A second screen over the first keeps the first one's speed.
    sys.pause_game();
    // By the second pause the speed is already 0; saving it again would make the resume restore 0.
    EXPECT_EQ(sys.saved_game_speed, k.saved);
    sys.resume_game();
    EXPECT_EQ(sys.game_running, 1);
    EXPECT_EQ(sys.game_speed, k.restored);
  }
}

TEST_F(SysTest, GameSpeedZeroStopsTheGameClockOnly) {
  sys.set_game_speed(0.0f);
  sys.advance_clocks(40);
  EXPECT_EQ(frame_clock.real_ms, 5040u);
  EXPECT_EQ(frame_clock.game_ms, 5000u);
  // The factor follows real time, 40 ms times 0.03, so it is unaffected by a game speed of 0.
  EXPECT_FLOAT_EQ(sys.speed_factor, 1.2f);
}

// Closing the window opens the quit screen in its leaving mode; the running part ends behind it and
// the run ends only after the fade-out.
TEST_F(SysTest, CloseMessageRunsTheQuitScreenThenQuits) {
  sys.change_state(AppState::main_menu);
  battle.state = Battle::STATE_RUNNING;
  // The message only raises the request; the quit screen opens in the next logic pass.
  EXPECT_EQ(sys.window_proc(nullptr, win::MSG_CLOSE, 0, 0), 0);
  EXPECT_EQ(sys.quit_request, 1);
  sys.logic();
  EXPECT_TRUE(quit_interface.is_active());
  EXPECT_EQ(quit_interface.mode, 1);
  EXPECT_EQ(sys.quit, 0);
  int frames = 0;
  // The limit of 300 frames ends the loop if the quit flag is never set.
  while (!sys.quit && frames < 300) {
    sys.advance_clocks(33);
    sys.logic();
    ++frames;
  }
  EXPECT_EQ(sys.quit, 1);
  // A sixth of a second in, a second's wait, a sixth out.
  EXPECT_GE(frames, 40);
  // The three phases take about 1333 ms, a little over 40 frames of 33 ms; the upper bound leaves
  // room for each phase ending on a whole frame.
  EXPECT_LE(frames, 50);
  EXPECT_FALSE(battle.is_running());
  EXPECT_FALSE(quit_interface.is_active());
}

// Only cursor 2 is changed by the input pass; 1 and 3 stay as they were set.
TEST_F(SysTest, InputPassTurnsCursorTwoBackToOne) {
  ScopedCwd cwd(sample_data_dir());
  mouse_cursor.init(1, display_mode);
  ASSERT_GE(mouse_cursor.table_count, 2);
  const struct {
    int before;
    int after;
  } cases[] = {{2, 1}, {1, 1}, {3, 3}};
  sys.change_state(AppState::main_menu);
  for (const auto& k : cases) {
    mouse_cursor.set_cursor(k.before);
    sys.input();
    EXPECT_EQ(mouse_cursor.current, k.after) << k.before;
  }
  mouse_cursor.deinit();
}

// Runs with the switch both off and on, since a step that forced one fixed value would pass with
// just one of them.
TEST_F(SysTest, FontStepKeepsTheTextureKeepCacheSwitch) {
  ScopedCwd cwd(sample_data_dir());
  for (int32_t keep : {0, 1}) {
    texture_array.keep_cache = keep;
    EXPECT_EQ(sys.init_fonts(), 1);
    EXPECT_EQ(texture_array.keep_cache, keep);
    // Everything it started: the sound tables too, which a later load of the tables would free.
    sys.free_fonts();
  }
  texture_array.keep_cache = 0;
}

// The display and logic passes need active set and inactive clear; a pending state switch is
// applied in all four combinations.
TEST_F(SysTest, InactiveWindowRunsOnlyPollingAndStateSwitches) {
  const struct {
    uint8_t active;
    uint8_t inactive;
    bool passes;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}, {0, 1, false}};
  frame_timer.init(500, 500, 0, 1000);
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "active " << int(k.active) << " inactive " << int(k.inactive));
    sys.change_state(AppState::boot);
    sys.set_state(AppState::main_menu);
    sys.active = k.active;
    sys.inactive = k.inactive;
    // The counters are cleared for each case, so they show what this single frame ran.
    frame_clock.display_frames = frame_clock.logic_frames = 0;
    sys.run_frame(1010, 1000);
    EXPECT_EQ(sys.current_state, AppState::main_menu);
    EXPECT_EQ(frame_clock.display_frames, k.passes ? 1u : 0u);
    EXPECT_EQ(frame_clock.logic_frames, k.passes ? 1u : 0u);
    // The clocks advance either way.
    EXPECT_EQ(frame_clock.elapsed_ms, 10u);
  }
  // SetUp and TearDown do not touch these two flags, so they are cleared here for later tests.
  sys.active = 0;
  sys.inactive = 0;
}

// The basic table is read before the interface table: in the empty folder the first is reported,
// and once it is copied in, the second.
TEST_F(SysTest, FontStepReportsAMissingTextTable) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  EXPECT_FATAL(sys.init_fonts(), "Error opening file RESOURCE\\T_BASIC.TXR.");
  std::filesystem::create_directories(dir / "RESOURCE");
  std::filesystem::copy(sample_data_dir() / "RESOURCE" / "T_BASIC.TXR", dir / "RESOURCE" / "T_BASIC.TXR");
  EXPECT_FATAL(sys.init_fonts(), "Error opening file RESOURCE\\T_INTERF.TXR.");
  // The second attempt loaded the basic table before it failed, so that table is released here by
  // hand.
  text_basic.free();
  texture_array.keep_cache = 0;
}

}  // namespace
