// The game object's run, its ordered loading of every resource table and screen, the freeing in
// reverse, and the per-scenario world arrays. The order carries dependencies: the gameplay settings
// come first because later loaders read them, units come after items (and item types are then
// updated from the unit types), and the screens come after every table they show.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "ai/unit_script_res.h"
#include "control/char_move_settings.h"
#include "control/critical_attack_display.h"
#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "data/drop_item_res.h"
#include "data/grass_res.h"
#include "data/item_res.h"
#include "data/level_res.h"
#include "data/model_res.h"
#include "data/music_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "data/recruit_res.h"
#include "data/s_date_res.h"
#include "data/sell_item_res.h"
#include "data/texture_effect_res.h"
#include "engine3d/texture_array.h"
#include "flow/game.h"
#include "flow/projectile_services.h"
#include "flow/sys.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "game/command_prompt.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "game/game_date.h"
#include "game/game_file_array.h"
#include "game/game_play_res.h"
#include "game/game_settings.h"
#include "game/place_array.h"
#include "game/profile_array.h"
#include "game/remap_key_system.h"
#include "game/territory_array.h"
#include "game/trigger_system.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/popup_window.h"
#include "items/facility_array.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/throw_item_array.h"
#include "items/throw_parameters.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "media/video_reader.h"
#include "models/bone_name_table.h"
#include "nations/nation_array.h"
#include "nations/news_array.h"
#include "nations/talk_res.h"
#include "physics/physis_sys.h"
#include "screens/armory_interface.h"
#include "screens/attack_combo_interface.h"
#include "screens/barrack_interface.h"
#include "screens/buy_interface.h"
#include "screens/credits_interface.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/generic_message_interface.h"
#include "screens/generic_popup_interface.h"
#include "screens/help_box.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/intro_interface.h"
#include "screens/inventory_interface.h"
#include "screens/kill_interface.h"
#include "screens/letter_interface.h"
#include "screens/main_game_interface.h"
#include "screens/main_menu_interface.h"
#include "screens/message_array_interface.h"
#include "screens/message_log_interface.h"
#include "screens/military_balance_interface.h"
#include "screens/objective_menu_interface.h"
#include "screens/option_menu_interface.h"
#include "screens/quick_save_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_end_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/scenario_start_interface.h"
#include "screens/short_message_interface.h"
#include "screens/unit_attribute_interface.h"
#include "screens/upgrade_interface.h"
#include "screens/vict_interface.h"
#include "screens/victory_interface.h"
#include "screens/workshop_interface.h"
#include "script/dialog_box_manager.h"
#include "script/script_cache.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/upgrade_res.h"
#include "world/cloud_layer.h"
#include "world/dynamic_grass.h"
#include "world/glowing_light_array.h"
#include "world/modify_light_array.h"
#include "world/particle_emitter_res.h"
#include "world/water_array.h"
#include "world/water_wave_array.h"
#include "world/weather_settings.h"
#include "world/weather_system.h"
#include "world/world_array.h"

// Runs one operation of the loading or freeing, named for the trace.
#define GAME_CALL(name, operation) \
  do {                             \
    call(name);                    \
    operation;                     \
  } while (0)

namespace {

// The popup window's size.
constexpr int POPUP_WIDTH = 311;
// Used with POPUP_WIDTH in load_resources, both as the window's size and to centre it on the
// display.
constexpr int POPUP_HEIGHT = 150;
}  // namespace

// Runs the whole life of the program: sys.run returns when the application loop ends, and the
// lines after it undo the ones before in reverse order. The resources are loaded before the world
// arrays and freed after them. A step added to one half belongs in the mirrored place of the
// other.
void Game::run() {
  init();
  load_resources();
  load_world_arrays();
  start_calendar();
  // A start state other than the intro is set before the loop begins, and sys.run is told so
  // through its argument. With the default start_state, no state is set here.
  const bool skip_intro = start_state != AppState::intro;
  if (skip_intro) sys.set_state(start_state);
  sys.run(skip_intro);
  // With keep at 0 the arrays are freed even in scenario 5, which could otherwise carry them over.
  unload_world_arrays(0);
  free_resources();
  deinit();
}

// Only marks the object as initialised; the loading is done by load_resources and
// load_world_arrays. A second call first goes through deinit, so the item lists of the earlier run
// are dropped.
void Game::init() {
  if (initialised) deinit();
  initialised = 1;
}

