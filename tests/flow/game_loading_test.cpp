// The game object: the ordered loading of every table and screen on the sample data, each loaded
// object freed again and the allocator back where it started, the world arrays with their scenario
// exceptions, the item lists and the saved-game record.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/char_move_settings.h"
#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/level_res.h"
#include "data/model_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "data/s_date_res.h"
#include "data/sell_item_res.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "game/game_settings.h"
#include "game/remap_key_system.h"
#include "gui/interface_res.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "physics/physis_sys.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/anim_res.h"

namespace {

std::vector<std::string> calls;

void record(const char* call) {
  calls.push_back(call);
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::vector<std::string> progress_texts(const std::vector<std::string>& trace) {
  std::vector<std::string> texts;
  for (const std::string& c : trace)
    if (starts_with(c, "Loading ") || starts_with(c, "Updating ")) texts.push_back(c);
  return texts;
}

// The interface tables as the start-up opens them on a 1024-pixel screen: each table's object and
// table name, "INTRO" a second time after "LETTER".
const char* const interface_opens[][2] = {
    {"lens_flare_res", "LFLARE"},
    {"popup_win_res", "POPUPWIN"},
    {"main_game_interface_res", "MAINGAME"},
    {"main_game_exp_interface_res", "MGEXP"},
    {"main_game_hurt_interface_res", "HURT"},
    {"main_game_tui_interface_res", "TUI"},
    {"main_menu_interface_res", "MENU1024"},
    {"main_menu_b_res", "MENU_B"},
    {"option_menu_interface_res", "OPTMENU"},
    {"objective_menu_res", "OBJMENU"},
    {"option_menu_front_panel_res", "OPTMENUF"},
    {"option_menu_back_panel_res", "OPTMENUB"},
    {"ingame_menu_res", "IGAMEMNU"},
    {"scenario_load_bg_res", "LD1024BG"},
    {"scenario_load_cp_res", "LD1024CP"},
    {"scenario_load_bg1_res", "SL_BG1"},
    {"scenario_load_bg2_res", "SL_BG2"},
    {"scenario_load_com_res", "SL_COM"},
    {"scenario_load_m1_res", "M1"},
    {"scenario_load_m2_res", "M2"},
    {"scenario_load_m3_res", "M3"},
    {"scenario_load_m4_res", "M4"},
    {"scenario_load_m5_res", "M5"},
    {"scenario_load_m6_res", "M6"},
    {"scenario_load_m7_res", "M7"},
    {"scenario_load_m8_res", "M8"},
    {"vict_interface_res", "VICT"},
    {"intro_interface_res", "INTRO"},
    {"critical_interface_res", "CRITICAL"},
    {"critical_fatal_interface_res", "CRITI_F"},
    {"critical_kill_interface_res", "CRITI_K"},
    {"inventory_interface_res", "INVENT"},
    {"unit_attribute_interface_res", "IUNITATT"},
    {"attack_combo_interface_res", "IATTCOMB"},
    {"military_balance_interface_res", "MILIBAL"},
    {"message_interface_res", "MESSAGE"},
    {"message_log_interface_res", "MSGLOG"},
    {"mini_map_icon_res", "MAPICON"},
    {"rts_cursor_res", "RTSICON"},
    {"buy_interface_res", "BUY"},
    {"kill_interface_res", "KILL"},
    {"quick_save_interface_res", "QSAVE"},
    {"quit_interface_res", "QUIT"},
    {"ending_interface_res", "ENDING"},
    {"letter_interface_res", "LETTER"},
    {"intro_interface_res", "INTRO"},
    {"victory_interface_res", "VICTORY"},
    {"victory2_interface_res", "VICTORY2"},
    {"victory3_interface_res", "VICTORY3"},
    {"victory_element_interface_res", "VICTORYE"},
    {"generic_message_interface_res", "GMSG"},
    {"barrack_interface_res", "BARRACK"},
    {"common_element_interface_res", "COMMELE"},
    {"common_element_2_interface_res", "COMMELE2"},
    {"name_bar_interface_res", "NAME_BAR"},
    {"save_menu_interface_res", "SAVEMENU"},
    {"game_over_interface_res", "GAMEOVER"},
    {"minimap_military_possession_res", "MINI_MP"},
    {"help_box_res", "HELPBOX"},
    {"in_game_menu_background_res", "INGAME_B"},
    {"armory_interface_res", "ARMORY"},
    {"mission_debrief_interface_res", "DEBRIEF"},
    {"generic_popup_interface_res", "GPOPUP"},
    {"strategic_command_res", "STRATEGY"},
    {"credits_interface_res", "CREDITS"},
};

// The trace of the interface loading: "Loading " + the object before each table name, but one text
// for both main-menu tables.
std::vector<std::string> interface_trace() {
  std::vector<std::string> trace;
  for (const auto& open : interface_opens) {
    if (std::strcmp(open[0], "main_menu_b_res") != 0) trace.push_back(std::string("Loading ") + open[0]);
    trace.push_back(open[1]);
  }
  return trace;
}

class GameLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    set_display_mode(0);
    captured_boxes().clear();
    // The count covers the game set too: its cached table image lives until it is freed.
    mem_start_ = mem.count;
    game_set.init();
    game_set.select(game_set.find("STD"));
    calls.clear();
    game.trace = record;
  }
  void TearDown() override {
    game.unload_world_arrays(0);
    game.free_resources();
    game.deinit();
    game.trace = nullptr;
    game.scenario.number = 0;
    game_set.free();
    EXPECT_EQ(mem.count, mem_start_);
    cwd_.reset();
    os::Path::forget_listings();
  }

