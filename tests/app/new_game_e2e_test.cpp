// The program's code over the sample data, headless, frame by frame on a steady clock with input
// replayed through the window system's event queue: boot, the main menu, New Game and a difficulty,
// the load screen whose bar rises with the real loading steps of the sample scenario, then the
// playing state drawing the valley through the camera manager's camera. The valley frame is kept
// as PNG and matches the reference beside this test; closing the window ends the run.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/nation_res.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/music_choice.h"
#include "flow/saved_game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/frame_timer.h"
#include "foundation/misc.h"
#include "game/command_prompt.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/game_file.h"
#include "game/place_array.h"
#include "game/remap_key_system.h"
#include "game/save_stream.h"
#include "game/territory_array.h"
#include "game/trigger_system.h"
#include "gui/bmp_res.h"
#include "gui/title_screen.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/items_imports.h"
#include "items/throw_item_array.h"
#include "items/unit_equipment.h"
#include "items/workshop.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "nations/nations_report.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/track_res.h"
#include "physics/waypoint_list.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/input/dik_codes.h"
#include "platform/window/os_window.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/main_game_interface.h"
#include "screens/main_menu_interface.h"
#include "screens/message_log.h"
#include "screens/quick_save_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/short_message_interface.h"
#include "screens/vict_interface.h"
#include "script/dialog_box_manager.h"
#include "script/script.h"
#include "script/script_statements.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/free_camera_view.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"
#include "tests/support/unit_ai_asleep.h"
#include "tests/support/x_display.h"
#include "tests/tools/run_tool.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_crew.h"
#include "units/unit_orders.h"
#include "units/unit_res.h"
#include "units/unit_status_bar.h"
#include "units/unit_task.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"
#include "world/camera_manager.h"
#include "world/follow_camera.h"
#include "world/light_system.h"
#include "world/world_array.h"
#include "world/world_imports.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

namespace {

std::vector<int> progress_seen;

// The nations the map's places and units name, seen on their way to the game's records.
std::vector<std::string> map_nations;
int (*make_place)(const MapPlaceDesc&) = nullptr;
int (*make_unit)(const MapUnitDesc&) = nullptr;

class NewGameRun : public ProgramRun {
 protected:
  ~NewGameRun() override {
    battle.trace = nullptr;
    if (make_place) world_imports.create_map_place = make_place;
    if (make_unit) world_imports.create_map_unit = make_unit;
    make_place = nullptr;
    make_unit = nullptr;
  }
  // New Game, then the third difficulty, on the assembled menu.
  void choose_new_game() {
    move_mouse(330, 260, false);
    click();
    ASSERT_TRUE(frames_until(
        [] { return main_menu_interface.difficulty_menu && main_menu_interface.back_button.x1 == 0; }, 300));
    frame();
    move_mouse(330, 350, false);
    click();
  }
  // From the main menu into play by New Game (the walk through the menu is the first test's).
  void enter_play() {
    ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
    ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
  }
  void watch_map_nations() {
    map_nations.clear();
    make_place = world_imports.create_map_place.get();
    make_unit = world_imports.create_map_unit.get();
    world_imports.create_map_place = [](const MapPlaceDesc& d) {
      map_nations.push_back(d.nation_name ? d.nation_name : "");
      return make_place(d);
    };
    world_imports.create_map_unit = [](const MapUnitDesc& d) {
      map_nations.push_back(d.nation ? d.nation : "");
      return make_unit(d);
    };
  }
};

// Keeps the player in the part he is in (its script hands over to the next part after a few
// seconds of play) while the test lasts, and gives the player's update back after it.
struct PartHeld {
  decltype(world_imports.player_update.get()) update = world_imports.player_update.get();
  PartHeld() {
    world_imports.player_update = [] {
      game.scenario.requested = game.scenario.current;
      player_controller.update();
    };
  }
  ~PartHeld() { world_imports.player_update = update; }
  PartHeld(const PartHeld&) = delete;
  PartHeld& operator=(const PartHeld&) = delete;
};

TEST_F(NewGameRun, NewGameLoadsTheSampleScenarioAndPlaysInTheValley) {
  battle.warm_up_scenes = true;
  ASSERT_NO_FATAL_FAILURE(start());
  watch_map_nations();
  // Every table loaded without a message, and the item types answer by name.
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes().front().text;
  for (const char* name : {"SWORD_LV1", "crossbow", "K4_LGOLDBAG", "BRUL_ARMOR_LV3", "POTION_HEAL"})
    EXPECT_GT(item_res.find(name), 0) << name;
  EXPECT_EQ(item_res.find("NO_SUCH_ITEM"), 0);
  ASSERT_TRUE(
      frames_until([] { return sys.current_state == AppState::main_menu && main_menu_interface.shown; }, 20));
  // The unit tables are loaded by the time the menu shows.
  EXPECT_EQ(unit_res.find("FRENCH_CAPTAIN") > 0, true);
  EXPECT_GT(upgrade_res.count(), 0);
  EXPECT_GT(animation_res.group_count(), 0);
  // The model table holds the "MODEL" rows; a static model of it loads in the running program.
  ASSERT_NE(model_res[1], nullptr);
  EXPECT_STREQ(model_res[1]->full_name, "BARREL");
  EXPECT_EQ(model_res.acquire(1), 1);
  ASSERT_NE(model_res[1]->model, nullptr);
  EXPECT_EQ(model_res[1]->model->loaded, 1);
  EXPECT_EQ(model_res.release(1), 0);
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes().front().text;
  EXPECT_EQ(unit_constants::f_fallr, 10);
  move_mouse(960, 700, false);
  ASSERT_TRUE(frames_until(
      [] {
        const MainMenuInterface& m = main_menu_interface;
        return m.shown && !m.busy && m.quit_button.x1 == 0 &&
               m.pictures[MainMenuInterface::ZERA].alpha == 1.0f;
      },
      600))
      << "the menu assembles";
  ASSERT_NO_FATAL_FAILURE(choose_new_game());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 600));
  EXPECT_EQ(battle.state, Battle::STATE_COMPILED) << battle.error;
  EXPECT_EQ(game.scenario.number, 1);

  // The bar shows the real steps: each progress step as the load screen holds it.
  progress_seen.clear();
  battle.trace = [](const char* step) {
    if (std::string(step).rfind("progress", 0) == 0 || std::string(step) == "music tick")
      progress_seen.push_back(scenario_load_interface.percent);
  };
  const uint64_t warm_draws = gpu_gl_stats(render_device.device).warm_draws;
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 800)) << battle.error;
  battle.trace = nullptr;
  EXPECT_GT(gpu_gl_stats(render_device.device).warm_draws, warm_draws)
      << "the scenes warmed up behind the load screen";
  ASSERT_FALSE(progress_seen.empty());
  for (size_t i = 1; i < progress_seen.size(); ++i) EXPECT_GE(progress_seen[i], progress_seen[i - 1]);
  EXPECT_EQ(progress_seen.front(), 0);
  EXPECT_EQ(progress_seen.back(), 100);
  std::set<int> distinct(progress_seen.begin(), progress_seen.end());
  // The scenes load before the part script makes its units: the bar passes from 15 into the
  // scenes' own progress before any later step looks at it.
  EXPECT_EQ(distinct, (std::set<int>{0, 5, 96, 100}));
  EXPECT_TRUE(battle.is_running());
  // The map names only nations of the data, the village's among them.
  ASSERT_FALSE(map_nations.empty());
  for (const std::string& n : map_nations)
    if (!n.empty()) EXPECT_GT(nation_res.find(n.c_str()), 0) << n;
  EXPECT_NE(std::find(map_nations.begin(), map_nations.end(), "FRENCH"), map_nations.end());
  // Every unit of the sample map is of a type the unit table holds.
  for (const CapturedBox& box : captured_boxes())
    EXPECT_EQ(box.text.find("does not exist"), std::string::npos) << box.text;
  EXPECT_TRUE(captured_boxes().empty())
      << "both parts' scripts compile silently: " << captured_boxes()[0].text;
  ASSERT_NE(game.scenario.current_part()->script, nullptr);
  EXPECT_EQ(game.scenario.current_part()->script->name(), "s01_p1");

  // The valley: ground and sky in many colours.
  frame();
  frame();
  const PngImage valley = front();
  save_test_frame("new_game_valley", valley);
  std::set<uint32_t> colours;
  for (uint32_t p : valley.pixels) colours.insert(p & 0xFFFFFF);
  EXPECT_GT(colours.size(), 500u);
  expect_matches_reference(half_size(valley), source_dir() / "tests/app/fixtures/new_game_valley.png", 50,
                           3.0);

  // Closing the window ends the run through the quit confirmation.
  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  EXPECT_EQ(sys.quit_request, 1);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

TEST_F(NewGameRun, PartOnesArrivalConversationPlaysInItsCutSceneAndTheSecondAnswerIsTaken) {
  // The part's arrival scene holds the conversation: its first line comes once the camera has
  // flown in and turned to the heroes.
  let_scenes_play();
  PartHeld held;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  ASSERT_TRUE(frames_until(
      [] {
        const DialogBox* box = dialog_box_manager.get_box(1);
        return cut_scene_interface.state == CutSceneInterface::RUNNING && box && box->voice != 0;
      },
      900))
      << "no first line";
  EXPECT_EQ(cut_scene_interface.active, 1);
  struct Line {
    std::string text;
    int32_t voice;
    bool voiced;
  };
  std::vector<Line> lines;
  auto note_box = [&] {
    const DialogBox* box = dialog_box_manager.get_box(1);
    if (!box) return;
    // Each line has a voice of its own.
    if (lines.empty() || lines.back().voice != box->voice) lines.push_back({box->text, box->voice, false});
    lines.back().text = box->text;
    lines.back().voiced = lines.back().voiced || box->voice_started;
  };
  // Space until the question stands with its answers shown.
  auto question_shown = [] {
    const DialogBox* box = dialog_box_manager.get_box(1);
    return box && box->answers.size() == 2 && box->answers[1]->complete;
  };
  for (int press = 0; press < 20 && !question_shown(); ++press) {
    for (int i = 0; i < 4; ++i) {
      frame();
      note_box();
    }
    if (question_shown()) break;
    key(SDL_SCANCODE_SPACE, SDLK_SPACE);
    note_box();
  }
  ASSERT_TRUE(question_shown()) << lines.size() << " lines shown";
  frames(3);
  note_box();
  ASSERT_EQ(lines.size(), 4u);
  // Each line after its speaker's name, which the underscores pick out.
  const char* const said[4] = {"Halt! Who rides up to the keep of the valley road?",
                               "Zera of Vol, and Brul de Kovs beside him. Open your gate, captain.",
                               "The keep's captain waits for us beyond the bridge.",
                               "Do we strike the gate now, or scout the village first?"};
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(lines[size_t(i)].text.rfind('_', 0), 0u) << lines[size_t(i)].text;
    EXPECT_NE(lines[size_t(i)].text.find(":_ "), std::string::npos) << lines[size_t(i)].text;
    EXPECT_NE(lines[size_t(i)].text.find(said[i]), std::string::npos) << lines[size_t(i)].text;
  }
  // Brul's line is his lip-sync track's subtitle, whole once the track has run to its end.
  EXPECT_EQ(lines[2].text, said[2]);
  for (const Line& l : lines) {
    EXPECT_NE(l.voice, 0) << l.text;
    EXPECT_TRUE(l.voiced) << l.text;
  }
  EXPECT_GE(message_log.count(), 4);
  // The click on the second answer.
  const DialogBox& answer = *dialog_box_manager.get_box(1)->answers[1];
  EXPECT_EQ(answer.text, "Scout the village first.\r\n");
  ASSERT_NO_FATAL_FAILURE(
      click_at(dialog_box_manager.left + answer.left + 10, dialog_box_manager.top + answer.top + 6));
  ASSERT_TRUE(frames_until([] { return dialog_box_manager.count() == 0; }, 10)) << "the question is answered";
  Script* script = game.scenario.current_part()->script;
  ASSERT_NE(script, nullptr);
  const VariableDecl* way = script->find_variable("way");
  ASSERT_NE(way, nullptr);
  EXPECT_EQ(way->value.integer, 2);
  // The scene ends and play goes on with the part's objectives.
  EXPECT_TRUE(frames_until([] { return cut_scene_interface.active == 0; }, 2400)) << "the scene ends";
  EXPECT_EQ(cut_scene_interface.active, 0);
  EXPECT_EQ(sys.current_state, AppState::playing);
  EXPECT_TRUE(battle.is_running());
  EXPECT_EQ(game.end_condition_count, 2);
}

TEST_F(NewGameRun, TheVillagesUnitsStandOnTheirSquareWeaponsInHand) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  // The map's units are made, none refused.
  for (const CapturedBox& box : captured_boxes())
    EXPECT_EQ(box.text.find("not made"), std::string::npos) << box.text;
  const char* const village[] = {"Captain Aldo", "Guard Bren", "Guard Cole"};
  for (const char* name : village) EXPECT_GT(unit_array.find_by_name(name), 0) << name;
  // The captain and his two guards share troop 1: he leads both.
  {
    const int aldo = unit_array.find_by_name("Captain Aldo");
    const Unit* captain = unit_array[aldo];
    ASSERT_NE(captain, nullptr);
    ASSERT_NE(captain->troop, nullptr);
    const std::vector<int32_t> guards = {unit_array.find_by_name("Guard Bren"),
                                         unit_array.find_by_name("Guard Cole")};
    EXPECT_EQ(captain->troop->members, guards);
    for (const int32_t g : guards) EXPECT_EQ(unit_array[g]->leader_recno, aldo);
  }

  // The party's hero is let go, and the free camera is taken to the village's square: the arrows
  // with shift move it, control and alt make each step a hundred units. Down moves it west, right
  // south.
  EXPECT_EQ(player_controller.set_controlled_unit(0), 0);
  EXPECT_EQ(camera_manager.mode(), CameraManager::FREE_MODE);
  for (SDL_Scancode m : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}) key_event(m, true);
  key_event(SDL_SCANCODE_DOWN, true);
  key_event(SDL_SCANCODE_RIGHT, true);
  frames(29);
  key_event(SDL_SCANCODE_RIGHT, false);
  frames(5);
  key_event(SDL_SCANCODE_DOWN, false);
  for (SDL_Scancode m : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}) key_event(m, false);
  frames(10);
  for (const char* name : village) {
    SCOPED_TRACE(name);
    const Unit* u = unit_array[unit_array.find_by_name(name)];
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->in_scene, 1);
    ASSERT_NE(u->actor, nullptr);
    EXPECT_NE(u->actor->sector, nullptr);
    const Item* sword = item_array[u->right_hand_item];
    ASSERT_NE(sword, nullptr);
    EXPECT_NE(sword->actor, nullptr);
    // Each idles in a record of its group that plays on its body.
    EXPECT_TRUE(u->is_idle());
    EXPECT_GT(u->anim_entry, 0);
    EXPECT_EQ(u->action_is_new, 0);
    EXPECT_NE(u->actor->animation, nullptr);
  }
  // The captain carries what his type gives him: sword and shield in his hands, their items drawn
  // in the scene, and his ring in the accessory grid of 4 x 1; his maximum hit points, read through
  // the command prompt, include the ring's bonus.
  {
    const int aldo_recno = unit_array.find_by_name("Captain Aldo");
    const Unit& aldo = *unit_array[aldo_recno];
    ASSERT_NE(aldo.equipment, nullptr);
    EXPECT_EQ(aldo.equipment->hand_mode, 1);
    const int16_t hands[2] = {item_res.find("SWORD_LV1"), item_res.find("SHIELD")};
    const int16_t held[2] = {aldo.right_hand_item, aldo.left_hand_item};
    for (int h = 0; h < 2; ++h) {
      SCOPED_TRACE(h);
      EXPECT_EQ(aldo.equipment->hand_slot_type(h), hands[h]);
      const Item* item = item_array[held[h]];
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->item_type, hands[h]);
      ASSERT_NE(item->actor, nullptr);
      EXPECT_NE(item->actor->sector, nullptr);
    }
    const InventoryGrid* worn = aldo.equipment->grid(UnitEquipment::ACCESSORY_GRID);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->columns(), 4);
    EXPECT_EQ(worn->rows(), 1);
    const int16_t ring = item_res.find("CAPTAIN_RING");
    ASSERT_GT(ring, 0);
    ASSERT_GT(worn->find_item(ring), 0);
    EXPECT_EQ((*worn)[worn->find_item(ring)]->entry.level, 2);
    const int32_t ring_bonus = item_res[ring]->value_at_level(2);
    EXPECT_EQ(ring_bonus, 25);
    EXPECT_EQ(Game::cheat_targets().stat(aldo_recno, CheatTargets::MAX_HIT_POINTS_BASE),
              unit_res[aldo.unit_type]->hit_points + ring_bonus);
  }
  // The village's pick-ups, crates and torch are map items in the world, drawn in their sectors;
  // the pick-ups lie there as stacks.
  for (const char* code : {"POTION_HEAL", "K4_LGOLDBAG", "CRATE", "TORCH"}) {
    SCOPED_TRACE(code);
    const Item* item = item_array[item_array.find_by_code(code)];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->active, 1);
    ASSERT_NE(item->actor, nullptr);
    EXPECT_NE(item->actor->sector, nullptr);
  }
  // The owner's flag stands on the square, to be swapped for the other when the village is taken.
  const Item* flag = item_array[item_array.find_by_name("village_flag")];
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->item_type, item_res.find("Object\\Models_Items\\Flags\\FrenchFlag\\french_flag"));
  EXPECT_NE(flag->actor, nullptr);
  EXPECT_NE(item_array[item_array.find_by_code("POTION_HEAL")]->get_stack(), nullptr);
  EXPECT_NE(item_array[item_array.find_by_code("K4_LGOLDBAG")]->get_stack(), nullptr);
  // The first part's script hands each hero two healing potions and 20 arrows, and sets a chest
  // holding a gold bag on the square.
  for (const char* hero : {"ZERA_OF_VOL", "BRUL_DE_KOVS"}) {
    SCOPED_TRACE(hero);
    const Unit* found = nullptr;
    for (int32_t n = 1; n <= unit_array.size(); ++n)
      if (const Unit* u = unit_array[n]; u && std::string(unit_res[u->unit_type]->name) == hero) found = u;
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->equipment, nullptr);
    // The potions are carried (their type is not one drunk when handed over); the arrows join what
    // the hero's type gives him.
    EXPECT_EQ(found->equipment->count_item(item_res.find("POTION_HEAL")), 2);
    EXPECT_GE(found->equipment->count_item(item_res.find("ARROW")), 20);
  }
  {
    Item* chest = item_array[item_array.find_by_name("square_chest")];
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(chest->as_box(), nullptr);
    EXPECT_EQ(static_cast<const ItemBox*>(chest)->content_type, item_res.find("K4_LGOLDBAG"));
    EXPECT_EQ(chest->active, 1);
    EXPECT_LT(std::hypot(chest->position.x - 10500.0f, chest->position.y - 12500.0f), 300.0f);
  }
  const PngImage square = front();
  save_test_frame("new_game_village", square);
  expect_matches_reference(half_size(square), source_dir() / "tests/app/fixtures/new_game_village.png", 50,
                           3.0);

  // Closing the window ends the run, and the battle with its units.
  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

