#include "media/mouse_cursor.h"

#include "game/display_mode.h"
#include "platform/input/hardware_cursor.h"

MouseCursor mouse_cursor;

MouseCursor::MouseCursor() = default;

MouseCursor::~MouseCursor() = default;

void MouseCursor::move(int x, int y) {
  if (busy || !image) return;
  busy = 1;
  left = x - hot_x;
  top = y - hot_y;
  right = left + width - 1;
  bottom = top + height - 1;
  if (!hidden) {
    input::hw_cursor_set_position(x, y, display_mode.width, display_mode.height);
    input::hw_cursor_show(true);
  } else {
    input::hw_cursor_show(false);
  }
  busy = 0;
}
