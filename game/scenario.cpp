/*
 * Loads a scenario's parts from its text file, keeps the state its scripts work on, and turns that
 * state into a fixed-layout record and back. select() resets, takes the number and loads. Scenario
 * 0 works on the record `own`, the others on the part that `current` names; that part may not
 * exist, so the mode and countdown methods go through current_part() and cope with null. Parts
 * hold bare pointers to scripts and texts, so reset() must release these before the parts are
 * dropped.
 */
#include "game/scenario.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/file_txt.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "game/game_imports.h"
#include "game/profile.h"
#include "game/save_stream.h"

namespace {

// A scenario has at most this many parts; a larger count is a broken file.
constexpr int MAX_PARTS = 99;

// Writes the whole field, bytes after the terminator included, because the record's layout has
// fixed widths.
void write_text(bytes::Writer& out, const char* text, int size) {
  for (int i = 0; i < size; ++i) out.u8(static_cast<uint8_t>(text[i]));
}

void read_text(bytes::Reader& in, char* text, int size) {
  for (int i = 0; i < size; ++i) text[i] = static_cast<char>(in.u8());
  // A field without a terminator in the file would otherwise run on into the next one; its last
  // character is given up for the 0.
  text[size - 1] = '\0';
}

char* copy_text(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(mem_get(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void free_text(char*& text) {
  if (text) mem_del(text);
  text = nullptr;
}

void delete_script(Script*& script) {
  if (script) game_imports.delete_script(script);
  script = nullptr;
}

}  // namespace

void ScenarioPart::write_record(bytes::Writer& out) const {
  // The order and widths are the format: six names of 65 bytes make 390, and the eleven 4-byte
  // words after them 44, together 434.
  for (const char* text :
       {world_name, unit_suffix, script_name, description_script_name, objectives_name, map_name})
    write_text(out, text, NAME_SIZE);
  out.u32(script ? 1 : 0);
  for (uint32_t word : flags) out.u32(word);
  out.i32(stage);
  out.u32(name ? 1 : 0);
  out.u32(description ? 1 : 0);
  out.i32(time_limit);
  out.i32(time_left);
  out.i32(mode);
}

void ScenarioPart::read_record(bytes::Reader& in) {
  for (char* text :
       {world_name, unit_suffix, script_name, description_script_name, objectives_name, map_name})
    read_text(in, text, NAME_SIZE);
  // The stored word only says that a pointer was set, so it is read to keep the position and then
  // dropped. The old pointers are overwritten without being freed, so the part must own nothing
  // when this is called.
  in.u32();
  script = nullptr;
  for (uint32_t& word : flags) word = in.u32();
  stage = in.i32();
  in.u32();
  in.u32();
  name = description = nullptr;
  time_limit = in.i32();
  time_left = in.i32();
  mode = in.i32();
}

std::string Scenario::file_name(int n) {
  char text[40];
  // The width 2 is a minimum: 7 gives scenario_07.SCR and 123 gives scenario_123.SCR.
  std::snprintf(text, sizeof text, "SCENARIO\\scenario_%02d.SCR", n);
  return text;
}

void Scenario::select(int n) {
  // Selecting the loaded number again keeps its running state, while number 0 starts afresh each
  // time. The number stays at n even when load() refuses the file, and load_error then tells why.
  if (n != 0 && n == number) return;
  reset();
  number = n;
  load();
  own.stage = 0;
}

bool Scenario::load() {
  load_error.clear();
  const std::string file = file_name(number);
  if (!Misc::file_exists(file.c_str())) return true;
  FileTxt text(file.c_str());
  // Drops the parts filled so far, so a refused file does not leave half a scenario. They hold
  // only names at this point, so clearing the vector is enough.
  auto refuse = [&](const std::string& why) {
    parts.clear();
    load_error = file + ": " + why;
    return false;
  };
  // The three heading words only have to be there; their text is not looked at.
  for (int i = 0; i < 3; ++i)
    if (!text.get_word()) return refuse("the heading is missing");
  const char* count_word = text.get_word();
  if (!count_word) return refuse("the part count is missing");
  char* end = nullptr;
  errno = 0;
  const long count = std::strtol(count_word, &end, 10);
  // Each test catches another bad word: "abc" leaves end at the start, "12x" leaves it at the x,
  // and a number too large for a long sets errno, which is why errno is cleared before the call.
  if (end == count_word || *end != '\0' || errno != 0 || count < 0 || count > MAX_PARTS)
    return refuse(std::string("the part count '") + count_word + "' is not a number from 0 to 99");
  parts.assign(static_cast<size_t>(count), ScenarioPart{});
  for (ScenarioPart& part : parts) part.time_limit = part.time_left = ScenarioPart::NO_LIMIT;
  static const char* const labels[6] = {"world name",           "unit-file suffix",
                                        "script name",          "description script name",
                                        "objectives file name", "map file name"};
  for (long p = 0; p < count; ++p) {
    ScenarioPart& part = parts[static_cast<size_t>(p)];
    // The order of these pointers is the order of the values in the file, and labels[] must follow
    // it for the messages to name the right field.
    char* fields[6] = {part.world_name,      part.unit_suffix, part.script_name, part.description_script_name,
                       part.objectives_name, part.map_name};
    for (int f = 0; f < 6; ++f) {
      const std::string where = "part " + std::to_string(p + 1) + ", " + labels[f];
      // The label is not compared with the expected one; a value finds its field by position
      // alone.
      if (!text.get_word()) return refuse(where + ": the label is missing");
      const char* value = text.get_word();
      if (!value) return refuse(where + ": the value is missing");
      // A value fills its field with the terminator; a longer word is never cut or copied over.
      if (std::strlen(value) >= static_cast<size_t>(ScenarioPart::NAME_SIZE))
        return refuse(where + ": '" + value + "' is longer than 64 characters");
      std::memcpy(fields[f], value, std::strlen(value) + 1);
    }
  }
  return true;
}

void Scenario::reset() {
  // The voices came with the scripts and go with them.
  bool had_scripts = own.script != nullptr;
  for (const ScenarioPart& part : parts) had_scripts = had_scripts || part.script != nullptr;
  // This has to be decided before the deletions below, which null the script pointers it depends
  // on.
  if (had_scripts) game_imports.free_dialog_voices();
  // ScenarioPart has no destructor, so clearing the vector alone would leak its scripts and texts.
  for (ScenarioPart& part : parts) {
    delete_script(part.script);
    free_text(part.name);
    free_text(part.description);
  }
  parts.clear();
  delete_script(own.script);
  free_text(own.name);
  free_text(own.description);
  own = ScenarioPart{};
  // Model references of the kept types go with the types' owners; the lists are dropped here.
  fallen_officers.clear();
  unit_refs.clear();
  item_refs.clear();
  fallen_generals.clear();
  // part_start_time, count_time, objective_count_time, the two rescue values and reputation are
  // not reset here, so they outlive a change of scenario.
  number = current = requested = 0;
  play_time = citizens_killed = fcitizens_killed = houses_burnt = enemies_bribed = bribe_cost = bribed_kills =
      0;
  bribe_refusal_shown = 0;
  gold_crates = total_food = food_crates = food_picked = 0;
  food_can_be_picked = objective_book_opened = 0;
  citizens_saved = 0;
  clear_generals();
}

// `current` counts from 1, so 2 gives parts[1]. read_record() leaves the parts empty, so a
// numbered scenario gives null here until load() fills them.
ScenarioPart* Scenario::current_part() {
  if (number == 0) return &own;
  if (current >= 1 && current <= static_cast<int>(parts.size()))
    return &parts[static_cast<size_t>(current - 1)];
  return nullptr;
}

int32_t Scenario::mode() {
  const ScenarioPart* part = current_part();
  return part ? part->mode : NORMAL;
}

void Scenario::set_mode(int32_t m) {
  if (ScenarioPart* part = current_part()) part->mode = m;
}

// The index in the table is the mode's number, so the names must keep the order of the Mode enum.
// A null or unknown name gives BATTLE.
int32_t Scenario::mode_by_name(const char* name) {
  static const char* const names[] = {"SCENARIO_NORMAL_MODE", "SCENARIO_INTERACT_MODE",
                                      "SCENARIO_TRAINING_MODE", "SCENARIO_BATTLE_MODE"};
  for (int32_t m = 0; m < 4; ++m)
    if (name && Misc::equal_nocase(name, names[m])) return m;
  return BATTLE;
}

void Scenario::update_countdown(uint32_t frame_ms, bool battle_running, bool game_running, bool cut_scene,
                                int8_t& end_state) {
  // Once an end state is set nothing counts further, so an end state set elsewhere is not
  // overwritten by a time-out.
  if (end_state != 0 || !battle_running) return;
  // Out of range (a numbered scenario without its current part) there is no limit to count.
  if (ScenarioPart* part = current_part(); part && part->time_limit > 0) {
    // With 40 ms left, a frame of 50 ms gives -10 and ends the game in the same tick.
    part->time_left -= static_cast<int32_t>(frame_ms);
    if (part->time_left < 1) end_state = 2;
  }
  // The count times stand still during a cut scene, while the time limit above keeps running.
  if (game_running && !cut_scene)
    for (int32_t& t : count_time) {
      // A stopwatch left running for weeks stops at the top rather than turning negative.
      const int64_t sum = int64_t(t) + int64_t(frame_ms);
      t = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    }
}

int Scenario::request_part(int part) {
  if (part < 1 || part > static_cast<int>(parts.size())) return 0;
  requested = part;
  return 1;
}

// The old name is freed before the new one is copied, so `text` must not point into it. A null
// text leaves the part without a name.
void Scenario::set_name(ScenarioPart* part, const char* text) {
  if (!part) return;
  free_text(part->name);
  part->name = copy_text(text);
}

void Scenario::set_description(ScenarioPart* part, const char* text) {
  if (!part) return;
  free_text(part->description);
  part->description = copy_text(text);
}

void Scenario::add_general(int16_t unit_recno) {
  // The limit of 31 leaves the last of the 32 slots at 0. A number added twice is kept twice.
  if (unit_recno < 1 || general_count >= MAX_GENERALS) return;
  generals[general_count++] = unit_recno;
}

void Scenario::remove_general(int16_t unit_recno) {
  if (unit_recno < 1) return;
  int found = -1;
  for (int i = 0; i < general_count; ++i)
    if (generals[i] == unit_recno) {
      found = i;
      break;
    }
  if (found < 0) return;
  // Closes the gap so that the list stays dense and in order: removing 7 from 4, 7, 9 leaves 4, 9,
  // 0. Only the first match goes.
  for (int i = found; i + 1 < general_count; ++i) generals[i] = generals[i + 1];
  generals[--general_count] = 0;
}

void Scenario::clear_generals() {
  std::memset(generals, 0, sizeof generals);
  general_count = 0;
}

void Scenario::add_unit_ref(int16_t unit_type) {
  unit_refs.push_back(unit_type);
}

void Scenario::add_item_ref(int16_t item_type) {
  item_refs.push_back(item_type);
}

// read_record() must take the fields in exactly this order, and the zero bytes keep places it
// skips. Changing a width here breaks the 649-byte layout.
void Scenario::write_record(bytes::Writer& out) const {
  out.i32(number);
  out.i32(current);
  out.i32(requested);
  out.i32(static_cast<int32_t>(parts.size()));
  out.u32(parts.empty() ? 0 : 1);
  own.write_record(out);
  out.u32(part_start_time);
  for (int32_t t : count_time) out.i32(t);
  out.i32(0);
  out.i32(play_time);
  out.zeros(8);
  out.i32(citizens_killed);
  out.zeros(8);
  out.i32(fcitizens_killed);
  out.zeros(8);
  for (int32_t v : {houses_burnt, enemies_bribed, bribe_cost, bribed_kills}) out.i32(v);
  out.u8(bribe_refusal_shown);
  for (int32_t v : {gold_crates, total_food, food_crates, food_picked}) out.i32(v);
  out.u8(food_can_be_picked);
  out.u8(objective_book_opened);
  for (int32_t v : {citizens_saved, objective_count_time, rescue_count, rescue_limit, reputation}) out.i32(v);
  for (int16_t g : generals) out.i16(g);
  out.i16(general_count);
  // Each of the three lists leaves only a presence word and a count, 6 bytes together; its
  // contents are not in this record.
  out.u32(unit_refs.empty() ? 0 : 1);
  out.i16(static_cast<int16_t>(unit_refs.size()));
  out.u32(item_refs.empty() ? 0 : 1);
  out.i16(static_cast<int16_t>(item_refs.size()));
  out.u32(fallen_generals.empty() ? 0 : 1);
  out.i16(static_cast<int16_t>(fallen_generals.size()));
}

void Scenario::read_record(bytes::Reader& in) {
  // Frees what `own` holds first, because reading its record overwrites the pointers.
  reset();
  number = in.i32();
  current = in.i32();
  requested = in.i32();
  in.i32();
  in.u32();
  own.read_record(in);
  part_start_time = in.u32();
  for (int32_t& t : count_time) t = in.i32();
  in.i32();
  play_time = in.i32();
  in.skip(8);
  citizens_killed = in.i32();
  in.skip(8);
  fcitizens_killed = in.i32();
  in.skip(8);
  for (int32_t* v : {&houses_burnt, &enemies_bribed, &bribe_cost, &bribed_kills}) *v = in.i32();
  bribe_refusal_shown = in.u8();
  for (int32_t* v : {&gold_crates, &total_food, &food_crates, &food_picked}) *v = in.i32();
  food_can_be_picked = in.u8();
  objective_book_opened = in.u8();
  for (int32_t* v : {&citizens_saved, &objective_count_time, &rescue_count, &rescue_limit, &reputation})
    *v = in.i32();
  for (int16_t& g : generals) g = in.i16();
  general_count = in.i16();
  // The count indexes generals[] when one is added or removed, so a value outside 0 to 31 from the
  // file empties the list.
  if (general_count < 0 || general_count > MAX_GENERALS) general_count = 0;
  in.skip(4 + 2 + 4 + 2 + 4 + 2);
}

void Scenario::store_fallen_in_profile(Profile& profile,
                                       const std::function<std::string(int16_t)>& type_name) const {
  for (const auto& copy : fallen_generals) {
    // The type is read out of the image, so a missing copy or a short image has to be passed over
    // first.
    if (!copy || copy->image.size() < unit_image::SIZE) continue;
    const std::string name = type_name(copy->fields().i16(unit_image::UNIT_TYPE));
    if (name.empty()) continue;
    // The copy passes through the profile form: the record's further parts stay behind.
    SaveWriter w(false);
    if (!copy->write(w, StoredUnit::Form::profile)) continue;
    auto hero = std::make_unique<StoredUnit>();
    // Plain like the writer above, since the two must agree on whether records carry lengths. The
    // profile form needs no tables.
    SaveReader r(w.bytes().data(), w.bytes().size(), false);
    if (!hero->read(r, StoredUnit::Form::profile)) continue;
    // An entry already there is used again, and its former hero is replaced.
    HeroEntry* entry = profile.find_entry(name.c_str());
    if (!entry) entry = profile.add_entry(name.c_str());
    entry->hero = std::move(hero);
    profile.changed = true;
  }
}