// After New Game the village lives: a soldier of the keep carried onto the village lanes beside a
// villager (the player's hero carried along south of him, so that the village is near the player)
// makes the villager run: within ten seconds of game time he is sent off by a scatter (a move by an
// offset whose height lies 101 to 500 below, which a stroll never gives) and leaves his spot. Frames at
// the start, halfway and at the end.
TEST_F(NewGameRun, AVillagerRunsFromASoldierOfTheKeepCarriedIntoTheVillage) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  const PartHeld part_held;
  Unit* villager = unit_array[unit_array.find_by_name("Villager Ada")];
  Unit* soldier = unit_array[unit_array.find_by_name("Soldier Hale")];
  ASSERT_TRUE(villager && soldier);
  const int french = nation_array.find_by_code("FRENCH"), english = nation_array.find_by_code("ENGLISH");
  ASSERT_GT(french, 0);
  ASSERT_GT(english, 0);
  nation_array[french]->set_hostile(english, true);
  nation_array[english]->set_hostile(french, true);
  Unit* hero = unit_array[int32_t(player_controller.unit_recno)];
  ASSERT_TRUE(hero && hero->actor);
  const D3DVECTOR hero_at = villager->position + D3DVECTOR{0.0f, -900.0f, 0.0f};
  hero->actor->set_position(hero_at);
  hero->body_moved(hero_at);
  const UnitAiAsleep ai_asleep;  // until the soldier stands where he is carried
  soldier->set_position(villager->position.x + 250.0f, villager->position.y + 150.0f, villager->position.z);
  ASSERT_TRUE(frames_until([&] { return soldier->actor && villager->actor; }, 300));
  ASSERT_LT(
      std::hypot(soldier->position.x - villager->position.x, soldier->position.y - villager->position.y),
      600.0f);
  ASSERT_TRUE(villager->is_hostile_to(int16_t(soldier->recno)));
  // The hero stays the player's (computer units follow their paths near him); the free camera looks on.
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  free_camera_look_at(villager->position + D3DVECTOR{0.0f, 0.0f, 60.0f}, 1100.0f, 0.5f);
  frames(2);
  std::vector<PngImage> shots{front()};
  const D3DVECTOR spot = villager->position;
  // The others think again; the soldier stays asleep where he stands.
  static int32_t asleep = 0;
  static decltype(units_imports.think.get()) think = nullptr;
  asleep = soldier->recno;
  think = ai_asleep.think;
  units_imports.think = [](int32_t script, Unit& u) {
    return u.recno == asleep ? int32_t{1} : think(script, u);
  };
  bool scattered = false, left = false;
  const int frames_in_10s = int(10000 / FRAME_MS);
  for (int i = 0; i < frames_in_10s && !(scattered && left); ++i) {
    frame();
    if (villager->action_queue) {
      const UnitAction& a = villager->action_queue->current;
      scattered |= a.type == UnitAction::MOVE_TO_RELATIVE_TARGET && a.p3 <= -101 && a.p3 >= -500;
    }
    left |= std::hypot(villager->position.x - spot.x, villager->position.y - spot.y) > 60.0f;
    if (i == frames_in_10s / 2) shots.push_back(front());
  }
  EXPECT_TRUE(scattered);
  EXPECT_TRUE(left) << villager->position.x << "," << villager->position.y;
  while (shots.size() < 2) shots.push_back(front());
  shots.push_back(front());
  save_test_frame("new_game_villager_runs",
                  contact_sheet({shots[0].pixels.data(), shots[1].pixels.data(), shots[2].pixels.data()},
                                1024, 768, 2, 3));

  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

TEST_F(NewGameRun, TheScriptsHeroStandsOnTheRoadAndTheCameraFollowsHisKeys) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The keyboard scheme: the hero answers its arrows.
  config.control_scheme = 0;
  ASSERT_NO_FATAL_FAILURE(enter_play());

  // Part 1's script made the party on the western road: ZERA_OF_VOL under the player's hand, of the
  // player's nation, and BRUL_DE_KOVS the second unit.
  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  const int32_t brul = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("BRUL_DE_KOVS")));
  ASSERT_GT(zera, 0);
  ASSERT_GT(brul, 0);
  Unit* hero = unit_array[zera];
  const int french = nation_array.find_by_code("FRENCH");
  ASSERT_GT(french, 0);
  EXPECT_EQ(hero->nation_recno, french);
  EXPECT_EQ(unit_array[brul]->nation_recno, french);
  EXPECT_EQ(nation_array.player_nation, french);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  EXPECT_EQ(player_controller.second_unit, uint32_t(brul));
  EXPECT_EQ(unit_array.main_character, zera);
  EXPECT_EQ(hero->ai_controlled, 0);
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_EQ(camera_manager.follow_unit, zera);
  EXPECT_EQ(main_game_interface.hero_hp_shown, hero->hit_point);
  const struct {
    int32_t recno;
    float x, y;
  } road[] = {{zera, 6000.0f, 15000.0f}, {brul, 6250.0f, 15160.0f}};
  for (const auto& r : road) {
    SCOPED_TRACE(r.recno);
    const Unit* u = unit_array[r.recno];
    EXPECT_NEAR(u->position.x, r.x, 60.0f);
    EXPECT_NEAR(u->position.y, r.y, 60.0f);
    EXPECT_EQ(u->in_scene, 1);
    EXPECT_NE(u->actor, nullptr);
  }

  // The enemy before the keep's gate (outside its south wall, y below 20300): the captain leading,
  // two infantry and an archer, all of ENGLISH (the mercenaries of the road are no enemy yet).
  const int english = nation_array.find_by_code("ENGLISH");
  const struct {
    const char* type;
    int count;
  } enemy[] = {{"ENGLISH_CAPTAIN", 1}, {"ENGLISH_LIGHT_INFANTRY", 2}, {"MER_EX_ARCHER", 1}};
  for (const auto& e : enemy) {
    SCOPED_TRACE(e.type);
    const int16_t type = static_cast<int16_t>(unit_res.find(e.type));
    int before_gate = 0;
    for (int32_t r = 1; r <= unit_array.size(); ++r) {
      const Unit* u = unit_array[r];
      if (!u || u->unit_type != type || u->position.y > 20300.0f || u->nation_recno != english) continue;
      ++before_gate;
      EXPECT_NEAR(u->position.x, 9000.0f, 300.0f);
      EXPECT_GT(u->position.y, 19500.0f);
    }
    EXPECT_EQ(before_gate, e.count);
  }
  const Unit* captain =
      unit_array[unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ENGLISH_CAPTAIN")))];
  ASSERT_NE(captain, nullptr);
  EXPECT_EQ(captain->rank, 3);
  EXPECT_TRUE(captain->is_troop_leader());

  // Both heroes in view behind ZERA_OF_VOL.
  frames(5);
  const PngImage party = front();
  save_test_frame("new_game_party_on_the_road", party);
  expect_matches_reference(half_size(party),
                           source_dir() / "tests/app/fixtures/new_game_party_on_the_road.png", 50, 3.0);

  // The arrow key moves him up the road; each frame the camera looks at him, so he stays near the
  // screen's centre while his place in the world changes.
  const int cx = static_cast<int>(party.width) / 2, cy = static_cast<int>(party.height) / 2;
  D3DVECTOR start{}, end{};
  hero->get_position(start);
  key_event(SDL_SCANCODE_UP, true);
  for (int step = 1; step <= 40; ++step) {
    SCOPED_TRACE(step);
    frame();
    D3DVECTOR at{};
    hero->get_position(at);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(main_camera.project_point(D3DVECTOR{at.x, at.y, at.z + 50.0f}, x, y, nullptr));
    EXPECT_NEAR(x, cx, 60);
    EXPECT_NEAR(y, cy, 60);
  }
  key_event(SDL_SCANCODE_UP, false);
  frames(3);
  hero->get_position(end);
  EXPECT_GT(std::hypot(end.x - start.x, end.y - start.y), 100.0f);
  save_test_frame("new_game_hero_followed", front());

  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

TEST_F(NewGameRun, AScriptAddingAnUnknownTypeWarnsMakesNothingAndStillStarts) {
  // The copy of the sample data: part 1 asks for BRUL_DE_KOVS under a name no type has.
  const auto script = dir.path() / "SCRIPT/SCENARIO/s01_p1.SCE";
  std::string text = read_file(script);
  const std::string made = "FUNC(\"add_unit\", \"BRUL_DE_KOVS\"";
  ASSERT_NE(text.find(made), std::string::npos);
  text.replace(text.find(made), made.size(), "FUNC(\"add_unit\", \"NO_SUCH_TYPE\"");
  write_file(script, text);
  ASSERT_NO_FATAL_FAILURE(start());
  testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  const bool playing = frames_until([] { return sys.current_state == AppState::playing; }, 1400);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(playing) << battle.error;
  EXPECT_NE(said.find("no unit type \"NO_SUCH_TYPE\""), std::string::npos) << said;
  EXPECT_EQ(unit_array.find_by_type(static_cast<int16_t>(unit_res.find("BRUL_DE_KOVS"))), 0);
  // The rest of the part stands: the hero is controlled, no box was shown.
  EXPECT_GT(player_controller.unit_recno, 0u);
  EXPECT_EQ(player_controller.second_unit, 0u);
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes()[0].text;

  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

TEST_F(NewGameRun, AScriptWithAMistakeStopsNewGameAtTheMainMenu) {
  // The copy of the sample data: part 1's script breaks off in its third line.
  write_file(dir / "SCRIPT/SCENARIO/s01_p1.SCE", "\"s01_p1\"\r\n{\r\n  GOTO 2\r\n}\r\n");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(frames_until([] { return !captured_boxes().empty(); }, 600)) << "the mistake is shown";
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 300));
  frames(5);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("SCRIPT\\SCENARIO\\s01_p1.SCE line:3 Expecting ':' after Goto."),
            std::string::npos)
      << captured_boxes()[0].text;
  EXPECT_FALSE(battle.is_running());
  EXPECT_EQ(game.world_loaded, 0);

  // The program quits normally from there.
  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  EXPECT_EQ(sys.quit_request, 1);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

// The mean brightness of a frame's pixels (red + green + blue, 0 to 765).
double mean_brightness(const PngImage& image) {
  double sum = 0;
  for (uint32_t p : image.pixels) sum += (p >> 16 & 255) + (p >> 8 & 255) + (p & 255);
  return image.pixels.empty() ? 0.0 : sum / double(image.pixels.size());
}

SDL_Scancode key_of_action(int action);
void look_down_at(const D3DVECTOR& at, float distance);

// The player's hero run with the keyboard scheme's direction keys, held as a player holds them,
// through the points in turn (on the ground plane): each frame the keys whose direction, relative
// to the camera's heading, lies nearest the next point. Ends within `reach` of the last point,
// when `done` holds, or after `limit` frames; the keys are let go.
// Where the player's hero stands, for messages.
std::string hero_at() {
  const Unit* u = unit_array[int32_t(player_controller.unit_recno)];
  return u ? "the hero stands at " + std::to_string(u->position.x) + ", " + std::to_string(u->position.y)
           : "no hero";
}

class HeroWalk {
 public:
  HeroWalk(std::function<void()> frame, std::function<void(SDL_Scancode, bool)> key_event)
      : frame_(std::move(frame)), key_event_(std::move(key_event)) {}
  template <class F>
  bool walk(const std::vector<D3DVECTOR>& points, float reach, int limit, F done) {
    size_t next = 0;
    bool arrived = false;
    for (int i = 0; i < limit && !arrived && !done(); ++i) {
      const Unit* hero = unit_array[int32_t(player_controller.unit_recno)];
      if (!hero) break;
      const D3DVECTOR to = points[next];
      const float away = std::hypot(to.x - hero->position.x, to.y - hero->position.y);
      if (away < (next + 1 == points.size() ? reach : 120.0f)) {
        if (++next == points.size()) arrived = true;
        continue;
      }
      const float bearing =
          float(std::atan2(to.y - hero->position.y, to.x - hero->position.x) * 180.0 / 3.14159265358979);
      // The keys move the hero relative to the camera in use: behind him, or on a rail.
      const float heading =
          float(camera_manager.camera(camera_manager.mode()).get_target().heading * 180.0 / 3.14159265358979);
      hold(true, bearing - heading + 90.0f);
      frame_();
    }
    hold(false, 0.0f);
    frame_();
    return arrived || done();
  }
  bool walk(const std::vector<D3DVECTOR>& points, float reach, int limit) {
    return walk(points, reach, limit, [] { return false; });
  }

 private:
  // The keys of the direction (degrees, 90 ahead) among the scheme's eight; none unless `any`.
  void hold(bool any, float direction) {
    static const struct {
      float angle;
      bool ahead, back, left, right;
    } keys[] = {{90, 1, 0, 0, 0}, {135, 1, 0, 1, 0}, {45, 1, 0, 0, 1},  {180, 0, 0, 1, 0},
                {0, 0, 0, 0, 1},  {270, 0, 1, 0, 0}, {225, 0, 1, 1, 0}, {315, 0, 1, 0, 1}};
    bool want[4] = {false, false, false, false};
    if (any) {
      float best = 1e9f;
      for (const auto& k : keys) {
        const float off = std::fabs(std::remainder(direction - k.angle, 360.0f));
        if (off < best) {
          best = off;
          want[0] = k.ahead, want[1] = k.back, want[2] = k.left, want[3] = k.right;
        }
      }
    }
    static const int actions[4] = {4, 5, 8, 9};
    for (int i = 0; i < 4; ++i) {
      if (want[i] == down_[i]) continue;
      const SDL_Scancode code = key_of_action(actions[i]);
      ASSERT_NE(code, SDL_SCANCODE_UNKNOWN) << "direction key " << actions[i];
      key_event_(code, want[i]);
      down_[i] = want[i];
    }
  }
  std::function<void()> frame_;
  std::function<void(SDL_Scancode, bool)> key_event_;
  bool down_[4] = {false, false, false, false};
};

