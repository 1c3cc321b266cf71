/*
 * Collects mouse, keyboard and controller input and hands it out as a queue of events. poll reads
 * the buffered device items, updates the live state and puts events into a ring; next_event takes
 * them out later and fills the event_ fields. Each event carries a copy of the state at the time
 * it was queued, so late reading does not falsify it. Mouse coordinates are relative to a movable
 * origin and confined to an area. init has to run before poll does anything, and unacquire
 * suspends polling until reacquire.
 */
#include "media/mouse_key.h"

#include <cstdlib>
#include <cstring>

#include "foundation/error_reporter.h"
#include "media/mouse_cursor.h"
#include "platform/input/input_backend.h"

MouseKey mouse;

namespace {
constexpr uint32_t DOUBLE_CLICK_MS = 300;
constexpr int DOUBLE_CLICK_DISTANCE = 5;
// The second pass picks up items that arrived during the first, and the limit keeps constant input
// from holding the caller in poll.
constexpr int POLL_PASSES = 2;

int32_t clamp_range(int32_t v, int32_t lo, int32_t hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}
}  // namespace

MouseKey::MouseKey() = default;

MouseKey::~MouseKey() {
  deinit();
}

// Starts the backend, then sets up the mouse, the keyboard and the controllers; failures of the
// first three are fatal. init_keyboard needs the running backend for the lock keys and the layout
// name. initialised is set last because poll refuses to work without it.
void MouseKey::init(void* main_window, input::InputBackend* given, const DisplayMode& mode) {
  window = main_window;
  screen = mode;
  if (given) {
    direct_input = given;
    owns_direct_input = 0;
  } else {
    // release() gives up the smart pointer's ownership, so the flag below tells deinit to delete
    // the backend. A backend passed in stays the caller's.
    direct_input = input::make_sdl_input_backend().release();
    owns_direct_input = 1;
  }
  if (!direct_input->start()) error_reporter.fatal("Failed creating DirectInput");

  direct_input->cursor_position(x, y);
  wheel = (screen.wheel_min + screen.wheel_max) / 2;

  if (!direct_input->create_mouse()) error_reporter.fatal("Failed creating mouse interface from DirectInput");
  if (!direct_input->setup_mouse(window, input::MOUSE_BUFFER_SIZE))
    error_reporter.fatal("Failed initializing mouse interface");
  direct_input->acquire_mouse();

  if (!direct_input->create_keyboard())
    error_reporter.fatal("Failed creating keyboard interface from DirectInput");
  if (!direct_input->setup_keyboard(window, input::KEYBOARD_BUFFER_SIZE))
    error_reporter.fatal("Failed initializing keyboard interface");
  direct_input->acquire_keyboard();

  init_keyboard();

  int count = direct_input->controller_count();
  for (int i = 0; i < count; i++) {
    if (!on_game_controller(i)) break;
  }
  for (int i = 0; i < JOYSTICK_COUNT; i++) {
    // Clearing the state also clears its link, so the link is set afterwards and then copied with
    // the rest into the previous state.
    std::memset(&joystick_state[i], 0, sizeof(JoystickState));
    joystick[i].index = i;
    joystick_state[i].link = &joystick[i];
    prev_joystick_state[i] = joystick_state[i];
  }

  reset_mouse_area();
  origin_x = origin_y = 0;
  write_index = read_index = 0;
  deactivated = 0;
  initialised = 1;
}

// Clears initialised first so that poll does nothing from here on, then lets go of the controllers
// while the backend is still running. After an earlier deinit the null backend ends the call
// before any device is touched.
void MouseKey::deinit() {
  initialised = 0;
  for (Joystick& j : joystick) j.release();
  if (!direct_input) return;
  direct_input->unacquire_mouse();
  direct_input->unacquire_keyboard();
  direct_input->release_devices();
  direct_input->stop();
  if (owns_direct_input) delete direct_input;
  direct_input = nullptr;
  owns_direct_input = 0;
}

// Gives up the devices, for instance while the window is inactive. The flag makes a repeated call
// harmless to the pairing with reacquire and also stops poll, which would otherwise acquire them
// again.
void MouseKey::unacquire() {
  if (deactivated || !direct_input) return;
  deactivated = 1;
  for (Joystick& j : joystick) {
    if (j.device) j.device->unacquire();
  }
  direct_input->unacquire_mouse();
  direct_input->unacquire_keyboard();
}

