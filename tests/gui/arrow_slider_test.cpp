// The arrow slider: steps by the arrows (one on release, the repeat after a 300 ms hold at the step
// time of its count), the ends, a press on the track, the marker's offset and the arrows' showing.
#include "gui/arrow_slider.h"

#include <gtest/gtest.h>

#include "gui/button_2d.h"
#include "gui/interface_res.h"
#include "gui/slider_2d.h"
#include "tests/gui/interface_table_fixture.h"

namespace {

using namespace widget_test;

class ArrowSliderTest : public InterfaceTableTest {
 protected:
  void SetUp() override {
    InterfaceTableTest::SetUp();
    ASSERT_EQ(common_element_2_interface_res.open("COMMELE2"), 1);
  }
  void TearDown() override {
    common_element_2_interface_res.close();
    InterfaceTableTest::TearDown();
  }
  // One frame: drawn, then polled.
  int step(ArrowSlider& s, uint32_t ms = 33) {
    frame(ms);
    s.draw(1, 7);
    return s.poll();
  }
};

TEST_F(ArrowSliderTest, ArrowsStepAndRepeat) {
  ArrowSlider s;
  s.create(100, 100, 101, 0, 1, 1);
  move_mouse(300, 120);  // over the panel: the arrows show
  step(s);
  const int lx = s.left->x1 + 5, ly = s.left->y1 + 5;
  const int rx = s.right->x1 + 5, ry = s.right->y1 + 5;
  // The left arrow at 0 answers but stays at 0.
  press(lx, ly);
  EXPECT_EQ(step(s), 1);
  release(lx, ly);
  EXPECT_EQ(step(s), 1);
  EXPECT_EQ(s.value(), 0);
  // Held for about 2.3 s from 0: nothing the first 300 ms, then one step each 50 ms.
  press(rx, ry);
  step(s);
  int held = 33;
  while (held < 2300) {
    EXPECT_EQ(step(s, 20), 1);
    held += 20;
  }
  EXPECT_NEAR(s.value(), 40, 1);
  const int before = s.value();
  release(rx, ry);
  step(s);
  EXPECT_EQ(s.value(), before + 1);  // the release adds its step
  // A second hold waits 300 ms again.
  EXPECT_EQ(step(s), 0);
  press(rx, ry);
  step(s);
  for (int i = 0; i < 13; ++i) step(s, 20);
  EXPECT_EQ(s.value(), before + 1);
  release(rx, ry);
  step(s);
  // The top end holds.
  s.set_value(500);
  EXPECT_EQ(s.value(), 100);
}

TEST_F(ArrowSliderTest, TrackPressAndMarker) {
  ArrowSlider s;
  s.create(100, 100, 21, 0, 1, 1);
  struct Case {
    int value, offset;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 15}, Case{20, 300}}) {
    s.set_value(c.value);
    EXPECT_EQ(s.thumb_offset(), c.offset);
  }
  // A press on the track moves the value there at once: 21 values over 300 pixels.
  move_mouse(300, 120);
  step(s);
  press(100 + 80 + 150, 120);
  EXPECT_EQ(step(s, 600), 1);
  EXPECT_EQ(s.value(), 10);
  release(100 + 80 + 150, 120);
  step(s);
  // Moving the panel moves its parts.
  s.move_to(200, 300, 0.0f, 0.0f, 1, 0);
  s.update();
  EXPECT_EQ(s.track->x1, 280);
  EXPECT_EQ(s.left->y1, 311);
  EXPECT_EQ(s.right->hit_x1, 590);
}

TEST_F(ArrowSliderTest, ArrowsShowOnlyOverTheSelectedOrHoveredPanel) {
  ArrowSlider s;
  s.create(100, 100, 101, 0, 1, 1);
  move_mouse(900, 700);
  step(s);
  EXPECT_EQ(s.left->drawn, 0);
  s.set_checked(1);
  step(s);
  EXPECT_EQ(s.left->drawn, 1);
  EXPECT_EQ(s.background->highlight, 1);
}

}  // namespace