TEST_F(NewGameRun, ScenarioOnePlaysAsScriptedFromDuskThroughPartTwoToVictory) {
  // Both parts load as in the program, with their warm-ups.
  battle.warm_up_scenes = true;
  ASSERT_NO_FATAL_FAILURE(start());
  // The keyboard scheme: the hero answers its direction keys.
  config.control_scheme = 0;
  // The walk to the gate is the test's; the garrison does not come out to stop it.
  const UnitAiAsleep ai_asleep;
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 800)) << battle.error;

  // Part 1 names itself and sets its date at dusk, the fog closer and its two objectives.
  ScenarioPart* part = game.scenario.current_part();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->script->name(), "s01_p1");
  ASSERT_NE(part->name, nullptr);
  EXPECT_STREQ(part->name, "The Valley Road");
  ASSERT_NE(part->description, nullptr);
  EXPECT_EQ(std::string(part->description).rfind("Dusk falls", 0), 0u) << part->description;
  EXPECT_EQ(game_info.year, 1415);
  EXPECT_NEAR(game_info.time_of_day, 1080.0f, 1.0f);
  EXPECT_EQ(light_system.current.name_text(), "Dusk");
  EXPECT_EQ(camera_manager.fog_distance, 1800.0f);
  ASSERT_EQ(game.end_condition_count, 2);
  EXPECT_STREQ(game.end_conditions[0].description, "Break the gate");
  EXPECT_STREQ(game.end_conditions[1].description, "Defeat the captain");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(game.end_conditions[i].finish, 0) << i;
    EXPECT_GE(main_game_interface.row_of(i), 0) << "a HUD row for objective " << i + 1;
  }
  EXPECT_EQ(part->flags[0], 5u) << "flag 1: the objectives stand; flag 3: the units are made";
  EXPECT_EQ(part->stage, 1);

  // Dusk: the valley darker than the same view under the map's noon light.
  frame();
  const PngImage dusk = front();
  const float minute = game_info.time_of_day;
  game_info.time_of_day = 720.0f;
  light_system.apply_time(game_info.day_clock());
  frame();
  const PngImage noon = front();
  EXPECT_EQ(light_system.current.name_text(), "Noon");
  game_info.time_of_day = minute;
  light_system.apply_time(game_info.day_clock());
  frame();
  EXPECT_EQ(light_system.current.name_text(), "Dusk");
  save_test_frame("new_game_dusk_and_noon",
                  contact_sheet({dusk.pixels.data(), noon.pixels.data()}, 1024, 768, 1, 2));
  EXPECT_LT(mean_brightness(dusk), 0.8 * mean_brightness(noon))
      << mean_brightness(dusk) << " at dusk, " << mean_brightness(noon) << " at noon";

  // Part 1 lasts while the party is on the road: no timer hands over.
  skim(150);
  EXPECT_EQ(sys.current_state, AppState::playing);
  EXPECT_EQ(game.scenario.current, 1);
  EXPECT_EQ(part->stage, 1);
  EXPECT_EQ(game.end_conditions[1].finish, 0);

  // The player runs ZERA_OF_VOL up to the keep's gate by the keys: up the ramp to the keep's level
  // ground, then west around the captain's troop;
  // the heroes are kept from falling on the way. At the gate part 1 hands over to part 2, which
  // loads behind the load screen.
  // Before the gate the camera rides the rail round it.
  bool rail_seen = false;
  HeroWalk walk(
      [this, &rail_seen] {
        frame();
        rail_seen = rail_seen || camera_manager.mode() == FollowCamera::TRACK_MODE;
      },
      [this](SDL_Scancode code, bool down) { key_event(code, down); });
  const auto keep_party_up = [] {
    for (const char* hero : {"ZERA_OF_VOL", "BRUL_DE_KOVS"})
      if (Unit* u = unit_array[unit_array.find_by_type(static_cast<int16_t>(unit_res.find(hero)))])
        u->set_invincible(1);
  };
  keep_party_up();
  const auto left_play = [] { return sys.current_state != AppState::playing; };
  ASSERT_TRUE(
      walk.walk({{8950, 18900, 0}, {9000, 19350, 0}, {8980, 19650, 0}, {8600, 19850, 0}, {8880, 20180, 0}},
                60.0f, 3000, left_play))
      << hero_at();
  ASSERT_TRUE(frames_until(left_play, 30));
  EXPECT_TRUE(rail_seen) << "the camera rode the rail before the gate";
  EXPECT_EQ(sys.current_state, AppState::scenario_loading);
  EXPECT_EQ(game.bit_flag_backup[0], 7u) << "flags 1, 2 and 3 kept for part 2";
  EXPECT_EQ(game.scenario.current, 2);
  progress_seen.clear();
  battle.trace = [](const char* step) {
    if (std::string(step).rfind("progress", 0) == 0 || std::string(step) == "music tick")
      progress_seen.push_back(scenario_load_interface.percent);
  };
  ASSERT_TRUE(frames_until([] { return scenario_load_interface.phase == LoadScreenPhase::bar_in; }, 300));
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
  // The load screen in front: black above its title where the valley showed its sky.
  const PngImage load = front();
  save_test_frame("new_game_part2_load", load);
  EXPECT_EQ(lit(dusk, 0, 0, 1023, 60), 1024 * 61);
  EXPECT_EQ(lit(load, 0, 0, 1023, 60), 0);
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 800)) << battle.error;
  battle.trace = nullptr;
  ASSERT_FALSE(progress_seen.empty()) << "the load screen entered part 2";
  EXPECT_EQ(progress_seen.back(), 100);
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes().front().text;

  // Part 2 takes part 1's flags and sets the objectives again, open.
  part = game.scenario.current_part();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->script->name(), "s01_p2");
  EXPECT_STREQ(part->name, "The Keep's Gate");
  // Flags 1 to 3 from part 1; 7: the cards and caption, asked for as the part's script first steps.
  EXPECT_EQ(part->flags[0], 0x47u);
  EXPECT_EQ(part->stage, 1);
  ASSERT_EQ(game.end_condition_count, 2);
  EXPECT_STREQ(game.end_conditions[0].description, "Break the gate");
  EXPECT_EQ(game.end_conditions[0].finish, 0);
  EXPECT_EQ(game.end_state, 0);
  EXPECT_EQ(light_system.current.name_text(), "Dusk") << "the calendar goes on";

  // The party stands before the gate, the captain's troop between it and the gate.
  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(zera, 0);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  EXPECT_NEAR(unit_array[zera]->position.x, 8650.0f, 100.0f);
  EXPECT_NEAR(unit_array[zera]->position.y, 19800.0f, 100.0f);
  const int32_t captain = unit_array.find_by_name("English captain");
  ASSERT_GT(captain, 0);
  EXPECT_GT(unit_array[captain]->position.y, unit_array[zera]->position.y);
  EXPECT_LT(unit_array[captain]->position.y, 20300.0f);
  EXPECT_EQ(unit_array[captain]->nation_recno, nation_array.find_by_code("ENGLISH"));
  skim(60);
  EXPECT_EQ(game.end_conditions[0].finish, 0) << "no timer wins the gate";
  EXPECT_EQ(game.end_conditions[1].finish, 0) << "no timer defeats the captain";

  // The ram's five crewmen stand at their points in their poses (the movers 13, the firer on the
  // ram's front side 14), and the keep captain's men stand at their formation places before the gate.
  const int32_t ram = unit_array.find_by_name("Battering ram");
  ASSERT_GT(ram, 0);
  const Unit& engine = *unit_array[ram];
  ASSERT_EQ(unit_res[engine.unit_type]->crew_slot_count(), 5);
  for (int32_t slot = 0; slot < 5; ++slot) {
    const Unit* man = unit_array[engine.crew[size_t(slot)]];
    ASSERT_NE(man, nullptr) << "point " << slot;
    EXPECT_EQ(man->manned_engine, ram);
    EXPECT_EQ(man->engine_slot, slot);
    EXPECT_LT(dist_to_attaching_point(man->recno), 5.0f) << "point " << slot;
    EXPECT_EQ(man->mood, slot < 4 ? 13 : 14) << "point " << slot;
  }
  const int32_t keeper_recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(keeper_recno, 0);
  Unit& keeper = *unit_array[keeper_recno];
  ASSERT_NE(keeper.troop, nullptr);
  EXPECT_EQ(keeper.troop->member_count(), 4) << "Hale, Penn, Brand and the archer Wyn";
  EXPECT_LT(keeper.position.y, 20300.0f) << "before the gate";
  for (const int32_t m : keeper.troop->members) {
    Unit& man = *unit_array[m];
    D3DVECTOR place;
    man.formation_target(place);
    EXPECT_LT(std::hypot(man.position.x - place.x, man.position.y - place.y), 100.0f) << man.get_name();
  }

  // The keep's gate stands closed in its gap: no path leads from the road through it into the
  // courtyard.
  keep_party_up();
  const int32_t gate_no = item_array.find_by_name("k4_gate"), lever_no = item_array.find_by_code("LEVER");
  ASSERT_GT(gate_no, 0);
  ASSERT_GT(lever_no, 0);
  Gate& gate = *static_cast<Gate*>(item_array[gate_no]->as_gate());
  EXPECT_EQ(gate.state, Gate::CLOSED);
  EXPECT_EQ(gate.part, 3);
  // A path search in the gate's scene from the road below it into the courtyard behind it.
  const WorldScene* gate_scene = gate.scene_links.scene;
  ASSERT_NE(gate_scene, nullptr);
  const float ox = float(gate_scene->origin_x), oy = float(gate_scene->origin_y), gz = gate.position.z;
  const auto through_gate = [&] {
    D3DVECTOR normal;
    float floor = 0.0f;
    PathSpace* space = nullptr;
    int32_t polygon = 0;
    physis_sys.ground_at(normal, floor, space, polygon, 0, 9000.0f, 20100.0f, gz + 20.0f, 10.0f, 6);
    if (!space || !polygon) return -1;
    WaypointList list;
    return space->find_path(9000.0f - ox, 20100.0f - oy, floor, 9000.0f - ox, 20420.0f - oy, gz, list, 20.0f,
                            polygon, 4000, 0.0f, 0.0f, 0.0f);
  };
  EXPECT_EQ(through_gate(), 0) << "the closed gate blocks its gap";

  // ZERA_OF_VOL runs to the lever beside the gate and pulls it with the interaction key: the gate
  // swings open.
  const Item& lever = *item_array[lever_no];
  ASSERT_TRUE(
      walk.walk({{8700, 20000, 0}, {lever.position.x - 90.0f, lever.position.y - 40.0f, 0}}, 40.0f, 1500))
      << hero_at();
  Unit& hero = *unit_array[int32_t(player_controller.unit_recno)];
  hero.set_facing(std::atan2(lever.position.y - hero.position.y, lever.position.x - hero.position.x));
  frames(3);
  const PngImage closed = front();
  const SDL_Scancode interact = key_of_action(17);
  ASSERT_NE(interact, SDL_SCANCODE_UNKNOWN);
  key_event(interact, true);
  frame();
  key_event(interact, false);
  ASSERT_TRUE(frames_until([&] { return gate.state == Gate::OPEN; }, 300))
      << "the gate stays in state " << int(gate.state) << "; " << hero_at();
  frames(3);
  const PngImage open = front();
  save_test_frame("new_game_gate_lever",
                  contact_sheet({closed.pixels.data(), open.pixels.data()}, 1024, 768, 2, 2));
  EXPECT_EQ(through_gate(), 1) << "the open gate lets a path through";
  EXPECT_EQ(game.end_conditions[0].finish, 0) << "an open gate is not a broken one";

  // The keep's men formed behind their captain stand in the open gateway, and a gate never closes
  // on a body in the polygon it blocks: the captain turns his formation east along the wall, his
  // men clear of the gateway (as the scripts' formation functions place them).
  Troop& garrison = *keeper.troop;
  garrison.origin = garrison.taken_origin = keeper.position;
  garrison.direction = garrison.taken_direction = 0.0f;
  garrison.update_formation(1);
  for (const int32_t m : garrison.members) {
    Unit& man = *unit_array[m];
    man.set_position(keeper.position.x + man.formation_point.x, keeper.position.y + man.formation_point.y,
                     keeper.position.z + man.formation_point.z);
    man.set_facing(0.0f);
  }
  frames(3);
  // The lever pulled again closes the gate: nobody stands in its gateway, which is all it blocks.
  key_event(interact, true);
  frame();
  key_event(interact, false);
  // Who keeps it open: riders, horses and siege weapons within 300 of it.
  const auto near_gate = [&] {
    std::string out =
        items_imports.gate_kept_open(gate, Gate::KEEP_OPEN_RADIUS) ? "kept open by:" : "not kept open:";
    for (int32_t r = 1; r <= unit_array.size(); ++r) {
      const Unit* u = unit_array[r];
      if (!u || std::hypot(u->position.x - gate.position.x, u->position.y - gate.position.y) > 400.0f)
        continue;
      out += std::string(" ") + u->get_name() + (u->get_horse() ? " (riding)" : "") + " at " +
             std::to_string(int(u->position.x)) + "," + std::to_string(int(u->position.y)) + ";";
    }
    // The bodies standing on the gateway's polygon.
    D3DVECTOR normal;
    float floor = 0.0f;
    PathSpace* space = nullptr;
    int32_t polygon = 0;
    physis_sys.ground_at(normal, floor, space, polygon, 0, gate.position.x, gate.position.y, gz + 20.0f,
                         10.0f, 6);
    out += " gateway polygon " + std::to_string(polygon) + " holds:";
    for (auto [h, o] : physis_sys.objects) {
      if (o.current.polygon != polygon || o.current.path_space != space) continue;
      const Actor* a = o.actor;
      const Unit* u = a && a->kind == SceneActor::KIND_UNIT ? static_cast<const Unit*>(a->owner) : nullptr;
      out += " body " + std::to_string(h) +
             (u ? std::string(" of ") + u->get_name()
                : std::string(" kind ") + std::to_string(a ? int(a->kind) : -1)) +
             ";";
    }
    return out;
  };
  ASSERT_TRUE(frames_until([&] { return gate.state == Gate::CLOSED; }, 300))
      << "the gate stays in state " << int(gate.state) << "; " << hero_at() << "; " << near_gate();
  EXPECT_EQ(through_gate(), 0) << "the closed gate blocks its gap again";

  // A row of three kegs inside the gate, the keep's own keg among them: an explosive arrow sets off
  // the first, each blast sets off the next, and each takes 250 of the gate's 600 hit points and
  // one of its stages. The fallen gate goes and its objective is won.
  const int32_t map_keg = item_array.find_by_code("KEG");
  ASSERT_GT(map_keg, 0);
  ASSERT_EQ(item_array[map_keg]->damage, 250);
  std::vector<int32_t> kegs{map_keg};
  for (int k = 0; k < 2; ++k) {
    const int32_t n = item_array.create(item_array[map_keg]->item_type);
    item_array[n]->world = item_array[map_keg]->world;
    kegs.push_back(n);
  }
  for (size_t k = 0; k < kegs.size(); ++k) {
    Item& keg = *item_array[kegs[k]];
    keg.set_position(8870.0f + 130.0f * float(k), 20420.0f, gate.position.z);
    ASSERT_TRUE(frames_until([&] { return keg.active && keg.actor; }, 10)) << "keg " << k;
  }
  const int32_t archer = unit_array.find_by_name("Archer Wyn");
  ASSERT_GT(archer, 0);
  const D3DVECTOR first = item_array[kegs[0]]->position;
  trigger_system.add(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_ITEMS, 0,
                     TriggerSystem::FROM_UNIT, int16_t(archer), 1, first.x, first.y, first.z, 10, 0,
                     frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
  const struct { int32_t hit_points, part; } stages[] = {{350, 2}, {100, 1}, {0, 0}};
  std::vector<PngImage> shots{front()};
  for (const auto& st : stages) {
    SCOPED_TRACE(st.part);
    ASSERT_TRUE(frames_until([&] { return item_array[gate_no] && gate.part == st.part; }, 20))
        << "the gate at part " << gate.part << " with " << gate.hit_points << " hit points, state "
        << int(gate.state) << ", attacked " << int(gate.attacked) << "; " << [&] {
             std::string out;
             for (const int32_t k : kegs) {
               const Item* keg = item_array[k];
               out += keg ? "keg " + std::to_string(k) + " part " + std::to_string(keg->part) + " update " +
                                std::to_string(keg->update_number) + "; "
                          : "keg " + std::to_string(k) + " gone; ";
             }
             return out + "gate update " + std::to_string(gate.update_number);
           }();
    EXPECT_EQ(gate.hit_points, st.hit_points);
    frames(st.part == 0 ? 5 : 1);
    shots.push_back(front());
  }
  save_test_frame("new_game_gate_kegs", contact_sheet({shots[0].pixels.data(), shots[1].pixels.data(),
                                                       shots[2].pixels.data(), shots[3].pixels.data()},
                                                      1024, 768, 2, 2));
  for (const int32_t k : kegs) EXPECT_TRUE(frames_until([&] { return item_array.is_deleted(k); }, 10));
  ASSERT_TRUE(skim_until([&] { return item_array.is_deleted(gate_no); }, 300)) << "the fallen gate goes";
  EXPECT_EQ(through_gate(), 1) << "the broken gate blocks nothing";
  ASSERT_TRUE(frames_until([] { return game.end_conditions[0].finish != 0; }, 10));
  EXPECT_EQ(game.end_conditions[0].finish, 1);
  EXPECT_EQ(game.end_conditions[1].finish, 0);
  skim(30);
  EXPECT_EQ(game.end_state, 0) << "one objective is still open";

  // A blow fells the captain: with both objectives won the scenario is won, which raises the
  // victory notice at the scenario's end.
  Unit* fallen = unit_array[captain];
  ASSERT_NE(fallen, nullptr);
  fallen->set_hit_point(0);
  fallen->on_killed(zera);
  ASSERT_TRUE(fallen->is_dead());
  ASSERT_TRUE(skim_until([] { return game.end_state != 0; }, 300));
  EXPECT_EQ(game.end_state, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(game.end_conditions[i].finish, 1) << i;
    const int row = main_game_interface.row_of(i);
    ASSERT_GE(row, 0) << i;
    EXPECT_EQ(main_game_interface.objectives.row_label[row], MainGameInterface::LABEL_COMPLETED) << i;
  }
  EXPECT_EQ(part->flags[0], 0x4Fu) << "flag 4: the captain has fallen";
  EXPECT_EQ(vict_interface.is_active(), 1);
  skim(10);
  EXPECT_EQ(game.end_state, 1) << "the scenario stays won";
  EXPECT_EQ(sys.current_state, AppState::playing);
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes().front().text;

  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

// The relations the first part's script sets: the French and the English at war, both at peace with
// the mercenaries, the village territory French.
void expect_first_part_relations() {
  const int french = nation_array.find_by_code("FRENCH"), english = nation_array.find_by_code("ENGLISH"),
            mercenaries = nation_array.find_by_code("MERCEN");
  ASSERT_NE(french, 0);
  ASSERT_NE(english, 0);
  ASSERT_NE(mercenaries, 0);
  EXPECT_EQ(nation_array.is_hostile(french, english), 1);
  EXPECT_EQ(nation_array.is_hostile(english, french), 1);
  for (int n : {french, english}) {
    EXPECT_EQ(nation_array.is_hostile(n, mercenaries), 0) << n;
    EXPECT_EQ(nation_array.is_hostile(mercenaries, n), 0) << n;
    EXPECT_EQ(nation_array.relation_status(n, mercenaries), RELATION_FRIENDLY) << n;
  }
  const Territory* village = territory_array[territory_array.find_by_name("Village")];
  ASSERT_NE(village, nullptr);
  EXPECT_EQ(village->nation, french);
}

TEST_F(NewGameRun, TheFirstPartsRelationsHoldThroughThirtyDaysAndASavedGame) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(wait_until(
      [] {
        const MainMenuInterface& m = main_menu_interface;
        return sys.current_state == AppState::main_menu && m.shown && !m.busy && m.quit_button.x1 == 0;
      },
      600));
  misc.set_seed(65);
  ASSERT_NO_FATAL_FAILURE(choose_new_game());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
  // The party's hero is let go: what the player's unit does each frame follows the real clock.
  EXPECT_EQ(player_controller.set_controlled_unit(0), 0);
  frames(2);
  ASSERT_NO_FATAL_FAILURE(expect_first_part_relations());
  const int french = nation_array.find_by_code("FRENCH");
  const int village = place_array.find_by_name("village");
  ASSERT_NE(village, 0);
  EXPECT_EQ(place_array[village]->nation, french) << "the map's village place is French";
  EXPECT_EQ(nation_array[french]->places(), (std::vector<int16_t>{static_cast<int16_t>(village)}));

  // Thirty days at a day a frame. The part stays where it is: before each frame any part switch or
  // finish its script asked for is taken back, so the scenario keeps playing part 1.
  const int first_day = game_info.current_day;
  sys.game_speed = 1440.0f / (GameInfoBlock::MINUTES_PER_MS * ProgramRun::FRAME_MS) + 1.0f;
  for (int i = 0; i < 40 && game_info.current_day < first_day + 30; ++i) {
    game.scenario.requested = game.scenario.current;
    game.end_state = 0;
    frame();
  }
  sys.game_speed = 1.0f;
  ASSERT_EQ(game_info.current_day, first_day + 30);
  ASSERT_EQ(sys.current_state, AppState::playing);
  EXPECT_GT(nation_array[french]->population, 10000.0f) << "thirty days of growth";
  ASSERT_NO_FATAL_FAILURE(expect_first_part_relations());

  // Saved through the saved-game service, printed by tess_dump against the golden text.
  const std::string before = nations_report(nation_array);
  ASSERT_EQ(game.save_game("nations", "Nations", 0), 1);
  int code = -1;
  const std::string printed = run("'" + (bin_dir() / "tess_dump").string() + "' -C '" + dir.path().string() +
                                      "' save-nations 'SAVE\\nations.SAV'",
                                  code);
  EXPECT_EQ(code, 0) << printed;
  EXPECT_EQ(printed, before);
  const auto golden = source_dir() / "tests/app/fixtures/new_game_nations.txt";
  if (std::getenv("TESS_UPDATE_REFERENCES"))
    write_file(golden, printed);
  else
    EXPECT_EQ(printed, read_file(golden));

  // Loaded back: the same nations and relations.
  GameFile loaded;
  loaded.set_path("SAVE\\nations.SAV");
  ASSERT_EQ(battle.resume(&loaded), 1) << battle.error << " " << loaded.load_error;
  EXPECT_EQ(nations_report(nation_array), before);
  ASSERT_NO_FATAL_FAILURE(expect_first_part_relations());
}

