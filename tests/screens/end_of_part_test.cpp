// The end of a part without a device: the victory notice and the game-over screen over a frozen
// battle (their steps on the frame clock, their buttons, the units they stop), the final victory,
// the ending's stages on real time, the book's scenario end with its continue, and the debrief's
// heroes and grade.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "foundation/byte_io.h"
#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "game/scenario.h"
#include "game/stored_unit.h"
#include "game/unit_image.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"
#include "screens/debrief_grade.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/objective_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/screen_imports.h"
#include "screens/vict_interface.h"
#include "screens/victory_interface.h"
#include "script/script_imports.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"

namespace {

// Drives the end screens by hand: a test opens a screen, moves the frame clock, draws, and clicks
// through a replayed mouse. What a screen asks of the program arrives at the screen_imports hooks
// set in SetUp, which write it into the global flow record for the test to check. The screens,
// units and clock are globals too, so TearDown has to put them back. This constant is the time of
// one frame in milliseconds; the ending's tests set longer frames of their own.
constexpr uint32_t FRAME_MS = 33;

// The arguments of one start_battle call, in the order of the call.
struct Start {
  int scenario, part, continuing;
};
// What the screens asked of the flow above them.
struct FlowSeen {
  int32_t scenario = 1;
  // Answered by the scenario hook. SetUp points it at the fixture's record; a plain FlowSeen{}
  // leaves it null.
  Scenario* record = nullptr;
  std::vector<Start> started;
  // Calls of set_state and of change_state are kept apart, so a test can tell by which of the two
  // a screen moved on.
  std::vector<AppState> states, changed;
  int pauses = 0, resumes = 0, ended = 0, stored = 0;
  int8_t result = 0;
};
// Global because the hooks are lambdas without captures and can reach no member of the fixture.
FlowSeen flow;

// Builds the notice, the game-over screen, the book and the ending anew for each test and frees
// them afterwards. A test that needs the save menu builds and frees it itself.
class EndOfPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = display_mode;
    set_display_mode(0);
    // From here mouse.poll reads the moves and buttons that a test puts into source_.
    mouse.init(nullptr, &source_, display_mode);
    frame_clock.real_ms = 10000;
    frame_clock.elapsed_ms = FRAME_MS;
    // The order fixes the indices that make() and busy() take: 0 Zera, 1 Brul, 2 Korlem, 3
    // Mirvald, 4 a plain soldier. types_ keeps the number unit_res gave to each.
    for (const char* name : {"ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM", "MIRVALD", "SOLDIER"}) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "%s", name);
      t.hit_points = 100;
      types_.push_back(int16_t(unit_res.add(std::move(t))));
    }
    // The record is set after the reset, which would clear it again.
    flow = FlowSeen{};
    flow.record = &scenario_record_;
    // The hook reads flow at the time of the call, so a test can change flow.scenario after SetUp
    // and the screens see the new number.
    screen_imports.scenario_number = [] { return flow.scenario; };
    screen_imports.battle_part = [] { return int32_t{2}; };
    screen_imports.start_battle = [](int s, int p, int c) { flow.started.push_back({s, p, c}); };
    screen_imports.set_state = [](AppState s) { flow.states.push_back(s); };
    screen_imports.change_state = [](AppState s) { flow.changed.push_back(s); };
    screen_imports.current_state = [] { return AppState::playing; };
    screen_imports.pause_game = [] { ++flow.pauses; };
    screen_imports.resume_game = [] { ++flow.resumes; };
    screen_imports.end_battle = [] { ++flow.ended; };
    screen_imports.scenario = [] { return flow.record; };
    screen_imports.store_campaign_in_profile = [] { ++flow.stored; };
    screen_imports.set_game_result = [](int8_t r) { flow.result = r; };
    vict_interface.build();
    game_over_interface.build();
    objective_menu_interface.build();
    ending_interface.build();
    player_controller.unit_recno = 0;
  }
  void TearDown() override {
    vict_interface.free();
    game_over_interface.free();
    objective_menu_interface.free();
    ending_interface.free();
    victory_interface.free();
    // Clicks in a test can leave these screens open, and SetUp does not build them, so just their
    // flags are put back.
    save_menu_interface.active = 0;
    quit_interface.active = 0;
    cut_scene_interface.active = 0;
    player_controller.unit_recno = 0;
    // The units go first, since they were made from the types that unit_res holds.
    unit_array.clear();
    unit_res.deinit();
    mouse.deinit();
    display_mode = saved_mode_;
    frame_clock = FrameClock{};
    use_test_imports();
  }

  // type_index counts in types_ and is not a unit type number. Nation 1 is the player's side in
  // these tests; enemies are made with 2. The reference is good until unit_array is cleared.
  Unit& make(int type_index, int16_t nation = 1) {
    Unit& u = *unit_array[unit_array.add(types_[size_t(type_index)])];
    u.nation_recno = nation;
    return u;
  }
  // A unit with a queued order and a task of its own.
  Unit& busy(int type_index) {
    Unit& u = make(type_index);
    u.action_queue = std::make_unique<UnitActionQueue>();
    // The MOVE order and the SCOUT task are marks: a unit that was stopped has a null queue and an
    // IDLE task, one left alone still shows both.
    u.action_queue->current.init(UnitAction::MOVE, 4, 1, 2, 3, 0, 0, 0, 0);
    UnitTask t;
    t.init(UnitTask::SCOUT, 5, 0, 0, 0, 0);
    u.set_task(t);
    return u;
  }
  // The next frame of the frame clock, with the logic pass's animation.
  void frames(int n) {
    // Each pass adds 33 ms to real_ms but leaves elapsed_ms as it was, and nothing is drawn. The
    // ending's fade advances in draw() by elapsed_ms, so its tests set that field and call draw()
    // themselves.
    for (int i = 0; i < n; ++i) {
      frame_clock.real_ms += FRAME_MS;
      vict_interface.animate();
      game_over_interface.animate();
      objective_menu_interface.animate();
      ending_interface.animate();
    }
  }
  // A left click at the middle of a button: pressed in one poll, let go in the next.
  void press_at(int x, int y) {
    // The source takes relative moves, hence the distance from where the mouse stands now.
    source_.mouse_move(x - mouse.x, y - mouse.y);
    source_.mouse_button(0, true);
    mouse.poll();
    // Makes the polled event the current one; input() looks at that.
    mouse.next_event();
  }
  void release() {
    source_.mouse_button(0, false);
    mouse.poll();
    mouse.next_event();
  }
  template <class Input>
  void click(const Button2D& b, Input input) {
    // input runs once after the press and once after the release, so the click counts whichever of
    // the two a button answers to.
    press_at((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    input();
    release();
    input();
  }
  void click_notice() {
    vict_interface.draw(4);
    click(vict_interface.continue_button, [] { vict_interface.input(); });
  }
  void click_game_over(Button2D& b) {
    game_over_interface.draw(4);
    click(b, [] { game_over_interface.input(); });
  }
  void click_book(Button2D& b) {
    objective_menu_interface.draw(1);
    objective_menu_interface.draw(2);
    click(b, [] { objective_menu_interface.input(); });
  }
  // The book at rest on its tab index in mode 2.
  void open_book() {
    objective_menu_interface.open(ObjectiveMenuInterface::SCENARIO_END);
    // 60 frames of 33 ms are 1980 ms, enough for the opening movement to end before a click.
    frames(60);
  }

  // flow.record points here. The debrief tests put fallen heroes into its fallen_generals.
  Scenario scenario_record_;
  std::vector<int16_t> types_;
  DisplayMode saved_mode_;
  // The mouse is given the address of this object, so TearDown must call mouse.deinit before the
  // fixture goes.
  input::ReplayInputBackend source_;
};

// ---- the victory notice ----

TEST_F(EndOfPartTest, TheNoticeShowsTheScenariosTextOrTheFixedOne) {
  // Scenario 0 has the fixed text, spelled exactly as here; scenario 1 takes its text from the
  // VICTS table.
  for (int32_t s : {0, 1}) {
    SCOPED_TRACE(s);
    flow.scenario = s;
    vict_interface.open();
    ASSERT_NE(vict_interface.message, nullptr);
    EXPECT_STREQ(vict_interface.message, s == 0 ? "Yow win!" : text_interf.get_text("VICTS", 1));
    vict_interface.close();
  }
}

TEST_F(EndOfPartTest, TheNoticeFreezesEveryUnitButKeepsOrdersInScenarioFive) {
  for (int32_t s : {1, 5}) {
    SCOPED_TRACE(s);
    flow.scenario = s;
    Unit& soldier = busy(4);
    Unit& hero = busy(0);
    // The hero is the player's own unit. The notice stops him like the soldier, whereas the
    // game-over screen leaves his orders alone.
    player_controller.unit_recno = uint32_t(unit_array.find_by_type(types_[0]));
    vict_interface.open();
    for (Unit* u : {&soldier, &hero}) {
      if (s == 5) {
        EXPECT_NE(u->action_queue, nullptr);
        EXPECT_EQ(u->task.code, UnitTask::SCOUT);
      } else {
        EXPECT_EQ(u->action_queue, nullptr);
        EXPECT_EQ(u->task.code, UnitTask::IDLE);
        // An IDLE code is not enough: the stopping task is also known by its priority 127 and its
        // first parameter 1.
        EXPECT_EQ(u->task.priority, 127);
        EXPECT_EQ(u->task.param1, 1);
      }
    }
    vict_interface.close();
    // Without this the second round's find_by_type could find the first round's hero.
    unit_array.clear();
  }
}

TEST_F(EndOfPartTest, TheNoticeRestsAfterFifteenStepsAndOnlyThenItsButtonAnswers) {
  vict_interface.open();
  int steps = 0;
  // Stepping does not depend on the game speed: nothing here runs the game clock.
  while (!vict_interface.glow.at_rest() && steps < 100) {
    // A click before each step must do nothing; the notice takes clicks only once the glow is at
    // rest.
    click_notice();
    EXPECT_FALSE(objective_menu_interface.is_active()) << "clicked at step " << steps;
    // A step needs more than 50 ms since the last one, so 51 ms gives exactly one step a pass.
    frame_clock.real_ms += 51;
    vict_interface.animate();
    ++steps;
  }
  EXPECT_EQ(steps, 15);
  // The glow rests at 16 after 15 steps, so its value is not a count of steps.
  EXPECT_EQ(vict_interface.glow.glow, 16);
  // A frame only 50 ms after the last step takes none.
  const uint32_t last = vict_interface.glow.last_step;
  frame_clock.real_ms = last + 50;
  EXPECT_FALSE(vict_interface.glow.animate(frame_clock.real_ms));
  click_notice();
  // The same click that did nothing during the steps now closes the notice and opens the book in
  // its scenario-end mode.
  EXPECT_FALSE(vict_interface.is_active());
  EXPECT_TRUE(objective_menu_interface.is_active());
  EXPECT_EQ(objective_menu_interface.scenario_end_mode, 1);
}

TEST_F(EndOfPartTest, TheNoticeTakesEveryEventAndIsNotDrawnInACutSceneButAnimates) {
  // A closed notice answers 0 and leaves the event to others; an open one answers 1 even for a key
  // it has no use for.
  EXPECT_EQ(vict_interface.input(), 0);
  vict_interface.open();
  mouse.event_key = 27;
  EXPECT_EQ(vict_interface.input(), 1);
  mouse.event_key = 0;
  cut_scene_interface.active = 1;
  // At 33 ms a frame, two frames (66 ms) are needed to pass the 50 ms of a step, so 15 steps take
  // about 30 frames. 40 frames leave some room.
  frames(40);
  vict_interface.draw(4);
  // The cut scene holds back only the drawing: the button stays undrawn while the glow has already
  // come to rest.
  EXPECT_EQ(vict_interface.continue_button.drawn, 0);
  EXPECT_TRUE(vict_interface.glow.at_rest());
  cut_scene_interface.active = 0;
  vict_interface.draw(4);
  EXPECT_EQ(vict_interface.continue_button.drawn, 1);
}

// ---- the game-over screen ----

TEST_F(EndOfPartTest, GameOverLeavesADeadHeroAloneAndStopsALivingOneWithItsOrders) {
  for (bool dead : {true, false}) {
    SCOPED_TRACE(dead);
    Unit& hero = busy(0);
    Unit& soldier = busy(4);
    player_controller.unit_recno = uint32_t(unit_array.find_by_type(types_[0]));
    // Both fields are zeroed, since a hero with an extra life left is not finally dead.
    if (dead) hero.hit_point = 0, hero.extra_lives = 0;
    game_over_interface.open();
    // Dead or alive, the player's hero keeps his queue and task; the soldier beside him loses
    // both. The expectations are the same in both rounds.
    EXPECT_NE(hero.action_queue, nullptr);
    EXPECT_EQ(hero.task.code, UnitTask::SCOUT);
    EXPECT_EQ(soldier.action_queue, nullptr);
    EXPECT_EQ(soldier.task.code, UnitTask::IDLE);
    game_over_interface.close();
    unit_array.clear();
  }
}

TEST_F(EndOfPartTest, GameOverKeepsAtMost255CharactersOfItsMessage) {
  game_over_interface.set_text(std::string(300, 'x').c_str());
  EXPECT_EQ(std::strlen(game_over_interface.message), 255u);
  // A shorter text after the cut one must leave none of the old characters behind it.
  game_over_interface.set_text("The heroes have fallen.");
  EXPECT_STREQ(game_over_interface.message, "The heroes have fallen.");
}

TEST_F(EndOfPartTest, GameOverRetryRestartsThePartButNotInScenarioZero) {
  for (int32_t s : {0, 1}) {
    SCOPED_TRACE(s);
    flow.scenario = s;
    // The lists are emptied each round, so the counts below belong to this scenario alone.
    flow.started.clear(), flow.states.clear();
    game_over_interface.open();
    frames(40);
    click_game_over(game_over_interface.retry_button);
    if (s == 0) {
      EXPECT_TRUE(game_over_interface.is_active());
      EXPECT_TRUE(flow.started.empty());
    } else {
      EXPECT_FALSE(game_over_interface.is_active());
      ASSERT_EQ(flow.started.size(), 1u);
      EXPECT_EQ(flow.started[0].scenario, 1);
      // Part 2 is what the battle_part hook answers, so the retry restarts the current part and
      // not the first one.
      EXPECT_EQ(flow.started[0].part, 2);
      EXPECT_EQ(flow.started[0].continuing, 0);
      EXPECT_EQ(flow.states, std::vector<AppState>{AppState::scenario_loading});
    }
    game_over_interface.close();
  }
}

TEST_F(EndOfPartTest, GameOverInScenarioSixHidesRetryWithoutTheScriptsAutosave) {
  flow.scenario = 6;
  game_over_interface.open();
  frames(40);
  game_over_interface.draw(4);
  EXPECT_FALSE(game_over_interface.retry_button.flags.shown);
  EXPECT_EQ(game_over_interface.load_button.drawn, 1);
  // The hidden button is clicked at its own place all the same: hiding must also stop it from
  // answering.
  click_game_over(game_over_interface.retry_button);
  EXPECT_TRUE(flow.started.empty());
  EXPECT_TRUE(game_over_interface.is_active());
}

// In scenario 6 retry restarts the part from the script's autosave "autosave_6.SAV": shown only when
// a save of that name is an autosave of scenario 6, and the load screen is handed that save.
TEST_F(EndOfPartTest, GameOverInScenarioSixRetriesFromAMatchingAutosaveOnly) {
  // The last field of the row is the pattern for the save's name: with scenario 6, autosave_%1d
  // becomes autosave_6. The screen needs this text loaded to know which save to look for.
  const std::string table = "texts\r\n1\r\n#\r\n2301|AUTOSAVE|1|autosave_%1d\r\n";
  FileTxt text(table.data(), static_cast<uint32_t>(table.size()));
  text_interf.load(text, "T_INTERF.TXR");
  struct Case {
    const char* name;
    int32_t scenario;
    uint8_t autosave;
    bool retries;
  };
  // The first case meets all the conditions. Each of the others breaks one: the save's scenario is
  // 5, it is no autosave, or its name is that of scenario 5.
  for (const Case& c :
       {Case{"SAVE\\autosave_6.SAV", 6, 1, true}, Case{"SAVE\\autosave_6.SAV", 5, 1, false},
        Case{"SAVE\\autosave_6.SAV", 6, 0, false}, Case{"SAVE\\autosave_5.SAV", 6, 1, false}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.scenario) + " " + std::to_string(c.autosave));
    const int16_t n = game_file_array.add(nullptr);
    GameFile* slot = game_file_array[n];
    ASSERT_NE(slot, nullptr);
    slot->set_path(c.name);
    slot->scenario_number = c.scenario;
    slot->autosave = c.autosave;
    // Starts the round with empty lists. The reset also puts the scenario back to 1, so 6 must be
    // set again after it.
    flow = FlowSeen{};
    flow.scenario = 6;
    // Cleared before the click, so that a slot found here afterwards was handed over in this
    // round.
    scenario_load_interface.load_file = nullptr;
    game_over_interface.open();
    frames(40);
    game_over_interface.draw(4);
    EXPECT_EQ(game_over_interface.retry_button.flags.shown != 0, c.retries);
    click_game_over(game_over_interface.retry_button);
    if (c.retries) {
      EXPECT_FALSE(game_over_interface.is_active());
      ASSERT_EQ(flow.started.size(), 1u);
      EXPECT_EQ(flow.started[0].scenario, 6);
      EXPECT_EQ(flow.states, std::vector<AppState>{AppState::scenario_loading});
      EXPECT_EQ(scenario_load_interface.load_file, slot);
    } else {
      EXPECT_TRUE(game_over_interface.is_active());
      EXPECT_TRUE(flow.started.empty());
      EXPECT_EQ(scenario_load_interface.load_file, nullptr);
    }
    game_over_interface.close();
    // After the first case load_file still points at this slot, which is why it is set to null at
    // the start of the next round and once more after the loop.
    game_file_array.del(n);
  }
  scenario_load_interface.load_file = nullptr;
  text_interf.free();
}

