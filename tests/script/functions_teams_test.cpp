// Team functions, called from compiled scripts: joining by team number, first units through the
// nations, nation changes that move units between the nations' lists, recruiting up to a full troop,
// killing with the hero's credit, sharing members, deleting members, formation places, and absent
// units.
#include <algorithm>
#include <string>
#include <vector>

#include "nations/nations_imports.h"
#include "tests/script/unit_functions_fixture.h"
#include "units/unit_constants.h"

namespace {

// Runs the team functions on real units, troops and nations. A team is the units sharing a
// `team_id`; a troop is a leader with the members that follow it. The two need not coincide, and
// many cases below turn on which of them a function works on.
class TeamFunctions : public UnitFunctionsTest {
 protected:
  // The nations keep their leader and single-unit lists from what the units say, as the game wires it.
  void SetUp() override {
    // The shared setup runs first and the nation hooks are set after it. They look units up by
    // number at each call, so they follow later changes of nation or leader.
    UnitFunctionsTest::SetUp();
    NationsImports& ni = nations_imports;
    ni.unit_nation = [](int32_t recno) {
      const Unit* u = unit_array[recno];
      // An absent unit reports nation 0.
      return u ? int32_t{u->nation_recno} : 0;
    };
    ni.unit_is_troop_leader = [](int32_t recno) {
      const Unit* u = unit_array[recno];
      return u && u->is_troop_leader();
    };
    ni.unit_is_in_troop = [](int32_t recno) {
      const Unit* u = unit_array[recno];
      // Both sides of a troop count: a unit that follows a leader and a unit that leads.
      return u && (u->leader_recno != 0 || u->is_troop_leader());
    };
  }
  // `args` is the finished argument text, with commas and quotes, because these functions mix
  // numbers and names.
  static std::string f(const char* name, const std::string& args) {
    return std::string("FUNC(\"") + name + "\", " + args + ")";
  }
  static bool listed(const std::vector<int16_t>& list, int16_t recno) {
    return std::find(list.begin(), list.end(), recno) != list.end();
  }
};

TEST_F(TeamFunctions, JoiningATeamByItsNumber) {
  Unit& loner = make();
  // The answer is 0 although the team number is stored, because no leader was there to join.
  EXPECT_EQ(call(f("set_unit_team", n(loner.recno) + ", 7")), 0) << "a team without a leader";
  EXPECT_EQ(loner.team_id, 7);
  EXPECT_EQ(loner.leader_recno, 0);

  // A leader takes in the units of the team; a unit of another nation is refused.
  Unit& leader = make_troop(0);
  Unit& enemy = make(ENGLISH);
  // Carries the team number without going through the script, so it has the right team but the
  // wrong nation when the leader gathers its units.
  enemy.team_id = 7;
  EXPECT_EQ(call(f("set_unit_team", n(leader.recno) + ", 7")), 1);
  EXPECT_EQ(leader.team_id, 7);
  EXPECT_EQ(loner.leader_recno, leader.recno);
  EXPECT_EQ(enemy.leader_recno, 0);
  // A later unit joins that leader.
  Unit& late = make();
  EXPECT_EQ(call(f("set_unit_team", n(late.recno) + ", 7")), 1);
  EXPECT_EQ(late.leader_recno, leader.recno);
  // The two are `loner` and `late`. Neither the leader nor the enemy with the same team number is
  // counted.
  EXPECT_EQ(call(f("get_unit_team_size", n(late.recno))), 2);
  EXPECT_EQ(call(f("get_team_size", "7")), 2);
  // Answers the first unit found for the team, whether or not it leads. Here that is the English
  // unit, which has no troop.
  EXPECT_EQ(call(f("get_unit_team_leader_by_team_id", "7")), enemy.recno)
      << "the highest live nation's units come first";
}

// `set_team_nation` changes the troop of the team's first unit, while `set_team_nation2` changes
// the whole team. An unknown nation name changes nothing and answers 0.
TEST_F(TeamFunctions, TeamNationsMoveUnitsBetweenTheNationsLists) {
  Unit& leader = make_troop(2);
  leader.team_id = 4;
  for (int i = 0; i < 2; ++i) member(leader, i).team_id = 4;
  // In the team but outside the troop, which is what separates the two functions.
  Unit& single = make();
  single.team_id = 4;
  EXPECT_EQ(call(f("set_team_nation2", "4, \"NOSUCH\"")), 0);
  EXPECT_EQ(leader.nation_recno, FRENCH);

  EXPECT_EQ(call(f("set_team_nation", "4, \"ENGLISH\"")), 1);
  EXPECT_EQ(leader.nation_recno, ENGLISH);
  EXPECT_EQ(member(leader, 1).nation_recno, ENGLISH);
  EXPECT_EQ(single.nation_recno, FRENCH) << "only the first unit's troop";
  // A change of nation has to update two lists. A unit left in the old one would belong to both
  // nations.
  EXPECT_TRUE(listed(nation(ENGLISH).leaders(), leader.recno));
  EXPECT_FALSE(listed(nation(FRENCH).leaders(), leader.recno)) << "the old nation's list let go";

  // By now the leader is English and the single unit still French, so this also shows that a team
  // spread over two nations is moved together.
  EXPECT_EQ(call(f("set_team_nation2", "4, \"MERCS\"")), 1);
  for (Unit* u : {&leader, &member(leader, 0), &single}) EXPECT_EQ(u->nation_recno, MERCS);
  EXPECT_TRUE(listed(nation(MERCS).singles(), single.recno));
  EXPECT_FALSE(listed(nation(FRENCH).singles(), single.recno));
  EXPECT_EQ(call(f("set_team_nation", "99, \"FRENCH\"")), 0) << "no unit of that team";
}

// The limit of twenty counts members without the leader: from 18, a request for 5 adds 2 and still
// answers 1.
TEST_F(TeamFunctions, RecruitsFillTheTroopUpToTwenty) {
  Unit& leader = make_troop(18);
  const std::string type = q(unit_res[types[UNIT_ARCHER]]->name);
  const int32_t before = unit_array.size();
  // A member's number is given, not the leader's; the recruits go to the troop that the member
  // belongs to.
  EXPECT_EQ(call(f("recruit_team_member", n(member(leader, 0).recno) + ", " + type + ", 5")), 1);
  EXPECT_EQ(leader.troop->member_count(), 20);
  EXPECT_EQ(unit_array.size(), before + 2);
  // The highest number belongs to the last recruit, which holds because no unit was deleted in
  // this test.
  const Unit& recruit = *unit_array[unit_array.size()];
  EXPECT_EQ(recruit.nation_recno, FRENCH);
  EXPECT_EQ(recruit.ai_controlled, 1);
  EXPECT_EQ(recruit.world, member(leader, 0).world);

  Unit& small = make_troop(1);
  // An unknown unit type answers 0 and leaves the troop at one member.
  EXPECT_EQ(call(f("recruit_team_member", n(small.recno) + ", \"NOSUCH\", 3")), 0);
  EXPECT_EQ(small.troop->member_count(), 1);
  EXPECT_EQ(call(f("recruit_team_member", n(make().recno) + ", " + type + ", 3")), 0) << "no leader";
}

TEST_F(TeamFunctions, KillingATeamSparesUnitsThatIgnoreAttacksAndCreditsTheHero) {
  Unit& hero = make(ENGLISH);
  // The hook names the hero by a fixed number, which is right only while the hero is the first
  // unit made. The assertion below checks that.
  units_imports.controlled_unit = [] { return int32_t(1); };
  // The start-up check keeps this constant above 0.
  const int32_t saved_bonus = unit_constants::c_bonusl;
  unit_constants::c_bonusl = 10;
  ASSERT_EQ(hero.recno, 1);
  Unit& leader = make_troop(2);
  UnitType calm;
  std::snprintf(calm.name, sizeof calm.name, "CALM");
  calm.hit_points = 100;
  const int16_t calm_type = int16_t(unit_res.add(std::move(calm)));
  // Added directly because it needs its own type. That skips what `make` sets up, so nation and
  // troop are set by hand.
  Unit& spared = *unit_array[unit_array.add(calm_type)];
  spared.set_nation(FRENCH);
  spared.join_leader(leader.recno);
  Unit& outside = make();
  for (Unit* u : {&leader, &member(leader, 0), &member(leader, 1), &spared, &outside}) {
    u->team_id = 5;
    u->hit_point = 50;
    // Extra lives must not save a unit from `kill_team`; the three below have to be dead after a
    // single call.
    u->extra_lives = 2;
  }
  EXPECT_EQ(call(f("kill_team", "5")), 1);
  for (Unit* u : {&leader, &member(leader, 0), &member(leader, 1)}) EXPECT_TRUE(u->is_dead());
  EXPECT_FALSE(spared.is_dead()) << "its type does not react to attacks";
  EXPECT_FALSE(outside.is_dead()) << "outside the first unit's troop";
  // The leader and two members make three. The spared unit and the one outside the troop give no
  // credit.
  EXPECT_EQ(hero.kill_count, 3);
  unit_constants::c_bonusl = saved_bonus;
}

// A request for 10 from a troop of four moves 4 and leaves its leader without members. A request
// for 0 moves nothing. Both answer 1, so the answer does not tell how many moved.
TEST_F(TeamFunctions, SharingMovesTheFirstMembersWhileThereIsRoom) {
  struct Case {
    int count;
    int moved;
  } cases[] = {{3, 3}, {10, 4}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Unit& a = make_troop(1);
    Unit& b = make_troop(4);
    // A copy, since the troop's own list shrinks as members leave. It is needed to check that the
    // moved units are the first ones, in order.
    const std::vector<int32_t> before = b.troop->members;
    EXPECT_EQ(call(f("share_team_member", n(a.recno) + ", " + n(b.recno) + ", " + n(c.count))), 1);
    EXPECT_EQ(a.troop->member_count(), 1 + c.moved);
    EXPECT_EQ(b.troop->member_count(), 4 - c.moved);
    for (int i = 0; i < c.moved; ++i) EXPECT_EQ(unit_array[before[size_t(i)]]->leader_recno, a.recno);
  }
  Unit& loner = make();
  Unit& b = make_troop(2);
  EXPECT_EQ(call(f("share_team_member", n(loner.recno) + ", " + n(b.recno) + ", 1")), 0) << "no troop";
  EXPECT_EQ(b.troop->member_count(), 2);
}

TEST_F(TeamFunctions, DeletingMembersKeepsTheLeader) {
  Unit& leader = make_troop(3);
  leader.team_id = 6;
  // The number and a copy of the member list are taken before the deletion, and units are looked
  // up afresh afterwards, because deleted records can no longer be reached through references.
  const int16_t leader_recno = leader.recno;
  std::vector<int32_t> members = leader.troop->members;
  for (const int32_t m : members) unit_array[m]->team_id = 6;
  EXPECT_EQ(call(f("del_unit_team_member", "6")), 1);
  ASSERT_NE(unit_array[leader_recno], nullptr);
  for (const int32_t m : members) EXPECT_EQ(unit_array[m], nullptr);
  EXPECT_EQ(unit_array[leader_recno]->troop->member_count(), 0);
  // Unlike `del_unit_team_member`, this call removes the leader too.
  EXPECT_EQ(call(f("del_unit_team", "6")), 1);
  EXPECT_EQ(unit_array[leader_recno], nullptr);
}

TEST_F(TeamFunctions, AbsentUnitsAndUnitsOutsideATroopAnswerZero) {
  Unit& loner = make();
  for (const char* fn : {"deactivate_team_member", "activate_team_member", "set_team_member_pos",
                         "get_unit_team_size", "set_formation_pos"})
    for (const int32_t recno : {int32_t(loner.recno), 99}) {
      // `set_formation_pos` also takes three coordinates and an angle; the others need the unit
      // number alone.
      const std::string a = fn == std::string("set_formation_pos") ? n(recno) + ", 1, 2, 3, 90" : n(recno);
      EXPECT_EQ(call(f(fn, a)), 0) << fn << " of " << recno;
    }
  Unit& leader = make_troop(1);
  // Since a real troop gets 0 as well, the zeros above do not tell a refusal from success for this
  // function.
  EXPECT_EQ(call(f("deactivate_team_member", n(leader.recno))), 0) << "0 for a troop too";
  // Item 0 succeeds even with an unknown name, because emptying needs no item. With item 3 the
  // same name makes the call fail.
  EXPECT_EQ(call(f("set_unit_curr_item", n(loner.recno) + ", 0, \"NOSUCH\", 0")), 1) << "item 0 empties";
  EXPECT_EQ(call(f("set_unit_curr_item", n(loner.recno) + ", 3, \"NOSUCH\", 0")), 0);
  EXPECT_EQ(call(f("enable_unit_team_bounding_volume", "99, 1")), 0);
  EXPECT_EQ(call(f("set_unit_team_vision_range", "99, 1")), 0);
}

TEST_F(TeamFunctions, FormationsPlaceTheMembersAtTheirOffsets) {
  Unit& leader = make_troop(4);
  const std::string l = n(leader.recno);
  // Answers the leader's number rather than 1. The position goes to both the current and the taken
  // origin, and the angle is turned from degrees into radians: 90 becomes about 1.5708.
  EXPECT_EQ(call(f("set_formation_pos", l + ", 1000, 2000, 0, 90")), leader.recno);
  EXPECT_FLOAT_EQ(leader.troop->origin.x, 1000.0f);
  EXPECT_FLOAT_EQ(leader.troop->taken_origin.y, 2000.0f);
  EXPECT_FLOAT_EQ(leader.troop->direction, 90.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(leader.troop->taken_direction, leader.troop->direction);

  // Moved away from the formation's origin at 1000, 2000. The members must end up around the
  // leader's own position, so a member with offset x of -50 would stand at 450, not 950.
  leader.position = {500, 600, 10};
  leader.facing = 1.25f;
  EXPECT_EQ(call(f("set_team_member_pos", l)), 0);
  for (int i = 0; i < 4; ++i) {
    const Unit& m = member(leader, i);
    EXPECT_FLOAT_EQ(m.position.x, 500.0f + m.formation_point.x) << i;
    EXPECT_FLOAT_EQ(m.position.y, 600.0f + m.formation_point.y) << i;
    EXPECT_FLOAT_EQ(m.get_facing(), 1.25f);
  }
}

// Works on one team made of a troop and a single unit, so each call shows whether it reaches
// beyond the troop.
TEST_F(TeamFunctions, FlagsPrisonersDropsAndVisionByTeam) {
  Unit& leader = make_troop(2);
  Unit& other = make();
  other.team_id = 8;
  leader.team_id = 8;
  for (int i = 0; i < 2; ++i) member(leader, i).team_id = 8;
  for (Unit* u : {&leader, &other}) u->drop_item = 4;
  EXPECT_EQ(call(f("disable_team_drop_item", "8")), 1);
  EXPECT_EQ(other.drop_item, 0);
  EXPECT_EQ(leader.drop_item, 0);
  // The flag is stored inverted: the argument 0 sets `control_flag` to 1.
  EXPECT_EQ(call(f("set_team_control_flag", "8, 0")), 1);
  EXPECT_EQ(other.control_flag, 1);
  EXPECT_EQ(member(leader, 1).control_flag, 1);
  // The second argument goes to `prisoner` and the third to `tied`.
  EXPECT_EQ(call(f("set_team_prisoner", "8, 2, 1")), 1);
  EXPECT_EQ(other.prisoner, 2);
  EXPECT_EQ(other.tied, 1);
  EXPECT_EQ(call(f("free_team_prisoner", "8")), 1);
  EXPECT_EQ(other.prisoner, 0);
  // Given a troop member, the call changes that troop and leaves `other` at 0 although it shares
  // the team number.
  EXPECT_EQ(call(f("set_unit_team_vision_range", n(member(leader, 0).recno) + ", 900")), 1);
  EXPECT_EQ(member(leader, 1).vision_range, 900) << "the whole troop";
  EXPECT_EQ(other.vision_range, 0);
  // Given a unit outside a troop, the call goes by team number instead, and so replaces the 900
  // just given to the leader.
  EXPECT_EQ(call(f("set_unit_team_vision_range", n(other.recno) + ", 700")), 1);
  EXPECT_EQ(leader.vision_range, 700) << "outside a troop: every unit of the team";
}

}  // namespace
