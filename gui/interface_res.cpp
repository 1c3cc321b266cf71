/*
 * Defines the global bitmap tables and the list that ties each of them to its names. The objects
 * are plain globals that other code uses directly, while the list lets a loop reach them all in
 * one fixed order. Nothing is loaded here: the list holds only addresses and string literals. A
 * new table needs four matching edits: the extern declaration, the definition, a row in the list
 * and a higher INTERFACE_TABLE_COUNT.
 */
#include "gui/interface_res.h"

// Objects in one source file are constructed from top to bottom and destroyed in reverse. The
// definitions follow the same order as the rows of interface_tables, which makes the two lists
// easy to compare when one of them changes.
BmpRes lens_flare_res;
BmpRes popup_win_res;
BmpRes main_game_interface_res;
BmpRes main_game_exp_interface_res;
BmpRes main_game_hurt_interface_res;
BmpRes main_game_tui_interface_res;
// Paired with MENU1024; main_menu_b_res below has its own table, MENU_B.
BmpRes main_menu_interface_res;
BmpRes main_menu_b_res;
BmpRes option_menu_interface_res;
BmpRes objective_menu_res;
// The front and back panels are separate tables, OPTMENUF and OPTMENUB, beside OPTMENU for
// option_menu_interface_res.
BmpRes option_menu_front_panel_res;
BmpRes option_menu_back_panel_res;
// Easily confused with in_game_menu_background_res near the end: this object goes with IGAMEMNU,
// that one with INGAME_B.
BmpRes ingame_menu_res;
// This table and scenario_load_cp_res are the two whose rows carry no table name. The name has to
// be settled before they can be opened by it.
BmpRes scenario_load_bg_res;
BmpRes scenario_load_cp_res;
BmpRes scenario_load_bg1_res;
BmpRes scenario_load_bg2_res;
BmpRes scenario_load_com_res;
// The eight numbered objects go with M1 to M8, without the SL_ prefix that the BG1, BG2 and COM
// tables carry.
BmpRes scenario_load_m1_res;
BmpRes scenario_load_m2_res;
BmpRes scenario_load_m3_res;
BmpRes scenario_load_m4_res;
BmpRes scenario_load_m5_res;
BmpRes scenario_load_m6_res;
BmpRes scenario_load_m7_res;
BmpRes scenario_load_m8_res;
BmpRes vict_interface_res;
BmpRes intro_interface_res;
BmpRes critical_interface_res;
// Goes with CRITI_F, and the next one with CRITI_K; kill_interface_res further down is a different
// table, KILL.
BmpRes critical_fatal_interface_res;
BmpRes critical_kill_interface_res;
BmpRes inventory_interface_res;
BmpRes unit_attribute_interface_res;
BmpRes attack_combo_interface_res;
BmpRes military_balance_interface_res;
// Three similar names stay apart in the list: this one is MESSAGE, message_log_interface_res is
// MSGLOG and generic_message_interface_res is GMSG.
BmpRes message_interface_res;
BmpRes message_log_interface_res;
BmpRes mini_map_icon_res;
BmpRes rts_cursor_res;
BmpRes buy_interface_res;
BmpRes kill_interface_res;
BmpRes quick_save_interface_res;
BmpRes quit_interface_res;
BmpRes ending_interface_res;
BmpRes letter_interface_res;
BmpRes victory_interface_res;
BmpRes victory2_interface_res;
BmpRes victory3_interface_res;
// Goes with VICTORYE, a fourth table beside VICTORY, VICTORY2 and VICTORY3.
BmpRes victory_element_interface_res;
BmpRes generic_message_interface_res;
BmpRes barrack_interface_res;
BmpRes common_element_interface_res;
BmpRes common_element_2_interface_res;
BmpRes name_bar_interface_res;
BmpRes save_menu_interface_res;
BmpRes game_over_interface_res;
BmpRes minimap_military_possession_res;
BmpRes help_box_res;
BmpRes in_game_menu_background_res;
BmpRes armory_interface_res;
BmpRes mission_debrief_interface_res;
BmpRes generic_popup_interface_res;
BmpRes strategic_command_res;
BmpRes credits_interface_res;

