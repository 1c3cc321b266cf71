// The nations' day: the drift of one random pair's liking, the market between nations, the scores that
// decide the answers to messages, and the answers themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "nations/talk_res.h"
#include "tests/nations/nations_fixture.h"

namespace {

class NationDayTest : public NationsTest {
 protected:
  void SetUp() override {
    NationsTest::SetUp();
    talk_res.init();
  }
  void TearDown() override {
    talk_res.init();
    NationsTest::TearDown();
  }
  // Leaves only nations 1 and 2 alive.
  static void keep_two() { nation(3).deleted = nation(4).deleted = 1; }
};

constexpr int HIGH[9] = {-10, -1, -1, 0, 0, 1, 1, 1, 1};
constexpr int MID[9] = {-5, -1, -1, -1, 0, 1, 1, 1, 2};
constexpr int LOW[5] = {-1, -1, -1, 0, 3};

TEST_F(NationDayTest, TheDriftOfAPairTakesItsBandFromTheirAverageLiking) {
  keep_two();
  struct Case {
    int a, b;
    const int* table;
    int table_size;
  } cases[] = {{30, 12, HIGH, 9},  {30, 9, MID, 9},     {-20, -21, LOW, 5},
               {-19, -20, MID, 9}, {100, 100, HIGH, 9}, {-100, -100, LOW, 5}};
  for (const Case& c : cases) {
    // Over many seeds the bands' tables part, so a wrong band shows.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      nation(1).relation(2).value = c.a;
      nation(2).relation(1).value = c.b;
      Misc expect;
      expect.set_seed(seed);
      const int k = expect.random(2) + 1;
      expect.random(1);
      const int d = c.table[expect.random(c.table_size)];
      misc.set_seed(seed);
      nation_array.drift_relations();
      EXPECT_EQ(misc.seed(), expect.seed()) << "three draws";
      EXPECT_EQ(nation(1).relation(2).value, std::clamp(c.a + d, -100, 100))
          << c.a << "/" << c.b << " " << seed;
      EXPECT_EQ(nation(2).relation(1).value, std::clamp(c.b + d, -100, 100))
          << c.a << "/" << c.b << " " << seed;
      (void)k;
    }
  }
}

TEST_F(NationDayTest, WithOneLiveNationTheDriftDrawsNothing) {
  nation(2).deleted = nation(3).deleted = nation(4).deleted = 1;
  misc.set_seed(77);
  nation_array.drift_relations();
  EXPECT_EQ(misc.seed(), 77u);
  // The market still runs for the one nation: one draw for its home round, one for the trade.
  nation_array.run_market();
  EXPECT_NE(misc.seed(), 77u);
}

TEST_F(NationDayTest, ANationWithLessThanOnePersonTakesNoPartInTheMarket) {
  Nation& x = nation(1);
  x.population = 0.5f;
  const float cash = x.cash, demand = x.demand_rate, share = x.home_share;
  nation_array.run_market();
  EXPECT_EQ(x.cash, cash);
  EXPECT_EQ(x.consumption, 0.0f);
  EXPECT_EQ(x.population, 0.5f);
  EXPECT_EQ(x.demand_rate, demand);
  EXPECT_EQ(x.home_share, share);
  EXPECT_EQ(x.tax_income, 0.0f);
  // The others did trade at home.
  EXPECT_GT(nation(2).consumption, 0.0f);
}

TEST_F(NationDayTest, WithoutTreatiesNationsOnlyBuyAtHome) {
  misc.set_seed(9);
  Misc expect;
  expect.set_seed(9);
  const float r = expect.random_float(0.99f, 1.01f);
  nation_array.run_market();
  for (int n = 1; n <= 4; ++n)
    for (int m = 1; m <= 4; ++m) {
      EXPECT_EQ(nation(n).relation(m).imports, 0.0f);
      EXPECT_EQ(nation(n).relation(m).exports, 0.0f);
    }
  // At home each person buys what the day's money after tax pays for, within the day's wants.
  const Nation& x = nation(1);
  const float budget = 1.0f / 365.0f * r - 0.1f / 365.0f;
  EXPECT_NEAR(x.consumption, std::min(0.9f / 365.0f, budget / 1.005f) * 10000.0f, 0.01f);
  EXPECT_GT(x.tax_income, 0.0f);
  EXPECT_EQ(x.tax_income, x.income[2]);
}

