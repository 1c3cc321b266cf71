// The wooden frame that every full in-play menu shares (global `in_game_menu_background`): side
// boards that slide in from left and right, a top and a bottom board, a wood texture behind the
// menu, a sphere and a ring, and a title bar with the menu's name between two arrows. A screen
// that follows another keeps the frame in place.
#pragma once

#include <cstdint>

#include "gui/image_2d.h"

class Texture;

class InGameMenuBackground {
 public:
  static constexpr int TITLE_MAX = 29;
  static constexpr int TEXTURES = 4;
  enum State : uint8_t { OUT = 0, SLIDING_IN = 1, IN = 2, SLIDING_OUT = 3 };
  enum Piece {
    LEFT,
    RIGHT,
    TOP,
    BOTTOM,
    WOODTEX,
    TITLEBAR,
    TITLE,
    TITLE_TEXT,
    SPHERE,
    RING,
    LEFT_ARROW,
    RIGHT_ARROW,
    PIECES
  };

  void build();
  void free();
  void load_images();
  void unload_images();
  void slide_in();
  void slide_out();
  // Out at once, without sound.
  void hide();
  void set_title(const char* text);
  // Part 0 everything, 1 the wood and the sphere, 2 the rest.
  void draw(int part);
  void animate();
  bool is_active() const { return shown != 0; }
  bool is_in() const { return state == IN; }

  uint8_t shown = 0;
  uint8_t state = OUT;
  char title[TITLE_MAX + 1] = {};
  Texture* textures[TEXTURES] = {};
  Image2D pieces[PIECES];
};

extern InGameMenuBackground in_game_menu_background;
