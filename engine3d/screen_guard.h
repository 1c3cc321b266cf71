// Keeps the display and the game cursor intact around a system message box.
#pragma once

#include <cstdint>

class ScreenGuard {
 public:
  void enter();
  void leave();

  int32_t cursor_was_hidden = 0;
};

// The guard as the message boxes of foundation/ take it (MsgBox::set_guard): enter answers whether
// the game cursor was hidden, leave takes that back.
int32_t screen_guard_enter();
void screen_guard_leave(int32_t cursor_was_hidden);
