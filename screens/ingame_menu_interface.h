// The in-game menu (global `ingame_menu_interface`): the pause menu of play, a column of eight
// command buttons that slide down inside the wooden frame, and a back button. It is opened only
// through the overlay switch; the screens it leads to are made pending in the switch so that the
// frame stays in place. Its three irreversible commands ask first through the generic popup.
// Commands whose screens this build does not have are shown dimmed and do nothing.
#pragma once

#include <cstdint>

#include "gui/button_2d.h"
#include "gui/image_2d.h"

class Texture;

class IngameMenuInterface {
 public:
  static constexpr int COMMANDS = 8;
  static constexpr int LAYER = 5;
  static constexpr int KEY_ESCAPE = 27;
  enum Command { LOAD, SAVE, OBJECTIVES, MESSAGE_LOG, RESTART, OPTIONS, MAIN_MENU, QUIT };
  enum Question : uint8_t { NO_QUESTION = 0, ASK_QUIT = 1, ASK_MAIN_MENU = 2, ASK_RESTART = 3 };

  void build();
  void free();
  void open();
  void close();
  // Every widget out at once; open, opening, closing, the pause it held and its question cleared.
  void hide();
  void load_images();
  void unload_images();
  int input();
  void draw();
  void animate();
  bool is_active() const { return open_flag != 0; }
  // Whether no slide or fade of the menu's widgets runs.
  bool at_rest() const;

  Texture* textures[2] = {};
  uint8_t open_flag = 0;
  uint8_t question = NO_QUESTION;
  uint8_t opening = 0;  // 0 idle, 1 waiting for the frame, 2 buttons sliding in
  uint8_t closing = 0;
  uint8_t paused = 0;  // the menu paused the game
  Button2D commands[COMMANDS];
  Button2D back_button;
  Image2D frame_image;
  Image2D bar_image;
  // A left click that came while the menu slid in: the command drawn under it takes it once the
  // menu rests (-1: none).
  int32_t pending_click_x = -1, pending_click_y = -1;

 private:
  void set_key_captions();
  void ask(uint8_t which);
  // What a click on command k does.
  void run_command(int k);
  // The click kept while sliding in, given to the command or back button under it.
  void take_pending_click();
  void answer();
  void resume();
};

extern IngameMenuInterface ingame_menu_interface;
