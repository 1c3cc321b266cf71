#include "flow/saved_game.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/scene.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "game/game_file.h"
#include "game/nation_image.h"
#include "game/place_array.h"
#include "game/profile_array.h"
#include "game/save_file.h"
#include "game/save_stream.h"
#include "game/territory_array.h"
#include "game/trigger_system.h"
#include "platform/os/os_path.h"
#include "screens/main_game_interface.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_record.h"
#include "world/world_scene.h"

namespace saved_game {

namespace {

constexpr uint32_t GAME_INFO_SIZE = 80;
constexpr uint32_t PART_SIZE = 434;
constexpr uint32_t MAX_SCENARIO_PARTS = 99;
constexpr uint32_t LIGHT_KEY_SIZE = LightSet::RECORD_SIZE, LIGHT_BLEND_SIZE = LightBlend::RECORD_SIZE;
constexpr uint32_t MAX_ITEM_LIST = 65535;

// Offsets inside the scenario record that the section reads before the rest.
constexpr size_t SCENARIO_PART_COUNT = 12, SCENARIO_FALLEN_COUNT = 647;
// Offsets of the two text pointers of a part record.
constexpr size_t PART_NAME_TEXT = 414, PART_DESCRIPTION_TEXT = 418;

int not_yet(SaveReader& r, const char* what) {
  return r.fail(std::string("the file holds ") + what + ", which this version cannot load yet");
}

// The empty object-array form: no slots, no free slots.
int write_empty_objects(SaveWriter& w) {
  w.raw_u32(0);
  return w.raw_u32(0);
}

int read_empty_objects(SaveReader& r, const char* what) {
  uint32_t slots = 0, free = 0;
  if (!r.raw_u32(&slots)) return 0;
  if (slots) return not_yet(r, what);
  if (!r.raw_u32(&free)) return 0;
  return free ? r.fail("an empty array has free slots") : 1;
}

int read_empty_list(SaveReader& r, const char* what) {
  uint32_t count = 0;
  if (!r.raw_u32(&count)) return 0;
  return count ? not_yet(r, what) : 1;
}

// Section 1: the game calendar's 80-byte block.
int write_game_info(SaveWriter& w) {
  const uint32_t now = save_file::now_unix_seconds();
  if (game_info.last_save_time && now >= game_info.last_save_time)
    game_info.play_seconds += now - game_info.last_save_time;
  game_info.last_save_time = now;
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  b.i32(game_info.year);
  b.i32(game_info.month);
  b.i32(game_info.day);
  b.f32(game_info.minutes_per_day);
  b.f32(game_info.time_of_day);
  b.u32(game_info.last_save_time);
  b.u32(game_info.play_seconds);
  b.zeros(GAME_INFO_SIZE - out.size());
  return w.record(out);
}

int read_game_info(SaveReader& r) {
  uint8_t rec[GAME_INFO_SIZE];
  if (!r.record(rec, GAME_INFO_SIZE)) return 0;
  bytes::Reader b(rec, GAME_INFO_SIZE);
  game_info.year = b.i32();
  game_info.month = b.i32();
  game_info.day = b.i32();
  game_info.minutes_per_day = b.f32();
  game_info.time_of_day = b.f32();
  b.u32();
  game_info.play_seconds = b.u32();
  // Time spent outside the game between the save and this load does not count as play.
  game_info.last_save_time = save_file::now_unix_seconds();
  return 1;
}

// Section 2: the application's game speed, saved speed, running flag and game clock.
int write_sys(SaveWriter& w) {
  uint8_t speed[4], saved[2], clock[4];
  bytes::put_f32(speed, sys.game_speed);
  bytes::put_u16(saved, static_cast<uint16_t>(sys.saved_game_speed));
  bytes::put_u32(clock, frame_clock.game_ms);
  return w.record(speed, 4) && w.record(saved, 2) && w.record(&sys.game_running, 1) && w.record(clock, 4);
}

int read_sys(SaveReader& r) {
  uint8_t speed[4], saved[2], running = 0, clock[4];
  if (!r.record(speed, 4) || !r.record(saved, 2) || !r.record(&running, 1) || !r.record(clock, 4)) return 0;
  sys.game_speed = bytes::get_f32(speed);
  sys.saved_game_speed = bytes::get_i16(saved);
  frame_clock.game_ms = bytes::get_u32(clock);
  // Whatever screen held the game paused at the save is not open now.
  sys.game_running = 1;
  return 1;
}

// Section 3: the worlds. Each is its 146-byte record, the engine scene's 213-byte record when it
// has one (only the world bounds in its first 24 bytes mean anything), and its scenes' 172-byte
// records.
constexpr uint32_t SCENE_RECORD_SIZE = 213;
constexpr uint32_t MAX_WORLDS = 0x7FFF, MAX_WORLD_SCENES = 0x7FFF;
// Offsets in the world record: the scene pointer and the scene count.
constexpr size_t WORLD_SCENE_AT = 110, WORLD_SCENE_COUNT_AT = 114;
// Offsets of the map name and the second map name.
constexpr size_t WORLD_NAME_AT = 6, WORLD_SECOND_NAME_AT = 39;

int write_worlds(SaveWriter& w) {
  w.raw_u32(1);  // the array's counter, which starts at 1
  w.raw_u32(static_cast<uint32_t>(world_array.current ? world_array.current_recno : 0));
  w.raw_u32(static_cast<uint32_t>(world_array.size()));
  std::vector<int32_t> free;
  for (int i = 1; i <= world_array.size(); ++i) {
    const World* world = world_array[i];
    if (!world) {
      free.push_back(i);
      w.raw_u16(0);
      continue;
    }
    w.raw_u16(1);
    uint8_t rec[World::RECORD_SIZE];
    world->write_record(rec);
    w.record(rec, sizeof rec);
    if (world->engine_scene()) {
      uint8_t scene[SCENE_RECORD_SIZE] = {};
      world_record::put_box(scene, world->box);
      w.record(scene, sizeof scene);
    }
    for (int k = 1; k <= world->scene_count(); ++k) {
      uint8_t srec[WorldScene::RECORD_SIZE];
      world->scene(k)->write_record(srec);
      w.record(srec, sizeof srec);
    }
  }
  // The array does not say in which order its slots were freed: the lowest is taken first.
  std::vector<int32_t> order(free.rbegin(), free.rend());
  return w.free_list(order);
}

// The worlds come back with their numbers. The current one is made again from its map and
// activated here: its scenes' records are checked but their contents (sectors, files) come from
// the map, and the battle that resumes the game streams them in without activating a world itself.
// Places stand in the worlds' scenes, so they go first; section 8 brings them back.
int read_worlds(SaveReader& r) {
  uint32_t counter = 0, current = 0, slots = 0;
  if (!r.raw_u32(&counter) || !r.raw_u32(&current)) return 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, MAX_WORLDS, 2, "world slots")) return 0;
  place_array.clear();
  world_array.deinit();
  world_array.init();
  std::vector<int32_t> empty;
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    const int n = world_array.add();
    if (!present) {
      empty.push_back(n);
      continue;
    }
    uint8_t rec[World::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    // The map names must stay in the data folder: a bad one refuses the file, not the program.
    for (size_t at : {WORLD_NAME_AT, WORLD_SECOND_NAME_AT}) {
      char map_name[World::NAME_SIZE] = {};
      std::memcpy(map_name, rec + at, World::NAME_SIZE - 1);
      const os::Path checked = os::Path::data(std::string("MAP\\") + map_name + ".WOR");
      if (!checked.ok())
        return r.fail("world " + std::to_string(n) + " has the bad map name " + map_name + ": " +
                      checked.last_error());
    }
    World* world = world_array[n];
    world->read_record(rec);
    world->recno = static_cast<int16_t>(n);
    if (bytes::get_u32(rec + WORLD_SCENE_AT)) {
      uint8_t scene[SCENE_RECORD_SIZE];
      if (!r.record(scene, sizeof scene)) return 0;
    }
    const int32_t scenes = bytes::get_i32(rec + WORLD_SCENE_COUNT_AT);
    if (!r.check_count(scenes < 0 ? ~0u : static_cast<uint32_t>(scenes), MAX_WORLD_SCENES, r.min_record(),
                       "world scenes"))
      return 0;
    for (int32_t k = 0; k < scenes; ++k) {
      uint8_t srec[WorldScene::RECORD_SIZE];
      if (!r.record(srec, sizeof srec)) return 0;
    }
    world->nodes_read = 0;
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  std::vector<int32_t> sorted_free(free), sorted_empty(empty);
  std::sort(sorted_free.begin(), sorted_free.end());
  std::sort(sorted_empty.begin(), sorted_empty.end());
  if (sorted_free != sorted_empty) return r.fail("the free world slots are not the empty ones");
  for (int32_t n : free) world_array.del(n);
  if (current) {
    World* world = world_array[static_cast<int>(current)];
    if (!world) return r.fail("the current world " + std::to_string(current) + " is not in the file");
    const std::string map = world->file_name(".WOR");
    if (!Misc::file_exists(map.c_str())) return r.fail("the world's map " + map + " is missing");
    world_array.set_current(static_cast<int>(current));
  }
  return 1;
}

// Section 7: the player nation and the nations. Nations are not made yet: the section is written
// empty, and a file that holds nations is read through (every list checked against its room) and
// then refused.
int write_nations(SaveWriter& w) {
  w.raw_u32(0);
  return write_empty_objects(w);
}

int read_nations(SaveReader& r) {
  uint32_t player = 0, slots = 0;
  if (!r.raw_u32(&player) || !r.raw_u32(&slots) ||
      !r.check_count(slots, NationImage::RELATIONS, 2, "nation slots"))
    return 0;
  int nations = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) continue;
    auto image = std::make_unique<NationImage>();
    if (!image->read(r)) return 0;
    ++nations;
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  return nations ? not_yet(r, "nations") : 1;
}

