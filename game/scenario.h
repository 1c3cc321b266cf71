// The scenario that is loaded (inside the game object): its parts read from "SCENARIO\scenario_NN.SCR",
// the part records with their compiled scripts, modes, flag words and time limits, the counters and
// statistics of the scripts, the generals named by the scripts and the unit and item types whose
// models the scenario keeps. Part records and the scenario record have fixed on-disk layouts (saved
// games store them), written and read field by field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_io.h"
#include "game/stored_unit.h"

class Profile;
class Script;

// One part of the scenario (434 bytes on disk).
struct ScenarioPart {
  static constexpr uint32_t RECORD_SIZE = 434;
  static constexpr int NAME_SIZE = 65;  // 64 characters and the terminator
  static constexpr int32_t NO_LIMIT = -1;

  char world_name[NAME_SIZE] = {};
  char unit_suffix[NAME_SIZE] = {};
  char script_name[NAME_SIZE] = {};
  char description_script_name[NAME_SIZE] = {};
  char objectives_name[NAME_SIZE] = {};
  char map_name[NAME_SIZE] = {};
  Script* script = nullptr;  // owned; deleted through game_imports.delete_script
  // The scenario flag word, then the event flag words 1 to 3.
  uint32_t flags[4] = {};
  int32_t stage = 0;
  char* name = nullptr;         // owned (mem)
  char* description = nullptr;  // owned (mem)
  int32_t time_limit = 0;       // ms; NO_LIMIT (or 0) when none
  int32_t time_left = 0;
  int32_t mode = 0;

  // The record; the pointer slots hold 1 when the pointer is set.
  void write_record(bytes::Writer& out) const;
  // Reads a record; the script, name and description are left empty.
  void read_record(bytes::Reader& in);
};

class Scenario {
 public:
  static constexpr uint32_t RECORD_SIZE = 649;
  static constexpr int MAX_GENERALS = 31;
  static constexpr int GENERAL_SLOTS = 32;

  enum Mode : int32_t { NORMAL = 0, INTERACT = 1, TRAINING = 2, BATTLE = 3 };

  Scenario() = default;
  ~Scenario() { reset(); }
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // "SCENARIO\scenario_NN.SCR" (at least two digits).
  static std::string file_name(int number);
  // Keeps a loaded scenario n (not 0); otherwise resets, takes n and reads its file.
  void select(int n);
  // Reads the file of the current number. A missing file leaves no parts (answers true); a file
  // that breaks the format leaves no parts either, answers false and names the file and the fault
  // in `load_error`.
  bool load();
  // Frees the parts, scripts, texts and type lists and clears the counters of a scenario run.
  void reset();

  // The own record when the number is 0; part current - 1 when it exists; else null.
  ScenarioPart* current_part();
  int32_t mode();
  void set_mode(int32_t m);
  static int32_t mode_by_name(const char* name);
  // One logic tick: the part's time limit and the scripts' count times. `frame_ms` is the frame's
  // game time; `end_state` is the game's, set to 2 when the time runs out.
  void update_countdown(uint32_t frame_ms, bool battle_running, bool game_running, bool cut_scene,
                        int8_t& end_state);
  // Asks for part `part` (1-based), which the game switches to in its next logic tick. A part the
  // scenario does not have changes nothing and answers 0.
  int request_part(int part);
  static void set_name(ScenarioPart* part, const char* text);
  static void set_description(ScenarioPart* part, const char* text);

  void add_general(int16_t unit_recno);
  void remove_general(int16_t unit_recno);
  void clear_generals();
  // Keeps a copy of a fallen officer's record (its saved image).
  void add_fallen_officer(std::vector<uint8_t> image) { fallen_officers.push_back(std::move(image)); }
  void add_unit_ref(int16_t unit_type);
  // Each fallen officer's copy becomes its type's hero entry of the profile (in the profile's
  // form), so the next scenario brings the hero back. `type_name` names a unit type (empty when
  // unknown: that copy is skipped).
  void store_fallen_in_profile(Profile& profile, const std::function<std::string(int16_t)>& type_name) const;
  void add_item_ref(int16_t item_type);

  // The 649-byte record as saved games store it (pointer slots 1 when set).
  void write_record(bytes::Writer& out) const;
  // Reads the record; parts, type lists and texts are not part of it and stay empty (the part
  // count with them).
  void read_record(bytes::Reader& in);

  int32_t number = 0;
  int32_t current = 0;    // 1-based current part, 0 none
  int32_t requested = 0;  // the part the scripts ask for
  std::vector<ScenarioPart> parts;
  ScenarioPart own;
  uint32_t part_start_time = 0;
  int32_t count_time[3] = {};
  int32_t play_time = 0;
  int32_t citizens_killed = 0;
  int32_t fcitizens_killed = 0;
  int32_t houses_burnt = 0;
  int32_t enemies_bribed = 0;
  int32_t bribe_cost = 0;
  int32_t bribed_kills = 0;
  uint8_t bribe_refusal_shown = 0;
  int32_t gold_crates = 0;
  int32_t total_food = 0;
  int32_t food_crates = 0;
  int32_t food_picked = 0;
  uint8_t food_can_be_picked = 0;
  uint8_t objective_book_opened = 0;
  int32_t citizens_saved = 0;
  int32_t objective_count_time = 0;  // carried from scenario to scenario
  int32_t rescue_count = 0;          // carried
  int32_t rescue_limit = 0;          // carried
  int32_t reputation = 0;            // carried
  int16_t generals[GENERAL_SLOTS] = {};
  int16_t general_count = 0;
  std::vector<std::vector<uint8_t>> fallen_officers;
  std::vector<int16_t> unit_refs;
  std::vector<int16_t> item_refs;
  // Copies of the officers that fell, kept as unit records until the profile takes them.
  std::vector<std::unique_ptr<StoredUnit>> fallen_generals;

  std::string load_error;  // why the last load refused its file, empty when it did not
};
