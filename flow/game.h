// The game object (global `game`): loads every resource table and screen in one fixed order, runs
// the application loop, keeps the per-scenario world arrays and the game-wide state of a campaign
// (scenario, end conditions, challenge timers, gold, play time, unique and known items), and carries
// the handlers of the application states. The states whose screens do not exist yet have empty
// handlers.
//
// Saved games store the object as one 1861-byte record (GameRecord below); its pointer fields are
// 4-byte slots there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_io.h"
#include "game/app_state.h"
#include "game/end_condition.h"
#include "game/scenario.h"

class CheatTargets;
class Profile;
class SaveReader;
class SaveWriter;

#pragma pack(push, 1)
// The layout of the game record in a saved game.
struct GameRecord {
  uint8_t initialised;
  uint8_t settings_read;
  uint8_t resources_loaded;
  uint8_t interface_loaded;
  uint8_t world_loaded;
  uint8_t profile_carry_over;
  uint8_t autosave_request;
  uint32_t bit_flag_backup[4];
  uint8_t scenario[649];
  uint8_t reserved[20];
  uint32_t challenge_restart[4][5];
  uint32_t challenge_duration;
  int8_t end_state;
  int16_t end_condition_count;
  uint8_t end_conditions[40][26];
  uint8_t stop_unit_processing;
  uint32_t unique_items;  // pointer slot
  int32_t unique_count;
  int32_t unique_capacity;
  uint32_t known_items;  // pointer slot
  int32_t known_count;
  int32_t known_capacity;
  int32_t gold;
  uint32_t victory_delay;
  uint32_t victory_time;
  uint32_t total_play_time;
  uint8_t cut_scene;
};
#pragma pack(pop)

static_assert(sizeof(GameRecord) == 1861);
static_assert(offsetof(GameRecord, bit_flag_backup) == 7);
static_assert(offsetof(GameRecord, scenario) == 23);
static_assert(offsetof(GameRecord, reserved) == 672);
static_assert(offsetof(GameRecord, challenge_restart) == 692);
static_assert(offsetof(GameRecord, challenge_duration) == 772);
static_assert(offsetof(GameRecord, end_state) == 776);
static_assert(offsetof(GameRecord, end_condition_count) == 777);
static_assert(offsetof(GameRecord, end_conditions) == 779);
static_assert(offsetof(GameRecord, stop_unit_processing) == 1819);
static_assert(offsetof(GameRecord, unique_items) == 1820);
static_assert(offsetof(GameRecord, known_items) == 1832);
static_assert(offsetof(GameRecord, gold) == 1844);
static_assert(offsetof(GameRecord, victory_delay) == 1848);
static_assert(offsetof(GameRecord, total_play_time) == 1856);
static_assert(offsetof(GameRecord, cut_scene) == 1860);
static_assert(Scenario::RECORD_SIZE == sizeof(GameRecord::scenario));
static_assert(EndCondition::RECORD_SIZE == sizeof(GameRecord::end_conditions[0]));

class Game {
 public:
  static constexpr int END_CONDITIONS = 40;
  static constexpr uint32_t RECORD_SIZE = sizeof(GameRecord);
  // Scenario numbers with their own rules for the world arrays.
  static constexpr int SCENARIO_KEEPS_WORLD = 5;
  static constexpr int SCENARIO_TRAINING = 6;

  Game() = default;
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Loads everything, runs the application loop from the intro state, frees everything.
  void run();
  void init();
  void deinit();
  void read_gameplay_settings();
  // Each runs once while its flag is set; the free runs only after the load.
  void load_resources();
  void free_resources();
  void load_interface_resources();
  void load_world_arrays();
  void unload_world_arrays(int keep);
  // Receives every loading step's text (null at the end).
  void show_progress(const char* text);