// Called by run, by init on an object already in use and by the destructor, so it has to bear
// repetition. The first call leaves null lists and a cleared flag; the next one then returns
// before it reaches the other global objects, which matters in the destructor, as globals of
// different source files have no fixed order of destruction.
void Game::deinit() {
  // The lists of items given grow in play, also in a game that was never initialised.
  if (unique_items) mem_del(unique_items);
  if (known_items) mem_del(known_items);
  // Pointers, counts and capacities go back together. add_unique_item_given and add_known_item
  // allocate only when the count reaches the capacity: a capacity left at 10 beside a null pointer
  // would make the next add write through null.
  unique_items = known_items = nullptr;
  unique_count = unique_capacity = known_count = known_capacity = 0;
  if (!initialised) return;
  // In run these two stops come after free_resources, so they must work when the sound manager and
  // the message interface have already been deinitialised.
  GAME_CALL("MessageArrayInterface::stop_sounds", message_array_interface.stop_sounds());
  GAME_CALL("DialogBoxManager::stop_voices", dialog_box_manager.stop_voices());
  initialised = 0;
}

// Passes a step's text to the trace in any case and to the console only when print_progress is
// set. Null, the end of the loading, does neither.
void Game::show_progress(const char* text) {
  if (!text) return;
  call(text);
  if (print_progress) {
    std::printf("%s\n", text);
    // Without the flush a buffered console could show the text only after the step it announces.
    // Flushed, the last line seen names the step that is still running or that stopped the
    // program.
    std::fflush(stdout);
  }
}

// Runs its five loaders once until free_resources clears settings_read. An earlier call from
// elsewhere makes the one inside load_resources do nothing.
void Game::read_gameplay_settings() {
  if (settings_read) return;
  GAME_CALL("read_game_settings", read_game_settings());
  GAME_CALL("load_unit_constants", load_unit_constants());
  GAME_CALL("load_throw_parameters", load_throw_parameters());
  GAME_CALL("read_weather_settings", read_weather_settings());
  GAME_CALL("CharMoveSettings::load", CharMoveSettings::load());
  settings_read = 1;
}

// Switches to the interface set, opens every entry of interface_tables in the order of that table,
// then returns to the set that was selected before. load_resources calls it ahead of everything
// else, because the screens it builds later show these bitmaps.
void Game::load_interface_resources() {
  if (interface_loaded) return;
  // Kept so that the caller's set can be selected again at the end; a value of 0 or less counts as
  // no set to return to.
  const int previous = game_set.current;
  const int interface_set = game_set.find("INTERFAC");
  // Without the interface set no screen can be drawn: the program cannot go on.
  if (interface_set == 0) {
    // With the error_code argument current_path reports a failure instead of throwing, so the
    // fatal message still appears, with "." in place of the folder.
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    error_reporter.fatal("RESOURCE\\INTERFAC.SET not found in the data folder %s",
                         error ? "." : folder.c_str());
  }
  BmpRes::interface_set = interface_set;
  // If the interface set is already the current one it is neither closed nor selected again, and
  // the restore below is skipped by the same comparison.
  if (previous != interface_set) {
    game_set.close_set();
    game_set.select(interface_set);
  }
  // Only a width of exactly 800 takes the LD800 tables; any other width, larger or smaller, takes
  // the LD1024 ones.
  const bool narrow = display_mode.width == 800;
  // Opens one table: swaps the name for the two load-screen tables, announces the object, traces
  // the table and opens it. The comparisons are by address, so an entry is recognised by the
  // resource it points to and not by its name.
  auto open_table = [&](const InterfaceTable& t) {
    const char* table = t.table_name;
    if (t.res == &scenario_load_bg_res) table = narrow ? "LD800BG" : "LD1024BG";
    if (t.res == &scenario_load_cp_res) table = narrow ? "LD800CP" : "LD1024CP";
    // One text for both main-menu tables.
    if (t.res != &main_menu_b_res) {
      // The text lives on the stack and is cut to 63 characters, so a trace function that wants to
      // keep it has to copy it.
      char text[64];
      std::snprintf(text, sizeof text, "Loading %s", t.object_name);
      show_progress(text);
    }
    call(table);
    t.res->open(table);
  };
  // Looked up before the loop so that the second opening does not depend on where the intro stands
  // in the table. If the table has no intro entry, the pointer stays null and nothing is opened
  // twice.
  const InterfaceTable* intro = nullptr;
  for (const InterfaceTable& t : interface_tables)
    if (t.res == &intro_interface_res) intro = &t;
  for (const InterfaceTable& t : interface_tables) {
    open_table(t);
    // The intro's table is opened a second time, after the letter's (the open reloads it).
    if (t.res == &letter_interface_res && intro) open_table(*intro);
  }
  // For example, with set 3 selected before and the interface set at 7, set 7 is closed and 3
  // selected again. With 0 before, the interface set simply stays selected.
  if (previous != interface_set && previous > 0) {
    game_set.close_set();
    game_set.select(previous);
  }
  // Set only after the last table is open. free_resources reads the same flag to decide whether
  // there are tables to close.
  interface_loaded = 1;
}