void MouseKey::reacquire() {
  if (!deactivated || !direct_input) return;
  deactivated = 0;
  direct_input->acquire_mouse();
  direct_input->acquire_keyboard();
  for (Joystick& j : joystick) {
    if (j.device) j.device->acquire();
  }
  // Lock keys may have been switched while the devices were away; the next poll reads them again
  // once it has acquired the keyboard.
  refresh_lock_keys = 1;
}

uint32_t MouseKey::now_ms() const {
  return direct_input ? direct_input->now_ms() : 0;
}

// In mode 1 the area is a diamond, and each side moves in by one pixel per row away from the
// middle. In an area of 0..100 both ways, y = 20 lies 30 from the middle, so x is held to 30..70.
void MouseKey::clamp_x() {
  if (area_mode == 1) {
    int32_t h = std::abs(y - (area_top + area_bottom) / 2);
    x = clamp_range(x, area_left + h, area_right - h);
  } else {
    x = clamp_range(x, area_left, area_right);
  }
}

// The same rule with the axes exchanged, using the current x. mouse_item clamps just the axis that
// moved, so the other coordinate stays put.
void MouseKey::clamp_y() {
  if (area_mode == 1) {
    int32_t h = std::abs(x - (area_left + area_right) / 2);
    y = clamp_range(y, area_top + h, area_bottom - h);
  } else {
    y = clamp_range(y, area_top, area_bottom);
  }
}

// x and y are relative to the origin while the cursor wants screen coordinates, so the origin is
// added back.
void MouseKey::move_cursor() {
  mouse_cursor.move(x + origin_x, y + origin_y);
}

// Applies one mouse item. dx, dy and dz hold the latest step, while the sums grow until
// clear_accumulated_motion. `moved` is set but never cleared here, so poll can move the cursor
// once for a whole batch.
void MouseKey::mouse_item(uint32_t ofs, uint32_t data, uint32_t time, bool& moved) {
  int32_t value = static_cast<int32_t>(data);
  int t = static_cast<int>(time);
  switch (ofs) {
    case input::MOUSE_OFS_X:
      dx = value;
      sum_dx += value;
      x += value;
      clamp_x();
      moved = true;
      break;
    case input::MOUSE_OFS_Y:
      dy = value;
      sum_dy += value;
      y += value;
      clamp_y();
      moved = true;
      break;
    case input::MOUSE_OFS_Z:
      dz = value;
      sum_dz += value;
      // The wheel position is limited, but dz and sum_dz above keep the full step.
      wheel = clamp_range(wheel + value, wheel_min, wheel_max);
      moved = true;
      break;
    case input::MOUSE_OFS_BUTTON0:
      if (data & 0x80) {
        left = 1;
        queue_event(INPUT_LEFT_DOWN, t, 0, 0, 0);
      } else {
        left = 0;
        queue_event(INPUT_LEFT_UP, t, 0, 0, 0);
        // Releasing the left button frees a confined mouse.
        reset_mouse_area();
      }
      break;
    case input::MOUSE_OFS_BUTTON1:
      // The three button fields use the separate values 1, 2 and 4 when pressed, so they can be
      // combined without clashing.
      if (data & 0x80) {
        right = 2;
        queue_event(INPUT_RIGHT_DOWN, t, 0, 0, 0);
      } else {
        right = 0;
        queue_event(INPUT_RIGHT_UP, t, 0, 0, 0);
      }
      break;
    case input::MOUSE_OFS_BUTTON2:
      // The middle button changes its state without queueing an event, though poll still counts it
      // as handled.
      middle = (data & 0x80) ? 4 : 0;
      break;
    default:
      break;
  }
}

