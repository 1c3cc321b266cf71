// The hidden command prompt (global `command_prompt`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class Font2D;

class CommandPrompt {
 public:
  void init(int /*x*/, int /*y*/, int /*width*/, int /*lines*/, Font2D* /*font*/, int32_t /*colour*/,
            int /*a*/, int /*b*/, int /*c*/, int /*max_lines*/, int /*d*/) {}
  void free() {}

  uint8_t unlocked = 0;  // set by the main menu's code word; then "~" opens the prompt in play
};

extern CommandPrompt command_prompt;
