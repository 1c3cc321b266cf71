/*
 * Connects the layers of the program: each wire function fills one import table with small
 * functions that forward to the global managers, so that lower layers can call upward without
 * including them. The functions capture nothing and read the globals when called, not when wired,
 * so later changes to the configuration, the player's unit or the scenario are seen. Record
 * numbers are turned into pointers at the call, commonly with a neutral answer for a missing
 * record. wire_services must run before any service is used, and check_services after it, since
 * that ends the program at a slot left empty.
 */
#include "flow/wiring.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/unit_script_res.h"
#include "control/critical_attack_display.h"
#include "control/cut_scene_interface.h"
#include "control/free_camera_keys.h"
#include "control/player_controller.h"
#include "data/grass_res.h"
#include "data/item_res.h"
#include "data/music_res.h"
#include "data/texture_effect_res.h"
#include "engine3d/camera.h"
#include "engine3d/video_texture.h"
#include "flow/absent_services.h"
#include "flow/battle.h"
#include "flow/facility_services.h"
#include "flow/game.h"
#include "flow/item_services.h"
#include "flow/place_services.h"
#include "flow/projectile_services.h"
#include "flow/saved_game.h"
#include "flow/sys.h"
#include "flow/test_world.h"
#include "flow/unit_services.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/text_format.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "gui/quad_sprite.h"
#include "gui/renderer_2d.h"
#include "items/item.h"
#include "items/item_array.h"
#include "media/sound_info.h"
#include "models/actor.h"
#include "models/morph.h"
#include "physics/physics_imports.h"
#include "screens/barrack_interface.h"
#include "screens/buy_interface.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/generic_popup_interface.h"
#include "screens/help_box.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/interface_switcher.h"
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
#include "screens/short_message_interface.h"
#include "screens/unit_attribute_interface.h"
#include "screens/vict_interface.h"
#include "screens/victory_interface.h"
#include "screens/workshop_interface.h"
#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "script/script.h"
#include "script/script_imports.h"
#include "script/script_node.h"
#include "units/anim_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/cloud_layer.h"
#include "world/glowing_light_array.h"
#include "world/light_system.h"
#include "world/particle_emitter_res.h"
#include "world/weapon_trail.h"
#include "world/weather_system.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

// Builds a fresh copy from the configuration. The media table holds this function and not its
// result, so a volume changed in the options is picked up at the next request.
SoundSettings sound_settings_from_config() {
  SoundSettings s;
  s.music_volume = config.music_volume;
  s.ambient_volume = config.ambient_volume;
  s.effect_volume = config.effect_volume;
  s.sound_effects = config.sound_effects;
  s.sound_3d = config.sound_3d;
  return s;
}

void wire_media() {
  MediaImports& m = media_imports;
  m.sound_settings = sound_settings_from_config;
  // The media layer receives the state as a plain number and so does not need the AppState type.
  m.app_state = [] { return int(state_number(sys.current_state)); };
  m.music_count = [] { return music_res.count(); };
  m.music_file = [](int32_t id) -> const char* {
    const MusicRecord* r = music_res[id];
    return r ? r->file : nullptr;
  };
  m.texture_caps = video_texture::caps;
  m.create_texture = video_texture::create;
  m.lock_texture = video_texture::lock;
  m.unlock_texture = video_texture::unlock;
  m.release_texture = video_texture::release;
  // A null actor gives a null morph. The morph services that follow use their pointer without a
  // test, so the caller must check this result before passing it on.
  m.find_morph = [](Actor* actor, const char* name) { return actor ? actor->find_morph(name) : nullptr; };
  m.morph_target_count = [](Morph* morph) { return morph->target_count(); };
  m.find_morph_target = [](Morph* morph, const char* name) { return morph->find_target(name); };
  m.set_morph_weights = [](Morph* morph, const float* weights) { morph->set_weights(weights); };
  // A negative duration is raised to 0 before the conversion to unsigned; -1 would otherwise
  // become 4294967295 and the blend would practically never finish.
  m.blend_morph_weights = [](Morph* morph, const float* weights, uint32_t start, int32_t duration) {
    morph->blend_to_weights(weights, start, static_cast<uint32_t>(duration < 0 ? 0 : duration));
  };
  m.dialog_voice = [](int32_t sound_id) -> SoundInfo* { return dialog_voice_list[sound_id]; };
}