TEST_F(EndOfPartTest, LoadingFromGameOverAndLeavingTheSaveMenuBringsTheScreenBack) {
  // Not among the screens SetUp builds, so it is built here and freed at the end of the test.
  save_menu_interface.build();
  game_over_interface.open();
  game_over_interface.set_text("Lost.");
  frames(40);
  click_game_over(game_over_interface.load_button);
  EXPECT_FALSE(game_over_interface.is_active());
  EXPECT_TRUE(save_menu_interface.is_active());
  EXPECT_EQ(save_menu_interface.load_mode, 1);
  EXPECT_TRUE(save_menu_interface.opened_from_game_over());
  // Leaving without loading: the slide out ends and the screen opens again from its first step.
  save_menu_interface.close();
  // The bound of 200 frames (6600 ms) turns a menu that does not finish its slide into a failed
  // check instead of an endless loop.
  for (int i = 0; i < 200 && save_menu_interface.is_active(); ++i) {
    frame_clock.real_ms += FRAME_MS;
    frame_clock.elapsed_ms = FRAME_MS;
    save_menu_interface.animate();
    in_game_menu_background.animate();
  }
  EXPECT_FALSE(save_menu_interface.is_active());
  EXPECT_TRUE(game_over_interface.is_active());
  // A glow of 0 shows that the screen was opened anew and runs its steps again, while the message
  // set before the save menu came up is kept.
  EXPECT_EQ(game_over_interface.glow.glow, 0);
  EXPECT_STREQ(game_over_interface.message, "Lost.");
  save_menu_interface.free();
}

