// Scroll bars: positions and clamping, the thumb's geometry for item lists and value bars, the
// position under the mouse, and the drag over replayed frames for both orientations.
#include "gui/slider_2d.h"

#include <gtest/gtest.h>

#include "tests/gui/widget_input_fixture.h"

namespace {

using widget_test::WidgetInputTest;

int drew(Slider2D*, uint8_t) {
  return 1;
}

class Slider2DTest : public WidgetInputTest {};

TEST_F(Slider2DTest, PositionsAreClamped) {
  struct Case {
    int32_t min, max, page;
    uint8_t items;  // 1 item list, 0 value bar
    int32_t asked, stored, last;
  };
  const Case cases[] = {
      {1, 10, 4, 1, 9, 7, 7},         // 1..10, page 4: the last first row is 7
      {1, 10, 4, 1, 0, 1, 7},         // below min
      {1, 10, 4, 1, 5, 5, 7},         // inside
      {0, 100, 0, 0, 150, 100, 100},  // value bar: up to max
      {0, 100, 0, 0, -3, 0, 100},     // value bar: down to min
      {1, 0, 10, 1, 5, 1, 1},         // an empty list: fixed, min wins
      {1, 3, 10, 1, 2, 1, 1},         // fewer items than the page: min wins over the crossed bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page << " ask " << c.asked);
    Slider2D bar;
    if (c.items)
      bar.create(0, 0, 99, 9, c.page, drew, 0, 1, 1);
    else
      bar.create_custom(0, 0, 300, 9, 1, drew, 0, 1, 1);
    bar.set_range(c.min, c.max, 0);
    EXPECT_EQ(bar.set_position(c.asked), c.stored);
    EXPECT_EQ(bar.position, c.stored);
    EXPECT_EQ(bar.last_position(), c.last);
  }
  Slider2D bar;
  bar.create(0, 0, 99, 9, 4, drew, 0, 1, 1);
  bar.set_range(1, 10, 5);
  bar.set_max(6);  // the position follows a shrinking range
  EXPECT_EQ(bar.position, 3);
  bar.set_min(4);
  EXPECT_EQ(bar.position, 4);
}

TEST_F(Slider2DTest, ThumbGeometry) {
  // A value bar 0..100 on 301 pixels with a one-pixel thumb: the thumb starts at start + 3 x position.
  Slider2D value;
  value.create_custom(100, 10, 400, 30, 1, drew, 0, 1, 1);
  value.set_range(0, 100, 0);
  for (int p : {0, 1, 50, 100}) {
    value.set_position(p);
    EXPECT_EQ(value.thumb_start(), 100 + 3 * p);
    EXPECT_EQ(value.thumb_end(), 100 + 3 * p);
    EXPECT_EQ(value.position_from_mouse(100 + 3 * p), p);
  }
  EXPECT_EQ(value.position_from_mouse(101), 0);  // nearest: 1/3 of a step rounds down
  EXPECT_EQ(value.position_from_mouse(102), 1);  // 2/3 rounds up
  EXPECT_EQ(value.position_from_mouse(-50), 0);
  EXPECT_EQ(value.position_from_mouse(900), 100);

  // An item list of 10 rows, 4 shown, on 100 pixels: the thumb is 4/10 of the bar.
  VSlider2D items;
  items.create(0, 200, 9, 299, 4, drew, 0, 1, 1);
  items.set_range(1, 10, 1);
  EXPECT_EQ(items.thumb_start(), 200);
  EXPECT_EQ(items.thumb_end(), 239);
  items.set_position(7);
  EXPECT_EQ(items.thumb_start(), 260);
  EXPECT_EQ(items.thumb_end(), 299);

  // Nothing to scroll: the thumb fills the bar.
  items.set_range(1, 0, 1);
  EXPECT_TRUE(items.is_fixed());
  EXPECT_EQ(items.thumb_start(), 200);
  EXPECT_EQ(items.thumb_end(), 299);
}

TEST_F(Slider2DTest, DragFollowsTheMouseAlongEachAxis) {
  for (int vertical : {0, 1}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    Slider2D h;
    VSlider2D v;
    Slider2D& bar = vertical ? static_cast<Slider2D&>(v) : h;
    if (vertical)
      bar.create_custom(100, 100, 120, 400, 1, drew, 0, 1, 1);
    else
      bar.create_custom(100, 100, 400, 120, 1, drew, 0, 1, 1);
    bar.set_range(0, 100, 0);
    auto at = [&](int along) { return vertical ? std::pair{110, along} : std::pair{along, 110}; };

    // Not drawn yet: presses are ignored.
    auto [px, py] = at(250);
    press(px, py);
    frame();
    EXPECT_EQ(bar.poll(), Slider2D::NOTHING);
    release(px, py);
    frame(1000);  // no double click with the next press

    ASSERT_EQ(bar.draw(1), 1);
    // A press on the track away from the thumb centres the thumb there and starts the drag.
    press(px, py);
    frame();
    EXPECT_EQ(bar.poll(), Slider2D::MOVED);
    EXPECT_EQ(bar.position, 50);
    EXPECT_EQ(bar.dragging, 1);
    // The thumb keeps its distance to the mouse.
    std::tie(px, py) = at(280);
    move_mouse(px, py);
    frame();
    EXPECT_EQ(bar.poll(), Slider2D::MOVED);
    EXPECT_EQ(bar.position, 60);
    frame();
    EXPECT_EQ(bar.poll(), Slider2D::UNCHANGED);
    // The release ends the drag after one last step at the release position.
    std::tie(px, py) = at(310);
    release(px, py);
    frame();
    EXPECT_EQ(bar.poll(), Slider2D::MOVED);
    EXPECT_EQ(bar.position, 70);
    EXPECT_EQ(bar.dragging, 0);
    // A hidden bar forgets that it was drawn.
    bar.flags.hide();
    EXPECT_EQ(bar.draw(1), 0);
    bar.flags.show();
    press(px, py);
    frame();
    EXPECT_EQ(bar.poll(), Slider2D::NOTHING);
    release(px, py);
    frame();
  }
}

}  // namespace
