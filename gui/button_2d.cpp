/*
 * Implements a button that is drawn from state images or by a callback, and turns mouse, joystick
 * and key input into answers. A create method sets the rectangle, and created_common resets the
 * shared state. draw picks the image and sets drawn, without which poll ignores the button. poll
 * takes the clickable area from hit_area and lets press_test look for a new press. In push mode
 * the press is remembered in down and press_source over several calls, and the answer comes on
 * release; otherwise it comes at once and down works as a toggle.
 */
#include "gui/button_2d.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/code_page.h"
#include "foundation/misc.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/gui_imports.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "media/sound_effects.h"
#include "media/sound_man.h"
#include "media/sound_pan.h"

GuiImports gui_imports;
// Shared by all buttons: a new push-mode press on one of them restarts the time that hold reports
// are measured from.
uint32_t Button2D::press_time = 0;

namespace {

// Copies a name that fits; a longer one leaves the destination as it was.
bool copy_if_fits(char* dst, const char* src, size_t max) {
  // max leaves out the terminator, so dst needs max + 1 bytes. Null also keeps the old text, which
  // lets callers pass null for "no change".
  if (!src || std::strlen(src) > max) return false;
  std::memcpy(dst, src, std::strlen(src) + 1);
  return true;
}

// Copies at most `max` characters.
void copy_cut(char* dst, const char* src, size_t max) {
  size_t n = std::strlen(src);
  if (n > max) n = max;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Key codes outside 32..255 pass unchanged. Since 'a' (97) becomes 'A' (65), press_test matches
// letters only when key1, key2 and hot_key are given in upper case.
int upper_key(int key) {
  return key >= 32 && key <= 255 ? int(cp_toupper(CpChar(key))) : key;
}

// Scales the colour's own alpha, so the two multiply: 200 at 0.5 gives 100. alpha has to lie in
// 0..1.
Colour with_alpha(Colour c, float alpha) {
  c.a = uint8_t(float(c.a) * alpha);
  return c;
}

}  // namespace

// Call it after x1..y2 are set, since it copies them to the hit area. It also undoes set_triangle,
// set_hit_rect and a changed double-click sound, so those settings belong after creation. Clearing
// drawn blocks input until the first draw.
void Button2D::created_common(uint8_t push, uint8_t down_state, uint8_t scale_to_screen, uint8_t enabled,
                              uint8_t shown) {
  hit_x1 = x1;
  hit_y1 = y1;
  hit_x2 = x2;
  hit_y2 = y2;
  push_mode = push;
  down = down_state;
  flags.scale_to_screen = scale_to_screen;
  flags.enabled = enabled;
  flags.shown = shown;
  drawn = 0;
  hit_kind = HIT_RECT;
  help_mode = HELP_TOPIC;
  std::snprintf(double_click_sound, sizeof double_click_sound, "%s", DOUBLE_CLICK_SOUND);
  created = 1;
}

// The first name that is not null fixes the size for all four states. A missing table, name or
// entry answers 0 before any field changes.
int Button2D::create(int16_t x, int16_t y, const BmpRes* res, const char* up, const char* down_name,
                     const char* hover, const char* disabled, uint8_t push, uint8_t down_state,
                     uint8_t scale_to_screen, uint8_t enabled, uint8_t shown, uint8_t sound_flag) {
  if (!res) return 0;
  const char* names[4] = {up, down_name, hover, disabled};
  const char* first = nullptr;
  for (const char* n : names)
    if (n) {
      first = n;
      break;
    }
  if (!first) return 0;
  const BmpEntry* e = res->find(first);
  if (!e) return 0;
  x1 = x;
  y1 = y;
  // Edges are inclusive: x 20 and width 100 give x2 = 119.
  x2 = int16_t(x + e->width - 1);
  y2 = int16_t(y + e->height - 1);
  table = res;
  for (int i = 0; i < 4; ++i) copy_if_fits(images[i].name, names[i], NAME_LENGTH);
  sound = sound_flag;
  created_common(push, down_state, scale_to_screen, enabled, shown);
  // The down image's name doubles as the default help topic until set_help_topic replaces it.
  copy_if_fits(help_topic, down_name, NAME_LENGTH);
  return 1;
}

int Button2D::create_custom(int16_t left, int16_t top, int16_t right, int16_t bottom,
                            ButtonDrawCallback callback, uint8_t push, uint8_t down_state,
                            uint8_t scale_to_screen, uint8_t enabled, uint8_t shown, uint8_t sound_flag) {
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  draw_callback = callback;
  sound = sound_flag;
  created_common(push, down_state, scale_to_screen, enabled, shown);
  return 1;
}

// Sets neither a table nor a callback. While both are null, draw returns before marking the button
// drawn, so poll answers NOTHING unless drawn is set from elsewhere.
int Button2D::create_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t push,
                          uint8_t down_state, uint8_t scale_to_screen, uint8_t enabled, uint8_t shown) {
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  created_common(push, down_state, scale_to_screen, enabled, shown);
  return 1;
}