// Answers 1 when a mouse button item or a queued key was handled, and 0 for mere movement or
// modifier changes. Joysticks are polled in next_event instead.
int MouseKey::poll() {
  if (!initialised || deactivated) return 0;
  // Acquiring is repeated on each poll, so a device lost in between can come back. If one fails,
  // it delivers no items and the other carries on.
  bool mouse_ok = direct_input->acquire_mouse() != input::AcquireResult::failed;
  bool keyboard_ok = direct_input->acquire_keyboard() != input::AcquireResult::failed;
  if (refresh_lock_keys) {
    read_lock_keys();
    refresh_lock_keys = 0;
    // The previous state is brought level too, so the refresh does not look like a change of
    // modifiers.
    prev_shift_state = shift_state;
  }

  int handled = 0;
  bool moved = false;
  input::InputItem mouse_items[input::MOUSE_BUFFER_SIZE];
  input::InputItem key_items[input::KEYBOARD_BUFFER_SIZE];
  for (int pass = 0; pass < POLL_PASSES; pass++) {
    int nm = mouse_ok ? direct_input->read_mouse(mouse_items, input::MOUSE_BUFFER_SIZE) : 0;
    int nk = keyboard_ok ? direct_input->read_keyboard(key_items, input::KEYBOARD_BUFFER_SIZE) : 0;
    // A negative count is treated as no items.
    if (nm < 0) nm = 0;
    if (nk < 0) nk = 0;
    if (nm == 0 && nk == 0) break;

    int i = 0, j = 0;
    // Merges both buffers by sequence number. The order matters because events copy shift_state
    // when queued: a Shift pressed before a click has to be applied before it.
    while (i < nm || j < nk) {
      bool take_mouse;
      if (i < nm && j < nk) {
        // The signed difference survives a wrap of the counter: mouse 0xFFFFFFFF against key 1
        // gives -2, so the mouse item goes first. On a tie the mouse wins as well.
        take_mouse = static_cast<int32_t>(mouse_items[i].sequence - key_items[j].sequence) <= 0;
      } else {
        take_mouse = i < nm;
      }
      if (take_mouse) {
        const input::InputItem& item = mouse_items[i++];
        if (item.ofs >= input::MOUSE_OFS_BUTTON0 && item.ofs <= input::MOUSE_OFS_BUTTON2) handled = 1;
        mouse_item(item.ofs, item.data, item.time, moved);
      } else {
        const input::InputItem& item = key_items[j++];
        if (key_message(static_cast<int>(item.ofs), static_cast<int>(item.data), static_cast<int>(item.time)))
          handled = 1;
      }
    }
  }
  if (moved) move_cursor();
  return handled;
}

// Polls until nothing more is handled, then empties the ring. The events are thrown away, but
// buttons, keys and modifiers keep the state those items left.
void MouseKey::flush() {
  while (poll()) {
  }
  write_index = read_index = 0;
}

void MouseKey::push_event(const InputEvent& event) {
  // One place always stays free, because equal indices mean an empty ring; it therefore holds
  // INPUT_RING_SIZE - 1 events.
  int next = (write_index + 1) % INPUT_RING_SIZE;
  if (next == read_index) return;  // full: the new event is dropped
  ring[write_index] = event;
  write_index = next;
}

// Takes the snapshot that next_event later works from. joystick_index must be a valid slot because
// it indexes joystick_state; mouse and key events pass 0 and so carry the state of slot 0.
void MouseKey::queue_event(int kind, int time, int key, int joystick_index, int slot) {
  InputEvent e;
  e.kind = kind;
  e.time = time;
  e.shift_state = shift_state;
  e.x = x;
  e.y = y;
  e.key = key;
  e.joystick = static_cast<uint8_t>(joystick_index);
  e.slot = static_cast<uint8_t>(slot);
  e.joystick_state = joystick_state[joystick_index];
  push_event(e);
}

void MouseKey::push_key_down(int scan, int time) {
  queue_event(INPUT_KEY_DOWN, time, scan, 0, 0);
}
void MouseKey::push_key_up(int scan, int time) {
  queue_event(INPUT_KEY_UP, time, scan, 0, 0);
}

void MouseKey::push_joystick_down(int joystick_index, int slot, int time) {
  // The check belongs before queue_event, which indexes with this number unchecked.
  if (joystick_index < 0 || joystick_index >= JOYSTICK_COUNT) return;
  queue_event(INPUT_JOYSTICK_DOWN, time, 0, joystick_index, slot);
}

void MouseKey::push_joystick_up(int joystick_index, int slot, int time) {
  if (joystick_index < 0 || joystick_index >= JOYSTICK_COUNT) return;
  queue_event(INPUT_JOYSTICK_UP, time, 0, joystick_index, slot);
}

void MouseKey::take_event_copies(const InputEvent& e) {
  event_joystick = e.joystick;
  event_slot = e.slot;
  event_joystick_state = e.joystick_state;
}