void wire_engine() {
  EngineImports& e = engine_imports;
  e.init_2d = [] { screen_2d.init(); };
  e.deinit_2d = [] { screen_2d.deinit(); };
  e.scenario_number = [] { return game.scenario.number; };
  e.shadow_option = [] { return int32_t(config.shadow_detail); };
  e.water_quality = [] { return int32_t(config.water_detail); };
  e.scatter_params = []() -> const ScatterParams* { return &light_system.scatter_params(); };
  // The light set is looked up by its name at each call, so no pointer to it is kept here; null
  // tells the engine that there is no such set.
  e.lightning_scatter_params = []() -> const ScatterParams* {
    const LightSet* s = light_system.special_set(light_system.find_key("Lightning"));
    return s ? &s->scatter : nullptr;
  };
  e.strike_active = [] { return weather_system.strike_active(); };
  e.draw_lightning = [](Camera& camera) { weather_system.draw_lightning(camera); };
  e.clouds_enabled = [] { return cloud_layer.is_enabled(); };
  e.draw_clouds = [](Camera& camera, int flag) { cloud_layer.draw(camera, flag); };
  e.draw_glowing_lights = [](Camera& camera) { glowing_light_array.draw(camera); };
  e.world_light = [] { return camera_manager.world_light; };
  e.control_mode = [] { return player_controller.mode; };
  connect_unit_engine_services(e);
  e.cut_scene_active = [] { return cut_scene_interface.is_active() != 0; };
  e.texture_effect = [](int32_t n) -> const TextureEffect* { return texture_effect_res[n]; };
  // Gives the start time of an item's current action. It returns true just for an item that
  // exists, has an actor and has an animation; in the other cases start is not written, so the
  // caller must look at the result first.
  e.item_state_start = [](int32_t n, uint32_t& start) {
    // The deleted test comes before the lookup, so a number whose item was deleted counts as no
    // item.
    const Item* item = item_array.is_deleted(n) ? nullptr : item_array[n];
    if (!item || !item->actor || !item->actor->animation) return false;
    start = item->actor->action_start;
    return true;
  };
  e.pause_dialog_voices = [](int flag) { dialog_box_manager.pause_voices(flag); };
}

// Animation group n of the unit animation table, as models and the model table name it; a number
// outside the table is fatal.
AnimGroup& animation_group(int32_t n) {
  // The group is returned as a reference, so callers need no null test. A wrong number in a data
  // table is reported with the size of the table and stops the program here, not later at a null
  // pointer.
  AnimGroup* g = animation_res.group(n);
  if (!g) {
    error_reporter.fatal("There is no animation group %d (the table holds %d)", n,
                         animation_res.group_count());
    std::abort();  // not reached: fatal ends the program
  }
  return *g;
}

// Entry n of the animation table, as the data tables name it; a number outside the table is fatal.
int32_t animation_entry(int32_t n) {
  // Checks the number and hands it back unchanged, so it can be wrapped around the argument of an
  // animation_res call.
  if (!animation_res[n]) {
    error_reporter.fatal("There is no animation entry %d (the table holds %d)", n,
                         animation_res.entry_count());
    std::abort();  // not reached: fatal ends the program
  }
  return n;
}

void wire_models() {
  ModelsImports& m = models_imports;
  m.water_detail = [] { return int32_t(config.water_detail); };
  m.texture_effect = [](int32_t record, int32_t variant, MeshEffectRow& out) {
    return texture_effect_res.mesh_row(record, variant, out);
  };
  // The chain goes from the script's name to its number, then to its emitter record, which
  // start_attached turns into a running effect. The value returned is the number that
  // effect_update and effect_delete take later.
  m.effect_start = [](const char* script, SceneSector* sector, uint32_t delay, uint32_t expiry, uint8_t mode,
                      Actor* actor, Frame* frame, int32_t looping) {
    return animation_particle_effect_array.start_attached(
        particle_emitter_res[particle_emitter_res.find(script, true)], sector, delay, expiry, mode, actor,
        frame, looping != 0);
  };
  // The model layer passes just the effect's number, so the main camera is supplied here.
  m.effect_update = [](int32_t n) { animation_particle_effect_array.update_one(n, &main_camera); };
  m.effect_delete = [](int32_t n, Actor* actor) { animation_particle_effect_array.delete_one(n, actor); };
  m.effect_delete_attached = [](Actor* actor) { animation_particle_effect_array.delete_attached_to(actor); };
  // The owner is cast without a check of its kind, so this may be called just for actors whose
  // owner is a WeaponTrail; a unit's actor would be read as the wrong type.
  m.update_trail = [](Actor* a) { static_cast<WeaponTrail*>(a->owner)->update(); };
  connect_unit_model_services(m);
  connect_item_model_services(m);
  // The four group services from here go through animation_group, so a number outside the table is
  // fatal in them.
  m.group_acquire = [](int16_t n) { return animation_group(n).acquire(); };
  m.group_request = [](int16_t n) { return animation_group(n).request(); };
  m.group_load_step = [](int16_t n) { return animation_group(n).load_step(); };
  m.group_release = [](int16_t n) { return animation_group(n).release(); };
  // Unlike its neighbours this one asks the table directly and answers null for an unknown group,
  // so a caller can probe a number without ending the program.
  m.group_first_animation = [](int16_t n) -> AnimDef* {
    const AnimGroup* g = animation_res.group(n);
    return g ? g->first_animation() : nullptr;
  };
}

