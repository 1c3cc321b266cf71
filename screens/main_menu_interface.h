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

  bool is_open = false;
};

extern MainMenuInterface main_menu_interface;
