// The battle over the sample scenario: the order of the steps of start, enter, end and resume seen
// through the trace hook, with the percentages the load screen shows at each progress step; the
// starts that cannot go on (missing or broken files, no profile), which free what they made and
// name the file to the player; and scenario progress with its end conditions and flag words.
#include "flow/battle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/profile.h"
#include "game/profile_array.h"
#include "models/actor.h"
#include "physics/physis_sys.h"
#include "screens/scenario_load_interface.h"
#include "screens/vict_interface.h"
#include "tests/flow/battle_folder_test.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "world/camera_manager.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace {

// The trace hook is given lambdas without captures, so what they gather has to live outside the
// test. One list serves all the tests here: the fixture's constructor empties it, and so does each
// traced run.
std::vector<std::string> steps;

// Stores one traced step. A step that starts with "progress" gets an open end, as in "progress 5
// -> ", whose trailing space marks that its percentage is still to be added; the hook of the first
// test fills it in when the next step arrives.
void record(const char* step) {
  std::string s = step;
  if (s.rfind("progress", 0) == 0) s += " -> ";
  steps.push_back(s);
}

class BattleTest : public BattleFolderTest {
 protected:
  BattleTest() {
    steps.clear();
    battle.trace = nullptr;
  }
  // This body runs before the base destructor, whose battle.end(0) would otherwise still report
  // its steps to a test's hook, for example after an ASSERT left the test before the hook was
  // taken off.
  ~BattleTest() override { battle.trace = nullptr; }
};

// A start first ends whatever battle there was: the four steps from Battle::end to
// Game::unload_world_arrays come even when nothing was loaded. Only then is the scenario selected
// and are the scripts compiled.
const std::vector<std::string> START = {"Battle::start",
                                        "Battle::end",
                                        "CameraManager::deinit",
                                        "LightSystem::deinit",
                                        "Game::unload_world_arrays",
                                        "Scenario::select",
                                        "Game::load_world_arrays",
                                        "music tick",
                                        "compile part script",
                                        "music tick",
                                        "run description script",
                                        "music tick"};

// The progress entries stand at indices 6, 12 and 28, and the first test completes them by those
// numbers: a step added or taken out before one of them moves its index there too.
const std::vector<std::string> ENTER = {"Battle::enter_part",
                                        "CutSceneInterface::reset",
                                        "music tick",
                                        "WorldArray::add",
                                        "World::init",
                                        "music tick",
                                        "progress 5 -> ",
                                        "music tick",
                                        "WorldArray::set_current",
                                        "CameraManager::init",
                                        "PlayerController::reset",
                                        "music tick",
                                        "progress 15 -> ",
                                        "take profile",
                                        "World::update_visible_scenes",
                                        "music tick",
                                        "run part script",
                                        "music tick",
                                        "MessageArrayInterface::reset",
                                        "PlayerController::set_controlled_unit",
                                        "World::update_visible_scenes",
                                        "music tick",
                                        "CriticalAttackDisplay::init",
                                        "CameraManager::warm_up",
                                        "music tick",
                                        "PhysisSys::reset_clock",
                                        "MouseKey::flush",
                                        "music tick",
                                        "progress done -> ",
                                        "music tick"};

