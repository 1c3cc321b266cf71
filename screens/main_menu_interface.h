// The main menu of state 3 (its panel comes later).
#pragma once

#include "gui/panel_2d.h"

class MainMenuInterface : public Panel2D {
 public:
  // Shows the menu and the game cursor over it.
  void open();
  void draw() {}
  int input() { return 0; }
  void animate() {}
  void reset_positions() {}

  // The panel's operations; the menu's own build, free, input and draw come later.
  int on_create() override { return 1; }
  int on_destroy() override { return 1; }
  int on_input(uint8_t) override { return 0; }
  int on_draw(uint8_t) override { return 0; }

  bool is_open = false;
};

extern MainMenuInterface main_menu_interface;