TEST_F(EndOfPartTest, QuittingFromGameOverOpensTheQuitScreenAndClosesForGood) {
  game_over_interface.open();
  frames(40);
  click_game_over(game_over_interface.quit_button);
  EXPECT_TRUE(quit_interface.is_active());
  EXPECT_EQ(quit_interface.mode, 0);
  EXPECT_FALSE(game_over_interface.is_active());
}

// ---- the final victory and its script functions ----

TEST_F(EndOfPartTest, TheFinalVictoryClosesGameOverAndTakesEveryEvent) {
  EXPECT_EQ(victory_interface.input(), 0);
  game_over_interface.open();
  // Opening the final victory closes the game-over screen by itself; the test makes no call to
  // close it.
  victory_interface.open();
  EXPECT_FALSE(game_over_interface.is_active());
  EXPECT_EQ(victory_interface.input(), 1);
  victory_interface.reset();
  EXPECT_EQ(victory_interface.input(), 0);
}

// ---- the ending ----

TEST_F(EndOfPartTest, TheEndingFadesToBlackOverThreeSecondsOfRealTime) {
  ending_interface.open(7);
  EXPECT_FALSE(ending_interface.is_active());
  ending_interface.open(EndingInterface::GOOD);
  // One pause after two calls of open: the unknown kind 7 was turned away before it could pause
  // the game.
  EXPECT_EQ(flow.pauses, 1);
  // The game is paused: the frames' real elapsed time runs the fade.
  frame_clock.elapsed_ms = 1000;
  ending_interface.draw();
  // The alpha is 255 * ms / 3000, rounded down: 1000 ms give 85, and 2500 ms give 212 from 212.5.
  EXPECT_EQ(ending_interface.overlay_alpha(), 85);
  frame_clock.elapsed_ms = 1500;
  ending_interface.draw();
  EXPECT_EQ(ending_interface.overlay_alpha(), 212);
  frame_clock.elapsed_ms = 500;
  ending_interface.draw();
  // The last 500 ms complete the 3000: the screen is fully black, and stage 1 begins with its
  // picture already named.
  EXPECT_EQ(ending_interface.stage, 1);
  EXPECT_EQ(ending_interface.overlay_alpha(), 255);
  EXPECT_STREQ(ending_interface.picture.name, "good1");
}

