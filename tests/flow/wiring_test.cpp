// The one wiring place: every imported service of every layer is connected by the real wiring, an
// unset slot is a fatal error naming it, and the connected services answer from the layers above.
#include "flow/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/scatter_params.h"
#include "flow/battle.h"
#include "flow/facility_services.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/game_imports.h"
#include "game/place_array.h"
#include "game/profile.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/recruit_facility.h"
#include "items/shop.h"
#include "items/throw_item_array.h"
#include "items/workshop.h"
#include "media/media_imports.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/models_imports.h"
#include "physics/path_space.h"
#include "physics/physics_imports.h"
#include "physics/physis_sys.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "screens/barrack_interface.h"
#include "screens/buy_interface.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/kill_interface.h"
#include "screens/letter_interface.h"
#include "screens/main_game_interface.h"
#include "screens/message_array_interface.h"
#include "screens/message_log.h"
#include "screens/objective_menu_interface.h"
#include "screens/option_menu_interface.h"
#include "screens/quick_save_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/screen_imports.h"
#include "screens/short_message_interface.h"
#include "screens/vict_interface.h"
#include "screens/victory_interface.h"
#include "screens/workshop_interface.h"
#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "script/script_imports.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_imports.h"
#include "world/world_scene_objects.h"

namespace {

TEST(WiringTest, TheRealWiringLeavesNoSlotUnset) {
  wire_services();
  EXPECT_NO_THROW(check_services());
  std::vector<std::string> unset;
  each_import_table([&](const char* table_name, auto& table) {
    size_t visited = 0;
    table.each([&](auto& slot) {
      ++visited;
      if (!slot.is_set()) unset.push_back(slot.name());
    });
    // The visitor reaches every slot the table holds.
    EXPECT_EQ(visited * IMPORT_SLOT_SIZE, sizeof(table)) << table_name;
  });
  EXPECT_TRUE(unset.empty()) << unset.front();
}

TEST(WiringTest, AnUnsetSlotIsAFatalErrorNamingIt) {
  wire_services();
  engine_imports.shadow_option.unset();
  EXPECT_FATAL(check_services(), "The service engine.shadow_option is not connected.");
  EXPECT_FATAL(engine_imports.shadow_option(), "The service engine.shadow_option is not connected.");
  media_imports.app_state.unset();
  EXPECT_FATAL(media_imports.app_state(), "The service media.app_state is not connected.");
  wire_services();
  EXPECT_NO_THROW(check_services());
}

// What the heroes pick up reaches the scenario's counts, which the saved game record carries, and
// the notices come from the interface text table with the item type's own text.
TEST(WiringTest, PickedUpItemsReachTheSavedCountsAndTheTextTable) {
  wire_services();
  const std::string table =
      "texts\r\n4\r\n#\r\n503|SMS|3|Taken: %1s\r\n511|SMS|11|A first bar\r\n512|SMS|12|Bars: %1s\r\n"
      "603|MESSAGE|3|No room for food\r\n";
  FileTxt text(table.data(), static_cast<uint32_t>(table.size()));
  text_interf.load(text, "T_INTERF.TXR");
  ItemInfo purse;
  purse.class_code = 8;
  purse.message_name = "%1d crowns";
  const int16_t purse_type = item_res.add(purse);
  ItemInfo ring;
  ring.display_name = "Ring";
  ring.shows_armoury = 1;
  const int16_t ring_type = item_res.add(ring);
  game.scenario.reset();
  game.gold = 10;

  // Gold bars: counted; the first has its own notice, later ones the count.
  units_imports.gold_bar_found();
  EXPECT_EQ(game.scenario.gold_crates, 1);
  EXPECT_EQ(short_message_interface.newest, "A first bar");
  units_imports.gold_bar_found();
  EXPECT_EQ(game.scenario.gold_crates, 2);
  EXPECT_EQ(short_message_interface.newest, "Bars: 2");
  // Food: refused with its notice until the scenario allows it, then counted.
  EXPECT_FALSE(units_imports.take_food());
  EXPECT_EQ(short_message_interface.newest, "No room for food");
  EXPECT_EQ(game.scenario.food_picked, 0);
  game.scenario.food_can_be_picked = 1;
  EXPECT_TRUE(units_imports.take_food());
  EXPECT_EQ(game.scenario.food_picked, 1);
  // Gold: added (held at the largest value), shown only when asked, in the type's own words.
  const int32_t messages = short_message_interface.added;
  units_imports.add_gold(purse_type, 5, false);
  EXPECT_EQ(game.gold, 15);
  EXPECT_EQ(short_message_interface.added, messages);
  units_imports.add_gold(purse_type, 25, true);
  EXPECT_EQ(short_message_interface.newest, "Taken: 25 crowns");
  units_imports.add_gold(purse_type, INT32_MAX, false);
  EXPECT_EQ(game.gold, INT32_MAX);
  // Another item: known once taken; a type without a message text is named by its shown name.
  units_imports.item_taken(ring_type, 3, false);
  EXPECT_TRUE(game.is_known_item(ring_type));
  EXPECT_EQ(short_message_interface.added, messages + 1);
  units_imports.item_taken(ring_type, 3, true);
  EXPECT_EQ(short_message_interface.newest, "Taken: Ring");

  // The counts travel with the game's saved record.
  std::vector<uint8_t> record;
  game.write_record(record);
  game.scenario.reset();
  ASSERT_TRUE(game.read_record(record.data(), record.size()));
  EXPECT_EQ(game.scenario.gold_crates, 2);
  EXPECT_EQ(game.scenario.food_picked, 1);
  EXPECT_EQ(game.scenario.food_can_be_picked, 1);

  game.scenario.reset();
  game.gold = 0;
  // The list of known items goes with the game's own free.
  game.deinit();
  item_res.deinit();
  text_interf.free();
}

TEST(WiringTest, ConnectedServicesAnswerFromTheLayersAbove) {
  wire_services();
  config.set_defaults();
  config.shadow_detail = 2;
  config.water_detail = 1;
  config.music_volume = 33;
  EXPECT_EQ(engine_imports.shadow_option(), 2);
  EXPECT_EQ(engine_imports.water_quality(), 1);
  EXPECT_EQ(models_imports.water_detail(), 1);
  EXPECT_EQ(media_imports.sound_settings().music_volume, 33);
  EXPECT_EQ(engine_imports.scatter_params(), &light_system.scatter_params());
  light_system.set_tables({}, {}, {});
  EXPECT_EQ(engine_imports.lightning_scatter_params(), nullptr);
  LightSet storm;
  storm.set_name("LIGHTNING");
  storm.scatter.hg_g = 0.1f;
  light_system.set_tables({}, {storm}, {});
  ASSERT_NE(engine_imports.lightning_scatter_params(), nullptr);
  EXPECT_EQ(engine_imports.lightning_scatter_params()->hg_g, 0.1f);
  light_system.set_tables({}, {}, {});

  // The units' import and the world's type lookup answer from the unit AI and the unit table.
  EXPECT_EQ(units_imports.find_unit_script("infantry"), 0);
  // The phases read the controller's mode and the victory notice; no AI script record exists.
  player_controller.mode = 4;
  EXPECT_EQ(units_imports.control_mode(), 4);
  player_controller.mode = 0;
  EXPECT_EQ(units_imports.control_mode(), 0);
  vict_interface.open();
  EXPECT_TRUE(units_imports.victory_shown());
  vict_interface.close();
  EXPECT_FALSE(units_imports.victory_shown());
  EXPECT_FALSE(units_imports.cut_scene_mode());
  // The actions reach the controller's run start and chain count; the controller tells the HUD its
  // hero; play's logic step completes the controller's mode change.
  player_controller.run_start_time = 500;
  player_controller.chain_count = 4;
  units_imports.clear_run_start();
  units_imports.reset_chain_count();
  EXPECT_EQ(player_controller.run_start_time, 0u);
  EXPECT_EQ(player_controller.chain_count, 1);
  // No unit 6: the HUD keeps its bars and target.
  main_game_interface.target_recno = 9;
  control_imports.set_player_unit(6);
  EXPECT_EQ(main_game_interface.target_recno, 9);
  main_game_interface.target_recno = 0;
  control_imports.set_player_unit(0);
  // The controller reads the in-game menu's state and the application's running flag.
  ingame_menu_interface.open_flag = 1;
  EXPECT_TRUE(control_imports.ingame_menu_active());
  ingame_menu_interface.open_flag = 0;
  EXPECT_FALSE(control_imports.ingame_menu_active());
  sys.game_running = 0;
  EXPECT_FALSE(control_imports.game_running());
  sys.game_running = 1;
  EXPECT_TRUE(control_imports.game_running());
  // A freed prisoner counts among the scenario's saved citizens.
  game.scenario.citizens_saved = 4;
  control_imports.citizen_saved();
  EXPECT_EQ(game.scenario.citizens_saved, 5);
  // The facility screens open for the hero and the facility.
  control_imports.open_barrack_screen(3, 7, 1);
  EXPECT_EQ(barrack_interface.unit_recno, 3);
  EXPECT_EQ(barrack_interface.facility_recno, 7);
  control_imports.open_workshop_screen(4, 8, 1);
  EXPECT_EQ(workshop_interface.facility_recno, 8);
  EXPECT_EQ(workshop_interface.open_mode, 1);
  barrack_interface = BarrackInterface{};
  workshop_interface = WorkshopInterface{};
  game.scenario.citizens_saved = 0;
  // A cut scene raises and clears the game's cut-scene flag; pausing messages and clearing dialog
  // boxes reach their screens.
  control_imports.set_busy(1);
  EXPECT_EQ(game.get_cut_scene_flag(), 1);
  control_imports.set_busy(0);
  EXPECT_EQ(game.get_cut_scene_flag(), 0);
  control_imports.set_message_pause(1);
  control_imports.set_message_pause(0);
  control_imports.del_all_dialog_boxes();
  // The hot keys rest under the screens over play; quick save and load under the menus.
  struct Screen {
    uint8_t* open;
    bool blocks_keys, blocks_quick_save;
  };
  const Screen screens[] = {
      {&ending_interface.shown, true, false},          {&ingame_menu_interface.open_flag, true, true},
      {&objective_menu_interface.is_open, true, true}, {&in_game_menu_background.shown, true, false},
      {&save_menu_interface.active, false, true},      {&option_menu_interface.is_open, false, true},
  };
  EXPECT_FALSE(control_imports.screen_blocks_hotkeys());
  EXPECT_FALSE(control_imports.screen_blocks_quick_save());
  for (const Screen& screen : screens) {
    *screen.open = 1;
    EXPECT_EQ(control_imports.screen_blocks_hotkeys(), screen.blocks_keys);
    EXPECT_EQ(control_imports.screen_blocks_quick_save(), screen.blocks_quick_save);
    *screen.open = 0;
  }
  // The quick-save bar, the quick load's slot, the objective list's fade and the minimap's range.
  quick_save_interface.free();
  control_imports.open_quick_save(0, nullptr);
  EXPECT_EQ(quick_save_interface.saved_bar_count, 1);
  GameFile quick;
  control_imports.open_quick_save(1, &quick);
  EXPECT_EQ(quick_save_interface.load_slot, &quick);
  quick_save_interface.free();
  main_game_interface.objectives.list_state = 0;
  control_imports.objective_key();
  EXPECT_EQ(main_game_interface.objectives.list_state, 1);
  main_game_interface.objectives = {};
  EXPECT_TRUE(control_imports.in_minimap_range(1.0e6f, -1.0e6f));
  // The command mode's minimap covers the current world, the mouse is never over it and a click on
  // it gives no point; no party portrait lies under a point off the HUD; the facility screens never
  // stay open; the finish flag 2 is a lost scenario; a paused game resumes at its stored speed.
  EXPECT_TRUE(control_imports.minimap_shows_area());
  World box_world;
  box_world.box.min = D3DVECTOR{0, 0, -100};
  box_world.box.max = D3DVECTOR{1000, 2000, 100};
  world_array.current = &box_world;
  EXPECT_TRUE(control_imports.minimap_contains(500, 1500));
  EXPECT_FALSE(control_imports.minimap_contains(1500, 500));
  EXPECT_FALSE(control_imports.minimap_contains(500, -1));
  world_array.current = nullptr;
  EXPECT_FALSE(control_imports.minimap_contains(500, 1500));
  EXPECT_FALSE(control_imports.minimap_mouse_over());
  D3DVECTOR clicked{};
  EXPECT_FALSE(control_imports.minimap_click_point(clicked));
  EXPECT_EQ(control_imports.party_member_at(-5000, -5000), 0);
  EXPECT_FALSE(control_imports.facility_screen_open());
  game.end_state = 2;
  EXPECT_TRUE(control_imports.scenario_lost());
  game.end_state = 0;
  EXPECT_FALSE(control_imports.scenario_lost());
  sys.game_speed = 3.0f;
  sys.pause_game();
  control_imports.resume_game();
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_EQ(sys.game_speed, 3.0f);
  // Play's keys: the hot keys, then F11 turns the status display off.
  camera_manager.display_flag = 1;
  mouse.event_key = 0x5700;
  world_imports.player_hotkeys();
  mouse.event_key = 0;
  EXPECT_EQ(camera_manager.display_flag, 0);
  camera_manager.toggle_status_display();
  player_controller.set_mode(3);
  ASSERT_TRUE(player_controller.is_change_pending());
  world_imports.player_update();
  EXPECT_FALSE(player_controller.is_change_pending());
  player_controller = PlayerController{};
  Unit thinker;
  EXPECT_EQ(units_imports.think(1, thinker), 0);
  // Without AI scripts a reaction reaches none and leaves the unit as it was.
  thinker.action = 7;
  units_imports.react(1, thinker);
  EXPECT_EQ(thinker.action, 7);
  // The campaign's carry-over flag decides whether units come from the player profile.
  game.profile_carry_over = 1;
  EXPECT_TRUE(units_imports.profile_in_use());
  game.profile_carry_over = 0;
  EXPECT_FALSE(units_imports.profile_in_use());
  EXPECT_EQ(world_imports.find_unit_type("FRENCH_CAPTAIN"), 0);  // no unit table is loaded here
  UnitType captain;
  std::snprintf(captain.name, sizeof captain.name, "FRENCH_CAPTAIN");
  unit_res.add(std::move(captain));
  EXPECT_EQ(world_imports.find_unit_type("french_captain"), 1);
  EXPECT_EQ(world_imports.find_unit_type("KNIGHT"), 0);
  unit_res.deinit();

  game.scenario.number = 3;
  EXPECT_EQ(engine_imports.scenario_number(), 3);
  EXPECT_EQ(screen_imports.scenario_number(), 3);
  game.scenario.number = 0;

  // The screens' state requests reach the application object.
  screen_imports.set_state(AppState::credits);
  EXPECT_EQ(sys.requested_state, AppState::credits);
  sys.requested_state = AppState::none;
  sys.current_state = AppState::scenario_loading;
  EXPECT_EQ(media_imports.app_state(), 12);
  EXPECT_EQ(screen_imports.current_state(), AppState::scenario_loading);
  sys.current_state = AppState::none;
  config.set_defaults();
}

TEST(WiringTest, TheControlledUnitsBodiesAndItsMountCastThePlayersShadow) {
  wire_services();
  Unit hero, horse, other;
  hero.recno = 4;
  horse.recno = 7;
  horse.rider_recno = 4;
  other.recno = 9;
  other.rider_recno = 3;
  const auto body_of = [](Unit& u) {
    auto a = std::make_unique<Actor>();
    a->kind = Actor::KIND_UNIT;
    a->owner = &u;
    return a;
  };
  const auto hero_body = body_of(hero), horse_body = body_of(horse), other_body = body_of(other);
  Actor sword;  // an item's actor, not a unit's
  sword.kind = Actor::KIND_ITEM;
  sword.owner = &hero;
  const struct {
    const char* name;
    uint32_t controlled;
    const SceneActor* actor;
    bool players;
  } cases[] = {
      {"the controlled unit's body", 4, hero_body.get(), true},
      {"the horse it rides", 4, horse_body.get(), true},
      {"a unit carrying another", 4, other_body.get(), false},
      {"an item whose owner is the hero", 4, &sword, false},
      {"no actor", 4, nullptr, false},
      {"no controlled unit", 0, hero_body.get(), false},
  };
  for (const auto& c : cases) {
    player_controller.unit_recno = c.controlled;
    EXPECT_EQ(engine_imports.player_actor(c.actor), c.players) << c.name;
  }
  player_controller.unit_recno = 0;
}

// A projector's item turns it from the start of the item's state: its model's current action.
TEST(WiringTest, AProjectorsItemStateStartsWithItsModelsAction) {
  wire_services();
  AnimDef animation;
  Actor model;
  model.action_start = 4000;
  const int32_t n = item_array.adopt(std::make_unique<Item>());
  uint32_t start = 0;
  EXPECT_FALSE(engine_imports.item_state_start(n, start)) << "no model";
  item_array[n]->actor = &model;
  EXPECT_FALSE(engine_imports.item_state_start(n, start)) << "no action";
  model.animation = &animation;
  EXPECT_TRUE(engine_imports.item_state_start(n, start));
  EXPECT_EQ(start, 4000u);
  model.animation = nullptr;
  item_array[n]->actor = nullptr;
  item_array.del(n);
  EXPECT_FALSE(engine_imports.item_state_start(n, start)) << "deleted";
  EXPECT_FALSE(engine_imports.item_state_start(0, start));
}

TEST(WiringTest, AShadowsHeightLimitFollowsTheFloorUnderItsBody) {
  wire_services();
  physis_sys.create();
  PathSpace space;
  for (const int32_t kind : {PathPolygon::FLOOR_GRID, PathPolygon::FLOOR_PLANE}) {
    auto polygon = std::make_unique<PathPolygon>();
    polygon->index = int32_t(space.polygons.size()) + 1;
    polygon->floor_kind = kind;
    space.polygons.push_back(std::move(polygon));
  }
  Actor body;
  const int32_t handle = physis_sys.add(&body, 80.0f, 1, 0, 0, 0);
  body.collision = handle;
  CollisionObject& object = *physis_sys.get(handle);
  const struct {
    const char* name;
    PathSpace* space;
    int32_t polygon;
    float limit;
  } cases[] = {
      {"open ground", &space, 1, 300.0f},         {"a built floor", &space, 2, 0.0f},
      {"no polygon under it", &space, 0, 100.0f}, {"a polygon number past the walk area", &space, 3, 100.0f},
      {"no walk area", nullptr, 1, 100.0f},
  };
  for (const auto& c : cases) {
    object.current.path_space = c.space;
    object.current.polygon = c.polygon;
    EXPECT_EQ(engine_imports.shadow_height_limit(&body), c.limit) << c.name;
  }
  Actor without_body;
  EXPECT_EQ(engine_imports.shadow_height_limit(&without_body), 100.0f);
  EXPECT_EQ(engine_imports.shadow_height_limit(nullptr), 100.0f);
  object.current.path_space = nullptr;
  physis_sys.remove(handle);
  body.collision = 0;
  physis_sys.destroy();
}

TEST(WiringTest, ScriptsReachTheGameObjectAndTheHud) {
  wire_services();
  game.scenario.reset();
  game.scenario.number = 0;
  ScriptImports& s = script_imports;
  s.set_flag_bit(2, 5, 1);
  EXPECT_EQ(game.current_part_record()->flags[2], 0x10u);
  EXPECT_EQ(s.get_flag_bit(2, 5), 1);
  s.backup_flags();
  EXPECT_EQ(game.bit_flag_backup[2], 0x10u);
  s.reset_event_flags();
  s.set_flag_bit(2, 5, 0);
  s.restore_flags();
  EXPECT_EQ(game.current_part_record()->flags[2], 0x10u);
  EXPECT_EQ(s.scenario(), &game.scenario);

  main_game_interface.objectives = {};
  const int32_t n = s.add_end_condition();
  ASSERT_GE(n, 1);
  EXPECT_EQ(s.end_condition(n), &game.end_conditions[n - 1]);
  EXPECT_EQ(s.end_condition(0), nullptr);
  EXPECT_EQ(s.end_condition(41), nullptr);
  EXPECT_EQ(s.end_condition_count(), game.end_condition_count);
  s.objective_push(n - 1);
  EXPECT_EQ(main_game_interface.row_of(n - 1), 0);
  s.objective_remove(n - 1);
  EXPECT_EQ(main_game_interface.row_of(n - 1), -1);
  EXPECT_EQ(s.del_end_condition(), n - 1);
  s.set_stop_unit_process(1);
  EXPECT_EQ(game.stop_unit_processing, 1);
  game.stop_unit_processing = 0;
  EXPECT_EQ(s.challenge_flag(3, 4), &game.challenge_flags[3][4]);
  EXPECT_EQ(s.challenge_restart(2, 1), &game.challenge_restart[2][1]);
  EXPECT_EQ(s.challenge_duration(), &game.challenge_duration);
  EXPECT_EQ(s.victory_delay(), &game.victory_delay);
  EXPECT_EQ(s.battle_running(), battle.is_running());
  game.scenario.reset();
  main_game_interface.objectives = {};
  for (uint32_t& w : game.bit_flag_backup) w = 0;
}

// The scripts' messages, panels and flow calls reach their screens and the application.
TEST(WiringTest, ScriptsReachTheMessageBoxesPanelsAndTheLoadScreen) {
  wire_services();
  ScriptImports& s = script_imports;
  message_array_interface.reset();
  EXPECT_EQ(s.add_message("The ram is at the gate", "TMESS", 0), 1);
  EXPECT_EQ(s.add_unit_message("THE RAM IS AT THE GATE", 3, 0), 0) << "the same text, case ignored";
  EXPECT_TRUE(s.message_shown("the ram is at the gate"));
  EXPECT_EQ(s.add_unit_message("Hold", 3, 7), 2);
  EXPECT_EQ(message_array_interface.queued[1].speaker_unit, 3);
  EXPECT_TRUE(s.set_message_voice(1, 42));
  EXPECT_EQ(message_array_interface.queued[0].voice, 42);
  EXPECT_FALSE(s.set_message_voice(3, 1));
  message_array_interface.remove(1);
  EXPECT_FALSE(s.message_shown("The ram is at the gate"));
  message_array_interface.reset();

  // Panel 2 counts down 300 s of which 75 have passed: 3:45.
  game.scenario.count_time[0] = 75000;
  s.set_kill_limit(2, 300);
  s.start_kill_panel(2, 3);
  EXPECT_TRUE(s.kill_panel_shown(2));
  EXPECT_FALSE(s.kill_panel_shown(1));
  char text[32];
  KillInterface::counter_text(kill_interface.type_2, kill_interface.limit_2, text, sizeof text);
  EXPECT_STREQ(text, "3:45");
  // A kind above 5 shows no counter.
  KillInterface::counter_text(200, 300, text, sizeof text);
  EXPECT_STREQ(text, "");
  s.end_kill_panel(2);
  EXPECT_FALSE(s.kill_panel_shown(2));
  game.scenario.count_time[0] = 0;

  s.start_interlude(9);
  EXPECT_EQ(scenario_load_interface.mode, LoadScreenMode::interlude);
  EXPECT_EQ(scenario_load_interface.part_picture, 9);
  EXPECT_EQ(sys.requested_state, AppState::scenario_loading);
  scenario_load_interface.mode = LoadScreenMode::start_part;
  scenario_load_interface.part_picture = 0;
  sys.requested_state = AppState::none;

  s.open_shop(4, 5);
  EXPECT_EQ(buy_interface.facility, 4);
  EXPECT_EQ(buy_interface.customer, 5);
  EXPECT_FALSE(s.shop_open()) << "the shop is not shown yet";
  s.open_letter(12);
  EXPECT_EQ(letter_interface.loaded_type, 12);
  EXPECT_FALSE(s.letter_open());
  s.set_music_side_environment(0);
  EXPECT_EQ(sys.music_side_environment, 0);
  s.set_music_side_environment(1);
  EXPECT_EQ(sys.music_side_environment, 1);
  game.set_busy(1);
  EXPECT_EQ(s.cut_scene_flag(), 1);
  game.set_busy(0);
}

// The scripts' end-of-part calls reach the screens; the screens read the game's scenario end.
TEST(WiringTest, ScriptsReachTheEndOfPartScreensAndTheScreensTheGame) {
  wire_services();
  sys.game_running = 1;
  sys.set_game_speed(1.0f);
  ScriptImports& s = script_imports;
  s.game_over_message("Lost.");
  EXPECT_TRUE(game_over_interface.is_active());
  EXPECT_STREQ(game_over_interface.message, "Lost.");
  s.pause_game();
  EXPECT_EQ(sys.game_speed, 0.0f);
  EXPECT_FALSE(s.open_final_victory()) << "not over the game-over screen";
  EXPECT_FALSE(victory_interface.is_active());
  game_over_interface.close();
  EXPECT_TRUE(s.open_final_victory());
  EXPECT_TRUE(victory_interface.is_active());
  victory_interface.reset();
  s.open_ending(1);
  EXPECT_TRUE(ending_interface.is_active());
  EXPECT_EQ(ending_interface.kind, EndingInterface::BAD);
  ending_interface.close();

  ScreenImports& sc = screen_imports;
  EXPECT_EQ(sc.scenario(), &game.scenario);
  game.total_play_time = 4321;
  EXPECT_EQ(sc.total_play_time(), 4321u);
  EXPECT_EQ(sc.end_condition(0), nullptr);
  EXPECT_EQ(sc.end_condition(1), &game.end_conditions[0]);
  sc.set_game_result(3);
  EXPECT_EQ(game.end_state, 3);
  game.end_state = 0;
  game.total_play_time = 0;
  sys.resume_game();
  // What the screens loaded when they opened.
  game_over_interface.free();
  victory_interface.free();
  ending_interface.free();
}

TEST(WiringTest, ModelsReachTheAnimationGroups) {
  wire_services();
  EXPECT_FATAL(models_imports.group_acquire(1), "There is no animation group 1 (the table holds 0)");
  EXPECT_EQ(models_imports.group_first_animation(1), nullptr);
  {
    ScopedCwd cwd(sample_data_dir());
    os::Path::forget_listings();
    bone_name_res.load_built_in();
    game_set.init();
    game_set.select(game_set.find("STD"));
    animation_res.init();
    const int16_t horse = int16_t(animation_res.find_pack_entry("HORSE"));
    AnimGroup& group = *animation_res.group(horse);
    EXPECT_EQ(models_imports.group_request(horse), 1);
    while (!models_imports.group_load_step(horse)) {
    }
    EXPECT_TRUE(group.is_ready());
    EXPECT_EQ(models_imports.group_acquire(horse), 2);
    const AnimDef* first = models_imports.group_first_animation(horse);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "HORSE");
    EXPECT_EQ(models_imports.group_release(horse), 1);
    EXPECT_EQ(models_imports.group_release(horse), 0);
    EXPECT_EQ(models_imports.group_first_animation(horse), nullptr);
    animation_res.deinit();
    game_set.free();
    bone_name_res.free();
  }
  os::Path::forget_listings();
  use_test_imports();
}

