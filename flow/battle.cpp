#include "flow/battle.h"

#include <string>
#include <vector>

#include "control/critical_attack_display.h"
#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "game/profile.h"
#include "game/profile_array.h"
#include "game/save_stream.h"
#include "media/ambient_music_player.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "physics/physis_sys.h"
#include "screens/main_game_interface.h"
#include "screens/message_array_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/vict_interface.h"
#include "script/script.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_array.h"

Battle battle;

namespace {

const char* const SCRIPT_FOLDER = "SCRIPT\\SCENARIO\\";

std::string script_path(const char* name) {
  return std::string(SCRIPT_FOLDER) + name + ".SCE";
}

// The whole file as a NUL-terminated text; false when it cannot be read.
bool read_text(const std::string& path, std::vector<char>& text) {
  File file;
  if (!file.open(path.c_str())) return false;
  const int64_t size = file.size();
  text.assign(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const bool ok = size <= 0 || file.read(text.data(), static_cast<size_t>(size));
  file.close();
  return ok;
}

// The first view while no unit is followed: a point west of the start point, above the ground,
// seen from behind it, looking east and a little down.
constexpr float EYE_BACK = 1500.0f;
constexpr float EYE_HEIGHT = 250.0f;
constexpr float EYE_PITCH = 0.22f;
constexpr float EYE_DISTANCE = 1500.0f;

}  // namespace

void Battle::music_tick() {
  step("music tick");
  music_player.update();
  ambient_music_player.update();
}

void Battle::progress(int base) {
  const std::string name = "progress " + std::to_string(base);
  step(name.c_str());
  scenario_load_interface.report_base(base);
}

int Battle::fail(const std::string& why) {
  error = why;
  state = STATE_IDLE;
  return 0;
}

int Battle::load_part_script(ScenarioPart& part) {
  const std::string path = script_path(part.script_name);
  if (!Misc::file_exists(path.c_str())) return fail("The scenario part's script " + path + " is missing.");
  std::vector<char> text;
  if (!read_text(path, text)) return fail("The scenario part's script " + path + " cannot be read.");
  step("compile part script");
  delete part.script;
  part.script = new Script();
  if (!ScriptStatementCompile::compile(*part.script, text.data(), path.c_str())) {
    const std::string why =
        "The scenario part's script " + path + " does not compile:\n" + part.script->compile_error();
    delete part.script;
    part.script = nullptr;
    return fail(why);
  }
  part.script->load_dialog_text(path.substr(0, path.size() - 4).c_str());
  music_tick();
  return 1;
}

int Battle::run_description_script(const ScenarioPart& part) {
  const std::string path = script_path(part.description_script_name);
  if (!Misc::file_exists(path.c_str()))
    return fail("The scenario part's description script " + path + " is missing.");
  std::vector<char> text;
  if (!read_text(path, text))
    return fail("The scenario part's description script " + path + " cannot be read.");
  step("run description script");
  Script once;
  if (!ScriptStatementCompile::compile(once, text.data(), path.c_str()))
    return fail("The scenario part's description script " + path + " does not compile:\n" +
                once.compile_error());
  once.load_dialog_text(path.substr(0, path.size() - 4).c_str());
  once.execute();
  music_tick();
  return 1;
}

void Battle::renumber_bodies() {
  // A new body takes the slot the last one freed: the handles, and so the order the collision world
  // steps the bodies in, would follow how the battle before ended (who fell first). With no body
  // left the tables start afresh.
  for ([[maybe_unused]] const auto& body : physis_sys.objects) return;
  physis_sys.objects.clear();
  physis_sys.active_list.clear();
  physis_sys.active_free.clear();
}

void Battle::start(int n, int p, int keep) {
  ++start_count;
  error.clear();
  step("Battle::start");
  // The message log has nothing to clear until it keeps messages.
  end(keep);
  // A battle's game clock starts at the same time whenever it is entered: the map's units keep
  // their timers from 0, and the first regeneration or thought must not hang on how long the
  // program ran before.
  if (!keep) {
    frame_clock.game_ms = BATTLE_CLOCK_START;
    renumber_bodies();
  }
  step("Scenario::select");
  game.scenario.select(n);
  game.scenario.current = game.scenario.requested = p;
  game.end_state = 0;
  state = STATE_IDLE;
  step("Game::load_world_arrays");
  game.load_world_arrays();
  player_controller.charmove_detect_block = 0;
  music_tick();
  if (!game.scenario.load_error.empty()) {
    fail(game.scenario.load_error);
    game.scenario.select(0);
    return;
  }
  ScenarioPart* part = game.scenario.current_part();
  if (!part || game.scenario.number == 0) {
    fail("The scenario file " + Scenario::file_name(n) + " has no part " + std::to_string(p) + ".");
    game.scenario.select(0);
    return;
  }
  if (!load_part_script(*part)) {
    const std::string why = error;
    game.scenario.select(0);
    error = why;
    return;
  }
  if (!run_description_script(*part)) return;
  state = STATE_COMPILED;
}

void Battle::end(int keep) {
  step("Battle::end");
  step("CameraManager::deinit");
  camera_manager.deinit();
  step("LightSystem::deinit");
  light_system.deinit();
  step("Game::unload_world_arrays");
  game.unload_world_arrays(keep);
  state = STATE_IDLE;
  error.clear();
}

D3DVECTOR Battle::start_point() const {
  const World* world = world_array.current;
  if (!world) return D3DVECTOR{0.0f, 0.0f, 0.0f};
  return D3DVECTOR{(world->box.min.x + world->box.max.x) / 2, (world->box.min.y + world->box.max.y) / 2,
                   0.0f};
}

int Battle::make_world(const ScenarioPart& part, bool report) {
  // The area file is checked first: a missing one is the player's data, not a fault of the program.
  const std::string file = std::string("MAP\\") + part.world_name + ".WOR";
  if (!Misc::file_exists(file.c_str())) return fail("The scenario part's world " + file + " is missing.");
  step("WorldArray::add");
  const int recno = world_array.add();
  step("World::init");
  world_array[recno]->init(1, part.world_name, part.world_name, nullptr);
  music_tick();
  if (report) progress(5);
  music_tick();
  step("WorldArray::set_current");
  world_array.set_current(recno);
  // Before the part's first script pass, so that what the script sets (the fog distance) stays.
  step("CameraManager::init");
  camera_manager.init();
  step("PlayerController::reset");
  player_controller.reset();
  music_tick();
  if (report) progress(15);
  return 1;
}

void Battle::load_start_scenes() {
  World* world = world_array.current;
  if (!world) return;
  const D3DVECTOR at = start_point();
  const BBox load = World::box_around(at, LOAD_REACH), keep = World::box_around(at, KEEP_REACH);
  step("World::update_visible_scenes");
  world->update_visible_scenes(&load, &keep, 1);
  music_tick();
  const CameraView view = start_view();
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, Misc::now_ms());
  main_camera.set_view(view);
}