TEST_F(NationDayTest, TradeBetweenTreatyPartnersCreditsBothTariffsToTheBuyer) {
  keep_two();
  nation(1).set_mutual_flag(2, true);
  // Nation 1 wants far more than it makes: it buys abroad.
  nation(1).home_share = 0.1f;
  nation(1).production_rate = 0.0f;
  nation(1).income_rate = 10.0f;
  nation_array.run_market();
  const float bought = nation(1).relation(2).imports;
  EXPECT_GT(bought, 0.0f);
  EXPECT_EQ(nation(2).relation(1).exports, bought);
  EXPECT_EQ(nation(1).relation(2).exports, 0.0f);
  // Nation 1's tax income holds the two tariffs of what it bought; the seller's none of them.
  const float tariffs = bought * (nation(1).import_tariff + nation(2).export_tariff);
  const float home_tax = nation(1).tax_rate / 365.0f * nation(1).population;
  EXPECT_NEAR(nation(1).tax_income, home_tax + tariffs, 0.01f);
}

TEST_F(NationDayTest, TheTaxNeverTakesMoreThanTheDaysBudget) {
  Nation& x = nation(1);
  x.income_rate = 0.05f;
  x.tax_rate = 0.1f;
  misc.set_seed(5);
  Misc expect;
  expect.set_seed(5);
  const float r = expect.random_float(0.99f, 1.01f);
  nation_array.run_market();
  EXPECT_EQ(x.consumption, 0.0f) << "nothing is left to buy with";
  EXPECT_NEAR(x.tax_income, 0.05f / 365.0f * r * 10000.0f, 0.001f);
  // Wants unmet and no money: demand falls, the home share rises.
  EXPECT_LT(x.demand_rate, 0.9f);
  EXPECT_GT(x.home_share, 0.98f);
}

TEST_F(NationDayTest, TheHomeShareStaysWithinItsLimits) {
  struct Case {
    float income_rate, home_share, production_rate;
    bool rises;
    float limit;
  } cases[] = {{50.0f, 0.1f, 5.0f, false, 0.1f},      // money left, wants met: demand up, share down
               {0.00001f, 1.0f, 1.02f, true, 1.0f}};  // no money, wants unmet: share up
  for (const Case& c : cases) {
    Nation& x = nation(1);
    x.income_rate = c.income_rate;
    x.home_share = c.home_share;
    x.production_rate = c.production_rate;
    x.demand_rate = 0.9f;
    x.tax_rate = 0.0f;
    for (int day = 0; day < 3; ++day) nation_array.run_market();
    EXPECT_EQ(x.home_share, c.limit);
    EXPECT_EQ(x.demand_rate < 0.9f, c.rises);
  }
}

TEST_F(NationDayTest, TributeAndAidScoresWithAProfitOfZeroCountHalfTheCost) {
  Nation& x = nation(1);
  x.cash = 5000;
  x.profit = x.profit_last = 0;
  x.economy_score = 1000;
  x.military_score = 10;
  nation(2).military_score = 10;
  x.relation(2).value = 0;
  struct Case {
    float amount, profit;
    float cost;
  } cases[] = {{0, 0, 0.5f}, {100, 0, 0.5f}, {100, -300, 0.5f}, {100, 50, 0.5f}, {100, 400, 0.125f}};
  game_info.day_of_year = 365;
  for (const Case& c : cases) {
    x.profit = c.profit;
    const float base = 0.01f * 1000 * 0.002f - c.amount / 5000 * 0.5f;
    const float tribute = x.tribute_score(2, c.amount);
    const float aid = x.aid_score(2, c.amount);
    EXPECT_FALSE(std::isnan(tribute)) << c.amount << " " << c.profit;
    EXPECT_FLOAT_EQ(tribute, base - c.cost) << c.amount << " " << c.profit;
    EXPECT_FLOAT_EQ(aid, base - c.cost) << c.amount << " " << c.profit;
  }
  // Half the cash or more: never paid.
  EXPECT_EQ(x.tribute_score(2, 2500), 0.0f);
  EXPECT_EQ(x.aid_score(2, 2600), 0.0f);
}

