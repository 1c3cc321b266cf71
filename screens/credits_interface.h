// The credits of state 15 (global `credits_interface`): five tall pictures scroll up the middle of
// the screen over a background that changes four times by cross-fading, behind a frame with a logo
// and a title line. Esc or the end of the scrolling fades out to the main menu.
//
// Phases: 0 the first background fades in; 1 to 3 the next one waits and cross-fades in over the
// one before; 4 the last stays until the scrolling ends; 5 the background fades out; 6 done.
#pragma once

#include <cstdint>

#include "gui/image_2d.h"

class Texture;

class CreditsInterface {
 public:
  static constexpr int PICTURES = 5;
  static constexpr int TEXTURES = 12;
  static constexpr int LAYER = 1;
  static constexpr int16_t START_Y = 768;  // the pictures start below a 768-pixel-high design
  static constexpr int16_t STOP_Y = 136;   // and each stops when its bottom edge reaches this
  static constexpr int16_t PICTURE_X = 252;
  static constexpr float SCROLL_SPEED = 60.0f;
  static constexpr float FAST_FADE = 4.0f, CROSS_FADE = 0.331f;
  static constexpr int32_t BACKGROUND_WAIT_MS = 13000;
  static constexpr int KEY_ESCAPE = 27;

  // The textures, in the order of their slots.
  enum TextureSlot {
    BG_1,
    BG_2,
    BG_3,
    BG_4,
    MASK_1,
    MASK_2,
    MASK_3,
    MASK_4,
    PICTURES_1,
    PICTURES_2,
    PICTURES_3,
    BORDER,
  };

  void build();
  void free();
  void open();
  void close();
  void input();
  void animate();
  void draw();
  void load_images();
  void unload_images();

  uint8_t active = 0;
  int8_t phase = 0;
  Texture* textures[TEXTURES] = {};
  Image2D background;
  Image2D pictures[PICTURES];

 private:
  void take(int slot);
  void drop(int slot);
};

extern CreditsInterface credits_interface;