void Battle::load_scenes_and_camera() {
  // The part script names the main character, who becomes the controlled hero (a resumed game keeps
  // its own); the hero camera follows him and the scenes load around him. Without one the scenes
  // load around the start point, and the free camera looks at it from behind.
  const int32_t hero = player_controller.unit_recno ? static_cast<int32_t>(player_controller.unit_recno)
                                                    : int32_t{unit_array.main_character};
  if (hero) {
    step("PlayerController::set_controlled_unit");
    player_controller.set_controlled_unit(hero);
  }
  D3DVECTOR at = start_point();
  if (const Unit* followed = unit_array[static_cast<int32_t>(player_controller.unit_recno)])
    followed->get_position(at);
  const BBox load = World::box_around(at, LOAD_REACH), keep = World::box_around(at, KEEP_REACH);
  step("World::update_visible_scenes");
  world_array.current->update_visible_scenes(&load, &keep, 1);
  music_tick();
  state = STATE_SCENES;
  step("CriticalAttackDisplay::init");
  critical_attack_display.init(0);
  if (!player_controller.unit_recno) {
    const CameraView view = start_view();
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, Misc::now_ms());
    main_camera.set_view(view);
  }
  // Behind the load screen: no frame of play draws a state combination for the first time.
  step("CameraManager::warm_up");
  warm_up();
  music_tick();
  // The collision world's clock starts with play: its steps move the bodies from now on.
  step("PhysisSys::reset_clock");
  physis_sys.reset_clock(1);
}

void Battle::warm_up() {
  if (!warm_up_scenes) return;
  camera_manager.begin_warm_up();
  uint32_t drawn = Misc::now_ms();
  while (camera_manager.warm_up_step(WARM_UP_STEP_US)) {
    music_player.update();
    ambient_music_player.update();
    // The load screen stays alive between the steps.
    if (Misc::now_ms() - drawn >= LOAD_SCREEN_REDRAW_MS) {
      scenario_load_interface.redraw();
      drawn = Misc::now_ms();
    }
  }
}

CameraView Battle::start_view() const {
  const D3DVECTOR at = start_point();
  CameraView view;
  view.target = D3DVECTOR{at.x - EYE_BACK, at.y, at.z + EYE_HEIGHT};
  view.heading = 0.0f;
  view.pitch = EYE_PITCH;
  view.roll = 0.0f;
  view.distance = EYE_DISTANCE;
  return view;
}

int Battle::write(SaveWriter& w) const {
  uint8_t word[4];
  bytes::put_u32(word, static_cast<uint32_t>(state));
  return w.record(word, 4);
}

int Battle::read(SaveReader& r) {
  uint8_t word[4];
  if (!r.record(word, 4)) return 0;
  state = bytes::get_i32(word);
  return 1;
}

