// The screens of the scenario states without a device: the start and end states hand over in
// their first frame, and the load screen runs its phases per mode over simulated frames, with the
// nested redraw of the loaders and its progress formula.
#include <cstdint>
#include <functional>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "game/game_file.h"
#include "media/mouse_cursor.h"
#include "screens/scenario_end_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/scenario_start_interface.h"
#include "screens/screen_imports.h"
#include "tests/support/test_support.h"

namespace {

// frame() moves the simulated clock by this much, so the end of a timed phase is seen at the first
// multiple of 33 ms that reaches its duration.
constexpr uint32_t FRAME_MS = 33;

// Drives the global state machine by hand: a test picks a state, runs single frames or a whole
// visit, then reads the counters in battle and the fields of the load screen.
class ScenarioScreensTest : public ::testing::Test {
 protected:
  // The state machine, the battle and the load screen are globals that outlive a test, so what an
  // earlier visit left in them is reset here; otherwise a result would depend on the order of the
  // tests.
  void SetUp() override {
    wire_services();
    sys.current_state = sys.previous_state = sys.requested_state = AppState::none;
    // The clock starts well above zero because a phase start of 0 means that the load screen has
    // not taken its first step yet.
    frame_clock.real_ms = 100000;
    sys.game_speed = 1.0f;
    sys.quit = sys.quit_request = 0;
    battle = Battle{};
    game.scenario.number = 1;
    ScenarioLoadInterface& s = scenario_load_interface;
    s.phase = LoadScreenPhase::dark;
    s.phase_start = 0;
    s.mode = LoadScreenMode::start_part;
    s.part_picture = 0;
    s.load_file = nullptr;
    // The battle's own steps are tested with the battle; here entering a part succeeds.
    screen_imports.enter_battle_part = [] {
      // The counter lets a test prove how often a part was entered. The answer 1 stands for
      // success; the tests of failure install a function that answers 0.
      ++battle.enter_count;
      return 1;
    };
  }
  // The change to no state comes first, so that the screen a test ended in is left before the
  // battle is reset.
  void TearDown() override {
    sys.change_state(AppState::none);
    battle = Battle{};
  }
  // One frame as the main loop runs it: the state switch, the display pass, the input pass, the
  // clock. Answers the input pass's answer.
  int frame() {
    // A switch asked for during a frame is carried out at the start of the next one. That is why
    // the tests check requested_state after one frame and current_state after another.
    if (sys.requested_state != sys.current_state) sys.change_state(sys.requested_state);
    sys.display();
    // The hook sits between the passes so that a phase entered in the display pass is seen even if
    // the input pass moves on at once.
    if (after_display) after_display();
    const int answer = sys.input();
    // The clock moves last, so both passes of a frame see the same time.
    frame_clock.real_ms += FRAME_MS;
    return answer;
  }
  struct PhaseChange {
    LoadScreenPhase phase;
    uint32_t at;  // frame clock when it was first seen after a frame
  };
  // Frames until state 9 is current (at most `limit`), noting each new phase after the display
  // pass and after the input pass.
  std::vector<PhaseChange> run_visit(int limit = 1000) {
    // A visit that reaches the limit still returns what was seen, so callers check the current
    // state themselves. The default of 1000 frames is 33 seconds of clock, against 8 seconds for
    // the five timed phases of a new part.
    std::vector<PhaseChange> seen;
    // Only a change against the last entry is recorded, so a phase that lasts many frames gives
    // one entry, and a later return to the dark phase gives a second one for it.
    auto note = [&] {
      if (seen.empty() || seen.back().phase != scenario_load_interface.phase)
        seen.push_back({scenario_load_interface.phase, frame_clock.real_ms});
    };
    after_display = note;
    for (int i = 0; i < limit && sys.current_state != AppState::playing; ++i) {
      frame();
      // This note is taken after the clock has moved, so a change made in the input pass is
      // stamped one frame later than one seen by the hook.
      note();
    }
    // The hook refers to the local list, so it must be gone before this function returns; a later
    // frame() would otherwise write into a destroyed vector.
    after_display = nullptr;
    return seen;
  }
  std::function<void()> after_display;
  // Drops the times, so that the order of the phases can be compared with a plain list.
  static std::vector<LoadScreenPhase> phases(const std::vector<PhaseChange>& seen) {
    std::vector<LoadScreenPhase> out;
    for (const PhaseChange& c : seen) out.push_back(c.phase);
    return out;
  }
};

using P = LoadScreenPhase;

TEST_F(ScenarioScreensTest, EndStateStartsTheNextScenarioOnceAndLeadsIntoLoading) {
  game.scenario.number = 2;
  sys.change_state(AppState::scenario_end);  // as the objective book does
  EXPECT_EQ(scenario_end_interface.active, 1);
  EXPECT_EQ(battle.start_count, 0);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(battle.start_count, 1);
  // Scenario 3, part 1: without its file the start names it and falls back to no scenario.
  EXPECT_NE(battle.error.find("SCENARIO\\scenario_03.SCR has no part 1"), std::string::npos) << battle.error;
  EXPECT_EQ(game.scenario.number, 0);
  EXPECT_EQ(sys.requested_state, AppState::scenario_loading);
  // The second frame carries out the switch. The end screen is no longer current when its passes
  // run, which keeps the start count at 1.
  frame();
  EXPECT_EQ(sys.current_state, AppState::scenario_loading);
  EXPECT_EQ(scenario_end_interface.active, 0);
  EXPECT_EQ(battle.start_count, 1) << "one start per end";
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
}

TEST_F(ScenarioScreensTest, StartStateEntersThePartAndLeadsIntoPlay) {
  sys.change_state(AppState::scenario_start);
  EXPECT_EQ(scenario_start_interface.active, 1);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(battle.enter_count, 1);
  EXPECT_EQ(battle.start_count, 0);
  EXPECT_EQ(sys.requested_state, AppState::playing);
  frame();
  EXPECT_EQ(sys.current_state, AppState::playing);
  EXPECT_EQ(scenario_start_interface.active, 0);
  EXPECT_EQ(battle.enter_count, 1);
}

TEST_F(ScenarioScreensTest, LeavingTheStartAndEndStatesRestoresTheCursorForTheControlMode) {
  const struct {
    int mode;
    uint8_t hidden;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    player_controller.mode = k.mode;
    // The cursor is first put into the opposite state, so the check passes only if leaving the
    // screen really writes the value. Mode 2 is the one case that leaves the cursor visible.
    mouse_cursor.hidden = k.hidden ? 0 : 1;
    scenario_start_interface.deinit();
    EXPECT_EQ(mouse_cursor.hidden, k.hidden);
    mouse_cursor.hidden = k.hidden ? 0 : 1;
    scenario_end_interface.deinit();  // also when the screen was never entered
    EXPECT_EQ(mouse_cursor.hidden, k.hidden);
  }
  player_controller.mode = PlayerController::COMMAND_MODE;
  // Leaving in command mode also has to cancel a drag in progress.
  player_controller.rts_dragging = 1;
  scenario_end_interface.deinit();
  EXPECT_EQ(player_controller.rts_dragging, 0);
  // SetUp does not reset the controller, so the mode is put back here for the tests that follow.
  player_controller.mode = 0;
}

TEST_F(ScenarioScreensTest, NewPartRunsEveryPhaseByTimeAndLoadsOnce) {
  sys.change_state(AppState::scenario_loading);
  const std::vector<PhaseChange> seen = run_visit();
  ASSERT_EQ(sys.current_state, AppState::playing);
  // The dark phase at the end is the reset after the visit, which leaves the screen ready for the
  // next one.
  EXPECT_EQ(phases(seen), (std::vector<P>{P::dark, P::title_in, P::name_in, P::reveal, P::bar_in, P::loading,
                                          P::loaded, P::fade_out, P::done, P::dark}));
  EXPECT_EQ(battle.enter_count, 1);
  EXPECT_EQ(battle.resume_count, 0);
  // The phases last their times, rounded up to whole frames.
  const uint32_t lasts[] = {3000, 1000, 1000, 2000, 1000};
  for (int i = 0; i < 5; ++i) {
    const uint32_t took = seen[i + 1].at - seen[i].at;
    EXPECT_GE(took, lasts[i]) << i;
    EXPECT_LT(took, lasts[i] + 2 * FRAME_MS) << i;
  }
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
  EXPECT_EQ(scenario_load_interface.started, 0);
}

TEST_F(ScenarioScreensTest, PhaseZeroHoldsTheGameAndTheEndReleasesIt) {
  sys.change_state(AppState::scenario_loading);
  frame();  // the first step only starts the clock
  frame();
  EXPECT_EQ(scenario_load_interface.phase, P::dark);
  EXPECT_FLOAT_EQ(sys.game_speed, 0.0f);
  // Continues the visit already under way until play begins, which is when the speed must be back
  // at 1.
  run_visit();
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
}

TEST_F(ScenarioScreensTest, SavedGameIsRestoredWithItsScenario) {
  // The load screen keeps a pointer to this slot, so it has to live until the visit is over.
  GameFile slot;
  slot.scenario_number = 0x70003;  // the low 16 bits count
  scenario_load_interface.set_load_file(&slot);
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::restore_save);
  scenario_load_interface.set_load_file(nullptr);
  EXPECT_EQ(scenario_load_interface.load_file, &slot) << "a null slot changes nothing";
  EXPECT_EQ(scenario_load_interface.scenario_number(), 3);
  // The battle's load of the file is tested with the saved games; here it succeeds.
  screen_imports.resume_battle = [](GameFile* s) {
    ++battle.resume_count;
    return s ? 1 : 0;
  };
  sys.change_state(AppState::scenario_loading);
  run_visit();
  EXPECT_EQ(sys.current_state, AppState::playing);
  EXPECT_EQ(battle.resume_count, 1);
  EXPECT_EQ(battle.enter_count, 0);
  // The mode falls back after the visit, so the next one would enter a part and not restore the
  // save again.
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
}