  std::unique_ptr<ScopedCwd> cwd_;
  int32_t mem_start_ = 0;
};

TEST_F(GameLoading, TablesAndScreensLoadInTheirOrderAndAreAllFreed) {
  game.init();
  game.load_resources();
  const size_t loaded_at = calls.size();
  game.load_world_arrays();
  game.unload_world_arrays(0);
  game.free_resources();
  game.deinit();
  EXPECT_TRUE(captured_boxes().empty());

  // The interface tables first, one text each (one for both main-menu tables), then the resource
  // tables in the start-up order, then every screen.
  const std::vector<std::string> loading = progress_texts({calls.begin(), calls.begin() + loaded_at});
  const std::vector<std::string> interface_texts = progress_texts(interface_trace());
  ASSERT_EQ(interface_texts.size(), 64u);
  ASSERT_EQ(loading.size(), interface_texts.size() + 26 + 39);
  EXPECT_EQ(std::vector<std::string>(loading.begin(), loading.begin() + 64), interface_texts);
  const char* tables[] = {"game_play_res",   "music_res",
                          "sound_res",       "sound_man",
                          "bone_name_res",   "particle_emitter_res",
                          "model_res",       "animation_script_res",
                          "animation_res",   "s_date_res",
                          "physis_sys",      "race_res",
                          "nation_res",      "item_res",
                          "drop_item_res",   "sell_item_res",
                          "grass_res",       "level_res",
                          "upgrade_res",     "unit_script_res",
                          "unit_res",        nullptr,
                          "recruit_res",     "texture_effect_res",
                          "game_file_array", "profile_array"};
  size_t at = interface_texts.size();
  for (const char* t : tables)
    EXPECT_EQ(loading[at++], t ? std::string("Loading ") + t : "Updating item_res");
  EXPECT_EQ(loading[at], "Loading main_game_interface");
  EXPECT_EQ(loading.back(), "Loading credits_interface");

  // Each operation follows its text; the settings are read right after their file.
  auto index = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
  EXPECT_EQ(index("GamePlayRes::init"), index("Loading game_play_res") + 1);
  EXPECT_EQ(index("Game::read_gameplay_settings"), index("GamePlayRes::init") + 1);
  EXPECT_LT(index("read_game_settings"), index("CharMoveSettings::load"));
  EXPECT_EQ(index("ItemRes::update"), index("Updating item_res") + 1);
  EXPECT_EQ(index("RemapKeySystem::init"), index("Loading remap_key_system") + 1);
  EXPECT_LT(index("UnitRes::init"), index("ItemRes::update"));

  // Everything started is ended later: init, build, create and load each have their free.
  const std::map<std::string, std::vector<std::string>> ends = {{"init", {"deinit", "free", "clear"}},
                                                                {"build", {"free"}},
                                                                {"create", {"destroy"}},
                                                                {"load", {"free"}}};
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& c = calls[i];
    const size_t colons = c.find("::");
    if (colons == std::string::npos || c == "CharMoveSettings::load" || starts_with(c, "Game::")) continue;
    const auto kind = ends.find(c.substr(colons + 2));
    if (kind == ends.end()) continue;
    bool found = false;
    for (const std::string& end : kind->second)
      found =
          found || std::find(calls.begin() + i, calls.end(), c.substr(0, colons + 2) + end) != calls.end();
    EXPECT_TRUE(found) << c << " is never ended";
  }
  // Each interface table is opened and closed once, and the texts free before the settings.
  for (const InterfaceTable& t : interface_tables) EXPECT_FALSE(t.res->is_open()) << t.object_name;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "MENU1024"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "LD1024BG"), 2);
  EXPECT_LT(index("CreditsInterface::free"), index("MusicRes::deinit"));
  EXPECT_LT(index("GAMEOVER") + 0, index("CommandPrompt::free"));
  EXPECT_LT(index("CommandPrompt::free"), index("RemapKeySystem::deinit"));
  EXPECT_EQ(game.resources_loaded, 0);
  EXPECT_EQ(remap_key_system.bindings, nullptr);
  EXPECT_EQ(bone_name_res.loaded, 0);
}

