// The questions the screens ask the input object: areas, clicks, releases, held buttons and keys.
#include "media/mouse_key.h"

namespace {

// The limit is inclusive: a press released after 200 ms still counts as quick, one released after
// 201 ms does not.
constexpr uint32_t QUICK_CLICK_MS = 200;

// A sel of 0 asks for the left button, 1 for the right and 2 for either. Other values allow
// neither button, so the queries that take sel then answer 0.
bool left_allowed(int sel) {
  return sel == 0 || sel == 2;
}
bool right_allowed(int sel) {
  return sel == 1 || sel == 2;
}

// All four edges belong to the rectangle, so 0 to 9 is ten pixels wide. The corners must be in
// order: with x1 greater than x2 no point matches.
bool in_rect(int px, int py, int x1, int y1, int x2, int y2) {
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

}  // namespace

// Tests on which side of each edge the point lies; points on an edge count as inside. The corners
// must run clockwise on a screen with y pointing down. For (0,0), (10,0), (0,10) and the point
// (2,2) the products are 20, 60 and 20, so it is inside; listing the corners the other way round
// turns them negative and gives 0. The products are taken in 64 bits so that they do not overflow.
int point_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int px, int py) {
  int64_t c1 = static_cast<int64_t>(x1 - px) * (y2 - y1) - static_cast<int64_t>(y1 - py) * (x2 - x1);
  int64_t c2 = static_cast<int64_t>(x2 - px) * (y3 - y2) - static_cast<int64_t>(y2 - py) * (x3 - x2);
  int64_t c3 = static_cast<int64_t>(x3 - px) * (y1 - y3) - static_cast<int64_t>(y3 - py) * (x1 - x3);
  return c1 >= 0 && c2 >= 0 && c3 >= 0 ? 1 : 0;
}

int MouseKey::is_mouse_in(int x1, int y1, int x2, int y2) const {
  return in_rect(x, y, x1, y1, x2, y2) ? 1 : 0;
}

int MouseKey::is_mouse_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3) const {
  return point_in_triangle(x1, y1, x2, y2, x3, y3, x, y);
}

// Looks at the present position and button state, not at the current event. With both buttons down
// and sel 2 the left one wins.
int MouseKey::is_button_down_in(int x1, int y1, int x2, int y2, int sel) const {
  if (!is_mouse_in(x1, y1, x2, y2)) return 0;
  if (left_allowed(sel) && left) return 1;
  if (right_allowed(sel) && right) return 2;
  return 0;
}

namespace {

// Selects what press_test returns on a match: 1 for left or 2 for right, a plain 1 for either
// button, or the click count.
enum class Answer { button, one, count };

bool allowed(int sel, int b) {
  return b == 0 ? left_allowed(sel) : right_allowed(sel);
}

// A press test: the current event is the press of an allowed button and the rule holds for its
// click record. Left is tried first.
template <class Rule>
int press_test(const MouseKey& m, int sel, Answer answer, Rule rule) {
  if (!m.has_mouse_event_flag) return 0;
  for (int b = 0; b < 2; b++) {
    // Adding b works because INPUT_RIGHT_DOWN directly follows INPUT_LEFT_DOWN in the enum; the
    // order of click[] must match it.
    if (!allowed(sel, b) || m.event_kind != INPUT_LEFT_DOWN + b) continue;
    const ButtonClick& c = m.click[b];
    if (!rule(c)) continue;
    if (answer == Answer::count) return c.click_count;
    return answer == Answer::one ? 1 : b + 1;
  }
  return 0;
}

// A release test: the current event is the release of an allowed button and the rule holds.
template <class Rule>
int release_test(const MouseKey& m, int sel, Rule rule) {
  if (!m.has_mouse_event_flag) return 0;
  for (int b = 0; b < 2; b++) {
    // The same holds for releases: INPUT_LEFT_UP is 4 and INPUT_RIGHT_UP is 5.
    if (!allowed(sel, b) || m.event_kind != INPUT_LEFT_UP + b) continue;
    if (rule(m.click[b])) return b + 1;
  }
  return 0;
}

// The unsigned cast makes a release stamped before its press fail: a difference of -1 becomes
// 4294967295, far above the limit.
bool quick(const ButtonClick& c) {
  return c.click_count == 1 && static_cast<uint32_t>(c.release_time - c.press_time) <= QUICK_CLICK_MS;
}

}  // namespace

// Tests where the press happened, not where the mouse is now. The second press of a double click
// has count 2 and does not answer here.
int MouseKey::clicked_in(int x1, int y1, int x2, int y2, int sel) const {
  return press_test(*this, sel, Answer::button, [&](const ButtonClick& c) {
    return c.click_count == 1 && in_rect(c.press_x, c.press_y, x1, y1, x2, y2);
  });
}