// Map items in play: the keep's chest and keg come and go with their scene, and a keg set off
// explodes and is removed.
// The free camera looking steeply down at a point.
void look_down_at(const D3DVECTOR& at, float distance) {
  free_camera_look_at(at, distance, 0.9f);
}

// The blasts a keg sent, still listed in the trigger system.
int keg_blasts(int32_t keg) {
  int n = 0;
  for (int i = 1; i <= trigger_system.count(); ++i) {
    const Trigger* t = trigger_system[i];
    if (t && t->type == TriggerSystem::EXPLOSIVE_KEG_ATTACK && t->source_kind == TriggerSystem::FROM_ITEM &&
        t->source == keg)
      ++n;
  }
  return n;
}

TEST_F(NewGameRun, TheKeepsChestAndKegComeAndGoWithTheirSceneAndTheKegExplodes) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
  // The scenario's dusk would darken the frame as it deepens: a steady noon for the reference.
  game_info.time_of_day = 720.0f;
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});

  const int32_t keg_no = item_array.find_by_code("KEG");
  Item* const keg = item_array[keg_no];
  ASSERT_NE(keg, nullptr);
  ASSERT_NE(keg->as_keg(), nullptr);
  WorldScene* const keep_scene = keg->scene_links.scene;
  ASSERT_NE(keep_scene, nullptr);
  // The keep's chest, not the one the part's script sets on the village square.
  int32_t chest_no = 0;
  for (int32_t n = item_array.size(); n >= 1 && !chest_no; --n)
    if (const Item* item = item_array[n];
        item && item->item_type == item_res.find("CHEST") && std::string(item->name) != "square_chest")
      chest_no = n;
  Item* const chest = item_array[chest_no];
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(chest->scene_links.scene, keep_scene);
  const D3DVECTOR keg_at = keg->position;
  const D3DVECTOR between{(keg_at.x + chest->position.x) / 2, (keg_at.y + chest->position.y) / 2, keg_at.z};
  const auto in_world = [&](const char* what) {
    for (const Item* item : {chest, keg}) {
      SCOPED_TRACE(std::string(what) + ": " + item_res[item->item_type]->name);
      EXPECT_EQ(item->active, 1);
      ASSERT_NE(item->actor, nullptr);
      EXPECT_NE(item->actor->sector, nullptr);
      EXPECT_NE(item->scene_sector, nullptr);
    }
  };

  // At the keep, the chest inside its walls and the keg outside the west wall stand in their scene.
  look_down_at(between, 1600.0f);
  ASSERT_TRUE(frames_until([&] { return keep_scene->state != WorldScene::UNLOADED && keg->active; }, 300));
  frames(3);
  ASSERT_NO_FATAL_FAILURE(in_world("at the keep"));
  const PngImage keep = front();
  save_test_frame("new_game_keep", keep);
  expect_matches_reference(half_size(keep), source_dir() / "tests/app/fixtures/new_game_keep.png", 50, 3.0);

  // Far to the east the keep's scene is released: its items leave the world (no model, light or
  // sector) but stay in the item array, listed in their scene.
  look_down_at(D3DVECTOR{29000, 16000, 300}, 800.0f);
  ASSERT_TRUE(frames_until([&] { return keep_scene->state == WorldScene::UNLOADED; }, 300));
  frame();
  for (const int32_t n : {chest_no, keg_no}) {
    const Item* item = item_array[n];
    ASSERT_NE(item, nullptr) << n;
    EXPECT_EQ(item->active, 0);
    EXPECT_EQ(item->actor, nullptr);
    EXPECT_EQ(item->scene_sector, nullptr);
    EXPECT_EQ(item->scene_links.scene, keep_scene);
  }

  // Back at the keep they stand again.
  look_down_at(between, 1600.0f);
  ASSERT_TRUE(frames_until([&] { return keep_scene->state != WorldScene::UNLOADED && keg->active; }, 300));
  frames(3);
  ASSERT_NO_FATAL_FAILURE(in_world("back at the keep"));
  int32_t kx = 0, ky = 0;
  ASSERT_TRUE(main_camera.project_point(D3DVECTOR{keg_at.x, keg_at.y, keg_at.z + 20.0f}, kx, ky, nullptr));
  const PngImage with_keg = front();

  // An explosive arrow of a keep archer hits the keg: on the next trigger pass it steps to its last
  // part and sends its blast; its line shows a model only, so the update then removes it.
  const int32_t archer = unit_array.find_by_name("Archer Wyn");
  ASSERT_GT(archer, 0);
  trigger_system.add(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_ITEMS, 0,
                     TriggerSystem::FROM_UNIT, int16_t(archer), 1, keg_at.x, keg_at.y, keg_at.z, 10, 0,
                     frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
  ASSERT_TRUE(frames_until([&] { return keg_blasts(keg_no) > 0; }, 5)) << "the keg explodes";
  EXPECT_EQ(keg_blasts(keg_no), 2) << "one blast for the items, one for the units";
  ASSERT_TRUE(frames_until([&] { return item_array.is_deleted(keg_no); }, 5)) << "the keg is removed";
  frames(2);
  EXPECT_NE(item_array[chest_no], nullptr) << "the chest stands beyond the blast";
  EXPECT_EQ(item_array.find_by_code("KEG"), 0);
  // Where the keg stood the frame shows what was behind it.
  const PngImage without_keg = front();
  int changed = 0;
  for (int y = ky - 6; y <= ky + 6; ++y)
    for (int x = kx - 6; x <= kx + 6; ++x)
      changed += with_keg.pixels[size_t(y) * with_keg.width + size_t(x)] !=
                 without_keg.pixels[size_t(y) * without_keg.width + size_t(x)];
  EXPECT_GT(changed, 40) << "at " << kx << "," << ky;
  save_test_frame("new_game_keg",
                  contact_sheet({with_keg.pixels.data(), without_keg.pixels.data()}, 1024, 768, 2, 2));

  win::post_message(sys.hwnd, win::MSG_CLOSE);
  win::Msg msg;
  while (win::peek_message(msg)) win::dispatch_message(msg);
  ASSERT_TRUE(frames_until([] { return sys.quit != 0; }, 100));
}

}  // namespace

// ---- units in a saved game -----------------------------------------------------------------------

namespace {

struct Standing {
  std::string name;
  int32_t recno;
  D3DVECTOR at;
  float facing;
  int32_t hit_point;
};

}  // namespace

