// The push button over simulated frames with replayed input: creation from the sample table, the
// poll machine in click and push mode (press, release inside and outside, cancel, a press held in
// place, the hold report after 400 ms), triangles and their winding, no input before the first
// draw, hot keys, the controller slot, double clicks, the help hooks and moving.
#include "gui/button_2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/game_set.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/gui_imports.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

namespace {

constexpr int SCAN_ESCAPE = 0x01;
constexpr int SCAN_A = 0x1E;
constexpr int SCAN_ENTER = 0x1C;
constexpr int SCAN_LSHIFT = 0x2A;

int drew_callback(Button2D*, int32_t, uint8_t) {
  return 1;
}
int blank_callback(Button2D*, int32_t, uint8_t) {
  return 0;
}

class Button2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = display_mode;
    set_display_mode(0);
    source_.cursor_x = 0;
    source_.cursor_y = 0;
    source_.clock_ms = 1000;
    mouse.init(nullptr, &source_, display_mode);
    // The input object is global: nothing of an earlier test may count as held or as a first click.
    for (ButtonClick& c : mouse.click) c = {};
    mouse.left = mouse.right = 0;
    mouse.held_scan = mouse.held_key = 0;
    Button2D::press_time = 0;
  }
  void TearDown() override {
    mouse.deinit();
    for (Joystick& j : mouse.joystick)
      for (int8_t& binding : j.function_binding) binding = 0;
    use_test_imports();
    display_mode = saved_mode_;
  }

  // One frame's input: whatever was queued is read and the next event made current.
  void frame(uint32_t ms = 33) {
    source_.clock_ms += ms;
    mouse.poll();
    mouse.next_event();
  }
  void move_mouse(int x, int y) { source_.mouse_move(x - mouse.x, y - mouse.y); }
  void press(int button, int x, int y) {
    move_mouse(x, y);
    source_.mouse_button(button, true);
  }
  void release(int button, int x, int y) {
    move_mouse(x, y);
    source_.mouse_button(button, false);
  }
  // A button on (100, 100)-(163, 131) in screen pixels, drawn by a callback that draws.
  static void make(Button2D& b, uint8_t push_mode) {
    ASSERT_EQ(b.create_custom(100, 100, 163, 131, drew_callback, push_mode, 0, 0, 1, 1, 0), 1);
    ASSERT_EQ(b.draw(1, 7), 1);
  }
  int poll(Button2D& b, uint8_t hold_report = 0) { return b.poll(0, 0, -1, 1, 0, hold_report); }

  DisplayMode saved_mode_;
  input::ReplayInputBackend source_;
};

