// What the victory notice and the game-over screen share: the screen's own texture and the common
// one with their bitmap tables, the glow steps, the message and the shown flag, and the menu-button
// look drawn from the common table.
#pragma once

#include <cstdint>

#include "screens/glow_animation.h"

class BmpRes;
class Button2D;
class Texture;

// The menu-button look of the notice and the game-over screen, drawn from the common table.
int draw_menu_button_from(const BmpRes* common, Button2D* button, int32_t layer, uint8_t flags);

class GlowScreen {
 public:
  int is_active() const { return shown; }
  // A glow step on the frame clock while shown.
  void animate();
  void unload_images();

  Texture* screen_texture = nullptr;
  Texture* common_texture = nullptr;
  const BmpRes* screen_table = nullptr;
  const BmpRes* common_table = nullptr;
  GlowAnimation glow;
  char* message = nullptr;
  uint8_t shown = 0;

 protected:
  // Takes the textures not yet held by name, the mip-level count set to 1 for the load, and starts
  // the glow from its first step.
  void take_images(const char* screen_texture_name);
};