// New Game, a save through the in-game menu, the main menu, and that save loaded from its load
// list: the village's units stand where they stood, with their record numbers, the captain still
// leads both guards, and once shown each holds a weapon made anew.
TEST_F(NewGameRun, TheVillagesUnitsComeBackFromAGameSavedInPlay) {
  const auto command_y = [](int k) { return 114 + 68 * k + 30; };
  const auto game_menu_ready = [] {
    const IngameMenuInterface& m = ingame_menu_interface;
    return m.is_active() && m.opening == 0 && !m.closing && in_game_menu_background.is_in() && m.at_rest();
  };
  const auto save_menu_ready = [] {
    return save_menu_interface.is_active() && save_menu_interface.slide == 1;
  };
  const auto wait_for_play = [&] {
    frames_until(
        [] {
          return sys.current_state == AppState::scenario_loading || sys.current_state == AppState::playing;
        },
        600);
    pass_load_screen_opening();
    ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 2000)) << battle.error;
    if (!battle.is_running()) battle.state = Battle::STATE_RUNNING;
  };
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_NO_FATAL_FAILURE(wait_for_play());
  frames(3);
  // What the map would not make again: a guard wounded, the other moved across the square.
  Unit* bren = unit_array[unit_array.find_by_name("Guard Bren")];
  Unit* cole = unit_array[unit_array.find_by_name("Guard Cole")];
  ASSERT_TRUE(bren && cole);
  bren->set_hit_point(37);
  const D3DVECTOR moved{cole->position.x + 150.0f, cole->position.y + 100.0f, cole->position.z};
  cole->set_position(moved.x, moved.y, moved.z);
  frames(3);
  ASSERT_NEAR(cole->position.x, moved.x, 1.0f);

  // The in-game menu holds the game still: where everyone stands now is what the save keeps.
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 120));
  std::vector<Standing> before;
  for (int32_t n = 1; n <= unit_array.size(); ++n)
    if (const Unit* u = unit_array[n]) before.push_back({u->name, n, u->position, u->facing, u->hit_point});
  const char* const village[] = {"Captain Aldo", "Guard Bren", "Guard Cole"};
  for (const char* name : village)
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [&](const Standing& s) { return s.name == name; }))
        << name;
  ASSERT_NO_FATAL_FAILURE(click_at(512, command_y(IngameMenuInterface::SAVE)));
  ASSERT_TRUE(frames_until(save_menu_ready, 300));
  frames(15);
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.text_buttons[SaveMenuInterface::NEW]));
  ASSERT_EQ(save_menu_interface.step, SaveMenuInterface::NAMING);
  frames(15);
  for (const char c : std::string("village")) key(SDL_Scancode(SDL_SCANCODE_A + (c - 'a')), SDL_Keycode(c));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_EQ(save_menu_interface.saved_games(), 1);
  frames(30);

  // Back to the main menu, and the save loaded from its list.
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 300));
  ASSERT_NO_FATAL_FAILURE(click_at(512, command_y(IngameMenuInterface::MAIN_MENU)));
  key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 200));
  move_mouse(960, 700, false);
  ASSERT_TRUE(wait_until([] { return menu_ready(); }, 900));
  const int32_t resumed = battle.resume_count;
  ASSERT_NO_FATAL_FAILURE(click_at(330, 224 + 76 + 36));
  ASSERT_TRUE(frames_until(save_menu_ready, 600));
  frames(15);
  ASSERT_STREQ(save_menu_interface.slots[0].caption, "village");
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.slots[0]));
  frames(15);
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.text_buttons[SaveMenuInterface::LOAD]));
  ASSERT_NO_FATAL_FAILURE(wait_for_play());
  EXPECT_EQ(battle.resume_count, resumed + 1);

  // Every unit is back under its number, where it stood; none was made twice.
  int32_t units_now = 0;
  for (int32_t n = 1; n <= unit_array.size(); ++n) units_now += unit_array[n] != nullptr;
  EXPECT_EQ(units_now, int32_t(before.size()));
  for (const Standing& s : before) {
    SCOPED_TRACE(s.name);
    const Unit* u = unit_array[s.recno];
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->name, s.name);
    EXPECT_NEAR(u->position.x, s.at.x, 1.0f);
    EXPECT_NEAR(u->position.y, s.at.y, 1.0f);
    EXPECT_NEAR(u->position.z, s.at.z, 1.0f);
    EXPECT_FLOAT_EQ(u->facing, s.facing);
    EXPECT_EQ(u->hit_point, s.hit_point);
  }
  const int aldo = unit_array.find_by_name("Captain Aldo");
  const Unit* captain = unit_array[aldo];
  ASSERT_NE(captain, nullptr);
  ASSERT_NE(captain->troop, nullptr);
  const std::vector<int32_t> guards = {unit_array.find_by_name("Guard Bren"),
                                       unit_array.find_by_name("Guard Cole")};
  EXPECT_EQ(captain->troop->members, guards);
  for (const int32_t g : guards) EXPECT_EQ(unit_array[g]->leader_recno, aldo);
  frames(10);
  for (const char* name : village) {
    SCOPED_TRACE(name);
    const Unit* u = unit_array[unit_array.find_by_name(name)];
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->world, world_array.current);
    ASSERT_NE(u->actor, nullptr) << "shown in its scene";
    const Item* sword = item_array[u->right_hand_item];
    ASSERT_NE(sword, nullptr) << "a weapon made anew";
    EXPECT_NE(sword->actor, nullptr);
  }
  // The pause the save menu set ends with the load: the game runs at its speed.
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_EQ(sys.game_speed, 1.0f);
  const uint32_t clock_then = frame_clock.game_ms;
  // The part's script started again goes on where it stood: its start block makes no unit twice,
  // its objectives stand once and its flags are those of the save.
  frames(30);
  EXPECT_GT(frame_clock.game_ms, clock_then) << "the game clock runs";
  units_now = 0;
  for (int32_t n = 1; n <= unit_array.size(); ++n) units_now += unit_array[n] != nullptr;
  EXPECT_EQ(units_now, int32_t(before.size()));
  for (const Standing& s : before) {
    const Unit* u = unit_array[s.recno];
    ASSERT_NE(u, nullptr) << s.name;
    EXPECT_EQ(u->name, s.name);
  }
  const ScenarioPart* part = game.scenario.current_part();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->flags[0], 5u);
  EXPECT_EQ(part->stage, 1);
  EXPECT_EQ(game.end_condition_count, 2);
  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  // The script knows its captain again: his fall after the load wins the second objective.
  EXPECT_EQ(game.end_conditions[1].finish, 0);
  Unit* enemy_captain = unit_array[unit_array.find_by_name("English captain")];
  ASSERT_NE(enemy_captain, nullptr);
  enemy_captain->set_hit_point(0);
  enemy_captain->on_killed(zera);
  ASSERT_TRUE(frames_until([] { return game.end_conditions[1].finish != 0; }, 30));
  EXPECT_EQ(game.end_conditions[1].finish, 1);

  // The same save loaded through the in-game menu's Load: the pause its menus set ends with the
  // load, and the game runs.
  escape();
  ASSERT_TRUE(frames_until(game_menu_ready, 300));
  ASSERT_NO_FATAL_FAILURE(click_at(512, command_y(IngameMenuInterface::LOAD)));
  ASSERT_TRUE(frames_until(save_menu_ready, 600));
  EXPECT_EQ(sys.game_running, 0) << "the menus hold the game";
  frames(15);
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.slots[0]));
  frames(15);
  ASSERT_NO_FATAL_FAILURE(click_button(save_menu_interface.text_buttons[SaveMenuInterface::LOAD]));
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 300));
  ASSERT_NO_FATAL_FAILURE(wait_for_play());
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_EQ(sys.game_speed, 1.0f);
  const uint32_t clock_later = frame_clock.game_ms;
  frames(10);
  EXPECT_GT(frame_clock.game_ms, clock_later) << "the game clock runs";
  EXPECT_EQ(game.end_conditions[1].finish, 0) << "the save's objectives";
}

// After New Game a guard of the village is sent to the foot of the keep's gate; the camera follows
// him, then the rail before the gate, and a later frame shows him there at the screen's centre. The player's
// hero, whom computer units need to follow their paths, is carried along behind him.
TEST_F(NewGameRun, AGuardSentToTheKeepIsSeenAtItsGateWithTheCameraFollowingHim) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  // The part's script hands over to the next part after a few seconds of play: the test keeps the
  // player in this one.
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  // Left to himself the guard would walk back into his captain's formation.
  const UnitAiAsleep ai_asleep;
  static Unit* guard;
  const int32_t recno = unit_array.find_by_name("Guard Bren");
  ASSERT_GT(recno, 0);
  guard = unit_array[recno];
  escort.beside = guard;
  ASSERT_TRUE(
      frames_until([] { return guard->actor != nullptr && EscortedHero::hero->actor != nullptr; }, 300));
  frames(3);

  const D3DVECTOR gate{9000.0f, 20000.0f, 300.0f};
  guard->task.code = UnitTask::NONE;
  ASSERT_EQ(guard->move_to(gate.x, gate.y, gate.z, 2000), 1);
  camera_manager.set_follow_unit(recno);
  frames(10);
  const PngImage leaving = front();
  ASSERT_TRUE(skim_until([] { return guard->path.size() == 0; }, 3000))
      << guard->position.x << "," << guard->position.y;
  frames(5);
  EXPECT_LT(std::hypot(guard->position.x - gate.x, guard->position.y - gate.y), 150.0f)
      << guard->position.x << "," << guard->position.y;
  EXPECT_EQ(camera_manager.follow_unit, recno);
  // Before the gate the rail's camera has taken him over; it looks at him from its arc.
  EXPECT_EQ(camera_manager.mode(), FollowCamera::TRACK_MODE);
  const PngImage arrived = front();
  int32_t x = 0, y = 0;
  ASSERT_TRUE(main_camera.project_point(guard->position + D3DVECTOR{0.0f, 0.0f, 50.0f}, x, y, nullptr));
  EXPECT_NEAR(x, int(arrived.width) / 2, 4);
  EXPECT_NEAR(y, int(arrived.height) / 2, 4);
  // The view has changed from the village's square to the keep's gate.
  int changed = 0;
  for (size_t i = 0; i < arrived.pixels.size(); ++i) changed += arrived.pixels[i] != leaving.pixels[i];
  EXPECT_GT(changed, int(arrived.pixels.size() / 4));
  escort.beside = guard = nullptr;
  save_test_frame("new_game_guard_at_gate", contact_sheet({leaving.pixels.data(), arrived.pixels.data()},
                                                          int(arrived.width), int(arrived.height), 2, 2));
}

// ---- the hero's blows in play ----------------------------------------------------------------------

namespace {

// The keyboard key the scheme binds to an action of the key table, as the window system names it.
SDL_Scancode key_of_action(int action) {
  const KeyBinding* b = remap_key_system.binding(action);
  if (!b || b->key_keyboard == 0 || b->key_keyboard == KeyBinding::NO_KEY) return SDL_SCANCODE_UNKNOWN;
  for (int code = 1; code < SDL_NUM_SCANCODES; ++code)
    if (input::scan_from_sdl_scancode(code) == b->key_keyboard) return static_cast<SDL_Scancode>(code);
  return SDL_SCANCODE_UNKNOWN;
}

// The stacks of the item type lying in a scene within `reach` of the point (on the ground plane).
int stacks_near(int16_t type, const D3DVECTOR& at, float reach) {
  int n = 0;
  for (int32_t i = 1; i <= item_array.size(); ++i) {
    const Item* item = item_array[i];
    if (!item || !item->stack || item->stack->entry.type != type || !item->scene_links.scene) continue;
    n += std::hypot(item->position.x - at.x, item->position.y - at.y) <= reach;
  }
  return n;
}

}  // namespace

// After New Game, with the French and the English at war, ZERA_OF_VOL (the player's hero) stands
// before an English soldier before the keep's gate; the attack key replayed strikes him down: his
// hit points reach 0, he fades in the frames that follow and his treasure lies where he fell. Then
// the hero strikes down the English captain, and part 1's objective "Defeat the captain" is won.
TEST_F(NewGameRun, TheHerosBlowsKillASoldierWhoFadesAndLeavesHisTreasureAndThenTheCaptain) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The soldiers stand still to be struck down: the garrison would fight back.
  const UnitAiAsleep ai_asleep;
  config.control_scheme = 0;
  ASSERT_NO_FATAL_FAILURE(enter_play());
  const PartHeld part_held;

  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(zera, 0);
  ASSERT_EQ(player_controller.unit_recno, uint32_t(zera)) << "the script gave him to the player";
  Unit* hero = unit_array[zera];
  const int french = nation_array.find_by_code("FRENCH"), english = nation_array.find_by_code("ENGLISH");
  ASSERT_GT(french, 0);
  ASSERT_GT(english, 0);
  nation_array[french]->set_hostile(english, true);
  nation_array[english]->set_hostile(french, true);
  const SDL_Scancode attack_key = key_of_action(13);
  ASSERT_NE(attack_key, SDL_SCANCODE_UNKNOWN) << "the hero's attack key of the key table";

  // The hero stands 80 units south of the victim, facing him, and strikes until he falls.
  const auto strike_down = [&](Unit* victim, const char* what) {
    SCOPED_TRACE(what);
    const D3DVECTOR at = victim->position + D3DVECTOR{0.0f, -80.0f, 0.0f};
    ASSERT_NE(hero->actor, nullptr);
    hero->actor->set_position(at);
    hero->body_moved(at);
    frames(2);
    ASSERT_LT(std::hypot(hero->position.x - at.x, hero->position.y - at.y), 20.0f)
        << hero->position.x << "," << hero->position.y;
    hero->set_facing(
        std::atan2(victim->position.y - hero->position.y, victim->position.x - hero->position.x));
    hero->set_move_angle(90.0f);
    frames(2);
    // Wounded first, so that two blows strike him down. A blow lands on a standing unit: each is
    // struck when the hero is idle again and the victim back on his feet.
    victim->hit_point = std::min(victim->hit_point, 20);
    const auto ready = [&] {
      const int16_t a = victim->action;
      const bool down = a == act::KNOCKDN || a == act::KNOCKDN2 || a == act::KNOCKDN3 || a == act::STANDUP;
      const bool idle = hero->action >= act::IDLE && hero->action <= act::IDLE_BAT;
      return victim->hit_point <= 0 || (!down && idle);
    };
    for (int blow = 0; blow < 6 && victim->hit_point > 0; ++blow) {
      ASSERT_TRUE(frames_until(ready, 150)) << "hero " << hero->action << ", victim " << victim->action;
      if (victim->hit_point <= 0) break;
      key(attack_key);
      frames(4);
    }
    ASSERT_EQ(victim->hit_point, 0) << "struck down";
    EXPECT_TRUE(victim->is_dead());
  };

  // A soldier of the captain's troop before the gate to whom the seeded draws gave a treasure.
  Unit* soldier = nullptr;
  const int16_t infantry = static_cast<int16_t>(unit_res.find("ENGLISH_LIGHT_INFANTRY"));
  for (int32_t r = 1; r <= unit_array.size() && !soldier; ++r) {
    Unit* u = unit_array[r];
    if (u && u->unit_type == infantry && u->nation_recno == english && u->position.y < 20300.0f &&
        u->drop_item > 0)
      soldier = u;
  }
  // The draws of the garrison made before them may leave every one without: the first is given
  // the food his drop list holds.
  for (int32_t r = 1; r <= unit_array.size() && !soldier; ++r) {
    Unit* u = unit_array[r];
    if (u && u->unit_type == infantry && u->nation_recno == english && u->position.y < 20300.0f) {
      soldier = u;
      soldier->drop_item = static_cast<int16_t>(item_res.find("FOOD"));
    }
  }
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(soldier->actor, nullptr) << "shown in his scene";
  const int16_t treasure = soldier->drop_item;
  const int32_t soldier_recno = soldier->recno;
  const int32_t hp_before = soldier->hit_point;
  ASSERT_GT(hp_before, 0);
  const auto held_treasure = [&] {
    const Unit* hero = unit_array[int32_t(player_controller.unit_recno)];
    return hero && hero->equipment ? hero->equipment->count_item(treasure) : 0;
  };
  const int32_t treasure_before = held_treasure();
  ASSERT_NO_FATAL_FAILURE(strike_down(soldier, "the soldier"));
  const D3DVECTOR fell_at = soldier->position;
  frames(10);
  const PngImage fallen = front();
  // His treasure lies where he fell, unless the hero beside him has picked it up at once.
  EXPECT_TRUE(stacks_near(treasure, fell_at, 60.0f) == 1 || held_treasure() > treasure_before)
      << "his treasure lies where he fell or in the hero's bag";

  // He fades: his body's alpha falls frame by frame while he is drawn.
  ASSERT_EQ(unit_array[soldier_recno], soldier) << "still in the array while he fades";
  ASSERT_NE(soldier->actor, nullptr);
  EXPECT_LT(soldier->actor->fade_rate, 0.0f);
  const int32_t alpha_then = soldier->actor->fade_alpha_now();
  frames(60);
  ASSERT_EQ(unit_array[soldier_recno], soldier);
  ASSERT_NE(soldier->actor, nullptr);
  const int32_t alpha_later = soldier->actor->fade_alpha_now();
  EXPECT_LT(alpha_later, alpha_then);
  ASSERT_NE(soldier->actor->plane, nullptr);
  EXPECT_LT(soldier->actor->plane->get_tint() >> 24, 255u) << "drawn faded";
  const PngImage fading = front();
  save_test_frame("new_game_soldier_struck_down",
                  contact_sheet({fallen.pixels.data(), fading.pixels.data()}, 1024, 768, 2, 2));

  // The captain the script made before the gate: his fall wins the part's second objective.
  const int16_t captain_type = static_cast<int16_t>(unit_res.find("ENGLISH_CAPTAIN"));
  Unit* captain = nullptr;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    Unit* u = unit_array[r];
    if (u && u->unit_type == captain_type && u->position.y < 20300.0f) captain = u;
  }
  ASSERT_NE(captain, nullptr);
  ASSERT_EQ(game.end_condition_count, 2);
  EXPECT_EQ(game.end_conditions[1].finish, 0);
  ASSERT_NO_FATAL_FAILURE(strike_down(captain, "the captain"));
  ASSERT_TRUE(frames_until([] { return game.end_conditions[1].finish != 0; }, 30));
  EXPECT_EQ(game.end_conditions[1].finish, 1) << "Defeat the captain: won";
  EXPECT_EQ(game.end_conditions[0].finish, 0) << "the gate still stands";
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  save_test_frame("new_game_captain_struck_down", front());
}

