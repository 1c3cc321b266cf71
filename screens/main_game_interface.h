// The head-up display of play (global `main_game_interface`): the hero panel at the bottom left, the
// target display at the top left, the party row at the bottom right, the experience queue, the
// level-up banner, the combo counter, the party markers and the objective list. It eases its bars
// in the logic pass and hides itself while a cut scene, the timed caption or a letter is up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/button_2d.h"
#include "screens/mini_map.h"

class Scenario;

class BmpRes;
class SaveReader;
class SaveWriter;
class Texture;

// The unit types of the eight party heroes, by the hero key names (0 when a name is unknown).
extern int16_t hud_hero_types[8];

class MainGameInterface {
 public:
  static constexpr int PARTY_SLOTS = 8;
  static constexpr int EXP_QUEUE = 9;
  static constexpr int MAX_ROWS = 40;
  // Rows of the list that saved games keep the per-row reveal, label and time of.
  static constexpr int SAVED_ROWS = 20;
  static constexpr uint32_t TARGET_MS = 3000;
  static constexpr int HUD_LAYER = 9;

  void build();
  void free();
  // Empties the experience queue when the world is unloaded.
  void reset();
  void load_images();
  void unload_images();
  void suspend();

  // True while a cut scene, the timed caption or a letter hides the HUD.
  bool hidden() const;
  void draw_back_plate(uint8_t pass);
  void draw(uint8_t pass);
  void draw_scenario_text(uint8_t pass);
  int input();
  void animate();

  // ---- targets and the hero ----
  void set_target_unit(int32_t recno);
  void set_target_item(int32_t recno);
  void set_health_state(uint8_t state);
  void set_player_unit(int32_t recno);
  // The band 0, 3 or 5 of h hit points of a base maximum m.
  static uint8_t health_band(int32_t h, int32_t m);
  // f = trunc(s / m * width), raised to 1 when s is not 0; 0 for a maximum of 0.
  static int bar_fill(int32_t s, int32_t m, int width);

  // ---- status pieces ----
  void add_experience_gain(int32_t amount);
  void draw_experience_gains();
  void show_level_up();
  void draw_level_up();
  void show_combo_counter();
  void draw_combo_counter();
  void rebuild_party();
  void draw_party_markers();
  int32_t party_member_at(int32_t x, int32_t y) const;
  int16_t troop_average_morale(int32_t leader) const;
  int16_t troop_main_class(int32_t leader) const;
  // The icon of a unit type's name in the target display's table, null for none.
  static const char* unit_icon_key(const char* type_name);
  // The portrait of a party member by its type's short name and armour item name, null for none.
  static const char* armour_portrait(const char* short_name, const char* armour_name);
  // Slot k's frame x.
  static int slot_x(int k);

  // ---- objective list ----
  static constexpr int16_t LABEL_COMPLETED = 0, LABEL_FAILED = 1, LABEL_NEW = 2, LABEL_NONE = -1;
  void add_objective(int32_t a);
  void push_objective(int32_t a);
  void remove_objective(int32_t a);
  void update_objective(int32_t a);
  void complete_objective(int32_t a);
  void fail_objective(int32_t a);
  void show_objectives();
  void draw_objectives();
  // The count a row of the list ends with, by its condition's first parameter (1: the minutes left
  // of the scenario's count time, 0 once it has passed; 2: the rescued of the limit); empty for
  // others or without a scenario.
  static std::string objective_suffix(int32_t para1, const Scenario* scenario);
  // The objective key: shows, hides or turns the fade of the list and pins it.
  void objective_key();
  // The row of objective slot a, -1 when it has none.
  int row_of(int32_t a) const;
  // The label's text with its blank, and its length.
  static const char* label_text(int16_t label);
  static int label_length(int16_t label);

  // The saved-game section: the objective list.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  // ---- fields ----
  Texture* tex_maingame = nullptr;
  Texture* tex_mgexp = nullptr;
  Texture* tex_hurt = nullptr;
  Texture* tex_tui = nullptr;
  const BmpRes* maingame_table = nullptr;
  const BmpRes* mgexp_table = nullptr;
  const BmpRes* hurt_table = nullptr;
  const BmpRes* tui_table = nullptr;
  int32_t hero_hp_shown = 0;
  int32_t hero_ep_shown = 0;
  int32_t hero_exp_shown = 0;
  int32_t target_hp_shown = 0;
  uint8_t health_state = 0;
  uint8_t prev_health_state = 0;
  int32_t target_recno = 0;
  uint8_t target_is_unit = 0;
  uint32_t target_time = 0;

  int32_t exp_value[EXP_QUEUE] = {};
  int8_t exp_digits[EXP_QUEUE] = {};
  int32_t exp_shown[EXP_QUEUE] = {};
  int8_t exp_stage[EXP_QUEUE] = {};
  uint32_t exp_stage_time[EXP_QUEUE] = {};
  uint32_t exp_start_time = 0;
  int16_t exp_count = 0;
  uint8_t exp_visible = 0;

  uint8_t level_up_active = 0;
  uint8_t level_up_stage = 0;
  int8_t level_up_level = 0;
  uint32_t level_up_time = 0;

  uint8_t combo_active = 0;
  uint8_t combo_stage = 0;
  int16_t combo_count = 0;
  uint32_t combo_time = 0;

  uint32_t marker_time[PARTY_SLOTS] = {};
  int8_t alert_frame[PARTY_SLOTS] = {};
  uint32_t alert_time[PARTY_SLOTS] = {};
  uint8_t under_attack[PARTY_SLOTS] = {};
  int32_t party_units[PARTY_SLOTS] = {};
  int16_t party_count = 0;
  int16_t select_frame = 0;

  // The objective list as saved games keep it.
  struct ObjectiveList {
    uint8_t list_shown = 0;
    uint8_t list_pinned = 0;
    int32_t list_state = 0;  // 0 hidden, 1 fading in, 2 fading out, 3 fully shown
    uint32_t list_time = 0;
    int16_t row_reveal[MAX_ROWS] = {};
    int16_t row_label[MAX_ROWS] = {};
    int16_t row_count = 0;
    uint32_t row_time[MAX_ROWS] = {};
    int32_t row_objective[MAX_ROWS] = {};
  };
  ObjectiveList objectives;

  Button2D party_buttons[PARTY_SLOTS];
  MiniMap mini_map;

 private:
  // Fades the list in from its present alpha (a fade-out turned back).
  void show_list();
  // The list alpha of the state at `now`; advances the state. -1 ends the frame's drawing.
  int list_alpha(uint32_t now);
  void draw_target(uint8_t pass);
  void draw_hero_panel(uint8_t pass, int32_t hero);
  void draw_party(uint8_t pass, int32_t hero);
  void draw_scaled(const BmpRes* table, const char* name, int cx, int cy, float s, int alpha) const;
  // Level-up text (the word and the level digits) at scale s, alpha a.
  void draw_level_text(const char* word, const char* suffix, float s, int a) const;
};

extern MainGameInterface main_game_interface;
