/*
 * Fills the import tables, through which modules call into the rest of the program, with answers
 * that suit a test running a module on its own. Most entries are small lambdas that drop what they
 * are told and answer with a constant, so a setter and its getter usually do not see each other. A
 * few do real work: they delete a script, update a weapon trail, find unit scripts in the loaded
 * table or keep gold and challenge counters in static variables. After the tables, the nation
 * array is emptied and the calendar set, since code under test reads both directly.
 */
#include "tests/support/test_imports.h"

#include "ai/unit_script_res.h"
#include "control/control_imports.h"
#include "data/data_imports.h"
#include "engine3d/engine_imports.h"
#include "flow/absent_services.h"
#include "flow/game.h"
#include "flow/item_services.h"
#include "flow/place_services.h"
#include "flow/unit_services.h"
#include "game/game_date.h"
#include "game/game_imports.h"
#include "game/place.h"
#include "gui/gui_imports.h"
#include "items/items_imports.h"
#include "media/media_imports.h"
#include "models/actor.h"
#include "models/models_imports.h"
#include "nations/nation_array.h"
#include "nations/nations_imports.h"
#include "physics/physics_imports.h"
#include "screens/screen_imports.h"
#include "script/script.h"
#include "script/script_imports.h"
#include "units/units_imports.h"
#include "world/weapon_trail.h"
#include "world/world_imports.h"
#include "world/world_scene_objects.h"

namespace {

// Places see an empty world: no scene lists, units, facilities or items, and the nations of `nation_array`.
class NoPlaceServices final : public PlaceServicesOfNations {
 public:
  // Neither the place nor any sector is changed, so a place can be made and moved with no world
  // behind it.
  void update_sector(Place&) override {}
  void leave_sector(Place&) override {}
  // No flag bit is set, whatever place is asked about.
  uint32_t sector_flags(const Place&) override { return 0; }
};

// The object is built at the first call and lives until the program ends, so the reference stays
// valid for places that outlast a test. It has no fields of its own here, and one object serves
// all callers.
PlaceServices& no_place_services() {
  static NoPlaceServices services;
  return services;
}

}  // namespace

