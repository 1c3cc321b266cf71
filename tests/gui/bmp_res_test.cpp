// Interface bitmap tables read from the sample interface set: rows by position, edge values, the
// case-insensitive find, the open game set restored, and closing that empties the table.
#include "gui/bmp_res.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "platform/os/os_path.h"
#include "tests/gui/sample_sets_fixture.h"
#include "tests/support/test_support.h"

namespace {

using BmpResTest = SampleSetsTest;

TEST_F(BmpResTest, RowsAreReadByPosition) {
  BmpRes res;
  ASSERT_EQ(res.open("TEST2D"), 1);
  EXPECT_EQ(res.loaded, 1);
  ASSERT_EQ(res.count, 5);
  struct Row {
    const char* name;
    const char* texture;
    int x1, y1, x2, y2, turns, width, height;
  } rows[] = {
      {"PANEL", "TEST", 8, 4, 27, 13, 0, 20, 10},
      {"WHOLE", "TEST", -1, -1, -1, -1, 0, 64, 64},
      {"TURNED", "TEST", 0, 0, 19, 9, 1, 10, 20},
      {"PANEL", "OTHER", 0, 0, 1, 1, 0, 2, 2},
      {"EDGE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 9999, -999, 0, 0, 9, 9999, -999},
  };
  for (int i = 0; i < 5; ++i) {
    const BmpEntry* e = res[i + 1];
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, rows[i].name);
    EXPECT_STREQ(e->texture, rows[i].texture);
    EXPECT_EQ(e->x1, rows[i].x1) << i;
    EXPECT_EQ(e->y1, rows[i].y1) << i;
    EXPECT_EQ(e->x2, rows[i].x2) << i;
    EXPECT_EQ(e->y2, rows[i].y2) << i;
    EXPECT_EQ(e->turns, rows[i].turns) << i;
    EXPECT_EQ(e->width, rows[i].width) << i;
    EXPECT_EQ(e->height, rows[i].height) << i;
  }
  EXPECT_EQ(res[0], nullptr);
  EXPECT_EQ(res[6], nullptr);
}

TEST_F(BmpResTest, FindIgnoresCaseAndTakesTheFirstRow) {
  BmpRes res;
  ASSERT_EQ(res.open("TEST2D"), 1);
  for (const char* name : {"panel", "PANEL", "Panel"}) {
    const BmpEntry* e = res.find(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->texture, "TEST");
  }
  EXPECT_NE(res.find("turned"), nullptr);
  EXPECT_EQ(res.find("PANE"), nullptr);
  EXPECT_EQ(res.find("PANELS"), nullptr);
  EXPECT_EQ(res.find(nullptr), nullptr);
}

TEST_F(BmpResTest, ClosingEmptiesTheTable) {
  BmpRes res;
  ASSERT_EQ(res.open("TEST2D"), 1);
  const int32_t blocks = mem.count;
  res.close();
  EXPECT_EQ(mem.count, blocks - 1);
  // A find after closing must not read the freed rows.
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(res.entries, nullptr);
  EXPECT_EQ(res.loaded, 0);
  EXPECT_EQ(res.find("PANEL"), nullptr);
  EXPECT_EQ(res[1], nullptr);
  res.close();  // twice is harmless
  // Reopening in place reads the table again.
  ASSERT_EQ(res.open("TEST2D"), 1);
  ASSERT_EQ(res.open("TEST2D"), 1);
  EXPECT_EQ(res.count, 5);
}

TEST_F(BmpResTest, TheOpenGameSetIsRestored) {
  const int std_set = game_set.find("STD"), interface_set = game_set.find("INTERFAC");
  ASSERT_GT(std_set, 0);
  ASSERT_GT(interface_set, 0);
  BmpRes res;
  // Another set open: switched and switched back, found or not.
  game_set.select(std_set);
  EXPECT_EQ(res.open("TEST2D"), 1);
  EXPECT_EQ(game_set.current, std_set);
  EXPECT_EQ(game_set.set_open, 1);
  EXPECT_EQ(res.open("NOSUCH"), 0);
  EXPECT_EQ(res.loaded, 0);
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(game_set.current, std_set);
  EXPECT_EQ(game_set.set_open, 1);
  // The interface set itself open: it stays open.
  game_set.close_set();
  game_set.select(interface_set);
  EXPECT_EQ(res.open("TEST2D"), 1);
  EXPECT_EQ(game_set.current, interface_set);
  EXPECT_EQ(game_set.set_open, 1);
  EXPECT_EQ(BmpRes::interface_set, interface_set);
}

}  // namespace
