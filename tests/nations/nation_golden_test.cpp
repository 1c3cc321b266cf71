// Thirty game days of four nations from a fixed seed, with a few messages waiting: the nations after
// each day against the golden file beside this test (TESS_UPDATE_REFERENCES=1 writes it anew), and
// the same text from a second run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nations/nations_report.h"
#include "nations/news_array.h"
#include "nations/talk_res.h"
#include "tests/nations/nations_fixture.h"
#include "tests/support/test_support.h"

namespace {

class ThirtyDays : public NationsTest {
 protected:
  void TearDown() override {
    talk_res.init();
    news_array.deinit();
    NationsTest::TearDown();
  }
  static void send(int type, int from, int to, int param1 = 0, int param2 = 0) {
    TalkMsg m;
    m.type = static_cast<int16_t>(type);
    m.from = static_cast<uint8_t>(from);
    m.to = static_cast<uint8_t>(to);
    m.param1 = static_cast<int16_t>(param1);
    m.param2 = static_cast<int16_t>(param2);
    talk_res.send(m, true);
  }
  // A fresh start from the seed, then thirty days as the calendar runs them.
  std::string run() {
    nation_array.deinit();
    talk_res.init();
    news_array.init();
    game_info.init(1415, 6, 21);
    misc.set_seed(20260415);
    nation_array.init();
    nation_array.player_nation = 1;
    nation(1).set_relation_status(2, RELATION_WAR, false);
    nation(1).set_mutual_flag(3, true);
    nation(2).set_mutual_flag(4, true);
    nation(3).relation(4).value = 30;
    nation(4).relation(3).value = 12;
    nation(4).production_rate = 1.3f;
    send(TALK_PROPOSE_TRADE_TREATY, 2, 3);
    send(TALK_REQUEST_CEASE_FIRE, 2, 1);
    send(TALK_GIVE_TRIBUTE, 4, 1, 300);
    send(TALK_DEMAND_AID, 3, 1, 400);
    send(TALK_REQUEST_BUY_FOOD, 1, 4, 50, 30);
    std::string out;
    for (int day = 1; day <= 30; ++day) {
      const CalendarSteps due = game_info.next_day();
      nation_array.next_day();
      talk_res.next_day();
      if (due.monthly) nation_array.next_month();
      if (due.yearly) nation_array.next_year();
      out += "day " + std::to_string(day) + ", messages " + std::to_string(talk_res.live_count()) +
             ", news " + std::to_string(news_array.size()) + "\n";
      out += nations_report(nation_array);
    }
    return out;
  }
};

TEST_F(ThirtyDays, TheNationsAfterEachDayMatchTheGoldenFile) {
  const std::string first = run();
  const std::string second = run();
  EXPECT_EQ(first, second) << "one seed, one history";
  const auto golden = source_dir() / "tests/nations/fixtures/thirty_days.txt";
  if (std::getenv("TESS_UPDATE_REFERENCES")) {
    write_file(golden, first);
    return;
  }
  EXPECT_EQ(first, read_file(golden));
}

}  // namespace
