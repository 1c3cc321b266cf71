/*
 * Builds a skinned scroll bar out of separate buttons and bitmaps around one slider widget, which
 * holds the range and position. Building picks the orientation first, because it decides which of
 * the two sliders every later step works on. Drawing does more than paint: it shows the buttons,
 * moves the thumb to match the position and marks the slider as drawn. Polling depends on that,
 * since it ignores the bar until it has been drawn and tests presses against the coordinates the
 * thumb got then. A poll offers the input to the bar first, then to the two arrows, and stops at
 * the first that takes it.
 */
#include "gui/scroll_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "gui/bmp_res.h"
#include "gui/button_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

namespace {

const Colour WHITE(255, 255, 255, 255);

// The list draws its bar with 7, so the bar is only marked drawn.
int mark_bar_drawn(Slider2D*, uint8_t layer) {
  // A non-zero answer makes Slider2D::draw set `drawn`, without which neither kind of bar reacts
  // to the mouse. 7 & 2 is 2, so the list's own draw passes.
  return (layer & 2) != 0;
}

// Keeps at most 15 characters plus the terminator; a longer name is cut, and null becomes an empty
// name.
void copy_name(char (&dst)[16], const char* src) {
  std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

}  // namespace

ScrollList::~ScrollList() {
  destroy();
}

void ScrollList::set_bar_params(const int32_t (&values)[PARAMS]) {
  std::copy(values, values + PARAMS, p);
}

// Must run before create_bar and bar(), which choose the slider by orientation: 1 is vertical, 0
// horizontal, and -1 means not laid out yet. Only the pointer to the table is kept, so the table
// must outlive the drawing.
void ScrollList::set_owner(const BmpRes* t, int32_t owner, int16_t o) {
  table = t;
  owner_value = owner;
  orientation = o;
  repeat_ms = 0;
}

// The caller owns the button. It starts hidden and is first shown by draw; screen scaling is off,
// so the coordinates are used as given.
Button2D* ScrollList::make_button(int x1, int y1, const char* up, const char* down, const char* hover) {
  auto* b = new Button2D;
  b->create(int16_t(x1), int16_t(y1), table, up, down, hover, nullptr, 1, 0, 1, 1, 1, 0);
  b->hide();
  b->flags.scale_to_screen = 0;
  return b;
}

void ScrollList::set_up_images(int x1, int y1, int, int, const char* up, const char* down,
                               const char* hover) {
  // The old button goes first, so the images can be set again without leaking it.
  delete first;
  first = make_button(x1, y1, up, down, hover);
}

void ScrollList::set_down_images(int x1, int y1, int, int, const char* up, const char* down,
                                 const char* hover) {
  delete second;
  second = make_button(x1, y1, up, down, hover);
}

void ScrollList::set_thumb_images(int x1, int y1, int x2, int y2, const char* up, const char* down,
                                  const char* hover) {
  delete thumb;
  thumb = make_button(x1, y1, up, down, hover);
  // Plain differences, not inclusive sizes. draw and the press test use them to centre the thumb
  // on its position.
  thumb_w = x2 - x1;
  thumb_h = y2 - y1;
}

void ScrollList::set_connector(int x1, int y1, int, int, const char* name) {
  connector_x = x1;
  connector_y = y1;
  copy_name(connector_name, name);
  connector = 1;
}

void ScrollList::set_bar_images(int x1, int y1, int x2, int y2, const char* a, const char* m, const char* z,
                                int32_t va, int32_t vb) {
  bar_x1 = x1;
  bar_y1 = y1;
  bar_x2 = x2;
  bar_y2 = y2;
  copy_name(bar_names[0], a);
  copy_name(bar_names[1], m);
  copy_name(bar_names[2], z);
  bar_a = va;
  bar_b = vb;
  has_bar = 1;
}

void ScrollList::create_bar(int x1, int y1, int x2, int y2, int32_t n, int32_t min, int32_t max,
                            int32_t pos) {
  Slider2D& b = bar();
  // The meaning of n depends on the orientation: for a vertical bar it is the page in items, for a
  // horizontal one the thumb length in pixels, with a page of 0.
  if (orientation == 1)
    b.create(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), n, mark_bar_drawn, 1, 1, 1);
  else
    b.create_custom(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), int16_t(n), mark_bar_drawn, 1, 1, 1);
  b.set_range(min, max, pos);
  // Clears the scaling just asked for in create, so the bar shares the unscaled coordinates of the
  // buttons.
  b.flags.scale_to_screen = 0;
}