// Runs the ending at `step` ms a frame until it stops or `limit` ms have passed; answers the times
// (since the slide began) at which cues were played, by stage.
std::vector<std::pair<int, uint32_t>> run_ending(uint32_t step, uint32_t limit) {
  std::vector<std::pair<int, uint32_t>> cues;
  frame_clock.elapsed_ms = step;
  for (uint32_t t = 0; t < limit && ending_interface.is_active(); t += step) {
    // A cue shows only as a change of this count across one frame. It is noted with the stage and
    // timer as they stand after draw(), up to one step later than its due time.
    const int32_t before = ending_interface.cues_played;
    ending_interface.animate();
    ending_interface.draw();
    if (ending_interface.cues_played != before)
      cues.push_back({ending_interface.stage, ending_interface.timer});
  }
  return cues;
}

TEST_F(EndOfPartTest, EachEndingCueIsPlayedOnceAtItsTimeAndTheFinishLeadsToTheCredits) {
  for (int kind : {EndingInterface::GOOD, EndingInterface::BAD}) {
    SCOPED_TRACE(kind);
    flow.states.clear();
    flow.ended = 0;
    ending_interface.open(kind);
    // The limit of 1000000 ms allows 20000 frames and is there to end the run if the ending does
    // not.
    const auto cues = run_ending(50, 1000000);
    EXPECT_FALSE(ending_interface.is_active());
    EXPECT_EQ(cues.size(), 7u);
    // Stages that strictly rise prove that no stage played two cues.
    for (size_t i = 1; i < cues.size(); ++i) EXPECT_GT(cues[i].first, cues[i - 1].first);
    if (kind == EndingInterface::GOOD) {
      ASSERT_GE(cues.size(), 1u);
      EXPECT_EQ(cues[0].first, 1);
      // The cue is due at 2000 ms; with frames of 50 ms it must be seen before 2050.
      EXPECT_GE(cues[0].second, 2000u);
      EXPECT_LT(cues[0].second, 2050u);
    }
    // The battle is ended once, and the credits are the only state asked for.
    EXPECT_EQ(flow.ended, 1);
    EXPECT_EQ(flow.states, std::vector<AppState>{AppState::credits});
  }
}

