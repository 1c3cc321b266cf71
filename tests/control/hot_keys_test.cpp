// The input step's keys that work in every control mode: what blocks all input, quick save into its
// one slot (and a failed one keeping the previous file), quick load handing the slot over, the
// objective list, the heroes' voice replies, the switch keys with their scenario and hero checks,
// the command-mode key, and a hero on the ground reading nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/control_imports.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "data/level_res.h"
#include "foundation/text_interf.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "nations/nation_array.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/camera_track_array.h"
#include "world/follow_camera.h"
#include "world/world_scene.h"

namespace {

enum Hero { ZERA, BRUL, KORLEM, MIRVALD, HEROES };
enum Key : int {
  KEY_AHEAD = 4,
  KEY_COMMAND_MODE = 23,
  KEY_NEXT_HERO = 24,
  KEY_HERO_1 = 25,
  KEY_HERO_4 = 28,
  KEY_OBJECTIVES = 46,
  KEY_QUICK_SAVE = 53,
  KEY_QUICK_LOAD = 54,
};
constexpr uint16_t LEFT_SHIFT = 0x1;
constexpr const char* QUICK_SAVE_FILE = "SAVE/Mission-QuickSave.SAV";

// What the stubs of the layers above saw.
struct Seen {
  bool screen_over_play = false;
  bool save_screen_open = false;
  bool processing_stopped = false;
  bool cut_scene = false;
  bool cut_scene_mode = false;
  bool minimap_reaches = true;
  int32_t scenario = 2;
  int objective_keys = 0;
  std::vector<std::pair<int32_t, GameFile*>> quick_save_opened;
  std::vector<std::string> short_messages;
};
Seen seen;

class HotKeysTest : public TempFolderTest {
 protected:
  HotKeysTest() {
    seen = Seen{};
    std::filesystem::create_directory(dir_ / "SAVE");
    game_file_array.deinit();
    game_file_array.init();
    player_controller = PlayerController{};
    control_imports.set_player_unit = [](int32_t) {};
    control_imports.screen_blocks_hotkeys = [] { return seen.screen_over_play; };
    control_imports.screen_blocks_quick_save = [] { return seen.save_screen_open; };
    control_imports.open_quick_save = [](int32_t mode, GameFile* slot) {
      seen.quick_save_opened.emplace_back(mode, slot);
    };
    control_imports.objective_key = [] { ++seen.objective_keys; };
    control_imports.in_minimap_range = [](float, float) { return seen.minimap_reaches; };
    units_imports.processing_stopped = [] { return seen.processing_stopped; };
    units_imports.cut_scene = [] { return seen.cut_scene; };
    units_imports.cut_scene_mode = [] { return seen.cut_scene_mode; };
    units_imports.scenario_number = [] { return seen.scenario; };
    units_imports.short_message = [](const char* text) { seen.short_messages.emplace_back(text); };
    for (CameraMotion& m : motions_) m.init();
    camera_manager.motions = motions_;
    camera_manager.current_mode = 0;
    camera_manager.follow_unit = 0;
    camera_manager.scene_load_now = 0;
    level_res.deinit();
    for (int n = 1; n <= HEROES; ++n) EXPECT_NE(nation_array.create_empty(n), nullptr);
    for (int h = 0; h < HEROES; ++h) types_[h] = add_type(PlayerController::PARTY_HERO_NAMES[h]);
    belmor_type_ = add_type("BELMOR");
    unit_array.init();
    for (int h = 0; h < HEROES; ++h) {
      heroes_[h] = unit_array.add(types_[h]);
      hero(h).nation_recno = int16_t(h + 1);
      hero(h).ai_controlled = 1;
    }
    EXPECT_EQ(player_controller.set_controlled_unit(heroes_[ZERA]), 1);
  }
  ~HotKeysTest() override {
    unit_array.clear();
    unit_res.deinit();
    nation_array.deinit();
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    camera_manager.scene_load_now = 0;
    player_controller = PlayerController{};
    game_file_array.deinit();
    use_test_imports();
  }

