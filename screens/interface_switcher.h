// The overlay switch (global `interface_switcher`): turns the in-play menu hot keys into screens
// and hands over from one overlay screen to the next without returning to play in between. It
// remembers the overlay it opened, the one to open when that has closed, and whether the current
// one was opened from the in-game menu.
#pragma once

#include <cstdint>

class InterfaceSwitcher {
 public:
  // Screen codes.
  enum Screen : int32_t {
    NONE = 0,
    GAME_MENU = 1,
    UNIT_ATTRIBUTES = 2,
    SAVE = 3,
    LOAD = 4,
    OPTIONS = 5,
    OBJECTIVES = 6,
    MESSAGE_LOG = 7,
  };
  // The key actions that choose them.
  static constexpr int ACTION_GAME_MENU = 34;
  static constexpr int ACTION_LOG = 41;

  // 0 nothing to do; 1 a screen was opened, or another one was made pending and the caller must
  // close its own; 2 the key of the current screen came again: the caller closes its own.
  int poll_keys();
  void open_pending();
  // Back to play: no overlay, the kept play frame let go.
  void reset();
  // Whether the screen of a code can be opened in this build (the screens still to come cannot).
  static bool can_open(int32_t code);

  int32_t current = 0;
  int32_t pending = 0;
  int32_t from_menu = 0;
};

extern InterfaceSwitcher interface_switcher;