TEST_F(ScenarioScreensTest, AFailedLoadGoesBackToTheMenuWithoutPlaying) {
  GameFile slot;
  scenario_load_interface.set_load_file(&slot);
  screen_imports.resume_battle = [](GameFile*) {
    ++battle.resume_count;
    return 0;
  };
  sys.change_state(AppState::scenario_loading);
  // The loop stops once the menu is requested, before the switch to it is carried out.
  for (int i = 0; i < 1000 && sys.requested_state != AppState::main_menu; ++i) {
    // Checked before each frame, so even a short stay in play on the way to the menu fails the
    // test.
    ASSERT_NE(sys.current_state, AppState::playing);
    frame();
  }
  EXPECT_EQ(sys.requested_state, AppState::main_menu);
  EXPECT_EQ(battle.resume_count, 1);
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
  // The failed load must also drop the slot; a kept pointer would outlive the local object.
  EXPECT_EQ(scenario_load_interface.load_file, nullptr);
}

TEST_F(ScenarioScreensTest, APartThatCannotStartGoesBackToTheMenuWithoutPlaying) {
  for (bool from_start_screen : {false, true}) {
    SCOPED_TRACE(from_start_screen ? "scenario start screen" : "load screen");
    battle = Battle{};
    screen_imports.enter_battle_part = [] {
      ++battle.enter_count;
      return 0;
    };
    sys.change_state(from_start_screen ? AppState::scenario_start : AppState::scenario_loading);
    for (int i = 0; i < 1000 && sys.requested_state != AppState::main_menu; ++i) {
      ASSERT_NE(sys.current_state, AppState::playing);
      frame();
    }
    EXPECT_EQ(sys.requested_state, AppState::main_menu);
    EXPECT_EQ(battle.enter_count, 1);
    // Carries out the switch to the menu, so that the second round starts after a complete exit
    // from the first.
    frame();
    sys.change_state(AppState::none);
  }
}