TEST_F(NationDayTest, TheRecruitsAreCutToThePopulation) {
  nation(1).population = 40.7f;
  nation(1).recruits = 100;
  nation(1).next_day();
  EXPECT_EQ(nation(1).recruits, 40);
  EXPECT_FLOAT_EQ(nation(1).population_score, 0.407f);
  EXPECT_FLOAT_EQ(nation(1).military_score, 10.0f) << "scored before the cut";
  EXPECT_EQ(nation(1).reputation_score, nation(1).reputation);
}

TEST_F(NationDayTest, AttackFlagsMoveOnByADay) {
  nation(2).attacked_today = 1;
  nation(2).next_day();
  EXPECT_EQ(nation(2).attacked_recently, 1);
  EXPECT_EQ(nation(2).attacked_today, 0);
  EXPECT_EQ(nation(2).attacked_date, game_info.current_day);
  nation(2).next_day();
  EXPECT_EQ(nation(2).attacked_recently, 0);
}

// A tribute offer from nation 2 to nation 1: always accepted when answered.
TalkMsg tribute_offer(int amount) {
  TalkMsg m;
  m.type = TALK_GIVE_TRIBUTE;
  m.from = 2;
  m.to = 1;
  m.param1 = static_cast<int16_t>(amount);
  return m;
}

TEST_F(NationDayTest, MessagesAreAnsweredOnlyInTheirTimeAndWhileYoung) {
  struct Case {
    const char* what;
    int answer_date_in;  // days from today of the receiver's answer date for the type
    int age;             // days since the message was sent
    int reply;
  } cases[] = {{"answered", 0, 0, TALK_ACCEPTED},
               {"its answer date still to come", 3, 0, TALK_WAITING},
               {"29 days old", 0, 29, TALK_ACCEPTED},
               {"30 days old", 0, 30, TALK_WAITING},
               {"older than 30 days", -5, 31, TALK_WAITING}};
  const int start = game_info.current_day;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    talk_res.init();
    game_info.current_day = start;
    nation(1).relation(2).talk_date[TALK_GIVE_TRIBUTE] = start + c.age + c.answer_date_in;
    const int n = talk_res.send(tribute_offer(100), false);
    ASSERT_NE(n, 0);
    game_info.current_day = start + c.age;
    nation(1).process_talk();
    EXPECT_EQ(talk_res.get_talk_msg(n).reply, c.reply);
  }
}

TEST_F(NationDayTest, ATributeDemandOfHalfTheCashIsAlwaysRejected) {
  nation(1).cash = 1000;
  TalkMsg m;
  m.type = TALK_DEMAND_TRIBUTE;
  m.from = 2;
  m.to = 1;
  m.param1 = 500;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    talk_res.init();
    nation(1).relation(2).talk_date[TALK_DEMAND_TRIBUTE] = 0;
    misc.set_seed(seed);
    const int n = talk_res.send(m, false);
    nation(1).process_talk();
    EXPECT_EQ(talk_res.get_talk_msg(n).reply, TALK_REJECTED) << seed;
    EXPECT_EQ(nation(1).cash, 1000.0f);
  }
}

TEST_F(NationDayTest, ADayRunsEveryNationThenTheDriftThenTheMarket) {
  nation(3).deleted = 1;
  nation(3).recruits = 5;
  nation(3).population = 3;
  const float population = nation(1).population;
  nation_array.next_day();
  EXPECT_EQ(nation(3).recruits, 5) << "a dissolved nation has no day";
  EXPECT_EQ(nation(3).population, 3.0f);
  EXPECT_GT(nation(1).population, population);
  EXPECT_GT(nation(1).population_score, 0.0f);
  EXPECT_EQ(nation_array.processing, 0);
}

}  // namespace