TEST_F(GameLoading, TheLoadedTablesHoldTheSampleData) {
  game.load_resources();
  EXPECT_EQ(game.settings_read, 1);
  EXPECT_EQ(remap_key_system.action_count, 55u);
  EXPECT_EQ(bone_name_res.find("BIP01 HEAD"), 1u);
  EXPECT_FLOAT_EQ(physis_sys.gravity_scale, 3.0f);
  EXPECT_GT(battle_music_radius, 0);
  EXPECT_GT(CharMoveSettings::jump_max_ms, 0);
  EXPECT_STREQ(main_menu_interface_res.table, "MENU1024");
  EXPECT_STREQ(game_set.sets[game_set.current - 1].name, "STD");
  // The game-data tables: the nations the valley names, twenty levels, the lists of the shops and
  // treasures.
  EXPECT_GT(nation_res.find("FRENCH"), 0);
  EXPECT_GT(nation_res.find("ENGLISH"), 0);
  EXPECT_GT(race_res.count(), 0);
  EXPECT_GT(s_date_res.count(), 0);
  EXPECT_NE(level_res.find(20), nullptr);
  EXPECT_GT(drop_item_res.find("unique_random_list"), 0);
  EXPECT_GT(sell_item_res.find("VILLAGE_WEAPONS"), 0);
  // The sample items carry the class and type rows that fit them: the gold bag is of the class the
  // heroes take as gold, the armours are body armour, not rings.
  const struct {
    const char* item;
    const char* class_code;
    const char* type_name;
  } kinds[] = {{"K4_LGOLDBAG", "GOLD", "Gold"},
               {"ZERA_ARMOR_LV1", "ARMOUR", "Body armour"},
               {"BRUL_ARMOR_LV3", "ARMOUR", "Body armour"},
               {"MIRVALD_ARMOR_LV2", "ARMOUR", "Body armour"},
               {"CHEST", "CONTAINR", "Chest"},
               {"KEG", "KEG", "Keg"},
               {"CRATE", "CONTAINR", "Crate"},
               {"CAPTAIN_RING", "ACCESS", "Ring"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.item);
    const ItemInfo* type = item_res.get(item_res.find(k.item));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->class_code, item_res.find_class(k.class_code));
    EXPECT_EQ(type->type_code, item_res.find_type(k.type_name));
  }
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(GameLoading, ASecondLoadDoesNothing) {
  game.load_resources();
  game.load_world_arrays();
  const size_t n = calls.size();
  game.load_resources();
  game.load_interface_resources();
  game.load_world_arrays();
  EXPECT_EQ(calls.size(), n);
}

