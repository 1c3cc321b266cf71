// Widgets driven over simulated frames with replayed input: a 1024 x 768 screen, the input object on
// a replay backend, the frame clock stepped by hand, and a font whose glyph table is made here.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/font_2d.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"
#include "tests/support/test_imports.h"

namespace widget_test {

constexpr int SCAN_ESCAPE = 0x01;
constexpr int SCAN_BACKSPACE = 0x0E;
constexpr int SCAN_ENTER = 0x1C;
constexpr int SCAN_A = 0x1E;
constexpr int SCAN_B = 0x30;
constexpr int SCAN_C = 0x2E;
constexpr int SCAN_LSHIFT = 0x2A;
constexpr int SCAN_HOME = 199;
constexpr int SCAN_UP = 200;
constexpr int SCAN_LEFT = 203;
constexpr int SCAN_RIGHT = 205;
constexpr int SCAN_END = 207;
constexpr int SCAN_DOWN = 208;
constexpr int SCAN_DELETE = 211;
constexpr int SCAN_GRAVE = 0x29;  // the tilde with shift

// Every glyph 6 pixels wide, "q" and the codes above 127 without a glyph; height 10, line 12.
inline void make_test_font(Font2D& f) {
  f.free();
  f.loaded = 1;
  std::strcpy(f.name, "TEST_FONT");
  f.first_char = 32;
  f.last_char = 255;
  f.glyphs = static_cast<FontGlyph*>(mem_get_zero(sizeof(FontGlyph) * 224));
  for (int c = 33; c <= 255; ++c) {
    FontGlyph& g = f.glyphs[c - 32];
    g.width = int16_t(c == 'q' || c > 127 ? 0 : 6);
    g.height = 10;
    g.x2 = int16_t(g.width - 1);
    g.y2 = 9;
  }
  f.max_width = 6;
  f.max_height = 12;
  f.line_height_px = 12;
  f.text_height_px = 12;
  f.space_width_px = 4;
  f.spacing = 0;
}

class WidgetInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = display_mode;
    saved_clock_ = frame_clock;
    set_display_mode(0);  // 1024 x 768
    source_.cursor_x = 0;
    source_.cursor_y = 0;
    source_.clock_ms = 1000;
    mouse.init(nullptr, &source_, display_mode);
    for (ButtonClick& c : mouse.click) c = {};
    mouse.left = mouse.right = 0;
    mouse.held_scan = mouse.held_key = 0;
  }
  void TearDown() override {
    mouse.deinit();
    use_test_imports();
    display_mode = saved_mode_;
    frame_clock = saved_clock_;
  }

  // One frame: the queued input is read and the next event made current; the frame clock moves on.
  void frame(uint32_t ms = 33) {
    source_.clock_ms += ms;
    frame_clock.elapsed_ms = ms;
    frame_clock.real_ms += ms;
    mouse.poll();
    mouse.next_event();
  }
  void move_mouse(int x, int y) { source_.mouse_move(x - mouse.x, y - mouse.y); }
  void press(int x, int y, int button = 0) {
    move_mouse(x, y);
    source_.mouse_button(button, true);
  }
  void release(int x, int y, int button = 0) {
    move_mouse(x, y);
    source_.mouse_button(button, false);
  }
  // A key pressed and released in one frame.
  void tap(int scan) {
    source_.key(scan, true);
    frame();
    source_.key(scan, false);
  }

  DisplayMode saved_mode_;
  FrameClock saved_clock_;
  input::ReplayInputBackend source_;
};

}  // namespace widget_test
