// The quit screen (global `quit_interface`): the farewell shown whenever the player leaves a game.
// A picture fades in with a line of text, the running part is ended behind it, the picture fades
// out to black, and then the main menu follows (mode 0) or the program ends (mode 1). Any
// confirmation is asked before, by the caller.
#pragma once

#include <cstdint>

#include "gui/image_2d.h"

class Texture;

class QuitInterface {
 public:
  static constexpr int LAYER = 1;
  static constexpr float FADE_SPEED = 6.0f;
  static constexpr int32_t FADE_OUT_DELAY_MS = 1000;
  static constexpr const char* TEXTURE_NAME = "QUIT";

  void build();
  void free();
  // Mode 0 returns to the main menu, 1 ends the program.
  void open(int mode);
  bool is_active() const { return active != 0; }
  void animate();
  void draw();

  Texture* texture = nullptr;
  Image2D picture;
  int16_t phase = 0;
  uint8_t mode = 0;
  uint8_t active = 0;

 private:
  void close();
};

extern QuitInterface quit_interface;
