// The game-over screen (global `game_over_interface`): the current scenario part is lost. Built on
// the victory notice's pattern (the battle frozen, the same glow steps and button look), it shows
// the script's message and offers retry, load and quit. While shown it takes every input event; it
// does not change the game speed.
#pragma once

#include <cstdint>

#include "gui/button_2d.h"
#include "screens/glow_screen.h"

class GameFile;

class GameOverInterface : public GlowScreen {
 public:
  static constexpr int LAYER = 2;
  // The bytes of `message` once set.
  static constexpr int MESSAGE_SIZE = 256;
  // The scenario whose part restarts from its autosave.
  static constexpr int32_t AUTOSAVE_SCENARIO = 6;

  void build();
  void free();
  void open();
  void close();
  // At most 255 characters are kept.
  void set_text(const char* text);
  int input();
  void draw(uint8_t flags);
  void load_images();
  static int draw_menu_button(Button2D* button, int32_t layer, uint8_t flags);
  // The scenario's autosave ("AUTOSAVE" 1 of the scenario number and ".SAV") when it was saved by
  // a script in that scenario; else null.
  static GameFile* scenario_autosave(int32_t scenario);

  Button2D retry_button, load_button, quit_button;
};

extern GameOverInterface game_over_interface;
