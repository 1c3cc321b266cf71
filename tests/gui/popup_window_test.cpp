// The popup window: its least size, the text bounded by its capacity, OK and cancel by click and by
// key (a disabled button answers nothing, not even its key), a click on the frame swallowed, and a
// hidden window answering nothing.
#include "gui/popup_window.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/interface_res.h"
#include "tests/gui/interface_table_fixture.h"

namespace {

using namespace widget_test;

class PopupWindowTest : public InterfaceTableTest {
 protected:
  void SetUp() override {
    InterfaceTableTest::SetUp();
    ASSERT_EQ(popup_win_res.open("POPUPWIN"), 1);
  }
  void TearDown() override {
    window_.destroy();
    popup_win_res.close();
    InterfaceTableTest::TearDown();
  }
  // Shown and drawn once, so that its buttons answer.
  void show() {
    window_.state |= 1;
    window_.draw(1, 7);
  }
  int key(int scan) {
    source_.key(scan, true);
    frame();
    int answer = window_.poll();
    source_.key(scan, false);
    frame();
    if (!answer) answer = window_.poll();
    return answer;
  }
  PopupWindow window_;
};

TEST_F(PopupWindowTest, SizeTextAndPlacement) {
  window_.create(10, 20, 200, 100, 1, nullptr, 1, 8);
  EXPECT_EQ(window_.width, 269);
  EXPECT_EQ(window_.height, 127);
  EXPECT_EQ(window_.x2, 10 + 269 - 1);
  EXPECT_EQ(window_.ok_button.x1, window_.x2 - 71);
  EXPECT_EQ(window_.cancel_button.y1, window_.y2 - 40);
  window_.set_text("a text longer than eight");
  EXPECT_STREQ(window_.text(), "a text l");
  window_.set_width_centred(400);
  EXPECT_EQ(window_.x1, (1024 - 400) / 2);
  EXPECT_EQ(window_.ok_button.x1, window_.x2 - 71);
  EXPECT_EQ(window_.ok_button.x2 - window_.ok_button.x1, 27);  // the size is kept
}

TEST_F(PopupWindowTest, AnswersByButtonKeyAndClick) {
  struct Case {
    const char* what;
    int ok, cancel;
    int scan;
    int answer;
  };
  const Case cases[] = {
      {"Enter is OK", 1, 1, SCAN_ENTER, PopupWindow::OK},
      {"Escape is cancel", 1, 1, SCAN_ESCAPE, PopupWindow::CANCEL},
      {"without OK Enter does nothing", 0, 1, SCAN_ENTER, PopupWindow::NOTHING},
      {"without OK Escape still cancels", 0, 1, SCAN_ESCAPE, PopupWindow::CANCEL},
      {"without cancel Escape does nothing", 1, 0, SCAN_ESCAPE, PopupWindow::NOTHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_.create(100, 100, 311, 150, c.cancel, nullptr, c.ok, 200);
    show();
    EXPECT_EQ(key(c.scan), c.answer);
    EXPECT_EQ(window_.is_open(), c.answer == PopupWindow::NOTHING);
    window_.destroy();
  }
  // A click on the OK button answers on its release; one on the frame is swallowed.
  window_.create(100, 100, 311, 150, 1, nullptr, 1, 200);
  show();
  press(120, 120);
  frame();
  EXPECT_EQ(window_.poll(), PopupWindow::CLICK_INSIDE);
  release(120, 120);
  frame();
  EXPECT_EQ(window_.poll(), PopupWindow::CLICK_INSIDE);
  const Button2D& ok = window_.ok_button;
  press(ok.x1 + 5, ok.y1 + 5);
  frame(600);
  window_.poll();
  release(ok.x1 + 5, ok.y1 + 5);
  frame();
  EXPECT_EQ(window_.poll(), PopupWindow::OK);
  // Hidden: nothing.
  press(120, 120);
  frame(600);
  EXPECT_EQ(window_.poll(), PopupWindow::NOTHING);
}

}  // namespace
