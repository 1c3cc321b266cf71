// Troops and tasks: the troop size limit, the block formation and its groups, joining, leaving,
// disbanding and gathering free soldiers, and accepting, setting and clearing tasks.
#include "units/troop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "foundation/frame_clock.h"
#include "nations/news_array.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"

namespace {

// Builds small troops out of real units in the global arrays and checks how leaders, members,
// formation slots, tasks and follow orders change one another. SetUp registers one unit type for
// each class used here, make creates units from those types, and make_leader_with fills a troop
// through the normal joining call. The tests then act on a unit or its troop and read the fields
// back on both sides of the link. The arrays and the game clock are shared globals, so TearDown
// empties or restores them, and several tests also clear unit_array between cases so that units of
// one case cannot affect the next.
class TroopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int16_t c : {UNIT_LIGHT_INFANTRY, UNIT_ARCHER, UNIT_CITIZEN, UNIT_HEAVY_INFANTRY}) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "CLASS%d", int(c));
      t.hit_points = 100;
      t.unit_class = c;
      // The class constant doubles as the index into types, so a class added to this list must
      // stay below the array's 10 entries. The type is moved from, which is why the loop builds a
      // fresh one on each pass.
      types[c] = static_cast<int16_t>(unit_res.add(std::move(t)));
    }
    news_array.init();
    news_array.enabled = true;
    // Several tests set the clock to 5000 to get fixed expiry results; TearDown puts this value
    // back.
    saved_clock = frame_clock.game_ms;
  }
  void TearDown() override {
    frame_clock.game_ms = saved_clock;
    news_array.deinit();
    // Units are cleared while the types they were created from still exist.
    unit_array.clear();
    unit_res.deinit();
    use_test_imports();
  }
  // Callers keep the returned reference while they create more units, so they rely on the array
  // leaving existing units in place as it grows. A class that SetUp did not register would look up
  // type 0.
  Unit& make(int16_t unit_class = UNIT_LIGHT_INFANTRY, D3DVECTOR at = {}) {
    Unit& u = *unit_array[unit_array.add(types[unit_class])];
    u.position = at;
    return u;
  }
  // Leadership is raised before anyone joins, because a full troop turns newcomers away. The size
  // test expects a limit of 20 at both 80 and 200, so 100 leaves room for the largest troop built
  // here. Joining reports nothing back, so a caller that depends on the count should check
  // member_count.
  Unit& make_leader_with(int members, int16_t unit_class = UNIT_LIGHT_INFANTRY) {
    Unit& leader = make();
    leader.set_leadership_base(100);
    leader.make_leader();
    for (int i = 0; i < members; ++i) make(unit_class).join_leader(leader.recno);
    return leader;
  }
  // Leaves out formation_a, the width of the whole block, which is the same for each member and is
  // compared separately.
  static std::pair<float, float> slot(const Unit& u) { return {u.formation_b, u.formation_c}; }

  int16_t types[10] = {};
  uint32_t saved_clock = 0;
};

// The table pins both ends of the range: leadership 0 and 20 give 9, while 80 and 200 give 20. The
// last row has twelve members under a leadership worth only 9, and there the limit is the member
// count, 12.
TEST_F(TroopTest, SizeLimitFollowsLeadershipAndNeverDropsBelowTheMembers) {
  struct Case {
    int16_t leadership;
    int members;
    int32_t limit;
  } cases[] = {{20, 0, 9}, {0, 0, 9}, {70, 0, 19}, {80, 0, 20}, {200, 0, 20}, {20, 12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "leadership " << c.leadership << ", members " << c.members);
    Unit& leader = make_leader_with(c.members);
    // Set only after the members have joined, since a leadership of 20 would not have let twelve
    // of them in.
    leader.set_leadership_base(c.leadership);
    EXPECT_EQ(leader.max_troop_size(), c.limit);
  }
}