TEST_F(EndOfPartTest, TheGoodEndingsSeventhStageKeepsTheFifthStagesTextUntil6750) {
  ending_interface.open(EndingInterface::GOOD);
  frame_clock.elapsed_ms = 50;
  for (int i = 0; i < 100000 && ending_interface.stage != 7; ++i) {
    ending_interface.animate();
    ending_interface.draw();
  }
  ASSERT_EQ(ending_interface.stage, 7);
  // Copied into a string, so the comparison below is by characters and not by pointer.
  const std::string text = ending_interface.text.text;
  EXPECT_EQ(text, text_interf.get_text("ENDING", 3));
  const int32_t cues = ending_interface.cues_played;
  // Stops at 6700, one 50 ms frame short of the time when the text may begin to fade out.
  while (ending_interface.stage == 7 && ending_interface.timer < 6700) {
    ending_interface.animate();
    ending_interface.draw();
    // A running fade with target 0 would mean that the text is already leaving.
    EXPECT_FALSE(ending_interface.text.fading.running && ending_interface.text.fading.target == 0.0f);
  }
  // The stage has passed this far without a cue of its own.
  EXPECT_EQ(ending_interface.cues_played, cues);
}

TEST_F(EndOfPartTest, TheBadEndingsThirdSlideIsTextOnly) {
  ending_interface.open(EndingInterface::BAD);
  frame_clock.elapsed_ms = 50;
  for (int i = 0; i < 100000 && ending_interface.stage != 5; ++i) {
    ending_interface.animate();
    ending_interface.draw();
  }
  ASSERT_EQ(ending_interface.stage, 5);
  // The slide has no picture, so nothing may show through behind its text. For the texture names,
  // null stands for a slide without one, as at 13, while 12 just before it still has a name.
  EXPECT_EQ(ending_interface.picture.alpha, 0.0f);
  EXPECT_EQ(EndingInterface::picture_texture(EndingInterface::BAD, 13), nullptr);
  EXPECT_STREQ(EndingInterface::picture_texture(EndingInterface::BAD, 12), "B_END5");
}