// Loads in the order in which later steps need earlier ones: interface bitmaps, data tables, then
// the screens. Nearly every step is a progress text followed by a GAME_CALL, which traces the name
// before it runs the operation. A new step needs its counterpart in free_resources.
void Game::load_resources() {
  if (resources_loaded) return;
  // Textures released while loading are freed at once instead of staying cached.
  const int32_t keep_cache = texture_array.keep_cache;
  // The former value is put back at the end of the load rather than a fixed one, so the function
  // must not return in between without restoring it.
  texture_array.keep_cache = 0;
  load_interface_resources();

  show_progress("Loading game_play_res");
  // Must come before the physics steps below, since read_throw_gravity is handed this resource.
  GAME_CALL("GamePlayRes::init", game_play_res.init("RESOURCE\\GAMEPLAY.RES", 0));
  GAME_CALL("Game::read_gameplay_settings", read_gameplay_settings());
  show_progress("Loading music_res");
  GAME_CALL("MusicRes::init", music_res.init());
  show_progress("Loading sound_res");
  GAME_CALL("SoundRes::init", sound_res.init());
  show_progress("Loading sound_man");
  GAME_CALL("SoundMan::init", sound_man.init());
  show_progress("Loading bone_name_res");
  GAME_CALL("BoneNameTable::load", bone_name_res.load_built_in());
  show_progress("Loading particle_emitter_res");
  GAME_CALL("ParticleEmitterRes::init", particle_emitter_res.init());
  show_progress("Loading model_res");
  GAME_CALL("ModelRes::init", model_res.init());
  show_progress("Loading animation_script_res");
  GAME_CALL("AnimScrRes::init", animation_script_res.init());
  show_progress("Loading animation_res");
  GAME_CALL("AnimRes::init", animation_res.init());
  show_progress("Loading s_date_res");
  GAME_CALL("SDateRes::init", s_date_res.init());
  show_progress("Loading physis_sys");
  // The system is created before its gravity scale and throw gravity are set.
  GAME_CALL("PhysisSys::create", physis_sys.create());
  // Bodies that belong to no unit; each moving unit sets its own.
  GAME_CALL("PhysisSys::set_gravity_scale", physis_sys.set_gravity_scale(3.0f));
  GAME_CALL("PhysisSys::read_throw_gravity", physis_sys.read_throw_gravity(game_play_res));
  GAME_CALL("set_projectile_look_ahead", set_projectile_look_ahead());
  show_progress("Loading race_res");
  GAME_CALL("RaceRes::init", race_res.init());
  show_progress("Loading nation_res");
  GAME_CALL("NationRes::init", nation_res.init());
  show_progress("Loading item_res");
  // The drop and sell tables that follow resolve their items through item_res_lookup, so the item
  // table has to be loaded first.
  GAME_CALL("ItemRes::init", item_res.init());
  show_progress("Loading drop_item_res");
  GAME_CALL("DropItemRes::init", drop_item_res.init(item_res_lookup()));
  show_progress("Loading sell_item_res");
  GAME_CALL("SellItemRes::init", sell_item_res.init(item_res_lookup()));
  show_progress("Loading grass_res");
  GAME_CALL("GrassRes::init", grass_res.init());
  show_progress("Loading level_res");
  GAME_CALL("LevelRes::init", level_res.init());
  show_progress("Loading upgrade_res");
  GAME_CALL("UpgradeRes::init", upgrade_res.init());
  show_progress("Loading unit_script_res");
  // The cache is prepared before the unit scripts and cleared after them in free_resources.
  GAME_CALL("ScriptCache::init", script_cache.init());
  GAME_CALL("UnitScriptRes::init", unit_script_res.init());
  show_progress("Loading unit_res");
  GAME_CALL("UnitRes::init", unit_res.init());
  show_progress("Updating item_res");
  // Items and units refer to each other, so items are loaded in two steps: init before the units
  // exist, then this update, which turns unit names into unit types through unit_res.find. Moved
  // above UnitRes::init, it would search an empty table.
  GAME_CALL("ItemRes::update", item_res.update([](const char* name) { return unit_res.find(name); }));
  show_progress("Loading recruit_res");
  // Also needs the loaded unit table. The lookup hands back 16 bits, so a unit type above 32767
  // would not survive the cast.
  GAME_CALL("RecruitRes::init",
            recruit_res.init([](const char* name) { return static_cast<int16_t>(unit_res.find(name)); }));
  show_progress("Loading texture_effect_res");
  GAME_CALL("TextureEffectRes::init", texture_effect_res.init());
  show_progress("Loading game_file_array");
  GAME_CALL("GameFileArray::init", game_file_array.init());
  show_progress("Loading profile_array");
  GAME_CALL("ProfileArray::init", profile_array.init(1));

  // The popup window and the command prompt below are laid out from the size that display_mode has
  // at this moment, so the mode must be settled before the load.
  const int width = display_mode.width;
  const int height = display_mode.height;
  show_progress("Loading main_game_interface");
  GAME_CALL("MainGameInterface::build", main_game_interface.build());
  show_progress("Loading option_menu_interface");
  GAME_CALL("OptionMenuInterface::build", option_menu_interface.build());
  show_progress("Loading save_menu_interface");
  GAME_CALL("SaveMenuInterface::build", save_menu_interface.build());
  show_progress("Loading game_over_interface");
  GAME_CALL("GameOverInterface::build", game_over_interface.build());
  show_progress("Loading objective_menu_interface");
  GAME_CALL("ObjectiveMenuInterface::build", objective_menu_interface.build());
  show_progress("Loading ingame_menu_interface");
  GAME_CALL("IngameMenuInterface::build", ingame_menu_interface.build());
  show_progress("Loading main_menu_interface");
  GAME_CALL("Panel2D::create", main_menu_interface.create(-1, -1, 0, 0, 1, 1, 1));
  show_progress("Loading critical attack control interface");
  GAME_CALL("CriticalAttackDisplay::init", critical_attack_display.init(1));
  show_progress("Loading popup_window");
  // Centres the window. On a 1024 by 768 display the corner is at (1024 - 311) / 2 = 356 and (768
  // - 150) / 2 = 309; the integer division drops the half pixel, which leaves 356 columns on the
  // left and 357 on the right.
  GAME_CALL("PopupWindow::create",
            popup_window.create((width - POPUP_WIDTH) / 2, (height - POPUP_HEIGHT) / 2, POPUP_WIDTH,
                                POPUP_HEIGHT, 1, &font_verdana_12_bold, 1, 200));
  show_progress("Loading inventory_interface");
  GAME_CALL("InventoryInterface::build", inventory_interface.build());
  show_progress("Loading unit_attribute_interface");
  GAME_CALL("UnitAttributeInterface::build", unit_attribute_interface.build());
  show_progress("Loading attack_combo_interface");
  GAME_CALL("AttackComboInterface::build", attack_combo_interface.build());
  show_progress("Loading military_balance_interface");
  GAME_CALL("MilitaryBalanceInterface::build", military_balance_interface.build());
  show_progress("Loading cut_scene_interface");
  GAME_CALL("CutSceneInterface::init", cut_scene_interface.init());
  show_progress("Loading message_array_interface");
  GAME_CALL("MessageArrayInterface::init", message_array_interface.init());
  show_progress("Loading message_log_interface");
  GAME_CALL("MessageLogInterface::build", message_log_interface.build());
  show_progress("Loading upgrade_interface");
  GAME_CALL("UpgradeInterface::build", upgrade_interface.build());
  show_progress("Loading scenario_start_interface");
  // enter_state runs this init again each time the scenario_start state is entered, and the same
  // holds for the scenario end screen below. Both inits must therefore cope with an object that is
  // already initialised.
  GAME_CALL("ScenarioStartInterface::init", scenario_start_interface.init());
  show_progress("Loading scenario_end_interface");
  GAME_CALL("ScenarioEndInterface::init", scenario_end_interface.init());
  show_progress("Loading buy_interface");
  GAME_CALL("BuyInterface::build", buy_interface.build());
  show_progress("Loading kill_interface");
  GAME_CALL("KillInterface::build", kill_interface.build());
  show_progress("Loading quick_save_interface");
  GAME_CALL("QuickSaveInterface::build", quick_save_interface.build());
  show_progress("Loading quit_interface");
  GAME_CALL("QuitInterface::build", quit_interface.build());
  show_progress("Loading ending_interface");
  GAME_CALL("EndingInterface::build", ending_interface.build());
  show_progress("Loading short_message_interface");
  GAME_CALL("ShortMessageInterface::build", short_message_interface.build());
  show_progress("Loading letter_interface");
  GAME_CALL("LetterInterface::build", letter_interface.build());
  show_progress("Loading victory_interface");
  GAME_CALL("VictoryInterface::build", victory_interface.build());
  show_progress("Loading vict_interface");
  GAME_CALL("VictInterface::build", vict_interface.build());
  show_progress("Loading intro_interface");
  GAME_CALL("IntroInterface::build", intro_interface.build());
  show_progress("Loading generic_message_interface");
  GAME_CALL("GenericMessageInterface::build", generic_message_interface.build());
  show_progress("Loading barrack_interface");
  GAME_CALL("BarrackInterface::build", barrack_interface.build());
  show_progress("Loading workshop_interface");
  GAME_CALL("WorkshopInterface::build", workshop_interface.build());
  show_progress("Loading command_prompt");
  // Colour -1 is opaque white.
  GAME_CALL("CommandPrompt::init", command_prompt.init(0, 0, width, 2, &font_testfont, -1, 1, 0, 0, 17, 0));
  show_progress("Loading remap_key_system");
  GAME_CALL("RemapKeySystem::init", remap_key_system.init());
  show_progress("Loading help_box");
  GAME_CALL("HelpBox::build", help_box.build());
  show_progress("Loading in_game_menu_background");
  GAME_CALL("InGameMenuBackground::build", in_game_menu_background.build());
  show_progress("Loading armory_interface");
  GAME_CALL("ArmoryInterface::build", armory_interface.build());
  show_progress("Loading generic_popup_interface");
  GAME_CALL("GenericPopupInterface::build", generic_popup_interface.build());
  show_progress("Loading credits_interface");
  GAME_CALL("CreditsInterface::build", credits_interface.build());

  show_progress(nullptr);
  texture_array.keep_cache = keep_cache;
  // Set last, so free_resources does nothing until the whole load has gone through.
  resources_loaded = 1;
}