// After New Game the player's hero, given a bow, stands south of the village's food crate facing it;
// the aim key and the attack key replayed shoot one of the script's arrows, which flies to the crate:
// the crate breaks and its content lies on the ground where it stood.
TEST_F(NewGameRun, TheHerosArrowBreaksTheVillagesFoodCrateAndItsContentLiesOnTheGround) {
  ASSERT_NO_FATAL_FAILURE(start());
  const UnitAiAsleep ai_asleep;
  config.control_scheme = 0;
  ASSERT_NO_FATAL_FAILURE(enter_play());
  const PartHeld part_held;

  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(zera, 0);
  ASSERT_EQ(player_controller.unit_recno, uint32_t(zera));
  Unit* hero = unit_array[zera];
  ASSERT_NE(hero->equipment, nullptr);
  const int16_t bow = item_res.find("BOW"), arrow = item_res.find("ARROW");
  ASSERT_GT(bow, 0);
  ASSERT_EQ(hero->use_item(bow, 1, int16_t(item_res[bow]->min_level), 0), 1);
  const int32_t arrows = hero->equipment->count_item(arrow);
  ASSERT_GT(arrows, 0) << "the script's arrows";
  const SDL_Scancode aim_key = key_of_action(18), fire_key = key_of_action(13);
  ASSERT_NE(aim_key, SDL_SCANCODE_UNKNOWN);
  ASSERT_NE(fire_key, SDL_SCANCODE_UNKNOWN);

  const int32_t crate_recno = item_array.find_by_name(ItemBox::FOOD_CRATE);
  Item* found = item_array[crate_recno];
  ASSERT_NE(found, nullptr);
  ASSERT_NE(found->as_box(), nullptr);
  const ItemBox& crate = *static_cast<ItemBox*>(found);
  ASSERT_EQ(crate.active, 1);
  ASSERT_NE(crate.part, 0) << "whole";
  const int16_t content = crate.content_type;
  ASSERT_GT(content, 0) << "a draw from the crate's list";
  const D3DVECTOR crate_at = crate.position;
  ASSERT_EQ(stacks_near(content, crate_at, 80.0f), 0);

  // The hero 400 units south of the crate, facing north at it.
  const D3DVECTOR at = crate_at + D3DVECTOR{0.0f, -400.0f, 0.0f};
  ASSERT_NE(hero->actor, nullptr);
  hero->actor->set_position(at);
  hero->body_moved(at);
  frames(2);
  hero->set_facing(std::atan2(crate_at.y - hero->position.y, crate_at.x - hero->position.x));
  hero->set_move_angle(90.0f);
  frames(2);

  // The aim key: first person, an arrow loaded; the attack key looses it.
  key(aim_key);
  ASSERT_EQ(player_controller.aiming, 1);
  ASSERT_TRUE(frames_until([&] { return hero->action == act::SHTIDLE; }, 150)) << hero->action;
  const PngImage aiming = front();
  key(fire_key);
  ASSERT_TRUE(frames_until([&] { return throw_item_array.size() > 0; }, 60)) << "the arrow is loosed";
  EXPECT_EQ(hero->equipment->count_item(arrow), arrows - 1);
  frames(2);
  const PngImage flying = front();
  // Broken, the crate goes from the array once its last part has played.
  const auto broken_or_gone = [&] {
    Item* c = item_array[crate_recno];
    return !c || c->as_box() == nullptr || c->part == 0;
  };
  ASSERT_TRUE(frames_until(broken_or_gone, 90)) << "the crate breaks";
  frames(10);
  EXPECT_EQ(stacks_near(content, crate_at, 80.0f), 1) << "its content lies where it stood";
  const PngImage broken = front();
  save_test_frame(
      "new_game_arrow_breaks_crate",
      contact_sheet({aiming.pixels.data(), flying.pixels.data(), broken.pixels.data()}, 1024, 768, 3, 3));
}

namespace {

// Pixels that differ between two frames within a rectangle.
int changed_in(const PngImage& a, const PngImage& b, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += (a.at(x, y) & 0xFFFFFF) != (b.at(x, y) & 0xFFFFFF);
  return n;
}

}  // namespace

TEST_F(NewGameRun, TheHudShowsTheHeroPanelPartyRowObjectivesAndTargetAndHidesInACutScene) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  // The objectives come up labelled new and the list fades in.
  ASSERT_TRUE(frames_until([] { return main_game_interface.objectives.list_state == 3; }, 120));
  ASSERT_GE(main_game_interface.objectives.row_count, 2);
  EXPECT_EQ(main_game_interface.party_count, 2) << "Zera and Brul";
  const int32_t zera = int32_t(player_controller.unit_recno);
  EXPECT_EQ(main_game_interface.party_units[0], zera);
  // Each party hero wears his armour, whose portrait his slot shows.
  for (int i = 0; i < main_game_interface.party_count; ++i) {
    const Unit* hero = unit_array[main_game_interface.party_units[i]];
    ASSERT_NE(hero, nullptr);
    const ItemInfo* armour = hero->armour_item > 0 ? item_res[hero->armour_item] : nullptr;
    ASSERT_NE(armour, nullptr) << unit_res[hero->unit_type]->name;
    const char* portrait =
        MainGameInterface::armour_portrait(unit_res[hero->unit_type]->short_name, armour->name);
    ASSERT_NE(portrait, nullptr) << armour->name;
    EXPECT_NE(main_game_interface.maingame_table->find(portrait), nullptr) << portrait;
  }
  // An enemy as the target.
  int32_t enemy = 0;
  for (int32_t r = 1; r <= unit_array.size() && !enemy; ++r)
    if (Unit* u = unit_array[r];
        u && !u->is_dead() && u->nation_recno != unit_array[zera]->nation_recno && unit_array[r]->rank < 4)
      enemy = r;
  ASSERT_NE(enemy, 0);
  main_game_interface.set_target_unit(enemy);
  frame();
  const PngImage shown = front();
  game.set_busy(1);
  frame();
  frame();
  const PngImage hidden = front();
  game.set_busy(0);
  save_test_frame("new_game_hud",
                  contact_sheet({shown.pixels.data(), hidden.pixels.data()}, 1024, 768, 1, 2));
  struct Place {
    const char* what;
    int x1, y1, x2, y2;
    int at_least;  // changed pixels
  };
  const int x6 = MainGameInterface::slot_x(6);
  for (const Place& p :
       {Place{"hero panel", 0, 660, 255, 767, 256 * 108 / 2}, Place{"party row", x6, 668, 1023, 767, 2000},
        Place{"objective rows", 0, 148, 200, 187, 1000}, Place{"target display", 0, 104, 140, 135, 1500}})
    EXPECT_GE(changed_in(shown, hidden, p.x1, p.y1, p.x2, p.y2), p.at_least) << p.what;
}

// ---- the garrison fights back ---------------------------------------------------------------------

// After New Game the map's hero Belmor is handed to the player and carried 300 in front of the
// keep's captain: within 20 s of game time a soldier of the garrison has queued a combo at him and
// his hit points have fallen. Frames at three times are kept as PNG.
TEST_F(NewGameRun, TheKeepsGarrisonTurnsOnTheHeroWithCombosAndHisHitPointsFall) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  static Unit* captain;
  const int32_t captain_recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(captain_recno, 0);
  captain = unit_array[captain_recno];
  const int french = nation_array.find_by_code("FRENCH"), english = nation_array.find_by_code("ENGLISH");
  ASSERT_GT(french, 0);
  ASSERT_GT(english, 0);
  nation_array[french]->set_hostile(english, true);
  nation_array[english]->set_hostile(french, true);
  // In front of the captain, who faces the gate to the south.
  escort.offset = D3DVECTOR{0.0f, -300.0f, 0.0f};
  escort.beside = captain;
  ASSERT_TRUE(
      frames_until([] { return captain->actor != nullptr && EscortedHero::hero->actor != nullptr; }, 300));
  // From here the hero is not carried any more: the garrison is free to close in.
  frames(2);
  escort.beside = nullptr;
  static Unit* belmor;
  belmor = EscortedHero::hero;
  const int32_t hp_before = belmor->hit_point;
  ASSERT_GT(hp_before, 0);
  camera_manager.set_follow_unit(belmor->recno);

  // A garrison soldier (the captain's troop) with a combo waiting or running while his target is Belmor.
  static int32_t striker;
  striker = 0;
  const auto combo_at_belmor = [] {
    for (int32_t r = 1; r <= unit_array.size() && !striker; ++r) {
      const Unit* u = unit_array[r];
      if (!u || u == belmor || !u->action_queue || u->target_recno != belmor->recno) continue;
      if (u->action_queue->has_type(UnitAction::COMBO_ATTACK)) striker = r;
    }
    return striker != 0;
  };
  const uint32_t start_ms = frame_clock.game_ms;
  std::vector<PngImage> shots;
  shots.push_back(front());
  const bool combo_seen =
      frames_until([&] { return combo_at_belmor() || frame_clock.game_ms - start_ms > 20000; }, 3000) &&
      striker != 0;
  shots.push_back(front());
  EXPECT_TRUE(combo_seen) << "no garrison soldier queued a combo at Belmor within 20 s";
  EXPECT_TRUE(frames_until(
      [&] { return belmor->hit_point < hp_before || frame_clock.game_ms - start_ms > 20000; }, 3000));
  EXPECT_LT(belmor->hit_point, hp_before) << "his hit points fall";
  EXPECT_LE(frame_clock.game_ms - start_ms, 20000u);
  shots.push_back(front());
  save_test_frame("new_game_garrison_fights",
                  contact_sheet({shots[0].pixels.data(), shots[1].pixels.data(), shots[2].pixels.data()},
                                1024, 768, 2, 3));
  belmor = captain = nullptr;
}

// ---- the battering ram -----------------------------------------------------------------------------

// In part 2 the script gives the crewed ram its task along "BAT_TRK" to the keep's gate: the crew
// pushes it up the path, over the hill below the keep, into striking reach of the closed gate, each
// man on his point. The ram, its crew and the heroes outlast the garrison's blows. Frames at three
// times are kept as PNG.
TEST_F(NewGameRun, InPartTwoTheCrewPushesTheRamUpItsTrackToTheKeepsGate) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  game.scenario.requested = 2;
  ASSERT_TRUE(
      skim_until([] { return game.scenario.current == 2 && sys.current_state == AppState::playing; }, 2000))
      << battle.error;
  ASSERT_NE(game.scenario.current_part(), nullptr);
  EXPECT_EQ(game.scenario.current_part()->script->name(), "s01_p2");

  // Once crewed, the ram holds SPECIAL1 along its track to the gate.
  static int32_t ram_no;
  ram_no = 0;
  ASSERT_TRUE(frames_until(
      [] {
        ram_no = unit_array.find_by_name("Battering ram");
        return ram_no > 0 && unit_array[ram_no]->task.code == UnitTask::SPECIAL + 1;
      },
      300));
  Unit& ram = *unit_array[ram_no];
  const int32_t gate_no = item_array.find_by_name("k4_gate");
  ASSERT_GT(gate_no, 0);
  EXPECT_EQ(ram.task.param3, gate_no);
  ASSERT_NE(ram.world_scene, nullptr);
  ASSERT_NE(ram.world_scene->track_res, nullptr);
  EXPECT_EQ(ram.task.param1, ram.world_scene->track_res->find_track("BAT_TRK"));
  EXPECT_EQ(is_all_attached(ram_no, "M"), 1);
  EXPECT_EQ(is_all_attached(ram_no, "F"), 1);
  ram.set_invincible(1);
  for (const int32_t m : ram.crew)
    if (Unit* man = unit_array[m]) man->set_invincible(1);
  for (const char* hero : {"ZERA_OF_VOL", "BRUL_DE_KOVS"})
    if (Unit* u = unit_array[unit_array.find_by_type(static_cast<int16_t>(unit_res.find(hero)))])
      u->set_invincible(1);
  camera_manager.set_follow_unit(ram_no);

  Gate& gate = *static_cast<Gate*>(item_array[gate_no]->as_gate());
  ASSERT_EQ(gate.state, Gate::CLOSED);
  const WorldScene* gate_scene = gate.scene_links.scene;
  ASSERT_NE(gate_scene, nullptr);
  const float ox = float(gate_scene->origin_x), oy = float(gate_scene->origin_y), gz = gate.position.z;
  const auto through_gate = [&] {
    D3DVECTOR normal;
    float floor = 0.0f;
    PathSpace* space = nullptr;
    int32_t polygon = 0;
    physis_sys.ground_at(normal, floor, space, polygon, 0, 9000.0f, 20100.0f, gz + 20.0f, 10.0f, 6);
    if (!space || !polygon) return -1;
    WaypointList list;
    return space->find_path(9000.0f - ox, 20100.0f - oy, floor, 9000.0f - ox, 20420.0f - oy, gz, list, 20.0f,
                            polygon, 4000, 0.0f, 0.0f, 0.0f);
  };
  EXPECT_EQ(through_gate(), 0) << "the closed gate blocks its gap";

  const D3DVECTOR start_at = ram.position;
  const auto to_gate = [&] {
    return std::hypot(ram.position.x - gate.position.x, ram.position.y - gate.position.y);
  };
  const float start_distance = to_gate();
  std::vector<PngImage> shots;
  // Pushed up the path until the gate is within striking reach.
  const uint32_t start_ms = frame_clock.game_ms;
  const auto ram_state = [&] {
    return "the ram stands at " + std::to_string(ram.position.x) + "," + std::to_string(ram.position.y) +
           ", " + std::to_string(to_gate()) + " from the gate, task " + std::to_string(ram.task.code) +
           ", order " + std::to_string(get_curr_order(ram_no)) + ", action " + std::to_string(ram.action) +
           ", path " + std::to_string(ram.path.size()) + ", track " + std::to_string(ram.track_recno) +
           ", actor " + std::to_string(ram.actor != nullptr) + ", facing " +
           std::to_string(ram.get_facing()) + " move angle " + std::to_string(ram.move_angle) + " wait " +
           std::to_string(ram.wait_count) + "/" + std::to_string(ram.wait_limit) + " waypoint " +
           std::to_string(ram.waypoint_index) + " direct " + std::to_string(ram.direct_move) + ", after " +
           std::to_string(frame_clock.game_ms - start_ms) + " ms";
  };
  ASSERT_TRUE(frames_until(
      [&] { return std::hypot(ram.position.x - start_at.x, ram.position.y - start_at.y) > 50.0f; }, 300))
      << ram_state();
  shots.push_back(front());
  ASSERT_TRUE(skim_until([&] { return to_gate() < 300.0f; }, 4000)) << ram_state();
  EXPECT_GT(std::hypot(ram.position.x - start_at.x, ram.position.y - start_at.y), 0.5f * start_distance);
  for (const int32_t m : ram.crew) {
    const Unit* man = unit_array[m];
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->manned_engine, ram_no) << "the crew kept its points";
  }
  frames(20);
  shots.push_back(front());
  // Battered until the gate breaks; a path then leads through the gap.
  const int32_t gate_hp = gate.hit_points;
  const auto blow_state = [&] {
    return "the gate keeps " + std::to_string(gate.hit_points) + " hit points; the ram's action " +
           std::to_string(ram.action) + ", order " + std::to_string(get_curr_order(ram_no)) + ", " +
           std::to_string(to_gate()) + " from the gate, z " + std::to_string(ram.position.z) + " against " +
           std::to_string(gate.position.z) + ", task " + std::to_string(ram.task.code) + ", movers " +
           std::to_string(is_all_attached(ram_no, "M")) + ", firers " +
           std::to_string(is_all_attached(ram_no, "F")) + ", gate state " + std::to_string(gate.state) +
           ", facing " + std::to_string(ram.get_facing());
  };
  ASSERT_TRUE(skim_until([&] { return gate.hit_points < gate_hp; }, 1500)) << blow_state();
  ASSERT_TRUE(skim_until([&] { return gate.hit_points == 0 && gate.part == 0; }, 6000)) << blow_state();
  frames(10);
  shots.push_back(front());
  save_test_frame("new_game_ram_at_the_gate",
                  contact_sheet({shots[0].pixels.data(), shots[1].pixels.data(), shots[2].pixels.data()},
                                1024, 768, 2, 3));
  EXPECT_EQ(through_gate(), 1) << "a path leads through the gap";
  ASSERT_TRUE(frames_until([] { return game.end_conditions[0].finish != 0; }, 60));
  EXPECT_EQ(game.end_conditions[0].finish, 1) << "the gate's objective is won";
  ram_no = 0;
}