// ---- the book at the scenario's end ----

TEST_F(EndOfPartTest, TheBooksFirstTabLeadsToTheDebriefInModeTwo) {
  open_book();
  // The book pauses the game once when it opens.
  EXPECT_EQ(flow.pauses, 1);
  EXPECT_STREQ(objective_menu_interface.tab_buttons[0].caption, text_interf.get_text("OBJMENU", 16));
  for (int i = 1; i < ObjectiveMenuInterface::TABS; ++i)
    EXPECT_FALSE(objective_menu_interface.tab_buttons[i].flags.enabled);
  click_book(objective_menu_interface.tab_buttons[0]);
  EXPECT_EQ(objective_menu_interface.page, ObjectiveMenuInterface::DEBRIEF);
}

TEST_F(EndOfPartTest, ContinueStartsTheScenarioEndOrTheEndingWhenNoScenarioFollows) {
  // The data of this test holds no scenario file: continue after scenario 1 ends the campaign.
  open_book();
  click_book(objective_menu_interface.continue_button);
  EXPECT_FALSE(objective_menu_interface.is_active());
  EXPECT_TRUE(ending_interface.is_active());
  EXPECT_EQ(ending_interface.kind, EndingInterface::GOOD);
  // When no scenario follows, continue goes straight to the ending: the campaign is not stored in
  // the profile, no game result is set and change_state is not called.
  EXPECT_EQ(flow.stored, 0);
  EXPECT_EQ(flow.result, 0);
  EXPECT_TRUE(flow.changed.empty());
  EXPECT_EQ(ObjectiveMenuInterface::next_scenario(1), 0);
}

TEST_F(EndOfPartTest, RetryFromTheBookRestartsThePart) {
  open_book();
  click_book(objective_menu_interface.retry_button);
  ASSERT_EQ(flow.started.size(), 1u);
  EXPECT_EQ(flow.started[0].scenario, 1);
  EXPECT_EQ(flow.started[0].part, 2);
  EXPECT_EQ(flow.states, std::vector<AppState>{AppState::scenario_loading});
  EXPECT_FALSE(objective_menu_interface.is_active());
}