TEST_F(BattleTest, StartAndEnterRunInOrderWithRisingProgressAndEndFreesTheWorld) {
  // Each progress step is followed by the percentage the load screen holds after it.
  auto run = [&](auto f) {
    // The list is shared, so each run starts from nothing; otherwise the steps of start would
    // stand before those of enter_part in the second comparison.
    steps.clear();
    battle.trace = [](const char* step) {
      // An open progress step is completed when the next step comes, since by then the load screen
      // holds the new percentage: "progress 5 -> " becomes "progress 5 -> 5". A completed entry
      // still has its arrow but no longer ends in a space, so nothing is added to it twice.
      if (!steps.empty() && steps.back().find(" -> ") != std::string::npos && steps.back().back() == ' ')
        steps.back() += std::to_string(scenario_load_interface.percent);
      record(step);
    };
    f();
    // No later step comes to complete a progress step that was the last one traced, so it is
    // completed here, after the call has returned.
    if (!steps.empty() && steps.back().back() == ' ')
      steps.back() += std::to_string(scenario_load_interface.percent);
    battle.trace = nullptr;
    // The result is a copy: the next run empties the shared list while the test still holds this
    // one.
    return steps;
  };
  // Scenario 1, part 1. The start reads the files and compiles the scripts but does not run the
  // part, hence the compiled state and is_running() still false below.
  const auto start = run([] { battle.start(1, 1, 0); });
  EXPECT_EQ(start, START);
  EXPECT_EQ(battle.state, Battle::STATE_COMPILED);
  EXPECT_FALSE(battle.is_running());
  EXPECT_EQ(game.scenario.number, 1);
  EXPECT_EQ(game.scenario.current, 1);
  ASSERT_NE(game.scenario.current_part(), nullptr);
  EXPECT_NE(game.scenario.current_part()->script, nullptr);

  // Set between start and enter_part because the profile is taken while the part is entered (the
  // "take profile" step): the 345 must turn up in game.gold afterwards.
  profile_array.current()->gold = 345;
  profile_array.current()->command_points = 6;
  const auto enter = run([] { EXPECT_EQ(battle.enter_part(), 1); });
  std::vector<std::string> expected = ENTER;
  // The percentages expected for the three open entries. The last step is named "done" in the
  // trace and leaves the load screen at 100.
  expected[6] += "5";
  expected[12] += "15";
  expected[28] += "100";
  EXPECT_EQ(enter, expected);
  EXPECT_EQ(battle.state, Battle::STATE_RUNNING);
  EXPECT_TRUE(battle.is_running());
  EXPECT_EQ(game.gold, 345);
  EXPECT_EQ(game.autosave_request, 1);
  ASSERT_NE(world_array.current, nullptr);
  EXPECT_STREQ(world_array.current->name, "VALLEY\\VALLEY");
  // Scenes are numbered from 1 to scene_count() inclusive. Only some need be loaded, as the world
  // loads the scenes in view, so the test asks for more than none and not for all.
  int loaded = 0;
  for (int i = 1; i <= world_array.current->scene_count(); ++i)
    loaded += world_array.current->scene(i)->state == WorldScene::LOADED;
  EXPECT_GT(loaded, 0) << "the scenes around the start point";
  // The free camera looked at the start point from behind it while the part script ran; the script
  // named the main character, and the hero camera follows him.
  const D3DVECTOR at = battle.start_point();
  // A start point left at zero would let the camera check below pass with a target of -1500, so
  // the point itself is checked first.
  EXPECT_GT(at.x, 0.0f);
  EXPECT_EQ(camera_manager.camera(CameraManager::FREE_MODE).get_target().target.x, at.x - 1500.0f);
  EXPECT_EQ(camera_manager.initialised, 1);
  ASSERT_GT(player_controller.unit_recno, 0u);
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_EQ(camera_manager.follow_unit, int32_t(player_controller.unit_recno));
  // The area's light sets light its scene.
  EXPECT_GT(light_system.main_set_count(), 0);
  EXPECT_GT(world_array.current->engine_scene()->light_count(), 1) << "the world's light and the sky's";
  // The camera manager starts before the part's first script pass: the fog distance the sample's
  // part 1 sets there stays.
  EXPECT_EQ(camera_manager.fog_distance, 1800.0f);

  // Ending a running battle traces the same four steps that open a start, so both go through one
  // teardown.
  const auto end = run([] { battle.end(0); });
  EXPECT_EQ(end, (std::vector<std::string>{"Battle::end", "CameraManager::deinit", "LightSystem::deinit",
                                           "Game::unload_world_arrays"}));
  EXPECT_EQ(battle.state, Battle::STATE_IDLE);
  EXPECT_EQ(camera_manager.initialised, 0);
  EXPECT_EQ(light_system.main_set_count(), 0);
  EXPECT_EQ(world_array.current, nullptr);
  EXPECT_EQ(game.scenario.number, 0) << "a retry reads the file again";
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(BattleTest, ANewBattleStartsItsGameClockAtTheSameTimeWhateverRanBefore) {
  // The map's units keep their timers from 0: however long the program ran before, the battle's
  // clock starts at one time, so its first regenerations and thoughts come at the same frames.
  for (uint32_t before : {0u, 1234567u}) {
    SCOPED_TRACE(before);
    // The clock is put at 0 and then at 1234567 ms; both rounds must read BATTLE_CLOCK_START after
    // start, which shows that the clock is set and not merely advanced.
    frame_clock.game_ms = before;
    battle.start(1, 1, 0);
    EXPECT_EQ(frame_clock.game_ms, Battle::BATTLE_CLOCK_START);
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    // Entering the part leaves the clock where the start put it, so the part's start time is the
    // same constant.
    EXPECT_EQ(game.scenario.part_start_time, Battle::BATTLE_CLOCK_START);
    battle.end(0);
  }
}

TEST_F(BattleTest, ANewBattleNumbersItsBodiesAfreshWhateverTheLastOneFreed) {
  // A new body takes the slot the last one freed: left so, the order in which the collision world
  // steps the next battle's bodies would follow who fell first in the one before. A body still
  // there keeps its handle.
  for (const bool one_left : {false, true}) {
    SCOPED_TRACE(one_left);
    Frame frame;
    Actor actors[3];
    int32_t handles[3] = {};
    for (int i = 0; i < 3; ++i) {
      actors[i].frame = &frame;
      handles[i] = physis_sys.add(&actors[i], 80.0f, 1, 0, 0, 1);
    }
    // The order of removal tells the two outcomes apart. With one body left, the last freed handle
    // is handles[0] and the next body must get it. With none left, the last freed is handles[2],
    // so getting 1 shows that the numbering began again.
    physis_sys.remove(handles[1]);
    physis_sys.remove(handles[0]);
    if (!one_left) physis_sys.remove(handles[2]);
    battle.start(1, 1, 0);
    Actor next;
    next.frame = &frame;
    // Added after start alone, without entering the part: the renumbering belongs to the start,
    // and no body of the map has taken a handle yet.
    const int32_t taken = physis_sys.add(&next, 80.0f, 1, 0, 0, 1);
    if (one_left) {
      EXPECT_EQ(physis_sys.get(handles[2])->actor, &actors[2]);
      EXPECT_EQ(taken, handles[0]) << "the last freed first, as within a battle";
      physis_sys.remove(handles[2]);
    } else {
      EXPECT_EQ(taken, 1);
    }
    // The collision world keeps pointers to the actors, which are locals of this round, so every
    // body added here is removed before they go out of scope.
    physis_sys.remove(taken);
    battle.end(0);
    // The actors only borrow the frame, which is a local too: they let go of it before they are
    // destroyed.
    for (Actor& a : actors) a.frame = nullptr;
    next.frame = nullptr;
  }
}

TEST_F(BattleTest, ResumeRebuildsThePartWithItsProgressSteps) {
  put("no_save_preview_pict.sys", {});
  // Part 2 and not 1, so that a resume which merely started the scenario at its first part would
  // fail the checks on the current part.
  battle.start(1, 2, 0);
  ASSERT_EQ(battle.enter_part(), 1);
  // Reputation 42 and stage 3 are given to the running part before it is saved. The battle is
  // ended after the save, so after the resume they can only have come from the file.
  game.scenario.reputation = 42;
  game.scenario.current_part()->stage = 3;
  GameFile slot;
  slot.set_path("SAVE\\battle.SAV");
  ASSERT_EQ(slot.save(), 1);
  battle.end(0);
  std::vector<std::string> seen;
  // A lambda without captures cannot name the local list but can name a static, so the static
  // pointer leads the hook to it. It is set anew on each run of the test and used only while the
  // hook is on.
  static std::vector<std::string>* sink;
  sink = &seen;
  battle.trace = [](const char* step) {
    const std::string s = step;
    // Keeps the progress steps, the battle's own steps and the loading of the file. The comparison
    // below thus fixes that the save is read between 8 and 13 percent, without depending on the
    // steps in between.
    if (s.rfind("progress", 0) == 0 || s.rfind("Battle::", 0) == 0 || s == "GameFile::load")
      sink->push_back(s);
  };
  ASSERT_EQ(battle.resume(&slot), 1) << battle.error;
  battle.trace = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{"Battle::resume", "Battle::end", "progress 5", "progress 8",
                                            "GameFile::load", "progress 13", "progress 15", "progress 20",
                                            "progress 25", "progress 26", "progress 28", "progress 100"}));
  EXPECT_EQ(scenario_load_interface.percent, 100);
  EXPECT_TRUE(battle.is_running());
  EXPECT_EQ(game.scenario.number, 1);
  EXPECT_EQ(game.scenario.current, 2);
  EXPECT_EQ(game.scenario.reputation, 42);
  // Both parts are in the list, and part 2 is at index 1 because parts are numbered from 1.
  ASSERT_EQ(game.scenario.parts.size(), 2u);
  EXPECT_EQ(game.scenario.parts[1].stage, 3);
  // The description script runs again and names the part from its dialog text.
  EXPECT_STREQ(game.scenario.parts[1].name, "The Keep's Gate");
  ASSERT_NE(game.scenario.current_part(), nullptr);
  EXPECT_NE(game.scenario.current_part()->script, nullptr);
  ASSERT_NE(world_array.current, nullptr);
}

