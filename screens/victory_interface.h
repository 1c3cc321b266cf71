// The final victory (global `victory_interface`): the closing state of play after the campaign's
// last victory. While shown the game stays paused, the cursor is shown, and every input event is
// taken before any other screen sees it. It is hidden only when the world arrays are unloaded.
#pragma once

#include <cstdint>

class Texture;

class VictoryInterface {
 public:
  static constexpr int TEXTURES = 4;

  void build();
  void free();
  // Also closes the game-over screen.
  void open();
  void reset();
  int is_active() const { return shown; }
  void draw();
  int input() { return shown ? 1 : 0; }
  void load_images();
  void unload_images();

  Texture* textures[TEXTURES] = {};
  uint8_t shown = 0;
};

extern VictoryInterface victory_interface;
