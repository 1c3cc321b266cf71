#include "engine3d/screen_guard.h"

#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"

// The system cursor is the one the platform shows over message boxes, at the mouse position the
// game keeps; the game cursor is hidden for the box and the back buffer unlocked.
void ScreenGuard::enter() {
  cursor_was_hidden = mouse_cursor.hidden;
  if (!cursor_was_hidden) mouse.hide_cursor();
  if (render_device.state >= 2) render_device.present_rest();
  if (render_device.state == 3 && back_buffer.surface) back_buffer.push_unlock();
}

void ScreenGuard::leave() {
  if (render_device.state >= 2) render_device.present_counted();
  if (render_device.state == 3 && back_buffer.surface) back_buffer.pop_unlock();
  if (!cursor_was_hidden) mouse.show_cursor();
  mouse.next_event();
  mouse.next_event();
}

int32_t screen_guard_enter() {
  ScreenGuard guard;
  guard.enter();
  return guard.cursor_was_hidden;
}

void screen_guard_leave(int32_t cursor_was_hidden) {
  ScreenGuard guard;
  guard.cursor_was_hidden = cursor_was_hidden;
  guard.leave();
}