TEST_F(Button2DTest, CreateFromTheSampleTable) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_set.init();
  BmpRes::interface_set = 0;
  {
    BmpRes res;
    ASSERT_EQ(res.open("WIDGETS"), 1);
    Button2D b;
    // Refusals: no table, no names, a first name the table lacks.
    EXPECT_EQ(b.create(10, 20, nullptr, "BTN_UP", nullptr, nullptr, nullptr, 1, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(b.create(10, 20, &res, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(b.create(10, 20, &res, nullptr, "NOSUCH", "BTN_HV", nullptr, 1, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(b.created, 0);
    // The size comes from the first name given: the down picture, 32 x 16.
    ASSERT_EQ(b.create(10, 20, &res, nullptr, "BTN_DN", "BTN_HV", "BTN_DIS", 1, 0, 0, 1, 1, 1), 1);
    EXPECT_EQ(b.x1, 10);
    EXPECT_EQ(b.y1, 20);
    EXPECT_EQ(b.x2, 41);
    EXPECT_EQ(b.y2, 35);
    EXPECT_EQ(b.hit_x2, 41);
    EXPECT_STREQ(b.images[Button2D::UP].name, "");
    EXPECT_STREQ(b.images[Button2D::DOWN].name, "BTN_DN");
    EXPECT_STREQ(b.help_topic, "BTN_DN");
    EXPECT_EQ(b.help_mode, Button2D::HELP_TOPIC);
    EXPECT_STREQ(b.double_click_sound, "MENU-BACK-1");
    EXPECT_EQ(b.push_mode, 1);
    EXPECT_EQ(b.drawn, 0);
    // Names longer than 8 characters are not taken.
    b.set_image_name("TOO_LONG_9");
    EXPECT_STREQ(b.images[Button2D::UP].name, "");
    b.set_image_name("BTN_UP");
    EXPECT_STREQ(b.images[Button2D::UP].name, "BTN_UP");
    b.set_help_topic("LONGER_TOPIC");
    EXPECT_STREQ(b.help_topic, "BTN_DN");
    // A released button neither draws nor answers.
    b.release();
    EXPECT_EQ(b.draw(1, 7), 0);
    EXPECT_EQ(b.table, nullptr);
  }
  game_set.free();
  BmpRes::interface_set = 0;
  os::Path::forget_listings();
}

TEST_F(Button2DTest, CaptionsAndHelpTextsKeepTheirLimits) {
  Button2D b;
  b.set_caption("early", nullptr, 0, 1, 2, 0, 2, 2);
  EXPECT_STREQ(b.caption, "") << "only a created button takes a caption";
  make(b, 1);
  const std::string c256(256, 'c'), c257(257, 'd');
  b.set_caption(c256.c_str(), nullptr, 0xFF00FF00u, 1, 2, 0, 2, 2);
  EXPECT_EQ(std::strlen(b.caption), 256u);
  b.set_caption(c257.c_str(), nullptr, 0xFFFFFFFFu, 1, 2, 0, 3, 3);
  EXPECT_EQ(b.caption[0], 'c') << "a caption of 257 characters leaves the old one";
  EXPECT_EQ(b.caption_colour, 0xFFFFFFFFu);
  EXPECT_EQ(b.down_offset_x, 3);
  const std::string t(100, 't'), x(300, 'x');
  b.set_help_text(t.c_str(), x.c_str());
  EXPECT_EQ(std::strlen(b.help_title), 80u);
  EXPECT_EQ(std::strlen(b.help_text), 200u);
  EXPECT_EQ(b.help_mode, Button2D::HELP_TEXT);
  b.set_help_text(nullptr, "short");
  EXPECT_EQ(std::strlen(b.help_title), 80u);
  EXPECT_STREQ(b.help_text, "short");
}

// Push mode, one row per scenario: the events of each frame and the answers.
TEST_F(Button2DTest, PushModeAnswersOnRelease) {
  enum Step {
    PRESS_IN,
    PRESS_OUT,
    RELEASE_IN,
    RELEASE_OUT,
    MOVE_IN,
    MOVE_OUT,
    IDLE,
    RIGHT_PRESS_IN,
    RIGHT_RELEASE_IN,
    RIGHT_RELEASE_OUT
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> answers;
    bool down_after;
  };
  const Case cases[] = {
      {"release inside", {PRESS_IN, IDLE, RELEASE_IN}, {0, 0, 1}, false},
      {"release outside", {PRESS_IN, IDLE, RELEASE_OUT}, {0, 0, 0}, false},
      // A press held in place without hold report stays down for many frames (read literally,
      // the poll would clear it in the second frame and the release would answer nothing).
      {"held in place", {PRESS_IN, IDLE, IDLE, IDLE, IDLE, RELEASE_IN}, {0, 0, 0, 0, 0, 1}, false},
      {"held, still down", {PRESS_IN, IDLE, IDLE}, {0, 0, 0}, true},
      // Dragged out and back in while held: still down, and the release inside counts.
      {"drag out and back", {PRESS_IN, MOVE_OUT, IDLE, MOVE_IN, RELEASE_IN}, {0, 0, 0, 0, 1}, false},
      {"press outside", {PRESS_OUT, RELEASE_IN}, {0, 0}, false},
      {"right button", {RIGHT_PRESS_IN, IDLE, RIGHT_RELEASE_IN}, {0, 0, 2}, false},
      {"right cancelled", {RIGHT_PRESS_IN, RIGHT_RELEASE_OUT}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Button2D b;
    make(b, 1);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      switch (c.steps[i]) {
        case PRESS_IN:
          press(0, 110, 110);
          break;
        case PRESS_OUT:
          press(0, 10, 10);
          break;
        case RELEASE_IN:
          release(0, 120, 120);
          break;
        case RELEASE_OUT:
          release(0, 300, 300);
          break;
        case MOVE_IN:
          move_mouse(130, 110);
          break;
        case MOVE_OUT:
          move_mouse(300, 300);
          break;
        case IDLE:
          break;
        case RIGHT_PRESS_IN:
          press(1, 110, 110);
          break;
        case RIGHT_RELEASE_IN:
          release(1, 111, 111);
          break;
        case RIGHT_RELEASE_OUT:
          release(1, 500, 111);
          break;
      }
      frame();
      EXPECT_EQ(poll(b), c.answers[i]) << "frame " << i + 1;
    }
    EXPECT_EQ(b.down != 0, c.down_after);
  }
}

TEST_F(Button2DTest, HoldReportAfter400Ms) {
  Button2D b;
  make(b, 1);
  press(0, 110, 110);
  frame(0);
  const uint32_t pressed_at = source_.clock_ms;
  EXPECT_EQ(poll(b, 1), 0);
  EXPECT_EQ(Button2D::press_time, pressed_at);
  // Held in place: 0 before 400 ms, -1 in every frame from then on, and still down.
  const struct {
    uint32_t ms;
    int answer;
  } frames[] = {{100, 0}, {200, 0}, {99, 0}, {1, -1}, {33, -1}, {33, -1}};
  for (const auto& f : frames) {
    frame(f.ms);
    EXPECT_EQ(poll(b, 1), f.answer) << source_.clock_ms - pressed_at;
    EXPECT_EQ(b.down, 1);
  }
  // Held outside the area: no report, still down.
  move_mouse(400, 400);
  frame();
  EXPECT_EQ(poll(b, 1), 0);
  EXPECT_EQ(b.down, 1);
  // Back in and released: the click.
  release(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b, 1), 1);
  EXPECT_EQ(b.down, 0);
}

TEST_F(Button2DTest, ReleasedBeforeThePollCancels) {
  // The left button goes up without a release event reaching the button (another screen took it):
  // the live state says it is no longer down, which cancels the press.
  Button2D b;
  make(b, 1);
  press(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b), 0);
  release(0, 110, 110);
  frame();
  mouse.next_event();  // the release is consumed elsewhere
  EXPECT_EQ(poll(b), 0);
  EXPECT_EQ(b.down, 0);
}

TEST_F(Button2DTest, ClickModeAnswersAtThePressAndToggles) {
  Button2D b;
  make(b, 0);
  press(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b), 1);
  EXPECT_EQ(b.down, 1);
  release(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b), 0);
  press(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b), 1);
  EXPECT_EQ(b.down, 0);
  // With set only it stays down.
  for (int i = 0; i < 2; ++i) {
    release(0, 110, 110);
    frame();
    press(0, 110, 110);
    frame();
    EXPECT_EQ(b.poll(0, 0, -1, 0, 1, 0), 1);
    EXPECT_EQ(b.down, 1);
  }
  // A right press answers only when allowed.
  release(0, 110, 110);
  frame();
  press(1, 110, 110);
  frame();
  EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), 0);
  EXPECT_EQ(b.poll(0, 0, -1, 1, 0, 0), 2);
}