// Section 8: the places, each with its world's number.
int write_places(SaveWriter& w) {
  return place_array.write(w, [](const World* world) { return static_cast<int>(world->recno); });
}

int read_places(SaveReader& r) {
  return place_array.read(r, [](int n) { return world_array[n]; });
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

// Section 4: the game record, the scenario, the end conditions in use and the two item lists.
int write_game(SaveWriter& w) {
  std::vector<uint8_t> record;
  game.write_record(record);
  w.record(record);
  std::vector<uint8_t> scenario;
  bytes::Writer sw(scenario);
  game.scenario.write_record(sw);
  w.record(scenario);
  // Every part record, then the own record, each followed by its name and description texts.
  auto write_part = [&w](const ScenarioPart& part) {
    std::vector<uint8_t> rec;
    bytes::Writer pw(rec);
    part.write_record(pw);
    w.record(rec);
    if (part.name) write_text(w, part.name);
    if (part.description) write_text(w, part.description);
  };
  for (const ScenarioPart& part : game.scenario.parts) write_part(part);
  write_part(game.scenario.own);
  for (int i = 0; i < game.end_condition_count; ++i) {
    std::vector<uint8_t> rec;
    bytes::Writer cw(rec);
    game.end_conditions[i].write_record(cw);
    w.record(rec);
    write_text(w, game.end_conditions[i].description);
    write_text(w, game.end_conditions[i].territory_link);
  }
  w.array(game.unique_items, static_cast<uint32_t>(game.unique_count), 2);
  return w.array(game.known_items, static_cast<uint32_t>(game.known_count), 2);
}

int read_item_list(SaveReader& r, int16_t** list, int32_t* count, int32_t* capacity, int32_t saved_count,
                   const char* what) {
  if (*list) mem_del(*list);
  *list = nullptr;
  *count = *capacity = 0;
  if (!r.check_count(saved_count < 0 ? ~0u : static_cast<uint32_t>(saved_count), MAX_ITEM_LIST, 0, what))
    return 0;
  const int32_t cap = saved_count + 10;
  *list = static_cast<int16_t*>(mem_get_zero(static_cast<uint32_t>(cap) * 2));
  *capacity = cap;
  std::vector<uint8_t> raw(static_cast<size_t>(saved_count) * 2);
  if (!r.array(raw.data(), static_cast<uint32_t>(saved_count), 2)) return 0;
  for (int32_t i = 0; i < saved_count; ++i) (*list)[i] = bytes::get_i16(&raw[static_cast<size_t>(i) * 2]);
  *count = saved_count;
  return 1;
}

int read_game(SaveReader& r) {
  std::vector<uint8_t> record(Game::RECORD_SIZE);
  if (!r.record(record.data(), record.size())) return 0;
  const int16_t conditions = bytes::get_i16(&record[offsetof(GameRecord, end_condition_count)]);
  if (conditions < 0 || conditions > Game::END_CONDITIONS)
    return r.fail("the end condition count " + std::to_string(conditions) + " is outside 0 to 40");
  const int32_t unique_count = bytes::get_i32(&record[offsetof(GameRecord, unique_count)]);
  const int32_t known_count = bytes::get_i32(&record[offsetof(GameRecord, known_count)]);
  if (!game.read_record(record.data(), record.size())) return r.fail("the game record cannot be read");
  std::vector<uint8_t> scenario(Scenario::RECORD_SIZE);
  if (!r.record(scenario.data(), scenario.size())) return 0;
  const int32_t parts = bytes::get_i32(&scenario[SCENARIO_PART_COUNT]);
  if (!r.check_count(parts < 0 ? ~0u : static_cast<uint32_t>(parts), MAX_SCENARIO_PARTS, PART_SIZE,
                     "scenario part"))
    return 0;
  bytes::Reader sr(scenario.data(), scenario.size());
  game.scenario.read_record(sr);
  // The parts come back without their compiled scripts; the battle compiles them again.
  auto read_part = [&r](ScenarioPart& part) {
    std::vector<uint8_t> rec(PART_SIZE);
    if (!r.record(rec.data(), rec.size())) return false;
    bytes::Reader pr(rec.data(), rec.size());
    part.read_record(pr);
    if (bytes::get_u32(&rec[PART_NAME_TEXT]) && !(part.name = read_owned_text(r))) return false;
    if (bytes::get_u32(&rec[PART_DESCRIPTION_TEXT]) && !(part.description = read_owned_text(r))) return false;
    return true;
  };
  game.scenario.parts.resize(static_cast<size_t>(parts));
  for (ScenarioPart& part : game.scenario.parts)
    if (!read_part(part)) return 0;
  if (!read_part(game.scenario.own)) return 0;
  if (bytes::get_i16(&scenario[SCENARIO_FALLEN_COUNT]) != 0) return not_yet(r, "fallen generals (units)");
  for (int i = 0; i < conditions; ++i) {
    uint8_t rec[EndCondition::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    bytes::Reader cr(rec, sizeof rec);
    EndCondition& c = game.end_conditions[i];
    c.read_record(cr);
    if (bytes::get_u32(rec + 1) && !(c.description = read_owned_text(r))) return 0;
    if (bytes::get_u32(rec + 5) && !(c.territory_link = read_owned_text(r))) return 0;
  }
  return read_item_list(r, &game.unique_items, &game.unique_count, &game.unique_capacity, unique_count,
                        "unique item") &&
         read_item_list(r, &game.known_items, &game.known_count, &game.known_capacity, known_count,
                        "known item");
}

int write_battle(SaveWriter& w) {
  uint8_t state[4];
  bytes::put_u32(state, static_cast<uint32_t>(battle.state));
  return w.record(state, 4);
}

int read_battle(SaveReader& r) {
  uint8_t state[4];
  if (!r.record(state, 4)) return 0;
  battle.state = bytes::get_i32(state);
  return 1;
}

int write_items(SaveWriter& w) {
  return w.raw_u32(0);  // no slots; this section has no free-slot list
}

int read_items(SaveReader& r) {
  return read_empty_list(r, "map items");
}

int write_units(SaveWriter& w) {
  for (int i = 0; i < 9; ++i) w.raw_u16(0);
  return write_empty_objects(w);
}

int read_units(SaveReader& r) {
  for (int i = 0; i < 9; ++i) {
    uint16_t value = 0;
    if (!r.raw_u16(&value)) return 0;
  }
  return read_empty_objects(r, "units");
}

// Section 15: the controller's record and its camera's value block.
int write_player_controller(SaveWriter& w) {
  std::vector<uint8_t> record;
  player_controller.write_record(record);
  w.record(record);
  // Not built yet: the camera manager's cameras give this block; until then the controller's own.
  return w.record(player_controller.camera_values, PlayerController::CAMERA_VALUES_SIZE);
}

int read_player_controller(SaveReader& r) {
  std::vector<uint8_t> record(PlayerController::RECORD_SIZE);
  uint8_t camera[PlayerController::CAMERA_VALUES_SIZE];
  if (!r.record(record.data(), record.size()) || !r.record(camera, sizeof camera)) return 0;
  player_controller.read_record(record.data());
  std::memcpy(player_controller.camera_values, camera, sizeof camera);
  return 1;
}

// Section 16: the light system's eight rain and snow words, its current set and its two blends.
int write_light_system(SaveWriter& w) {
  float words[LightSystem::WEATHER_WORDS];
  light_system.write_weather_words(words);
  for (float v : words) {
    std::vector<uint8_t> word(4);
    bytes::put_f32(word.data(), v);
    w.record(word);
  }
  std::vector<uint8_t> set(LIGHT_KEY_SIZE), blend(LIGHT_BLEND_SIZE);
  write_light_set(light_system.current, set.data());
  w.record(set);
  write_light_blend(light_system.day_blend, blend.data());
  w.record(blend);
  write_light_blend(light_system.weather_blend, blend.data());
  return w.record(blend);
}

// A set or blend whose light count lies outside 0..9 is refused; nothing is taken from the section
// until all of it has read.
int read_light_system(SaveReader& r) {
  float words[LightSystem::WEATHER_WORDS];
  uint8_t word[4];
  for (float& v : words) {
    if (!r.record(word, 4)) return 0;
    v = bytes::get_f32(word);
  }
  std::vector<uint8_t> set(LIGHT_KEY_SIZE), day(LIGHT_BLEND_SIZE), weather(LIGHT_BLEND_SIZE);
  if (!r.record(set.data(), LIGHT_KEY_SIZE) || !r.record(day.data(), LIGHT_BLEND_SIZE) ||
      !r.record(weather.data(), LIGHT_BLEND_SIZE))
    return 0;
  LightSet current;
  LightBlend day_blend, weather_blend;
  if (!read_light_set(set.data(), current) || !read_light_blend(day.data(), day_blend) ||
      !read_light_blend(weather.data(), weather_blend))
    return r.fail("a light set's light count is outside 0 to 9");
  light_system.read_weather_words(words);
  light_system.current = current;
  light_system.day_blend = day_blend;
  light_system.weather_blend = weather_blend;
  return 1;
}

// Section 17: the objective list of the main game screen, nine records.
template <class T, size_t N>
int write_values(SaveWriter& w, const T (&values)[N]) {
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  for (T v : values) {
    if constexpr (sizeof(T) == 2)
      b.u16(static_cast<uint16_t>(v));
    else
      b.u32(static_cast<uint32_t>(v));
  }
  return w.record(out);
}

template <class T, size_t N>
int read_values(SaveReader& r, T (&values)[N]) {
  uint8_t raw[sizeof(T) * N];
  if (!r.record(raw, sizeof raw)) return 0;
  for (size_t i = 0; i < N; ++i) {
    if constexpr (sizeof(T) == 2)
      values[i] = static_cast<T>(bytes::get_u16(raw + i * 2));
    else
      values[i] = static_cast<T>(bytes::get_u32(raw + i * 4));
  }
  return 1;
}

int write_objectives(SaveWriter& w) {
  const MainGameInterface::ObjectiveList& o = main_game_interface.objectives;
  const int32_t anim[1] = {o.animation_state}, start[1] = {o.start_time};
  const int16_t rows[1] = {o.row_count};
  return w.record(&o.shown, 1) && w.record(&o.second_flag, 1) && write_values(w, anim) &&
         write_values(w, start) && write_values(w, o.text_lengths) && write_values(w, o.row_states) &&
         write_values(w, rows) && write_values(w, o.row_start_times) && write_values(w, o.objective_ids);
}

int read_objectives(SaveReader& r) {
  MainGameInterface::ObjectiveList o;
  int32_t anim[1] = {}, start[1] = {};
  int16_t rows[1] = {};
  if (!(r.record(&o.shown, 1) && r.record(&o.second_flag, 1) && read_values(r, anim) &&
        read_values(r, start) && read_values(r, o.text_lengths) && read_values(r, o.row_states) &&
        read_values(r, rows) && read_values(r, o.row_start_times) && read_values(r, o.objective_ids)))
    return 0;
  o.animation_state = anim[0];
  o.start_time = start[0];
  o.row_count = rows[0];
  if (o.row_count < 0 || o.row_count > 20) return r.fail("the objective row count is outside 0 to 20");
  main_game_interface.objectives = o;
  return 1;
}

// Section 19: the triggers, their sectors as numbers in the main scene.
int write_triggers(SaveWriter& w) {
  return trigger_system.write(w, main_scene);
}

int read_triggers(SaveReader& r) {
  return trigger_system.read(r, main_scene);
}

// Section 20: the message log's 21 counters, then its entries in object-array form. The log keeps
// no entries yet: the section is written without any, and a file that holds some is read through
// (each string bounded by its entry's own lengths) and then refused. An entry is its 31-byte record,
// its text (length + 1 bytes, always), then its speaker key (length + 1 bytes) when it has one; the
// log's own stored form gives this order, where the saved-game summary names the speaker first.
constexpr uint32_t LOG_ENTRY_SIZE = 31;
constexpr size_t LOG_TEXT_LENGTH = 19, LOG_SPEAKER_LENGTH = 21;

int write_message_log(SaveWriter& w) {
  for (int i = 0; i < 21; ++i) w.raw_u32(0);
  return write_empty_objects(w);
}

int read_message_log(SaveReader& r) {
  for (int i = 0; i < 21; ++i) {
    uint32_t value = 0;
    if (!r.raw_u32(&value)) return 0;
  }
  uint32_t slots = 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0xFFFF, 2, "message log slots")) return 0;
  int entries = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) continue;
    uint8_t rec[LOG_ENTRY_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    const int16_t text_length = bytes::get_i16(rec + LOG_TEXT_LENGTH);
    const int16_t speaker_length = bytes::get_i16(rec + LOG_SPEAKER_LENGTH);
    if (text_length < 0 || speaker_length < 0)
      return r.fail("a message log entry has a negative text or speaker length");
    std::vector<uint8_t> text(static_cast<size_t>(text_length) + 1);
    if (!r.record(text.data(), text.size())) return 0;
    if (speaker_length > 0) {
      std::vector<uint8_t> speaker(static_cast<size_t>(speaker_length) + 1);
      if (!r.record(speaker.data(), speaker.size())) return 0;
    }
    ++entries;
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  return entries ? not_yet(r, "message log entries") : 1;
}

}  // namespace