TEST(WiringTest, TheDataTablesReachTheAnimationGroups) {
  wire_services();
  // A group the animation table lacks is a fatal error naming it.
  EXPECT_FATAL(data_imports.group_acquire(3), "There is no animation group 3 (the table holds 0)");
  EXPECT_FATAL(data_imports.group_is_ready(0), "There is no animation group 0 (the table holds 0)");
  // A group of the table answers as the group itself.
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_set.init();
  game_set.select(game_set.find("STD"));
  animation_res.init();
  ASSERT_NE(animation_res.group(1), nullptr);
  EXPECT_EQ(data_imports.group_is_ready(1), animation_res.group(1)->is_ready());
  EXPECT_FATAL(data_imports.group_release(animation_res.group_count() + 1),
               "There is no animation group " + std::to_string(animation_res.group_count() + 1) +
                   " (the table holds " + std::to_string(animation_res.group_count()) + ")");
  animation_res.deinit();
  game_set.free();
  os::Path::forget_listings();
}

TEST(WiringTest, TheDataTablesReachTheAnimationEntries) {
  wire_services();
  EXPECT_FATAL(data_imports.entry_acquire(1), "There is no animation entry 1 (the table holds 0)");
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  bone_name_res.load_built_in();
  game_set.init();
  game_set.select(game_set.find("STD"));
  animation_res.init();
  // The groups' entry of a file is found whatever the case; another name adds one, found again.
  const int32_t figure = animation_res.find("ANIM\\", "FIGURE");
  ASSERT_NE(figure, 0);
  const int32_t count = animation_res.entry_count();
  EXPECT_EQ(data_imports.entry_find_or_add("anim\\", "figure"), figure);
  struct Case {
    const char* dir;
    const char* name;
  };
  // A name longer than an entry keeps is looked up as kept, not added again and again.
  const Case added[] = {{"ITEM\\ANIM\\", "CHEST"}, {"ITEM\\ANIM\\", "A_NAME_LONGER_THAN_THIRTY_TWO_LETTERS"}};
  for (const Case& c : added) {
    SCOPED_TRACE(c.name);
    const int32_t n = data_imports.entry_find_or_add(c.dir, c.name);
    EXPECT_GT(n, count);
    EXPECT_EQ(data_imports.entry_find_or_add(c.dir, c.name), n);
    EXPECT_STREQ(animation_res[n]->directory, c.dir);
    EXPECT_EQ(std::string(c.name).substr(0, 32), animation_res[n]->name);
  }
  EXPECT_EQ(animation_res.entry_count(), count + 2);
  // Loading by reference count, at once and in steps.
  EXPECT_EQ(data_imports.entry_animation(figure), nullptr);
  EXPECT_EQ(data_imports.entry_request(figure), 1);
  EXPECT_FALSE(data_imports.entry_is_ready(figure));
  for (int i = 0; i < 2000 && !data_imports.entry_is_ready(figure); ++i) {
    os::sleep_alertable(5);
    data_imports.entry_load_step(figure);
  }
  ASSERT_TRUE(data_imports.entry_is_ready(figure));
  EXPECT_EQ(data_imports.entry_acquire(figure), 2);
  const AnimDef* animation = data_imports.entry_animation(figure);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation, animation_res[figure]->definition.get());
  EXPECT_EQ(data_imports.entry_release(figure), 1);
  EXPECT_EQ(data_imports.entry_release(figure), 0);
  EXPECT_EQ(data_imports.entry_animation(figure), nullptr);
  const int32_t outside = animation_res.entry_count() + 1;
  EXPECT_FATAL(data_imports.entry_release(outside), "There is no animation entry " + std::to_string(outside) +
                                                        " (the table holds " + std::to_string(outside - 1) +
                                                        ")");
  animation_res.deinit();
  game_set.free();
  bone_name_res.free();
  os::Path::forget_listings();
  use_test_imports();
}

}  // namespace

