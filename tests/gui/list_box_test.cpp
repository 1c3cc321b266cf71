// The list box: items (growth, find, remove), visible rows, hover, picking by press and release,
// the gap between rows, and the rows and texts it draws.
#include "gui/list_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/game_set.h"
#include "gui/bmp_res.h"
#include "gui/renderer_2d.h"
#include "platform/os/os_path.h"
#include "tests/gui/widget_input_fixture.h"
#include "tests/support/test_support.h"

namespace {

using widget_test::WidgetInputTest;

// Rows 28 pixels apart from (100, 100); the hit area of a row is the overlay's size, read from the
// sample table: "BTN_UP" is 32 x 16, placed 4, 2 into the row.
class ListBoxTest : public WidgetInputTest {
 protected:
  // The working folder is switched first because the game sets and "WIDGETS" are opened by bare
  // name from the sample folder. The listings are forgotten after each switch, here and in
  // TearDown.
  void SetUp() override {
    WidgetInputTest::SetUp();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    BmpRes::interface_set = 0;
    ASSERT_EQ(res_.open("WIDGETS"), 1);
    ASSERT_EQ(screen_2d.init(), 1);
  }
  // The table and the game sets are closed while the sample folder is still the working folder.
  // The lists hold a pointer to res_, but as locals of the test body they are gone by now.
  void TearDown() override {
    screen_2d.deinit();
    res_.close();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    WidgetInputTest::TearDown();
  }
  // The box spans y 100 to 379 inclusive, 280 pixels, so ten rows of 28 fit. A failed assertion
  // here only leaves this helper; the test itself runs on.
  void make(ListBox& list, int fixed_rows) {
    list.create(100, 100, 300, 379, fixed_rows, &res_, nullptr, 4, 2, 28, "BTN_DIS", "BTN_UP", "BTN_DN",
                "BTN_HV", 1, 1);
    ASSERT_EQ(list.created, 1);
  }
  std::unique_ptr<ScopedCwd> cwd_;
  BmpRes res_;
};

TEST_F(ListBoxTest, ItemsGrowFindAndRemove) {
  ListBox list;
  make(list, 0);
  // Both ends are inclusive: 4 + 32 - 1 = 35 and 2 + 16 - 1 = 17.
  EXPECT_EQ(list.image_x2, 4 + 32 - 1);
  EXPECT_EQ(list.image_y2, 2 + 16 - 1);
  for (const char* n : {"one", "two", "three", "four", "five"}) list.add(n);
  EXPECT_EQ(list.capacity, 5);
  // add() answers the zero-based index of the new item, while find(), item() and remove() count
  // from 1, so the same item is 5 here and 6 below; find() keeps 0 for "not found".
  EXPECT_EQ(list.add("two"), 5);
  EXPECT_EQ(list.capacity, 10);
  EXPECT_EQ(list.find("two"), 6);  // the later of two equal names
  EXPECT_EQ(list.find("TWO"), 0);
  list.remove(1);
  EXPECT_EQ(list.item(1), "two");
  EXPECT_EQ(list.item(2), "three");
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.capacity, 10);  // the block does not shrink

  // Refusals leave it not created.
  ListBox bad;
  // Refused in turn: no table, no name for the second bitmap, whose size gives the hit area, and a
  // second name that the table lacks.
  bad.create(0, 0, 10, 10, 0, nullptr, nullptr, 0, 0, 10, nullptr, "BTN_UP", nullptr, nullptr, 1, 1);
  EXPECT_EQ(bad.created, 0);
  bad.create(0, 0, 10, 10, 0, &res_, nullptr, 0, 0, 10, "BTN_UP", nullptr, nullptr, nullptr, 1, 1);
  EXPECT_EQ(bad.created, 0);
  bad.create(0, 0, 10, 10, 0, &res_, nullptr, 0, 0, 10, nullptr, "NOSUCH", "BTN_UP", nullptr, 1, 1);
  EXPECT_EQ(bad.created, 0);
  EXPECT_EQ(bad.draw(1, 7), 0);
  EXPECT_EQ(bad.poll(), 0);
}

