// Task functions: names packed into order parameters, the task that applies to a troop member (its
// own, else its leader's), parameters and state, and clearing tasks.
#include "tests/script/unit_functions_fixture.h"

namespace {

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class TaskFunctions : public UnitFunctionsTest {};

// Words count from 1 and the first character goes into the highest byte, so "ABCDE" gives
// 0x41424344 for word 1 and 0x45000000 for word 2. Word 0 and words past the end give 0. In
// "A\xE9" the sign bits of the second character cover the byte of the A, leaving 0xFFE90000; in
// "\xE9Z" there is no higher byte to cover.
TEST_F(TaskFunctions, NamesPackFourSignedCharactersToAWord) {
  struct Case {
    const char* name;
    int word;
    uint32_t packed;
  } cases[] = {
      {"ABCDE", 1, 0x41424344u},
      {"ABCDE", 2, 0x45000000u},
      {"ABCDE", 3, 0u},
      {"ABCDE", 4, 0u},
      {"ABCDE", 0, 0u},
      {"ABCDEFGHIJKLMNOP", 3, 0x494A4B4Cu},
      {"", 1, 0u},
      // A character above 127 sets every bit above its own byte.
      {"A\xE9", 1, 0xFFE90000u},
      {"\xE9Z", 1, 0xE95A0000u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uint32_t(call("FUNC(\"string_to_order_para\", " + q(c.name) + ", " + n(c.word) + ")")),
              c.packed)
        << c.name << " word " << c.word;
}

TEST_F(TaskFunctions, AMemberWithoutATaskFollowsItsLeaders) {
  struct Case {
    const char* name;
    int32_t own_code, leader_code;
    int32_t code;   // get_curr_task
    int32_t para2;  // get_curr_task_para 2
    int32_t state;  // get_curr_task_state
    int32_t track;  // the member's track afterwards
  } cases[] = {
      {"its own task first", UnitTask::SCOUT, UnitTask::DEFEND_PLACE, UnitTask::SCOUT, 20, 2, 5},
      {"else the leader's, with the track", 0, UnitTask::DEFEND_PLACE, UnitTask::DEFEND_PLACE, 10, 1, 8},
      {"a leader moving by command: code 0, state and parameters still the leader's", 0,
       UnitTask::RTS_MOVE_TO, 0, 10, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& leader = make_troop(1);
    Unit& m = member(leader, 0);
    // The fourth argument, 10 here and 20 for the member below, is what the script reads back as
    // parameter 2. The difference shows whose task was read.
    leader.task.init(c.leader_code, 1, 0, 10, 0, 0);
    leader.task.state = 1;
    leader.track_recno = 8;
    m.track_recno = 5;
    // With `own_code` 0 the member's task stays as created, which is what sends the lookup on to
    // the leader.
    if (c.own_code) {
      m.task.init(c.own_code, 1, 0, 20, 0, 0);
      m.task.state = 2;
    }
    const std::string unit = n(m.recno);
    EXPECT_EQ(call("FUNC(\"get_curr_task\", " + unit + ")"), c.code);
    // Reading the task can change the member: when the leader's task answers, the leader's track 8
    // replaces the member's 5. Under a leader moving by command the answer is 0 and the track
    // stays 5.
    EXPECT_EQ(m.track_recno, c.track);
    EXPECT_EQ(call("FUNC(\"get_curr_task_para\", " + unit + ", 2)"), c.para2);
    EXPECT_EQ(call("FUNC(\"get_curr_task_para\", " + unit + ", 4)"), 0);
    EXPECT_EQ(call("FUNC(\"get_curr_task_state\", " + unit + ")"), c.state);
    // Only the member's own state word changes.
    EXPECT_EQ(call("FUNC(\"set_curr_task_state\", " + unit + ", 7)"), 1);
    EXPECT_EQ(m.task.state, 7);
    EXPECT_EQ(leader.task.state, 1);
    // Ends the life of `leader` and `m`, so the next round starts without their records.
    unit_array.clear();
  }
}

TEST_F(TaskFunctions, AbsentUnitsAndUnitsWithoutAnyTaskAnswerZeroAndKeepTheirState) {
  Unit& loner = make();
  loner.task.state = 3;
  // Only the number is kept, because the unit is deleted on the next line.
  const int32_t gone = make().recno;
  unit_array.del(gone);
  // A living unit without a task, a deleted one, number 0 and a number too large for 16 bits must
  // be answered alike. The loner's state of 3 is neither reported nor overwritten.
  for (int32_t recno : {int32_t(loner.recno), gone, 0, 70000}) {
    SCOPED_TRACE(recno);
    const std::string unit = n(recno);
    EXPECT_EQ(call("FUNC(\"get_curr_task\", " + unit + ")"), 0);
    EXPECT_EQ(call("FUNC(\"get_curr_task_para\", " + unit + ", 1)"), 0);
    EXPECT_EQ(call("FUNC(\"get_curr_task_state\", " + unit + ")"), 0);
    EXPECT_EQ(call("FUNC(\"set_curr_task_state\", " + unit + ", 9)"), 0);
  }
  EXPECT_EQ(loner.task.state, 3);
  EXPECT_EQ(call("FUNC(\"stop_curr_task\", " + n(gone) + ")"), 0);
}

// Stopping means both `task` and `task_b` end with code 0. Team 99 has no units here and still
// answers 1, whereas `stop_curr_task` on a deleted unit answers 0.
TEST_F(TaskFunctions, StoppingClearsBothTasksOfAUnitOrOfATeam) {
  Unit& a = make();
  Unit& b = make();
  Unit& other = make();
  for (Unit* u : {&a, &b, &other}) {
    u->task.init(UnitTask::SCOUT, 1, 0, 0, 0, 0);
    u->task_b.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
  }
  a.team_id = b.team_id = 12;
  // A different team, so that stopping team 12 can be seen to leave this unit's task alone.
  other.team_id = 13;
  EXPECT_EQ(call("FUNC(\"stop_all_team_task\", 99)"), 1);
  EXPECT_EQ(a.task.code, UnitTask::SCOUT);
  EXPECT_EQ(call("FUNC(\"stop_all_team_task\", 12)"), 1);
  for (Unit* u : {&a, &b}) {
    EXPECT_EQ(u->task.code, 0);
    EXPECT_EQ(u->task_b.code, 0);
  }
  EXPECT_EQ(other.task.code, UnitTask::SCOUT);
  EXPECT_EQ(call("FUNC(\"stop_curr_task\", " + n(other.recno) + ")"), 1);
  EXPECT_EQ(other.task.code, 0);
  EXPECT_EQ(other.task_b.code, 0);
}

}  // namespace