// A hire pays from the game's gold and counts in the scenario's results; short gold shows the
// interface text's message once until the scenario's flag is cleared.
TEST(WiringTest, HiringPaysFromTheGoldAndCountsInTheScenario) {
  wire_services();
  const std::string table = "texts\r\n1\r\n#\r\n602|MESSAGE|2|Too little gold\r\n";
  FileTxt text(table.data(), static_cast<uint32_t>(table.size()));
  text_interf.load(text, "T_INTERF.TXR");
  game.scenario.reset();
  message_array_interface.reset();
  game.gold = 500;
  EXPECT_EQ(units_imports.player_gold(), 500);
  units_imports.spend_gold(320);
  EXPECT_EQ(game.gold, 180);
  units_imports.mercenary_hired(320);
  units_imports.mercenary_hired(INT32_MAX);
  EXPECT_EQ(game.scenario.enemies_bribed, 2);
  EXPECT_EQ(game.scenario.bribe_cost, INT32_MAX) << "the spent gold is held at the largest value";
  units_imports.gold_short();
  units_imports.gold_short();
  ASSERT_EQ(message_array_interface.queued.size(), 1u);
  EXPECT_EQ(message_array_interface.queued[0].text, "Too little gold");
  EXPECT_EQ(game.scenario.bribe_refusal_shown, 1);
  game.scenario.reset();
  message_array_interface.reset();
  game.gold = 0;
  use_test_imports();
}

