// The main game interface screen (global `main_game_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SaveReader;
class SaveWriter;

class MainGameInterface {
 public:
  void build() {}
  void free() {}
  // Clears the play screen's state when the world is unloaded.
  void reset() {
    experience_texts.clear();
    level_up_banner = 0;
  }
  // The timed hot-key notice is showing.
  uint8_t hotkey_notice = 0;
  // The hero the player controls (0 none), as the player control tells it.
  void set_player_unit(int32_t recno) { player_unit = recno; }
  int32_t player_unit = 0;

  // The numbers of experience rising over the hero, each with the game clock it started at: at
  // most nine at once (one more is ignored), each shown for EXPERIENCE_TEXT_MS.
  static constexpr size_t EXPERIENCE_TEXT_MAX = 9;
  static constexpr uint32_t EXPERIENCE_TEXT_MS = 2000;
  struct ExperienceText {
    int32_t amount = 0;
    uint32_t start = 0;
  };
  void add_experience_text(int32_t amount);
  std::vector<ExperienceText> experience_texts;
  // The hero's level-up banner and the game clock it started at.
  void show_level_up();
  uint8_t level_up_banner = 0;
  uint32_t level_up_start = 0;
  // Objectives listed on the screen.
  int32_t objective_count = 0;

  // ---- combat hits ----
  // The unit shown as the target of the player's hero (0 none).
  void set_target_unit(int32_t recno) { target_unit = recno; }
  int32_t target_unit = 0;
  // Starts the hit-count display with that count at that game-clock time, unless it runs already;
  // it runs until its drawing ends it.
  void show_hit_count(int32_t count, uint32_t now) {
    if (hit_count_running) return;
    hit_count_running = 1;
    hit_count_shown = count;
    hit_count_start = now;
  }
  uint8_t hit_count_running = 0;
  int32_t hit_count_shown = 0;
  uint32_t hit_count_start = 0;

  // The objective list as saved games keep it.
  struct ObjectiveList {
    uint8_t shown = 0;
    uint8_t second_flag = 0;
    int32_t animation_state = 0;
    int32_t start_time = 0;  // game clock, ms
    int16_t text_lengths[20] = {};
    int16_t row_states[20] = {};
    int16_t row_count = 0;
    int32_t row_start_times[20] = {};
    int32_t objective_ids[40] = {};
  };
  ObjectiveList objectives;

  // The objective list's rows, by end-condition slot index a (the row names objective a + 1). The
  // list keeps at most 20 rows (the saved list's size). add_objective appends an unlabelled row
  // without showing the list; push_objective puts a row labelled new at the head (refused when the
  // objective has a row); update, complete and fail label its row new, completed or failed; all four
  // show the list. remove_objective takes its row out.
  static constexpr int16_t LABEL_COMPLETED = 0, LABEL_FAILED = 1, LABEL_NEW = 2, LABEL_NONE = -1;
  void add_objective(int32_t a);
  void push_objective(int32_t a);
  void remove_objective(int32_t a);
  void update_objective(int32_t a);
  void complete_objective(int32_t a);
  void fail_objective(int32_t a);
  void show_objectives();
  // The row of objective slot a, -1 when it has none.
  int row_of(int32_t a) const;

  // The saved-game section: the objective list. A row count outside 0..20 is refused.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);
};

extern MainGameInterface main_game_interface;