// Every model that the sample's item and unit types register in their folders loads, with its
// group or its animation entry, through the real connections; and the sample chest's lid plays its
// own animation.
TEST_F(GameLoading, EveryModelTheSampleTypesRegisterLoads) {
  wire_services();
  game.load_resources();
  std::vector<std::string> loaded;
  // Every part of every item type (which registers the part's model).
  for (int32_t id = 1; id <= item_res.count(); ++id) {
    ItemInfo& type = *item_res.get(id);
    for (int slot = 0; slot <= type.part_count; ++slot) {
      SCOPED_TRACE(std::string(type.name) + " part " + std::to_string(slot));
      ASSERT_NO_THROW(type.add_ref(slot));
      const ModelRecord& r = *model_res[type.model_id(slot)];
      ASSERT_NE(r.model, nullptr);
      EXPECT_EQ(r.model->loaded, 1);
      EXPECT_EQ(type.release(slot), 0);
    }
  }
  // Every model registered in a folder, the unit types' with their groups.
  for (int32_t n = 1; n <= model_res.count(); ++n) {
    const ModelRecord& r = *model_res[n];
    if (!r.dir[0]) continue;  // a "MODEL" row
    SCOPED_TRACE(r.full_name);
    ASSERT_NO_THROW(model_res.acquire(n));
    ASSERT_NE(r.model, nullptr);
    EXPECT_EQ(r.model->loaded, 1);
    EXPECT_NE(r.model->model, nullptr);
    EXPECT_EQ(model_res.release(n), 0);
    loaded.push_back(r.full_name);
  }
  for (const char* path : {"UNIT\\FIGURE", "UNIT\\KNIGHT", "UNIT\\HORSE", "UNIT\\RAM", "ITEM\\BOX",
                           "ITEM\\CHEST", "ITEM\\Object\\Models_Items\\Flags\\EnglishFlag\\BOX"})
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), path), loaded.end()) << path;

  ItemInfo& chest = *item_res.get(item_res.find("CHEST"));
  ASSERT_EQ(chest.part_count, 2);
  EXPECT_EQ(chest.add_ref(1), 1);
  EXPECT_EQ(chest.add_ref(2), 1);
  const int32_t entry = chest.part_animation_ids[1];
  ASSERT_NE(entry, 0);
  EXPECT_EQ(chest.part_animation_ids[2], entry);
  EXPECT_EQ(entry, animation_res.find("ITEM\\ANIM\\", "CHEST"));
  const AnimDef* lid = animation_res[entry]->definition.get();
  ASSERT_NE(lid, nullptr);
  EXPECT_GT(lid->find_action("OPEN"), 0);
  EXPECT_GT(lid->find_action("CLOSE"), 0);
  const ModelRecord& model = *model_res[chest.model_id(1)];
  ASSERT_NE(model.model, nullptr);
  EXPECT_EQ(model.model->skeleton_animation, lid);
  EXPECT_EQ(chest.release(1), 0);
  EXPECT_EQ(chest.release(2), 0);
  EXPECT_EQ(model.model, nullptr);
  EXPECT_EQ(animation_res[entry]->ref_count, 0);
  EXPECT_EQ(animation_res[entry]->definition, nullptr);
  EXPECT_TRUE(captured_boxes().empty());
  use_test_imports();
}

// Fault: "INTRO" was opened once, and the order was checked on a copy of the table list. The real
// loading, traced: every table in its place, each after its text, the other set open again after.
TEST_F(GameLoading, InterfaceTablesOpenInTheStartUpOrder) {
  const int std_set = game_set.current;
  game.load_interface_resources();
  EXPECT_EQ(calls, interface_trace());
  EXPECT_EQ(game.interface_loaded, 1);
  EXPECT_EQ(game_set.current, std_set);
  EXPECT_EQ(game_set.set_open, 1);
  EXPECT_STREQ(intro_interface_res.table, "INTRO");
  EXPECT_GT(intro_interface_res.count, 0) << "the second open reloads the table";
  for (const InterfaceTable& t : interface_tables) EXPECT_TRUE(t.res->is_open()) << t.object_name;
  EXPECT_TRUE(captured_boxes().empty());
  game.resources_loaded = 1;  // so that the free closes the tables
}

// Fault: without the interface set the loading went on, the main menu warned about its pictures and
// the window stayed black. The loading ends the program naming the set's file and the data folder.
TEST(GameLoadingWithoutInterfaceSet, IsFatalNamingTheFileAndTheDataFolder) {
  const int32_t mem_start = mem.count;
  TempDir dir;
  std::filesystem::create_directories(dir / "RESOURCE");
  std::filesystem::copy_file(sample_data_dir() / "RESOURCE" / "STD.SET", dir / "RESOURCE" / "STD.SET");
  {
    ScopedCwd cwd(dir.path());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    ASSERT_EQ(game_set.find("INTERFAC"), 0);
    EXPECT_FATAL(game.load_interface_resources(), "RESOURCE\\INTERFAC.SET not found in the data folder " +
                                                      std::filesystem::current_path().string());
    EXPECT_EQ(game.interface_loaded, 0);
    game_set.free();
  }
  os::Path::forget_listings();
  EXPECT_EQ(mem.count, mem_start);
}

TEST_F(GameLoading, ANarrowScreenTakesTheNarrowLoadTables) {
  const int32_t width = display_mode.width;
  display_mode.width = 800;
  game.load_interface_resources();
  display_mode.width = width;
  EXPECT_STREQ(scenario_load_bg_res.table, "LD800BG");
  EXPECT_STREQ(scenario_load_cp_res.table, "LD800CP");
  game.resources_loaded = 1;  // so that the free closes the tables
}