TEST(WiringStatusBarTest, TheCameraReachesTheUnitsBarsAndTheCommandModesGroupDecidesTheSelected) {
  wire_services();
  player_controller = PlayerController{};
  EXPECT_FALSE(units_imports.rts_group_contains(5));
  player_controller.groups[2][0] = 5;
  player_controller.group_count[2] = 1;
  player_controller.current_group = 2;
  EXPECT_TRUE(units_imports.rts_group_contains(5));
  player_controller = PlayerController{};
  Camera camera;
  camera.init();
  // An empty unit array: the update runs over no unit.
  world_imports.update_status_bars(camera);
  camera.deinit();
  use_test_imports();
}

TEST(WiringTest, AHeroOffHisLadderEndsTheControllersClimbing) {
  wire_services();
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "SOLDIER");
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  const int32_t hero = unit_array.add(type);
  player_controller.unit_recno = uint32_t(hero);
  player_controller.item_control = 1;
  units_imports.leave_common();
  EXPECT_EQ(player_controller.item_control, 0);
  player_controller.unit_recno = 0;
  unit_array.clear();
  unit_res.deinit();
}

TEST(WiringTest, AUnitsBodyCarriesItsRiderUnlessHeGetsOnOrOffAndItsCartsRider) {
  wire_services();
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "SOLDIER");
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  Unit& horse = *unit_array[unit_array.add(type)];
  Unit& rider = *unit_array[unit_array.add(type)];
  Unit& cart_rider = *unit_array[unit_array.add(type)];
  Actor horse_body, rider_body, cart_rider_body;
  for (auto [u, a] : {std::pair{&horse, &horse_body}, std::pair{&rider, &rider_body},
                      std::pair{&cart_rider, &cart_rider_body}}) {
    a->kind = Actor::KIND_UNIT;
    a->owner = u;
    u->actor = a;
  }
  horse.rider_recno = rider.recno;
  horse.cart_rider_recno = cart_rider.recno;
  const struct {
    const char* name;
    int16_t rider_action;
    bool carried;
  } cases[] = {
      {"riding", act::H_IDLE, true},
      {"getting on, left", act::H_MNT_L, false},
      {"getting on, right", act::H_MNT_R, false},
      {"getting off, left", act::H_DMNT_L, false},
      {"getting off, right", act::H_DMNT_R, false},
      {"thrown off", act::H_DROP, true},
  };
  for (const auto& c : cases) {
    rider.action = c.rider_action;
    CarriedActors out;
    physics_imports.carried_actors(horse_body, out);
    EXPECT_EQ(out.ahead, c.carried ? &rider_body : nullptr) << c.name;
    EXPECT_EQ(out.behind, &cart_rider_body) << c.name;
  }
  // Records that name nobody carry nobody; an item's actor carries nothing.
  horse.rider_recno = 99;
  horse.cart_rider_recno = 0;
  CarriedActors none;
  physics_imports.carried_actors(horse_body, none);
  EXPECT_EQ(none.ahead, nullptr);
  EXPECT_EQ(none.behind, nullptr);
  horse_body.kind = Actor::KIND_ITEM;
  horse.rider_recno = rider.recno;
  physics_imports.carried_actors(horse_body, none);
  EXPECT_EQ(none.ahead, nullptr);
  for (Unit* u : {&horse, &rider, &cart_rider}) u->actor = nullptr;
  unit_array.clear();
  unit_res.deinit();
}