TEST_F(ScenarioScreensTest, InterludeShowsTheCardsHoldsFiveSecondsAndLoadsNothing) {
  scenario_load_interface.mode = LoadScreenMode::interlude;
  scenario_load_interface.part_picture = 3;
  sys.change_state(AppState::scenario_loading);
  const std::vector<PhaseChange> seen = run_visit();
  ASSERT_EQ(sys.current_state, AppState::playing);
  EXPECT_EQ(phases(seen), (std::vector<P>{P::dark, P::title_in, P::name_in, P::reveal, P::bar_in, P::fade_out,
                                          P::done, P::dark}));
  // Entries 4 and 5 are the bar's phase and the fade, so this is the time the full card stands:
  // 152 frames or 5016 ms at the earliest, where a new part spends one second in the same phase.
  const uint32_t held = seen[5].at - seen[4].at;
  EXPECT_GE(held, 5000u);
  EXPECT_LT(held, 5000u + 2 * FRAME_MS);
  // Neither counter can be negative, so a sum of 0 proves that no part was entered and no save
  // restored.
  EXPECT_EQ(battle.enter_count + battle.resume_count, 0);
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f);
  EXPECT_EQ(scenario_load_interface.part_picture, 0);
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
}

TEST_F(ScenarioScreensTest, LaterVisitSkipsTheDarkPhaseWhenItsTimeHasPassed) {
  sys.change_state(AppState::scenario_loading);
  run_visit();
  frame();
  ASSERT_EQ(sys.current_state, AppState::playing);
  // The first visit left the screen in its dark phase with a start time, and 5000 ms is more than
  // the 3000 ms which that phase lasts.
  frame_clock.real_ms += 5000;
  sys.game_speed = 1.0f;
  sys.change_state(AppState::scenario_loading);
  frame();
  EXPECT_EQ(scenario_load_interface.phase, P::title_in) << "phase 0 ended in the visit's first frame";
  frame();
  EXPECT_FLOAT_EQ(sys.game_speed, 1.0f) << "no pause before the load";
}