  static int16_t add_type(const char* name) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  Unit& hero(int h) { return *unit_array[heroes_[h]]; }
  int controlled() const {
    for (int h = 0; h < HEROES; ++h)
      if (player_controller.unit_recno == uint32_t(heroes_[h])) return h;
    return -1;
  }
  // One input step on keys pressed in this frame.
  static int16_t press(std::initializer_list<int> pressed, uint16_t shift = 0) {
    HeroKeys keys;
    for (int a : pressed) keys.pressed[a] = keys.held[a] = true;
    keys.key_event = pressed.size() != 0;
    keys.shift_state = shift;
    return player_controller.process_hotkeys(keys);
  }
  bool quick_save_exists() const { return std::filesystem::exists(dir_ / QUICK_SAVE_FILE); }
  // The hand put aside in a hero's task slots, to see whether a switch moved them.
  static void give_task(Unit& u, int32_t x) {
    u.task.init(UnitTask::DEFEND_PLACE, 3, x, 0, 0, 0);
    u.task_b = UnitTask::hold_marker();
  }

  CameraMotion motions_[CameraManager::MODES];
  int16_t types_[HEROES] = {}, belmor_type_ = 0;
  int32_t heroes_[HEROES] = {};
};

// Each of these stops the whole step: no hot key, and no mode handler (which would remember the
// tapped key).
TEST_F(HotKeysTest, BlockedInputReadsNoKeyAndRunsNoMode) {
  struct Case {
    const char* what;
    void (*block)();
  };
  const Case cases[] = {
      {"unit processing stopped", [] { seen.processing_stopped = true; }},
      {"the game's cut-scene flag", [] { seen.cut_scene = true; }},
      {"the cut-scene mode", [] { seen.cut_scene_mode = true; }},
      {"a mode change pending", [] { player_controller.mode_change_pending = 1; }},
      {"the movement block", [] { player_controller.charmove_detect_block = 1; }},
      {"a screen over play", [] { seen.screen_over_play = true; }},
      {"a camera track playing", [] { camera_manager.current_mode = FollowCamera::TRACK_MODE; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen = Seen{};
    player_controller.mode_change_pending = 0;
    player_controller.charmove_detect_block = 0;
    player_controller.tap_code = 0;
    camera_manager.current_mode = 0;
    c.block();
    EXPECT_EQ(press({KEY_QUICK_SAVE, KEY_OBJECTIVES, KEY_AHEAD}), 0);
    EXPECT_FALSE(quick_save_exists());
    EXPECT_EQ(seen.objective_keys, 0);
    EXPECT_EQ(player_controller.tap_code, 0) << "the mode's handler ran";
  }
  // Unblocked, the same step reaches the mode's handler.
  seen = Seen{};
  player_controller.mode_change_pending = 0;
  player_controller.charmove_detect_block = 0;
  camera_manager.current_mode = 0;
  press({KEY_AHEAD});
  EXPECT_EQ(player_controller.tap_code, KEY_AHEAD);
}

// The track camera's mode while the hero walks a region's rail is no transition: he keeps moving.
TEST_F(HotKeysTest, TheRailOfTheHerosSceneBlocksNothing) {
  WorldScene scene;
  scene.follow_camera = std::make_unique<FollowCamera>();
  FollowCamera& rail = *scene.follow_camera;
  rail.tracks = std::make_unique<CameraTrackArray>();
  const std::string text =
      "CreateCameraTrackArray a b 1 c\r\nCREATECAMERAANIMATEDTRACK x y\r\n  Gate!\r\nlabel gate#\r\n"
      "n 2\r\nt 0 a 1 b 2 c 3 d 4 e 5 f 6 g 7\r\nt 100 a 1 b 2 c 3 d 4 e 5 f 6 g 7\r\n}\r\n";
  rail.tracks->load_text(text.data(), uint32_t(text.size()), "TEST.cm", 0, 0);
  ASSERT_EQ(rail.tracks->count(), 1);
  rail.tracks->track(1)->animated = 0;
  rail.current_track = 1;
  ASSERT_TRUE(rail.is_on_rail());
  hero(ZERA).world_scene = &scene;
  camera_manager.current_mode = FollowCamera::TRACK_MODE;
  EXPECT_FALSE(player_controller.camera_transition());
  press({KEY_OBJECTIVES});
  EXPECT_EQ(seen.objective_keys, 1);
  // An animated track of the same camera is a transition.
  rail.tracks->track(1)->animated = 1;
  EXPECT_TRUE(player_controller.camera_transition());
  EXPECT_EQ(press({KEY_OBJECTIVES}), 0);
  EXPECT_EQ(seen.objective_keys, 1);
  hero(ZERA).world_scene = nullptr;
}

// Under a screen that refuses them, quick save and load answer 0 and the mode's handler does not
// run; in the point-and-click mode (no bindings) none of the keys answers.
TEST_F(HotKeysTest, QuickSaveAndLoadRestUnderTheirScreensAndInThePointAndClickMode) {
  seen.save_screen_open = true;
  for (int key : {KEY_QUICK_SAVE, KEY_QUICK_LOAD}) {
    SCOPED_TRACE(key);
    player_controller.tap_code = 0;
    EXPECT_EQ(press({key, KEY_AHEAD}), 0);
    EXPECT_EQ(player_controller.tap_code, 0);
  }
  EXPECT_FALSE(quick_save_exists());
  EXPECT_TRUE(seen.quick_save_opened.empty());
  seen.save_screen_open = false;
  player_controller.mode = 2;
  press({KEY_QUICK_SAVE});
  press({KEY_OBJECTIVES});
  press({KEY_NEXT_HERO});
  EXPECT_FALSE(quick_save_exists());
  EXPECT_EQ(seen.objective_keys, 0);
  EXPECT_EQ(controlled(), ZERA);
}

TEST_F(HotKeysTest, QuickSaveWritesOneSlotThatASecondOverwritesAndTheListStaysSorted) {
  seen.scenario = 5;
  EXPECT_EQ(press({KEY_QUICK_SAVE}), 1);
  ASSERT_TRUE(quick_save_exists());
  GameFile* quick = game_file_array.find("Mission-QuickSave.SAV");
  ASSERT_NE(quick, nullptr);
  EXPECT_STREQ(quick->path, "SAVE\\Mission-QuickSave.SAV");
  EXPECT_STREQ(quick->title(), text_interf.charmove_4());
  EXPECT_EQ(quick->scenario_number, 5);
  EXPECT_EQ(quick->autosave, 0);
  ASSERT_EQ(seen.quick_save_opened.size(), 1u);
  EXPECT_EQ(seen.quick_save_opened[0], std::make_pair(int32_t{0}, quick));
  // A newer save of another name comes first, until the next quick save.
  GameFile* other = game_file_array[game_file_array.add(nullptr)];
  other->set_path("SAVE\\Other.SAV");
  ASSERT_EQ(other->save(), 1);
  other->saved_time = quick->saved_time + 1;
  game_file_array.sort_by_time();
  ASSERT_EQ(game_file_array[1], other);
  const int slots = game_file_array.size();
  EXPECT_EQ(press({KEY_QUICK_SAVE}), 1);
  EXPECT_EQ(game_file_array.size(), slots);
  EXPECT_EQ(game_file_array[1], quick);
  EXPECT_EQ(game_file_array[2], other);
  EXPECT_EQ(game_file_array.find("Mission-QuickSave.SAV"), quick);
  EXPECT_EQ(seen.quick_save_opened.size(), 2u);
  EXPECT_TRUE(seen.short_messages.empty());
}

// A save that cannot be put in place (its temporary name taken by a folder) shows no bar, says so
// on screen and on standard error, and leaves the previous quick save and its slot as they were.
TEST_F(HotKeysTest, AFailedQuickSaveKeepsThePreviousOneAndShowsNoBar) {
  seen.scenario = 2;
  ASSERT_EQ(press({KEY_QUICK_SAVE}), 1);
  const std::string before = read_file(dir_ / QUICK_SAVE_FILE);
  GameFile* quick = game_file_array.find("Mission-QuickSave.SAV");
  ASSERT_NE(quick, nullptr);
  const uint64_t saved_time = quick->saved_time;
  std::filesystem::create_directory(dir_ / "SAVE/Mission-QuickSave.SAV.tmp");
  seen.scenario = 7;
  seen.quick_save_opened.clear();
  captured_boxes().clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(press({KEY_QUICK_SAVE}), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(seen.quick_save_opened.empty()) << "no bar";
  ASSERT_EQ(seen.short_messages.size(), 1u);
  EXPECT_NE(err.find("Mission-QuickSave.SAV"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir_ / QUICK_SAVE_FILE), before);
  ASSERT_EQ(game_file_array.find("Mission-QuickSave.SAV"), quick);
  EXPECT_EQ(quick->saved_time, saved_time);
  EXPECT_EQ(quick->scenario_number, 2);
  // A first quick save that fails leaves no slot behind.
  std::filesystem::remove(dir_ / QUICK_SAVE_FILE);
  game_file_array.deinit();
  game_file_array.init();
  testing::internal::CaptureStderr();
  EXPECT_EQ(press({KEY_QUICK_SAVE}), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(game_file_array.find("Mission-QuickSave.SAV"), nullptr);
  EXPECT_TRUE(seen.quick_save_opened.empty());
  EXPECT_EQ(seen.short_messages.size(), 2u);
}

TEST_F(HotKeysTest, QuickLoadHandsTheSlotOverOnlyWhenItExists) {
  EXPECT_EQ(press({KEY_QUICK_LOAD}), 1);
  EXPECT_TRUE(seen.quick_save_opened.empty());
  press({KEY_QUICK_SAVE});
  GameFile* quick = game_file_array.find("Mission-QuickSave.SAV");
  seen.quick_save_opened.clear();
  EXPECT_EQ(press({KEY_QUICK_LOAD}), 1);
  ASSERT_EQ(seen.quick_save_opened.size(), 1u);
  EXPECT_EQ(seen.quick_save_opened[0], std::make_pair(int32_t{1}, quick));
}

TEST_F(HotKeysTest, TheObjectiveKeyReachesTheListOncePerPress) {
  EXPECT_EQ(press({KEY_OBJECTIVES}), 1);
  EXPECT_EQ(seen.objective_keys, 1);
  EXPECT_EQ(press({}), 0);
  EXPECT_EQ(seen.objective_keys, 1) << "held, not pressed again";
  EXPECT_EQ(press({KEY_OBJECTIVES}), 1);
  EXPECT_EQ(seen.objective_keys, 2);
}

// With Shift, a hero key is his voice reply (the last live unit of that type answers the hold
// order) and switches nobody; a named unit that is not on the map answers nothing.
TEST_F(HotKeysTest, ShiftWithAHeroKeyRepliesAndSwitchesNothing) {
  seen.scenario = 3;
  const int32_t belmor = unit_array.add(belmor_type_);
  ASSERT_EQ(player_controller.set_controlled_unit(heroes_[BRUL]), 1);
  give_task(hero(ZERA), 40);
  EXPECT_EQ(press({KEY_HERO_1}, LEFT_SHIFT), 1);
  EXPECT_EQ(controlled(), BRUL);
  EXPECT_TRUE(hero(ZERA).task.is_hold_marker()) << "his task was put aside by the reply";
  EXPECT_EQ(hero(ZERA).task_b.param1, 40);
  give_task(*unit_array[belmor], 41);
  EXPECT_EQ(press({29}, 0x2), 1);
  EXPECT_TRUE(unit_array[belmor]->task.is_hold_marker());
  // QUILM is nowhere: the key is used all the same.
  EXPECT_EQ(press({32}, LEFT_SHIFT), 1);
  EXPECT_EQ(controlled(), BRUL);
  // Without Shift the same key switches.
  press({KEY_HERO_1});
  EXPECT_EQ(controlled(), ZERA);
}

TEST_F(HotKeysTest, TheSwitchKeysNeedAStoryPastTheFirstScenarioAndAFreeHero) {
  struct Case {
    const char* what;
    int32_t scenario;
    int key;
    void (*prepare)(Unit& current);
    int to;  // the hero then controlled
  };
  const Case cases[] = {
      {"the next hero", 2, KEY_NEXT_HERO, nullptr, BRUL},
      {"hero 4 by his key", 2, KEY_HERO_4, nullptr, MIRVALD},
      {"scenario 1", 1, KEY_NEXT_HERO, nullptr, ZERA},
      {"scenario 1, hero 3", 1, KEY_HERO_1 + 2, nullptr, ZERA},
      {"on a ladder", 2, KEY_NEXT_HERO, [](Unit& u) { u.ladder_item = 3; }, ZERA},
      {"getting on his mount", 2, KEY_HERO_1 + 1, [](Unit& u) { u.action = act::H_MNT_R; }, ZERA},
      {"getting off it", 2, KEY_NEXT_HERO, [](Unit& u) { u.action = act::H_DMNT_L; }, ZERA},
      {"dead on his mount", 2, KEY_NEXT_HERO,
       [](Unit& u) {
         u.action = act::H_DMNT_L;
         u.hit_point = 0;
         u.extra_lives = 0;
       },
       BRUL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int h = 0; h < HEROES; ++h) {
      hero(h).ladder_item = 0;
      hero(h).action = act::IDLE;
      hero(h).hit_point = 100;
    }
    player_controller.aiming = 0;
    ASSERT_EQ(player_controller.set_controlled_unit(heroes_[ZERA]), 1);
    seen.scenario = c.scenario;
    if (c.prepare) c.prepare(hero(ZERA));
    press({c.key});
    EXPECT_EQ(controlled(), c.to);
  }
  // While aiming, the keys go to the mode.
  hero(ZERA).hit_point = 100;
  hero(ZERA).action = act::IDLE;
  ASSERT_EQ(player_controller.set_controlled_unit(heroes_[ZERA]), 1);
  player_controller.aiming = 1;
  seen.scenario = 2;
  press({KEY_NEXT_HERO});
  player_controller.aiming = 0;
  EXPECT_EQ(controlled(), ZERA);
}

// MIRVALD, the last of the party, cycles round to ZERA_OF_VOL; heroes the minimap does not reach are
// passed over, each asking the camera to load the scenes at once.
TEST_F(HotKeysTest, CyclingFromTheLastHeroComesRoundToTheFirst) {
  seen.scenario = 2;
  ASSERT_EQ(player_controller.set_controlled_unit(heroes_[MIRVALD]), 1);
  EXPECT_EQ(press({KEY_NEXT_HERO}), 1);
  EXPECT_EQ(controlled(), ZERA);
  seen.minimap_reaches = false;
  camera_manager.scene_load_now = 0;
  press({KEY_NEXT_HERO});
  EXPECT_EQ(controlled(), ZERA) << "nobody within reach";
  EXPECT_EQ(camera_manager.scene_load_now, 1);
  // A fallen hero hands on whatever the distance.
  hero(ZERA).hit_point = 0;
  hero(ZERA).extra_lives = 0;
  hero(ZERA).action = act::IDLE;
  player_controller.unit_recno = uint32_t(heroes_[ZERA]);
  EXPECT_EQ(player_controller.switch_to_next_hero(0), 1);
  EXPECT_EQ(controlled(), BRUL);
  // A hero chosen by his place brings his scenes at once.
  camera_manager.scene_load_now = 0;
  press({KEY_HERO_1 + 2});
  EXPECT_EQ(controlled(), KORLEM);
  EXPECT_EQ(camera_manager.scene_load_now, 1);
}

// Switching away and back twice: each hero takes back the task put aside when he was taken, and a
// second switch away restores nothing more.
TEST_F(HotKeysTest, TheHandBackTwice) {
  seen.scenario = 2;
  UnitTask zera_task, brul_task;
  zera_task.init(UnitTask::DEFEND_PLACE, 3, 1, 2, 3, 0);
  brul_task.init(UnitTask::DEFEND_PLACE, 3, 4, 5, 6, 0);
  hero(ZERA).task_b = zera_task;
  hero(BRUL).task = brul_task;
  press({KEY_HERO_1 + 1});
  ASSERT_EQ(controlled(), BRUL);
  EXPECT_EQ(hero(ZERA).task.code, zera_task.code);
  EXPECT_EQ(hero(ZERA).task.param1, 1);
  EXPECT_TRUE(hero(ZERA).task_b.is_hold_marker());
  EXPECT_EQ(hero(BRUL).task_b.param1, 4);
  press({KEY_HERO_1});
  ASSERT_EQ(controlled(), ZERA);
  EXPECT_EQ(hero(BRUL).task.param1, 4) << "Brul's own task is back";
  EXPECT_TRUE(hero(BRUL).task_b.is_hold_marker());
  press({KEY_HERO_1 + 1});
  ASSERT_EQ(controlled(), BRUL);
  press({KEY_HERO_1});
  EXPECT_TRUE(hero(BRUL).task_b.is_hold_marker());
}

// Without a hero the switch keys do nothing (the free check would read a hero that is not there).
TEST_F(HotKeysTest, TheSwitchKeysWithoutAHeroDoNothing) {
  seen.scenario = 2;
  player_controller.unit_recno = 0;
  for (int key = KEY_NEXT_HERO; key <= KEY_HERO_4; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(press({key}), 0);
    EXPECT_EQ(player_controller.unit_recno, 0u);
  }
  EXPECT_FALSE(player_controller.hero_free_to_leave());
}

TEST_F(HotKeysTest, TheCommandModeKeyOpensFromTheFifthScenarioOutsideFirstPersonAndTracks) {
  struct Case {
    int32_t scenario;
    int camera_mode;
    bool enters;
  };
  const Case cases[] = {
      {1, 0, false}, {4, 0, false}, {5, 0, true}, {6, 3, true}, {5, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scenario << " " << c.camera_mode);
    player_controller.mode = 0;
    player_controller.previous_mode = 0;
    player_controller.mode_change_pending = 0;
    seen.scenario = c.scenario;
    camera_manager.current_mode = c.camera_mode;
    const int16_t answer = press({KEY_COMMAND_MODE});
    EXPECT_EQ(player_controller.mode, c.enters ? PlayerController::COMMAND_MODE : 0);
    if (c.enters) EXPECT_EQ(answer, 1);
  }
  // The key leaves it again for the mode it came from, read in that mode's scheme.
  player_controller.mode = PlayerController::COMMAND_MODE;
  player_controller.previous_mode = 3;
  player_controller.mode_change_pending = 0;
  camera_manager.current_mode = 0;
  seen.scenario = 5;
  EXPECT_EQ(press({KEY_COMMAND_MODE}), 1);
  EXPECT_EQ(player_controller.mode, 3);
}

// A hero on the ground or dying reads no input: the step answers 0, the run is forgotten and the
// mode's handler does not run.
TEST_F(HotKeysTest, AHeroOnTheGroundReadsNoInput) {
  const int16_t actions[] = {act::DIE, act::STANDUP, act::KNOCKDN, act::KNOCKDN2, act::KNOCKDN3, act::H_DROP};
  for (int16_t a : actions) {
    SCOPED_TRACE(a);
    hero(ZERA).action = a;
    player_controller.run_start_time = 900;
    player_controller.tap_code = 0;
    EXPECT_EQ(press({KEY_AHEAD}), 0);
    EXPECT_EQ(player_controller.run_start_time, 0u);
    EXPECT_EQ(player_controller.tap_code, 0);
  }
  // The hot keys still answer before it.
  EXPECT_EQ(press({KEY_OBJECTIVES}), 1);
  EXPECT_EQ(seen.objective_keys, 1);
}

}  // namespace
