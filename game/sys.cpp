#include "game/sys.h"

#include "foundation/error_reporter.h"
#include "foundation/frame_timer.h"
#include "foundation/misc.h"
#include "platform/window/os_window.h"

Sys sys;

int Sys::init(void* instance_handle) { return create(instance_handle); }

int Sys::create_window() {
  if (!win::create_window(GAME_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT, &Window::route_message, this)) {
    error_reporter.warn("Cannot create the main window: %s", win::last_error());
    return 0;
  }
  return hwnd != nullptr;
}

void Sys::main_loop() {
  // Without the engine's fast-present flag the rate is 30 frames per second.
  frame_timer.init(30, 30, 1, Misc::now_ms());
  uint32_t frames = 0;
  for (;;) {
    win::wait_message(frame_timer.time_left(Misc::now_ms()));
    win::Msg msg;
    bool ended = false;
    while (win::peek_message(msg)) {
      if (msg.message == win::MSG_QUIT) {
        ended = true;
        break;
      }
      win::dispatch_message(msg);
    }
    if (ended) break;
    const uint32_t now = Misc::now_ms();
    if (frame_timer.time_left(now) > 0) continue;
    frame_timer.tick(now);
    if (active && (frame_timer.not_late() || repaint)) {
      if (display_pass) display_pass();
      repaint = 0;
    }
    frame_timer.count_frame();
    if (frame_limit && ++frames >= frame_limit && hwnd) close();
  }
}