// Row order matters, because it is the order of opening. The table names given here have at most
// eight characters and do not always resemble the object's name, as with rts_cursor_res and
// RTSICON, so look a table up by its row rather than by guessing. The addresses are valid even
// before the objects they point to are constructed.
const InterfaceTable interface_tables[INTERFACE_TABLE_COUNT] = {
    {&lens_flare_res, "lens_flare_res", "LFLARE"},
    {&popup_win_res, "popup_win_res", "POPUPWIN"},
    {&main_game_interface_res, "main_game_interface_res", "MAINGAME"},
    {&main_game_exp_interface_res, "main_game_exp_interface_res", "MGEXP"},
    {&main_game_hurt_interface_res, "main_game_hurt_interface_res", "HURT"},
    {&main_game_tui_interface_res, "main_game_tui_interface_res", "TUI"},
    {&main_menu_interface_res, "main_menu_interface_res", "MENU1024"},
    {&main_menu_b_res, "main_menu_b_res", "MENU_B"},
    {&option_menu_interface_res, "option_menu_interface_res", "OPTMENU"},
    {&objective_menu_res, "objective_menu_res", "OBJMENU"},
    {&option_menu_front_panel_res, "option_menu_front_panel_res", "OPTMENUF"},
    {&option_menu_back_panel_res, "option_menu_back_panel_res", "OPTMENUB"},
    {&ingame_menu_res, "ingame_menu_res", "IGAMEMNU"},
    {&scenario_load_bg_res, "scenario_load_bg_res", nullptr},
    {&scenario_load_cp_res, "scenario_load_cp_res", nullptr},
    {&scenario_load_bg1_res, "scenario_load_bg1_res", "SL_BG1"},
    {&scenario_load_bg2_res, "scenario_load_bg2_res", "SL_BG2"},
    {&scenario_load_com_res, "scenario_load_com_res", "SL_COM"},
    {&scenario_load_m1_res, "scenario_load_m1_res", "M1"},
    {&scenario_load_m2_res, "scenario_load_m2_res", "M2"},
    {&scenario_load_m3_res, "scenario_load_m3_res", "M3"},
    {&scenario_load_m4_res, "scenario_load_m4_res", "M4"},
    {&scenario_load_m5_res, "scenario_load_m5_res", "M5"},
    {&scenario_load_m6_res, "scenario_load_m6_res", "M6"},
    {&scenario_load_m7_res, "scenario_load_m7_res", "M7"},
    {&scenario_load_m8_res, "scenario_load_m8_res", "M8"},
    {&vict_interface_res, "vict_interface_res", "VICT"},
    {&intro_interface_res, "intro_interface_res", "INTRO"},
    {&critical_interface_res, "critical_interface_res", "CRITICAL"},
    {&critical_fatal_interface_res, "critical_fatal_interface_res", "CRITI_F"},
    {&critical_kill_interface_res, "critical_kill_interface_res", "CRITI_K"},
    {&inventory_interface_res, "inventory_interface_res", "INVENT"},
    {&unit_attribute_interface_res, "unit_attribute_interface_res", "IUNITATT"},
    {&attack_combo_interface_res, "attack_combo_interface_res", "IATTCOMB"},
    {&military_balance_interface_res, "military_balance_interface_res", "MILIBAL"},
    {&message_interface_res, "message_interface_res", "MESSAGE"},
    {&message_log_interface_res, "message_log_interface_res", "MSGLOG"},
    {&mini_map_icon_res, "mini_map_icon_res", "MAPICON"},
    {&rts_cursor_res, "rts_cursor_res", "RTSICON"},
    {&buy_interface_res, "buy_interface_res", "BUY"},
    {&kill_interface_res, "kill_interface_res", "KILL"},
    {&quick_save_interface_res, "quick_save_interface_res", "QSAVE"},
    {&quit_interface_res, "quit_interface_res", "QUIT"},
    {&ending_interface_res, "ending_interface_res", "ENDING"},
    {&letter_interface_res, "letter_interface_res", "LETTER"},
    {&victory_interface_res, "victory_interface_res", "VICTORY"},
    {&victory2_interface_res, "victory2_interface_res", "VICTORY2"},
    {&victory3_interface_res, "victory3_interface_res", "VICTORY3"},
    {&victory_element_interface_res, "victory_element_interface_res", "VICTORYE"},
    {&generic_message_interface_res, "generic_message_interface_res", "GMSG"},
    {&barrack_interface_res, "barrack_interface_res", "BARRACK"},
    {&common_element_interface_res, "common_element_interface_res", "COMMELE"},
    {&common_element_2_interface_res, "common_element_2_interface_res", "COMMELE2"},
    {&name_bar_interface_res, "name_bar_interface_res", "NAME_BAR"},
    {&save_menu_interface_res, "save_menu_interface_res", "SAVEMENU"},
    {&game_over_interface_res, "game_over_interface_res", "GAMEOVER"},
    {&minimap_military_possession_res, "minimap_military_possession_res", "MINI_MP"},
    {&help_box_res, "help_box_res", "HELPBOX"},
    {&in_game_menu_background_res, "in_game_menu_background_res", "INGAME_B"},
    {&armory_interface_res, "armory_interface_res", "ARMORY"},
    {&mission_debrief_interface_res, "mission_debrief_interface_res", "DEBRIEF"},
    {&generic_popup_interface_res, "generic_popup_interface_res", "GPOPUP"},
    {&strategic_command_res, "strategic_command_res", "STRATEGY"},
    {&credits_interface_res, "credits_interface_res", "CREDITS"},
};
