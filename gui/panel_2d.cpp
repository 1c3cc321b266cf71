/*
 * Gates the panel hooks behind the stored flags. A draw whose on_draw succeeds sets drawn, which
 * input requires, so a new panel gets no input before its first successful draw.
 */
#include "gui/panel_2d.h"

#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

int Panel2D::create(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t scale, uint8_t enable, uint8_t show) {
  x1 = x;
  y1 = y;
  // Corners are inclusive: x 10 and width 100 give x2 109.
  x2 = int16_t(x + w - 1);
  y2 = int16_t(y + h - 1);
  width = w;
  height = h;
  scale_to_screen = scale;
  enabled = enable;
  shown = show;
  drawn = 0;
  // When on_create fails, the rectangle and flags stay stored and created keeps its previous
  // value.
  if (!on_create()) return 0;
  created = 1;
  return 1;
}

int Panel2D::destroy() {
  if (!on_destroy()) return 0;
  created = 0;
  return 1;
}

int Panel2D::input(uint8_t argument) {
  if (!created || !shown || !drawn || !enabled) return 0;
  int rx1 = x1, ry1 = y1, rx2 = x2, ry2 = y2;
  float fx = 1.0f, fy = 1.0f;
  if (scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, rx1, ry1, rx2, ry2);
  const bool hit = mouse.click_count_in(rx1, ry1, rx2, ry2, 0) || mouse.released_in(rx1, ry1, rx2, ry2, 0);
  const int used = on_input(argument);
  return hit || used ? 1 : 0;
}

int Panel2D::draw(uint8_t argument) {
  if (!created) return 0;
  if (!shown) {
    drawn = 0;
    return 0;
  }
  // A panel that drew nothing takes no input in the next frame.
  if (!on_draw(argument)) {
    drawn = 0;
    return 0;
  }
  drawn = 1;
  return 1;
}