// Frees the screens first, then the media, then the tables they were built from, and ends by
// clearing the flags so that load_resources can run again. The world arrays should already be
// unloaded, as run does, because their contents were made from these tables.
void Game::free_resources() {
  if (!resources_loaded) return;
  // The screens.
  GAME_CALL("MainGameInterface::free", main_game_interface.free());
  GAME_CALL("Panel2D::destroy", main_menu_interface.destroy());
  GAME_CALL("CriticalAttackDisplay::deinit", critical_attack_display.deinit());
  GAME_CALL("BuyInterface::free", buy_interface.free());
  GAME_CALL("KillInterface::free", kill_interface.free());
  GAME_CALL("QuickSaveInterface::free", quick_save_interface.free());
  GAME_CALL("QuitInterface::free", quit_interface.free());
  GAME_CALL("EndingInterface::free", ending_interface.free());
  GAME_CALL("ShortMessageInterface::free", short_message_interface.free());
  GAME_CALL("LetterInterface::free", letter_interface.free());
  GAME_CALL("VictoryInterface::free", victory_interface.free());
  GAME_CALL("VictInterface::free", vict_interface.free());
  GAME_CALL("IntroInterface::free", intro_interface.free());
  GAME_CALL("GenericMessageInterface::free", generic_message_interface.free());
  GAME_CALL("BarrackInterface::free", barrack_interface.free());
  GAME_CALL("WorkshopInterface::free", workshop_interface.free());
  GAME_CALL("InventoryInterface::free", inventory_interface.free());
  GAME_CALL("UnitAttributeInterface::free", unit_attribute_interface.free());
  GAME_CALL("AttackComboInterface::free", attack_combo_interface.free());
  GAME_CALL("CutSceneInterface::deinit", cut_scene_interface.deinit());
  GAME_CALL("MilitaryBalanceInterface::free", military_balance_interface.free());
  // leave_state may already have deinitialised this screen and the scenario end screen, so both
  // deinits have to accept a repeated call.
  GAME_CALL("ScenarioStartInterface::deinit", scenario_start_interface.deinit());
  // load_resources does not build this screen; enter_state opens it for the scenario_loading
  // state. The close can therefore meet a screen that is not open.
  GAME_CALL("ScenarioLoadInterface::close", scenario_load_interface.close());
  GAME_CALL("ScenarioEndInterface::deinit", scenario_end_interface.deinit());
  GAME_CALL("MessageArrayInterface::deinit", message_array_interface.deinit());
  GAME_CALL("MessageLogInterface::free", message_log_interface.free());
  // The upgrade list is built with the other screens and freed with them.
  GAME_CALL("UpgradeInterface::free", upgrade_interface.free());
  GAME_CALL("CreditsInterface::free", credits_interface.free());
  GAME_CALL("PopupWindow::destroy", popup_window.destroy());
  GAME_CALL("OptionMenuInterface::free", option_menu_interface.free());
  GAME_CALL("ObjectiveMenuInterface::free", objective_menu_interface.free());
  GAME_CALL("IngameMenuInterface::free", ingame_menu_interface.free());
  GAME_CALL("SaveMenuInterface::free", save_menu_interface.free());
  GAME_CALL("GameOverInterface::free", game_over_interface.free());
  GAME_CALL("HelpBox::free", help_box.free());
  GAME_CALL("InGameMenuBackground::free", in_game_menu_background.free());
  GAME_CALL("ArmoryInterface::free", armory_interface.free());
  GAME_CALL("GenericPopupInterface::free", generic_popup_interface.free());
  // This table is closed here and skipped in the loop over interface_tables further down, which
  // keeps it to one close.
  GAME_CALL("CREDITS", credits_interface_res.close());

  // Media. The music, the ambience and a movie play on the sound manager's stream sources: they
  // stop before the sources are freed.
  music_player.stop();
  // The stops and the closing of the video go without GAME_CALL, so they do not appear in the
  // traced order.
  for (int32_t i = 0; i < AmbientMusicPlayer::TRACKS; ++i) ambient_music_player.stop(i);
  video_player.close();
  GAME_CALL("SoundMan::deinit", sound_man.deinit());

  // Tables.
  GAME_CALL("MusicRes::deinit", music_res.deinit());
  GAME_CALL("SoundRes::deinit", sound_res.deinit());
  GAME_CALL("TextureEffectRes::deinit", texture_effect_res.deinit());
  // The tables that were resolved through the item and unit lookups (drop, sell and recruit) go
  // before the items and units themselves.
  GAME_CALL("DropItemRes::deinit", drop_item_res.deinit());
  GAME_CALL("GrassRes::deinit", grass_res.deinit());
  GAME_CALL("SellItemRes::deinit", sell_item_res.deinit());
  GAME_CALL("RecruitRes::deinit", recruit_res.deinit());
  GAME_CALL("ItemRes::deinit", item_res.deinit());
  // Units, unit scripts and script cache are freed in the reverse of their loading order.
  GAME_CALL("UnitRes::deinit", unit_res.deinit());
  GAME_CALL("UnitScriptRes::deinit", unit_script_res.deinit());
  GAME_CALL("ScriptCache::clear", script_cache.clear());
  GAME_CALL("UpgradeRes::deinit", upgrade_res.deinit());
  GAME_CALL("LevelRes::deinit", level_res.deinit());
  GAME_CALL("NationRes::deinit", nation_res.deinit());
  GAME_CALL("RaceRes::deinit", race_res.deinit());

  // The interface bitmap tables, the command prompt's own between "GAMEOVER" and "MINI_MP".
  if (interface_loaded) {
    // The intro's table, opened twice by the load, is closed once here like the others.
    for (const InterfaceTable& t : interface_tables) {
      if (t.res == &credits_interface_res) continue;
      if (t.res == &minimap_military_possession_res) GAME_CALL("CommandPrompt::free", command_prompt.free());
      // The name comes from the resource and not from t.table_name, because the two load-screen
      // tables are opened under a name chosen by the display width.
      call(t.res->table);
      t.res->close();
    }
    // Lets load_interface_resources open the tables again; left at 1, the next load would build
    // its screens over closed tables.
    interface_loaded = 0;
  }

  GAME_CALL("PhysisSys::destroy", physis_sys.destroy());
  GAME_CALL("SDateRes::deinit", s_date_res.deinit());
  // Effects share their scripts' compiled sequences: they go first (a scenario left while loading
  // has not cleared them).
  GAME_CALL("AnimationParticleEffectArray::clear", animation_particle_effect_array.clear());
  GAME_CALL("ParticleEmitterRes::deinit", particle_emitter_res.deinit());
  GAME_CALL("ModelRes::deinit", model_res.deinit());
  GAME_CALL("AnimRes::deinit", animation_res.deinit());
  GAME_CALL("AnimScrRes::deinit", animation_script_res.deinit());
  GAME_CALL("GamePlayRes::free", game_play_res.free());
  GAME_CALL("BoneNameTable::free", bone_name_res.free());
  GAME_CALL("GameFileArray::deinit", game_file_array.deinit());
  GAME_CALL("ProfileArray::deinit", profile_array.deinit());
  GAME_CALL("RemapKeySystem::deinit", remap_key_system.deinit());
  // Without this the next load_resources would skip read_gameplay_settings and go on with the
  // values of the earlier load.
  settings_read = 0;
  resources_loaded = 0;
}

