/*
 * Keeps the state of the final victory in one flag and a set of textures. Opening raises the flag,
 * loads the textures and closes the game-over screen; `reset` and `free` lower the flag and
 * release them.
 */
#include "screens/victory_interface.h"

#include "engine3d/texture_array.h"
#include "media/mouse_key.h"
#include "screens/game_over_interface.h"

VictoryInterface victory_interface;

namespace {
constexpr const char* NAMES[VictoryInterface::TEXTURES] = {"VICTORY", "VICTORY2", "VICTORY3", "VICTORYE"};
}

void VictoryInterface::build() {
  shown = 0;
}

void VictoryInterface::free() {
  unload_images();
  shown = 0;
}

void VictoryInterface::open() {
  shown = 1;
  load_images();
  game_over_interface.close();
}

void VictoryInterface::reset() {
  shown = 0;
  unload_images();
}

void VictoryInterface::draw() {
  if (shown) mouse.show_cursor();
}

// The mip level count belongs to the shared texture array, so it is put back afterwards. Filled
// slots are skipped on a repeated open.
void VictoryInterface::load_images() {
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  for (int i = 0; i < TEXTURES; ++i)
    if (!textures[i]) textures[i] = texture_array.get_texture(NAMES[i], 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void VictoryInterface::unload_images() {
  for (Texture*& t : textures) {
    if (t) texture_array.release(t);
    t = nullptr;
  }
}
