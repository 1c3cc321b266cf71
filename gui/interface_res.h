// The interface bitmap tables, one global object per table of the interface set "INTERFAC".
#pragma once

#include "gui/bmp_res.h"

// These are declarations; the objects live in interface_res.cpp. The language does not fix the
// order of construction between source files, so a global object elsewhere should not use one of
// them in its constructor.
extern BmpRes lens_flare_res;
extern BmpRes popup_win_res;
extern BmpRes main_game_interface_res;
extern BmpRes main_game_exp_interface_res;
extern BmpRes main_game_hurt_interface_res;
extern BmpRes main_game_tui_interface_res;
extern BmpRes main_menu_interface_res;
extern BmpRes main_menu_b_res;
extern BmpRes option_menu_interface_res;
extern BmpRes objective_menu_res;
extern BmpRes option_menu_front_panel_res;
extern BmpRes option_menu_back_panel_res;
extern BmpRes ingame_menu_res;
extern BmpRes scenario_load_bg_res;
extern BmpRes scenario_load_cp_res;
extern BmpRes scenario_load_bg1_res;
extern BmpRes scenario_load_bg2_res;
extern BmpRes scenario_load_com_res;
extern BmpRes scenario_load_m1_res;
extern BmpRes scenario_load_m2_res;
extern BmpRes scenario_load_m3_res;
extern BmpRes scenario_load_m4_res;
extern BmpRes scenario_load_m5_res;
extern BmpRes scenario_load_m6_res;
extern BmpRes scenario_load_m7_res;
extern BmpRes scenario_load_m8_res;
extern BmpRes vict_interface_res;
extern BmpRes intro_interface_res;
extern BmpRes critical_interface_res;
extern BmpRes critical_fatal_interface_res;
extern BmpRes critical_kill_interface_res;
extern BmpRes inventory_interface_res;
extern BmpRes unit_attribute_interface_res;
extern BmpRes attack_combo_interface_res;
extern BmpRes military_balance_interface_res;
extern BmpRes message_interface_res;
extern BmpRes message_log_interface_res;
extern BmpRes mini_map_icon_res;
extern BmpRes rts_cursor_res;
extern BmpRes buy_interface_res;
extern BmpRes kill_interface_res;
extern BmpRes quick_save_interface_res;
extern BmpRes quit_interface_res;
extern BmpRes ending_interface_res;
extern BmpRes letter_interface_res;
extern BmpRes victory_interface_res;
extern BmpRes victory2_interface_res;
extern BmpRes victory3_interface_res;
extern BmpRes victory_element_interface_res;
extern BmpRes generic_message_interface_res;
extern BmpRes barrack_interface_res;
extern BmpRes common_element_interface_res;
extern BmpRes common_element_2_interface_res;
extern BmpRes name_bar_interface_res;
extern BmpRes save_menu_interface_res;
extern BmpRes game_over_interface_res;
extern BmpRes minimap_military_possession_res;
extern BmpRes help_box_res;
extern BmpRes in_game_menu_background_res;
extern BmpRes armory_interface_res;
extern BmpRes mission_debrief_interface_res;
extern BmpRes generic_popup_interface_res;
extern BmpRes strategic_command_res;
extern BmpRes credits_interface_res;

// Each table with its object's name and its table name, in the order they are opened. The
// scenario-load backgrounds are named by screen width ("LD800.." at 800 pixels, else "LD1024.."),
// given here as null.
struct InterfaceTable {
  // Points to one of the globals above, which live as long as the program, so it must not be
  // deleted. The pointee is not const, so a table can be filled through a const row.
  BmpRes* res;
  // The variable's own name as text. It is written by hand in each row, so renaming an object
  // means changing this string too.
  const char* object_name;
  // Null in two rows, scenario_load_bg_res and scenario_load_cp_res; test it before using it as a
  // string.
  const char* table_name;
};
// Must equal the number of rows. One row too many fails to compile, but a missing row compiles and
// leaves a last entry of null pointers.
inline constexpr int INTERFACE_TABLE_COUNT = 64;
// The extern matters: a const array at namespace scope is otherwise private to its source file.
extern const InterfaceTable interface_tables[INTERFACE_TABLE_COUNT];