// What a gate reads of the unit that hits or opens it, the unit it refuses, the controlled unit and
// the HUD's target.
TEST(WiringTest, StructuresReachTheUnitsTheControllerAndTheHud) {
  wire_services();
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "KORLEM");
  t.kind = 11;
  t.hit_points = 10;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  Unit& korlem = *unit_array[unit_array.add(type)];
  korlem.facing = 1.5f;
  ItemAttacker a;
  ASSERT_TRUE(items_imports.attacker(korlem.recno, a));
  EXPECT_STREQ(a.type_name, "KORLEM");
  EXPECT_EQ(a.kind, 11);
  EXPECT_EQ(a.heading, 1.5f);
  EXPECT_EQ(a.weapon_damage, korlem.weapon_damage());
  EXPECT_FALSE(items_imports.attacker(korlem.recno + 1, a));
  items_imports.set_refused_item(korlem.recno, 12);
  EXPECT_EQ(korlem.interact_item, 12);
  player_controller.unit_recno = uint32_t(korlem.recno);
  EXPECT_EQ(items_imports.controlled_unit(), korlem.recno);
  player_controller.unit_recno = 0;
  // No item 3: the HUD keeps the target it has.
  main_game_interface.target_recno = 9;
  items_imports.set_target_item(3);
  EXPECT_EQ(main_game_interface.target_recno, 9);
  main_game_interface.target_recno = 0;
  // A gate outside any loaded scene has nobody near it.
  Item gate;
  EXPECT_FALSE(items_imports.gate_kept_open(gate, 300.0f));
  // No unit keeps a siege tower's mount state yet.
  EXPECT_EQ(items_imports.siege_tower_mount_state(korlem.recno), -1);
  // Unique items handed out and the food crates reach the game and its scenario.
  EXPECT_FALSE(items_imports.unique_item_already_given(4));
  game.add_unique_item_given(4);
  EXPECT_TRUE(items_imports.unique_item_already_given(4));
  game.load_unique_items_from_profile(Profile());
  const int32_t crates = game.scenario.food_crates;
  items_imports.food_crate_got();
  EXPECT_EQ(game.scenario.food_crates, crates + 1);
  game.scenario.food_crates = crates;
  unit_array.clear();
  unit_res.deinit();
}