int Battle::enter_part() {
  ++enter_count;
  step("Battle::enter_part");
  // A failed start leaves no part to enter: its reason goes to the player instead of a load
  // screen waiting for a part that never comes.
  ScenarioPart* part = game.scenario.current_part();
  auto give_up = [&](const std::string& why) {
    fail(why);
    error_reporter.warn("%s", error.c_str());
    game.unload_world_arrays(0);
    return 0;
  };
  if (state != STATE_COMPILED || !part || !part->script)
    return give_up(error.empty() ? std::string("No scenario part was started.") : error);
  if (!part->world_name[0])
    return give_up("The scenario file " + Scenario::file_name(game.scenario.number) +
                   " names no world for part " + std::to_string(game.scenario.current) + ".");
  step("CutSceneInterface::reset");
  cut_scene_interface.reset();
  music_tick();
  if (game.scenario.number != Game::SCENARIO_TRAINING) {
    if (!make_world(*part, true)) return give_up(error);
  }
  Profile* profile = profile_array.current();
  if (!profile)
    return give_up("There is no player profile to play scenario " + std::to_string(game.scenario.number) +
                   ".");
  step("take profile");
  game.load_unique_items_from_profile(*profile);
  game.load_known_items_from_profile(*profile);
  game.gold = profile->gold;
  game.total_play_time = profile->play_time;
  // The units the script makes stand in loaded scenes from the start.
  load_start_scenes();
  step("run part script");
  part->script->rewind();
  part->script->execute();
  music_tick();
  step("MessageArrayInterface::reset");
  message_array_interface.reset();
  if (!world_array.current) return give_up("The scenario part has no world to enter.");
  load_scenes_and_camera();
  step("MouseKey::flush");
  mouse.flush();
  music_tick();
  player_controller.command_points = profile->command_points;
  state = STATE_RUNNING;
  game.scenario.part_start_time = frame_clock.game_ms;
  sys.set_game_speed(1.0f);
  step("progress done");
  scenario_load_interface.report_done();
  music_tick();
  game.autosave_request = 1;
  return 1;
}

namespace {

// What a failed load may have read is dropped: the game-state sections go back to an empty game
// and the profiles are read again from their files.
void forget_loaded_game() {
  game.scenario.reset();
  for (EndCondition& c : game.end_conditions) c.clear();
  game.end_condition_count = 0;
  game.end_state = 0;
  if (game.unique_items) mem_del(game.unique_items);
  if (game.known_items) mem_del(game.known_items);
  game.unique_items = game.known_items = nullptr;
  game.unique_count = game.unique_capacity = game.known_count = game.known_capacity = 0;
  player_controller = PlayerController{};
  main_game_interface.objectives = {};
  battle.state = 0;
  profile_array.discard();
  profile_array.init(1);
}

}  // namespace

int Battle::resume(GameFile* slot) {
  ++resume_count;
  error.clear();
  step("Battle::resume");
  step("PlayerController::reset");
  player_controller.reset();
  end(0);
  music_tick();
  progress(5);
  // The current profile goes back to its file; the saved game brings every profile with it.
  step("ProfileArray::deinit");
  profile_array.deinit();
  step("Game::load_world_arrays");
  game.load_world_arrays();
  step("CutSceneInterface::reset");
  cut_scene_interface.reset();
  music_tick();
  progress(8);
  game_file_array.clear_message();
  step("GameFile::load");
  if (!slot || !slot->load()) {
    if (!slot) error_reporter.note("Cannot load a saved game: no slot was chosen");
    forget_loaded_game();
    return fail("The saved game could not be loaded.");
  }
  music_tick();
  progress(13);
  state = STATE_IDLE;
  // The saved scenario record keeps its numbers; its parts come from the scenario file again.
  Scenario& scenario = game.scenario;
  if (scenario.number != 0 && scenario.parts.empty()) scenario.load();
  ScenarioPart* part = scenario.current_part();
  auto give_up = [&](const std::string& why) {
    fail(why);
    error_reporter.warn("%s", error.c_str());
    forget_loaded_game();
    game.unload_world_arrays(0);
    return 0;
  };
  if (!part)
    return give_up(scenario.load_error.empty()
                       ? "The saved game's scenario file " + Scenario::file_name(scenario.number) +
                             " has no part " + std::to_string(scenario.current) + "."
                       : scenario.load_error);
  const std::string script = script_path(part->script_name);
  if (!Misc::file_exists(script.c_str())) {
    scenario.select(0);
    return give_up("The scenario part's script " + script + " is missing.");
  }
  progress(15);
  if (!load_part_script(*part)) return give_up(error);
  progress(20);
  if (!run_description_script(*part)) return give_up(error);
  progress(25);
  progress(26);
  state = STATE_COMPILED;
  // The saved worlds are not restored yet: the part's world is made again.
  if (!world_array.current && !make_world(*part, false)) return give_up(error);
  step("CameraManager::init");
  camera_manager.init();
  progress(28);
  step("PlayerController::init");
  player_controller.init();
  // A game saved while aiming resumes with the aim ended (the value that ends it in the mode).
  player_controller.cancel_aim(player_controller.mode != 1);
  load_scenes_and_camera();
  step("MessageArrayInterface::reset");
  message_array_interface.reset();
  step("MouseKey::flush");
  mouse.flush();
  state = STATE_RUNNING;
  scenario.part_start_time = frame_clock.game_ms;
  sys.set_game_speed(1.0f);
  // A part saved after its victory shows the notice again.
  if (game.end_state == 1 && !vict_interface.is_active()) vict_interface.open();
  music_tick();
  progress(100);
  return 1;
}