TEST_F(ScenarioScreensTest, DrawBeforeTheFirstStepAddsNothing) {
  mouse_cursor.hidden = 0;
  scenario_load_interface.draw();
  EXPECT_EQ(mouse_cursor.hidden, 0) << "the cursor is not hidden";
  EXPECT_EQ(scenario_load_interface.phase, P::dark);
  // Any start time other than 0 counts as a started visit, and from then on drawing hides the
  // cursor.
  scenario_load_interface.phase_start = frame_clock.real_ms;
  scenario_load_interface.draw();
  EXPECT_EQ(mouse_cursor.hidden, 1);
}

TEST_F(ScenarioScreensTest, RedrawRunsOnlyInTheLoadingState) {
  ScenarioLoadInterface& s = scenario_load_interface;
  s.phase = P::loading;
  s.phase_start = frame_clock.real_ms;
  s.percent = 100;
  // The state is written directly and not through change_state, so no screen is entered or left
  // and the phase set above stays.
  sys.current_state = AppState::playing;
  // The statistics window starts now, so no frame count is averaged away during the test.
  render_device.average_time = frame_clock.real_ms;
  const uint32_t before = render_device.frames_in_total;
  s.redraw();
  EXPECT_EQ(render_device.frames_in_total, before) << "no display pass outside state 12";
  EXPECT_EQ(s.phase, P::loading);
  sys.current_state = AppState::scenario_loading;
  s.percent = 50;
  s.redraw();
  EXPECT_EQ(render_device.frames_in_total, before + 1);
  EXPECT_EQ(s.phase, P::loading);
  s.percent = 100;
  s.redraw();
  // The count runs on from the start of the test: one pass at 50 percent, then two at 100.
  EXPECT_EQ(render_device.frames_in_total, before + 3) << "at 100 one more pass, not presented";
  EXPECT_EQ(s.phase, P::loaded) << "the nested draw saw the full bar";
  s.phase = P::dark;
}

TEST_F(ScenarioScreensTest, ProgressFormula) {
  const struct {
    // Stage and step count from 1, so the first of each adds nothing. With no stages the base is
    // returned unclamped, as -20 shows, while the same base with two stages is computed and raised
    // to 0. In the last row 100 x 1999999999 is far beyond 32 bits and must still end at 100.
    int base, stages, stage, steps, step, percent;
  } cases[] = {
      {15, 4, 2, 3, 3, 50},                                   // 15 + 85 / 4 (21) + (21 x 2) / 3 (14)
      {15, 4, 1, 3, 1, 15},                                   // the first stage and step add nothing
      {15, 4, 4, 0, 0, 78},                                   // without steps: 15 + 255 / 4
      {5, 0, 7, 3, 2, 5},                                     // no stages: the base alone
      {-20, 0, 1, 0, 0, -20}, {-20, 2, 1, 0, 0, 0},           // computed values are clamped
      {150, 1, 1, 0, 0, 100}, {0, 1, 2000000000, 1, 1, 100},  // no overflow on wild values
  };
  ScenarioLoadInterface& s = scenario_load_interface;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.base << " " << k.stages << " " << k.stage << " " << k.steps);
    s.base_percent = k.base;
    s.stage_count = k.stages;
    s.stage = k.stage;
    s.step_count = k.steps;
    s.step = k.step;
    s.update_progress();
    EXPECT_EQ(s.percent, k.percent);
  }
}

}  // namespace