TEST_F(BattleTest, StartsThatCannotGoOnReturnWithTheFileNamedAndNothingLoaded) {
  const std::string scr = "SCENARIO/scenario_01.SCR";
  // The sound scenario file is kept in memory, since the first two cases remove or overwrite it;
  // the later cases write it back before they spoil something else.
  const std::string good = read_file(dir_ / scr);
  const struct {
    const char* what;
    std::string scr;     // the scenario file ("" removes it)
    const char* remove;  // a data file removed before the start
    bool no_profile;
    const char* message;
    const char* rewrite = nullptr;  // a data file given the text below before the start
    const char* text = nullptr;
  } cases[] = {
      {"no scenario file", "", nullptr, false, "SCENARIO\\scenario_01.SCR has no part 1"},
      {"a value too long for its field", "a b c\r\n1\r\nW: " + std::string(100, 'V') + "\r\n", nullptr, false,
       "SCENARIO\\scenario_01.SCR: part 1, world name: 'VVVV"},
      {"no part script", good, "SCRIPT/SCENARIO/s01_p1.SCE", false,
       "SCRIPT\\SCENARIO\\s01_p1.SCE is missing"},
      {"no description script", good, "SCRIPT/SCENARIO/s01_p1_des.SCE", false,
       "SCRIPT\\SCENARIO\\s01_p1_des.SCE is missing"},
      {"no world", good, "MAP/VALLEY/VALLEY.WOR", false, "MAP\\VALLEY\\VALLEY.WOR is missing"},
      {"no profile", good, nullptr, true, "no player profile"},
      {"a part script with a mistake", good, nullptr, false,
       "SCRIPT\\SCENARIO\\s01_p1.SCE does not compile:\nSCRIPT\\SCENARIO\\s01_p1.SCE line:3 Expecting ':' "
       "after Goto.",
       "SCRIPT/SCENARIO/s01_p1.SCE", "\"p\"\r\n{\r\nGOTO 1\r\n}\r\n"},
      {"a description script with a mistake", good, nullptr, false,
       "SCRIPT\\SCENARIO\\s01_p1_des.SCE does not compile:\nUnexpected end-of-file.\nLine number: 2",
       "SCRIPT/SCENARIO/s01_p1_des.SCE", "\"d\"\n{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.scr.empty())
      std::filesystem::remove(dir_ / scr);
    else
      write_file(dir_ / scr, c.scr);
    std::string removed;
    // The file's bytes are read before it is removed and written back at the end of the round, so
    // each case starts with just its own fault.
    if (c.remove) {
      removed = read_file(dir_ / c.remove);
      std::filesystem::remove(dir_ / c.remove);
    }
    std::string rewritten;
    if (c.rewrite) {
      rewritten = read_file(dir_ / c.rewrite);
      write_file(dir_ / c.rewrite, c.text);
    }
    // The folder listings are remembered, so they are dropped after the files have changed and
    // before the start looks for them. The files put back at the end of a round are covered by
    // this call in the next one.
    os::Path::forget_listings();
    if (c.no_profile) profile_array.discard();
    captured_boxes().clear();
    battle.start(1, 1, 0);
    // The start gives no result to check here; its failure shows in enter_part() returning 0 and
    // in the error text, which is still there after that call.
    EXPECT_EQ(battle.enter_part(), 0);
    EXPECT_EQ(battle.state, Battle::STATE_IDLE);
    EXPECT_FALSE(battle.is_running());
    EXPECT_NE(battle.error.find(c.message), std::string::npos) << battle.error;
    // One box for the two calls: the failure is shown to the player once and entering afterwards
    // does not show it again. This is an ASSERT because the next line reads the first box.
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_NE(captured_boxes()[0].text.find(c.message), std::string::npos) << captured_boxes()[0].text;
    EXPECT_EQ(game.world_loaded, 0) << "the world arrays are freed";
    EXPECT_EQ(world_array.current, nullptr);
    if (c.remove) write_file(dir_ / c.remove, removed);
    if (c.rewrite) write_file(dir_ / c.rewrite, rewritten);
    if (c.no_profile) profile_array.init(0);
  }
  // Entering without any start.
  captured_boxes().clear();
  // The battle is idle with the last case's error behind it; the message expected below is a
  // different one, so it must come from this enter_part() call.
  battle.end(0);
  EXPECT_EQ(battle.enter_part(), 0);
  EXPECT_EQ(battle.error, "No scenario part was started.");
}

TEST_F(BattleTest, APartAskedForByTheScriptStartsFromScenarioProgressAndLoadsBehindTheLoadScreen) {
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1);
  // Set to playing first, so that the scenario_loading found below can only come from processing
  // the request.
  sys.requested_state = AppState::playing;
  // The request is made while part 1 runs, and a single game.process() must end that part and
  // start part 2.
  game.scenario.requested = 2;
  game.process();
  EXPECT_EQ(game.scenario.current, 2);
  // The request keeps its number after it is met. Once it equals the current part it asks for
  // nothing more, so the part is not started again and again.
  EXPECT_EQ(game.scenario.requested, 2);
  EXPECT_STREQ(game.scenario.current_part()->script_name, "s01_p2");
  // Started, not yet entered: the load screen enters it.
  EXPECT_EQ(battle.state, Battle::STATE_COMPILED);
  EXPECT_EQ(world_array.current, nullptr);
  EXPECT_EQ(sys.requested_state, AppState::scenario_loading);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  EXPECT_TRUE(battle.is_running());
}

}  // namespace
