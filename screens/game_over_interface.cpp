/*
 * Runs the screen for a lost scenario part: rings of light play, the message appears, then three
 * buttons offer a way on. build has to come first, as it sets the bitmap tables and drops the
 * message; set_text may then come before or after open, which leaves the message alone. open
 * freezes the units and restarts the glow. From then on draw reads the glow bits and stage that
 * GlowScreen::animate moves on, while input polls the buttons and closes the screen when one of
 * them leads elsewhere.
 */
#include "screens/game_over_interface.h"

#include <cstdio>
#include <cstring>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "engine3d/colour.h"
#include "foundation/text_format.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "gui/title_screen.h"
#include "media/mouse_key.h"
#include "screens/battle_freeze.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/screen_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"

GameOverInterface game_over_interface;

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

// One stretched glow image, centred on the screen and drawn while its bit is set in the glow
// value.
struct Ring {
  int bit, w, h, alpha;
};
// The glow runs 1, 3, 7, 15, so the widest and faintest ring shows first and the smaller, stronger
// ones join inside it; 30, 28 and 24 then remove them from the outside in.
constexpr Ring RINGS[] = {{8, 720, 96, 204}, {4, 840, 112, 178}, {2, 960, 128, 153}, {1, 1080, 144, 127}};

// Positions count from the corner of a centred 800 by 600 area. On a 1024 by 768 screen x0 is 112
// and y0 is 84, so the retry button (top 480) spans x 412 to 612 and y 564 to 588.
void create_button(Button2D& b, int x0, int y0, int top, int caption) {
  b.create_custom(int16_t(x0 + 300), int16_t(y0 + top), int16_t(x0 + 500), int16_t(y0 + top + 24),
                  &GameOverInterface::draw_menu_button, 1, 0, 0, 1, 1, 0);
  // The white given here does not reach the screen, because draw_menu_button_from draws the
  // caption in its own CAPTION_COLOUR.
  b.set_caption(text_interf.get_text("GAMEOVER", caption), &font_goudy12_18_black, WHITE, 0, 2, 0, 0, 0);
}

}  // namespace

int GameOverInterface::draw_menu_button(Button2D* button, int32_t layer, uint8_t flags) {
  return draw_menu_button_from(game_over_interface.common_table, button, layer, flags);
}

GameFile* GameOverInterface::scenario_autosave(int32_t scenario) {
  char name[300];
  // The text formats with the number itself: formatted first without it, the number was lost.
  std::snprintf(name, sizeof name, "%s.SAV", text_interf.get_text("AUTOSAVE", 1, scenario));
  GameFile* slot = game_file_array.find(name);
  if (!slot || slot->scenario_number != scenario || slot->autosave != 1) return nullptr;
  return slot;
}

void GameOverInterface::build() {
  screen_table = &game_over_interface_res;
  common_table = &common_element_interface_res;
  screen_texture = common_texture = nullptr;
  const int x0 = (display_mode.width - 800) / 2, y0 = (display_mode.height - 600) / 2;
  create_button(retry_button, x0, y0, 480, 1);
  create_button(load_button, x0, y0, 520, 2);
  create_button(quit_button, x0, y0, 560, 3);
  delete[] message;
  message = nullptr;
  shown = 0;
}

void GameOverInterface::free() {
  unload_images();
  retry_button.release();
  load_button.release();
  quit_button.release();
  delete[] message;
  message = nullptr;
  shown = 0;
}

void GameOverInterface::set_text(const char* text) {
  if (!message) message = new char[MESSAGE_SIZE];
  std::snprintf(message, MESSAGE_SIZE, "%s", text ? text : "");
}

void GameOverInterface::open() {
  shown = 1;
  load_images();
  const int32_t hero = int32_t(player_controller.unit_recno);
  // Record numbers run from 1 to size() inclusive, and the deleted check has to pass before the
  // entry is fetched.
  Unit* controlled =
      hero > 0 && hero <= unit_array.size() && !unit_array.is_deleted(hero) ? unit_array[hero] : nullptr;
  // The controlled hero keeps its queue and task: a dead one is left as it fell.
  if (controlled && !controlled->is_dead()) controlled->stop();
  freeze_units(true, controlled ? hero : 0);
  if (player_controller.mode == 0 || player_controller.mode == 3)
    player_controller.cancel_aim(true);
  else if (player_controller.mode == 1)
    player_controller.cancel_aim(false);
}