TEST_F(TroopTest, BlockFormationSlotsForOneFourAndTwentyMembers) {
  struct Case {
    int members;
    float width;
    std::set<std::pair<float, float>> slots;  // (forward, side) in the formation's frame
  };
  std::set<std::pair<float, float>> twenty;
  // Integer division gives the row and the remainder the column, five to a row. For k = 7 that is
  // row 1, column 2, so the slot is (-200, 0): two rows behind the leader, on his centre line.
  for (int k = 0; k < 20; ++k)
    twenty.insert({-100.0f - 100.0f * float(k / 5), 200.0f - 100.0f * float(k % 5)});
  // Columns stand 100 apart and are centred on the leader, so the width is 100 times one less than
  // the column count: 0 for one column, 100 for two and 400 for five.
  const Case cases[] = {
      {1, 0.0f, {{-100, 0}}},
      {4, 100.0f, {{-100, 50}, {-100, -50}, {-200, 50}, {-200, -50}}},
      {20, 400.0f, twenty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    Unit& leader = make_leader_with(c.members);
    ASSERT_EQ(leader.troop->member_count(), c.members);
    // A set ignores which member got which slot, but two members sharing a slot would collapse
    // into one entry and make the comparison fail.
    std::set<std::pair<float, float>> got;
    for (int32_t m : leader.troop->members) {
      const Unit& u = *unit_array[m];
      EXPECT_FLOAT_EQ(u.formation_a, c.width);
      got.insert(slot(u));
    }
    EXPECT_EQ(got, c.slots);
    EXPECT_FLOAT_EQ(leader.formation_a, c.width);
    unit_array.clear();
  }
}

// The single slot lies 100 behind the leader. Facing 0 looks along +x, so the slot is (1000 - 100,
// 2000); a quarter turn looks along +y, which gives (1000, 2000 - 100).
TEST_F(TroopTest, ALoneMemberStandsBehindTheLeaderWhicheverWayHeFaces) {
  struct Case {
    float facing;
    D3DVECTOR target;
  } cases[] = {{0.0f, {900, 2000, 0}}, {std::numbers::pi_v<float> / 2, {1000, 1900, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    Unit& leader = make(UNIT_LIGHT_INFANTRY, {1000, 2000, 0});
    leader.facing = c.facing;
    leader.make_leader();
    // The member starts far from the leader, so a target near (1000, 2000) can only come from the
    // leader's place and facing, not from his own.
    Unit& man = make(UNIT_LIGHT_INFANTRY, {0, 0, 0});
    man.join_leader(leader.recno);
    D3DVECTOR at;
    man.formation_target(at);
    // The tolerance absorbs float rounding in the rotation, as the float nearest to a quarter turn
    // is not exact.
    EXPECT_NEAR(at.x, c.target.x, 0.5f);
    EXPECT_NEAR(at.y, c.target.y, 0.5f);
    // The leader himself, and a unit without a troop, stand where they are.
    leader.formation_target(at);
    // In the first case the vector still held the member's 900, so reading 1000 shows that the
    // call wrote the leader's own x.
    EXPECT_EQ(at.x, 1000.0f);
    unit_array.clear();
  }
}

TEST_F(TroopTest, ArchersTakeTheRearSlotsAndCitizensNone) {
  Unit& leader = make();
  leader.make_leader();
  // Archers join first, yet the infantry takes the front rows.
  std::vector<Unit*> archers, infantry;
  for (int i = 0; i < 3; ++i) archers.push_back(&make(UNIT_ARCHER));
  for (int i = 0; i < 3; ++i) infantry.push_back(&make(UNIT_HEAVY_INFANTRY));
  Unit& citizen = make(UNIT_CITIZEN);
  for (Unit* u : archers) u->join_leader(leader.recno);
  for (Unit* u : infantry) u->join_leader(leader.recno);
  citizen.join_leader(leader.recno);
  // The citizen counts as a member but takes no slot, so six soldiers share the block: the
  // infantry in the row at -100 and the archers in the row at -200.
  ASSERT_EQ(leader.troop->member_count(), 7);  // 3 columns: the archers take slots 4 to 6
  // Forward offsets are negative behind the leader, so a larger value is nearer the front. The
  // archers' maximum and the infantry's minimum are the closest pair across the two groups, and
  // comparing them covers all the others. The start values lie far outside the block, so the first
  // unit replaces them.
  float front_most_archer = -1e9f, rear_most_infantry = 1e9f;
  for (Unit* u : archers) front_most_archer = std::max(front_most_archer, u->formation_b);
  for (Unit* u : infantry) rear_most_infantry = std::min(rear_most_infantry, u->formation_b);
  EXPECT_LT(front_most_archer, rear_most_infantry);
  EXPECT_FLOAT_EQ(front_most_archer, -200.0f);
  EXPECT_FLOAT_EQ(rear_most_infantry, -100.0f);
  EXPECT_EQ(citizen.formation_b, 0.0f);
  EXPECT_EQ(citizen.formation_a, 0.0f);
}

// One continuous story whose steps build on each other: nations and memberships set early decide
// which later joins are accepted.
TEST_F(TroopTest, JoiningLeavingAndDisbanding) {
  Unit& leader = make_leader_with(20);
  leader.team_id = 7;
  leader.level = 4;
  // A full troop refuses a twenty-first member.
  Unit& extra = make();
  extra.join_leader(leader.recno);
  EXPECT_EQ(extra.leader_recno, 0);
  EXPECT_EQ(leader.troop->member_count(), 20);

  Unit& small = make_leader_with(0);
  small.team_id = 7;
  small.level = 4;
  extra.join_leader(small.recno);
  EXPECT_EQ(extra.leader_recno, small.recno);
  // Joining copies the leader's team and level to the new member; leaving, further down, sets the
  // team back to 0.
  EXPECT_EQ(extra.team_id, 7);
  EXPECT_EQ(extra.level, 4);
  EXPECT_EQ(small.troop->rank_counts[RANK_INFANTRY], 1);
  // Joining a leader of another nation is refused.
  Unit& foreigner = make();
  foreigner.nation_recno = 2;
  // From here on this leader accepts only units of nation 1, which also matters for the last join
  // of the test.
  small.nation_recno = 1;
  foreigner.join_leader(small.recno);
  EXPECT_EQ(foreigner.leader_recno, 0);

  // Joining with 0 leaves.
  extra.join_leader(0);
  EXPECT_EQ(extra.leader_recno, 0);
  EXPECT_EQ(extra.team_id, 0);
  EXPECT_EQ(small.troop->member_count(), 0);
  EXPECT_EQ(small.troop->rank_counts[RANK_INFANTRY], 0);

  // A leader who joins another disbands his own troop; its members are released.
  const std::vector<int32_t> members = leader.troop->members;
  // Matches the nation given to the other leader above; without it this join would be refused like
  // the foreigner's.
  leader.nation_recno = 1;
  leader.join_leader(small.recno);
  EXPECT_EQ(leader.troop, nullptr);
  EXPECT_EQ(leader.leader_recno, small.recno);
  for (int32_t m : members) {
    EXPECT_EQ(unit_array[m]->leader_recno, 0);
    // The mark matters later: gather_troop passes over a soldier that carries it, as the gathering
    // test shows.
    EXPECT_EQ(unit_array[m]->troop_released, 1);
  }
}

TEST_F(TroopTest, RemovingAUnitThatIsNotAMemberKeepsTheCount) {
  Unit& leader = make_leader_with(3);
  Unit& outsider = make();
  const std::vector<int32_t> before = leader.troop->members;
  // The first call names a unit that exists but belongs to no troop, the second a record number
  // that no unit has. Both must leave the list and the rank count alone.
  leader.troop->remove_member(outsider.recno);
  leader.troop->remove_member(999);
  EXPECT_EQ(leader.troop->members, before);
  EXPECT_EQ(leader.troop->member_count(), 3);
  EXPECT_EQ(leader.troop->rank_counts[RANK_INFANTRY], 3);
  // A member leaves and the later ones move up.
  leader.troop->remove_member(before[0]);
  // The order of the remaining members must survive a removal, not just their number.
  EXPECT_EQ(leader.troop->members, (std::vector<int32_t>{before[1], before[2]}));
  EXPECT_EQ(leader.troop->rank_counts[RANK_INFANTRY], 2);
}

// Reach is a true distance of 300, not a box. The soldier at (200, 200) is about 283 away and
// joins; the one at (250, 250) is below 300 on each axis but about 354 away, so he stays out.
TEST_F(TroopTest, ALeaderGathersFreeSoldiersOfHisNationWithinReach) {
  struct Case {
    const char* what;
    D3DVECTOR at;
    // A soldier with 9999 here can be gathered, while team 3 keeps him out even at a distance of
    // 50.
    int16_t team;
    int16_t unit_class;
    int16_t released;
    bool joins;
  } cases[] = {
      {"free soldier close by", {200, 200, 0}, 9999, UNIT_LIGHT_INFANTRY, 0, true},
      {"free soldier at 299", {0, 299, 0}, 9999, UNIT_LIGHT_INFANTRY, 0, true},
      {"free soldier at 301", {0, 301, 0}, 9999, UNIT_LIGHT_INFANTRY, 0, false},
      {"in the box, out of the sphere", {250, 250, 0}, 9999, UNIT_LIGHT_INFANTRY, 0, false},
      {"another team", {50, 0, 0}, 3, UNIT_LIGHT_INFANTRY, 0, false},
      {"a citizen", {50, 0, 0}, 9999, UNIT_CITIZEN, 0, false},
      {"released from a troop", {50, 0, 0}, 9999, UNIT_LIGHT_INFANTRY, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& leader = make();
    leader.set_leadership_base(20);
    leader.make_leader();
    Unit& u = make(c.unit_class, c.at);
    u.team_id = c.team;
    u.troop_released = c.released;
    // Gives the soldier a task to lose, so that the NONE expected after joining proves it was
    // cleared.
    u.task.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
    leader.gather_troop();
    // Membership is recorded twice, in the unit's leader_recno and in the troop's member list, and
    // the two must agree.
    EXPECT_EQ(u.leader_recno != 0, c.joins);
    EXPECT_EQ(leader.troop->has_member(u.recno), c.joins);
    if (c.joins) {
      EXPECT_EQ(u.task.code, UnitTask::NONE);
    }
    unit_array.clear();
  }
  // The gathering stops at the limit.
  Unit& leader = make();
  leader.set_leadership_base(20);
  leader.make_leader();
  // All twelve stand within 11 of the leader, so distance excludes nobody. Leadership 20 allows
  // nine, and three stay free.
  for (int i = 0; i < 12; ++i) make(UNIT_LIGHT_INFANTRY, {float(i), 0, 0}).team_id = 9999;
  leader.gather_troop();
  EXPECT_EQ(leader.troop->member_count(), 9);
}

// A new task wins with a higher priority, or with an equal one if the current task has run out. At
// clock 5000 an expiry of 4000 has passed and 6000 has not, while 0 means no expiry at all.
// Captivity overrides priority: the prisoner refuses 100 against 0.
TEST_F(TroopTest, TaskAcceptanceByPriorityExpiryAndCaptivity) {
  frame_clock.game_ms = 5000;
  struct Case {
    const char* what;
    int8_t current_priority;
    uint32_t current_expiry;
    uint8_t prisoner;
    int8_t new_priority;
    bool accepted;
  } cases[] = {
      {"higher priority", 2, 0, 0, 3, true},
      {"lower priority", 2, 0, 0, 1, false},
      {"equal priority, not expired", 2, 6000, 0, 2, false},
      {"equal priority, never expires", 2, 0, 0, 2, false},
      {"equal priority, expired", 2, 4000, 0, 2, true},
      {"a prisoner, higher priority", 0, 0, 1, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    // The held and the offered task have different codes, so the code left afterwards tells which
    // one the unit kept.
    u.task.init(UnitTask::DEFEND_PLACE, c.current_priority, 1, 0, 0, c.current_expiry);
    u.prisoner = c.prisoner;
    UnitTask t;
    t.init(UnitTask::IDLE, c.new_priority, 0, 0, 0, 0);
    EXPECT_EQ(u.set_task(t), c.accepted);
    EXPECT_EQ(u.task.code, c.accepted ? UnitTask::IDLE : UnitTask::DEFEND_PLACE);
  }
  // A prisoner refuses even when it has no task.
  Unit& prisoner = make();
  prisoner.prisoner = 1;
  UnitTask t;
  t.init(UnitTask::FLEE, 1, 0, 0, 0, 0);
  EXPECT_FALSE(prisoner.accepts_task(t));
}

TEST_F(TroopTest, SettingATaskPostsTheTroopNews) {
  struct Case {
    int32_t code;
    bool target_exists;
    int news_type;  // 0 none
  } cases[] = {
      {UnitTask::ATTACK_UNIT, true, 49}, {UnitTask::RTS_ATTACK_UNIT, true, 49},
      {UnitTask::HELP_TROOP, true, 48},  {UnitTask::ATTACK_UNIT, false, 0},
      {UnitTask::FLEE, false, 50},       {UnitTask::IDLE, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    // A new list for each case, so the news under test is record 1 and leftovers cannot be
    // counted.
    news_array.deinit();
    news_array.init();
    news_array.enabled = true;
    // The fractions show how the position is stored in the news: 10.7 becomes 10, where rounding
    // would give 11.
    Unit& u = make(UNIT_LIGHT_INFANTRY, {10.7f, 20.2f, 3.9f});
    Unit& target = make(UNIT_ARCHER);
    u.task_b.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
    UnitTask t;
    // The cases create twelve units in all, so 999 names no unit. An attack on it posts nothing,
    // while FLEE posts its news without needing a target.
    t.init(c.code, 1, c.target_exists ? target.recno : 999, 0, 0, 0);
    ASSERT_TRUE(u.set_task(t));
    EXPECT_EQ(u.task_b.code, UnitTask::NONE);
    if (c.news_type == 0) {
      EXPECT_EQ(news_array.size(), 0);
      // Leaves before the record is read, since there is none to read.
      continue;
    }
    ASSERT_EQ(news_array.size(), 1);
    const News& n = *news_array[1];
    EXPECT_EQ(n.type, c.news_type);
    EXPECT_EQ(n.x, 10);
    EXPECT_EQ(n.y, 20);
  }
}

// The two are linked from both sides: the weapon's tables hold the pusher's record number at his
// position, and he holds the weapon's number. Clearing the task must undo both, or the weapon
// would keep a place occupied by someone who has left.
TEST_F(TroopTest, ClearingAPushTaskReleasesTheCrewPosition) {
  Unit& weapon = make();
  weapon.crew = {0, 0, 0};
  weapon.crew_b = {0, 0, 0};
  Unit& pusher = make();
  weapon.crew[1] = pusher.recno;
  weapon.crew_b[1] = pusher.recno;
  pusher.crew_position = 1;
  pusher.manned_engine = weapon.recno;
  // Differs from the crew position, 1, so that the two fields cannot be mistaken for each other.
  pusher.engine_slot = 2;
  pusher.task.init(UnitTask::LARGE_WEAPON_PUSH, 1, weapon.recno, 0, 0, 0);
  pusher.clear_task();
  EXPECT_EQ(weapon.crew, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(weapon.crew_b, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(pusher.manned_engine, 0);
  EXPECT_EQ(pusher.engine_slot, 0);
  // Position 0 is a valid index into the tables, so -1 stands for having none.
  EXPECT_EQ(pusher.crew_position, -1);
  EXPECT_EQ(pusher.task.code, UnitTask::NONE);

  // A crew position out of the weapon's tables is left alone rather than written.
  Unit& stray = make();
  // The tables have three entries, 0 to 2. The position must still be reset although no entry can
  // be freed.
  stray.crew_position = 7;
  stray.manned_engine = weapon.recno;
  stray.task.init(UnitTask::LARGE_WEAPON_PUSH, 1, weapon.recno, 0, 0, 0);
  stray.clear_task();
  EXPECT_EQ(weapon.crew.size(), 3u);
  EXPECT_EQ(stray.crew_position, -1);
}

}  // namespace

// A free soldier that joins by gathering gives up its orders: the current action ends, the queued
// ones go, and its task is cleared; one that does not join keeps them.
TEST_F(TroopTest, AGatheredSoldierDropsItsQueuedOrders) {
  for (const bool joins : {true, false}) {
    SCOPED_TRACE(joins ? "joins" : "stays free");
    Unit& leader = make();
    leader.set_leadership_base(20);
    leader.make_leader();
    Unit& u = make(UNIT_LIGHT_INFANTRY, {100, 0, 0});
    // The team is the only difference between the two runs.
    u.team_id = joins ? 9999 : 3;
    u.task.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
    u.action_queue = std::make_unique<UnitActionQueue>();
    u.action_queue->current.init(UnitAction::IDLE, 5, 0, 0, 0, 0, 0, 0, 0);
    // The entries are written directly instead of through add, so merging and priority rules play
    // no part in the setup.
    u.action_queue->queued.resize(2);
    u.action_queue->queued[0].init(UnitAction::TURN, 4, 0, 0, 0, 0, 0, 0, 0);
    u.action_queue->queued[1].init(UnitAction::IDLE, 3, 0, 0, 0, 0, 0, 0, 0);
    leader.gather_troop();
    ASSERT_EQ(u.leader_recno != 0, joins);
    EXPECT_EQ(u.action_queue->current.type, joins ? UnitAction::NONE : UnitAction::IDLE);
    // The size counts waiting actions only; the current one is checked separately above.
    EXPECT_EQ(u.action_queue->size(), joins ? 0 : 2);
    EXPECT_EQ(u.task.code, joins ? UnitTask::NONE : UnitTask::IDLE);
    unit_array.clear();
  }
}

// A member told to follow the formation takes its slot point once (its formation point as the
// order starts), walks there when it stands ready, and ends the order within reach of it, a
// computer-driven one turning to the troop's heading; a walking member waits, an expired order or
// an enemy nearer than the slot ends it.
TEST_F(TroopTest, AFollowFormationOrderTakesTheSlotOnceAndEndsThere) {
  // Saves the two constants when it is created and restores them in its destructor, so other tests
  // get them back however this one ends.
  struct ReachSettings {
    int32_t reach = unit_constants::reach_dt, formed = unit_constants::ld_fm_dt;
    ~ReachSettings() { unit_constants::reach_dt = reach, unit_constants::ld_fm_dt = formed; }
  } settings;
  // The member at (910, 1970) is about 32 from the slot at (900, 2000), well within 60; the one at
  // the origin is far outside it.
  unit_constants::reach_dt = 60;
  unit_constants::ld_fm_dt = 250;
  frame_clock.game_ms = 5000;
  struct Case {
    const char* name;
    D3DVECTOR at;
    int16_t action;
    int16_t ai;
    uint32_t expiry;
    bool enemy_near;
    int32_t type_after;
    // 1 once the slot has been taken and stored in p1 and p2. It stays 0 for the walking member,
    // who waits without choosing a point.
    int32_t stored;  // p3 after the step
    float move_angle;
  };
  // The leader at (1000, 2000) facing east: the lone member's slot is (900, 2000).
  const Case cases[] = {
      {"at the slot", {910, 1970, 0}, act::IDLE, 1, 9000, false, UnitAction::NONE, 1, 0.0f},
      {"at the slot, driven by the player",
       {910, 1970, 0},
       act::IDLE,
       0,
       9000,
       false,
       UnitAction::NONE,
       1,
       -1.0f},
      {"away and ready", {0, 0, 0}, act::IDLE, 1, 9000, false, UnitAction::FOLLOW_FORMATION, 1, -1.0f},
      {"away and walking", {0, 0, 0}, act::WALK, 1, 9000, false, UnitAction::FOLLOW_FORMATION, 0, -1.0f},
      {"expired", {0, 0, 0}, act::IDLE, 1, 4999, false, UnitAction::NONE, 0, -1.0f},
      {"an enemy nearer than the slot", {0, 0, 0}, act::IDLE, 1, 9000, true, UnitAction::NONE, 1, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& leader = make(UNIT_LIGHT_INFANTRY, {1000, 2000, 0});
    leader.make_leader();
    Unit& man = make(UNIT_LIGHT_INFANTRY, c.at);
    man.join_leader(leader.recno);
    man.action = c.action;
    man.ai_controlled = c.ai;
    man.move_angle = -1.0f;
    // This enemy is about 14 away from the member, against more than 2000 to the slot. The order
    // ends, yet the slot has been stored by then.
    if (c.enemy_near) man.target_recno = make(UNIT_LIGHT_INFANTRY, {10, 10, 0}).recno;
    // A place no troop here stands at, so a change to (1000, 2000) proves the step updated it.
    leader.troop->taken_origin = D3DVECTOR{-500, -500, 0};
    UnitActionQueue q;
    q.add(man, UnitAction::FOLLOW_FORMATION, 1, 0, 0, 0, 0, c.expiry, 1, leader.recno);
    q.process(man);
    EXPECT_EQ(q.current.type, c.type_after);
    EXPECT_EQ(q.current.p3, c.stored);
    if (c.stored) {
      EXPECT_EQ(q.current.p1, 900);
      EXPECT_EQ(q.current.p2, 2000);
      // The formation counts as taken from where the troop stands now.
      EXPECT_EQ(leader.troop->taken_origin.x, 1000.0f);
      EXPECT_EQ(leader.troop->taken_origin.y, 2000.0f);
    }
    // -1 was set above and means the angle was not touched; 0 is the troop's heading, east.
    EXPECT_NEAR(man.move_angle, c.move_angle, 0.01f);
    unit_array.clear();
  }
}

// Once taken, the slot point holds: a member standing on it ends the order even after the
// formation has moved on, and the next order takes the new slot.
TEST_F(TroopTest, AFollowFormationOrderKeepsTheSlotItTook) {
  struct ReachSettings {
    int32_t reach = unit_constants::reach_dt;
    ~ReachSettings() { unit_constants::reach_dt = reach; }
  } settings;
  unit_constants::reach_dt = 60;
  frame_clock.game_ms = 5000;
  Unit& leader = make(UNIT_LIGHT_INFANTRY, {1000, 2000, 0});
  leader.make_leader();
  Unit& man = make(UNIT_LIGHT_INFANTRY, {0, 0, 0});
  man.join_leader(leader.recno);
  man.action = act::IDLE;
  UnitActionQueue q;
  q.add(man, UnitAction::FOLLOW_FORMATION, 1, 0, 0, 0, 0, 9000, 0, 0);
  q.process(man);
  ASSERT_EQ(q.current.type, UnitAction::FOLLOW_FORMATION);
  ASSERT_EQ(q.current.p1, 900);
  // The troop moves 500 east; the member reaches the point it took.
  leader.troop->origin = D3DVECTOR{1500, 2000, 0};
  // The member stands on the old point, now 500 short of the new slot and far beyond the reach of
  // 60. The order can end here only by using the point it stored.
  man.position = D3DVECTOR{900, 2000, 0};
  // Put back to a ready state, since the earlier step may have set him walking.
  man.action = act::IDLE;
  q.process(man);
  EXPECT_EQ(q.current.type, UnitAction::NONE);
  q.add(man, UnitAction::FOLLOW_FORMATION, 1, 0, 0, 0, 0, 9000, 0, 0);
  q.process(man);
  EXPECT_EQ(q.current.type, UnitAction::FOLLOW_FORMATION);
  // The new order starts without a stored point and works from the moved origin: 1500 - 100 =
  // 1400.
  EXPECT_EQ(q.current.p1, 1400);
}