// A facility's box sees the live units standing on it, edges included; a barrack's leader comes
// with its names, place, troop, opening order and full points, and gathers the free units of its
// troop number.
TEST(WiringTest, FacilitiesSeeAndMakeTheirUnits) {
  wire_services();
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "CAPTAIN");
  t.rank = 3;
  t.hit_points = 40;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  Unit& free_soldier = *unit_array[unit_array.add(type)];
  free_soldier.set_rank(0);
  free_soldier.team_id = 5;
  free_soldier.set_position(10.0f, 4.0f, 0.0f);
  free_soldier.hit_point = 10;
  const BBox box{{0, 0, 0}, {10, 10, 100}};
  EXPECT_TRUE(items_imports.unit_in_box(box));
  EXPECT_FALSE(items_imports.unit_in_box(BBox{{10.5f, 0, 0}, {20, 10, 100}}));
  free_soldier.hit_point = 0;
  EXPECT_FALSE(items_imports.unit_in_box(box));
  free_soldier.hit_point = 10;

  UnitSpawn s;
  s.unit_type = type;
  s.troop = 5;
  s.leader = true;
  s.name = "Bren";
  s.second_name = "Cpt";
  s.position = D3DVECTOR{1, 2, 3};
  s.heading = 0.5f;
  s.order_type = 7;
  s.order_priority = 5;
  s.order_duration_ms = 5000;
  s.level = 1;
  const int32_t recno = items_imports.spawn_unit(s);
  Unit* u = unit_array[recno];
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->name, "Bren");
  EXPECT_EQ(u->short_name, "Cpt");
  EXPECT_EQ(u->position.x, 1.0f);
  EXPECT_EQ(u->position.z, 3.0f);
  EXPECT_EQ(u->facing, 0.5f);
  EXPECT_NEAR(u->move_angle, 28.6479f, 1e-3f);
  EXPECT_EQ(u->team_id, 5);
  EXPECT_TRUE(u->is_troop_leader());
  EXPECT_EQ(free_soldier.leader_recno, u->recno);
  EXPECT_NE(u->action_queue, nullptr);
  EXPECT_EQ(u->hit_point, u->max_hit_point());
  EXPECT_GT(u->hit_point, 0);
  // A type nobody knows makes no unit.
  s.unit_type = 0;
  EXPECT_EQ(items_imports.spawn_unit(s), 0);
  unit_array.clear();
  unit_res.deinit();
}