  // Scenario progress, once per logic tick while a battle runs: a part switch requested in an
  // earlier tick (and nothing else then), challenge timers, the part's script, the countdown,
  // awards, defeat and victory.
  void process();
  // Saves the game as "SAVE" + name + ".SAV" (or the slot already saved under that path or last
  // name) with `title` for a new slot, its preview beside it. A name that would leave the save
  // folder or a failed save answers 0; the previous file is kept.
  int save_game(const char* name, const char* title, int autosave);
  // The campaign calendar at its first day, 1 January 2002, at midnight.
  void start_calendar();
  // The calendar's step of a logic pass, then the daily, monthly and yearly steps it made due.
  void run_calendar();
  // The playing state's share of the logic pass while a battle runs: the calendar, the triggers,
  // scenario progress and the scenario's play time.
  void play_tick();
  // The trigger system's run over the game's units, items and sounds (flow/trigger_receivers.cpp).
  void process_triggers();
  // The command prompt: opens on "~" once unlocked and takes the key while open (answers 1 then);
  // drawn over the frame while open (flow/command_prompt_flow.cpp).
  int command_prompt_input(int key);
  void draw_command_prompt();
  // What the prompt's command words read and change: the gold and the units' stats.
  static CheatTargets& cheat_targets();
  // End-condition slots: the 1-based index of the new slot (0 when all 40 are in use); the count
  // after removing the last (0 when none); slot i's texts freed, the count unchanged.
  int add_end_condition();
  int del_end_condition();
  int remove_end_condition(int i);
  // The current part's flag words (the scenario's own record without a scenario number): word 0
  // the scenario flag word, 1 to 3 the event flag words. Flags are numbered 1 to 32; a value other
  // than 0 sets the flag. A number outside 1..32 changes nothing and reads 0, with a warning once
  // per calling script line (`script`, `line`: who asked).
  void set_flag_bit(int word, int n, int value, const char* script = nullptr, int line = 0);
  int get_flag_bit(int word, int n, const char* script = nullptr, int line = 0);
  void set_scenario_bit_flag(int n, int v, const char* script = nullptr, int line = 0) {
    set_flag_bit(0, n, v, script, line);
  }
  int get_scenario_bit_flag(int n, const char* script = nullptr, int line = 0) {
    return get_flag_bit(0, n, script, line);
  }
  void set_scenario_event_bit_flag(int n, int v, const char* script = nullptr, int line = 0) {
    set_flag_bit(1, n, v, script, line);
  }
  int get_scenario_event_bit_flag(int n, const char* script = nullptr, int line = 0) {
    return get_flag_bit(1, n, script, line);
  }
  void set_scenario_event_bit_flag_2(int n, int v, const char* script = nullptr, int line = 0) {
    set_flag_bit(2, n, v, script, line);
  }
  int get_scenario_event_bit_flag_2(int n, const char* script = nullptr, int line = 0) {
    return get_flag_bit(2, n, script, line);
  }
  void set_scenario_event_bit_flag_3(int n, int v, const char* script = nullptr, int line = 0) {
    set_flag_bit(3, n, v, script, line);
  }
  int get_scenario_event_bit_flag_3(int n, const char* script = nullptr, int line = 0) {
    return get_flag_bit(3, n, script, line);
  }
  void reset_scenario_event_bit_flag();
  ScenarioPart* current_part_record();
  // The profile's item type lists become the game's.
  void load_unique_items_from_profile(const Profile& profile);
  void load_known_items_from_profile(const Profile& profile);
  // And back: the game's lists become the profile's.
  void save_unique_items_to_profile(Profile& profile) const;
  void save_known_items_to_profile(Profile& profile) const;
  // The campaign goes on into the next scenario: the party, the fallen heroes' copies, both item
  // lists, the gold, the total play time and the command points into the current profile, which is
  // saved. Nothing without a current profile.
  void store_campaign_in_profile();

  void set_busy(uint8_t value) { cut_scene = value; }
  uint8_t get_cut_scene_flag() const { return cut_scene; }

  // Item types handed out once only: answers the 1-based position, adding the type when new.
  int add_unique_item_given(int16_t type);
  bool is_unique_item_given(int16_t type) const;
  // Item types the player has seen; adding does not look for duplicates.
  void add_known_item(int16_t type);
  bool is_known_item(int16_t type) const;

  // The saved-game record, field by field.
  void write_record(std::vector<uint8_t>& out) const;
  // Reads a record of RECORD_SIZE bytes; the run-time state (flags, item lists, texts) is kept
  // out of it. Answers false for a short record.
  bool read_record(const uint8_t* data, size_t size);
  // The saved-game section: the record, the scenario with its parts and their texts, the end
  // conditions in use with theirs, and the two item lists. The parts come back without their
  // compiled scripts; the battle compiles them again.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  // The four handlers of each application state; states without behaviour have none.
  void enter_state(AppState state);
  void leave_state(AppState state);
  void draw_state(AppState state);
  int input_state(AppState state);

  // Passes that concern screens with their own animation.
  void animate_intro();
  void animate_main_menu();
  void animate_credits();
  void draw_quit();
  void animate_quit();
  void open_quit();

  // Application state 2, the test world (flow/test_world.cpp).
  void enter_test_world();
  void leave_test_world();
  void draw_test_world();
  int input_test_world();
  void animate_test_world();
  // The state the run starts in: the intro, or the test world when asked on the command line.
  AppState start_state = AppState::intro;

  uint8_t initialised = 0;
  uint8_t settings_read = 0;
  uint8_t resources_loaded = 0;
  uint8_t interface_loaded = 0;
  uint8_t world_loaded = 0;
  uint8_t profile_carry_over = 0;
  uint8_t autosave_request = 0;
  uint32_t bit_flag_backup[4] = {};
  Scenario scenario;
  int8_t challenge_flags[4][5] = {};  // saved in the record's 20 bytes before the restart times
  uint32_t challenge_restart[4][5] = {};
  uint32_t challenge_duration = 0;
  int8_t end_state = 0;  // 0 running, 1 won, 2 lost
  int16_t end_condition_count = 0;
  EndCondition end_conditions[END_CONDITIONS];
  uint8_t stop_unit_processing = 0;
  int16_t* unique_items = nullptr;
  int32_t unique_count = 0;
  int32_t unique_capacity = 0;
  int16_t* known_items = nullptr;
  int32_t known_count = 0;
  int32_t known_capacity = 0;
  int32_t gold = 0;
  uint32_t victory_delay = 0;
  uint32_t victory_time = 0;
  uint32_t total_play_time = 0;
  uint8_t cut_scene = 0;

  // The loading steps' texts go to the standard output (the program's console).
  uint8_t print_progress = 0;
  // Called with every progress text and with the name of every init and free operation of the
  // loading and freeing, in order (tests record the order).
  void (*trace)(const char* call) = nullptr;

  // States entered and left, for the tests (newest last, at most 64).
  int32_t transitions[64] = {};
  int32_t transition_count = 0;

 private:
  void note(int code);
  void call(const char* name) {
    if (trace) trace(name);
  }
};

extern Game game;