void wire_world() {
  WorldImports& w = world_imports;
  // Connected ahead of the other world services, so that where a slot is assigned twice the later
  // function is the one that stands.
  connect_absent_world_services(w);
  connect_world_item_services(w);
  connect_unit_world_services(w);
  w.find_unit_type = [](const char* name) { return static_cast<int16_t>(unit_res.find(name)); };
  w.find_particle_script = [](const char* name) { return particle_emitter_res.find(name, true); };
  // A map's effect stands where the map puts it, turned by its heading, and lasts until its sector
  // goes.
  w.add_particle_effect = [](SceneSector* sector, int32_t script, const D3DVECTOR& at, float heading) {
    ParticleEmitter* template_system = particle_emitter_res[script];
    // A script number without an emitter is passed over silently; the map loads on without that
    // effect.
    if (!template_system) return;
    // The effect takes its vectors as arrays of three floats, hence the zero vector and the
    // unpacked position.
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const float base[3] = {at.x, at.y, at.z};
    animation_particle_effect_array.add(sector, template_system, none, base, 1, heading, 0, 0);
  };
  w.remove_particle_effects = [](SceneSector* sector) {
    animation_particle_effect_array.delete_in_sector(sector);
  };
  w.create_map_place = create_map_place;
  w.create_map_facility = create_map_facility;
  w.create_sprite = [](const char* texture, const D3DVECTOR& point, float size) {
    return create_sky_sprite(texture, point, size);
  };
  w.move_sprite = [](SceneSprite* sprite, const D3DVECTOR& point) { move_sky_sprite(sprite, point); };
  // The sprite is allocated here and no pointer to it is kept, so whoever receives it is
  // responsible for its release. It is drawn in opaque white, which leaves the texture's own
  // colours as they are.
  w.create_effect_sprite = [](const SpriteDesc& d) -> SceneSprite* {
    auto* sprite = new QuadSprite();
    sprite->create(d.position.x, d.position.y, d.position.z, d.width, d.height, d.texture, d.orientation,
                   Colour{255, 255, 255, 255}, 0.0f, 0.0f, 0.0f, 0.0f, d.preset, d.stage_mode, d.pass);
    return sprite;
  };
  w.draw_lens_flare = [](int32_t x, int32_t y, float intensity) { draw_lens_flare(x, y, intensity); };
  w.controlled_unit = [] { return static_cast<int32_t>(player_controller.unit_recno); };
  // The controller handles its hotkeys before the camera keys are read, so the camera keys see
  // whatever state the hotkeys have just set.
  w.player_hotkeys = [] {
    player_controller.process_hotkeys();
    read_camera_keys();
  };
  w.player_update = [] { player_controller.update(); };
  w.update_status_bars = [](Camera& camera) { unit_array.update_status_bars(camera); };
  // The names cross over here: the world's scenes drive the load screen's stage pair, while its
  // stages drive the step pair in the next service. Swapping them would mix the outer and the
  // inner count.
  w.set_load_scenes = [](int32_t total, int32_t current) {
    scenario_load_interface.stage_count = total;
    scenario_load_interface.stage = current;
  };
  w.set_load_stages = [](int32_t total, int32_t current) {
    scenario_load_interface.step_count = total;
    scenario_load_interface.step = current;
  };
  // The progress is worked out before the redraw, so the picture shows the counts that were set
  // last and not those of the call before.
  w.show_load_progress = [] {
    scenario_load_interface.update_progress();
    scenario_load_interface.redraw();
  };
  // Variant 0 means that no grass fits the material in this scenario and becomes null. Otherwise
  // the pointer leads into the grass table itself, so it is valid as long as that table is not
  // reloaded.
  w.find_grass_type = [](const char* material, int32_t scenario) -> const GrassType* {
    const int k = grass_res.find_variant(material, scenario);
    return k ? &grass_res[k] : nullptr;
  };
}

void wire_gui() {
  GuiImports& g = gui_imports;
  g.set_hover_text = [](int x1, int y1, int x2, int y2, const char* topic, int x3, int y3) {
    help_box.set_hover_text(x1, y1, x2, y2, topic, x3, y3);
  };
  g.set_hover_text_2 = [](int x1, int y1, int x2, int y2, const char* title, const char* text, int x3,
                          int y3) { help_box.set_hover_text_2(x1, y1, x2, y2, title, text, x3, y3); };
}

void wire_game() {
  GameImports& g = game_imports;
  g.stamp_save_state = saved_game::stamp_state;
  g.write_save_section = saved_game::write_section;
  g.read_save_section = saved_game::read_section;
  g.save_section_name = saved_game::section_name;
  // Script is a complete type here, so the delete runs its destructor. Code that knows just the
  // forward declaration could not do this properly.
  g.delete_script = [](Script* script) { delete script; };
  g.place_services = game_place_services;
  // The boxes' voices stop before their waves go.
  g.free_dialog_voices = [] {
    dialog_box_manager.stop_voices();
    dialog_box_manager.del_all();
    dialog_voice_list.deinit();
  };
}

void wire_screens() {
  ScreenImports& s = screen_imports;
  s.set_state = [](AppState state) { sys.set_state(state); };
  s.current_state = [] { return sys.current_state; };
  s.set_game_speed = [](float speed) { sys.set_game_speed(speed); };
  s.display = [] { sys.display(); };
  s.present = [] { sys.present(); };
  // This raises a flag and returns; the calling screen still finishes its own work.
  s.quit = [] { sys.quit = 1; };
  s.start_battle = [](int scenario, int part, int continuing) { battle.start(scenario, part, continuing); };
  s.enter_battle_part = [] { return battle.enter_part(); };
  s.resume_battle = [](GameFile* slot) { return battle.resume(slot); };
  s.pause_game = [] { sys.pause_game(); };
  s.resume_game = [] { sys.resume_game(); };
  s.battle_running = [] { return battle.is_running(); };
  s.battle_part = [] { return game.scenario.current; };
  s.end_battle = [] { battle.end(0); };
  s.scenario_number = [] { return game.scenario.number; };
  s.set_profile_carry_over = [](uint8_t carry) { game.profile_carry_over = carry; };
  // the end of a scenario
  s.scenario = [] { return &game.scenario; };
  s.cut_scene = [] { return game.get_cut_scene_flag() != 0; };
  s.end_condition_count = [] { return int32_t(game.end_condition_count); };
  // Conditions are numbered from 1: n = 1 gives end_conditions[0], while 0 or a number above the
  // capacity gives null. The limit is the size of the array and not the current count, so callers
  // that want just the used entries must also ask end_condition_count.
  s.end_condition = [](int32_t n) -> EndCondition* {
    return n >= 1 && n <= Game::END_CONDITIONS ? &game.end_conditions[n - 1] : nullptr;
  };
  s.total_play_time = [] { return game.total_play_time; };
  s.store_campaign_in_profile = [] { game.store_campaign_in_profile(); };
  s.set_game_result = [](int8_t result) { game.end_state = result; };
  s.change_state = [](AppState state) { sys.change_state(state); };
}