// Takes the next reportable event, fills the event_ fields and answers 1, or answers 0 once the
// ring is empty. It reads the joysticks itself, but mouse and keyboard events are there only if
// poll has run.
int MouseKey::next_event() {
  // Saved before polling, so that the previous and the new state can be compared.
  for (int i = 0; i < JOYSTICK_COUNT; i++) prev_joystick_state[i] = joystick_state[i];
  poll_joysticks(-1);

  for (;;) {
    if (read_index == write_index) {
      event_scan = event_key = 0;
      has_mouse_event_flag = 0;
      has_joystick_event_flag = 0;
      return 0;
    }
    const InputEvent e = ring[read_index];
    read_index = (read_index + 1) % INPUT_RING_SIZE;
    event_shift_state = e.shift_state;
    event_kind = e.kind;
    event_time = e.time;
    switch (e.kind) {
      case INPUT_LEFT_DOWN:
      case INPUT_RIGHT_DOWN: {
        // The kind serves directly as button index, which requires the two press kinds to be 0 and
        // 1.
        int b = e.kind;
        // Pressing one button ends the other's series, so left, right, left is not a double click.
        click[1 - b].click_count = 0;
        ButtonClick& c = click[b];
        // Each press is compared with the one before it, and the count may go past two: presses at
        // 1000, 1250 and 1500 ms on one spot give 1, 2 and 3. The limits are exclusive, so 300 ms
        // or 5 pixels start again at 1. The unsigned difference turns a time that runs backwards
        // into a huge one, which also starts again.
        if (static_cast<uint32_t>(e.time - c.press_time) < DOUBLE_CLICK_MS &&
            std::abs(e.x - c.press_x) < DOUBLE_CLICK_DISTANCE &&
            std::abs(e.y - c.press_y) < DOUBLE_CLICK_DISTANCE) {
          c.click_count += 1;
        } else {
          c.click_count = 1;
        }
        c.press_time = e.time;
        c.press_x = e.x;
        c.press_y = e.y;
        event_scan = event_key = 0;
        has_mouse_event_flag = 1;
        has_joystick_event_flag = 0;
        button_held[b] = 1;
        take_event_copies(e);
        return 1;
      }
      case INPUT_LEFT_UP:
      case INPUT_RIGHT_UP: {
        int b = e.kind - INPUT_LEFT_UP;
        click[b].release_time = e.time;
        click[b].release_x = e.x;
        click[b].release_y = e.y;
        event_scan = event_key = 0;
        has_mouse_event_flag = 1;
        has_joystick_event_flag = 0;
        button_held[b] = 0;
        take_event_copies(e);
        return 1;
      }
      case INPUT_KEY_DOWN:
        event_scan = e.key;
        // An expected code of 0 asks for the code itself, and the shift state is the one stored
        // with the event, not the present one. event_key may be 0 for a key without a code;
        // event_scan still identifies it.
        event_key = translate_key(e.key, e.shift_state, 0, 0xE200);
        has_mouse_event_flag = 0;
        has_joystick_event_flag = 0;
        held_scan = event_scan;
        held_key = event_key;
        held_time = e.time;
        take_event_copies(e);
        return 1;
      case INPUT_JOYSTICK_DOWN:
      case INPUT_JOYSTICK_UP:
        has_mouse_event_flag = 0;
        event_scan = event_key = 0;
        has_joystick_event_flag = 1;
        take_event_copies(e);
        return 1;
      // A key release is not reported: the loop goes on to the next event. It clears the held key
      // whichever key was released.
      case INPUT_KEY_UP:
        has_joystick_event_flag = 0;
        take_event_copies(e);
        held_scan = held_key = 0;
        break;
      default:
        break;
    }
  }
}