// Reads its layout from `p`, so set_bar_params has to come first. p[0] and p[1] are the arrow
// size, p[2] and p[3] a shift common to both arrows, p[4] and p[5] the thumb size.
int ScrollList::build(const BmpRes* t, int32_t owner, uint8_t vertical, int x, int y, int32_t n, int32_t min,
                      int32_t max, int32_t pos) {
  set_owner(t, owner, vertical ? 1 : 0);
  const int ax = p[2], ay = p[3];
  if (vertical) {
    set_up_images(x + p[10] + ax, y + p[11] + ay, x + p[10] + ax + p[0], y + p[11] + ay + p[1], "sbup_out",
                  "sbup_dw", "sbup_ov");
    set_down_images(x + p[12] + ax, y + p[13] + ay, x + p[12] + ax + p[0], y + p[13] + ay + p[1], "sbdw_out",
                    "sbdw_dw", "sbdw_ov");
  } else {
    set_up_images(x + p[10] + ax, y + p[11] + ay, x + p[10] + ax + p[0], y + p[11] + ay + p[1], "sblt_out",
                  "sblt_dw", "sblt_ov");
    set_down_images(x + p[12] + ax, y + p[13] + ay, x + p[12] + ax + p[0], y + p[13] + ay + p[1], "sbrt_out",
                    "sbrt_dw", "sbrt_ov");
  }
  const int tx = x + p[8] + p[6], ty = y + p[9] + p[7];
  set_thumb_images(tx, ty, tx + p[4], ty + p[5], "sb_bull", "sb_bull", "sb_bull");
  if (vertical) {
    set_bar_images(x + p[16], y + p[17], x + p[16] + p[22], y + p[17] + p[19], "sbvb_top", "sbvb_ce",
                   "sbvb_dw", p[21], p[22]);
    create_bar(x + p[8] + p[6], y + p[17], x + p[8] + p[6] + p[4], y + p[17] + p[26], n, min, max, pos);
  } else {
    set_connector(x + p[14], y + p[15], 0, 0, "sb_con");
    set_bar_images(x + p[16], y + p[17], x + p[16] + p[18], y + p[19] + p[22], "sbhb_lt", "sbhb_ce",
                   "sbhb_rt", p[21], p[22]);
    create_bar(x + p[23], y + p[7], x + p[23] + p[24], y + p[7] + p[5], n, min, max, pos);
  }
  return 1;
}

int ScrollList::destroy() {
  table = nullptr;
  owner_value = 0;
  // Without an orientation no bar was ever created. Nulling the buttons afterwards lets the
  // destructor repeat this after an explicit call, and makes draw and poll answer 0.
  if (orientation >= 0) bar().release();
  delete first;
  delete second;
  delete thumb;
  first = second = thumb = nullptr;
  return 1;
}

int32_t ScrollList::position() const {
  if (orientation < 0) return -1;
  return orientation == 1 ? vbar.position : hbar.position;
}

int ScrollList::draw(int32_t layer, uint8_t) {
  if (orientation < 0 || !first || !second || !thumb) return 0;
  if (connector)
    screen_2d.draw_bitmap(int16_t(connector_x), int16_t(connector_y), layer, connector_name, table, WHITE,
                          Renderer2D::BLEND_NORMAL, 0, 0, 1);
  if (has_bar) {
    if (orientation == 0) {
      screen_2d.draw_bitmap(int16_t(bar_x1), int16_t(bar_y1), layer, bar_names[0], table, WHITE,
                            Renderer2D::BLEND_NORMAL, 0, 0, 1);
      // The middle piece fills the gap between the ends: with bar_x1 100, bar_x2 300 and bar_a 16
      // it runs from 116 to 284, where the last piece starts.
      screen_2d.draw_bitmap(int16_t(bar_x1 + bar_a), int16_t(bar_y1), layer, bar_names[1], table, WHITE,
                            Renderer2D::BLEND_NORMAL, 0, 0, 1, 1, -1, int16_t(bar_x2 - bar_x1 + 1), -1, 0,
                            int16_t(bar_x2 - bar_a), int16_t(bar_y2 - 1));
      screen_2d.draw_bitmap(int16_t(bar_x2 - bar_a), int16_t(bar_y1), layer, bar_names[2], table, WHITE,
                            Renderer2D::BLEND_NORMAL, 0, 0, 1);
    } else {
      screen_2d.draw_bitmap(int16_t(bar_x1), int16_t(bar_y1), layer, bar_names[0], table, WHITE,
                            Renderer2D::BLEND_NORMAL, 0, 0, 1);
      // Here bar_b is the offset of the end pieces and bar_a the width. The middle runs down to
      // bar_y2, and the last piece is drawn over its lower part.
      screen_2d.draw_bitmap(int16_t(bar_x1), int16_t(bar_y1 + bar_b), layer, bar_names[1], table, WHITE,
                            Renderer2D::BLEND_NORMAL, 0, 0, 1, -1, -1, -1, -1, 0, int16_t(bar_x1 + bar_a),
                            int16_t(bar_y2));
      screen_2d.draw_bitmap(int16_t(bar_x1), int16_t(bar_y2 - bar_b), layer, bar_names[2], table, WHITE,
                            Renderer2D::BLEND_NORMAL, 0, 0, 1);
    }
  }
  for (Button2D* arrow : {first, second}) {
    arrow->show();
    arrow->draw(layer, 7);
  }
  Slider2D& b = bar();
  b.draw(7);
  if (orientation == 0) {
    // With x1 100, x2 300, range 0..99 and a thumb 20 wide, a step is 2 pixels, so position 50
    // puts the thumb at 100 + 100 - 12 = 188.
    const double step = double(b.x2 - b.x1) / double(b.max - b.min + 1);
    const int x = int(std::trunc(b.x1 + step * b.position - thumb_w * 0.6));
    thumb->move(int16_t(x), b.y1, -1, -1, 0);
    thumb->show();
    thumb->draw(layer, 7);
  } else if (b.max >= b.page) {
    const int32_t span = b.last_position() - b.min;
    // Pixels per position, 0 when there is just one position. With y1 100, y2 300, range 0..49 and
    // page 10 the last position is 40 and a step is 5 pixels; position 8 centres the thumb on 140.
    const double per = span != 0 ? double(b.y2 - b.y1) / double(span) : 0.0;
    const int y = int(std::trunc(b.y1 + b.position * per - thumb_h * 0.5));
    thumb->move(b.x1, int16_t(y), -1, -1, 0);
    thumb->show();
    thumb->draw(layer, 7);
  }
  return 1;
}