// The animation groups and entries as the data tables reach them. The numbers pass through
// animation_group or animation_entry, so a wrong one in a table ends the program with a message
// naming it.
void wire_data() {
  DataImports& d = data_imports;
  d.group_acquire = [](int32_t n) { return animation_group(n).acquire(); };
  d.group_request = [](int32_t n) { return animation_group(n).request(); };
  d.group_load_step = [](int32_t n) { return animation_group(n).load_step(); };
  d.group_is_ready = [](int32_t n) { return animation_group(n).is_ready(); };
  d.group_release = [](int32_t n) { return animation_group(n).release(); };
  // Returns the number of the entry for this directory and name, making it at first use, so
  // repeated requests share one entry.
  d.entry_find_or_add = [](const char* dir, const char* name) {
    // Entries keep at most 256 and 32 characters: a longer name is looked up as kept.
    const std::string kept_dir = std::string(dir).substr(0, 256), kept_name = std::string(name).substr(0, 32);
    // The search must use the shortened names. A name of 40 characters is stored as its first 32;
    // searching for all 40 would find nothing and add another entry at each request. Two long
    // names that agree in those 32 characters share an entry.
    int32_t n = animation_res.find(kept_dir.c_str(), kept_name.c_str());
    if (!n) {
      n = animation_res.add();
      animation_res[n]->init(kept_dir.c_str(), kept_name.c_str());
    }
    return n;
  };
  d.entry_acquire = [](int32_t n) { return animation_res.acquire(animation_entry(n)); };
  d.entry_request = [](int32_t n) { return animation_res.request(animation_entry(n)); };
  d.entry_load_step = [](int32_t n) { animation_res.load_step(animation_entry(n)); };
  d.entry_is_ready = [](int32_t n) { return animation_res.is_ready(animation_entry(n)); };
  d.entry_release = [](int32_t n) { return animation_res.release(animation_entry(n)); };
  // The entry keeps ownership of the definition, so the pointer must not be deleted, nor used
  // after the entry lets the definition go.
  d.entry_animation = [](int32_t n) { return animation_res[animation_entry(n)]->definition.get(); };
}

// A picked-up item's notice: its type's message text (else its shown name) formatted with the
// amount or count.
const char* pickup_text(const ItemInfo& type, int32_t n) {
  return txt_format(*type.message_name ? type.message_name : type.display_name, n);
}

