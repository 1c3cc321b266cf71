// Keeps the display and the game cursor intact around a system message box.
#pragma once

#include <cstdint>

class ScreenGuard {
 public:
  void enter();
  void leave();

  int32_t cursor_was_hidden = 0;
};