TEST_F(Button2DTest, NoInputUntilDrawn) {
  Button2D b;
  ASSERT_EQ(b.create_custom(100, 100, 163, 131, drew_callback, 0, 0, 0, 1, 1, 0), 1);
  press(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b), 0) << "created this frame, not drawn yet";
  ASSERT_EQ(b.draw(1, 7), 1);
  EXPECT_EQ(poll(b), 1);
  // Hidden and shown again: not drawn since.
  b.hide();
  b.show();
  EXPECT_EQ(poll(b), 0);
  // A disabled button never answers; a hidden one draws nothing and is marked not drawn.
  ASSERT_EQ(b.draw(1, 7), 1);
  b.flags.disable();
  EXPECT_EQ(poll(b), 0);
  b.flags.enable();
  b.flags.hide();
  EXPECT_EQ(b.draw(1, 7), 0);
  EXPECT_EQ(b.drawn, 0);
  // A callback that draws nothing leaves the button without input.
  Button2D blank;
  ASSERT_EQ(blank.create_custom(100, 100, 163, 131, blank_callback, 0, 0, 0, 1, 1, 0), 1);
  EXPECT_EQ(blank.draw(1, 7), 0);
  EXPECT_EQ(poll(blank), 0);
}

TEST_F(Button2DTest, TrianglesByWinding) {
  // Corners given clockwise on the screen contain the point; the other order contains none.
  struct Case {
    int16_t c[6];
    int px, py;
    int answer;
  };
  const Case cases[] = {
      {{0, 0, 60, 0, 0, 30}, 105, 105, 1},  // inside
      {{0, 0, 60, 0, 0, 30}, 100, 100, 1},  // on a corner
      {{0, 0, 60, 0, 0, 30}, 150, 125, 0},  // in the rectangle, outside the triangle
      {{0, 0, 0, 30, 60, 0}, 105, 105, 0},  // the other winding
      {{60, 0, 0, 30, 0, 0}, 105, 105, 1},  // clockwise, starting elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << ", " << c.py << " winding " << c.c[2] << "," << c.c[3]);
    Button2D b;
    make(b, 0);
    b.set_triangle(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5], 1);
    EXPECT_EQ(b.hit_kind, Button2D::HIT_TRIANGLE);
    press(0, c.px, c.py);
    frame();
    EXPECT_EQ(poll(b), c.answer);
    release(0, c.px, c.py);
    frame();
  }
  // Push mode with a triangle: held in place is tested on the triangle.
  Button2D b;
  make(b, 1);
  b.set_triangle(100, 100, 160, 100, 100, 130, 0);
  press(0, 105, 105);
  frame();
  EXPECT_EQ(poll(b), 0);
  move_mouse(150, 125);  // in the rectangle, outside the triangle: no hold report
  source_.clock_ms += 1000;
  frame();
  EXPECT_EQ(poll(b, 1), 0);
  move_mouse(105, 105);
  frame();
  EXPECT_EQ(poll(b, 1), -1);
  release(0, 150, 125);
  frame();
  EXPECT_EQ(poll(b), 0) << "released outside the triangle";
}