void GameOverInterface::close() {
  shown = 0;
  unload_images();
}

void GameOverInterface::load_images() {
  mouse.show_cursor();
  take_images("GAMEOVER");
  // The buttons answer again only once drawn at rest.
  for (Button2D* b : {&retry_button, &load_button, &quit_button}) b->drawn = 0;
}

int GameOverInterface::input() {
  if (!shown) return 0;
  if (retry_button.poll(0, 0, -1, 0, 0, 0) == Button2D::LEFT_CLICK) {
    const int32_t scenario = screen_imports.scenario_number();
    if (scenario != 0) {
      close();
      screen_imports.start_battle(scenario, screen_imports.battle_part(), 0);
      screen_imports.set_state(AppState::scenario_loading);
      // Only this scenario names a file to load; the others restart from start_battle alone.
      // Without a matching autosave no load file is set.
      if (scenario == AUTOSAVE_SCENARIO)
        if (GameFile* slot = scenario_autosave(scenario)) scenario_load_interface.set_load_file(slot);
    }
  } else if (load_button.poll(0, 0, -1, 0, 0, 0) == Button2D::LEFT_CLICK) {
    close();
    save_menu_interface.load_mode = 1;
    save_menu_interface.open(1, 0);
  } else if (quit_button.poll(0, 0, -1, 0, 0, 0) == Button2D::LEFT_CLICK) {
    quit_interface.open(0);
    close();
  }
  // Still 1 when a button has just closed the screen, so the click that closed it counts as taken.
  return 1;
}

void GameOverInterface::draw(uint8_t flags) {
  if (screen_imports.cut_scene() || cut_scene_interface.is_active() || title_screen.shown || !shown) return;
  mouse.show_cursor();
  const int W = display_mode.width, H = display_mode.height;
  // A width or height of 0 passes -1 for the far edge; otherwise that edge is inclusive, hence the
  // minus 1.
  auto bitmap = [&](int x, int y, const char* name, int alpha, int16_t code2, int w = 0, int h = 0) {
    screen_2d.draw_bitmap(int16_t(x), int16_t(y), LAYER, name, screen_table, Colour(255, 255, 255, alpha),
                          Renderer2D::BLEND_NORMAL, 0, code2, 0, -1, -1, -1, -1, 0,
                          int16_t(w ? x + w - 1 : -1), int16_t(h ? y + h - 1 : -1));
  };
  const int gx = (W - 600) / 2, gy = (H - 80) / 2;
  const int g = glow.glow;
  if (g & 16) bitmap(gx, gy, "G50", 255, 0);
  for (const Ring& r : RINGS)
    if (g & r.bit) bitmap((W - r.w) / 2, (H - r.h) / 2, "G100", r.alpha, 2, r.w, r.h);
  auto glow_pair = [&](int alpha) {
    bitmap(gx - 20, gy - 20, "GGLOW", alpha, 2);
    bitmap(gx, gy, "G50", 255, 0);
  };
  if (g & 32) glow_pair(127);
  // Glow 96 contains bit 32 as well, so the pair is drawn at 127 and again at 255; glow 64 draws
  // it once, at 191.
  if (g == 64) glow_pair(191);
  if (g == 96) glow_pair(255);
  const int x0 = (W - 800) / 2, y0 = (H - 600) / 2;
  if (glow.stage != 0 && message)
    font_goudy18_27_white.draw_wrapped_aligned(x0 - 10, y0 + 366, x0 + 810, y0 + 502, LAYER, message,
                                               Colour(WHITE), 0, 0, 0, 2, 0, 1.0f, 1.0f,
                                               Font2D::ALIGN_CENTRE);
  // Until the last stage the buttons stay undrawn, which also keeps them from answering.
  if (glow.stage != GlowAnimation::REST_STAGE) return;
  if (screen_imports.scenario_number() == AUTOSAVE_SCENARIO && !scenario_autosave(AUTOSAVE_SCENARIO)) {
    retry_button.hide();
  } else {
    retry_button.show();
    retry_button.draw(LAYER, flags);
  }
  load_button.draw(LAYER, flags);
  quit_button.draw(LAYER, flags);
}