// Turns a y coordinate back into a position, rounded and clamped to min..last. With y1 100, y2
// 300, min 0 and last 40, c = 140 gives 40 / 5 = 8.
int32_t ScrollList::position_at(int c) const {
  const Slider2D& b = vbar;
  const int32_t last = b.last_position();
  const int32_t span = last - b.min;
  if (span <= 0) return b.min;
  const float per = float(b.y2 - b.y1) / float(span);
  const int32_t v = b.min + Misc::round(double(float(c - b.y1) / per));
  return std::clamp(v, b.min, last);
}

int ScrollList::poll_vertical_thumb() {
  VSlider2D& b = vbar;
  if (!b.created || !b.flags.shown || !b.flags.enabled || !b.drawn) return 0;
  // The thumb is centred on its position, so at either end it overhangs the bar by half its
  // height; the press area is widened to match.
  const int half = thumb_h / 2;
  const int thumb_height = thumb->y2 - thumb->y1;
  if (dragging) {
    // The release still takes one last step before the drag ends.
    if (!mouse.left) dragging = 0;
    previous_position = b.position;
    b.position = position_at(mouse.y - thumb_height / 2);
    return b.position != previous_position ? 1 : 2;
  }
  if (!mouse.clicked_in(b.x1, b.y1 - half, b.x2, b.y2 + half, 0)) return 0;
  const int py = mouse.press_y(0);
  previous_position = b.position;
  // A press on the thumb starts the drag without moving it; a press elsewhere jumps first.
  if (py < thumb->y1 || py > thumb->y2) b.position = position_at(py - thumb_height / 2);
  dragging = 1;
  press_y = py;
  return 1;
}

int ScrollList::poll_arrow(Button2D* arrow, int direction) {
  Slider2D& b = bar();
  if (arrow->poll(0, 0, -1, 0, 0, 0)) {
    b.set_position(b.position + direction);
    repeat_ms = 0;
    return 1;
  }
  if (!arrow->down || !mouse.is_mouse_in(arrow->x1, arrow->y1, arrow->x2, arrow->y2)) return 0;
  const int32_t ms = int32_t(frame_clock.elapsed_ms);
  // The time held adds up across calls and is cleared by poll once nothing is in use. At 16 ms a
  // frame, repeating starts after 19 frames.
  if (hold_ms < HOLD_MS) {
    hold_ms += ms;
    return 1;
  }
  repeat_ms += ms;
  const int32_t range = b.max - b.min;
  // A range of 100 gives 1000 / 40 = 25 ms a step, 2.5 seconds in all. An empty range takes 1000
  // and avoids dividing by zero.
  const int32_t step = range > 0 ? int32_t(1000.0 / (double(range) * 0.4)) : 1000;
  if (repeat_ms >= step) {
    b.set_position(b.position + direction);
    // At most one step per call, with the remainder carried over: 10 ms frames against a 25 ms
    // step move on the third frame and keep 5 ms.
    repeat_ms -= step;
  }
  return 1;
}

// Answers 1 whenever the bar or an arrow took the input, even if the position stayed the same, so
// callers must compare positions to detect a change.
int ScrollList::poll() {
  if (orientation < 0 || !first || !second || !thumb) return 0;
  if (orientation == 0) {
    if (hbar.poll()) return 1;
  } else if (poll_vertical_thumb()) {
    return 1;
  }
  if (poll_arrow(first, -1)) return 1;
  if (poll_arrow(second, 1)) return 1;
  hold_ms = 0;
  return 0;
}