TEST_F(Button2DTest, HotKeys) {
  // Escape answers 3 at once in click mode, on its release in push mode.
  Button2D click;
  make(click, 0);
  source_.key(SCAN_ESCAPE, true);
  frame();
  EXPECT_EQ(click.poll(27, 0, -1, 0, 0, 0), 3);
  source_.key(SCAN_ESCAPE, false);
  frame();

  Button2D push;
  make(push, 1);
  source_.key(SCAN_ESCAPE, true);
  frame();
  EXPECT_EQ(push.poll(0, 27, -1, 0, 0, 0), 0);
  EXPECT_EQ(push.press_source, 27);
  frame();
  EXPECT_EQ(push.poll(0, 27, -1, 0, 0, 0), 0) << "still held";
  source_.key(SCAN_ESCAPE, false);
  frame();
  EXPECT_EQ(push.poll(0, 27, -1, 0, 0, 0), 3);
  EXPECT_EQ(push.down, 0);

  // Keys are compared upper case: a hot key 'A' answers a and A; a lower-case hot key never.
  struct Case {
    uint16_t hot_key;
    bool shift;
    int answer;
  };
  const Case cases[] = {{'A', false, 3}, {'A', true, 3}, {'a', false, 0}, {'a', true, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << char(c.hot_key ? c.hot_key : '0') << (c.shift ? " shifted" : ""));
    Button2D b;
    make(b, 0);
    b.hot_key = c.hot_key;
    if (c.shift) source_.key(SCAN_LSHIFT, true);
    source_.key(SCAN_A, true);
    frame();
    // A shift press may be an event of its own.
    if (mouse.event_scan != SCAN_A) frame();
    ASSERT_EQ(mouse.event_scan, SCAN_A);
    EXPECT_EQ(b.poll(0, 0, -1, 0, 0, 0), c.answer);
    source_.key(SCAN_A, false);
    if (c.shift) source_.key(SCAN_LSHIFT, false);
    frame();
  }
  // Enter as the second key.
  Button2D enter;
  make(enter, 0);
  source_.key(SCAN_ENTER, true);
  frame();
  EXPECT_EQ(enter.poll(27, 13, -1, 0, 0, 0), 3);
}

TEST_F(Button2DTest, ControllerSlot) {
  mouse.joystick[0].function_binding[5] = -1;  // slot 5: button 0
  Button2D push;
  make(push, 1);
  EXPECT_EQ(push.poll(0, 0, 5, 0, 0, 0), 0);
  mouse.joystick_state[0].button[0] = 1;
  EXPECT_EQ(push.poll(0, 0, 5, 0, 0, 0), 0);
  EXPECT_EQ(push.press_source, Button2D::PRESS_JOYSTICK);
  EXPECT_EQ(push.poll(0, 0, 5, 0, 0, 0), 0) << "still held";
  mouse.joystick_state[0].button[0] = 0;
  EXPECT_EQ(push.poll(0, 0, 5, 0, 0, 0), 4);
  // Click mode answers while the control is held; another slot or none answers nothing.
  Button2D click;
  make(click, 0);
  mouse.joystick_state[0].button[0] = 1;
  EXPECT_EQ(click.poll(0, 0, 5, 0, 0, 0), 4);
  EXPECT_EQ(click.poll(0, 0, 6, 0, 0, 0), 0);
  EXPECT_EQ(click.poll(0, 0, -1, 0, 0, 0), 0);
}

