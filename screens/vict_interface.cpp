/*
 * Shows the notice at a scenario's end: a glow, then the scenario's text, then a continue button
 * that leads to the objective menu. build prepares the button once, open loads the pictures,
 * copies the text and halts the units, and from then on shown gates both input and draw. The glow
 * state decides what draw paints and when the button appears. free drops the images, the button
 * and the text buffer.
 */
#include "screens/vict_interface.h"

#include <cstring>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "engine3d/colour.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "gui/title_screen.h"
#include "media/mouse_key.h"
#include "screens/battle_freeze.h"
#include "screens/message_array_interface.h"
#include "screens/objective_menu_interface.h"
#include "screens/screen_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"

VictInterface vict_interface;

namespace {

// The scenario whose units keep their orders under the notice.
constexpr int32_t KEEPS_ORDERS = 5;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// The rings around the glow: the glow state's bit, the ring's size and its alpha.
struct Ring {
  int bit, w, h, alpha;
};
// Sizes are the central 512 by 128 box scaled by 1.2, 1.4, 1.6 and 1.8 and cut to whole pixels:
// 512 * 1.4 = 716.8 gives 716. The alpha falls as the rings grow.
constexpr Ring RINGS[] = {{8, 614, 153, 204}, {4, 716, 179, 178}, {2, 819, 204, 153}, {1, 921, 230, 127}};

}  // namespace

// Passed to the button in build; it reads the table from the global object, so common_table must
// be set before the button is drawn.
int VictInterface::draw_menu_button(Button2D* button, int32_t layer, uint8_t flags) {
  return draw_menu_button_from(vict_interface.common_table, button, layer, flags);
}

void VictInterface::build() {
  screen_table = &vict_interface_res;
  common_table = &common_element_interface_res;
  screen_texture = common_texture = nullptr;
  // Positions are relative to an 800 by 600 area centred on the screen: at 1024 by 768 it starts
  // at 112, 84 and the button spans x 412 to 612.
  const int x0 = (display_mode.width - 800) / 2, y0 = (display_mode.height - 600) / 2;
  continue_button.create_custom(int16_t(x0 + 300), int16_t(y0 + 520), int16_t(x0 + 500), int16_t(y0 + 544),
                                &VictInterface::draw_menu_button, 1, 0, 0, 1, 1, 0);
  continue_button.set_caption(text_interf.get_text("VICT", 1), &font_goudy12_18_black, WHITE, 0, 2, 0, 0, 0);
  shown = 0;
  delete[] message;
  message = nullptr;
}

void VictInterface::free() {
  unload_images();
  continue_button.release();
  delete[] message;
  message = nullptr;
  shown = 0;
}

// Keeps its own copy, and a null text becomes an empty string. The old buffer goes first, so text
// must not point into message.
void VictInterface::set_text(const char* text) {
  delete[] message;
  const size_t n = text ? std::strlen(text) : 0;
  message = new char[n + 1];
  if (n) std::memcpy(message, text, n);
  message[n] = '\0';
}

void VictInterface::open() {
  shown = 1;
  load_images();
  message_array_interface.reset();
  const int32_t scenario = screen_imports.scenario_number();
  set_text(scenario != 0 ? text_interf.get_text("VICTS", scenario) : NO_SCENARIO_TEXT);
  // Unit numbers start at 1, so 0 means no hero; a deleted or empty entry is passed over as well.
  const int32_t hero = int32_t(player_controller.unit_recno);
  if (hero > 0 && hero <= unit_array.size() && !unit_array.is_deleted(hero) && unit_array[hero])
    unit_array[hero]->stop();
  freeze_units(scenario != KEEPS_ORDERS, 0);
  if (player_controller.mode == 0 || player_controller.mode == 3)
    player_controller.cancel_aim(true);
  else if (player_controller.mode == 1)
    player_controller.cancel_aim(false);
}

void VictInterface::close() {
  shown = 0;
  unload_images();
}

void VictInterface::load_images() {
  take_images("VICT");
  // Stays hidden until draw finds the glow at its rest stage.
  continue_button.hide();
}

int VictInterface::input() {
  if (!shown) return 0;
  if (continue_button.poll(0, 0, -1, 0, 0, 0) == Button2D::LEFT_CLICK) {
    objective_menu_interface.open(ObjectiveMenuInterface::SCENARIO_END);
    close();
  }
  return 1;
}

void VictInterface::draw(uint8_t flags) {
  if (screen_imports.cut_scene() || cut_scene_interface.is_active() || title_screen.shown || !shown) return;
  mouse.show_cursor();
  const int W = display_mode.width, H = display_mode.height;
  const Colour white(WHITE);
  const int gx = (W - 512) / 2, gy = (H - 128) / 2;
  // Without a size the far corner is passed as -1. With one it is inclusive: a 614 wide ring at x
  // 205 ends at 818.
  auto bitmap = [&](int x, int y, const char* name, int alpha, int16_t code2, int w = 0, int h = 0) {
    screen_2d.draw_bitmap(int16_t(x), int16_t(y), LAYER, name, screen_table, Colour(255, 255, 255, alpha),
                          Renderer2D::BLEND_NORMAL, 0, code2, 0, -1, -1, -1, -1, 0,
                          int16_t(w ? x + w - 1 : -1), int16_t(h ? y + h - 1 : -1));
  };
  if (glow.glow == 16) bitmap(gx, gy, "G50", 255, 0);
  for (const Ring& r : RINGS)
    if (glow.glow & r.bit) bitmap((W - r.w) / 2, (H - r.h) / 2, "G100", r.alpha, 2, r.w, r.h);
  // 32, 64 and 96 share no bit with the rings, so the bright glow appears without them.
  const int glow_alpha = glow.glow == 32 ? 127 : glow.glow == 64 ? 191 : glow.glow == 96 ? 255 : 0;
  if (glow_alpha) {
    bitmap(gx, gy, "GGLOW", glow_alpha, 2);
    bitmap(gx, gy, "G50", 255, 0);
  }
  const int x0 = (W - 800) / 2, y0 = (H - 600) / 2;
  if (glow.stage >= 1 && message)
    font_goudy18_27_white.draw_wrapped_aligned(x0 + 60, y0 + 366, x0 + 740, y0 + 502, LAYER, message, white,
                                               0, 0, 0, 2, 0, 1.0f, 1.0f, Font2D::ALIGN_CENTRE);
  if (glow.stage == GlowAnimation::REST_STAGE) {
    continue_button.show();
    continue_button.draw(LAYER, flags);
  } else {
    continue_button.hide();
  }
}