// Carried before the keep while its garrison is hostile, the hero hears the music turn to battle, and
// the garrison's life bars and its men's labels stand over their heads.
TEST_F(NewGameRun, NearTheHostileKeepTheMusicTurnsToBattleAndTheGarrisonShowsItsBars) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  const int32_t captain_recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(captain_recno, 0);
  static Unit* captain;
  captain = unit_array[captain_recno];
  const int french = nation_array.find_by_code("FRENCH"), english = nation_array.find_by_code("ENGLISH");
  ASSERT_GT(french, 0);
  ASSERT_GT(english, 0);
  nation_array[french]->set_hostile(english, true);
  nation_array[english]->set_hostile(french, true);
  escort.offset = D3DVECTOR{0.0f, -300.0f, 0.0f};
  escort.beside = captain;
  ASSERT_TRUE(
      frames_until([] { return captain->actor != nullptr && EscortedHero::hero->actor != nullptr; }, 300));

  // Within 30 s of game time the enemies near turn the music to battle (the normal music fades first).
  constexpr int32_t BATTLE_MUSIC = 2;
  const uint32_t start_ms = frame_clock.game_ms;
  EXPECT_TRUE(frames_until(
      [&] {
        MusicDeck& deck = music_deck();
        return (deck.kind_of(deck.music_track()) == BATTLE_MUSIC && deck.music_playing(0)) ||
               frame_clock.game_ms - start_ms > 30000;
      },
      4000));
  EXPECT_TRUE(gather_music_situation().enemy_near);
  MusicDeck& deck = music_deck();
  EXPECT_EQ(deck.kind_of(deck.music_track()), BATTLE_MUSIC)
      << "track " << deck.music_track() << " mode " << deck.music_mode() << " playing "
      << deck.music_playing(0) << " after " << frame_clock.game_ms - start_ms << " ms";

  // The captain's bar and each of his men's bars and labels are up.
  ASSERT_NE(captain->status_bar, nullptr);
  EXPECT_EQ(captain->status_bar->bar_shown, 1);
  int men = 0, shown = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    if (unit_array.is_deleted(r)) continue;
    const Unit* u = unit_array[r];
    if (u->leader_recno != captain_recno || !u->actor || !u->status_bar) continue;
    ++men;
    shown += u->status_bar->bar_shown && u->status_bar->label_shown;
  }
  EXPECT_GT(men, 0);
  EXPECT_EQ(shown, men);
  save_test_frame("new_game_keep_battle_music", front());
  escort.beside = nullptr;
  captain = nullptr;
}

namespace {

// The key of the scheme's action, as the window system names it.
SDL_Scancode scheme_scancode(int action) {
  const KeyBinding* b = remap_key_system.binding(action);
  for (int code = 1; b && code < SDL_NUM_SCANCODES; ++code)
    if (input::scan_from_sdl_scancode(code) == b->key_mouse) return static_cast<SDL_Scancode>(code);
  return SDL_SCANCODE_UNKNOWN;
}

// The party walks toward the village by the keys; once ZERA_OF_VOL is near, the script orders a
// captain and six soldiers from the village's barracks, who step out one a frame at most and join
// their captain. A ram ordered as the workshop screen orders it keeps its order through the
// facilities' saved section, is built and stands beside the workshop.
TEST_F(NewGameRun, TheVillageBarracksSendOutTheScriptsTroopAndTheWorkshopBuildsARam) {
  ASSERT_NO_FATAL_FAILURE(start());
  config.control_scheme = 0;
  ASSERT_NO_FATAL_FAILURE(enter_play());
  ScenarioPart* part = game.scenario.current_part();
  ASSERT_NE(part, nullptr);
  constexpr uint32_t ORDERED = 1u << 4;  // the script's flag 5
  EXPECT_EQ(part->flags[0] & ORDERED, 0u) << "nothing ordered on the road";
  const int barracks = facility_array.find_by_name("Village barracks");
  ASSERT_GT(barracks, 0);
  EXPECT_EQ(facility_array[barracks]->type, Facility::BARRACK);

  HeroWalk walk([this] { frame(); }, [this](SDL_Scancode code, bool down) { key_event(code, down); });
  ASSERT_TRUE(walk.walk({{7500, 14200, 0}, {8700, 13500, 0}}, 80.0f, 3000, [part] {
    return (part->flags[0] & ORDERED) != 0;
  })) << hero_at();
  ASSERT_TRUE(frames_until([part] { return (part->flags[0] & ORDERED) != 0; }, 60)) << hero_at();

  // One soldier a frame at most, the captain first.
  int32_t captain = 0;
  std::vector<int32_t> members;
  auto count = [&] {
    captain = unit_array.find_by_name("Captain Hugues");
    members.clear();
    if (!captain) return 0;
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (const Unit* u = unit_array[r]; u && r != captain && u->leader_recno == captain)
        members.push_back(r);
    return 1 + int(members.size());
  };
  const int at_order = count();
  int seen = at_order, most_in_a_frame = 0, frames_spawning = 0;
  for (int i = 0; i < 400 && seen < 7; ++i) {
    frame();
    const int now = count();
    most_in_a_frame = std::max(most_in_a_frame, now - seen);
    frames_spawning += now > seen;
    seen = now;
  }
  ASSERT_GT(captain, 0) << "the captain came out";
  EXPECT_EQ(seen, 7) << "the captain and his six soldiers; "
                     << facility_array[barracks]->as_barrack()->spawning_count() << " to come";
  EXPECT_EQ(most_in_a_frame, 1);
  EXPECT_EQ(frames_spawning, 7 - at_order) << "each on a frame of its own";
  const Facility& b = *facility_array[barracks];
  const D3DVECTOR middle = (b.box.min + b.box.max) * 0.5f;
  for (int32_t m : members) {
    const Unit& u = *unit_array[m];
    EXPECT_EQ(u.nation_recno, unit_array[captain]->nation_recno);
    EXPECT_LT(std::hypot(u.position.x - middle.x, u.position.y - middle.y), 1500.0f) << "by the barracks";
  }
  EXPECT_NE(unit_array[captain]->troop, nullptr) << "the captain leads a troop";

  // A ram from the workshop: built for its whole time, then standing beside the building.
  const int works_recno = facility_array.find_by_name("Village workshop");
  ASSERT_GT(works_recno, 0);
  Workshop* works_at = facility_array[works_recno]->as_workshop();
  const int16_t ram_type = int16_t(unit_res.find("BATTERING_RAM"));
  ASSERT_GT(ram_type, 0);
  const int32_t rams_before = [&] {
    int32_t n = 0;
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      n += unit_array[r] && unit_array[r]->unit_type == ram_type;
    return n;
  }();
  // The sample's 40 s shortened to half a second.
  works_at->product_build_ms[0] = 500;
  ASSERT_TRUE(works_at->order(ram_type, 9999, "TEST", "TEST"));
  // The game's facilities section saved and loaded: the workshop comes back with its order.
  const Workshop::Order ordered = works_at->orders[0];
  SaveWriter saved(true);
  ASSERT_EQ(saved_game::write_section(saved, SaveSection::facilities), 1);
  SaveReader loaded(saved.bytes().data(), saved.bytes().size(), true);
  ASSERT_EQ(saved_game::read_section(loaded, SaveSection::facilities), 1) << loaded.error();
  works_at = facility_array[works_recno]->as_workshop();
  ASSERT_NE(works_at, nullptr);
  Workshop& works = *works_at;
  ASSERT_EQ(works.order_count, 1);
  EXPECT_EQ(works.orders[0].unit_type, ram_type);
  EXPECT_EQ(works.orders[0].stamp, ordered.stamp);
  EXPECT_EQ(works.orders[0].troop, ordered.troop);
  EXPECT_STREQ(works.orders[0].name, "TEST");
  EXPECT_EQ(works.product_build_ms[0], 500);
  EXPECT_EQ(works.place(), place_array[place_array.find_by_name("Village")]);
  ASSERT_TRUE(frames_until([&] { return works.building >= 0; }, 10));
  const uint32_t started = works.orders[works.building].start_ms;
  ASSERT_TRUE(frames_until([&] { return works.order_count == 0; }, 300))
      << "building " << works.building << " since " << works.orders[0].start_ms << " for "
      << works.product_build_ms[0] << " at " << frame_clock.game_ms;
  int32_t rams = 0, ram = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (unit_array[r] && unit_array[r]->unit_type == ram_type) ++rams, ram = r;
  EXPECT_GE(frame_clock.game_ms - started, 500u) << "built for its whole time";
  EXPECT_EQ(rams, rams_before + 1);
  ASSERT_GT(ram, 0);
  const D3DVECTOR& at = unit_array[ram]->position;
  const BBox& box = works.box;
  EXPECT_FALSE(box.min.x <= at.x && at.x <= box.max.x && box.min.y <= at.y && at.y <= box.max.y)
      << "beside the building, not in it";
  EXPECT_LT(at.x, box.max.x + 400.0f);
  EXPECT_GT(at.x, box.min.x - 400.0f);
  EXPECT_LT(at.y, box.max.y + 400.0f);
  EXPECT_GT(at.y, box.min.y - 400.0f);
}

}  // namespace

// Set down a short way from one of the village's horses and facing it, the hero walks up to it on the
// ahead key, the interact key puts him on it, and the ahead key rides it on with him in the saddle.
TEST_F(NewGameRun, TheHeroWalksToAHorseGetsOnWithTheInteractKeyAndRidesIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  const PartHeld part_held;
  ASSERT_TRUE(frames_until([] { return !player_controller.is_change_pending(); }, 30));
  Unit* hero = player_controller.hero();
  ASSERT_NE(hero, nullptr);
  const int32_t horse_no = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("HORSE")));
  ASSERT_GT(horse_no, 0);
  Unit& horse = *unit_array[horse_no];
  ASSERT_TRUE(frames_until([&] { return horse.actor != nullptr && hero->actor != nullptr; }, 300));
  const SDL_Scancode ahead = scheme_scancode(4), interact = scheme_scancode(17);
  ASSERT_NE(ahead, SDL_SCANCODE_UNKNOWN);
  ASSERT_NE(interact, SDL_SCANCODE_UNKNOWN);

  // Set down 200 before the horse on the line from where he stood, facing it.
  const float dx = horse.position.x - hero->position.x, dy = horse.position.y - hero->position.y;
  const float length = std::hypot(dx, dy);
  ASSERT_GT(length, 0.0f);
  const D3DVECTOR start_at{horse.position.x - dx / length * 200.0f, horse.position.y - dy / length * 200.0f,
                           horse.position.z};
  hero->actor->set_position(start_at);
  hero->body_moved(start_at);
  const float bearing = std::atan2(dy, dx);
  hero->set_facing(bearing);
  hero->set_move_angle(bearing * 180.0f / float(M_PI));
  CameraView view = camera_manager.camera(0).get_target();
  view.heading = bearing;
  camera_manager.camera(0).start(view, view, 0);
  frames(5);

  // The ahead key walks him up to the horse.
  key_event(ahead, true);
  const bool near = frames_until(
      [&] {
        return std::hypot(horse.position.x - hero->position.x, horse.position.y - hero->position.y) < 65.0f;
      },
      300);
  key_event(ahead, false);
  ASSERT_TRUE(near) << "he stopped "
                    << std::hypot(horse.position.x - hero->position.x, horse.position.y - hero->position.y)
                    << " from the horse";
  ASSERT_TRUE(frames_until([&] { return hero->is_idle(); }, 100)) << hero->action;
  const PngImage beside = front();

  // The interact key: he gets on.
  key_event(interact, true);
  frame();
  key_event(interact, false);
  ASSERT_TRUE(frames_until([&] { return hero->horse_recno == horse_no; }, 10)) << hero->action;
  EXPECT_EQ(player_controller.riding, 1);
  ASSERT_TRUE(frames_until([&] { return hero->action == act::H_IDLE; }, 200)) << hero->action;

  // The ahead key rides on, the hero in the saddle.
  const D3DVECTOR from = horse.position;
  key_event(ahead, true);
  frames(90);
  const PngImage riding = front();
  key_event(ahead, false);
  EXPECT_GT(std::hypot(horse.position.x - from.x, horse.position.y - from.y), 100.0f);
  EXPECT_NEAR(std::hypot(hero->position.x - horse.position.x, hero->position.y - horse.position.y), 30.0f,
              15.0f);
  save_test_frame("new_game_ride",
                  contact_sheet({beside.pixels.data(), riding.pixels.data()}, 1024, 768, 1, 2));
}

// ---- the captive by the village --------------------------------------------------------------------

// After New Game part 1's script binds the soldier at the village's southern edge: he stands in his
// bound pose (IDLE_T) until the hero, carried before him, frees him with the interact key.
// Frames of the bound and the freed soldier are kept as PNG.
TEST_F(NewGameRun, TheCaptiveByTheVillageStandsBoundUntilTheHeroFreesHim) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  static Unit* captive;
  const int32_t recno = unit_array.find_by_name("Soldier Roul");
  ASSERT_GT(recno, 0);
  captive = unit_array[recno];
  // South of him, so that facing north the hero has him ahead.
  escort.offset = D3DVECTOR{0.0f, -70.0f, 0.0f};
  escort.beside = captive;
  ASSERT_TRUE(frames_until(
      [] { return captive->actor != nullptr && EscortedHero::hero->actor != nullptr && captive->tied != 0; },
      600))
      << "the script binds him once his scene is in";
  frames(10);
  EXPECT_NE(captive->is_prisoner(), 0);
  EXPECT_EQ(captive->action, act::IDLE_T) << "the bound pose";
  escort.beside = nullptr;
  EscortedHero::hero->set_facing(std::numbers::pi_v<float> / 2.0f);
  camera_manager.set_follow_unit(EscortedHero::hero->recno);
  frames(3);
  const PngImage bound = front();
  EXPECT_NE(captive->is_prisoner(), 0) << "nothing frees him by itself";

  // The interact key: the hero frees the prisoner ahead of him.
  const SDL_Scancode interact = scheme_scancode(17);
  ASSERT_NE(interact, SDL_SCANCODE_UNKNOWN);
  key_event(interact, true);
  frame();
  key_event(interact, false);
  EXPECT_TRUE(frames_until([] { return captive->is_prisoner() == 0; }, 10))
      << "ahead: " << EscortedHero::hero->find_prisoner_ahead(100) << " can_interact "
      << captive->can_interact << " hero action " << EscortedHero::hero->action;
  EXPECT_EQ(captive->tied, 0);
  frames(20);
  EXPECT_NE(captive->action, act::IDLE_T);
  const PngImage freed = front();
  save_test_frame("new_game_captive_freed",
                  contact_sheet({bound.pixels.data(), freed.pixels.data()}, 1024, 768, 2, 2));
  captive = nullptr;
}

// ---- the default scheme: keyboard and mouse ---------------------------------------------------------

// With a new player's options the hero is driven by the mouse and the keys of scheme 3: a motion of
// the mouse turns ZERA_OF_VOL and the camera behind him, and the ahead key runs him the distance his
// running speed gives in the game time it is held.
TEST_F(NewGameRun, WithANewPlayersOptionsTheMouseTurnsZeraOfVolAndTheAheadKeyRunsHim) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(uint32_t{config.control_scheme}, 3u) << "a new player's scheme";
  ASSERT_NO_FATAL_FAILURE(enter_play());
  const PartHeld part_held;
  ASSERT_TRUE(
      frames_until([] { return player_controller.mode == 3 && !player_controller.is_change_pending(); }, 30));

  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(zera, 0);
  ASSERT_EQ(player_controller.unit_recno, uint32_t(zera));
  Unit* hero = unit_array[zera];
  // The scheme's ahead key, as the window system names it.
  SDL_Scancode ahead = SDL_SCANCODE_UNKNOWN;
  const KeyBinding* b = remap_key_system.binding(4);
  ASSERT_NE(b, nullptr);
  for (int code = 1; code < SDL_NUM_SCANCODES && ahead == SDL_SCANCODE_UNKNOWN; ++code)
    if (input::scan_from_sdl_scancode(code) == b->key_mouse) ahead = static_cast<SDL_Scancode>(code);
  ASSERT_EQ(ahead, SDL_SCANCODE_W);
  frames(3);

  // 100 units of motion to the right at sensitivity 0: (integer)(100 x 0.18) = 18 degrees clockwise.
  const float angle_before = hero->get_move_angle();
  const float heading_before = camera_manager.camera(0).get_target().heading;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 100;
  push(e);
  frame();
  const float turned = std::remainder(angle_before - hero->get_move_angle(), 360.0f);
  EXPECT_NEAR(turned, 18.0f, 0.01f);
  EXPECT_NEAR(
      std::remainder(heading_before - camera_manager.camera(0).get_target().heading, 2.0f * float(M_PI)),
      18.0f * float(M_PI) / 180.0f, 1e-4f);

  // The ahead key held: he runs where he faces, at his type's running speed, the camera behind him.
  key_event(ahead, true);
  frames(10);
  EXPECT_EQ(hero->action, act::RUN);
  D3DVECTOR from{}, to{};
  hero->get_position(from);
  const uint32_t game_from = frame_clock.game_ms;
  const int cx = 512, cy = 384;
  for (int step = 0; step < 30; ++step) {
    frame();
    D3DVECTOR at{};
    hero->get_position(at);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(main_camera.project_point(D3DVECTOR{at.x, at.y, at.z + 50.0f}, x, y, nullptr));
    EXPECT_NEAR(x, cx, 60);
    EXPECT_NEAR(y, cy, 60);
  }
  hero->get_position(to);
  const float seconds = float(frame_clock.game_ms - game_from) / 1000.0f;
  key_event(ahead, false);
  frames(3);
  const float expected = unit_res[hero->unit_type]->move_speed[1] * seconds;
  ASSERT_GT(expected, 0.0f);
  const float ran = std::hypot(to.x - from.x, to.y - from.y);
  EXPECT_NEAR(ran, expected, expected * 0.1f);
  const float way = std::atan2(to.y - from.y, to.x - from.x) * 180.0f / float(M_PI);
  EXPECT_NEAR(std::remainder(way - hero->get_move_angle(), 360.0f), 0.0f, 5.0f);
  // The camera looks along his way.
  EXPECT_NEAR(std::remainder(camera_manager.camera(0).get_target().heading * 180.0f / float(M_PI) -
                                 hero->get_move_angle(),
                             360.0f),
              0.0f, 1.0f);
  save_test_frame("new_game_mouse_look_run", front());
}

