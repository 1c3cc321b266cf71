/*
 * Builds a value picker from four owned parts: a background panel, two arrow buttons and a track
 * whose position is the only store of the current value. create makes the parts, layout moves them
 * after the corner or alpha changes, and draw works out the bar and marker from the track's
 * position. The buttons ignore input until they have been drawn, so draw has to come before a
 * useful poll. poll asks the track first, then the panel, then the arrows, and ends early once the
 * track or an arrow reports activity.
 */
#include "gui/arrow_slider.h"

#include <cmath>

#include "foundation/frame_clock.h"
#include "gui/bmp_res.h"
#include "gui/button_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "gui/slider_2d.h"
#include "media/mouse_key.h"

namespace {

// alpha has to lie in 0..1. The product is cut, not rounded: 0.5 gives 127.
Colour white_alpha(float alpha) {
  return Colour(255, 255, 255, uint8_t(255.0f * alpha));
}

// The track only marks itself drawn: the panel draws the bar.
int mark_track_drawn(Slider2D* track, uint8_t) {
  track->drawn = 1;
  return 1;
}

bool mouse_over(const Button2D& b) {
  return mouse.is_mouse_in(b.x1, b.y1, b.x2, b.y2) != 0;
}

// Runs as the panel's draw callback. Button2D::draw stores the answer in drawn, so a pass that
// returns 0 here also stops the panel's input until a later pass draws it.
int draw_background(Button2D* button, int32_t layer, uint8_t mode) {
  if (mode != 7 && (mode & 1)) return 0;
  const bool lit = button->flags.enabled && (button->highlight || button->down || mouse_over(*button));
  screen_2d.draw_bitmap(button->x1, button->y1, layer, lit ? "PAGE_OV" : "PAGE_OT", button->table,
                        white_alpha(button->alpha), Renderer2D::BLEND_NORMAL, 0, 2, 0);
  return 1;
}

}  // namespace

ArrowSlider::~ArrowSlider() {
  destroy();
}

void ArrowSlider::create(int16_t x, int16_t y, int32_t n, int32_t value_given, uint8_t enabled,
                         uint8_t shown) {
  destroy();
  x1 = x;
  y1 = y;
  x2 = int16_t(x + WIDTH);
  y2 = int16_t(y + HEIGHT);
  creation_value = value_given;
  table = &common_element_2_interface_res;
  background = new Button2D;
  background->create_custom(x1, y1, x2, y2, draw_background, 1, 0, 0, 1, 1, 1);
  // create_custom takes no table, and draw_background reads this one from the button.
  background->table = table;
  left = new Button2D;
  left->create(int16_t(x + 35), int16_t(y + 11), table, "aw_l_ot", "aw_l_dw", "aw_l_ov", "aw_l_ov", 1, 0, 0,
               1, 1, 1);
  right = new Button2D;
  right->create(int16_t(x + 390), int16_t(y + 11), table, "aw_r_ot", "aw_r_dw", "aw_r_ov", "aw_r_ov", 1, 0, 0,
                1, 1, 1);
  track = new Slider2D;
  track->create_custom(int16_t(x + 80), int16_t(y + 12), int16_t(x + 380), int16_t(y + 36), 1,
                       mark_track_drawn, 0, 1, 1);
  // n choices become positions 0..n - 1; count() recovers n as max + 1, so 5 choices give a max of
  // 4.
  track->set_range(0, n - 1, 0);
  flags.enabled = enabled;
  flags.shown = shown;
  flags.scale_to_screen = 0;
  alpha = 1.0f;
  created = 1;
}

void ArrowSlider::destroy() {
  if (!created) return;
  // The table is a shared global that is only borrowed, so it is dropped while the four parts are
  // deleted.
  table = nullptr;
  delete track;
  delete left;
  delete right;
  delete background;
  track = nullptr;
  left = right = background = nullptr;
  created = 0;
}

int32_t ArrowSlider::count() const {
  return track ? track->max + 1 : 0;
}

int32_t ArrowSlider::value() const {
  return track ? track->position : 0;
}

