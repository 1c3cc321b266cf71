// The victory notice (global `vict_interface`): the overlay of a won scenario part. It freezes the
// battle, rises as a glow in the middle of the screen with the scenario's victory text and offers
// one button, which opens the objective book at the scenario's end. While shown it takes every
// input event; it does not change the game speed.
#pragma once

#include <cstdint>

#include "gui/button_2d.h"
#include "screens/glow_screen.h"

class VictInterface : public GlowScreen {
 public:
  static constexpr int LAYER = 1;
  static constexpr const char* NO_SCENARIO_TEXT = "Yow win!";

  void build();
  void free();
  void open();
  void close();
  void set_text(const char* text);
  int input();
  void draw(uint8_t flags);
  void load_images();
  static int draw_menu_button(Button2D* button, int32_t layer, uint8_t flags);

  Button2D continue_button;
};

extern VictInterface vict_interface;