// The frame's facility pass packs the live units' positions once: a leader a barrack makes is in
// the yard for the next barrack of the same pass, and a unit that walks out, in or dies between two
// passes is seen by the second.
TEST(WiringTest, FacilityPassesSeeTheUnitsAsTheyStand) {
  wire_services();
  struct Case {
    const char* what;
    int barracks;
    D3DVECTOR blocker;  // far away: it stands nowhere near the yard
    void (*between)(Unit& blocker);
    int leaders_first, leaders_second;  // leaders made by the end of each pass
  } cases[] = {
      {"two barracks on one yard", 2, {5000, 5000, 0}, [](Unit&) {}, 1, 1},
      {"a unit walks out", 1, {100, 100, 0}, [](Unit& u) { u.set_position(5000, 5000, 0); }, 0, 1},
      {"a unit dies", 1, {120, 80, 0}, [](Unit& u) { u.hit_point = 0; }, 0, 1},
      {"a unit stays", 1, {80, 120, 0}, [](Unit&) {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "CAPTAIN");
    t.hit_points = 10;
    const int16_t type = int16_t(unit_res.add(std::move(t)));
    Unit& blocker = *unit_array[unit_array.add(type)];
    blocker.hit_point = 10;
    blocker.set_position(c.blocker.x, c.blocker.y, c.blocker.z);
    for (int i = 0; i < c.barracks; ++i) {
      Barrack& b = *facility_array[facility_array.add(Facility::BARRACK)]->as_barrack();
      b.set_placement(100, 100, 0, BBox{{80, 80, -64}, {120, 120, Barrack::MAP_HEIGHT + 64}});
      b.add_leader(type, int16_t(i + 1), 1, "Leader", "");
    }
    const auto leaders = [] {
      int n = 0;
      for (int32_t i = 1; i <= unit_array.size(); ++i)
        if (const Unit* u = unit_array[i]) n += u->name == "Leader" ? 1 : 0;
      return n;
    };
    process_facilities();
    EXPECT_EQ(leaders(), c.leaders_first);
    c.between(blocker);
    process_facilities();
    EXPECT_EQ(leaders(), c.leaders_second);
    facility_array.deinit();
    unit_array.clear();
    unit_res.deinit();
  }
}

// A workshop reads a type's value and a unit's footprint, moves a unit to a spot, deletes one it
// could not place, and tells the player of a finished engine.
TEST(WiringTest, WorkshopsPlaceAndDeleteTheirEngines) {
  wire_services();
  struct Case {
    int32_t shape;
    float radius;
  } cases[] = {{SHAPE_NONE, 0.0f}, {SHAPE_SPHERE, 30.0f}, {SHAPE_BOX3D, 50.0f}, {SHAPE_CYLINDER, 12.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "RAM");
    t.hit_points = 10;
    t.unit_value = 77;
    t.shape = c.shape;
    t.sphere[3] = 30.0f;
    // A 60 x 80 box: half its diagonal is 50.
    const float box[6] = {-30, -40, 0, 30, 40, 20};
    std::copy(std::begin(box), std::end(box), t.box);
    t.cylinder[3] = 12.0f;
    const int16_t type = int16_t(unit_res.add(std::move(t)));
    EXPECT_EQ(items_imports.unit_type_value(type), 77);
    const int32_t recno = unit_array.add(type);
    EXPECT_FLOAT_EQ(items_imports.unit_footprint_radius(recno), c.radius);
    EXPECT_FLOAT_EQ(items_imports.unit_footprint_radius(recno + 50), 0.0f);
    unit_array.clear();
    unit_res.deinit();
  }
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "RAM");
  t.hit_points = 10;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  const int32_t recno = unit_array.add(type);
  // A unit without a body stands anywhere.
  EXPECT_TRUE(items_imports.unit_fits_at(recno, D3DVECTOR{400, 500, 6}, 1.5707964f));
  EXPECT_EQ(unit_array[recno]->position.y, 500.0f);
  EXPECT_EQ(unit_array[recno]->facing, 1.5707964f);
  EXPECT_FALSE(items_imports.unit_fits_at(recno + 1, D3DVECTOR{0, 0, 0}, 0.0f));
  items_imports.delete_unit(recno);
  EXPECT_EQ(unit_array[recno], nullptr);
  items_imports.delete_unit(recno);
  const int32_t added = short_message_interface.added;
  items_imports.workshop_finished();
  EXPECT_EQ(short_message_interface.added, added + 1);
  EXPECT_EQ(short_message_interface.newest_type, 2);
  unit_array.clear();
  unit_res.deinit();
}

// A place counts its barrack's leader and members still to come (none for another facility), and an office's
// flags swap the flag items standing inside its place (and no other).
TEST(WiringTest, PlacesCountBarrackSpawnsAndSwapTheirFlags) {
  wire_services();
  Place& village = *place_array[place_array.add()];
  village.set_name(0, Place::VILLAGE, "Bree");
  village.set_position(D3DVECTOR{500, 500, 0}, BBox{{0, 0, -100}, {1000, 1000, 500}});
  Barrack& b = *facility_array[facility_array.add(Facility::BARRACK)]->as_barrack();
  village.attach_facility(b.links);
  PlaceServices& s = place_services();
  EXPECT_EQ(s.barrack_garrison(b.links.facility), 0);
  b.add_leader(7, 3, 1, "Bren", "");
  b.add_member(8, 3, 4, 1);
  EXPECT_EQ(s.barrack_garrison(b.links.facility), 5);
  b.leader_recno = 44;
  EXPECT_EQ(s.barrack_garrison(b.links.facility), 4);
  EXPECT_EQ(s.barrack_garrison(b.links.facility + 1), 0);

  const char* names[] = {"Object\\Models_Items\\Flags\\EnglishFlag\\english_flag",
                         "Object\\Models_Items\\Flags\\FrenchFlag\\french_flag"};
  int16_t flag[2] = {};
  for (int i = 0; i < 2; ++i) {
    ItemInfo t;
    t.name = names[i];
    flag[i] = item_res.add(t);
  }
  const D3DVECTOR spots[] = {{100, 100, 0}, {1500, 100, 0}};
  for (const D3DVECTOR& at : spots) {
    Item& it = *item_array[item_array.create(flag[0])];
    it.set_position(at.x, at.y, at.z);
  }
  RecruitFacility& office = *facility_array[facility_array.add(Facility::RECRUIT)]->as_recruit();
  village.attach_facility(office.links);
  village.captured = 1;
  office.update_flag();
  int16_t inside = 0, outside = 0;
  for (int32_t i = 1; i <= item_array.size(); ++i)
    if (const Item* it = item_array[i]) (it->position.x < 1000 ? inside : outside) = it->item_type;
  EXPECT_EQ(inside, flag[1]);
  EXPECT_EQ(outside, flag[0]);
  village.captured = 0;
  office.update_flag();
  for (int32_t i = 1; i <= item_array.size(); ++i)
    if (const Item* it = item_array[i]) EXPECT_EQ(it->item_type, flag[0]);
  facility_array.deinit();
  item_array.deinit();
  item_res.deinit();
  place_array.clear();
}