void ArrowSlider::set_value(int32_t v) {
  if (track) track->set_position(v);
}

void ArrowSlider::set_checked(int flag) {
  selected = uint8_t(flag > 0);
  if (background) background->highlight = selected;
}

int ArrowSlider::thumb_offset() const {
  const int32_t n = count();
  if (n < 2) return 0;
  // With 5 values one step is 300 / 4 = 75 pixels, so value 2 puts the marker at 150. count()
  // below 2 has returned already, which keeps the divisor above zero.
  return int(std::trunc(double(value()) * (double(TRACK_LENGTH) / double(n - 1))));
}

void ArrowSlider::layout() {
  if (!created) return;
  // Moves a part but keeps its size. The offsets passed below repeat those in create and must
  // change together with them.
  auto place = [&](Widget2D& w, int dx, int dy) {
    const int16_t wd = int16_t(w.x2 - w.x1), ht = int16_t(w.y2 - w.y1);
    w.x1 = int16_t(x1 + dx);
    w.y1 = int16_t(y1 + dy);
    w.x2 = int16_t(w.x1 + wd);
    w.y2 = int16_t(w.y1 + ht);
    w.alpha = alpha;
  };
  place(*background, 0, 0);
  place(*left, 35, 11);
  place(*right, 390, 11);
  place(*track, 80, 12);
  // place changes only the drawn rectangle; the buttons' own layout copies it to the area that
  // takes clicks.
  for (Button2D* b : {background, left, right}) b->layout();
}

void ArrowSlider::draw(int32_t layer, uint8_t mode) {
  if (!created || !flags.shown) return;
  track->draw(uint8_t(layer));
  background->draw(layer, mode);
  if (mouse_over(*background) || background->down || background->highlight) {
    left->draw(layer, mode);
    right->draw(layer, mode);
  }
  const Colour c = white_alpha(alpha);
  const int32_t n = count();
  // Same proportion as thumb_offset plus 3 pixels: value 2 of 5 gives 153, and a single choice
  // gives 3.
  const int fill = n > 1 ? int(std::trunc(double(value()) / double(n - 1) * TRACK_LENGTH + 3)) : 3;
  screen_2d.draw_bitmap(int16_t(x1 + 76), int16_t(y1 + 10), layer, "hl_bar", table, c,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0, 0, 0, int16_t(fill), 24);
  screen_2d.draw_bitmap(int16_t(x1 + 74 + thumb_offset()), int16_t(y1 + 8), layer, "hl_mark", table, c,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0);
}

int ArrowSlider::step_arrow(Button2D* arrow, int direction) {
  const int32_t top = count() - 1;
  auto step = [&] {
    const int32_t v = value() + direction;
    // Stops at both ends instead of wrapping round.
    if (v >= 0 && v <= top) set_value(v);
  };
  if (arrow->poll(0, 0, -1, 0, 0, 0)) {
    step();
    repeat_ms = 0;
    return 1;
  }
  // Sliding off a held arrow answers 0; poll then clears hold_ms, so coming back waits the full
  // HOLD_MS again.
  if (!arrow->down || !mouse_over(*arrow)) return 0;
  const int32_t ms = int32_t(frame_clock.elapsed_ms);
  if (hold_ms < HOLD_MS) {
    hold_ms += ms;
    return 1;
  }
  repeat_ms += ms;
  // Equals 5000 / top: with top 10 a step comes every 500 ms. The remainder is carried over in
  // repeat_ms to keep the average pace.
  const int32_t step_ms = top > 0 ? int32_t(2000.0 / (double(top) * 0.4)) : 2000;
  if (repeat_ms >= step_ms) {
    step();
    repeat_ms -= step_ms;
  }
  return 1;
}

int ArrowSlider::poll() {
  if (!created) return 0;
  if (track->poll()) return 1;
  // Polled for its pressed state and hover help; the answer is not used because a click on the
  // panel changes no value.
  background->poll(0, 0, -1, 0, 0, 0);
  if (step_arrow(left, -1)) return 1;
  if (step_arrow(right, 1)) return 1;
  hold_ms = 0;
  return 0;
}
