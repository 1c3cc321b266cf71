/*
 * Holds what the glow screens share: the button look, texture handling and the timed glow. A
 * derived screen sets its tables, calls take_images on opening and unload_images on closing, and
 * has animate called each frame so that its draw sees the glow move on.
 */
#include "screens/glow_screen.h"

#include <cmath>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "gui/button_2d.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t CAPTION_COLOUR = 0xFF003366u;

}  // namespace

int draw_menu_button_from(const BmpRes* common, Button2D* b, int32_t layer, uint8_t flags) {
  // Draws for 7 and for values with bit 0 clear; 1, 3 or 5 answer 0 with nothing drawn.
  if ((flags & 0xFF) != 7 && (flags & 1)) return 0;
  int x1 = b->x1, y1 = b->y1, x2 = b->x2, y2 = b->y2;
  float fx = 1.0f, fy = 1.0f;
  if (b->flags.scale_to_screen)
    Renderer2D::scale_rect_to_screen(b->x1, b->y1, b->x2, b->y2, fx, fy, x1, y1, x2, y2);
  const bool pressed = b->down != 0;
  const bool hovered = mouse.is_mouse_in(x1, y1, x2, y2) != 0;
  const Colour white(WHITE);
  const char* face = pressed ? "MBUT_DW" : hovered ? "MBUT_OV" : "MBUT_OT";
  screen_2d.draw_bitmap(int16_t(x1), int16_t(y1), layer, face, common, white, Renderer2D::BLEND_NORMAL, 0, 0,
                        0);
  screen_2d.draw_bitmap(int16_t(x1 - 4), int16_t(y1 - 4), layer, "MBUT_CON", common, white,
                        Renderer2D::BLEND_NORMAL, 0, 0, 0);
  if (b->caption[0]) {
    int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (pressed) {
      // The pressed shift is one pixel times the screen scale, rounded: a scale of 1.6 gives 2.
      const int dx = int(std::lround(fx)), dy = int(std::lround(fy));
      cx1 += dx, cx2 += dx, cy1 += dy, cy2 += dy;
    }
    font_goudy12_18_black.draw_text_centred(cx1, cy1, cx2, cy2, layer, b->caption, Colour(CAPTION_COLOUR), 0,
                                            0, 2, 0, 1.0f, 1.0f);
    if (!pressed && hovered) {
      const int w = font_goudy12_18_yellow.text_width(b->caption);
      // The markers flank the centred caption. For a button from 400 to 600 and a 100-pixel
      // caption, they start at 425 and at 550, where the caption ends.
      const int left = x1 + ((x2 - x1) - w) / 2 - 25;
      screen_2d.draw_bitmap(int16_t(left), int16_t(y1 + 1), layer, "MBUT_MOT", common, white,
                            Renderer2D::BLEND_NORMAL, 0, 0, 0);
      screen_2d.draw_bitmap(int16_t(left + w + 25), int16_t(y1 + 1), layer, "MBUT_MOT", common, white,
                            Renderer2D::BLEND_NORMAL, 0, 0, 0);
    }
  }
  return 1;
}

// Textures already held are kept, but the glow restarts on every call.
void GlowScreen::take_images(const char* screen_texture_name) {
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  if (!screen_texture) screen_texture = texture_array.get_texture(screen_texture_name, 1, 0);
  if (!common_texture) common_texture = texture_array.get_texture("COMMELE", 1, 0);
  texture_array.set_mip_levels(mip_levels);
  glow.reset();
}

void GlowScreen::unload_images() {
  if (screen_texture) texture_array.release(screen_texture);
  if (common_texture) texture_array.release(common_texture);
  // Clearing the pointers makes a second call harmless and lets take_images load again.
  screen_texture = common_texture = nullptr;
}

void GlowScreen::animate() {
  if (shown) glow.animate(frame_clock.real_ms);
}