// Frees nothing: the table and font are borrowed. Image names, caption and help texts stay behind,
// so a later create that passes null for a state still finds the old name.
int Button2D::release() {
  table = nullptr;
  font = nullptr;
  draw_callback = nullptr;
  created = 0;
  return 1;
}

void Button2D::set_image(int index, const char* name, Colour colour, int16_t code1, int16_t code2,
                         int16_t code3) {
  if (!created || index < 0 || index > 3) return;
  ButtonImage& image = images[index];
  // A null or overlong name keeps the old one, yet the colour and codes below are still replaced.
  copy_if_fits(image.name, name, NAME_LENGTH);
  image.colour = colour;
  image.code1 = code1;
  image.code2 = code2;
  image.code3 = code3;
}

void Button2D::set_image_name(const char* name) {
  if (created) copy_if_fits(images[UP].name, name, NAME_LENGTH);
}

void Button2D::set_help_topic(const char* code) {
  if (!created) return;
  copy_if_fits(help_topic, code, NAME_LENGTH);
  help_mode = HELP_TOPIC;
}

void Button2D::set_help_text(const char* title, const char* text) {
  if (!created) return;
  if (title) copy_cut(help_title, title, HELP_TITLE_MAX);
  if (text) copy_cut(help_text, text, HELP_TEXT_MAX);
  help_mode = HELP_TEXT;
}

void Button2D::set_caption(const char* text, Font2D* caption_font, uint32_t colour, int16_t code1,
                           int16_t code2, int16_t code3, int16_t offset_x, int16_t offset_y) {
  if (!created) return;
  // An overlong text keeps the previous caption while the font, colours and offsets still change.
  // An empty text turns the caption off, as draw tests its first character.
  copy_if_fits(caption, text, CAPTION_MAX);
  font = caption_font;
  caption_colour = colour;
  caption_code1 = code1;
  caption_code2 = code2;
  caption_code3 = code3;
  down_offset_x = offset_x;
  down_offset_y = offset_y;
}

void Button2D::set_triangle(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t cx, int16_t cy,
                            uint8_t relative) {
  const int16_t ox = relative ? x1 : 0, oy = relative ? y1 : 0;
  const int16_t corners[6] = {ax, ay, bx, by, cx, cy};
  // Even indexes are x and odd ones y. With relative set and the button at (100, 50), a corner
  // (10, 5) is stored as (110, 55).
  for (int i = 0; i < 6; ++i) triangle[i] = int16_t(corners[i] + (i % 2 ? oy : ox));
  hit_kind = HIT_TRIANGLE;
}

// Changes only where input is taken; the image keeps its place. A later layout call resets this
// area to the button's rectangle.
void Button2D::set_hit_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t relative) {
  const int16_t ox = relative ? x1 : 0, oy = relative ? y1 : 0;
  hit_x1 = int16_t(left + ox);
  hit_y1 = int16_t(top + oy);
  hit_x2 = int16_t(right + ox);
  hit_y2 = int16_t(bottom + oy);
  hit_kind = HIT_RECT;
}