// Prepares the state of a new scenario: the outcome fields first, then the arrays. While
// world_loaded is set it changes nothing at all, so a change of scenario has to go through
// unload_world_arrays first.
void Game::load_world_arrays() {
  if (world_loaded) return;
  // These resets stand above the training check on purpose of order: they apply to the training
  // scenario too, which leaves by the return below.
  end_state = 0;
  cut_scene = 0;
  stop_unit_processing = 0;
  victory_delay = 0;
  victory_time = 0;
  main_game_interface.objectives.list_shown = 0;
  // The training scenario keeps its arrays as they are.
  if (scenario.number == SCENARIO_TRAINING) return;
  // The count alone decides which slots are in use: write saves the first end_condition_count
  // slots and ignores the rest.
  end_condition_count = 0;
  show_progress("Loading modify_light_array");
  // An array added to this sequence also needs its release in the block of unload_world_arrays
  // that runs when nothing is carried over, in roughly the reverse place.
  GAME_CALL("ModifyLightArray::init", modify_light_array.init());
  show_progress("Loading world_array");
  GAME_CALL("WorldArray::init", world_array.init());
  show_progress("Loading nation_array");
  GAME_CALL("NationArray::init", nation_array.init());
  show_progress("Loading place_array");
  GAME_CALL("PlaceArray::init", place_array.init());
  show_progress("Loading facility_array");
  GAME_CALL("FacilityArray::init", facility_array.init());
  show_progress("Loading territory_array");
  GAME_CALL("TerritoryArray::init", territory_array.init());
  show_progress("Loading unit_array");
  GAME_CALL("UnitArray::init", unit_array.init());
  show_progress("Loading item_array");
  GAME_CALL("ItemArray::init", item_array.init());
  show_progress("Loading modify_item_array");
  GAME_CALL("ModifyItemArray::init", modify_item_array.init());
  show_progress("Loading throw_item_array");
  GAME_CALL("ThrowItemArray::init", throw_item_array.init());
  show_progress("Loading water_array");
  GAME_CALL("WaterArray::init", water_array.init());
  show_progress("Loading water_wave_array");
  GAME_CALL("WaterWaveArray::load", water_wave_array.load());
  show_progress("Loading talk_res");
  GAME_CALL("TalkRes::init", talk_res.init());
  show_progress("Loading news_array");
  GAME_CALL("NewsArray::init", news_array.init());
  show_progress("Loading animation_particle_effect_array");
  GAME_CALL("AnimationParticleEffectArray::init", animation_particle_effect_array.init());
  show_progress("Loading glowing_light_array");
  GAME_CALL("GlowingLightArray::init", glowing_light_array.init());
  show_progress("Loading trigger_system");
  GAME_CALL("TriggerSystem::init", trigger_system.init());
  show_progress("Loading dynamic_grass");
  // Takes its two values from config now, so the configuration must have been read before the
  // world is loaded.
  GAME_CALL("DynamicGrass::init", dynamic_grass.init(config.grass_range, config.dynamic_grass));
  world_loaded = 1;
}