// ---- the scripts stage scenes ----------------------------------------------------------------------

// After New Game part 1 opens on its arrival scene: through black (6, 7, 8) into the flight to the
// captain at the gate (1), steady (2), over to the heroes for their lines, which Space advances,
// up to Brul's question, whose second answer is clicked; along the road, then through black again,
// and the camera is back behind Zera. Part 2 opens with the load screen's cards and the place's
// caption. The black screen, the flight, the cards and the caption are kept as PNG.
TEST_F(NewGameRun, PartOneOpensOnItsArrivalSceneAndPartTwoOnItsCaption) {
  let_scenes_play();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
  const CutSceneInterface& c = cut_scene_interface;
  std::vector<int32_t> states;
  PngImage black, arrival, mid_flight, captain, flight;
  int steady_frames = 0, flight_frames = 0;
  std::vector<float> flight_in;
  float target_off = -1.0f, distance_off = -1.0f;
  // The lines, told apart by their voices, and the Space presses that advanced them.
  std::vector<int32_t> voices;
  int presses = 0;
  bool answered = false;
  const auto step = [&] {
    frame();
    const int32_t state = c.is_active() ? c.state : 0;
    if (states.empty() || states.back() != state) states.push_back(state);
    if (state == CutSceneInterface::BLACK_HOLD && black.pixels.empty()) black = front();
    if (state == CutSceneInterface::MOVING_IN && camera_manager.view_camera) {
      // The flight to the captain: how far the view's point still is from his.
      CameraView v;
      camera_manager.view_camera->get_view(v);
      const float dx = v.target.x - c.point.x, dy = v.target.y - c.point.y;
      flight_in.push_back(std::sqrt(dx * dx + dy * dy));
      if (flight_in.size() == 20) arrival = front();
      if (flight_in.size() == 45) mid_flight = front();
    }
    if (state == CutSceneInterface::MOVING && ++flight_frames == 40) flight = front();
    // The frame after the flight in: drawn from the view the flight reached, on the captain.
    if (state == CutSceneInterface::RUNNING && ++steady_frames == 2 && camera_manager.view_camera) {
      captain = front();
      CameraView v;
      camera_manager.view_camera->get_view(v);
      const float dx = v.target.x - c.point.x, dy = v.target.y - c.point.y, dz = v.target.z - c.point.z;
      target_off = std::sqrt(dx * dx + dy * dy + dz * dz);
      distance_off = std::fabs(v.distance - c.distance);
    }
    if (const DialogBox* box = dialog_box_manager.get_box(1); box && box->voice != 0)
      if (voices.empty() || voices.back() != box->voice) voices.push_back(box->voice);
    return state;
  };
  const auto space = [&] {
    for (bool down : {true, false}) {
      key_event(SDL_SCANCODE_SPACE, down);
      step();
    }
    ++presses;
  };
  bool over = false;
  for (int i = 0; i < 3000 && !over; ++i) {
    const int32_t state = step();
    const DialogBox* box = dialog_box_manager.get_box(1);
    if (box && box->answers.size() == 2 && box->answers[1]->complete && !answered) {
      // Brul's question: the second answer, clicked.
      const DialogBox& answer = *box->answers[1];
      ASSERT_NO_FATAL_FAILURE(
          click_at(dialog_box_manager.left + answer.left + 10, dialog_box_manager.top + answer.top + 6));
      answered = true;
    } else if (c.is_active() && box && box->voice != 0 && box->answers.empty() && i % 4 == 0) {
      space();
    }
    over = states.size() > 1 && state == 0 && game.get_flag_bit(0, 1) == 1;
  }
  ASSERT_TRUE(over) << "the arrival scene did not end; statuses seen: " << ::testing::PrintToString(states);
  EXPECT_TRUE(answered) << "the question came";
  EXPECT_EQ(voices.size(), 4u) << "the captain's, Zera's and Brul's lines and Brul's question";
  EXPECT_GE(presses, 3) << "Space advanced the lines";
  Script* script = game.scenario.current_part()->script;
  ASSERT_NE(script, nullptr);
  const VariableDecl* way = script->find_variable("way");
  ASSERT_NE(way, nullptr);
  EXPECT_EQ(way->value.integer, 2) << "the village";
  EXPECT_EQ(dialog_box_manager.count(), 0);
  std::vector<int32_t> seen = states;
  if (!seen.empty() && seen.front() == 0) seen.erase(seen.begin());
  ASSERT_GE(seen.size(), 10u) << ::testing::PrintToString(states);
  // Through black (6, 7, 8) into the flight (1), steady on the captain (2) while he calls out, then
  // over to the heroes (3) and steady again while they answer.
  EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + 7),
            (std::vector<int32_t>{6, 7, 8, 1, 2, 3, 2}));
  // The end passes through black (8, 7, 6) and the scene is over.
  const int32_t through_black[] = {8, 7, 6};
  const auto black_end =
      std::search(seen.begin() + 7, seen.end(), std::begin(through_black), std::end(through_black));
  EXPECT_NE(black_end, seen.end()) << "the end through black";
  EXPECT_EQ(seen.back(), 0);
  // The flight in comes after the black and is seen: frames on end, each nearer the captain.
  ASSERT_GE(flight_in.size(), 20u) << "the flight to the captain after the black";
  EXPECT_LT(flight_in.back(), flight_in.front() * 0.5f) << "the flight heads for the captain";
  EXPECT_LT(flight_in[flight_in.size() / 2], flight_in.front()) << "moving by its middle";
  EXPECT_GE(target_off, 0.0f);
  EXPECT_LT(target_off, 200.0f);
  EXPECT_LT(distance_off, 200.0f);
  ASSERT_FALSE(black.pixels.empty());
  ASSERT_FALSE(arrival.pixels.empty());
  // Ground, not haze and sky: the lower half of the flight's frame is mostly dark grass and road.
  const auto ground = [](const PngImage& image, int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = 0; x < 1024; ++x) {
        const uint32_t p = image.at(x, y);
        n += std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}) < 170;
      }
    return n;
  };
  EXPECT_GT(lit(arrival, 0, 100, 1023, 667), 1024 * 300) << "the valley under the flight to the captain";
  EXPECT_GT(ground(arrival, 384, 667), 1024 * 150) << "the flight looks at the valley, not the sky";
  ASSERT_FALSE(mid_flight.pixels.empty());
  EXPECT_GT(ground(mid_flight, 384, 667), 1024 * 100) << "still over the valley half way";
  ASSERT_FALSE(captain.pixels.empty());
  ASSERT_FALSE(flight.pixels.empty());
  EXPECT_EQ(lit(black, 0, 0, 1023, 767), 0) << "the black hold";
  EXPECT_GT(lit(captain, 0, 100, 1023, 667), 1024 * 300) << "the valley round the captain";
  EXPECT_GT(lit(flight, 0, 100, 1023, 667), 1024 * 300) << "the valley under the flight to the heroes";
  // Back behind the hero.
  frames(5);
  const Unit* zera = unit_array[int32_t(player_controller.unit_recno)];
  ASSERT_NE(zera, nullptr);
  EXPECT_EQ(camera_manager.mode(), 0);
  const float turn =
      std::remainder(camera_manager.camera(0).get_target().heading - zera->get_facing(), 2.0f * 3.14159265f);
  EXPECT_LT(std::fabs(turn), 0.2f) << "the camera turned behind the hero";
  EXPECT_EQ(game.end_condition_count, 2) << "the objectives, set once";

  // Part 2: the load screen, its cards between the parts, then the caption fades in and out. The
  // part's script steps behind its own load screen too: the cards come once in play, not in it.
  game.scenario.requested = 2;
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 30));
  ASSERT_NO_FATAL_FAILURE(pass_load_screen_opening());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 800)) << battle.error;
  EXPECT_EQ(title_screen.shown, 0) << "no caption before the cards";
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 30))
      << "the cards come back in play";
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::interlude);
  EXPECT_EQ(scenario_load_interface.part_picture, 2);
  // The cards hold without the bar, then lead back into play at full speed.
  ASSERT_TRUE(frames_until([] { return scenario_load_interface.phase == LoadScreenPhase::bar_in; }, 400));
  frames(3);
  EXPECT_EQ(sys.current_state, AppState::scenario_loading);
  // The cards: the scenario's picture between black bands, its title and name over them.
  const PngImage cards = front();
  EXPECT_EQ(title_screen.shown, 0) << "the caption comes after the cards";
  EXPECT_GT(lit(cards, 0, 200, 1023, 575), 1024 * 300) << "the scenario's picture";
  EXPECT_GT(lit(cards, 0, 0, 1023, 190), 500) << "the title over the picture";
  EXPECT_EQ(lit(cards, 0, 590, 1023, 767), 0) << "no bar";
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 400)) << battle.error;
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::start_part);
  EXPECT_EQ(sys.game_speed, 1.0f);
  ASSERT_TRUE(frames_until([] { return title_screen.shown != 0; }, 100));
  EXPECT_STREQ(title_screen.text, "The Keep's Gate");
  ASSERT_TRUE(frames_until([] { return title_screen.alphas(frame_clock.game_ms).text == 255; }, 200));
  const PngImage caption = front();
  save_test_frame(
      "new_game_arrival_and_caption",
      contact_sheet({black.pixels.data(), arrival.pixels.data(), mid_flight.pixels.data(),
                     captain.pixels.data(), flight.pixels.data(), cards.pixels.data(), caption.pixels.data()},
                    1024, 768, 2, 2));
  EXPECT_GT(lit(caption, 200, 300, 823, 467), 500) << "the caption over the picture";
  ASSERT_TRUE(frames_until([] { return title_screen.is_done() != 0; }, 300));
  EXPECT_EQ(game.end_condition_count, 2);
}

// Escape skips the arrival scene once the camera rests on the captain: the scene ends through black,
// the conversation and the road are left out, no answer is taken, and play goes on behind Zera
// with the part's objectives.
TEST_F(NewGameRun, EscapeSkipsPartOnesArrivalSceneThroughBlackIntoPlay) {
  let_scenes_play();
  PartHeld held;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  const CutSceneInterface& c = cut_scene_interface;
  ASSERT_TRUE(frames_until([&] { return c.is_active() && c.state == CutSceneInterface::RUNNING; }, 900));
  ASSERT_TRUE(frames_until([] { return dialog_box_manager.get_box(1) != nullptr; }, 30))
      << "the captain's line";
  escape();
  std::vector<int32_t> states;
  const bool over = frames_until(
      [&] {
        const int32_t state = c.is_active() ? c.state : 0;
        if (states.empty() || states.back() != state) states.push_back(state);
        return state == 0 && game.end_condition_count == 2;
      },
      600);
  ASSERT_TRUE(over) << "statuses after Escape: " << ::testing::PrintToString(states);
  const int32_t through_black[] = {8, 7, 6};
  EXPECT_NE(std::search(states.begin(), states.end(), std::begin(through_black), std::end(through_black)),
            states.end())
      << ::testing::PrintToString(states);
  EXPECT_EQ(states.back(), 0);
  EXPECT_EQ(dialog_box_manager.count(), 0);
  const VariableDecl* way = game.scenario.current_part()->script->find_variable("way");
  ASSERT_NE(way, nullptr);
  EXPECT_EQ(way->value.integer, 0) << "no answer taken";
  frames(5);
  EXPECT_EQ(sys.current_state, AppState::playing);
  EXPECT_EQ(camera_manager.mode(), 0);
  const Unit* zera = unit_array[int32_t(player_controller.unit_recno)];
  ASSERT_NE(zera, nullptr);
  const float turn =
      std::remainder(camera_manager.camera(0).get_target().heading - zera->get_facing(), 2.0f * 3.14159265f);
  EXPECT_LT(std::fabs(turn), 0.2f) << "the camera turned behind the hero";
}

// A run that closes in play with the moon in the sky: the world's arrays and its area go before the
// engine frees the sprites and textures they hold (the light system's moon, the glows), without a
// sanitizer's report up to the test program's end. In a child process of its own.
TEST(EndInPlay, TheWorldGoesBeforeTheServicesItReaches) {
  const CommandResult r = run_command(
      "exec env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
      "/proc/" +
      std::to_string(getpid()) +
      "/exe --gtest_also_run_disabled_tests --gtest_filter=DISABLED_EndInPlayChild.*");
  ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  EXPECT_NE(r.out.find("in play with the moon up"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

class DISABLED_EndInPlayChild : public NewGameRun {};

TEST_F(DISABLED_EndInPlayChild, ExitsInPlay) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  frames(5);
  // Midnight: the moon stands in the sky.
  light_system.apply_time(DayClock{0.0f, 0.0f, 1440.0f});
  light_system.place_moon(main_camera);
  frames(2);
  ASSERT_NE(light_system.moon, nullptr);
  std::printf("in play with the moon up\n");
  std::fflush(stdout);
  // The program closes in play (as when its window is closed), before the fixture's own unload.
  sys.close();
}

namespace {

// F6 quick-saves at once into "SAVE\Mission-QuickSave.SAV", which the save menu then lists under its
// title; a quick save that cannot be put in place (its temporary name taken by a folder, which
// stops the superuser too) shows no bar, says so, and the quick save before it stays.
TEST_F(NewGameRun, F6QuickSavesTheGameTheSaveMenuListsItAndAFailedOneKeepsTheLast) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(enter_play());
  ASSERT_TRUE(frames_until([] { return !player_controller.input_blocked(); }, 600));
  const std::filesystem::path file = dir.path() / "SAVE" / "Mission-QuickSave.SAV";
  ASSERT_FALSE(std::filesystem::exists(file));
  quick_save_interface.free();
  key(SDL_SCANCODE_F6);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(quick_save_interface.saved_bar_count, 1);
  const std::string before = read_file(file);

  const std::filesystem::path temp = dir.path() / "SAVE" / "Mission-QuickSave.SAV.tmp";
  std::filesystem::create_directory(temp);
  const int32_t messages = short_message_interface.added;
  testing::internal::CaptureStderr();
  key(SDL_SCANCODE_F6);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(quick_save_interface.saved_bar_count, 1) << "no bar";
  EXPECT_EQ(short_message_interface.added, messages + 1);
  EXPECT_EQ(short_message_interface.newest, "The quick save failed; the previous one is kept.");
  EXPECT_NE(err.find("Mission-QuickSave.SAV"), std::string::npos) << err;
  EXPECT_EQ(read_file(file), before);
  std::filesystem::remove(temp);

  key(SDL_SCANCODE_F5);
  ASSERT_TRUE(
      frames_until([] { return save_menu_interface.is_active() && save_menu_interface.slide == 1; }, 300));
  frames(15);
  ASSERT_NE(save_menu_interface.game_of_slot(0), nullptr);
  EXPECT_STREQ(save_menu_interface.game_of_slot(0)->path, "SAVE\\Mission-QuickSave.SAV");
  EXPECT_STREQ(save_menu_interface.slots[0].caption, "Quick Save");
}

}  // namespace