// Moves the button and its hit area together. For a rectangle, right or bottom of -1 means "keep
// the size"; a triangle button has no such special value and treats -1 as a plain number.
void Button2D::move(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t relative) {
  const int old_x1 = x1, old_y1 = y1;
  if (hit_kind == HIT_TRIANGLE) {
    if (relative) {
      x1 = int16_t(x1 + left);
      y1 = int16_t(y1 + top);
      x2 = int16_t(x2 + right);
      y2 = int16_t(y2 + bottom);
    } else {
      x1 = left;
      y1 = top;
      x2 = right;
      y2 = bottom;
    }
    // The corners follow the top-left corner only: if x1 goes from 100 to 120, each corner's x
    // grows by 20, whatever happens to x2.
    for (int i = 0; i < 6; ++i) triangle[i] = int16_t(triangle[i] + (i % 2 ? y1 - old_y1 : x1 - old_x1));
    return;
  }
  // Taken before place runs, because place overwrites the edges they come from.
  const int width = x2 - x1 + 1, height = y2 - y1 + 1;
  auto place = [&](int16_t& a1, int16_t& a2, int16_t& h1, int16_t& h2, int16_t first, int16_t second,
                   int size) {
    if (relative) {
      a1 = int16_t(a1 + first);
      h1 = int16_t(h1 + first);
    } else {
      a1 = h1 = first;
    }
    if (second == -1) {
      // For x 10..59 the size is 50; a relative move by 5 gives 15..64. The far edge of the hit
      // area is set to the button's own edge here, even if it differed before.
      a2 = h2 = int16_t(a1 + size - 1);
    } else if (relative) {
      a2 = int16_t(a2 + second);
      h2 = int16_t(h2 + second);
    } else {
      a2 = h2 = second;
    }
  };
  place(x1, x2, hit_x1, hit_x2, left, right, width);
  place(y1, y2, hit_y1, hit_y2, top, bottom, height);
}

void Button2D::show() {
  flags.show();
  // The button has to be drawn again before poll accepts input, so it cannot react in a place
  // where it is not yet visible.
  drawn = 0;
}

void Button2D::hide() {
  flags.hide();
  drawn = 0;
}

// Discards a hit area set by set_hit_rect. The triangle is left alone; only move shifts it.
void Button2D::layout() {
  hit_x1 = x1;
  hit_y1 = y1;
  hit_x2 = x2;
  hit_y2 = y2;
}

// Answers in the coordinates the mouse is compared with, scaled to the screen when the flag asks
// for it. The stored area stays unscaled, and the factors fx and fy are not needed here.
Button2D::HitArea Button2D::hit_area() const {
  HitArea a{};
  a.triangle = hit_kind == HIT_TRIANGLE;
  float fx = 1.0f, fy = 1.0f;
  if (a.triangle) {
    for (int i = 0; i < 3; ++i) {
      a.tx[i] = triangle[2 * i];
      a.ty[i] = triangle[2 * i + 1];
    }
    if (flags.scale_to_screen)
      Renderer2D::scale_triangle_to_screen(triangle[0], triangle[1], triangle[2], triangle[3], triangle[4],
                                           triangle[5], fx, fy, a.tx[0], a.ty[0], a.tx[1], a.ty[1], a.tx[2],
                                           a.ty[2]);
    return a;
  }
  a.x1 = hit_x1;
  a.y1 = hit_y1;
  a.x2 = hit_x2;
  a.y2 = hit_y2;
  if (flags.scale_to_screen)
    Renderer2D::scale_rect_to_screen(hit_x1, hit_y1, hit_x2, hit_y2, fx, fy, a.x1, a.y1, a.x2, a.y2);
  return a;
}

void Button2D::play_click() const {
  if (sound) sound_man.play_interface_sound(CLICK_SOUND);
}

// Only looks for a press and changes nothing in the button. The order decides when several inputs
// coincide: left, right, joystick, key. A negative joystick_binding turns the joystick off, and a
// key argument of 0 matches nothing because event_key 0 is skipped.
int Button2D::press_test(const HitArea& a, int key1, int key2, int8_t joystick_binding,
                         uint8_t right_allowed) const {
  auto pressed_in = [&](int button) {
    return a.triangle
               ? mouse.click_count_in_triangle(a.tx[0], a.ty[0], a.tx[1], a.ty[1], a.tx[2], a.ty[2], button)
               : mouse.click_count_in(a.x1, a.y1, a.x2, a.y2, button);
  };
  if (pressed_in(0)) return LEFT_CLICK;
  if (right_allowed && pressed_in(1)) return RIGHT_CLICK;
  if (joystick_binding >= 0 && mouse.joystick_state[0].is_bound_active(joystick_binding)) return JOYSTICK;
  if (mouse.event_key != 0) {
    const int k = upper_key(mouse.event_key);
    if (k == key1 || k == key2 || k == hot_key) return HOT_KEY;
  }
  return NOTHING;
}