int MouseKey::clicked_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const {
  return press_test(*this, sel, Answer::button, [&](const ButtonClick& c) {
    return c.click_count == 1 && point_in_triangle(x1, y1, x2, y2, x3, y3, c.press_x, c.press_y);
  });
}

// The count must be exactly 2, so a third press in a row gives 0.
int MouseKey::double_clicked_in(int x1, int y1, int x2, int y2, int sel) const {
  return press_test(*this, sel, Answer::one, [&](const ButtonClick& c) {
    return c.click_count == 2 && in_rect(c.press_x, c.press_y, x1, y1, x2, y2);
  });
}

int MouseKey::double_clicked_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const {
  return press_test(*this, sel, Answer::one, [&](const ButtonClick& c) {
    return c.click_count == 2 && point_in_triangle(x1, y1, x2, y2, x3, y3, c.press_x, c.press_y);
  });
}

int MouseKey::click_count_in(int x1, int y1, int x2, int y2, int sel) const {
  return press_test(*this, sel, Answer::count, [&](const ButtonClick& c) {
    return c.click_count > 0 && in_rect(c.press_x, c.press_y, x1, y1, x2, y2);
  });
}

int MouseKey::click_count_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const {
  return press_test(*this, sel, Answer::count, [&](const ButtonClick& c) {
    return c.click_count > 0 && point_in_triangle(x1, y1, x2, y2, x3, y3, c.press_x, c.press_y);
  });
}

int MouseKey::click_count(int sel) const {
  return press_test(*this, sel, Answer::count, [](const ButtonClick& c) { return c.click_count > 0; });
}

// Only the release point is tested, so a drag that began outside the area still answers.
int MouseKey::released_in(int x1, int y1, int x2, int y2, int sel) const {
  return release_test(
      *this, sel, [&](const ButtonClick& c) { return in_rect(c.release_x, c.release_y, x1, y1, x2, y2); });
}

int MouseKey::released_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const {
  return release_test(*this, sel, [&](const ButtonClick& c) {
    return point_in_triangle(x1, y1, x2, y2, x3, y3, c.release_x, c.release_y) != 0;
  });
}

int MouseKey::released(int sel) const {
  return release_test(*this, sel, [](const ButtonClick&) { return true; });
}

int MouseKey::quick_clicked_in(int x1, int y1, int x2, int y2, int sel) const {
  return release_test(*this, sel, [&](const ButtonClick& c) {
    return quick(c) && in_rect(c.release_x, c.release_y, x1, y1, x2, y2);
  });
}

int MouseKey::quick_clicked_in_triangle(int x1, int y1, int x2, int y2, int x3, int y3, int sel) const {
  return release_test(*this, sel, [&](const ButtonClick& c) {
    return quick(c) && point_in_triangle(x1, y1, x2, y2, x3, y3, c.release_x, c.release_y) != 0;
  });
}

int MouseKey::quick_clicked(int sel) const {
  return release_test(*this, sel, quick);
}

int MouseKey::is_button_held(int sel) const {
  if (left_allowed(sel) && button_held[0]) return 1;
  if (right_allowed(sel) && button_held[1]) return 2;
  return 0;
}

// The press point and the present position must both be inside, but leaving and returning in
// between does not restart the time. The unsigned subtraction survives a wrap of the clock:
// pressed at 4294967290 and asked at 4 gives 10 ms.
int MouseKey::held_in_for(int x1, int y1, int x2, int y2, int sel, unsigned ms) const {
  uint32_t now = now_ms();
  for (int b = 0; b < 2; b++) {
    if (!(b == 0 ? left_allowed(sel) : right_allowed(sel))) continue;
    const ButtonClick& c = click[b];
    if (button_held[b] && c.click_count >= 1 && in_rect(c.press_x, c.press_y, x1, y1, x2, y2) &&
        is_mouse_in(x1, y1, x2, y2) && now - static_cast<uint32_t>(c.press_time) >= ms)
      return b + 1;
  }
  return 0;
}

// Answers how many times the held key should have fired so far. With a delay of 500 and an
// interval of 100, 499 ms gives 1, 500 ms gives 2 and 750 ms gives 250 / 100 + 2 = 4. The interval
// must not be zero, as it divides.
int MouseKey::key_repeat_count() const {
  if (held_scan == 0) return 0;
  uint32_t e = now_ms() - static_cast<uint32_t>(held_time);
  uint32_t delay = static_cast<uint32_t>(repeat_delay);
  if (e < delay) return 1;
  return static_cast<int>((e - delay) / static_cast<uint32_t>(repeat_interval) + 2);
}

// Makes the press and release queries answer 0 until a new mouse event sets the flag; held buttons
// are left as they are.
void MouseKey::clear_click() {
  has_mouse_event_flag = 0;
  click[0].click_count = 0;
  click[1].click_count = 0;
}
