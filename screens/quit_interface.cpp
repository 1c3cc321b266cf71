/*
 * Runs the farewell as a chain of phases. open fetches the texture, sets the bitmap for the mode
 * and starts the fade in. animate then moves phase from 0 to 5, ending the battle while the
 * picture is at full alpha and leaving the screen once it has faded out. draw reads the same phase
 * and the picture's alpha, so the text and the black quad follow the fade.
 */
#include "screens/quit_interface.h"

#include <cstdio>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "screens/main_menu_interface.h"
#include "screens/screen_imports.h"

QuitInterface quit_interface;

namespace {

const char* picture_name(int mode) {
  return mode == 1 ? "bg_qw" : "bg_qm";
}

}  // namespace

void QuitInterface::build() {
  picture.create(0, 128, &quit_interface_res, picture_name(0), 0xFF000000u, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1,
                 -1, 0, 1, 1);
  picture.set_alpha(0, 0.0f, 0.0f, 1, 0);
  phase = 0;
  mode = 0;
}

void QuitInterface::free() {
  if (texture) texture_array.release(texture);
  texture = nullptr;
  picture.destroy();
  phase = 0;
  mode = 0;
  active = 0;
}

void QuitInterface::open(int new_mode) {
  active = 1;
  mode = uint8_t(new_mode == 1 ? 1 : 0);
  // A texture already held is kept, so opening twice takes no second one. The mip level setting
  // belongs to the shared array and is put back after the fetch.
  if (!texture) {
    const int32_t mip_levels = texture_array.get_mip_levels();
    texture_array.set_mip_levels(1);
    texture = texture_array.get_texture(TEXTURE_NAME, 1, 0);
    texture_array.set_mip_levels(mip_levels);
  }
  std::snprintf(picture.name, sizeof picture.name, "%s", picture_name(mode));
  // The picture keeps its size from the table entry of its name.
  if (const BmpEntry* e = quit_interface_res.find(picture.name)) {
    // The corners are inclusive: a picture 400 wide at x1 0 ends at x2 399.
    picture.x2 = int16_t(picture.x1 + e->width - 1);
    picture.y2 = int16_t(picture.y1 + e->height - 1);
  }
  picture.set_alpha(1, FADE_SPEED, 0.0f, 0, 0);
}

void QuitInterface::close() {
  active = 0;
  picture.set_alpha(0, 0.0f, 0.0f, 1, 0);
  if (texture) texture_array.release(texture);
  texture = nullptr;
  phase = 0;
  mode = 0;
}

void QuitInterface::animate() {
  if (!active) return;
  picture.update();
  switch (phase) {
    case 0:
      // The phase moves on at exactly 1.0, so the fade has to end on that value.
      if (picture.alpha == 1.0f) phase = 1;
      break;
    case 1:
      phase = 2;
      break;
    case 2:
      screen_imports.end_battle();
      picture.set_alpha(0, FADE_SPEED, 0.0f, 0, FADE_OUT_DELAY_MS);
      phase = 3;
      break;
    case 3:
      if (picture.alpha == 0.0f) phase = 4;
      break;
    case 4:
      phase = 5;
      break;
    default:
      // mode has to be read before close, which sets it back to 0.
      if (mode == 0) {
        // The part has ended: the next one starts at the speed the game had.
        screen_imports.resume_game();
        screen_imports.set_state(AppState::main_menu);
      } else {
        screen_imports.quit();
        main_menu_interface.reset_positions();
      }
      close();
      break;
  }
}

void QuitInterface::draw() {
  if (!active) return;
  const int W = display_mode.width, H = display_mode.height;
  picture.draw(LAYER, 7);
  if (phase >= 4) {
    screen_2d.draw_quad(0, 0, int16_t(W - 1), int16_t(H - 1), LAYER, Colour(0, 0, 0, 255), nullptr,
                        Renderer2D::BLEND_NORMAL, 0, 0, 0);
    return;
  }
  // The quad takes the picture's alpha, 0.5 giving 127, and the picture is then drawn again on top
  // of it.
  const int alpha = int(picture.alpha * 255.0f);
  screen_2d.draw_quad(0, 0, int16_t(W - 1), int16_t(H - 1), LAYER, Colour(0, 0, 0, alpha), nullptr,
                      Renderer2D::BLEND_NORMAL, 0, 0, 0);
  picture.draw(LAYER, 7);
  font_goudy_bold_gold_24.draw_text_right(1000, 656, LAYER, text_interf.get_text("QUIT", mode == 0 ? 1 : 2),
                                          Colour(255, 255, 255, alpha));
}
