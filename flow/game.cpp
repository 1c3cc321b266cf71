#include "flow/game.h"

#include <cstring>
#include <memory>
#include <string>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "engine3d/frame_gate.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "foundation/mem.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "gui/popup_window.h"
#include "items/facility_array.h"
#include "screens/credits_interface.h"
#include "screens/ending_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/intro_interface.h"
#include "screens/kill_interface.h"
#include "screens/main_game_interface.h"
#include "screens/main_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_end_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/scenario_start_interface.h"
#include "screens/victory_interface.h"
#include "script/dialog_box_manager.h"
#include "units/unit.h"
#include "world/camera_manager.h"

Game game;

namespace {

// The item lists grow by this many entries at a time.
constexpr int ITEM_LIST_GROWTH = 10;

constexpr D3DCOLOR FLUSH_CLEAR_COLOUR = 0xFF000000;

// The saved section: the part record, and how many parts and item-list entries a file may hold.
constexpr uint32_t PART_SIZE = 434;
constexpr uint32_t MAX_SCENARIO_PARTS = 99;
constexpr uint32_t MAX_ITEM_LIST = 65535;
// The officers a scenario keeps as fallen: one per unit record number at most.
constexpr uint32_t MAX_FALLEN_GENERALS = 32767;
// Offsets inside the scenario record that the section reads before the rest.
constexpr size_t SCENARIO_PART_COUNT = 12, SCENARIO_FALLEN_COUNT = 647;
// Offsets of the two text pointers of a part record.
constexpr size_t PART_NAME_TEXT = 414, PART_DESCRIPTION_TEXT = 418;

// The target and the depth buffer, with its stencil bits when it has them (as a camera clears it):
// a depth clear that must keep the stencil bits rewrites every pixel on a software rasteriser.
uint32_t flush_clear_flags() {
  return D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (render_device.stencil_bits > 0 ? D3DCLEAR_STENCIL : 0u);
}

void clear_frame(void*, uintptr_t flags, bool run) {
  if (run && render_device.device)
    render_device.device->clear(0, nullptr, uint32_t(flags), FLUSH_CLEAR_COLOUR, 1.0f, 0);
}

// The flush of the 2D layers; until the 2D renderer exists it leaves a black frame. The clear is
// part of the frame: it waits for the frame gate like the layers.
void flush_layers() {
  if (!render_device.device) return;
  const uint32_t clear[2] = {flush_clear_flags(), FLUSH_CLEAR_COLOUR};
  frame_gate.describe(clear, sizeof clear);
  frame_gate.submit(&clear_frame, nullptr, clear[0]);
}

int write_text(SaveWriter& w, const char* text) {
  return text ? w.text(text) : 1;
}

char* read_owned_text(SaveReader& r) {
  std::string text;
  if (!r.text(&text)) return nullptr;
  char* s = static_cast<char*>(mem_get(text.size() + 1));
  std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

// A saved item list comes back with room for ITEM_LIST_GROWTH more.
int read_item_list(SaveReader& r, int16_t** list, int32_t* count, int32_t* capacity, int32_t saved_count,
                   const char* what) {
  if (*list) mem_del(*list);
  *list = nullptr;
  *count = *capacity = 0;
  if (!r.check_count(saved_count < 0 ? ~0u : static_cast<uint32_t>(saved_count), MAX_ITEM_LIST, 0, what))
    return 0;
  const int32_t cap = saved_count + ITEM_LIST_GROWTH;
  *list = static_cast<int16_t*>(mem_get_zero(static_cast<uint32_t>(cap) * 2));
  *capacity = cap;
  std::vector<uint8_t> raw(static_cast<size_t>(saved_count) * 2);
  if (!r.array(raw.data(), static_cast<uint32_t>(saved_count), 2)) return 0;
  for (int32_t i = 0; i < saved_count; ++i) (*list)[i] = bytes::get_i16(&raw[static_cast<size_t>(i) * 2]);
  *count = saved_count;
  return 1;
}

}  // namespace

void Game::note(int code) {
  if (code != 0 && transition_count < 64) transitions[transition_count++] = code;
}

void Game::enter_state(AppState state) {
  note(state_number(state));
  switch (state) {
    case AppState::test_world:
      enter_test_world();
      break;
    case AppState::scenario_start:
      scenario_start_interface.init();
      break;
    case AppState::scenario_loading:
      scenario_load_interface.open();
      break;
    case AppState::scenario_end:
      scenario_end_interface.init();
      break;
    case AppState::intro:
      intro_interface.open();
      break;
    case AppState::credits:
      credits_interface.open();
      break;
    default:
      break;  // boot, main menu and playing: none
  }
}

void Game::leave_state(AppState state) {
  note(-state_number(state));
  switch (state) {
    case AppState::test_world:
      leave_test_world();
      break;
    case AppState::scenario_start:
      scenario_start_interface.deinit();
      break;
    case AppState::scenario_loading:
      scenario_load_interface.close();
      break;
    case AppState::scenario_end:
      scenario_end_interface.deinit();
      break;
    case AppState::intro:
      intro_interface.close();
      break;
    case AppState::credits:
      credits_interface.close();
      break;
    default:
      break;
  }
}

namespace {

// The HUD in its three passes (pictures, nothing of its own, texts), each with the popup window,
// unless a full menu covers the picture or the frames are being recorded; the kill-count panels.
void draw_hud() {
  const bool full_menu = in_game_menu_background.is_active() || save_menu_interface.is_active();
  if (!full_menu && kill_interface.is_active()) kill_interface.draw();
  if (full_menu || sys.recording) return;
  for (uint8_t pass : {uint8_t(1), uint8_t(2), uint8_t(4)}) {
    main_game_interface.draw_back_plate(pass);
    main_game_interface.draw(pass);
    main_game_interface.draw_scenario_text(pass);
    popup_window.draw(MainGameInterface::HUD_LAYER, pass);
  }
}

}  // namespace

void Game::draw_state(AppState state) {
  // The HUD's textures are held only in play.
  if (state == AppState::playing)
    main_game_interface.load_images();
  else
    main_game_interface.unload_images();
  switch (state) {
    case AppState::test_world:
      draw_test_world();
      draw_hud();
      break;
    case AppState::main_menu:
      // The clear comes first: the menu flushes the layers of a screen open over it on its own.
      flush_layers();
      main_menu_interface.draw(7);
      quit_interface.draw();
      credits_interface.draw();
      // An ending opened by a script runs over the menu too.
      ending_interface.draw();
      victory_interface.draw();
      break;
    case AppState::playing:
      // The world through the camera manager's camera, then the control mode's overlay; the 2D
      // layers (the HUD with the critical display) go over it.
      if (battle.is_running()) {
        if (camera_manager.view_camera)
          facility_array.draw_bars(*camera_manager.view_camera, player_controller.mode);
        camera_manager.draw();
        player_controller.draw();
        cut_scene_interface.draw();
      }
      dialog_box_manager.update(7);
      draw_hud();
      break;
    case AppState::scenario_start:
      scenario_start_interface.draw();
      flush_layers();
      break;
    case AppState::scenario_loading:
      scenario_load_interface.draw();
      flush_layers();
      break;
    case AppState::scenario_end:
      scenario_end_interface.draw();
      flush_layers();
      break;
    case AppState::intro:
      intro_interface.draw(0);
      flush_layers();
      break;
    case AppState::credits:
      credits_interface.draw();
      flush_layers();
      break;
    default:
      break;
  }
}

int Game::input_state(AppState state) {
  switch (state) {
    case AppState::boot:
      sys.set_state(AppState::main_menu);
      return 0;
    case AppState::test_world:
      return input_test_world();
    case AppState::main_menu:
      if (!main_menu_interface.shown) main_menu_interface.open();
      return main_menu_interface.input(0);
    case AppState::scenario_start:
      return scenario_start_interface.input();
    case AppState::scenario_loading:
      return scenario_load_interface.input();
    case AppState::scenario_end:
      return scenario_end_interface.input();
    case AppState::intro:
      return intro_interface.input();
    case AppState::credits:
      credits_interface.input();
      return 1;
    case AppState::playing:
      // The HUD's party buttons, then the camera's keys take what no open screen took.
      if (main_game_interface.input()) return 1;
      if (battle.is_running()) camera_manager.input();
      return 0;
    default:
      return 0;
  }
}

void Game::animate_intro() {
  intro_interface.animate();
}

void Game::animate_main_menu() {
  main_menu_interface.animate();
}

void Game::animate_credits() {
  credits_interface.animate();
}

void Game::animate_quit() {
  quit_interface.animate();
}

void Game::draw_quit() {
  quit_interface.draw();
  flush_layers();
}

void Game::open_quit() {
  if (!quit_interface.is_active()) quit_interface.open(1);
}

Game::~Game() {
  deinit();
}

int Game::add_unique_item_given(int16_t type) {
  for (int i = 0; i < unique_count; ++i)
    if (unique_items[i] == type) return i + 1;
  if (unique_count >= unique_capacity) {
    unique_capacity += ITEM_LIST_GROWTH;
    unique_items = static_cast<int16_t*>(mem_resize(unique_items, unique_capacity * sizeof(int16_t)));
  }
  unique_items[unique_count++] = type;
  return unique_count;
}

bool Game::is_unique_item_given(int16_t type) const {
  for (int i = 0; i < unique_count; ++i)
    if (unique_items[i] == type) return true;
  return false;
}

void Game::add_known_item(int16_t type) {
  if (known_count >= known_capacity) {
    known_capacity += ITEM_LIST_GROWTH;
    known_items = static_cast<int16_t*>(mem_resize(known_items, known_capacity * sizeof(int16_t)));
  }
  known_items[known_count++] = type;
}

bool Game::is_known_item(int16_t type) const {
  for (int i = 0; i < known_count; ++i)
    if (known_items[i] == type) return true;
  return false;
}

void Game::write_record(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  for (uint8_t flag : {initialised, settings_read, resources_loaded, interface_loaded, world_loaded,
                       profile_carry_over, autosave_request})
    w.u8(flag);
  for (uint32_t word : bit_flag_backup) w.u32(word);
  scenario.write_record(w);
  for (const auto& row : challenge_flags)
    for (int8_t flag : row) w.i8(flag);
  for (const auto& row : challenge_restart)
    for (uint32_t ms : row) w.u32(ms);
  w.u32(challenge_duration);
  w.i8(end_state);
  w.i16(end_condition_count);
  for (const EndCondition& c : end_conditions) c.write_record(w);
  w.u8(stop_unit_processing);
  w.u32(unique_items ? 1 : 0);
  w.i32(unique_count);
  w.i32(unique_capacity);
  w.u32(known_items ? 1 : 0);
  w.i32(known_count);
  w.i32(known_capacity);
  w.i32(gold);
  w.u32(victory_delay);
  w.u32(victory_time);
  w.u32(total_play_time);
  w.u8(cut_scene);
}

bool Game::read_record(const uint8_t* data, size_t size) {
  if (size < RECORD_SIZE) return false;
  bytes::Reader r(data, RECORD_SIZE);
  // The loading flags, the item lists and their counts describe this run, not the saved one.
  r.seek(offsetof(GameRecord, profile_carry_over));
  profile_carry_over = r.u8();
  autosave_request = r.u8();
  for (uint32_t& word : bit_flag_backup) word = r.u32();
  scenario.read_record(r);
  for (auto& row : challenge_flags)
    for (int8_t& flag : row) flag = r.i8();
  for (auto& row : challenge_restart)
    for (uint32_t& ms : row) ms = r.u32();
  challenge_duration = r.u32();
  end_state = r.i8();
  const int16_t count = r.i16();
  end_condition_count = count < 0 ? 0 : count > END_CONDITIONS ? END_CONDITIONS : count;
  for (EndCondition& c : end_conditions) c.read_record(r);
  stop_unit_processing = r.u8();
  r.seek(offsetof(GameRecord, gold));
  gold = r.i32();
  victory_delay = r.u32();
  victory_time = r.u32();
  total_play_time = r.u32();
  cut_scene = r.u8();
  return r.ok();
}

int Game::write(SaveWriter& w) const {
  std::vector<uint8_t> record;
  write_record(record);
  w.record(record);
  std::vector<uint8_t> scenario_record;
  bytes::Writer sw(scenario_record);
  scenario.write_record(sw);
  w.record(scenario_record);
  // Every part record, then the own record, each followed by its name and description texts.
  auto write_part = [&w](const ScenarioPart& part) {
    std::vector<uint8_t> rec;
    bytes::Writer pw(rec);
    part.write_record(pw);
    w.record(rec);
    if (part.name) write_text(w, part.name);
    if (part.description) write_text(w, part.description);
  };
  for (const ScenarioPart& part : scenario.parts) write_part(part);
  write_part(scenario.own);
  for (const auto& general : scenario.fallen_generals)
    if (!general->write(w, StoredUnit::Form::record)) return 0;
  for (int i = 0; i < end_condition_count; ++i) {
    std::vector<uint8_t> rec;
    bytes::Writer cw(rec);
    end_conditions[i].write_record(cw);
    w.record(rec);
    write_text(w, end_conditions[i].description);
    write_text(w, end_conditions[i].territory_link);
  }
  w.array(unique_items, static_cast<uint32_t>(unique_count), 2);
  return w.array(known_items, static_cast<uint32_t>(known_count), 2);
}

int Game::read(SaveReader& r) {
  std::vector<uint8_t> record(RECORD_SIZE);
  if (!r.record(record.data(), record.size())) return 0;
  const int16_t conditions = bytes::get_i16(&record[offsetof(GameRecord, end_condition_count)]);
  if (conditions < 0 || conditions > END_CONDITIONS)
    return r.fail("the end condition count " + std::to_string(conditions) + " is outside 0 to 40");
  const int32_t saved_unique_count = bytes::get_i32(&record[offsetof(GameRecord, unique_count)]);
  const int32_t saved_known_count = bytes::get_i32(&record[offsetof(GameRecord, known_count)]);
  if (!read_record(record.data(), record.size())) return r.fail("the game record cannot be read");
  std::vector<uint8_t> scenario_record(Scenario::RECORD_SIZE);
  if (!r.record(scenario_record.data(), scenario_record.size())) return 0;
  const int32_t parts = bytes::get_i32(&scenario_record[SCENARIO_PART_COUNT]);
  if (!r.check_count(parts < 0 ? ~0u : static_cast<uint32_t>(parts), MAX_SCENARIO_PARTS, PART_SIZE,
                     "scenario part"))
    return 0;
  bytes::Reader sr(scenario_record.data(), scenario_record.size());
  scenario.read_record(sr);
  auto read_part = [&r](ScenarioPart& part) {
    std::vector<uint8_t> rec(PART_SIZE);
    if (!r.record(rec.data(), rec.size())) return false;
    bytes::Reader pr(rec.data(), rec.size());
    part.read_record(pr);
    if (bytes::get_u32(&rec[PART_NAME_TEXT]) && !(part.name = read_owned_text(r))) return false;
    if (bytes::get_u32(&rec[PART_DESCRIPTION_TEXT]) && !(part.description = read_owned_text(r))) return false;
    return true;
  };
  scenario.parts.resize(static_cast<size_t>(parts));
  for (ScenarioPart& part : scenario.parts)
    if (!read_part(part)) return 0;
  if (!read_part(scenario.own)) return 0;
  const int16_t fallen = bytes::get_i16(&scenario_record[SCENARIO_FALLEN_COUNT]);
  if (!r.check_count(fallen < 0 ? ~0u : static_cast<uint32_t>(fallen), MAX_FALLEN_GENERALS,
                     StoredUnit::IMAGE_SIZE, "fallen general"))
    return 0;
  const StoredUnitTables tables = Unit::record_tables();
  for (int16_t i = 0; i < fallen; ++i) {
    auto general = std::make_unique<StoredUnit>();
    if (!general->read(r, StoredUnit::Form::record, &tables)) return 0;
    scenario.fallen_generals.push_back(std::move(general));
  }
  for (int i = 0; i < conditions; ++i) {
    uint8_t rec[EndCondition::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    bytes::Reader cr(rec, sizeof rec);
    EndCondition& c = end_conditions[i];
    c.read_record(cr);
    if (bytes::get_u32(rec + 1) && !(c.description = read_owned_text(r))) return 0;
    if (bytes::get_u32(rec + 5) && !(c.territory_link = read_owned_text(r))) return 0;
  }
  return read_item_list(r, &unique_items, &unique_count, &unique_capacity, saved_unique_count,
                        "unique item") &&
         read_item_list(r, &known_items, &known_count, &known_capacity, saved_known_count, "known item");
}
