// The save and load menu (global `save_menu_interface`): lists the saved games of
// `game_file_array` ten to a page, newest first, with the date, time, scenario and preview picture
// of the selected one; saves the running game under a typed name (new or over a selected save),
// deletes a save after a confirmation step, and hands a game to load to the scenario load screen.
// `load_mode` (set by the opener) chooses loading (1) or saving (0). While open it takes every
// input; in play it stands in the in-game menu frame, 48 pixels higher.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "gui/edit_line_2d.h"
#include "gui/image_2d.h"

class GameFile;
class Texture;

class SaveMenuInterface {
 public:
  static constexpr int SLOTS = 10;
  static constexpr int NAME_LENGTH = 63;
  static constexpr int LAYER = 2;
  static constexpr int KEY_ENTER = 13, KEY_ESCAPE = 27;
  static constexpr const char* SAVE_PREFIX = "zera";
  // The frame's size on this screen: the shared "FRAME" picture is stretched to the box that holds
  // the slots, the preview and the details.
  static constexpr int16_t FRAME_W = 768, FRAME_H = 560;
  enum Slide : int16_t { SLIDING_IN = 0, AT_REST = 1, SLIDING_OUT = 2, SLID_OUT = 3 };
  enum Step : uint8_t { BROWSING = 0, CONFIRM_DELETE = 1, NAMING = 2 };
  enum TextButton { NEW, OVERWRITE, LOAD, DELETE, DESELECT, BACK, OK, CANCEL, TEXT_BUTTONS };

  void build();
  void free();
  void load_images();
  void unload_images();
  // Opens in the mode set in `load_mode`: origin 1 from the in-game menu, 2 from the scenario-end
  // book; return_to_game_over 1 from the game-over screen.
  void open(int return_to_game_over, int origin);
  void close();
  int is_active() const { return active; }
  bool opened_from_game_over() const { return return_to_game_over != 0; }
  void draw(uint8_t pass_bits);
  int input();
  void animate();

  // Why a save name cannot be taken (path separators, "..", characters the file system or the
  // fonts cannot take), or null when it can.
  static const char* name_refusal(const char* name);
  // The saved game of slot i (0-based) of the current page, or null.
  GameFile* game_of_slot(int i) const;
  int saved_games() const;
  // Whether the game has run on since it was last saved in this play (always when it was not).
  bool play_since_save() const;
  // Forgets the last save: play is left, or another part starts.
  void forget_save() { saved_in_play = 0; }

  uint8_t active = 0;
  uint8_t load_mode = 0;  // 1 lists the games to load, 0 saves
  int8_t selected = 0;    // 1..10 on the current page, 0 none
  int8_t page = 0;        // 1..page_count, 0 without saved games
  int8_t page_count = 0;
  uint8_t return_to_game_over = 0;
  int16_t slide = SLIDING_IN;
  uint8_t step = BROWSING;
  uint8_t from_game_menu = 0, from_scenario_end = 0;
  uint8_t loading = 0;
  uint8_t saved_in_play = 0;  // a game was saved in this play, at the game clock's `saved_at_ms`
  uint32_t saved_at_ms = 0;
  char name[NAME_LENGTH + 1] = {};  // the name line's buffer
  // The last refusal of a typed name, shown under the name line; empty when none.
  char refusal[96] = {};
  Texture* textures[3] = {};  // "SAVEMENU", "COMMELE2", the selected save's preview

  Image2D frame, upper_bar, lower_bar, picture_frame, info_panel, name_frame, name_back;
  Button2D slots[SLOTS];
  ComboBox page_picker;  // one item per page
  EditLine2D name_line;  // edits `name` while naming
  Button2D info_bar;
  Button2D text_buttons[TEXT_BUTTONS];
  // The opens asked for (for the tests).
  int32_t open_count = 0;
  // A left click that came while the menu slid in: the slot or button drawn under it takes it once
  // the menu rests (-1: none).
  int32_t pending_click_x = -1, pending_click_y = -1;

 private:
  int yoff() const;
  void reset_layout();
  void refresh_pages(int new_page);
  void fill_slots();
  void show_buttons(std::initializer_list<TextButton> in);
  void no_selection();
  void select(int slot);
  void raise_name_panel(bool raise);
  void clear_pages();
  void page_changed();
  void save_game();
  void delete_game();
  void load_game();
  void finish();
  void take_pending_click();
};

extern SaveMenuInterface save_menu_interface;