TEST_F(EndOfPartTest, PlayTimesReadAsHoursMinutesAndSeconds) {
  // 3725000 ms are 3600000 + 120000 + 5000, that is 1 hour, 2 minutes and 5 seconds. Minutes and
  // seconds are padded to two digits, hours are not.
  EXPECT_STREQ(ObjectiveMenuInterface::play_time_text(3725000), "1:02:05");
  // Parts of a second are dropped, not rounded: 59999 ms stay at 59 seconds.
  EXPECT_STREQ(ObjectiveMenuInterface::play_time_text(59999), "0:00:59");
  EXPECT_STREQ(ObjectiveMenuInterface::play_time_text(36000000), "10:00:00");
}

// ---- the debrief ----

TEST_F(EndOfPartTest, TheDebriefTakesALivingHeroOverHisFallenCopyAndClosesGaps) {
  // A fallen copy of Mirvald and of Brul; Brul lives again, Korlem is missing.
  for (int type : {1, 3}) {
    auto copy = std::make_unique<StoredUnit>();
    // Only the type is written into the image; that alone tells which hero the copy is.
    bytes::put_u16(copy->image.data() + unit_image::UNIT_TYPE.at, uint16_t(types_[size_t(type)]));
    scenario_record_.fallen_generals.push_back(std::move(copy));
  }
  Unit& zera = make(0);
  zera.rank = RANK_GENERAL;
  Unit& brul = make(1);
  brul.rank = RANK_GENERAL;
  Unit& soldier = make(4);
  // The soldier gets a general's rank too, yet must not appear: rank alone does not make a hero of
  // the debrief.
  soldier.rank = RANK_GENERAL;
  player_controller.unit_recno = uint32_t(unit_array.find_by_type(types_[0]));
  objective_menu_interface.debrief_load_heroes();
  const DebriefHero* h = objective_menu_interface.debrief_heroes;
  EXPECT_EQ(h[0].unit, &zera);
  EXPECT_EQ(h[1].unit, &brul);
  // Korlem is absent, so Mirvald moves up from the fourth place to the third and the last entry
  // stays empty. Brul at 1 is the living unit, although a fallen copy of him is on the list.
  ASSERT_NE(h[2].copy, nullptr);
  EXPECT_EQ(h[2].unit_type(), types_[3]);
  EXPECT_FALSE(h[3]);
  EXPECT_STREQ(objective_menu_interface.debrief_portrait_buttons[1].images[0].name, "kovs_1sm");
}

// The troop rows read the leader's counts, which the units keep as his members kill and fall (the
// page showed 0 losses and summed its members' own kills); a fallen copy keeps them in its image.
TEST_F(EndOfPartTest, TheDebriefsTroopRowsCountTheMembersKillsAndLosses) {
  Unit& zera = make(0);
  zera.rank = RANK_GENERAL;
  // Zera must be a leader before the two soldiers can join her.
  zera.make_leader();
  Unit& first = make(4);
  Unit& second = make(4);
  first.join_leader(int16_t(zera.recno));
  second.join_leader(int16_t(zera.recno));
  Unit& enemy = make(4, 2);
  Unit& other = make(4, 2);
  // The hit points go to zero before on_killed, which is given the number of the killer. First
  // scores his kill and then falls himself, so both counts must be held by the leader to outlast
  // him.
  other.hit_point = 0;
  other.on_killed(first.recno);
  first.hit_point = 0;
  first.on_killed(enemy.recno);
  auto copy = std::make_unique<StoredUnit>();
  bytes::put_u16(copy->image.data() + unit_image::UNIT_TYPE.at, uint16_t(types_[1]));
  // Value A is read back as losses and value B as kills. The different numbers, 4 and 9, would
  // show a mix-up.
  bytes::put_u16(copy->image.data() + unit_image::PROFILE_VALUE_A.at, 4);
  bytes::put_u16(copy->image.data() + unit_image::PROFILE_VALUE_B.at, 9);
  scenario_record_.fallen_generals.push_back(std::move(copy));
  player_controller.unit_recno = uint32_t(zera.recno);
  objective_menu_interface.debrief_load_heroes();
  const DebriefHero* h = objective_menu_interface.debrief_heroes;
  ASSERT_EQ(h[0].unit, &zera);
  EXPECT_EQ(h[0].troop_kills(), 1);
  EXPECT_EQ(h[0].troop_losses(), 1);
  ASSERT_NE(h[1].copy, nullptr);
  EXPECT_EQ(h[1].troop_kills(), 9);
  EXPECT_EQ(h[1].troop_losses(), 4);
}

