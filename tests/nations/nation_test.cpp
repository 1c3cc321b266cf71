// The nations and their relations: creation from the table, hostility, the status rules, reputation,
// accounts, recruiting, the sorted lists that the units keep and surrender.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "nations/nations_imports.h"
#include "tests/nations/nations_fixture.h"

namespace {

// A few units as the nations see them through their imports.
struct FakeUnit {
  // The number of the nation that owns the unit; 0 stands for no nation, and is also what the fake
  // import answers for a unit number absent from the map.
  int nation = 0;
  bool leader = false, in_troop = false, deleted = false;
  int rank = 0;
};
// Keyed by unit number and ordered, so the last key is the highest unit in use. The sorted order
// is what lets unit_count work without a counter of its own.
std::map<int, FakeUnit> fake_units;
std::vector<int> moved_order;

// Clears both globals and points the unit imports at them, so a test that needs units calls it
// first. The readers test count() before they index, because operator[] would insert an empty unit
// for an unknown number and thereby raise unit_count.
void use_fake_units() {
  fake_units.clear();
  moved_order.clear();
  NationsImports& na = nations_imports;
  na.unit_nation = [](int32_t u) { return int32_t{fake_units.count(u) ? fake_units[u].nation : 0}; };
  na.unit_is_troop_leader = [](int32_t u) { return fake_units.count(u) && fake_units[u].leader; };
  na.unit_is_in_troop = [](int32_t u) { return fake_units.count(u) && fake_units[u].in_troop; };
  // Gives the highest unit number, not how many units exist. With units 2, 5, 6, 8 and 9 it
  // answers 9, so a loop over numbers reaches them all despite the gaps.
  na.unit_count = [] { return int32_t{fake_units.empty() ? 0 : fake_units.rbegin()->first}; };
  // A number with no unit behind it counts as deleted, so a walk over the gaps in the numbering
  // skips them.
  na.unit_is_deleted = [](int32_t u) { return !fake_units.count(u) || fake_units[u].deleted; };
  na.unit_set_nation = [](int32_t u, int32_t n) {
    // Records the order of the calls, which the map alone could not show after the nations have
    // changed.
    moved_order.push_back(u);
    fake_units[u].nation = n;
  };
  na.unit_set_rank = [](int32_t u, int32_t rank) { fake_units[u].rank = rank; };
}

using NationArrayTest = NationsTest;

TEST_F(NationArrayTest, OneNationPerRowInRowOrderAsCreated) {
  ASSERT_EQ(nation_array.size(), 4);
  const char* names[] = {"French", "English", "Mercenaries", "Scots"};
  for (int n = 1; n <= 4; ++n) {
    const Nation& x = nation(n);
    EXPECT_EQ(x.recno, n);
    EXPECT_EQ(x.res_id, n);
    EXPECT_EQ(x.res_code, n);
    EXPECT_STREQ(x.name, names[n - 1]);
    EXPECT_EQ(x.kind, 3);
    EXPECT_EQ(x.cash, 5000.0f);
    EXPECT_EQ(x.reputation, 10.0f);
    EXPECT_EQ(x.military_strength, 50);
    EXPECT_EQ(x.recruits, 100);
    EXPECT_EQ(x.population, 10000.0f);
    EXPECT_EQ(x.home_share, 0.98f);
    for (int m = 1; m <= 20; ++m) EXPECT_EQ(x.relation_status(m), RELATION_NEUTRAL) << n << " for " << m;
    for (float p : x.personality) {
      EXPECT_GE(p, 0.0f);
      EXPECT_LE(p, 1.0f);
    }
  }
  // Row 3 names ORC, the second row of the RACE table, so the code in the nation's row has been
  // resolved to a race number.
  EXPECT_EQ(nation(3).race_id(), 2);
  // Six draws per nation, in creation order, from the shared generator.
  misc.set_seed(12345);
  // Replays the seed and throws away nation 1's six draws; the seventh must then be the first
  // personality value of nation 2. An added draw, or another order of creation, would break this
  // equality.
  for (int k = 0; k < 6; ++k) misc.random_unit_closed();
  EXPECT_EQ(nation(2).personality[0], misc.random_unit_closed());
  EXPECT_EQ(nation_array[0], nullptr);
  EXPECT_EQ(nation_array[5], nullptr);
}

// The entry of the first nation named decides, so {1, 2} is hostile while {2, 1} is not. Nation 3
// gets hostile entries in both directions before it is marked deleted, which shows that the
// deletion overrides what the entries say.
TEST_F(NationArrayTest, HostilityReadsTheFirstNationsEntryAndNoNationIsNeverHostile) {
  nation(1).set_hostile(2, true);  // only nation 1's entry
  nation(3).set_hostile(2, true);
  nation(2).set_hostile(3, true);
  nation(3).deleted = 1;
  // Nation 0 stands against everyone; a number outside the table, a free slot (5) or a deleted
  // nation (3) is nobody, on either side.
  struct Case {
    // Equal numbers are never hostile here, not even {0, 0}. The row {5, 0, 1} shows that nation 0
    // on either side outweighs a free slot on the other, while {5, 1} and {1, 5} answer 0.
    int a, b, hostile;
  } cases[] = {{4, 4, 0}, {0, 4, 1}, {4, 0, 1}, {21, 4, 0}, {-1, 4, 0}, {4, 21, 0}, {4, -1, 0}, {5, 1, 0},
               {1, 5, 0}, {5, 0, 1}, {3, 2, 0}, {2, 3, 0},  {1, 2, 1},  {2, 1, 0},  {0, 0, 0},  {1, 4, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(nation_array.is_hostile(c.a, c.b), c.hostile) << c.a << " with " << c.b;
  // Unlike set_hostile above, a change of status is mirrored: one call on nation 4 makes both
  // directions hostile.
  nation(4).set_relation_status(1, RELATION_WAR, false);
  EXPECT_EQ(nation_array.is_hostile(4, 1), 1);
  EXPECT_EQ(nation_array.is_hostile(1, 4), 1);
}

TEST_F(NationArrayTest, AnEntryOutsideTheTableIsASharedNoRelationThatKeepsNothing) {
  for (int n : {0, 21, -5, 400}) {
    // The table holds entries 1 to 20, so these four numbers fall outside it. The caller still
    // gets a reference it can write through, but the next request for such a number finds value 0
    // and hostile 1 again, and the 77 written here is lost.
    NationRelation& r = nation(1).relation(n);
    EXPECT_EQ(r.hostile, 1) << n;
    EXPECT_EQ(nation(1).relation_status(n), -1) << n;
    r.value = 77;
    r.hostile = 0;
    EXPECT_EQ(nation(1).relation(n).value, 0) << n;
    EXPECT_EQ(nation(1).relation(n).hostile, 1) << n;
  }
  // The setters must accept numbers outside the table without harm, since callers are not made to
  // check first.
  nation(1).set_relation_status(21, RELATION_WAR, false);
  nation(1).set_relation_value(21, 50);
  nation(1).set_hostile(-1, false);
  EXPECT_EQ(nation_array.relation_status(1, 21), -1);
  // Here the nation asked is missing, not the entry: record 9 was never created, and the array
  // answers -1 as it does for an entry outside the table.
  EXPECT_EQ(nation_array.relation_status(9, 1), -1);
}

// Statuses 0 and 1 in the cases are war and cease-fire. On day 4 the call for war is ignored and
// the treaty stands; on day 5 it goes through, clears the treaty on both sides and makes both
// hostile.
TEST_F(NationArrayTest, WarAfterACeaseFireWaitsFiveDaysAndThenEndsTheTradeTreatyOnBothSides) {
  struct Case {
    int days_after;
    int status_1, status_2;
    bool treaty;
  } cases[] = {{0, 1, 1, true}, {2, 1, 1, true}, {4, 1, 1, true}, {5, 0, 0, false}, {9, 0, 0, false}};
  const int start = game_info.current_day;
  for (const Case& c : cases) {
    // Each case starts from the same day, so the days do not add up from case to case. Setting the
    // cease-fire again then dates it to that day, and days_after counts from there.
    game_info.current_day = start;
    nation(1).set_relation_status(2, RELATION_CEASE_FIRE, false);
    // One call marks the trade treaty in both nations' entries, so the checks below can tell
    // whether war cleared both.
    nation(1).set_mutual_flag(2, true);
    pass_days(c.days_after);
    nation(1).set_relation_status(2, RELATION_WAR, false);
    EXPECT_EQ(nation(1).relation_status(2), c.status_1) << c.days_after;
    EXPECT_EQ(nation(2).relation_status(1), c.status_2) << c.days_after;
    EXPECT_EQ(nation(1).relation(2).trade_treaty, c.treaty) << c.days_after;
    EXPECT_EQ(nation(2).relation(1).trade_treaty, c.treaty) << c.days_after;
    // In these cases the treaty survives exactly when war was refused, so the same column also
    // serves as the opposite of hostility.
    EXPECT_EQ(nation_array.is_hostile(1, 2), !c.treaty) << c.days_after;
    EXPECT_EQ(nation_array.is_hostile(2, 1), !c.treaty) << c.days_after;
  }
  // The mirror is never blocked: nation 2 takes war from nation 1 even inside its own cease-fire.
  game_info.current_day = start;
  nation(1).set_relation_status(2, RELATION_CEASE_FIRE, false);
  pass_days(1);
  // The last argument marks the call as the mirror of a change already made by the other nation.
  // It skips the five-day wait; were it refused, the two sides could hold different statuses.
  nation(1).set_relation_status(2, RELATION_WAR, true);
  EXPECT_EQ(nation(1).relation_status(2), RELATION_WAR);
}

// Each case goes through war first, so that both sides start out hostile. Statuses 1, 3 and 4
// clear that hostility, while after 2 and 5 it is still there: leaving a war for either of them
// does not by itself end the hostility.
TEST_F(NationArrayTest, StatusesTheirHostilityAndTheCap) {
  struct Case {
    int status;
    int hostile_after_war;
  } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}};
  for (const Case& c : cases) {
    pass_days(10);  // past any cease-fire of the case before
    nation(1).set_relation_status(2, RELATION_WAR, false);
    // Puts ten days between the war and the new status, so the date check proves a fresh stamp.
    // The first case sets war upon war, and even that renews the date.
    pass_days(10);
    nation(1).set_relation_status(2, c.status, false);
    EXPECT_EQ(nation(1).relation_status(2), c.status);
    EXPECT_EQ(nation(2).relation_status(1), c.status);
    EXPECT_EQ(nation(1).relation(2).status_date, game_info.current_day);
    EXPECT_EQ(nation_array.is_hostile(1, 2), c.hostile_after_war) << c.status;
    EXPECT_EQ(nation_array.is_hostile(2, 1), c.hostile_after_war) << c.status;
  }
  // The cap only ever falls to status x 20.
  nation(3).relation(4).status_cap = 70;
  // The cap becomes the lower of its old value and status x 20. An alliance does not bring it
  // under 70, while the cease-fire, status 1, lowers it to 20.
  nation(3).set_relation_status(4, RELATION_ALLIANCE, false);
  EXPECT_EQ(nation(3).relation(4).status_cap, 70);
  nation(3).set_relation_status(4, RELATION_CEASE_FIRE, false);
  EXPECT_EQ(nation(3).relation(4).status_cap, 20);
  // Towards itself nothing changes.
  nation(3).set_relation_status(3, RELATION_WAR, false);
  EXPECT_EQ(nation(3).relation_status(3), RELATION_NEUTRAL);
}

TEST_F(NationArrayTest, AStatusOutsideZeroToFiveChangesNothing) {
  nation(1).set_relation_status(2, RELATION_FRIENDLY, false);
  // Taken before the three days pass, so a refused call that still renewed the date would be
  // noticed.
  const int date = nation(1).relation(2).status_date;
  pass_days(3);
  // The list includes the limits of a signed byte, and 255, which would turn into -1 if it were
  // narrowed to one before the range check.
  for (int status : {6, -1, 100, 127, -128, 255}) {
    nation(1).set_relation_status(2, status, false);
    EXPECT_EQ(nation(1).relation_status(2), RELATION_FRIENDLY) << status;
    EXPECT_EQ(nation(2).relation_status(1), RELATION_FRIENDLY) << status;
    EXPECT_EQ(nation(1).relation(2).status_date, date) << status;
  }
}

// A gain is scaled by (150 - reputation) / 150 when the reputation is above zero: 20 at 60 gives
// 20 x 90 / 150 = 12. Below zero a gain counts in full, as do the losses here. The result is held
// within -100 to 100, but reputation_change keeps the amount before that limit: 100 at 95 books
// 100 x 55 / 150 = 36.67, though the reputation rises by just 5.
TEST_F(NationArrayTest, ReputationGainsShrinkAsItRisesAndStayWithinItsRange) {
  struct Case {
    float start, delta, result, change;
  } cases[] = {{60, 20, 72, 12}, {-30, 20, -10, 20},     {95, 100, 100, 36.666668f},
               {0, 20, 20, 20},  {50, -200, -100, -200}, {-90, -30, -100, -30}};
  for (const Case& c : cases) {
    Nation& x = nation(1);
    x.reputation = c.start;
    x.reputation_change = 0;
    x.change_reputation(c.delta);
    EXPECT_FLOAT_EQ(x.reputation, c.result) << c.start << " + " << c.delta;
    EXPECT_FLOAT_EQ(x.reputation_change, c.change) << c.start << " + " << c.delta;
  }
}

// The cost is a share of the other nation's reputation: 20 per cent for a friendly treaty or an
// alliance, 10 for the scripted status. Stepping down from alliance to status 3 costs the same as
// falling to 2, but leaves the goodwill of both sides alone.
TEST_F(NationArrayTest, EndingATreatyCostsReputationAndGoodwill) {
  struct Case {
    int status_before;
    float other_reputation;
    int new_status;
    float reputation_after;
    bool goodwill_cleared;
  } cases[] = {{RELATION_FRIENDLY, 50, 2, 0, true},    // 10 - 50 x 20 / 100
               {RELATION_SCRIPTED, 50, 2, 5, true},    // 10 - 50 x 10 / 100
               {RELATION_ALLIANCE, -40, 2, 10, true},  // a nation of bad name costs nothing
               {RELATION_ALLIANCE, 50, 3, 0, false}};
  for (const Case& c : cases) {
    nation(1).set_relation_status(2, c.status_before, false);
    nation(1).reputation = 10;
    nation(2).reputation = c.other_reputation;
    nation(1).relation(2).goodwill = 7;
    nation(2).relation(1).goodwill = 8;
    nation(1).change_status_with_penalty(2, c.new_status);
    EXPECT_FLOAT_EQ(nation(1).reputation, c.reputation_after) << c.status_before;
    EXPECT_EQ(nation(1).relation(2).goodwill == 0, c.goodwill_cleared) << c.status_before;
    EXPECT_EQ(nation(2).relation(1).goodwill == 0, c.goodwill_cleared) << c.status_before;
    EXPECT_EQ(nation(2).relation_status(1), c.new_status);
  }
}

// A recruit costs 2 in cash, one head of population and one from the recruits. Exactly 2 in cash
// is enough; a population of 0.5 or no recruits left refuses. With test_only the answer is the
// same, but nothing is taken or booked.
TEST_F(NationArrayTest, RecruitingTakesCashPopulationAndARecruitOnlyWhenAllSuffice) {
  struct Case {
    float cash, population;
    int recruits;
    bool test_only, answer;
    float cash_after;
  } cases[] = {{1.5f, 100, 5, false, false, 1.5f}, {2, 100, 5, false, true, 0},
               {2, 0.5f, 5, false, false, 2},      {50, 100, 0, false, false, 50},
               {50, 100, 5, true, true, 50},       {1.5f, 100, 5, true, false, 1.5f}};
  for (const Case& c : cases) {
    Nation& x = nation(1);
    x.cash = c.cash;
    x.population = c.population;
    x.recruits = c.recruits;
    x.expense[9] = 0;
    const bool changes = c.answer && !c.test_only;
    EXPECT_EQ(x.take_recruit_cost(c.test_only), c.answer) << c.cash << " " << c.test_only;
    EXPECT_EQ(x.cash, c.cash_after);
    EXPECT_EQ(x.population, changes ? c.population - 1 : c.population);
    EXPECT_EQ(x.recruits, changes ? c.recruits - 1 : c.recruits);
    EXPECT_EQ(x.expense[9], changes ? 2.0f : 0.0f);
  }
}

TEST_F(NationArrayTest, StrengthNeverFallsBelowZero) {
  // From the starting 50, the first loss leaves 20; the second would give -10 and stops at 0.
  nation(1).add_strength(-30);
  EXPECT_EQ(nation(1).military_strength, 20);
  nation(1).add_strength(-30);
  EXPECT_EQ(nation(1).military_strength, 0);
  nation(1).set_military_strength(500);
  EXPECT_EQ(nation(1).military_strength, 0);
}

TEST_F(NationArrayTest, TwelveMonthProfitTakesLastYearsShareOfTheDaysLeft) {
  game_info.day_of_year = 100;
  nation(1).profit = 50;
  nation(1).profit_last = 365;
  // This year's profit plus last year's share for the days still to come: 50 + 365 x (365 - 100) /
  // 365 = 315.
  EXPECT_FLOAT_EQ(nation(1).profit_12m(), 315.0f);
  nation(1).next_year();
  EXPECT_EQ(nation(1).profit, 0.0f);
  EXPECT_EQ(nation(1).profit_last, 50.0f);
}

TEST_F(NationArrayTest, MoneyBetweenNationsBooksBothSidesAndDelaysTheMoneyMessages) {
  const int today = game_info.current_day;
  nation(1).give_money(2, 300);
  EXPECT_EQ(nation(1).cash, 4700.0f);
  EXPECT_EQ(nation(1).expense[14], 300.0f);
  EXPECT_EQ(nation(2).cash, 5300.0f);
  EXPECT_EQ(nation(2).income[5], 300.0f);
  EXPECT_EQ(nation(1).relation(2).last_gift_date, today);
  EXPECT_EQ(nation(1).relation(2).gift_total, 300);
  // The delay is 180 days times a random 70 to 129 per cent, so from 126 to 232 days in whole
  // numbers. It is set for these four message types in both nations' entries; type 12, next to
  // them, stays at 0.
  for (int type : {13, 14, 15, 16}) {
    for (const NationRelation* r : {&nation(1).relation(2), &nation(2).relation(1)}) {
      EXPECT_GE(r->talk_date[type], today + 180 * 70 / 100) << type;
      EXPECT_LE(r->talk_date[type], today + 180 * 129 / 100) << type;
    }
  }
  EXPECT_EQ(nation(1).relation(2).talk_date[12], 0);
  // A later, shorter delay never brings the date forward.
  const int date = nation(1).relation(2).talk_date[13];
  nation(1).relation(2).set_talk_delay(13, 1);
  EXPECT_EQ(nation(1).relation(2).talk_date[13], date);
}

TEST_F(NationArrayTest, ListsFollowTheUnitsTroopAndKeepOneSortedEntry) {
  use_fake_units();
  Nation& x = nation(1);
  fake_units[9] = {1, false, false};
  fake_units[4] = {1, false, false};
  x.add_unit(9);
  x.add_unit(4);
  x.add_unit(4);  // twice: one entry
  EXPECT_EQ(x.singles(), (std::vector<int16_t>{4, 9}));
  EXPECT_EQ(x.leader_count(), 0);
  // Calling add_unit again is how a unit is filed anew after its role changes: it leaves the
  // singles and enters the leaders, so it never stands in both lists here.
  fake_units[9].leader = fake_units[9].in_troop = true;  // becomes a troop leader
  x.add_unit(9);
  EXPECT_EQ(x.leaders(), (std::vector<int16_t>{9}));
  EXPECT_EQ(x.singles(), (std::vector<int16_t>{4}));
  // The unit now belongs to another nation, so add_unit on the old one takes it off the list and
  // adds nothing.
  fake_units[4].nation = 2;  // changed sides
  x.add_unit(4);
  EXPECT_EQ(x.single_count(), 0);
  x.remove_unit(9);
  // Removing a unit that is no longer listed must do nothing.
  x.remove_unit(9);
  EXPECT_EQ(x.leader_count(), 0);
}

// Growth starts from the number of entries needed, not from the old capacity: n + n / 2 + 7 in
// whole numbers. One entry gives 8, nine give 9 + 4 + 7 = 20, and twenty-one give 21 + 10 + 7 =
// 38.
TEST_F(NationArrayTest, AListGrowsByHalfAgainPlusSeven) {
  use_fake_units();
  Nation& x = nation(2);
  struct Step {
    int units, capacity;
  } steps[] = {{1, 8}, {8, 8}, {9, 20}, {20, 20}, {21, 38}};
  int added = 0;
  for (const Step& s : steps) {
    for (; added < s.units; ++added) {
      // Numbers run downwards from 100, so each new unit belongs at the front of the list. Plain
      // appending would fail the sorted check at the end.
      fake_units[100 - added] = {2, false, false};
      x.add_unit(100 - added);
    }
    EXPECT_EQ(x.single_count(), s.units);
    EXPECT_EQ(x.list_capacity(Nation::SINGLES), s.capacity) << s.units;
  }
  EXPECT_TRUE(std::is_sorted(x.singles().begin(), x.singles().end()));
}

TEST_F(NationArrayTest, SurrenderMovesEveryUnitHighestFirstAndLeavesTheNationDissolved) {
  use_fake_units();
  fake_units[2] = {3};
  fake_units[5] = {3};
  fake_units[6] = {1};
  fake_units[8] = {3};
  fake_units[9] = {3, false, false, true};  // deleted: stays
  nation(3).king_recno = 8;
  // The walk begins at 9, the highest unit number. It passes over 9 as deleted, 7, 4, 3 and 1 as
  // absent and 6 as already nation 1's, which leaves 8, 5 and 2. The king, unit 8, gets rank 4 and
  // the nation loses its king_recno.
  nation(3).surrender_to(1);
  EXPECT_EQ(fake_units[8].rank, 4);
  EXPECT_EQ(nation(3).king_recno, 0);
  EXPECT_EQ(moved_order, (std::vector<int>{8, 5, 2}));
  for (int u : {2, 5, 8}) EXPECT_EQ(fake_units[u].nation, 1);
  EXPECT_EQ(fake_units[9].nation, 3);
  EXPECT_EQ(nation(3).deleted, 1);
  EXPECT_TRUE(nation_array.is_nation_deleted(3));
  // The search by row still finds the dissolved nation, while the search by code below answers 0
  // for it. The code search also ignores case, as "scots" shows.
  EXPECT_EQ(nation_array.find_by_res_id(3), 3);
  EXPECT_EQ(nation_array.live_count(), 3);
  EXPECT_EQ(nation_array.find_by_code("MERCS"), 0);
  EXPECT_EQ(nation_array.find_by_code("scots"), 4);
}

TEST_F(NationArrayTest, FindByRowScansFromTheHighestRecordAndDeinitClearsEverything) {
  // Makes a second nation from row 2 in the next free record. Records 2 and 5 now share the row,
  // and the search returns 5 because it starts from the top.
  EXPECT_EQ(nation_array.create(2), 5);
  EXPECT_EQ(nation_array.find_by_res_id(2), 5);
  EXPECT_EQ(nation_array.find_by_res_id(9), 0);
  nation_array.player_nation = 2;
  nation_array.deinit();
  EXPECT_EQ(nation_array.size(), 0);
  EXPECT_EQ(nation_array.player_nation, 0);
  EXPECT_TRUE(nation_array.is_nation_deleted(1));
  EXPECT_EQ(nation_array.is_hostile(1, 2), 0) << "free slots are no nations to be hostile to";
}

TEST_F(NationArrayTest, ANewNationResetsTheOthersEntriesForIt) {
  // Fills nation 1's entry for record 5 while that slot is still free. Without the reset, the
  // nation created there next would inherit a value and a hostility it never earned.
  nation(1).relation(5).value = 40;
  nation(1).relation(5).hostile = 1;
  ASSERT_EQ(nation_array.create(1), 5);
  EXPECT_EQ(nation(1).relation(5).value, 0);
  EXPECT_EQ(nation(1).relation(5).hostile, 0);
  EXPECT_EQ(nation(1).relation_status(5), RELATION_NEUTRAL);
}

TEST(NationsImportsTest, AUnitSlotLeftUnconnectedEndsTheProgramNamingIt) {
  // A separate, unconnected set, so the imports that other tests have filled in play no part. Two
  // slots are tried to show that each message names its own service.
  NationsImports fresh;
  EXPECT_FATAL(fresh.unit_nation(1), "The service nations.unit_nation is not connected.");
  EXPECT_FATAL(fresh.unit_type_name(1), "The service nations.unit_type_name is not connected.");
}

}  // namespace