// Works in three stages: the screens that show the scenario are always stopped and reset, the
// arrays are freed unless they are carried over, and the scenario record and outcome are reset in
// either case. keep has an effect in scenario 5 only.
void Game::unload_world_arrays(int keep) {
  if (!world_loaded) return;
  GAME_CALL("MessageArrayInterface::stop_sounds", message_array_interface.stop_sounds());
  // A cut scene still running is ended by hand: it is stopped, the message pause is lifted and the
  // busy flag cleared, so that neither outlasts the scenario.
  if (cut_scene_interface.is_active()) {
    cut_scene_interface.stop();
    message_array_interface.set_pause(0);
    set_busy(0);
    cut_scene_interface.deinit();
    // load_resources initialises the cut scene screen only once, so it has to be made ready again
    // here for the next scenario.
    cut_scene_interface.init();
  }
  GAME_CALL("KillInterface::end", kill_interface.end());
  GAME_CALL("KillInterface::end_2", kill_interface.end_2());
  GAME_CALL("LetterInterface::close", letter_interface.close());
  GAME_CALL("VictoryInterface::reset", victory_interface.reset());
  GAME_CALL("VictInterface::close", vict_interface.close());
  GAME_CALL("IntroInterface::close", intro_interface.close());
  GAME_CALL("GenericMessageInterface::reset", generic_message_interface.reset());
  GAME_CALL("MainGameInterface::reset", main_game_interface.reset());
  GAME_CALL("MessageArrayInterface::reset", message_array_interface.reset());
  // Scenario 5 carries its world over to the next part when asked to.
  const bool carry_over = scenario.number == SCENARIO_KEEPS_WORLD && keep;
  if (!carry_over) {
    // Runs while the units still exist; the unit array is cleared further down.
    GAME_CALL("PlayerController::switch_mode", player_controller.switch_mode(false));
    GAME_CALL("WeatherSystem::reset", weather_system.reset(0));
    GAME_CALL("AnimationParticleEffectArray::clear", animation_particle_effect_array.clear());
    GAME_CALL("NewsArray::deinit", news_array.deinit());
    GAME_CALL("TalkRes::deinit", talk_res.deinit());
    GAME_CALL("WaterArray::deinit", water_array.deinit());
    GAME_CALL("WaterWaveArray::free", water_wave_array.free());
    GAME_CALL("ThrowItemArray::deinit", throw_item_array.deinit());
    GAME_CALL("ModifyItemArray::deinit", modify_item_array.deinit());
    GAME_CALL("ItemArray::deinit", item_array.deinit());
    GAME_CALL("UnitArray::clear", unit_array.clear());
    GAME_CALL("FacilityArray::deinit", facility_array.deinit());
    GAME_CALL("PlaceArray::clear", place_array.clear());
    GAME_CALL("TerritoryArray::clear", territory_array.clear());
    GAME_CALL("NationArray::deinit", nation_array.deinit());
    nation_array.processing = 0;
    GAME_CALL("WorldArray::deinit", world_array.deinit());
    GAME_CALL("ModifyLightArray::deinit", modify_light_array.deinit());
    GAME_CALL("GlowingLightArray::deinit", glowing_light_array.deinit());
    // load_world_arrays has no step that fills the cloud layer, so this free can find it empty.
    GAME_CALL("CloudLayer::free", cloud_layer.free());
    GAME_CALL("TriggerSystem::clear", trigger_system.clear());
    GAME_CALL("DynamicGrass::deinit", dynamic_grass.deinit());
    // Goes through all 40 slots whatever the count says, because read_record fills every slot and
    // not just those in use.
    for (EndCondition& c : end_conditions) c.clear();
    end_condition_count = 0;
  }
  // Done even when the arrays are carried over: what survives then is the arrays and the end
  // condition slots with their count, not the scenario record.
  scenario.reset();
  main_game_interface.objectives.list_shown = 0;
  end_state = 0;
  // Cleared even when the arrays were kept. If scenario 6 follows a kept scenario 5,
  // load_world_arrays passes its first check, resets the outcome fields and returns at the
  // training check, with the arrays of scenario 5 still in place.
  world_loaded = 0;
}
