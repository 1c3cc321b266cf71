// Orders and tasks: how an order spreads over a troop and its leader, tasks for the whole troop and
// their expiry, stopping every order, and the finished test a WAIT polls around a scripted order.
#include <vector>

#include "script/unit_orders.h"
#include "tests/script/unit_functions_fixture.h"
#include "units/unit_action.h"

namespace {

using A = UnitAction;

// Gives orders and tasks to units, either directly through the order functions or from script
// text, and then reads each unit's action queue and task to see who was reached.
class OrderFunctions : public UnitFunctionsTest {
 protected:
  // The queued action of that type: its priority and whether it came from a leader; none: -100.
  static std::pair<int, int> queued(const Unit& u, int32_t type) {
    // Only waiting actions are searched, not the current one, and the first of the type wins. A
    // unit may have no queue at all. Since priorities run down to -128, an order given at -100
    // could not be told from none.
    if (u.action_queue)
      for (const UnitAction& a : u.action_queue->queued)
        if (a.type == type) return {a.priority, a.p5};
    return {-100, 0};
  }
};

TEST_F(OrderFunctions, AnOrderReachesTheTroopByItsRules) {
  constexpr int NONE = -100;
  struct Case {
    const char* name;
    int32_t type;
    uint8_t troop;
    // What the giver's fellow members 1 to 3 and the leader hold afterwards (priority, NONE nothing).
    int member[3];
    int leader;
  };
  // The giver is member 0; member 1 already follows the formation in the first case, member 2 has a
  // target, and member 3 is on another task than the leader.
  const Case cases[] = {
      {"a formation with the troop flag, someone already following: only the giver",
       A::FOLLOW_FORMATION,
       1,
       {NONE, NONE, NONE},
       NONE},
      {"an approach without the troop flag: members without a target and the leader",
       A::APPROACH_ENEMY,
       0,
       {9, NONE, NONE},
       9},
      {"a move without the troop flag stays with the giver", A::MOVE, 0, {NONE, NONE, NONE}, NONE},
      {"a move with the troop flag: every member on the leader's task and the leader",
       A::MOVE,
       1,
       {9, 9, NONE},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& leader = make_troop(4);
    // The flagged move depends on the leader's task: member 1 shares it and gets the order, while
    // member 3 scouts and is passed over.
    leader.task.code = UnitTask::DEFEND_PLACE;
    Unit& giver = member(leader, 0);
    Unit& follower = member(leader, 1);
    Unit& targeting = member(leader, 2);
    Unit& busy = member(leader, 3);
    targeting.target_recno = leader.recno;
    follower.task.code = UnitTask::DEFEND_PLACE;
    busy.task.code = UnitTask::SCOUT;
    if (c.type == A::FOLLOW_FORMATION) {
      follower.action_queue = std::make_unique<UnitActionQueue>();
      // Following is set up as the current action, which queued() does not search, so the row can
      // still expect NONE for member 1.
      follower.action_queue->current.type = A::FOLLOW_FORMATION;
    }
    // The giver keeps priority 10, while those it passes the order to get 10 - 1 = 9. The
    // fixture's clock reads 1000, so a time of 500 gives the expiry 1500.
    EXPECT_EQ(give_order(giver.recno, c.type, 10, c.troop, 1, 2, 3, 4, 500), 1);
    ASSERT_TRUE(giver.action_queue);
    ASSERT_EQ(giver.action_queue->size(), 1);
    EXPECT_EQ((*giver.action_queue)[1].priority, 10);
    EXPECT_EQ((*giver.action_queue)[1].expiry, 1500u);
    const Unit* others[] = {&follower, &targeting, &busy};
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(queued(*others[m], c.type).first, c.member[m]) << "member " << m + 1;
    EXPECT_EQ(queued(leader, c.type).first, c.leader);
    if (c.leader != NONE) {
      // The leader's copy carries the giver's record number in p6. The raw vector counts from 0,
      // whereas the queue's own index operator used above counts from 1.
      EXPECT_EQ(leader.action_queue->queued[0].p6, giver.recno);
    }
    unit_array.clear();
  }
}

TEST_F(OrderFunctions, AFormationPassesOverSiegeWeaponsAndNeverReachesTheLeader) {
  Unit& leader = make_troop(1);
  Unit& ram = make(FRENCH, {}, UNIT_SIEGE_WEAPON);
  ram.join_leader(leader.recno);
  // Without real membership the ram would get no order for the wrong reason, and the check below
  // would prove nothing.
  ASSERT_TRUE(leader.troop->has_member(ram.recno));
  Unit& giver = member(leader, 0);
  EXPECT_EQ(give_order(giver.recno, A::FOLLOW_FORMATION, 0, 1, 0, 0, 0, 0, 100), 1);
  EXPECT_EQ(queued(giver, A::FOLLOW_FORMATION).first, 0);
  EXPECT_EQ(queued(ram, A::FOLLOW_FORMATION).first, -100);
  EXPECT_EQ(queued(leader, A::FOLLOW_FORMATION).first, -100);
  // The leader giving an approach to its troop: members one lower (the lowest stays the lowest),
  // itself once.
  EXPECT_EQ(give_order(leader.recno, A::APPROACH_ENEMY, -127, 0, 0, 0, 0, 0, 100), 1);
  EXPECT_EQ(queued(giver, A::APPROACH_ENEMY), std::make_pair(-128, 1));
  EXPECT_EQ(leader.action_queue->size(), 1);
  // The giver's earlier approach has to go first, or the last check could find it instead of the
  // new one. One below -128 does not fit in 8 bits and would wrap to 127, so the priority stays at
  // -128.
  stop_all_order(giver.recno);
  EXPECT_EQ(give_order(leader.recno, A::APPROACH_ENEMY, -128, 0, 0, 0, 0, 0, 100), 1);
  EXPECT_EQ(queued(giver, A::APPROACH_ENEMY), std::make_pair(-128, 1));
}

TEST_F(OrderFunctions, TasksForTheTroopAndTheirExpiry) {
  struct Case {
    const char* name;
    bool team;
    int32_t code, p2, time;
    bool troop_gets_it;
    uint32_t expiry;
  };
  const Case cases[] = {
      {"retreat with p2 1 reaches the troop", false, UnitTask::RETREAT, 1, 0, true, 0},
      {"retreat with p2 0 stays with the unit", false, UnitTask::RETREAT, 0, 5000, false, 6000},
      {"another task with p2 1 stays with the unit", false, UnitTask::SCOUT, 1, 0, false, 0},
      {"a team task always reaches the troop", true, UnitTask::SCOUT, 0, 5000, true, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& leader = make_troop(3);
    Unit& giver = member(leader, 1);
    // The 7 lands in param1. A time of 5000 is added to the clock's 1000 and gives 6000, while a
    // time of 0 is stored as expiry 0.
    const int32_t answer = c.team ? give_team_task(giver.recno, c.code, 4, 7, c.p2, 9, c.time)
                                  : give_task(giver.recno, c.code, 4, 7, c.p2, 9, c.time);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(giver.task.code, c.code);
    EXPECT_EQ(giver.task.expiry, c.expiry);
    EXPECT_EQ(giver.task.param1, 7);
    // The giver is member 1, so 0 and 2 are its fellows. The leader is passed over even by a team
    // task, as the check after this loop shows.
    for (int m : {0, 2})
      EXPECT_EQ(member(leader, m).task.code, c.troop_gets_it ? c.code : 0) << "member " << m;
    EXPECT_EQ(leader.task.code, 0);
    unit_array.clear();
  }
  // A task with time 0 is still held long after.
  Unit& u = make();
  give_task(u.recno, UnitTask::IDLE, 1, 0, 0, 0, 0);
  frame_clock.game_ms = 10'000'000;
  // An expiry of 0 lies far behind this clock, so expire_task has to read it as no limit instead
  // of as a time long past.
  u.expire_task();
  EXPECT_EQ(u.task.code, UnitTask::IDLE);
}

TEST_F(OrderFunctions, AbsentUnitsAnswerZeroAndStoppingLeavesAnIdleUnitAlone) {
  Unit& u = make();
  u.path.add_point(0, 0, 0, 100, 0, 0);
  const int path = u.path.size();
  EXPECT_EQ(stop_all_order(u.recno), 1);
  // With no action queue the call leaves the path alone. Further down, the same call on a unit
  // with a queue drops both the queue and the path.
  EXPECT_EQ(u.path.size(), path);
  EXPECT_FALSE(u.action_queue);
  give_order(u.recno, A::MOVE, 1, 0, 0, 0, 0, 0, 100);
  // give_order only queues; the pop makes the move current, which is what get_curr_order reports.
  u.action_queue->pop();
  EXPECT_EQ(get_curr_order(u.recno), A::MOVE);
  EXPECT_EQ(stop_all_order(u.recno), 1);
  EXPECT_FALSE(u.action_queue);
  EXPECT_EQ(u.path.size(), 0);
  EXPECT_EQ(get_curr_order(u.recno), 0);
  const int32_t gone = u.recno;
  unit_array.del(gone);
  for (int32_t recno : {gone, 0, -1, 40000}) {
    EXPECT_EQ(give_order(recno, A::MOVE, 1, 0, 0, 0, 0, 0, 100), 0);
    EXPECT_EQ(stop_all_order(recno), 0);
    EXPECT_EQ(get_curr_order(recno), 0);
    EXPECT_EQ(give_task(recno, UnitTask::IDLE, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(give_team_task(recno, UnitTask::IDLE, 1, 0, 0, 0, 0), 0);
    // Unlike the other calls here, this one answers 1 for an absent unit: a WAIT polling an order
    // of a unit that is gone must end, not hang.
    EXPECT_EQ(order_finished(recno, A::MOVE), 1);
  }
}

TEST_F(OrderFunctions, AScriptedOrderIsWithdrawnOutsideACutSceneAndAwaitedInsideOne) {
  struct Case {
    const char* name;
    int cut_scene;
    bool current;  // the order runs already (else it waits in the queue)
    int finished;
    bool still_held;
  };
  const Case cases[] = {
      {"queued, outside a cut scene: withdrawn", 0, false, 1, false},
      {"running, outside a cut scene: ended", 0, true, 1, false},
      {"queued, inside a cut scene: awaited", 1, false, 0, true},
      {"running, inside a cut scene: awaited", 1, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    cut_scene_interface.active = c.cut_scene;
    // The idle order is a bystander: withdrawing the turn must leave it alone. The turn has the
    // higher priority, 2 against 1, and the pop below has to bring it up first.
    give_order(u.recno, A::IDLE, 1, 0, 0, 0, 0, 0, 100000);
    give_order(u.recno, A::TURN, 2, 0, 90, 0, 0, 0, 100000);
    if (c.current) {
      u.action_queue->pop();
      ASSERT_EQ(u.action_queue->current.type, A::TURN);
    }
    EXPECT_EQ(order_finished(u.recno, A::TURN), c.finished);
    EXPECT_EQ(u.action_queue->has_type(A::TURN), c.still_held);
    EXPECT_TRUE(u.action_queue->has_type(A::IDLE));
    // Nothing of the type left: finished either way.
    EXPECT_EQ(order_finished(u.recno, A::JUMP), 1);
  }
}

TEST_F(OrderFunctions, ActionCallsPassTheirArgumentsAndAWaitHoldsOnlyInACutScene) {
  Unit& u = make();
  const std::string unit = n(u.recno);
  // Priority and troop flag are read as their low 8 bits.
  EXPECT_EQ(call("ACTION(\"give_order\", " + unit + ", \"TURN\", 258, 256, 90, 2, 3, 4, 700)"), 1);
  ASSERT_TRUE(u.action_queue);
  ASSERT_EQ(u.action_queue->size(), 1);
  const UnitAction& a = (*u.action_queue)[1];
  EXPECT_EQ(a.type, A::TURN);
  // 258 is 256 + 2, so its low 8 bits leave 2; the 256 given as the troop flag becomes 0.
  EXPECT_EQ(a.priority, 2);
  EXPECT_EQ(a.p1, 90);
  EXPECT_EQ(a.p4, 4);
  EXPECT_EQ(a.expiry, 1700u);
  EXPECT_EQ(call("FUNC(\"get_curr_order\", " + unit + ")"), 0);
  EXPECT_EQ(call("ACTION(\"give_task\", " + unit + ", \"SCOUT\", 3, 11, 12, 13, 0)"), 1);
  EXPECT_EQ(u.task.code, UnitTask::SCOUT);
  EXPECT_EQ(u.task.param3, 13);
  EXPECT_EQ(call("ACTION(\"stop_all_order\", " + unit + ")"), 1);
  EXPECT_FALSE(u.action_queue);
  EXPECT_EQ(call("ACTION(\"give_team_task\", 999, \"SCOUT\", 3, 0, 0, 0, 0)"), 0);

  // A WAIT around the order: done in the first frame outside a cut scene, held inside one.
  for (int cut_scene : {0, 1}) {
    SCOPED_TRACE(cut_scene);
    cut_scene_interface.active = cut_scene;
    CompiledScript s = compile_text(
        "\"t\" { WAIT { ACTION(\"give_order\", " + unit + ", \"TURN\", 1, 0, 90, 0, 0, 0, 100000) } }",
        "wait.SCE");
    ASSERT_EQ(s.answer, 1) << s.error();
    // Inside a cut scene the unfinished turn keeps the script waiting; outside, the poll withdraws
    // the turn and the script runs through in one go.
    EXPECT_EQ(s.script->execute() == SCRIPT_WAITING, cut_scene == 1);
    EXPECT_EQ(u.action_queue->has_type(A::TURN), cut_scene == 1);
    stop_all_order(u.recno);
  }
}

}  // namespace