TEST_F(ListBoxTest, VisibleRowsFollowTheFixedRowsFlag) {
  // The box fits 10 rows; 3 items.
  for (int fixed : {0, 1}) {
    ListBox list;
    make(list, fixed);
    for (const char* n : {"a", "b", "c"}) list.add(n);
    EXPECT_EQ(list.visible_count(), fixed ? 10 : 3);
  }
}

TEST_F(ListBoxTest, PickingByPressAndRelease) {
  ListBox list;
  make(list, 0);
  for (const char* n : {"a", "b", "c"}) list.add(n);
  // Not drawn yet: nothing.
  press(110, 110);
  // The press and its release are both used up before the first draw, so the steps below start
  // with the button up.
  frame();
  EXPECT_EQ(list.poll(), 0);
  release(110, 110);
  frame();
  list.draw(1, 7);
  ASSERT_EQ(list.drawn, 1);

  struct Step {
    const char* what;
    int x, y;
    int action;  // 0 move, 1 press, 2 release
    // A press that is taken answers -1 and a pick answers the row from 1; hovered counts from 0,
    // with -1 for no row.
    int answer, hovered;
  };
  // The steps share one list, so their order matters: each starts from the pressed state the last
  // one left. Row 1's overlay covers y 102 to 117, so 105 hits it and 120 falls in the gap; row
  // 3's covers 158 to 173, so 161 picks 3 although the press began on row 1.
  const Step steps[] = {
      {"hover row 2", 110, 100 + 28 + 5, 0, 0, 1},
      {"gap below row 1's overlay", 110, 100 + 20, 0, 0, -1},
      {"press on row 1", 110, 105, 1, -1, 0},
      {"release off the list keeps it pressed", 500, 105, 2, 0, -1},
      {"no new press while pressed", 110, 105 + 56, 1, 0, 2},
      {"release over row 3 picks it", 110, 105 + 56, 2, 3, 2},
      {"press in the gap", 110, 100 + 20, 1, -1, -1},
      {"release in the gap picks nothing", 110, 100 + 20, 2, 0, -1},
      {"still pressed: a press on row 2 starts nothing", 110, 100 + 28 + 3, 1, 0, 1},
      {"a later release over row 2 picks it", 110, 100 + 28 + 3, 2, 2, 1},
      {"below the last item", 110, 100 + 3 * 28 + 5, 0, 0, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.action == 1)
      press(s.x, s.y);
    else if (s.action == 2)
      release(s.x, s.y);
    else
      move_mouse(s.x, s.y);
    frame();
    EXPECT_EQ(list.poll(), s.answer);
    EXPECT_EQ(list.hovered(), s.hovered);
  }
}

TEST_F(ListBoxTest, StatesMarkHoverAndPress) {
  ListBox list;
  make(list, 0);
  for (const char* n : {"a", "b"}) list.add(n);
  // Without this draw poll() would ignore the press.
  list.draw(1, 7);
  press(110, 105);
  frame();
  EXPECT_EQ(list.poll(), -1);
  EXPECT_EQ(list.items[0].state, ListBox::STATE_HOVER | ListBox::STATE_PRESSED);
  move_mouse(110, 133);
  frame();
  list.poll();
  EXPECT_EQ(list.items[0].state, 0);
  // The button is still held, so the pressed mark moves along with the hover.
  EXPECT_EQ(list.items[1].state, ListBox::STATE_HOVER | ListBox::STATE_PRESSED);
  // Clearing also disables the list, so poll() answers 0 with the pointer still on row 2.
  list.clear_selection();
  EXPECT_EQ(list.flags.enabled, 0);
  EXPECT_EQ(list.items[1].state, 0);
  EXPECT_EQ(list.poll(), 0);
}

}  // namespace
