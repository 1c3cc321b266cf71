// The panel base: create and destroy through the derived operations, input only after a drawn
// frame, a click inside consumed even when the screen does nothing with it, and the scaled
// rectangle.
#include "gui/panel_2d.h"

#include <gtest/gtest.h>

#include "game/display_mode.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"

namespace {

struct TestPanel : Panel2D {
  int on_create() override { return ++creates, create_answer; }
  int on_destroy() override { return ++destroys, destroy_answer; }
  int on_input(uint8_t argument) override {
    last_argument = argument;
    return input_answer;
  }
  int on_draw(uint8_t) override { return draw_answer; }
  int creates = 0, destroys = 0;
  int create_answer = 1, destroy_answer = 1, input_answer = 0, draw_answer = 1;
  int last_argument = -1;
};

class Panel2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = display_mode;
    set_display_mode(0);
    mouse.init(nullptr, &source_, display_mode);
    for (ButtonClick& c : mouse.click) c = {};
  }
  void TearDown() override {
    mouse.deinit();
    display_mode = saved_mode_;
  }
  void click(int x, int y) {
    source_.mouse_move(x - mouse.x, y - mouse.y);
    source_.mouse_button(0, true);
    mouse.poll();
    mouse.next_event();
  }
  DisplayMode saved_mode_;
  input::ReplayInputBackend source_;
};

TEST_F(Panel2DTest, CreateAndDestroy) {
  TestPanel p;
  EXPECT_EQ(p.created, 0);
  EXPECT_EQ(p.x1, -1);
  EXPECT_EQ(p.width, 0);
  p.create_answer = 0;
  EXPECT_EQ(p.create(10, 20, 100, 50, 0, 1, 1), 0);
  EXPECT_EQ(p.created, 0);
  p.create_answer = 1;
  EXPECT_EQ(p.create(10, 20, 100, 50, 0, 1, 1), 1);
  EXPECT_EQ(p.created, 1);
  EXPECT_EQ(p.x2, 109);
  EXPECT_EQ(p.y2, 69);
  p.destroy_answer = 0;
  EXPECT_EQ(p.destroy(), 0);
  EXPECT_EQ(p.created, 1);
  p.destroy_answer = 1;
  EXPECT_EQ(p.destroy(), 1);
  EXPECT_EQ(p.created, 0);
  // A second destroy runs the screen's own again, which has to tolerate it.
  EXPECT_EQ(p.destroy(), 1);
  EXPECT_EQ(p.destroys, 3);
  EXPECT_EQ(p.draw(7), 0) << "not created";
}

TEST_F(Panel2DTest, InputFollowsTheLastDraw) {
  TestPanel p;
  ASSERT_EQ(p.create(10, 20, 100, 50, 0, 1, 1), 1);
  click(50, 30);
  EXPECT_EQ(p.input(4), 0) << "not drawn yet";
  ASSERT_EQ(p.draw(7), 1);
  // A click inside is consumed though the screen does nothing with it; the argument is passed on.
  EXPECT_EQ(p.input(4), 1);
  EXPECT_EQ(p.last_argument, 4);
  click(500, 300);
  EXPECT_EQ(p.input(0), 0);
  p.input_answer = 1;
  EXPECT_EQ(p.input(0), 1);
  // A draw that draws nothing: no input in the next frame.
  p.draw_answer = 0;
  EXPECT_EQ(p.draw(7), 0);
  EXPECT_EQ(p.input(0), 0);
  p.draw_answer = 1;
  // Created hidden: never drawn, never answers.
  TestPanel hidden;
  ASSERT_EQ(hidden.create(10, 20, 100, 50, 0, 1, 0), 1);
  hidden.input_answer = 1;
  EXPECT_EQ(hidden.draw(7), 0);
  EXPECT_EQ(hidden.input(0), 0);
  // Disabled: no input.
  ASSERT_EQ(p.draw(7), 1);
  p.enabled = 0;
  EXPECT_EQ(p.input(0), 0);
}

TEST_F(Panel2DTest, ScaledRectangleReachesTheScreenCorner) {
  ASSERT_EQ(display_mode.width, 1024);
  TestPanel p;
  ASSERT_EQ(p.create(0, 0, 640, 480, 1, 1, 1), 1);
  ASSERT_EQ(p.draw(7), 1);
  click(display_mode.width - 1, display_mode.height - 1);
  ASSERT_EQ(mouse.x, display_mode.width - 1);
  EXPECT_EQ(p.input(0), 1);
  // The main menu's way: size 0 at -1, -1, all hit testing left to its own handler.
  TestPanel menu;
  ASSERT_EQ(menu.create(-1, -1, 0, 0, 1, 1, 1), 1);
  ASSERT_EQ(menu.draw(7), 1);
  EXPECT_EQ(menu.input(0), 0);
}

}  // namespace
