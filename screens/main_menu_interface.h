// The main menu of state 3 (its panel comes later).
#pragma once

class MainMenuInterface {
 public:
  void open() { is_open = true; }
  void draw() {}
  int input() { return 0; }
  void animate() {}
  void reset_positions() {}

  bool is_open = false;
};

extern MainMenuInterface main_menu_interface;
