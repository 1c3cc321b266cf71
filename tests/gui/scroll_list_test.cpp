// The scroll list: the layout from its 27 values, the vertical thumb drag, the arrows with their
// hold delay and repeat, and a list that was never built.
#include "gui/scroll_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/game_set.h"
#include "gui/bmp_res.h"
#include "gui/button_2d.h"
#include "gui/renderer_2d.h"
#include "platform/os/os_path.h"
#include "tests/gui/widget_input_fixture.h"
#include "tests/support/test_support.h"

namespace {

using widget_test::WidgetInputTest;

// The attack-combo page's list: origin (744, 105), vertical, page 10.
constexpr int32_t COMBO_LIST[ScrollList::PARAMS] = {20, 20, 4,  4,  20, 20,  2, 4, 2, 30, 0, 0,  0,  247,
                                                    0,  0,  14, 31, 14, 218, 0, 4, 4, 0,  0, 33, 213};

class ScrollListTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    BmpRes::interface_set = 0;
    ASSERT_EQ(res_.open("COMMELE2"), 1);
    ASSERT_EQ(screen_2d.init(), 1);
  }
  void TearDown() override {
    screen_2d.deinit();
    res_.close();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    WidgetInputTest::TearDown();
  }
  void build(ScrollList& list, int32_t max, int32_t position = 1) {
    list.set_bar_params(COMBO_LIST);
    ASSERT_EQ(list.build(&res_, 0, 1, 744, 105, 10, 1, max, position), 1);
  }
  BmpRes res_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(ScrollListTest, LayoutFromTheTable) {
  ScrollList never;
  EXPECT_EQ(never.position(), -1);
  EXPECT_EQ(never.poll(), 0);
  EXPECT_EQ(never.draw(1, 7), 0);

  ScrollList list;
  build(list, 30);
  EXPECT_EQ(list.first->x1, 748);
  EXPECT_EQ(list.first->y1, 109);
  EXPECT_EQ(list.second->x1, 748);
  EXPECT_EQ(list.second->y1, 356);
  EXPECT_EQ(list.thumb->x1, 748);
  EXPECT_EQ(list.thumb->y1, 139);
  EXPECT_EQ(list.thumb_w, 20);
  EXPECT_EQ(list.thumb_h, 20);
  EXPECT_EQ(list.bar_x1, 758);
  EXPECT_EQ(list.bar_y1, 136);
  EXPECT_EQ(list.bar_x2, 762);
  EXPECT_EQ(list.bar_y2, 354);
  EXPECT_EQ(list.vbar.x1, 748);
  EXPECT_EQ(list.vbar.y1, 136);
  EXPECT_EQ(list.vbar.x2, 768);
  EXPECT_EQ(list.vbar.y2, 349);
  EXPECT_EQ(list.position(), 1);
}

TEST_F(ScrollListTest, ThumbIsNotDrawnForAShortList) {
  ScrollList list;
  build(list, 5);
  list.draw(1, 7);
  EXPECT_EQ(list.thumb->drawn, 0);
  build(list, 30);
  list.draw(1, 7);
  EXPECT_EQ(list.thumb->drawn, 1);
}

TEST_F(ScrollListTest, PressOnTheBarPutsTheThumbMiddleThere) {
  ScrollList list;
  build(list, 30);  // positions 1..21 over 213 pixels
  list.draw(1, 7);
  press(758, 136 + 10 + 10 * 213 / 20);
  frame();
  EXPECT_EQ(list.poll(), 1);
  EXPECT_EQ(list.position(), 11);
  EXPECT_EQ(list.dragging, 1);
  move_mouse(758, 136 + 10 + 213);
  frame();
  EXPECT_EQ(list.poll(), 1);
  EXPECT_EQ(list.position(), 21);
  release(758, 136 + 10 + 213);
  frame();
  list.poll();
  EXPECT_EQ(list.dragging, 0);
}

TEST_F(ScrollListTest, ArrowsStepOnReleaseAndRepeatAfterTheHold) {
  ScrollList list;
  build(list, 30, 5);
  list.draw(1, 7);
  // Held 200 ms: answered every frame, not moved; the release steps by one.
  press(750, 360);
  frame();
  EXPECT_EQ(list.poll(), 1);  // the press puts the arrow down: it is held from here
  for (int i = 0; i < 5; ++i) {
    frame();
    EXPECT_EQ(list.poll(), 1);
  }
  EXPECT_EQ(list.position(), 5);
  release(750, 360);
  frame();
  EXPECT_EQ(list.poll(), 1);
  EXPECT_EQ(list.position(), 6);
  frame();
  EXPECT_EQ(list.poll(), 0);
  // Held long: after 300 ms one step per trunc(1000 / (29 x 0.4)) = 86 ms, at most one a frame.
  list.draw(1, 7);
  press(750, 110);
  frame();
  list.poll();
  for (int i = 0; i < 10; ++i) {
    frame(33);
    list.poll();
  }
  // The hold takes the first 10 frames (330 ms); the eleventh gathers 33 ms toward a step.
  EXPECT_EQ(list.position(), 6);
  for (int i = 0; i < 3; ++i) {
    frame(100);
    list.poll();
  }
  EXPECT_EQ(list.position(), 3);
  release(750, 110);
  frame();
  list.poll();
  EXPECT_EQ(list.position(), 2);
}

}  // namespace