// Expects a call on every pass while a push-mode press lasts, with the same joystick_binding, as
// the release is found by comparing the current input with press_source.
int Button2D::poll(int key1, int key2, int8_t joystick_binding, uint8_t right_allowed, uint8_t set_only,
                   uint8_t hold_report) {
  if (!created || !flags.shown || !flags.enabled || !drawn) return NOTHING;
  const HitArea a = hit_area();
  if (help_mode == HELP_TOPIC) {
    if (a.triangle)
      gui_imports.set_hover_text(a.tx[0], a.ty[0], a.tx[1], a.ty[1], help_topic, a.tx[2], a.ty[2]);
    else
      gui_imports.set_hover_text(a.x1, a.y1, a.x2, a.y2, help_topic, -1, -1);
  } else if (help_mode == HELP_TEXT) {
    if (a.triangle)
      gui_imports.set_hover_text_2(a.tx[0], a.ty[0], a.tx[1], a.ty[1], help_title, help_text, a.tx[2],
                                   a.ty[2]);
    else
      gui_imports.set_hover_text_2(a.x1, a.y1, a.x2, a.y2, help_title, help_text, -1, -1);
  }

  if (!push_mode) {
    const int answer = press_test(a, key1, key2, joystick_binding, right_allowed);
    if (answer != NOTHING) {
      play_click();
      // set_only keeps a pressed button down on further clicks, as a choice within a group needs;
      // otherwise each press flips it.
      down = set_only ? 1 : uint8_t(!down);
    }
    return answer;
  }

  if (!down) {
    const int answer = press_test(a, key1, key2, joystick_binding, right_allowed);
    if (answer != NOTHING) {
      // One field holds either a PRESS_ value or the raw key code, so those values must differ
      // from every key code in use. The code is kept without upper-casing because it is compared
      // with held_key later.
      press_source = answer == LEFT_CLICK    ? PRESS_LEFT
                     : answer == RIGHT_CLICK ? PRESS_RIGHT
                     : answer == JOYSTICK    ? PRESS_JOYSTICK
                                             : mouse.event_key;
      down = 1;
      play_click();
      press_time = mouse.now_ms();
    }
    return NOTHING;  // the press itself is never reported in push mode
  }

  auto mouse_inside = [&] {
    return a.triangle
               ? point_in_triangle(a.tx[0], a.ty[0], a.tx[1], a.ty[1], a.tx[2], a.ty[2], mouse.x, mouse.y)
               : mouse.is_mouse_in(a.x1, a.y1, a.x2, a.y2);
  };
  auto released_inside = [&](int button) {
    return a.triangle
               ? mouse.released_in_triangle(a.tx[0], a.ty[0], a.tx[1], a.ty[1], a.tx[2], a.ty[2], button)
               : mouse.released_in(a.x1, a.y1, a.x2, a.y2, button);
  };
  int result = NOTHING;
  bool held_in_place = false;
  switch (press_source) {
    case PRESS_LEFT:
    case PRESS_RIGHT: {
      const int button = press_source == PRESS_LEFT ? 0 : 1;
      const int sign_answer = press_source == PRESS_LEFT ? LEFT_CLICK : RIGHT_CLICK;
      const int32_t still_down = press_source == PRESS_LEFT ? mouse.left : mouse.right;
      if (released_inside(button))
        result = sign_answer;
      else if (mouse.released(button) || !still_down)
        result = -sign_answer;  // cancelled
      else if (mouse_inside())
        held_in_place = true;
      break;
    }
    case PRESS_JOYSTICK:
      if (!mouse.joystick_state[0].is_bound_active(joystick_binding)) result = JOYSTICK;
      break;
    default:
      if (mouse.held_key != press_source) result = HOT_KEY;
      break;
  }
  // Still held, inside the area or not: the button stays down. Only a press held in place is
  // reported, and only with hold report, once it has lasted long enough.
  if (result == NOTHING) {
    // down stays set, so HELD is repeated on each call while the press lasts, and the release
    // inside still gives its normal answer afterwards.
    if (held_in_place && hold_report && mouse.now_ms() - press_time >= HOLD_REPORT_MS) return HELD;
    return NOTHING;
  }
  down = 0;
  press_source = PRESS_LEFT;
  // A cancelled left press arrives as -LEFT_CLICK: down has been cleared, but the caller sees
  // NOTHING.
  return result > 0 ? result : NOTHING;
}