TEST_F(Button2DTest, DoubleClick) {
  Button2D b;
  make(b, 0);
  press(0, 110, 110);
  frame();
  EXPECT_EQ(b.poll_double_click(0), 0);
  release(0, 110, 110);
  frame();
  press(0, 111, 111);
  frame(50);
  EXPECT_EQ(b.poll_double_click(0), 1);
  EXPECT_EQ(b.down, 1);
  // A second press after the double-click time is a single click again.
  b.down = 0;
  release(0, 111, 111);
  frame(50);
  source_.clock_ms += 1000;
  press(0, 111, 111);
  frame(50);
  EXPECT_EQ(b.poll_double_click(0), 0);
  // Right double clicks only when allowed.
  release(0, 111, 111);
  frame(50);
  source_.clock_ms += 1000;
  press(1, 110, 110);
  frame(50);
  release(1, 110, 110);
  frame(50);
  press(1, 110, 110);
  frame(50);
  EXPECT_EQ(b.poll_double_click(0), 0);
  EXPECT_EQ(b.poll_double_click(1), 2);
}

std::vector<std::string> help_calls;

TEST_F(Button2DTest, HelpHooksGetTheArea) {
  help_calls.clear();
  gui_imports.set_hover_text = [](int x1, int y1, int x2, int y2, const char* topic, int x3, int y3) {
    help_calls.push_back(std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                         std::to_string(y2) + "," + topic + "," + std::to_string(x3) + "," +
                         std::to_string(y3));
  };
  gui_imports.set_hover_text_2 = [](int x1, int, int, int, const char* title, const char* text, int x3, int) {
    help_calls.push_back(std::to_string(x1) + "," + title + "," + text + "," + std::to_string(x3));
  };
  Button2D b;
  make(b, 0);
  b.set_help_topic("HELP01");
  poll(b);
  b.set_help_text("Title", "Text");
  poll(b);
  b.set_triangle(0, 0, 10, 0, 0, 10, 1);
  poll(b);
  ASSERT_EQ(help_calls.size(), 3u);
  EXPECT_EQ(help_calls[0], "100,100,163,131,HELP01,-1,-1");
  EXPECT_EQ(help_calls[1], "100,Title,Text,-1");
  EXPECT_EQ(help_calls[2], "100,Title,Text,100");
}

TEST_F(Button2DTest, ScaledHitArea) {
  // In the 640 x 480 frame on a 1024 x 768 screen: (100, 100)-(163, 131) covers 160..261 x 160..210.
  ASSERT_EQ(display_mode.width, 1024);
  Button2D b;
  ASSERT_EQ(b.create_custom(100, 100, 163, 131, drew_callback, 0, 0, 1, 1, 1, 0), 1);
  b.draw(1, 7);
  press(0, 110, 110);
  frame();
  EXPECT_EQ(poll(b), 0);
  release(0, 110, 110);
  frame();
  press(0, 255, 205);
  frame();
  EXPECT_EQ(poll(b), 1);
}

TEST_F(Button2DTest, MoveKeepsTheHitAreaWithTheButton) {
  Button2D b;
  make(b, 0);
  // Absolute, -1 keeping the size.
  b.move(200, 50, -1, -1, 0);
  EXPECT_EQ(b.x1, 200);
  EXPECT_EQ(b.x2, 263);
  EXPECT_EQ(b.y2, 81);
  EXPECT_EQ(b.hit_x1, 200);
  EXPECT_EQ(b.hit_y2, 81);
  // Relative.
  b.move(10, 5, -1, -1, 1);
  EXPECT_EQ(b.x1, 210);
  EXPECT_EQ(b.x2, 273);
  EXPECT_EQ(b.y1, 55);
  EXPECT_EQ(b.hit_x2, 273);
  b.move(0, 0, 10, 10, 1);
  EXPECT_EQ(b.x2, 283);
  EXPECT_EQ(b.hit_y2, 96);
  // The animations carry the hit rectangle along (layout).
  b.move_to(0, 0, 1.0f, 0.0f, 1, 0);
  b.update();
  EXPECT_EQ(b.hit_x1, 0);
  EXPECT_EQ(b.hit_x2, b.x2);
  // A triangle moves with the top-left corner.
  b.set_triangle(0, 0, 10, 0, 0, 10, 1);
  b.move(5, 7, 0, 0, 1);
  EXPECT_EQ(b.triangle[0], 5);
  EXPECT_EQ(b.triangle[1], 7);
  EXPECT_EQ(b.triangle[2], 15);
}

}  // namespace