// Confines the mouse to a rectangle, or to a diamond in mode 1. A negative argument keeps the
// present value, and the result is cut to the screen's mouse limits.
void MouseKey::set_mouse_area(int l, int t, int r, int b, int mode) {
  wheel_min = screen.wheel_min;
  wheel_max = screen.wheel_max;
  if (l >= 0) area_left = l;
  if (t >= 0) area_top = t;
  if (r >= 0) area_right = r;
  if (b >= 0) area_bottom = b;
  if (mode >= 0) area_mode = mode;
  if (area_left < screen.mouse_left) area_left = screen.mouse_left;
  if (area_top < screen.mouse_top) area_top = screen.mouse_top;
  if (area_right > screen.mouse_right) area_right = screen.mouse_right;
  if (area_bottom > screen.mouse_bottom) area_bottom = screen.mouse_bottom;

  int32_t old_x = x, old_y = y;
  // The products below can exceed 32 bits for large areas, hence the 64-bit values.
  int64_t w = area_right - area_left;
  int64_t h = area_bottom - area_top;
  // A diamond of no width or height is the line (or point) of its rectangle.
  if (area_mode == 1 && w != 0 && h != 0) {
    // Works in doubled distances from the centre, so an odd width loses no half pixel. u and v are
    // coordinates along the diamond's slanted sides, and limiting each to w * h brings the point
    // inside. In an area of 0..100 both ways, (90, 80) gives u 14000, cut to 10000, and v -2000,
    // which leads to (80, 70) on the edge.
    int64_t ddx = 2 * static_cast<int64_t>(x) - area_left - area_right;
    int64_t ddy = 2 * static_cast<int64_t>(y) - area_top - area_bottom;
    int64_t lim = w * h;
    if (lim < 0) lim = -lim;
    int64_t u = ddx * h + ddy * w;
    int64_t v = ddy * w - ddx * h;
    u = u < -lim ? -lim : (u > lim ? lim : u);
    v = v < -lim ? -lim : (v > lim ? lim : v);
    x = static_cast<int32_t>(((u - v) / h / 2 + area_left + area_right) / 2);
    y = static_cast<int32_t>(((u + v) / w / 2 + area_top + area_bottom) / 2);
    // The diamond recentres the wheel, whereas the rectangle below keeps its position within the
    // range.
    wheel = (wheel_min + wheel_max) / 2;
  } else {
    x = clamp_range(x, area_left, area_right);
    y = clamp_range(y, area_top, area_bottom);
    wheel = clamp_range(wheel, wheel_min, wheel_max);
  }
  if (x != old_x || y != old_y) move_cursor();
}

// Frees the mouse to the screen's full limits. Unlike set_mouse_area it does not move the cursor.
void MouseKey::reset_mouse_area() {
  area_left = screen.mouse_left;
  area_top = screen.mouse_top;
  area_right = screen.mouse_right;
  area_bottom = screen.mouse_bottom;
  wheel_min = screen.wheel_min;
  wheel_max = screen.wheel_max;
  area_mode = 0;
  x = clamp_range(x, area_left, area_right);
  y = clamp_range(y, area_top, area_bottom);
  wheel = clamp_range(wheel, wheel_min, wheel_max);
}

// Keeps stored click positions in the same coordinates as x and y; otherwise the double-click
// distance would be measured across two origins.
void MouseKey::offset_click_positions(int ox, int oy) {
  for (ButtonClick& c : click) {
    c.press_x -= ox;
    c.press_y -= oy;
    c.release_x -= ox;
    c.release_y -= oy;
  }
}

// Makes (ox, oy) the new origin without moving the cursor: with origin 0, x = 150 and ox = 100, x
// becomes 50, and 50 + 100 is still 150. The caller keeps `saved` for pop_origin, and nested calls
// have to be undone in reverse order.
void MouseKey::push_origin(int ox, int oy, int saved[2]) {
  saved[0] = origin_x;
  saved[1] = origin_y;
  int ddx = ox - origin_x, ddy = oy - origin_y;
  x -= ddx;
  y -= ddy;
  offset_click_positions(ddx, ddy);
  origin_x = ox;
  origin_y = oy;
}

// Reverses push_origin with the opposite shift, so positions changed in the meantime are carried
// over correctly.
void MouseKey::pop_origin(const int saved[2]) {
  int ddx = origin_x - saved[0], ddy = origin_y - saved[1];
  x += ddx;
  y += ddy;
  offset_click_positions(-ddx, -ddy);
  origin_x = saved[0];
  origin_y = saved[1];
}

void MouseKey::hide_cursor() {
  mouse_cursor.hidden = 1;
  // Moving to the same point makes the cursor object act on the changed flag.
  move_cursor();
}

void MouseKey::show_cursor() {
  mouse_cursor.hidden = 0;
  move_cursor();
}

void MouseKey::set_cursor_area(int, int, int, int) {}
void MouseKey::refresh_cursor() {}

// Button 0 is left and 1 is right; other numbers answer 0. The position is relative to the current
// origin.
int MouseKey::press_x(int button) const {
  return button == 0 || button == 1 ? click[button].press_x : 0;
}
int MouseKey::press_y(int button) const {
  return button == 0 || button == 1 ? click[button].press_y : 0;
}

// Starts a new measurement of movement; the latest steps dx, dy and dz stay.
void MouseKey::clear_accumulated_motion() {
  sum_dx = sum_dy = sum_dz = 0;
}