int Button2D::poll_double_click(uint8_t right_allowed) {
  if (!created || !flags.shown || !flags.enabled || !drawn) return NOTHING;
  const HitArea a = hit_area();
  auto double_in = [&](int button) {
    return a.triangle ? mouse.double_clicked_in_triangle(a.tx[0], a.ty[0], a.tx[1], a.ty[1], a.tx[2], a.ty[2],
                                                         button)
                      : mouse.double_clicked_in(a.x1, a.y1, a.x2, a.y2, button);
  };
  int answer = NOTHING;
  if (double_in(0))
    answer = LEFT_CLICK;
  else if (right_allowed && double_in(1))
    answer = RIGHT_CLICK;
  if (answer != NOTHING) {
    // press_source is not set here. After a finished press it is PRESS_LEFT, so the next push-mode
    // poll treats this as a left press and waits for that button to come up.
    down = 1;
    if (double_click_sound[0]) se.play_now(double_click_sound, sound_pan.volume, sound_pan.pan);
  }
  return answer;
}

int Button2D::draw(int32_t layer, uint8_t mode) {
  if (!created) return 0;
  if (!flags.shown) {
    drawn = 0;
    return 0;
  }
  if (draw_callback) {
    // A callback that draws nothing leaves the button without input, as if it had not been drawn.
    drawn = draw_callback(this, layer, mode) ? 1 : 0;
    return drawn;
  }
  // Apart from 7, which draws everything, bit 1 skips the button; bit 0 draws the image and bit 2
  // the caption. So 5 draws both, 4 only the caption and 6 nothing. Skipping leaves drawn as it
  // was, unlike hiding.
  if (mode != 7 && (mode & 2)) return 0;
  int rx1 = x1, ry1 = y1, rx2 = x2, ry2 = y2;
  float fx = 1.0f, fy = 1.0f;
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, rx1, ry1, rx2, ry2);
  // Disabled wins over down, and down over hover. For a rectangle, hover is tested on the drawn
  // area, not on one given to set_hit_rect.
  int state = UP;
  if (!flags.enabled) {
    state = DISABLED;
  } else if (down) {
    state = DOWN;
  } else if (hit_kind == HIT_RECT) {
    if (mouse.is_mouse_in(rx1, ry1, rx2, ry2)) state = HOVER;
  } else {
    const HitArea a = hit_area();
    if (point_in_triangle(a.tx[0], a.ty[0], a.tx[1], a.ty[1], a.tx[2], a.ty[2], mouse.x, mouse.y))
      state = HOVER;
  }
  const ButtonImage& image = images[state];
  // A state without an image name draws nothing, not even the caption, and does not fall back to
  // the UP image.
  if (!image.name[0] || !table) return 0;
  if (mode & 1)
    screen_2d.draw_bitmap(int16_t(rx1), int16_t(ry1), layer, image.name, table,
                          with_alpha(image.colour, alpha), Renderer2D::BLEND_NORMAL, image.code1, image.code2,
                          image.code3, -1, -1, -1, -1, 0, int16_t(rx2), int16_t(ry2));
  drawn = 1;
  if (caption[0] && font && (mode & 4)) draw_caption(layer, rx1, ry1, rx2, ry2, fx, fy);
  return 1;
}

void Button2D::draw_caption(int32_t layer, int left, int top, int right, int bottom, float fx,
                            float fy) const {
  int dx = 0, dy = 0;
  if (down) {
    // Offsets are scaled like the button: 2 at a factor of 1.5 moves the text by 3. They shift
    // only the left and top edges of the text box; right and bottom stay.
    dx = Misc::round(double(down_offset_x) * fx);
    dy = Misc::round(double(down_offset_y) * fy);
  }
  Colour colour(caption_colour);
  font->draw_wrapped_aligned(left + dx, top + dy, right, bottom, layer, caption, with_alpha(colour, alpha), 2,
                             0, caption_code1, caption_code2, caption_code3, fx, fy, Font2D::ALIGN_CENTRE);
}
