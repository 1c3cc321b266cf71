// The combo box's value picker: stepping with wrap-around by its arrows, an empty picker, the
// selection of a first item without a caption, removing items, and the parts following the box.
#include "gui/combo_box.h"

#include <gtest/gtest.h>

#include "gui/button_2d.h"
#include "gui/interface_res.h"
#include "tests/gui/interface_table_fixture.h"

namespace {

using namespace widget_test;

class ComboBoxTest : public InterfaceTableTest {
 protected:
  void SetUp() override {
    InterfaceTableTest::SetUp();
    ASSERT_EQ(common_element_2_interface_res.open("COMMELE2"), 1);
  }
  void TearDown() override {
    common_element_2_interface_res.close();
    InterfaceTableTest::TearDown();
  }
  // Clicks an arrow of the drawn box and answers the poll of the release frame.
  int click_arrow(ComboBox& box, const Button2D* arrow) {
    const int x = arrow->x1 + 5, y = arrow->y1 + 5;
    box.draw(1, 7);
    press(x, y);
    frame(600);
    box.poll();
    release(x, y);
    frame();
    return box.poll();
  }
};

TEST_F(ComboBoxTest, ArrowsWrapAround) {
  ComboBox box;
  box.create(100, 100, ComboBox::VALUE_PICKER, 1, 1);
  for (const char* n : {"one", "two", "three"}) box.add_item(n);
  EXPECT_EQ(box.selected, 1);
  EXPECT_STREQ(box.plate->caption, "");  // the caption waits for select
  box.select(1);
  EXPECT_STREQ(box.plate->caption, "one");
  struct Step {
    bool right;
    int answer, selected;
  };
  for (const Step& s : {Step{false, 1, 3}, Step{false, 1, 2}, Step{true, 2, 3}, Step{true, 2, 1}}) {
    EXPECT_EQ(click_arrow(box, s.right ? box.right : box.left), s.answer);
    EXPECT_EQ(box.selected, s.selected);
    EXPECT_EQ(box.plate->caption, box.item_name(s.selected));
  }

  ComboBox empty;
  empty.create(100, 300, ComboBox::VALUE_PICKER, 1, 1);
  EXPECT_EQ(click_arrow(empty, empty.left), 1);
  EXPECT_EQ(click_arrow(empty, empty.right), 2);
  EXPECT_EQ(empty.selected, 0);
  EXPECT_STREQ(empty.plate->caption, "");
}

TEST_F(ComboBoxTest, ItemsAndLayout) {
  ComboBox box;
  box.create(100, 100, ComboBox::VALUE_PICKER, 1, 1);
  for (const char* n : {"one", "two", "three"}) box.add_item(n);
  box.select(3);
  box.remove_item(2);
  EXPECT_EQ(box.item_count(), 2);
  EXPECT_EQ(box.item_name(2), "three");
  EXPECT_EQ(box.selected, 3);  // the number does not change
  EXPECT_EQ(box.find_item("three"), 2);
  box.remove_item(1);
  box.remove_item(1);
  EXPECT_EQ(box.item_count(), 0);
  EXPECT_EQ(box.items.capacity(), 0u);  // the block is freed

  box.move_to(150, 80, 0.0f, 0.0f, 1, 0);
  box.set_alpha(0, 0.0f, 0.0f, 1, 0);
  box.update();
  EXPECT_EQ(box.plate->x1, 150);
  EXPECT_EQ(box.left->x1, 150 + 35);
  EXPECT_EQ(box.right->hit_y1, 80 + 11);
  EXPECT_EQ(box.plate->alpha, 0.0f);
  box.set_highlight(1);
  EXPECT_EQ(box.plate->highlight, 1);

  ComboBox never;
  EXPECT_EQ(never.add_item("x"), 0);
  EXPECT_EQ(never.item_name(1), "");
}

}  // namespace
