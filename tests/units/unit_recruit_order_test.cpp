// The RECRUIT_TROOP order: a troop leader of a nation fills its troop with infantry of its race up
// to 20 while the nation pays, and the recruits stand at their formation points around it.
#include <gtest/gtest.h>

#include "nations/nation_array.h"
#include "tests/units/combat_fixture.h"
#include "units/troop.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"

namespace {

using combat_fixture::CombatTest;

// Each test runs the order through a real action queue: order() queues and processes it, while
// fund() sets the nation's means that limit how many recruits join.
class RecruitOrderTest : public CombatTest {
 protected:
  // The queue lives only for this call, so the recruiting has to be finished within the one
  // process() call for the checks after it to see the result.
  void order(Unit& leader) {
    UnitActionQueue q;
    q.add(leader, UnitAction::RECRUIT_TROOP, 5, 0, 0, 0, 0, 100000);
    q.process(leader);
  }
  static void fund(Nation& n, float cash, int32_t recruits) {
    n.cash = cash;
    n.population = 1000.0f;
    n.recruits = recruits;
  }
};

TEST_F(RecruitOrderTest, RecruitsUpTo20WhileTheNationPays) {
  // Each row changes one limit: 7 cash buys three recruits but not a fourth, 4 available recruits
  // stop at four, and a troop already at 20 stays there.
  struct Case {
    const char* what;
    float cash;
    int32_t recruits, members_before, members_after;
  } cases[] = {
      {"the nation pays for every place", 1000.0f, 100, 0, 20},
      {"the cash runs out after 3 recruits", 7.0f, 100, 0, 3},
      {"the recruits run out", 1000.0f, 4, 0, 4},
      {"a full troop takes none", 1000.0f, 100, 20, 20},
  };
  for (const Case& c : cases) {
    // The checks below rely on numbering from an empty array: the leader is 1 and the members made
    // here are 2 to 1 + members_before.
    unit_array.clear();
    Unit& leader = make(1, 500, 500, 90);
    leader.make_leader();
    for (int i = 0; i < c.members_before; ++i) make(1, 500, 500, 0).join_leader(leader.recno);
    ASSERT_EQ(leader.troop->member_count(), c.members_before) << c.what;
    fund(*nation_array[1], c.cash, c.recruits);
    order(leader);
    EXPECT_EQ(leader.troop->member_count(), c.members_after) << c.what;
    for (int32_t r = 1; r <= unit_array.size(); ++r) {
      Unit* m = unit_array[r];
      // Only units created by the order are checked. In the full-troop row the numbers up to 21
      // are skipped, which leaves nobody.
      if (!m || m == &leader || r <= 1 + c.members_before) continue;
      EXPECT_EQ(m->nation_recno, 1);
      EXPECT_EQ(m->rank, RANK_INFANTRY);
      EXPECT_EQ(m->ai_controlled, 1);
      EXPECT_NEAR(m->position.x, leader.position.x + m->formation_point.x, 1e-3f);
      EXPECT_NEAR(m->facing, leader.facing, 1e-5f);
    }
  }
}

TEST_F(RecruitOrderTest, NoTroopNoNationOrNoInfantryTypeRecruitsNobody) {
  Unit& loner = make(1, 0, 0, 0);
  // Funded once for the whole test: since nobody may be recruited, a later refusal cannot come
  // from an empty purse.
  fund(*nation_array[1], 1000.0f, 100);
  order(loner);
  EXPECT_EQ(unit_array.size(), 1);
  Unit& stateless = make(0, 0, 0, 0);
  stateless.make_leader();
  order(stateless);
  // The array is not cleared between the three orders, so the expected size grows by just the one
  // unit made for each.
  EXPECT_EQ(unit_array.size(), 2);
  Unit& other_race = make(1, 0, 0, 0);
  other_race.race = 9;
  other_race.make_leader();
  order(other_race);
  EXPECT_EQ(unit_array.size(), 3);
}

}  // namespace