// A map entry of a type with a class becomes a facility in its place's chain, with its placement and
// at most two entrances; a type without a class makes none.
TEST(WiringTest, TheMapsFacilityEntriesBecomeFacilities) {
  wire_services();
  const int place = place_array.add();
  place_array[place]->set_name(0, Place::VILLAGE, "Bree");
  MapFacilityDesc d;
  d.type = "barrack";
  d.place = "BREE";
  d.name = "Bree barracks";
  d.position = D3DVECTOR{100, 200, 10};
  d.heading = 1.0f;
  d.area = BBox{{90, 190, -54}, {110, 210, 962}};
  d.entrance_count = 2;
  d.entrances[1] = D3DVECTOR{5, 6, 7};
  const char none[] = "";
  FileTxt text(none, 0);
  const int n = world_imports.create_map_facility(d, text);
  Facility* f = facility_array[n];
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->as_barrack(), nullptr);
  EXPECT_STREQ(f->name, "Bree barracks");
  EXPECT_EQ(f->place(), place_array[place]);
  EXPECT_EQ(place_array[place]->first_facility(), &f->links);
  EXPECT_EQ(f->position.y, 200.0f);
  EXPECT_EQ(f->heading, 1.0f);
  EXPECT_EQ(f->entrance_count, 2);
  EXPECT_EQ(f->entrances[1].y, 6.0f);
  d.type = "STABLE";
  EXPECT_EQ(world_imports.create_map_facility(d, text), 0);
  EXPECT_EQ(facility_array.size(), 1);
  d.type = "Shop";
  Facility* shop = facility_array[world_imports.create_map_facility(d, text)];
  ASSERT_NE(shop, nullptr);
  EXPECT_NE(shop->as_shop(), nullptr);
  d.type = "WORKSHOP";
  Facility* workshop = facility_array[world_imports.create_map_facility(d, text)];
  ASSERT_NE(workshop, nullptr);
  EXPECT_NE(workshop->as_workshop(), nullptr);
  facility_array.deinit();
  EXPECT_EQ(place_array[place]->first_facility(), nullptr);
  place_array.clear();
}

// A projectile reads its shooter (type, target, rider, equipment) and the unit whose body it struck,
// turns its shooter, and its item follows its actor; a deactivated world drops every projectile.
TEST(WiringTest, ProjectilesReadTheirShootersAndTheirItemsFollowTheFlight) {
  wire_services();
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "AUTOBOW");
  t.kind = 4;
  t.height = 120;
  t.ammo_item = 3;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  Unit& shooter = *unit_array[unit_array.add(type)];
  Unit& target = *unit_array[unit_array.add(type)];
  target.hit_point = 10;
  shooter.set_position(5.0f, 6.0f, 7.0f);
  shooter.aim_unit = target.recno;
  ShotUnit seen;
  ASSERT_TRUE(items_imports.shot_unit(shooter.recno, seen));
  EXPECT_STREQ(seen.type_name, "AUTOBOW");
  EXPECT_EQ(seen.type_kind, 4);
  EXPECT_EQ(seen.height, 120.0f);
  EXPECT_EQ(seen.ammo_item, 3);
  EXPECT_EQ(seen.position, (D3DVECTOR{5.0f, 6.0f, 7.0f}));
  EXPECT_EQ(seen.target_unit, target.recno);
  EXPECT_FALSE(seen.controlled);
  // A dead target is no target.
  target.hit_point = 0;
  ASSERT_TRUE(items_imports.shot_unit(shooter.recno, seen));
  EXPECT_EQ(seen.target_unit, 0);
  EXPECT_FALSE(items_imports.shot_unit(999, seen));

  items_imports.set_move_angle(shooter.recno, 45.0f);
  EXPECT_EQ(shooter.get_move_angle(), 45.0f);
  Actor body;
  body.kind = SceneActor::KIND_UNIT;
  body.owner = &target;
  EXPECT_EQ(items_imports.unit_of_actor(body), target.recno);
  body.kind = Actor::KIND_ITEM;
  EXPECT_EQ(items_imports.unit_of_actor(body), 0);
  body.owner = nullptr;

  const int32_t flying = item_array.create(0);
  ThrowItem arrow;
  arrow.item = flying;
  models_imports.projectile_moved(&arrow, D3DVECTOR{10.0f, 20.0f, 30.0f});
  EXPECT_EQ(item_array[flying]->position, (D3DVECTOR{10.0f, 20.0f, 30.0f}));
  arrow.item = 0;
  item_array.del(flying);

  world_imports.drop_projectiles();
  EXPECT_EQ(throw_item_array.size(), 0);
  unit_array.clear();
  unit_res.deinit();
}

// The item functions reach the short messages and the game's known item types.
TEST(WiringTest, ItemFunctionsReachTheShortMessagesAndTheKnownTypes) {
  wire_services();
  const int32_t added = short_message_interface.added;
  script_imports.short_message("You got 20 arrows");
  EXPECT_EQ(short_message_interface.added, added + 1);
  EXPECT_EQ(short_message_interface.newest, "You got 20 arrows");
  const int16_t type = 7;
  const int32_t count = game.known_count;
  ASSERT_FALSE(game.is_known_item(type));
  EXPECT_FALSE(script_imports.is_known_item(type));
  script_imports.add_known_item(type);
  EXPECT_TRUE(script_imports.is_known_item(type));
  EXPECT_TRUE(game.is_known_item(type));
  script_imports.open_armory(type, 1);
  game.known_count = count;
}

// The camera's obstacle pass and ground height read the item and its type's camera settings.
TEST(WiringTest, TheCameraReadsTheItemsOfActors) {
  wire_services();
  ItemInfo wall;
  wall.modifies_camera = 1;
  wall.has_path = 2;
  const int16_t type = item_res.add(wall);
  const int32_t recno = item_array.create(type);
  ASSERT_NE(item_array[recno], nullptr);
  Actor actor;
  actor.kind = Actor::KIND_ITEM;
  actor.owner = item_array[recno];
  CameraItem seen;
  ASSERT_TRUE(world_imports.camera_item(actor, seen));
  EXPECT_EQ(seen.record, recno);
  EXPECT_EQ(seen.modifies_camera, 1);
  EXPECT_EQ(seen.can_be_transparent, 0);
  EXPECT_EQ(seen.has_path, 2);
  actor.kind = SceneActor::KIND_UNIT;
  EXPECT_FALSE(world_imports.camera_item(actor, seen));
  actor.owner = nullptr;
  item_array.del(recno);
  item_res.deinit();
}

// A dialog line shown goes into the message log once per scenario, under its number and the game
// clock; the scenario's end takes the boxes and the voices away.
TEST(WiringTest, DialogLinesReachTheMessageLogAndTheScenariosEndTheBoxes) {
  wire_services();
  message_log.reset();
  game.scenario.number = 3;
  frame_clock.game_ms = 4500;
  script_imports.log_dialog_line("_Brul:_ We ride.", "KOVS1");
  script_imports.log_dialog_line("_BRUL:_ we ride.", "KOVS1");
  ASSERT_EQ(message_log.count(), 1);
  const MessageLog::Entry& e = message_log.entries[0];
  EXPECT_EQ(e.scenario, 3);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.text, "_Brul:_ We ride.");
  EXPECT_EQ(e.time, 4500u);
  EXPECT_EQ(e.speaker, "KOVS1");
  game.scenario.number = 4;
  script_imports.log_dialog_line("_Brul:_ We ride.", "KOVS1");
  EXPECT_EQ(message_log.count(), 2) << "another scenario logs it again";
  EXPECT_EQ(media_imports.dialog_voice(16385), dialog_voice_list[16385]);
  game_imports.free_dialog_voices();
  EXPECT_EQ(dialog_box_manager.count(), 0);
  EXPECT_EQ(dialog_voice_list.count(), 0);
  message_log.reset();
  game.scenario.number = 0;
  frame_clock = FrameClock{};
}