TEST_F(GameLoading, TheTrainingScenarioKeepsItsArrays) {
  game.scenario.number = Game::SCENARIO_TRAINING;
  game.end_state = 2;
  game.victory_time = 77;
  game.end_condition_count = 3;
  game.load_world_arrays();
  EXPECT_EQ(game.end_state, 0);
  EXPECT_EQ(game.victory_time, 0u);
  EXPECT_EQ(game.end_condition_count, 3);
  EXPECT_TRUE(progress_texts(calls).empty());
  game.end_condition_count = 0;
}

TEST_F(GameLoading, ScenarioFiveCarriesItsWorldOverWhenAsked) {
  game.scenario.number = Game::SCENARIO_KEEPS_WORLD;
  game.load_world_arrays();
  calls.clear();
  game.unload_world_arrays(1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "UnitArray::clear"), 0);
  EXPECT_EQ(game.world_loaded, 0);
  EXPECT_EQ(game.scenario.number, 0);

  game.load_world_arrays();
  calls.clear();
  game.unload_world_arrays(0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "UnitArray::clear"), 1);
}

TEST(GameItems, UniqueItemsOnceKnownItemsAlways) {
  const int32_t start = mem.count;
  Game g;
  g.init();
  EXPECT_EQ(g.add_unique_item_given(7), 1);
  EXPECT_EQ(g.add_unique_item_given(9), 2);
  EXPECT_EQ(g.add_unique_item_given(7), 1);
  EXPECT_EQ(g.unique_count, 2);
  EXPECT_TRUE(g.is_unique_item_given(9));
  EXPECT_FALSE(g.is_unique_item_given(8));
  for (int i = 0; i < 12; ++i) g.add_known_item(5);
  EXPECT_EQ(g.known_count, 12);
  EXPECT_EQ(g.known_capacity, 20);
  EXPECT_TRUE(g.is_known_item(5));
  g.deinit();
  EXPECT_EQ(g.known_count, 0);
  EXPECT_EQ(g.unique_capacity, 0);
  EXPECT_EQ(mem.count, start);
}

TEST(GameRecordLayout, FieldsSitAtTheirOffsets) {
  Game g;
  g.initialised = 1;
  g.bit_flag_backup[1] = 0x11223344;
  g.scenario.number = 3;
  g.challenge_restart[3][4] = 0xA1B2C3D4;
  g.challenge_duration = 5000;
  g.end_state = 2;
  g.end_condition_count = 2;
  g.end_conditions[1].type = 3;
  g.end_conditions[1].gold_award = 250;
  g.stop_unit_processing = 1;
  g.add_unique_item_given(4);
  g.gold = 1234;
  g.victory_delay = 10;
  g.victory_time = 20;
  g.total_play_time = 30;
  g.cut_scene = 1;
  std::vector<uint8_t> out;
  g.write_record(out);
  ASSERT_EQ(out.size(), 1861u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(bytes::get_u32(&out[11]), 0x11223344u);
  EXPECT_EQ(bytes::get_u32(&out[23]), 3u);
  EXPECT_EQ(bytes::get_u32(&out[692 + 4 * 19]), 0xA1B2C3D4u);
  EXPECT_EQ(bytes::get_u32(&out[772]), 5000u);
  EXPECT_EQ(out[776], 2);
  EXPECT_EQ(bytes::get_u16(&out[777]), 2);
  EXPECT_EQ(out[779 + 26], 3);
  EXPECT_EQ(bytes::get_u32(&out[779 + 26 + 17]), 250u);
  EXPECT_EQ(bytes::get_u16(&out[779 + 15]), 1);  // a slot is enabled from the start
  EXPECT_EQ(out[1819], 1);
  EXPECT_EQ(bytes::get_u32(&out[1820]), 1u);  // the list's pointer slot says "present"
  EXPECT_EQ(bytes::get_u32(&out[1824]), 1u);
  EXPECT_EQ(bytes::get_u32(&out[1844]), 1234u);
  EXPECT_EQ(bytes::get_u32(&out[1856]), 30u);
  EXPECT_EQ(out[1860], 1);

  Game back;
  ASSERT_TRUE(back.read_record(out.data(), out.size()));
  EXPECT_EQ(back.initialised, 0);  // run-time state stays this run's
  EXPECT_EQ(back.unique_items, nullptr);
  EXPECT_EQ(back.scenario.number, 3);
  EXPECT_EQ(back.challenge_restart[3][4], 0xA1B2C3D4u);
  EXPECT_EQ(back.end_conditions[1].gold_award, 250);
  EXPECT_EQ(back.gold, 1234);
  EXPECT_EQ(back.total_play_time, 30u);
  EXPECT_EQ(back.cut_scene, 1);
  EXPECT_FALSE(back.read_record(out.data(), 1860));
  g.deinit();
}

}  // namespace