void stamp_state(GameFile& slot) {
  slot.state = static_cast<uint8_t>(state_number(sys.current_state));
  slot.previous_state = static_cast<uint8_t>(state_number(sys.previous_state));
  slot.game_day = game_info.day;
  slot.time_of_day = game_info.time_of_day;
}

// Section 18: the territories in their order, with consecutive numbers (no free slots).
int write_territories(SaveWriter& w) {
  if (!w.raw_u32(static_cast<uint32_t>(territory_array.count()))) return 0;
  for (int i = 1; i <= territory_array.count(); ++i) {
    uint8_t rec[Territory::RECORD_SIZE];
    territory_array[i]->write_record(rec);
    if (!w.record(rec, sizeof rec)) return 0;
  }
  return 1;
}

int read_territories(SaveReader& r) {
  territory_array.clear();
  uint32_t count = 0;
  if (!r.raw_u32(&count) || !r.check_count(count, 0xFFFF, r.min_record(), "territories")) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t rec[Territory::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    Territory t;
    if (!t.read_record(rec)) return r.fail("a territory with more than 4 shapes");
    const int n = territory_array.add();
    t.recno = n;
    *territory_array[n] = t;
  }
  return 1;
}

int write_section(SaveWriter& w, int n) {
  switch (n) {
    case 1:
      return write_game_info(w);
    case 2:
      return write_sys(w);
    case 3:
      return write_worlds(w);
    case 4:
      return write_game(w);
    case 5:
      return write_battle(w);
    case 6:
      return w.raw_u32(0);  // news
    case 7:
      return write_nations(w);
    case 8:
      return write_places(w);
    case 9:
      return write_empty_objects(w);  // facilities
    case 10:
      return write_items(w);
    case 11:
      return write_empty_objects(w);  // animated items
    case 12:
      return write_empty_objects(w);  // thrown projectiles
    case 13:
      return write_units(w);
    case 14:
      return profile_array.write(w);
    case 15:
      return write_player_controller(w);
    case 16:
      return write_light_system(w);
    case 17:
      return write_objectives(w);
    case 18:
      return write_territories(w);
    case 19:
      return write_triggers(w);
    case 20:
      return write_message_log(w);
    default:
      return 0;
  }
}

int read_section(SaveReader& r, int n) {
  switch (n) {
    case 1:
      return read_game_info(r);
    case 2:
      return read_sys(r);
    case 3:
      return read_worlds(r);
    case 4:
      return read_game(r);
    case 5:
      return read_battle(r);
    case 6:
      return read_empty_list(r, "news");
    case 7:
      return read_nations(r);
    case 8:
      return read_places(r);
    case 9:
      return read_empty_objects(r, "facilities");
    case 10:
      return read_items(r);
    case 11:
      return read_empty_objects(r, "animated items");
    case 12:
      return read_empty_objects(r, "thrown projectiles");
    case 13:
      return read_units(r);
    case 14:
      return profile_array.read(r);
    case 15:
      return read_player_controller(r);
    case 16:
      return read_light_system(r);
    case 17:
      return read_objectives(r);
    case 18:
      return read_territories(r);
    case 19:
      return read_triggers(r);
    case 20:
      return read_message_log(r);
    default:
      return 0;
  }
}

}  // namespace saved_game