void wire_units() {
  UnitsImports& u = units_imports;
  u.find_unit_script = [](const char* name) { return unit_script_res.find(name); };
  u.processing_stopped = [] { return game.stop_unit_processing != 0; };
  u.cut_scene = [] { return game.get_cut_scene_flag() != 0; };
  u.controlled_unit = [] { return static_cast<int32_t>(player_controller.unit_recno); };
  // Outside control mode 4 it returns false and leaves out unwritten. In that mode the point is
  // the one the main camera looks at, read at the moment of the call.
  u.command_view_target = [](D3DVECTOR& out) {
    if (player_controller.mode != 4) return false;
    CameraView view;
    main_camera.get_view(view);
    out = view.target;
    return true;
  };
  u.control_mode = [] { return player_controller.mode; };
  u.cut_scene_mode = [] { return cut_scene_interface.is_active() != 0; };
  u.victory_shown = [] { return vict_interface.is_active() != 0; };
  u.offer_critical_combo = [] { critical_attack_display.pick_combo(); };
  // A unit whose script number has no record does not think; 0 is the answer in its place.
  u.think = [](int32_t script, Unit& unit) {
    const UnitScript* s = unit_script_res[script];
    return s ? s->think(unit) : 0;
  };
  u.react = [](int32_t script, Unit& unit) {
    if (const UnitScript* s = unit_script_res[script]) s->react(unit);
  };
  // A block remembers how far it has run, so it is rewound before each execution; without that, a
  // second run would not begin at its first statement. The block must not be null.
  u.run_ai_block = [](ScriptBlock* block, Unit& unit) {
    block->rewind();
    block->execute(unit.recno);
  };
  u.profile_in_use = [] { return game.profile_carry_over != 0; };
  u.clear_run_start = [] { player_controller.run_start_time = 0; };
  // The chain restarts at 1, not 0.
  u.reset_chain_count = [] { player_controller.chain_count = 1; };
  u.hold_camera_heading = [](int32_t hold) { player_controller.hold_camera_heading(hold != 0); };
  // The pick-up counts live in the scenario's record, so they are saved with the game. The notice
  // of food left lying goes to the short messages until the message log takes messages.
  u.gold_bar_found = [] {
    Scenario& s = game.scenario;
    // The counters here stop at INT32_MAX, because adding 1 to that value would be signed
    // overflow, which the language leaves undefined.
    s.gold_crates = s.gold_crates < INT32_MAX ? s.gold_crates + 1 : INT32_MAX;
    // The number is kept in a named string so that its characters outlive the call that formats
    // them. The first bar has a text without a number, the following ones show the count.
    const std::string count = std::to_string(s.gold_crates);
    short_message_interface.add_message(
        s.gold_crates == 1 ? text_interf.sms_11() : text_interf.sms_12(count.c_str()), 2, 0);
  };
  // The result tells the caller whether the food may be taken. On a refusal the message is shown
  // and the count stays as it was.
  u.take_food = [] {
    Scenario& s = game.scenario;
    if (!s.food_can_be_picked) {
      short_message_interface.add_message(text_interf.message_3(), 2, 0);
      return false;
    }
    s.food_picked = s.food_picked < INT32_MAX ? s.food_picked + 1 : INT32_MAX;
    return true;
  };
  // The gold is credited before the item type is looked up, so an unknown type still pays and just
  // the notice is dropped.
  u.add_gold = [](int16_t item_type, int32_t amount, bool shown) {
    // The sum is formed in 64 bits and then limited: 2147483600 plus 100 gives 2147483700, which
    // is stored as 2147483647. A negative amount is accepted and can take the total below zero.
    game.gold = static_cast<int32_t>(std::clamp<int64_t>(int64_t{game.gold} + amount, INT32_MIN, INT32_MAX));
    const ItemInfo* type = item_res[item_type];
    if (shown && type)
      short_message_interface.add_message(text_interf.sms_3(pickup_text(*type, amount)), 2, 0);
  };
  u.item_taken = [](int16_t item_type, int16_t count, bool shown) {
    const ItemInfo* type = item_res[item_type];
    if (!type) return;
    // The item becomes known before the shown test, so an item taken without a notice still counts
    // as known.
    if (type->shows_armoury && !game.is_known_item(item_type)) game.add_known_item(item_type);
    if (!shown) return;
    short_message_interface.add_message(text_interf.sms_3(pickup_text(*type, count)), 2, 0);
  };
  // ---- death, kill credit, experience and levels ----
  u.scenario_mode = [] { return game.scenario.mode(); };
  // The unit is written out as bytes and the buffer is moved into the scenario, so the record does
  // not depend on the unit staying in the unit array.
  u.add_fallen_officer = [](const Unit& unit) {
    std::vector<uint8_t> image;
    unit.write_image(image);
    game.scenario.add_fallen_officer(std::move(image));
  };
  // A female civilian raises both counters, so the second count is a part of the first and the two
  // must not be added together.
  u.civilian_killed = [](bool female) {
    Scenario& s = game.scenario;
    s.citizens_killed = s.citizens_killed < INT32_MAX ? s.citizens_killed + 1 : INT32_MAX;
    if (female) s.fcitizens_killed = s.fcitizens_killed < INT32_MAX ? s.fcitizens_killed + 1 : INT32_MAX;
  };
  u.bribed_kill = [] {
    Scenario& s = game.scenario;
    s.bribed_kills = s.bribed_kills < INT32_MAX ? s.bribed_kills + 1 : INT32_MAX;
  };
  u.hit_count = [] { return int32_t{player_controller.hit_count}; };
  // The sum is limited above by max_com, and below just by the integer range, so a large enough
  // deduction leaves a negative balance.
  u.add_command_points = [](int32_t amount) {
    const int64_t sum = int64_t{player_controller.command_points} + amount;
    player_controller.command_points =
        static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, unit_constants::max_com));
  };
  u.add_experience_text = [](int32_t amount) { main_game_interface.add_experience_gain(amount); };
  u.show_level_up = [] { main_game_interface.show_level_up(); };
  u.show_message = [](const char* text) { message_array_interface.add_message(text, nullptr, 0); };
  u.short_message = [](const char* text) { short_message_interface.add_message(text, 0, 0); };
  // ---- consumables and treasure ----
  u.game_speed = [] { return sys.game_speed; };
  u.is_unique_item_given = [](int16_t item_type) { return game.is_unique_item_given(item_type); };
  // ---- combat hits and damage ----
  u.scenario_number = [] { return game.scenario.number; };
  // Works on the controller's own counter through a reference and returns the new value. At
  // INT16_MAX the count stays put, since one more would no longer fit its 16 bits.
  u.raise_hit_count = [] {
    int16_t& n = player_controller.hit_count;
    n = n < INT16_MAX ? int16_t(n + 1) : n;
    return int32_t{n};
  };
  // The combo counter reads the controller's hit count itself, and starts only while it is not up.
  u.show_hit_count = [] {
    if (!main_game_interface.combo_active) main_game_interface.show_combo_counter();
  };
  u.set_target_unit = [](int32_t recno) { main_game_interface.set_target_unit(recno); };
  u.chain_count = [] { return int32_t{player_controller.chain_count}; };
  u.start_kill_banner = [] { critical_attack_display.start_kill_banner(); };
  // The command mode gives the units their voice keys; until it does, no unit has one and the
  // officers' cues stay silent.
  u.rts_voice_key = [](int32_t) -> const char* { return nullptr; };
  // ---- hero switching ----
  u.switch_to_next_hero = [](int32_t which) { player_controller.switch_to_next_hero(which); };
  u.rts_group_contains = [](int32_t recno) { return player_controller.rts_group_contains(recno); };
  u.clear_riding = [] { player_controller.riding = 0; };
  u.leave_common = [] { player_controller.leave_common(); };
  // ---- mercenaries ----
  u.player_gold = [] { return game.gold; };
  // Takes at most what is there: a price of 80 with 50 gold takes 50 and leaves 0, and a negative
  // price takes nothing. With a negative balance the inner max raises the upper bound to 0,
  // because std::clamp requires that it not lie below the lower one.
  u.spend_gold = [](int32_t price) { game.gold -= std::clamp(price, 0, std::max(game.gold, 0)); };
  // This keeps the scenario's statistics and takes no gold; the payment is the separate spend_gold
  // service.
  u.mercenary_hired = [](int32_t price) {
    Scenario& s = game.scenario;
    s.enemies_bribed = s.enemies_bribed < INT32_MAX ? s.enemies_bribed + 1 : INT32_MAX;
    // With 2147483000 already spent, a price of 1000 would pass the limit, so the total is formed
    // in 64 bits and held at 2147483647.
    s.bribe_cost = static_cast<int32_t>(std::min<int64_t>(int64_t{s.bribe_cost} + price, INT32_MAX));
  };
  // The refusal is shown once: the flag in the scenario's record silences later calls until
  // something clears it.
  u.gold_short = [] {
    if (game.scenario.bribe_refusal_shown) return;
    message_array_interface.add_message(text_interf.message_2(), nullptr, 0);
    game.scenario.bribe_refusal_shown = 1;
  };
}

