/*
 * Converts between an integer position and the pixels of a thumb, and runs the drag that links
 * them. The thumb's ends are computed from range, page and position on each request, never stored,
 * so they follow any change at once. A mouse coordinate goes the opposite way through the same
 * proportions. Drawing sets the flag that polling requires, and a press records the reference
 * points that later drag steps measure from.
 */
#include "gui/slider_2d.h"

#include <algorithm>

#include "foundation/misc.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

// Leaves range, position and `drawn` as they were, so set_range has to follow for a new bar.
int Slider2D::create(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t page_size,
                     SliderDrawCallback callback, uint8_t scale_to_screen, uint8_t enabled, uint8_t shown) {
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  thumb_size = 0;
  count_mode = 1;
  page = page_size;
  draw_callback = callback;
  flags.scale_to_screen = scale_to_screen;
  flags.enabled = enabled;
  flags.shown = shown;
  dragging = 0;
  created = 1;
  return 1;
}

int Slider2D::create_custom(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t thumb,
                            SliderDrawCallback callback, uint8_t scale_to_screen, uint8_t enabled,
                            uint8_t shown) {
  // create must come first: it resets thumb_size and count_mode, which are then overwritten. Page
  // 0 lets the position reach max itself.
  create(left, top, right, bottom, 0, callback, scale_to_screen, enabled, shown);
  thumb_size = thumb;
  count_mode = 0;
  return 1;
}

int Slider2D::release() {
  draw_callback = nullptr;
  created = 0;
  return 1;
}

void Slider2D::set_range(int32_t lo, int32_t hi, int32_t pos) {
  min = lo;
  max = hi;
  position = pos;
}

int32_t Slider2D::set_position(int32_t pos) {
  position = pos;
  // With range 0..49, page 10 and count mode 1 the top is 40. With page 60 it is -10, and the
  // second test brings the position back to 0.
  const int32_t top = max - page + count_mode;
  if (position > top) position = top;
  if (position < min) position = min;
  return position;
}

void Slider2D::set_min(int32_t v) {
  // Clamps against the other bound as it stands now, so changing both bounds one after the other
  // can shift the position; set_range does not clamp.
  min = v;
  set_position(position);
}

void Slider2D::set_max(int32_t v) {
  max = v;
  set_position(position);
}

// True when there are no positions to spread: max = min - 1 in count mode 1, max = min in mode 0.
// The same sum is the divisor in the pixel conversions, so they test this first.
bool Slider2D::is_fixed() const {
  return max - min + count_mode <= 0;
}

int32_t Slider2D::last_position() const {
  if (is_fixed()) return min;
  // std::clamp needs ordered bounds, which std::max guarantees. A page larger than the range gives
  // min.
  return std::clamp(max - page + count_mode, min, std::max(min, max));
}

void Slider2D::mapped_rect(int& left, int& top, int& right, int& bottom) const {
  left = x1;
  top = y1;
  right = x2;
  bottom = y2;
  if (flags.scale_to_screen) {
    float fx = 1.0f, fy = 1.0f;
    Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, left, top, right, bottom);
  }
}

Slider2D::Axis Slider2D::axis() const {
  int left, top, right, bottom;
  float fx = 1.0f, fy = 1.0f;
  left = x1;
  top = y1;
  right = x2;
  bottom = y2;
  if (flags.scale_to_screen)
    Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, left, top, right, bottom);
  return vertical ? Axis{top, bottom, fy} : Axis{left, right, fx};
}

// A fixed bar is filled by its thumb. Otherwise, on pixels 100..299 with a 20 pixel thumb and
// values 0..100, position 50 starts at 100 + 50 * 180 / 100 = 190. The product is 64-bit so that
// large ranges don't overflow.
int Slider2D::thumb_start() const {
  const Axis a = axis();
  if (is_fixed()) return a.start;
  const int length = a.end - a.start + 1;
  const int t = Misc::round(double(thumb_size) * a.scale);
  const int64_t span = int64_t(length - t);
  const int64_t n = int64_t(max) - min + count_mode;
  const int v = int(a.start + (int64_t(position) - min) * span / n);
  return std::clamp(v, a.start, a.end);
}

int Slider2D::thumb_end() const {
  const Axis a = axis();
  if (is_fixed()) return a.end;
  const int length = a.end - a.start + 1;
  const int t = Misc::round(double(thumb_size) * a.scale);
  const int64_t span = int64_t(length - t);
  const int64_t n = int64_t(max) - min + count_mode;
  // The page lengthens the thumb. On pixels 100..299 with items 0..49 and page 10, position 40
  // covers 260 to 100 + 50 * 200 / 50 - 1 = 299, the end of the bar.
  const int v = int(a.start + t + (int64_t(position) + page - min) * span / n - 1);
  return std::clamp(v, a.start, a.end);
}

int32_t Slider2D::position_from_mouse(int c) const {
  const Axis a = axis();
  const int length = a.end - a.start + 1;
  const int t = Misc::round(double(thumb_size) * a.scale);
  const int64_t span = length - t;
  const int32_t last = last_position();
  if (span <= 0 || is_fixed()) return min;
  const int64_t n = int64_t(max) - min + count_mode;
  const int64_t along = int64_t(c - a.start) * n;
  // Rounds to the nearest position in integers. With span 180 and n 100, a point 91 pixels along
  // gives 9100 / 180 = 50.6, so 51; points before the start are clamped to min.
  const int64_t p = ((2 * along + span) / span) / 2;
  return int32_t(std::clamp<int64_t>(min + p, min, last));
}

int Slider2D::draw(uint8_t layer) {
  if (!created) return 0;
  if (!flags.shown) {
    // A hidden bar has to be drawn again before it takes input. A callback that answers 0 leaves
    // the flag unchanged.
    drawn = 0;
    return 0;
  }
  if (!draw_callback) return 0;
  if (!draw_callback(this, layer)) return 0;
  drawn = 1;
  return 1;
}

int Slider2D::set_position_and_draw(int32_t pos, uint8_t layer) {
  set_position(pos);
  return draw(layer);
}

// Call it after the position is final, because it records where the thumb starts for that
// position.
void Slider2D::start_drag(int c) {
  dragging = 1;
  grab = int16_t(c);
  grab_thumb_start = int16_t(thumb_start());
  previous_position = position;
}

int Slider2D::poll() {
  if (!created || !flags.shown || !flags.enabled || !drawn) return NOTHING;
  if (!dragging) {
    int left, top, right, bottom;
    mapped_rect(left, top, right, bottom);
    if (!mouse.clicked_in(left, top, right, bottom, 0)) return NOTHING;
    const int c = vertical ? mouse.press_y(0) : mouse.press_x(0);
    const int start = thumb_start(), end = thumb_end();
    // A press off the thumb centres the thumb on the press.
    if (c < start || c > end) position = position_from_mouse(c - (end - start) / 2);
    start_drag(c);
    return MOVED;
  }
  if (!mouse.left) dragging = 0;  // the release still takes this last step
  previous_position = position;
  const int m = vertical ? mouse.y : mouse.x;
  // Measured from the press, not from the previous step, so rounding doesn't build up. A thumb
  // starting at 190 and grabbed at 200 should start at 200 when the mouse reaches 210.
  position = position_from_mouse(m - grab + grab_thumb_start);
  return position != previous_position ? MOVED : UNCHANGED;
}