// Each local name below is a reference to a global table, so an assignment takes effect at once
// and replaces what stood there. A test that needs another answer sets its own entry after this
// call; set before, it would be overwritten. The lambdas capture nothing and read globals when
// they are called, so the unit script table, for example, may be loaded after this function has
// run.
void use_test_imports() {
  MediaImports& m = media_imports;
  // Every call builds a new default value, so a caller that changes its copy does not affect the
  // next one.
  m.sound_settings = [] { return SoundSettings{}; };
  m.app_state = [] { return 0; };
  m.music_count = [] { return int32_t{0}; };
  // The return type is written out because a lambda that returns plain nullptr would otherwise
  // have the type of nullptr itself and not a pointer to characters. The same holds for the other
  // pointer entries in this function.
  m.music_file = [](int32_t) -> const char* { return nullptr; };
  m.texture_caps = [] { return uint32_t{0}; };
  m.create_texture = [](int32_t, int32_t) -> Texture2D* { return nullptr; };
  // The last argument is not written, so a caller has to look at the returned pointer before it
  // uses that value.
  m.lock_texture = [](Texture2D*, int32_t, int32_t, int32_t*) -> uint8_t* { return nullptr; };
  m.unlock_texture = [](Texture2D*) {};
  m.release_texture = [](Texture2D*) {};
  // No actor has a morph. The morph entries below do not touch the pointer they are given, so
  // passing this null on to them does no harm.
  m.find_morph = [](Actor*, const char*) -> Morph* { return nullptr; };
  m.morph_target_count = [](Morph*) { return int32_t{0}; };
  m.find_morph_target = [](Morph*, const char*) { return int32_t{0}; };
  m.set_morph_weights = [](Morph*, const float*) {};
  m.blend_morph_weights = [](Morph*, const float*, uint32_t, int32_t) {};
  m.dialog_voice = [](int32_t) -> SoundInfo* { return nullptr; };

  EngineImports& e = engine_imports;
  e.init_2d = [] {};
  e.deinit_2d = [] {};
  e.scenario_number = [] { return int32_t{0}; };
  e.shadow_option = [] { return int32_t{0}; };
  e.water_quality = [] { return int32_t{0}; };
  e.scatter_params = []() -> const ScatterParams* { return nullptr; };
  e.lightning_scatter_params = []() -> const ScatterParams* { return nullptr; };
  e.strike_active = [] { return false; };
  e.draw_lightning = [](Camera&) {};
  e.clouds_enabled = [] { return false; };
  e.draw_clouds = [](Camera&, int) {};
  e.draw_glowing_lights = [](Camera&) {};
  e.world_light = []() -> const GpuLight* { return nullptr; };
  e.control_mode = [] { return int32_t{0}; };
  e.cut_scene_active = [] { return false; };
  e.player_actor = [](const SceneActor*) { return false; };
  // The one engine answer that is neither zero, false nor null. The actor is not looked at, so the
  // limit is 100 for all of them.
  e.shadow_height_limit = [](const SceneActor*) { return 100.0f; };
  e.texture_effect = [](int32_t) -> const TextureEffect* { return nullptr; };
  // Returns false and leaves the reference argument as it was. Other entries that would fill an
  // argument do the same: on false the caller must not count on what it holds.
  e.item_state_start = [](int32_t, uint32_t&) { return false; };
  e.pause_dialog_voices = [](int) {};

  ModelsImports& mo = models_imports;
  mo.water_detail = [] { return int32_t{0}; };
  mo.texture_effect = [](int32_t, int32_t, MeshEffectRow&) { return int32_t{0}; };
  // Nothing is started and the answer is 0. The update and delete entries below accept that 0 like
  // any other number and do nothing, so a model can run through start, update and delete without
  // any record being kept.
  mo.effect_start = [](const char*, SceneSector*, uint32_t, uint32_t, uint8_t, Actor*, Frame*, int32_t) {
    return int32_t{0};
  };
  mo.effect_update = [](int32_t) {};
  mo.effect_delete = [](int32_t, Actor*) {};
  mo.effect_delete_attached = [](Actor*) {};
  // Runs the real trail update. The cast checks nothing, so the actor must not be null and its
  // owner must be a WeaponTrail; an actor owned by a unit must not come here.
  mo.update_trail = [](Actor* a) { static_cast<WeaponTrail*>(a->owner)->update(); };
  // A unit follows its body, and a body goes with its actor, as in the program.
  connect_unit_model_services(mo);
  // Both connect calls come after the lambdas above, so an entry that one of them sets takes the
  // place of a lambda given earlier. Moving them up would turn that round.
  connect_item_model_services(mo);
  // Groups load nothing: a group's models get no skeleton binding.
  mo.group_acquire = [](int16_t) { return int32_t{1}; };
  mo.group_request = [](int16_t) { return int32_t{1}; };
  mo.group_load_step = [](int16_t) { return int32_t{1}; };
  // These are constants, not a count of users: acquiring the same group twice answers 1 and 1, and
  // a single release then answers 0.
  mo.group_release = [](int16_t) { return int32_t{0}; };
  mo.group_first_animation = [](int16_t) -> AnimDef* { return nullptr; };

  // No section has an owner: every section is empty and reads back as empty.
  GameImports& ga = game_imports;
  ga.stamp_save_state = [](GameFile&) {};
  // Nothing goes into the writer here and nothing is taken from the reader below, so saving and
  // loading stay in step: neither position moves for a section.
  ga.write_save_section = [](SaveWriter&, SaveSection) { return 1; };
  ga.read_save_section = [](SaveReader&, SaveSection) { return 1; };
  // All sections share this one text, so a message that quotes it does not tell which section was
  // meant.
  ga.save_section_name = [](SaveSection) { return "without an owner"; };
  // Really frees the script, so it must have been made with new, and the caller may not use the
  // pointer afterwards. Doing nothing here would leak every script a test lets go of. A null
  // pointer is harmless to delete.
  ga.delete_script = [](Script* script) { delete script; };
  // The reference in the return type is needed: without it the lambda would try to return the
  // services by value instead of the one shared object.
  ga.place_services = []() -> PlaceServices& { return no_place_services(); };
  ga.free_dialog_voices = [] {};

  GuiImports& g = gui_imports;
  g.set_hover_text = [](int, int, int, int, const char*, int, int) {};
  g.set_hover_text_2 = [](int, int, int, int, const char*, const char*, int, int) {};

  ScreenImports& s = screen_imports;
  // The state is dropped and not remembered: after set_state(AppState::main_menu), current_state
  // still answers AppState::none. A test that checks a change of state has to put its own lambda
  // here.
  s.set_state = [](AppState) {};
  s.current_state = [] { return AppState::none; };
  s.set_game_speed = [](float) {};
  s.display = [] {};
  s.present = [] {};
  s.quit = [] {};
  s.start_battle = [](int, int, int) {};
  // Answers 1 but enters nothing: battle_running stays false and battle_part stays 0 afterwards.
  s.enter_battle_part = [] { return 1; };
  s.resume_battle = [](GameFile*) { return 1; };
  s.pause_game = [] {};
  s.resume_game = [] {};
  s.battle_running = [] { return false; };
  s.battle_part = [] { return int32_t{0}; };
  s.end_battle = [] {};
  s.scenario_number = [] { return int32_t{0}; };
  s.set_profile_carry_over = [](uint8_t) {};
  s.scenario = []() -> Scenario* { return nullptr; };
  s.cut_scene = [] { return false; };
  // With a count of 0 a loop over the end conditions makes no turn. The entry below covers a
  // direct question and gives null for any index.
  s.end_condition_count = [] { return int32_t{0}; };
  s.end_condition = [](int32_t) -> EndCondition* { return nullptr; };
  s.total_play_time = [] { return uint32_t{0}; };
  s.store_campaign_in_profile = [] {};
  s.set_game_result = [](int8_t) {};
  s.change_state = [](AppState) {};

  // No projectile or item owns any actor.
  PhysicsImports& ph = physics_imports;
  ph.read_projectile = [](const Actor&, ProjectileLookAhead&) { return false; };
  ph.write_projectile = [](const Actor&, const ProjectileLookAhead&) {};
  ph.item_target = [](const Actor&, ProjectileTarget&) { return false; };
  ph.unit_spared = [](int32_t, const Actor&) { return false; };
  ph.projectile_hit_body = [](const Actor&, int32_t) { return false; };
  ph.projectile_hit_item = [](const Actor&, int32_t) {};
  // A mount's body carries its rider, as in the program.
  connect_unit_physics_services(ph);

  WorldImports& w = world_imports;
  // Has to come first in this group: the assignments below then replace whatever this call put
  // into the same entries. Called last, it could undo them.
  connect_absent_world_services(w);
  // No player control runs in play.
  w.player_update = [] {};
  w.player_hotkeys = [] {};
  // No map item is made.
  w.create_map_item = [](const MapItemDesc&) { return 0; };
  w.delete_map_item = [](int) {};
  w.find_item_by_name = [](const char*) { return 0; };
  w.item_actor = [](int32_t) -> Actor* { return nullptr; };
  w.camera_item = [](const Actor&, CameraItem&) { return false; };
  w.update_status_bars = [](Camera&) {};
  w.show_scene_items = [](WorldScene*) {};
  w.hide_scene_items = [](WorldScene*) {};
  w.drop_projectiles = [] {};
  // Every named unit type exists, so that no test map is refused.
  w.find_unit_type = [](const char* name) { return int16_t(name && name[0] ? 1 : 0); };
  w.create_map_place = [](const MapPlaceDesc&) { return 0; };
  // No sprite is made. The move entry below ignores its arguments, so the null pointer may be
  // handed to it.
  w.create_sprite = [](const char*, const D3DVECTOR&, float) -> SceneSprite* { return nullptr; };
  w.move_sprite = [](SceneSprite*, const D3DVECTOR&) {};
  w.create_effect_sprite = [](const SpriteDesc&) -> SceneSprite* { return nullptr; };
  w.draw_lens_flare = [](int32_t, int32_t, float) {};
  w.controlled_unit = [] { return int32_t{0}; };
  w.set_load_scenes = [](int32_t, int32_t) {};
  w.set_load_stages = [](int32_t, int32_t) {};
  w.show_load_progress = [] {};
  w.find_grass_type = [](const char*, int32_t) -> const GrassType* { return nullptr; };
  // No particle script exists, and no effect is placed in a sector.
  w.find_particle_script = [](const char*) { return int32_t{0}; };
  w.add_particle_effect = [](SceneSector*, int32_t, const D3DVECTOR&, float) {};
  w.remove_particle_effects = [](SceneSector*) {};

  // Items start no particle effects and see no units.
  ItemsImports& it = items_imports;
  // Every effect gets the number 0, and effect_state answers false for it without filling the
  // state. Attaching, moving and deleting accept the number and do nothing.
  it.effect_add = [](const char*, SceneSector*, const float*, const float*, uint8_t, float, uint32_t,
                     uint32_t) { return int32_t{0}; };
  it.effect_state = [](int32_t, ItemEffectState&) { return false; };
  it.effect_attach = [](int32_t, Actor*) {};
  it.effect_move = [](int32_t, const D3DVECTOR&) {};
  it.effect_delete = [](int32_t) {};
  it.unit_view = [](int32_t, int32_t, ItemUnitView&) { return false; };
  it.busy_unit_actor = [](SceneActor*, const D3DVECTOR&, float) { return false; };
  // Equipment sees no unit: no values, no type, no hand items, nothing handed out.
  it.unit_values = [](int32_t) -> const ItemUserValues* { return nullptr; };
  it.unit_type = [](int32_t) { return int16_t{0}; };
  it.hand_weapon = [](int32_t, int32_t, int16_t) {};
  it.unique_item_given = [](int16_t) {};
  // Structures see no attacker, nobody near a gate, nobody controlled and no HUD.
  it.attacker = [](int32_t, ItemAttacker&) { return false; };
  it.gate_kept_open = [](const Item&, float) { return false; };
  it.set_refused_item = [](int32_t, int16_t) {};
  it.controlled_unit = []() { return int32_t{0}; };
  it.set_target_item = [](int32_t) {};
  // Answers -1 where its neighbours answer 0, and the setter below stores nothing: after setting
  // state 2 for number 3, asking for 3 still gives -1.
  it.siege_tower_mount_state = [](int32_t) { return int32_t{-1}; };
  it.set_siege_tower_mount_state = [](int32_t, int32_t) {};
  // Stays false even for an item just reported through unique_item_given, since that entry keeps
  // no record.
  it.unique_item_already_given = [](int16_t) { return false; };
  it.food_crate_got = []() {};
  // Facilities see no unit in their boxes and make none.
  it.unit_in_box = [](const BBox&) { return false; };
  it.spawn_unit = [](const UnitSpawn&) { return int32_t{0}; };
  // Projectiles see no unit.
  it.shot_unit = [](int32_t, ShotUnit&) { return false; };
  it.unit_of_actor = [](const Actor&) { return int32_t{0}; };
  it.bone_position = [](int32_t, int32_t, D3DVECTOR&) { return false; };
  // A constant in place of a random value, so the aim gets no spread from here and a shot gives
  // the same result in each run.
  it.random_aim_error = [](int32_t) { return int16_t{0}; };
  it.set_move_angle = [](int32_t, float) {};
  it.unit_type_value = [](int16_t) { return int16_t{0}; };
  it.unit_footprint_radius = [](int32_t) { return 0.0f; };
  // No position fits any unit, so code that searches for a free spot must be able to end without
  // finding one.
  it.unit_fits_at = [](int32_t, const D3DVECTOR&, float) { return false; };
  it.delete_unit = [](int32_t) {};
  it.workshop_finished = [] {};
  // Unit types find their AI scripts in the unit AI's table as loaded (none while it is not), but no
  // script thinks; units run freely, with nobody controlled, no command mode, no cut scene and no
  // victory notice.
  units_imports.find_unit_script = [](const char* name) { return unit_script_res.find(name); };
  units_imports.processing_stopped = [] { return false; };
  units_imports.cut_scene = [] { return false; };
  units_imports.controlled_unit = [] { return int32_t{0}; };
  units_imports.command_view_target = [](D3DVECTOR&) { return false; };
  units_imports.control_mode = [] { return int32_t{0}; };
  units_imports.cut_scene_mode = [] { return false; };
  units_imports.victory_shown = [] { return false; };
  units_imports.offer_critical_combo = [] {};
  // Leaves the unit unchanged and answers 0, so a unit in a test acts on what the test itself
  // orders and not on its script.
  units_imports.think = [](int32_t, Unit&) { return int32_t{0}; };
  units_imports.react = [](int32_t, Unit&) {};
  units_imports.run_ai_block = [](ScriptBlock*, Unit&) {};
  units_imports.profile_in_use = [] { return false; };
  units_imports.clear_run_start = [] {};
  units_imports.reset_chain_count = [] {};
  units_imports.hold_camera_heading = [](int32_t) {};
  units_imports.gold_bar_found = [] {};
  units_imports.take_food = [] { return false; };
  // The gold is dropped. It does not reach the amount behind the scripts' party_gold further down,
  // and player_gold goes on answering 0.
  units_imports.add_gold = [](int16_t, int32_t, bool) {};
  units_imports.item_taken = [](int16_t, int16_t, bool) {};
  // death, kill credit, experience and levels
  units_imports.scenario_mode = [] { return int32_t{0}; };
  units_imports.add_fallen_officer = [](const Unit&) {};
  units_imports.civilian_killed = [](bool) {};
  units_imports.bribed_kill = [] {};
  units_imports.hit_count = [] { return int32_t{0}; };
  units_imports.add_command_points = [](int32_t) {};
  units_imports.add_experience_text = [](int32_t) {};
  units_imports.show_level_up = [] {};
  units_imports.show_message = [](const char*) {};
  units_imports.short_message = [](const char*) {};
  // consumables and treasure
  units_imports.game_speed = [] { return 1.0f; };
  units_imports.is_unique_item_given = [](int16_t) { return false; };
  // combat hits and damage
  units_imports.scenario_number = [] { return int32_t{0}; };
  // Raising the count does not change it: this answers 0, and so does hit_count above.
  units_imports.raise_hit_count = [] { return int32_t{0}; };
  units_imports.show_hit_count = [] {};
  units_imports.set_target_unit = [](int32_t) {};
  // The chain stands at 1, not 0, and reset_chain_count above has no effect on it.
  units_imports.chain_count = [] { return int32_t{1}; };
  units_imports.start_kill_banner = [] {};
  units_imports.rts_voice_key = [](int32_t) -> const char* { return nullptr; };
  // hero switching
  units_imports.switch_to_next_hero = [](int32_t) {};
  // True for every number, 0 included, so code that tests for group membership takes the branch
  // for members.
  units_imports.rts_group_contains = [](int32_t) { return true; };
  units_imports.clear_riding = [] {};
  units_imports.leave_common = [] {};
  // mercenaries: the player has no gold
  units_imports.player_gold = [] { return int32_t{0}; };
  units_imports.spend_gold = [](int32_t) {};
  units_imports.mercenary_hired = [](int32_t) {};
  units_imports.gold_short = [] {};
  // The control tells no HUD about its hero.
  control_imports.set_player_unit = [](int32_t) {};
  control_imports.ingame_menu_active = [] { return false; };
  // The control is told that the game runs, while battle_running in the screen and script tables
  // answers false. The tables do not describe one common state; each gives its own module what it
  // needs to work.
  control_imports.game_running = [] { return true; };
  control_imports.citizen_saved = [] {};
  control_imports.set_busy = [](uint8_t) {};
  control_imports.set_message_pause = [](int) {};
  control_imports.del_all_dialog_boxes = [] {};
  control_imports.screen_blocks_hotkeys = [] { return false; };
  control_imports.screen_blocks_quick_save = [] { return false; };
  control_imports.open_quick_save = [](int32_t, GameFile*) {};
  control_imports.objective_key = [] {};
  control_imports.in_minimap_range = [](float, float) { return true; };
  control_imports.open_barrack_screen = [](int32_t, int32_t, int32_t) {};
  control_imports.open_workshop_screen = [](int32_t, int32_t, int32_t) {};
  // A switched-on minimap over everything, no portrait, no popup, no facility screen.
  control_imports.minimap_shows_area = [] { return true; };
  control_imports.minimap_contains = [](float, float) { return true; };
  control_imports.minimap_mouse_over = [] { return false; };
  // Although every point counts as inside the minimap, a click on it yields no point in the world,
  // and the caller's vector keeps its old value.
  control_imports.minimap_click_point = [](D3DVECTOR&) { return false; };
  control_imports.party_member_at = [](int32_t, int32_t) { return int32_t{0}; };
  control_imports.set_target_unit = [](int32_t) {};
  control_imports.set_target_item = [](int32_t) {};
  control_imports.popup_answer = [] { return int32_t{0}; };
  control_imports.popup_draw = [] {};
  control_imports.popup_unload = [] {};
  control_imports.resume_game = [] {};
  control_imports.facility_screen_open = [] { return false; };
  control_imports.scenario_lost = [] { return false; };

  // Scripts find no scenario, no part to keep flags in, no end-condition slot and no HUD, and the
  // game still running.
  ScriptImports& sc = script_imports;
  // The bit is not kept: after setting one to 1, get_flag_bit still answers 0. The challenge flags
  // further down are different, as they are kept in an array.
  sc.set_flag_bit = [](int32_t, int32_t, int32_t) {};
  sc.get_flag_bit = [](int32_t, int32_t) { return int32_t{0}; };
  sc.reset_event_flags = [] {};
  sc.backup_flags = [] {};
  sc.restore_flags = [] {};
  sc.scenario = []() -> Scenario* { return nullptr; };
  // Answers 0 and adds nothing, so end_condition_count stays 0 and end_condition stays null after
  // it.
  sc.add_end_condition = [] { return int32_t{0}; };
  sc.del_end_condition = [] { return int32_t{0}; };
  sc.end_condition_count = [] { return int32_t{0}; };
  sc.end_condition = [](int32_t) -> EndCondition* { return nullptr; };
  sc.save_game = [](const char*, const char*, int32_t) { return int32_t{0}; };
  sc.set_stop_unit_process = [](uint8_t) {};
  sc.objective_add = [](int32_t) {};
  sc.objective_push = [](int32_t) {};
  sc.objective_remove = [](int32_t) {};
  sc.objective_update = [](int32_t) {};
  sc.objective_complete = [](int32_t) {};
  sc.objective_fail = [](int32_t) {};
  sc.finish_state = [] { return int8_t{0}; };
  // The value is dropped, and finish_state goes on answering 0 whatever was set.
  sc.set_finish_state = [](int8_t) {};
  // ---- script functions over units: the gold lives here ----
  sc.party_gold = [] {
    // Scripts read and change the gold through the returned pointer: add 100 to it, and the next
    // call points at 100 more than before. The variable lives as long as the process and is not
    // reset by calling use_test_imports again, so a test that depends on the amount sets it first.
    static int32_t gold = 0;
    return &gold;
  };
  // ---- scenario counters: kept here, no part running ----
  sc.challenge_flag = [](int32_t a, int32_t c) {
    // The first index must be 0 to 3 and the second 0 to 4; they are not checked, and flags[3][4]
    // is the last element. The same pair gives the same address each time, so a flag written
    // through the pointer is read back later, also by a later test in the same process.
    static int8_t flags[4][5] = {};
    return &flags[a][c];
  };
  sc.challenge_restart = [](int32_t a, int32_t c) {
    // A table of its own with the same index limits as the flags. Writing a flag leaves the time
    // for that pair as it was.
    static uint32_t ms[4][5] = {};
    return &ms[a][c];
  };
  sc.challenge_duration = [] {
    // One value for all callers, starting at 0. It changes only when somebody writes through the
    // pointer, as no clock here counts it up.
    static uint32_t ms = 0;
    return &ms;
  };
  sc.victory_delay = [] {
    // Separate from the variable above despite the same name, because each lambda has its own
    // static.
    static uint32_t ms = 0;
    return &ms;
  };
  sc.battle_running = [] { return false; };
  // No screens above the scripts: nothing opens.
  sc.game_over_message = [](const char*) {};
  sc.pause_game = [] {};
  sc.open_final_victory = [] { return false; };
  sc.open_ending = [](int32_t) {};
  sc.log_dialog_line = [](const char*, const char*) {};
  sc.set_music_side_environment = [](uint8_t) {};
  sc.cut_scene_flag = [] { return uint8_t{0}; };
  // The message is dropped, so message_shown below is false even right after this. A script that
  // waits for a message to close can go on at once, but one that waits for it to appear needs
  // another entry here.
  sc.add_message = [](const char*, const char*, int32_t) { return int32_t{0}; };
  sc.add_unit_message = [](const char*, int32_t, int32_t) { return int32_t{0}; };
  sc.message_shown = [](const char*) { return false; };
  sc.set_message_voice = [](int32_t, int32_t) { return false; };
  sc.last_letter_read = [] { return int16_t{0}; };
  sc.open_letter = [](int32_t) {};
  // Stays false after open_letter. The shop and the objective menu below work the same way, so
  // waiting for one of them to close ends immediately.
  sc.letter_open = [] { return false; };
  sc.open_shop = [](int32_t, int32_t) {};
  sc.shop_open = [] { return false; };
  sc.close_unit_attributes = [] {};
  sc.show_objectives = [] {};
  sc.open_objective_menu = [] {};
  sc.objective_menu_open = [] { return false; };
  sc.start_interlude = [](uint8_t) {};
  sc.kill_panel_shown = [](int32_t) { return false; };
  sc.start_kill_panel = [](int32_t, uint8_t) {};
  sc.end_kill_panel = [](int32_t) {};
  sc.set_kill_limit = [](int32_t, int32_t) {};
  // Animation groups have nothing to load: ready at once.
  DataImports& d = data_imports;
  d.group_acquire = [](int32_t) { return int32_t{1}; };
  d.group_request = [](int32_t) { return int32_t{1}; };
  d.group_load_step = [](int32_t) { return int32_t{1}; };
  d.group_is_ready = [](int32_t) { return true; };
  d.group_release = [](int32_t) { return int32_t{0}; };
  // All names get the same number, 0, so entries cannot be told apart by it.
  d.entry_find_or_add = [](const char*, const char*) { return int32_t{0}; };
  d.entry_acquire = [](int32_t) { return int32_t{1}; };
  d.entry_request = [](int32_t) { return int32_t{1}; };
  d.entry_load_step = [](int32_t) {};
  d.entry_is_ready = [](int32_t) { return true; };
  d.entry_release = [](int32_t) { return int32_t{0}; };
  // Null although entry_is_ready answers true: the code under test has to cope with an entry that
  // is ready and still has no animation.
  d.entry_animation = [](int32_t) -> AnimDef* { return nullptr; };

  // Nations see no units: every unit record is free.
  NationsImports& na = nations_imports;
  na.unit_nation = [](int32_t) { return int32_t{0}; };
  na.unit_is_troop_leader = [](int32_t) { return false; };
  na.unit_is_in_troop = [](int32_t) { return false; };
  na.unit_count = [] { return int32_t{0}; };
  // Agrees with the count of 0 above. Code that loops up to the count makes no turn, and code that
  // looks at a record by its number finds it deleted and can skip it.
  na.unit_is_deleted = [](int32_t) { return true; };
  na.unit_strength_value = [](int32_t) { return 0.0f; };
  na.unit_troop_strength = [](int32_t) { return 0.0f; };
  na.unit_set_nation = [](int32_t, int32_t) {};
  na.unit_set_rank = [](int32_t, int32_t) {};
  na.unit_name = [](int32_t) { return ""; };
  na.unit_type_name = [](int32_t) { return ""; };
  // Nations left by an earlier test would otherwise still be seen by places, which look them up in
  // this array. It comes after the entries above, so whatever is asked about units during the call
  // gets their answers.
  nation_array.deinit();

  // The calendar stands at noon.
  game.start_calendar();
  // The time is in minutes from midnight: 12 hours of 60 minutes make 720. It is set after
  // start_calendar because that call puts the calendar where the program starts it, which is not
  // noon; in the reverse order that start could replace this value.
  game_info.time_of_day = 720.0f;
}
