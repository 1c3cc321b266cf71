// The application object: the main window and the main loop.
#pragma once

#include <cstdint>

#include "foundation/window.h"

class Sys : public Window {
 public:
  static constexpr int SCREEN_WIDTH = 1024;
  static constexpr int SCREEN_HEIGHT = 768;

  // Creates the main window; answers 1 on success, 0 when a step failed (it has reported why).
  int init(void* instance_handle);
  int create_window() override;
  // Runs frames until the quit message.
  void main_loop();

  // Closes the window after this many frames (0: run until the window is closed).
  uint32_t frame_limit = 0;

  // The display pass of a frame, run when the window is active and the frame is not late.
  void (*display_pass)() = nullptr;
  // Set by the engine start: the device presents through a flip chain and the loop runs fast.
  uint8_t fast_present = 0;
  // Running time in ms: the sum of the frames' elapsed times, each clamped to 1000.
  uint32_t frame_clock = 0;
};

extern Sys sys;