void wire_control() {
  control_imports.set_player_unit = [](int32_t recno) { main_game_interface.set_player_unit(recno); };
  control_imports.ingame_menu_active = [] { return ingame_menu_interface.is_active(); };
  control_imports.game_running = [] { return sys.game_running != 0; };
  control_imports.citizen_saved = [] {
    // A reference to the scenario's counter, so the limited increment below changes the stored
    // value directly.
    int32_t& n = game.scenario.citizens_saved;
    n = n < INT32_MAX ? n + 1 : INT32_MAX;
  };
  control_imports.set_busy = [](uint8_t value) { game.set_busy(value); };
  control_imports.set_message_pause = [](int paused) { message_array_interface.set_pause(paused); };
  control_imports.del_all_dialog_boxes = [] { dialog_box_manager.del_all(); };
  // One active screen of the four is enough to hold the hotkeys back. The quick save has its own
  // list below, which also counts the save and option menus but not the ending or the menu
  // background, so a new screen must be considered for both.
  control_imports.screen_blocks_hotkeys = [] {
    return ending_interface.is_active() || ingame_menu_interface.is_active() ||
           objective_menu_interface.is_active() || in_game_menu_background.is_active();
  };
  // Not built yet: the unit attribute screen, which would refuse them too.
  control_imports.screen_blocks_quick_save = [] {
    return ingame_menu_interface.is_active() || save_menu_interface.is_active() ||
           option_menu_interface.is_active() || objective_menu_interface.is_active();
  };
  control_imports.open_quick_save = [](int32_t mode, GameFile* slot) {
    quick_save_interface.open(mode, slot);
  };
  control_imports.objective_key = [] { main_game_interface.objective_key(); };
  control_imports.in_minimap_range = [](float x, float y) {
    return main_game_interface.mini_map.is_in_range(x, y);
  };
  control_imports.open_barrack_screen = [](int32_t unit, int32_t facility, int32_t mode) {
    barrack_interface.open(unit, facility, mode);
  };
  control_imports.open_workshop_screen = [](int32_t unit, int32_t facility, int32_t mode) {
    workshop_interface.open(unit, facility, mode);
  };
  control_imports.minimap_shows_area = [] { return main_game_interface.mini_map.shows_area(); };
  // Between worlds there may be no current one. The test comes first, so the world's box is not
  // read then, and the point counts as outside the map.
  control_imports.minimap_contains = [](float x, float y) {
    const World* w = world_array.current;
    return w && main_game_interface.mini_map.contains_point(w->box, x, y);
  };
  control_imports.minimap_mouse_over = [] { return main_game_interface.mini_map.is_mouse_over(); };
  control_imports.minimap_click_point = [](D3DVECTOR& point) {
    return main_game_interface.mini_map.click_point(point);
  };
  control_imports.party_member_at = [](int32_t x, int32_t y) {
    return main_game_interface.party_member_at(x, y);
  };
  control_imports.set_target_unit = [](int32_t recno) { main_game_interface.set_target_unit(recno); };
  control_imports.set_target_item = [](int32_t recno) { main_game_interface.set_target_item(recno); };
  control_imports.popup_answer = [] { return int32_t{generic_popup_interface.input()}; };
  control_imports.popup_draw = [] { generic_popup_interface.draw(); };
  control_imports.popup_unload = [] { generic_popup_interface.unload_images(); };
  // Resumes just when the game stands still, so a call during play does not resume it a second
  // time.
  control_imports.resume_game = [] {
    if (!sys.game_running) sys.resume_game();
  };
  // The facility screens keep only whom they were opened for: none is ever open.
  control_imports.facility_screen_open = [] { return false; };
  control_imports.scenario_lost = [] { return game.end_state == 2; };
}

