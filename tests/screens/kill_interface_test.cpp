// The kill-count panels: the counter texts of each kind, starting over an up panel, and which ending
// lets the ordinary units' life bars hide again.
#include "screens/kill_interface.h"

#include <gtest/gtest.h>

#include <string>

#include "game/scenario.h"
#include "script/script_imports.h"
#include "tests/support/test_imports.h"

namespace {

class KillPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    script_imports.scenario = [] { return &scenario(); };
    Scenario& s = scenario();
    s.citizens_killed = s.fcitizens_killed = s.houses_burnt = s.citizens_saved = s.gold_crates = 0;
    s.count_time[0] = 0;
  }
  void TearDown() override { use_test_imports(); }
  static Scenario& scenario() {
    static Scenario s;
    return s;
  }
  static std::string text(uint8_t type, int32_t limit) {
    char out[48];
    KillInterface::counter_text(type, limit, out, sizeof out);
    return out;
  }
  KillInterface k;
};

TEST_F(KillPanelTest, CounterTexts) {
  Scenario& s = scenario();
  s.citizens_killed = 3;
  s.fcitizens_killed = 4;
  s.houses_burnt = 5;
  s.citizens_saved = 6;
  s.gold_crates = 7;
  s.count_time[0] = 5000;
  struct Case {
    uint8_t type;
    int32_t limit;
    const char* text;
  };
  for (const Case& c :
       {Case{0, 10, "3/10"}, Case{1, 10, "4/10"}, Case{2, 9, "5/9"}, Case{3, 125, "2:0"},
        Case{3, 3725, "2:0"}, Case{4, 8, "6/8"}, Case{5, 12, "7/12"}, Case{6, 1, ""}, Case{3, 4, "0:0"}})
    EXPECT_EQ(text(c.type, c.limit), c.text) << int(c.type) << " " << c.limit;
}

TEST_F(KillPanelTest, StartingAndEndingPanels) {
  k.start(2);
  k.start(3);
  EXPECT_EQ(k.type_1, 3) << "starting an up panel changes its kind";
  EXPECT_EQ(k.common_bars_hidden, 1);
  k.end();
  k.start(0);
  k.start_2(4);
  EXPECT_EQ(k.common_bars_hidden, 0);
  k.end();
  EXPECT_EQ(k.common_bars_hidden, 0) << "the other panel still counts kills";
  EXPECT_TRUE(k.is_active());
  k.end_2();
  EXPECT_EQ(k.common_bars_hidden, 1);
  EXPECT_FALSE(k.is_active());
  // Ending panel 2 when it is not up changes nothing.
  k.start(1);
  k.end_2();
  EXPECT_EQ(k.common_bars_hidden, 0);
  EXPECT_EQ(k.shown_1, 1);
  // A kill-counting panel ended beside one that counts something else hides the bars.
  k.start_2(5);
  k.end();
  EXPECT_EQ(k.common_bars_hidden, 1);
}

}  // namespace