TEST_F(EndOfPartTest, AHeroOfAnUnknownModelVariantKeepsTheDefaultPortrait) {
  Unit& zera = make(0);
  zera.rank = RANK_GENERAL;
  // No portrait exists for variant 7, so the default one stays and no variant texture is loaded.
  zera.model_variant = 7;
  player_controller.unit_recno = uint32_t(unit_array.find_by_type(types_[0]));
  objective_menu_interface.debrief_load_heroes();
  EXPECT_STREQ(objective_menu_interface.debrief_portrait_buttons[0].images[0].name, "zera_1sm");
  for (Texture* t : objective_menu_interface.debrief_variant_textures) EXPECT_EQ(t, nullptr);
  zera.model_variant = 2;
  objective_menu_interface.debrief_load_heroes();
  // The number in the portrait's name is one above the variant: variant 2 gives zera_3sm.
  EXPECT_STREQ(objective_menu_interface.debrief_portrait_buttons[0].images[0].name, "zera_3sm");
}

TEST(DebriefGradeTest, EachMeasureAtItsThresholds) {
  const DebriefTargets& s1 = *debrief_grade::targets(1);
  const DebriefTargets& s2 = *debrief_grade::targets(2);
  struct Case {
    const char* name;
    double got, want;
  };
  // Each measure is 1.0 at its better target and 0.9 at the other, with a straight line between,
  // then falls to 0. For time in scenario 1 the targets are 27 and 30 minutes: 28:30 is halfway
  // and gives 0.95, and 45:00, halfway from 30 to 60, gives 0.45. Shares and levels run the other
  // way: 25 of 100 is half of the low target 50, so 0.9 / 2 = 0.45.
  const Case cases[] = {
      {"time below fast", debrief_grade::time_measure(s1, 25 * 60000), 1.0},
      {"time at fast", debrief_grade::time_measure(s1, 1620000), 1.0},
      {"time 28:30", debrief_grade::time_measure(s1, 1710000), 0.95},
      {"time at slow", debrief_grade::time_measure(s1, 1800000), 0.9},
      {"time 45:00", debrief_grade::time_measure(s1, 2700000), 0.45},
      {"time twice slow", debrief_grade::time_measure(s1, 3600000), 0.0},
      {"time beyond twice slow", debrief_grade::time_measure(s1, 5000000), 0.0},
      {"share 60 in scenario 2", debrief_grade::share_measure(s2, 60, 100), 0.95},
      {"share 25 in scenario 2", debrief_grade::share_measure(s2, 25, 100), 0.45},
      {"share at low", debrief_grade::share_measure(s2, 50, 100), 0.9},
      {"share at high", debrief_grade::share_measure(s2, 70, 100), 1.0},
      {"share above high", debrief_grade::share_measure(s2, 96, 100), 1.0},
      {"no enemies", debrief_grade::share_measure(s2, 5, 0), 0.0},
      {"objectives one of two", debrief_grade::objectives_measure(1, 2), 0.75},
      {"objectives none of none", debrief_grade::objectives_measure(0, 0), 1.0},
      {"level low", debrief_grade::level_measure(s1, 3.0), 0.9},
      {"level 1.5", debrief_grade::level_measure(s1, 1.5), 0.45},
      {"level between", debrief_grade::level_measure(s1, 4.0), 0.95},
      {"level high", debrief_grade::level_measure(s1, 5.0), 1.0},
      {"level 5.5", debrief_grade::level_measure(s1, 5.5), 1.0},
      {"fractional level", debrief_grade::fractional_level(3, 150, 100, 200), 3.5},
      {"level without a span", debrief_grade::fractional_level(3, 150, 100, 100), 3.0},
  };
  // Half the objectives give 0.5 + 0.5 / 2 = 0.75, and none of none counts as all done. The
  // fractional level is 3 + (150 - 100) / (200 - 100) = 3.5; with equal bounds the fraction is
  // left out, which avoids a division by zero.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.name;
}

TEST(DebriefGradeTest, TheGradesAtTheirThresholdsAndOutsideTheCampaign) {
  // A score exactly on a threshold gets the lower grade: 95.01 is still grade_ap, 95 is grade_a,
  // and 90 is already grade_b.
  const std::pair<double, const char*> cases[] = {
      {100, "grade_ap"}, {95.01, "grade_ap"}, {95, "grade_a"}, {90, "grade_b"},
      {80, "grade_c"},   {70, "grade_d"},     {60, "grade_f"}, {0, "grade_f"},
  };
  for (const auto& [score, name] : cases) EXPECT_STREQ(debrief_grade::bitmap(score), name) << score;
  DebriefFacts f;
  f.scenario = 1;
  // 25 minutes are under the fast target of 27, and the share, objectives and level below are also
  // at or past their best, so the score is the full 100.
  f.play_ms = 25 * 60000;
  f.kills = 96;
  f.enemies = 100;
  f.objectives = f.objectives_done = 3;
  f.level = 5.5;
  EXPECT_DOUBLE_EQ(debrief_grade::score(f), 100.0);
  // Scenarios without targets answer -1, which cannot be mistaken for a real score of 0.
  for (int32_t s : {0, 9, -1}) {
    f.scenario = s;
    EXPECT_EQ(debrief_grade::score(f), -1.0) << s;
  }
}

}  // namespace