// The nations hold unit numbers, not pointers, and a unit may be gone by the time they ask.
// Queries then answer 0, false, 0.0 or an empty string, and the setters do nothing, so the callers
// need no test of their own.
void wire_nations() {
  NationsImports& n = nations_imports;
  n.unit_nation = [](int32_t recno) {
    const Unit* u = unit_array[recno];
    return u ? int32_t{u->nation_recno} : 0;
  };
  n.unit_is_troop_leader = [](int32_t recno) {
    const Unit* u = unit_array[recno];
    return u && u->is_troop_leader();
  };
  // Both tests are needed, since a leader with no leader above him has leader_recno 0 and would
  // otherwise count as standing outside a troop.
  n.unit_is_in_troop = [](int32_t recno) {
    const Unit* u = unit_array[recno];
    return u && (u->leader_recno != 0 || u->is_troop_leader());
  };
  n.unit_count = [] { return unit_array.size(); };
  n.unit_is_deleted = [](int32_t recno) { return unit_array.is_deleted(recno); };
  n.unit_strength_value = [](int32_t recno) {
    const Unit* u = unit_array[recno];
    return u ? u->strength_value() : 0.0f;
  };
  n.unit_troop_strength = [](int32_t recno) {
    const Unit* u = unit_array[recno];
    return u ? u->troop_strength() : 0.0f;
  };
  // The nation is narrowed to 16 bits, so the number must fit that range.
  n.unit_set_nation = [](int32_t recno, int32_t nation) {
    if (Unit* u = unit_array[recno]) u->set_nation(static_cast<int16_t>(nation));
  };
  n.unit_set_rank = [](int32_t recno, int32_t rank) {
    if (Unit* u = unit_array[recno]) u->set_rank(rank);
  };
  n.unit_name = [](int32_t recno) {
    const Unit* u = unit_array[recno];
    // An empty string and not null, so the result can be put into a text without a test.
    return u ? u->get_name() : "";
  };
  n.unit_type_name = [](int32_t type) {
    const UnitType* t = unit_res[type];
    return t ? static_cast<const char*>(t->display_name) : "";
  };
}

void wire_script() {
  ScriptImports& s = script_imports;
  s.set_flag_bit = [](int32_t word, int32_t n, int32_t value) { game.set_flag_bit(word, n, value); };
  s.get_flag_bit = [](int32_t word, int32_t n) { return int32_t(game.get_flag_bit(word, n)); };
  s.reset_event_flags = [] { game.reset_scenario_event_bit_flag(); };
  // Copies the four flag words of the current part into the game. Without a current part nothing
  // is copied and the earlier backup remains.
  s.backup_flags = [] {
    if (const ScenarioPart* part = game.current_part_record())
      for (int w = 0; w < 4; ++w) game.bit_flag_backup[w] = part->flags[w];
  };
  // The reverse copy goes to the part that is current now. If the part has changed since the
  // backup, the new part receives the words of the old one, so the pair belongs within one part.
  s.restore_flags = [] {
    if (ScenarioPart* part = game.current_part_record())
      for (int w = 0; w < 4; ++w) part->flags[w] = game.bit_flag_backup[w];
  };
  s.scenario = [] { return &game.scenario; };
  s.add_end_condition = [] { return int32_t(game.add_end_condition()); };
  s.del_end_condition = [] { return int32_t(game.del_end_condition()); };
  s.end_condition_count = [] { return int32_t(game.end_condition_count); };
  // The same numbering from 1 as for the screens: the limit is the capacity of the array, so an
  // entry beyond the count in use can still be reached.
  s.end_condition = [](int32_t n) -> EndCondition* {
    return n >= 1 && n <= Game::END_CONDITIONS ? &game.end_conditions[n - 1] : nullptr;
  };
  s.save_game = [](const char* name, const char* title, int32_t autosave) {
    return int32_t(game.save_game(name, title, autosave));
  };
  s.set_stop_unit_process = [](uint8_t flag) { game.stop_unit_processing = flag; };
  s.objective_add = [](int32_t a) { main_game_interface.add_objective(a); };
  s.objective_push = [](int32_t a) { main_game_interface.push_objective(a); };
  s.objective_remove = [](int32_t a) { main_game_interface.remove_objective(a); };
  s.objective_update = [](int32_t a) { main_game_interface.update_objective(a); };
  s.objective_complete = [](int32_t a) { main_game_interface.complete_objective(a); };
  s.objective_fail = [](int32_t a) { main_game_interface.fail_objective(a); };
  s.finish_state = [] { return game.end_state; };
  s.set_finish_state = [](int8_t state) { game.end_state = state; };
  // ---- script functions over units ----
  s.party_gold = [] { return &game.gold; };
  // ---- scenario counters ----
  s.challenge_flag = [](int32_t a, int32_t c) { return &game.challenge_flags[a][c]; };
  // Hands out the address of the game's own field, so the script reads and writes it in place. The
  // two indices are not checked here and must lie within the array.
  s.challenge_restart = [](int32_t a, int32_t c) { return &game.challenge_restart[a][c]; };
  s.challenge_duration = [] { return &game.challenge_duration; };
  s.victory_delay = [] { return &game.victory_delay; };
  s.battle_running = [] { return battle.is_running(); };
  // ---- message, screen and flow functions ----
  s.game_over_message = [](const char* text) {
    message_array_interface.reset();
    // The screen is opened once; a further call while it is up just replaces the text. The text is
    // set after opening, so it is the last thing written in either case.
    if (!game_over_interface.is_active()) game_over_interface.open();
    game_over_interface.set_text(text);
  };
  s.pause_game = [] { sys.pause_game(); };
  // A game over that is already on screen takes precedence: the victory screen stays closed and
  // the script learns it from the false.
  s.open_final_victory = [] {
    if (game_over_interface.is_active()) return false;
    victory_interface.open();
    return true;
  };
  s.open_ending = [](int32_t kind) { ending_interface.open(kind); };
  s.set_music_side_environment = [](uint8_t flag) { sys.music_side_environment = flag; };
  s.cut_scene_flag = [] { return game.get_cut_scene_flag(); };
  s.add_message = [](const char* text, const char* speaker, int32_t voice) {
    return message_array_interface.add_message(text, speaker, voice);
  };
  s.add_unit_message = [](const char* text, int32_t unit, int32_t voice) {
    return message_array_interface.add_message_2(text, unit, voice);
  };
  s.message_shown = [](const char* text) { return message_array_interface.find(text) != 0; };
  s.set_message_voice = [](int32_t n, int32_t voice) {
    // A message number that no longer exists is reported by the result, and the voice is then
    // stored nowhere.
    MessageArrayInterface::Message* m = message_array_interface.message(n);
    if (m) m->voice = voice;
    return m != nullptr;
  };
  s.last_letter_read = [] { return letter_interface.last_read; };
  // The text is loaded first, so the letter already has its content when the screen opens.
  s.open_letter = [](int32_t type) {
    letter_interface.load_text(type);
    letter_interface.open();
  };
  s.letter_open = [] { return letter_interface.is_active(); };
  // The facility and the customer are written after open, so these values stand whatever open
  // itself does to those fields.
  s.open_shop = [](int32_t facility, int32_t unit) {
    buy_interface.open(1);
    buy_interface.facility = facility;
    buy_interface.customer = unit;
  };
  s.shop_open = [] { return buy_interface.is_active(); };
  s.close_unit_attributes = [] {
    if (unit_attribute_interface.is_active()) unit_attribute_interface.close();
  };
  s.show_objectives = [] { main_game_interface.show_objectives(); };
  // The wanted screen must be marked as pending first, because open_pending is told nothing else
  // about what to open.
  s.open_objective_menu = [] {
    interface_switcher.pending = InterfaceSwitcher::OBJECTIVES;
    interface_switcher.open_pending();
  };
  s.objective_menu_open = [] { return objective_menu_interface.is_active() != 0; };
  // The mode and the picture are set before the state changes, so that the loading state finds
  // them in place and does not show what an earlier load left behind.
  s.start_interlude = [](uint8_t picture) {
    scenario_load_interface.mode = LoadScreenMode::interlude;
    scenario_load_interface.part_picture = picture;
    sys.set_state(AppState::scenario_loading);
  };
  // Panel 1 is the first panel, and any other number means the second. The kill panel services
  // below choose in the same way, so a wrong number is not refused but acts on the second panel.
  s.kill_panel_shown = [](int32_t panel) {
    return (panel == 1 ? kill_interface.shown_1 : kill_interface.shown_2) != 0;
  };
  s.start_kill_panel = [](int32_t panel, uint8_t kind) {
    if (panel == 1)
      kill_interface.start(kind);
    else
      kill_interface.start_2(kind);
  };
  s.end_kill_panel = [](int32_t panel) {
    if (panel == 1)
      kill_interface.end();
    else
      kill_interface.end_2();
  };
  s.set_kill_limit = [](int32_t panel, int32_t limit) {
    (panel == 1 ? kill_interface.limit_1 : kill_interface.limit_2) = limit;
  };
  // ---- item functions ----
  s.short_message = [](const char* text) { short_message_interface.add_message(text, 2, 0); };
  s.is_known_item = [](int16_t type) { return game.is_known_item(type); };
  s.add_known_item = [](int16_t type) { game.add_known_item(type); };
  // The armoury screen is not built yet: nothing opens.
  s.open_armory = [](int16_t, int32_t) {};
  // ---- dialog boxes ----
  s.log_dialog_line = [](const char* text, const char* portrait) {
    // The line is filed under the current scenario and stamped with the game clock, so the script
    // need supply just the text and the portrait.
    message_log.add_message(static_cast<int16_t>(game.scenario.number), 0, text, frame_clock.game_ms,
                            portrait);
  };
}

}  // namespace

// Fills the tables once, at start-up or before a test uses them. The physics table is filled in
// two steps, by the projectile and the unit services, so leaving out either call would leave some
// of its slots empty. Nothing here calls a service; the managers behind them are reached later.
void wire_services() {
  wire_media();
  wire_engine();
  wire_models();
  wire_game();
  wire_data();
  wire_world();
  connect_item_services(items_imports);
  wire_units();
  wire_control();
  wire_nations();
  wire_script();
  connect_projectile_services(physics_imports);
  connect_unit_physics_services(physics_imports);
  wire_gui();
  wire_screens();
}

// Visits the slots of the import tables and stops the program at the first empty one, by name. A
// forgotten connection thus shows at the start and not at some rare call during play. The two
// functions take auto parameters because the tables and their slots differ in type. A service that
// does nothing must still be connected to an empty function, as the armoury's is.
void check_services() {
  each_import_table([](const char*, auto& table) {
    table.each([](auto& slot) {
      if (!slot.is_set()) error_reporter.fatal("The service %s is not connected.", slot.name());
    });
  });
}
