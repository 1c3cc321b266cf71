// The action queue on a fake game clock: merging and dropping of new actions, priority order with
// order of arrival, expiry before an action becomes current, no handler for a helpless unit, when a
// combo may be broken off, turns that end at once, combo letters packed into ints, and the two script
// tests the queue asks.
#include "units/unit_action_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "foundation/frame_clock.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

using A = UnitAction;
// Checks how queued unit actions are merged, ordered, expired and run, using units made by hand
// and a clock set to 1000. Typically a test adds actions or fills current directly, calls process
// for one step, then reads which action is current, which still wait and what changed in the unit.
// Process drops expired actions, may let a more urgent one replace the current action, and runs
// the current one, so the unit's own action code matters as much as the queue. Facings are in
// radians and headings in degrees, which RAD converts. Units, types and clock are globals that the
// fixture resets.
constexpr float RAD = float(std::numbers::pi / 180.0);

class UnitActionQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock.game_ms = 1000;
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 100;
    soldier = int16_t(unit_res.add(std::move(t)));
  }
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    // Resets the whole clock, not just the time that SetUp changed.
    frame_clock = FrameClock{};
    use_test_imports();
  }

  // Starts the unit in IDLE, a state in which handlers run and a combo can be broken off; tests of
  // other states set the action afterwards. The type comes from soldier, which a test may point at
  // another type first.
  Unit& make() {
    Unit& u = *unit_array[unit_array.add(soldier)];
    u.action = act::IDLE;
    return u;
  }

  // Lists the waiting actions from first to last; the current action is not among them.
  static std::vector<int32_t> queued_types(const UnitActionQueue& q) {
    std::vector<int32_t> types;
    for (const UnitAction& a : q.queued) types.push_back(a.type);
    return types;
  }

  int16_t soldier = 0;
};

// An action of the current type never joins the queue, and its type decides what is taken over.
// BLOCK accepts the new expiry but keeps its enemy, while an approach changes only if its enemy or
// band differs.
TEST_F(UnitActionQueueTest, AnActionOfTheCurrentTypeMergesByItsType) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t p1, p2, p3, p4;
    uint32_t expiry;
    // expected current afterwards
    int32_t want_p1, want_p4;
    uint32_t want_expiry;
    bool end_rule_ran;
  };
  // The current action: enemy 5, distance 100, band 50, approach point chosen, expiry 2000.
  const Case cases[] = {
      {"BLOCK moves only its expiry", A::BLOCK, 9, 0, 0, 0, 7000, 5, 1, 7000, false},
      {"the same approach changes nothing", A::APPROACH_ENEMY, 5, 100, 50, 0, 9000, 5, 1, 2000, false},
      {"another enemy ends and takes the new parameters", A::APPROACH_ENEMY, 6, 100, 50, 0, 9000, 6, 0, 2000,
       true},
      {"another band ends and takes the new parameters", A::APPROACH_ENEMY, 5, 100, 80, 0, 9000, 5, 0, 2000,
       true},
      {"another type is only merged away", A::MOVE, 2, 0, 0, 0, 9000, 5, 1, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    // The end rule lifts the count to the limit, so 40 afterwards shows that it ran and 3 that it
    // did not.
    u.wait_limit = 40;
    u.wait_count = 3;
    UnitActionQueue q;
    const int32_t current_type = c.type == A::MOVE ? A::MOVE : c.type;
    q.current.init(current_type, 4, 5, 100, 50, 1, 2000, 1, 77);
    // 0 means nothing was queued. Priority 9 is above the current 4 and still has no effect, as
    // the type match is settled first.
    EXPECT_EQ(q.add(u, c.type, 9, c.p1, c.p2, c.p3, c.p4, c.expiry), 0);
    EXPECT_TRUE(q.queued.empty());
    EXPECT_EQ(q.current.type, current_type);
    EXPECT_EQ(q.current.p1, c.want_p1);
    // p4 marks the approach point as chosen. It drops to 0 when the enemy or band changes, because
    // the old point no longer fits.
    EXPECT_EQ(q.current.p4, c.want_p4);
    EXPECT_EQ(q.current.expiry, c.want_expiry);
    // What the merge keeps of the current action.
    EXPECT_EQ(q.current.priority, 4);
    EXPECT_EQ(q.current.p5, 1);
    EXPECT_EQ(q.current.p6, 77);
    EXPECT_EQ(u.wait_count, c.end_rule_ran ? 40 : 3);
  }
}

TEST_F(UnitActionQueueTest, ATypeAlreadyQueuedIsDroppedWhateverItsParameters) {
  Unit& u = make();
  UnitActionQueue q;
  ASSERT_EQ(q.add(u, A::MOVE, 3, 1, 0, 0, 0, 5000), 1);
  ASSERT_EQ(q.add(u, A::TURN, 3, 90, 0, 0, 0, 5000), 2);
  // Would go to the front if it were queued, but the waiting MOVE wins by type alone and keeps its
  // own priority, parameters and expiry.
  EXPECT_EQ(q.add(u, A::MOVE, 9, 2, 0, 0, 0, 9000), 0);
  ASSERT_EQ(q.size(), 2);
  // Record numbers start at 1, the head of the queue, and match what add returns.
  EXPECT_EQ(q[1].type, A::MOVE);
  EXPECT_EQ(q[1].priority, 3);
  EXPECT_EQ(q[1].p1, 1);
  EXPECT_EQ(q[1].expiry, 5000u);
  EXPECT_TRUE(q.has_type(A::TURN));
  EXPECT_FALSE(q.has_type(A::IDLE));
}

TEST_F(UnitActionQueueTest, ActionsQueueByFallingPriorityInOrderOfArrival) {
  struct Step {
    int32_t type;
    int8_t priority;
    // The place at the moment of adding, which later arrivals can shift. In the third case MOVE
    // gets 1, then TURN with priority 7 takes 1, and JUMP with 6 goes between them at 2.
    int32_t want_recno;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int32_t> want_order;
  };
  const Case cases[] = {
      {"equal priorities keep their arrival",
       {{A::MOVE, 5, 1}, {A::TURN, 5, 2}, {A::IDLE, 5, 3}},
       {A::MOVE, A::TURN, A::IDLE}},
      {"a 5 goes after the 5s and before the 4s",
       {{A::MOVE, 5, 1}, {A::TURN, 4, 2}, {A::IDLE, 5, 2}},
       {A::MOVE, A::IDLE, A::TURN}},
      {"a higher one goes first, a lower one last",
       {{A::MOVE, 5, 1}, {A::TURN, 7, 1}, {A::IDLE, 2, 3}, {A::JUMP, 6, 2}},
       {A::TURN, A::JUMP, A::MOVE, A::IDLE}},
      {"negative priorities order too",
       {{A::MOVE, -1, 1}, {A::TURN, -5, 2}, {A::IDLE, 0, 1}},
       {A::IDLE, A::MOVE, A::TURN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    UnitActionQueue q;
    // Each case uses a type only once, as a repeated one would be dropped and return 0.
    for (const Step& s : c.steps) EXPECT_EQ(q.add(u, s.type, s.priority, 0, 0, 0, 0, 9000), s.want_recno);
    EXPECT_EQ(queued_types(q), c.want_order);
  }
}

TEST_F(UnitActionQueueTest, PopAndDeleteWorkOnQueuedRecordNumbers) {
  Unit& u = make();
  UnitActionQueue q;
  EXPECT_FALSE(q.pop());
  q.add(u, A::MOVE, 5, 0, 0, 0, 0, 9000);
  q.add(u, A::TURN, 4, 0, 0, 0, 0, 9000);
  q.add(u, A::IDLE, 3, 0, 0, 0, 0, 9000);
  // Removes TURN and leaves two entries, so the calls with 0 and 3 that follow are both out of
  // range and must change nothing.
  q.del(2);
  q.del(0);
  q.del(3);
  EXPECT_EQ(queued_types(q), (std::vector<int32_t>{A::MOVE, A::IDLE}));
  // Moves the head of the queue into current; on the empty queue above it returned false.
  EXPECT_TRUE(q.pop());
  EXPECT_EQ(q.current.type, A::MOVE);
  EXPECT_EQ(queued_types(q), (std::vector<int32_t>{A::IDLE}));
}

TEST_F(UnitActionQueueTest, ExpiredActionsLeaveBeforeTheyBecomeCurrent) {
  struct Case {
    const char* name;
    uint32_t first_expiry, second_expiry;
    int32_t want_current;
    size_t want_left;
  };
  // The clock stands at 1000; the first action is IDLE, the second a TURN that takes time.
  const Case cases[] = {
      {"an expired first gives way to the second", 999, 5000, A::TURN, 0},
      {"expiring at the clock is not yet expired", 1000, 5000, A::IDLE, 1},
      {"both expired leave nothing to run", 10, 999, A::NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    UnitActionQueue q;
    q.add(u, A::IDLE, 5, 0, 0, 0, 0, c.first_expiry);
    // A quarter turn is not finished in one step, so the action is still there to be seen as
    // current.
    q.add(u, A::TURN, 4, 90, 0, 0, 0, c.second_expiry);
    q.process(u);
    EXPECT_EQ(q.current.type, c.want_current);
    EXPECT_EQ(q.queued.size(), c.want_left);
  }
}

// While one of these actions plays, the queue neither changes nor runs the current action, however
// urgent the waiting one is.
TEST_F(UnitActionQueueTest, AHelplessUnitRunsNoHandler) {
  const int16_t helpless[] = {act::DNATKED,  act::STANDUP,  act::KNOCKDN,
                              act::KNOCKDN2, act::KNOCKDN3, act::H_DROP};
  for (int16_t code : helpless) {
    SCOPED_TRACE(code);
    Unit& u = make();
    u.action = code;
    UnitActionQueue q;
    q.current.init(A::MOVE, 5, 2, 0, 0, 0, 9000, 0, 0);
    q.add(u, A::IDLE, 9, 0, 0, 0, 0, 9000);
    // Expiry 500 is behind the clock at 1000, so this one must go even though the unit is
    // helpless.
    q.add(u, A::MOVE, 1, 0, 0, 0, 0, 500);
    q.process(u);
    // Expired actions still leave; nothing else moves.
    EXPECT_EQ(q.current.type, A::MOVE);
    EXPECT_EQ(queued_types(q), (std::vector<int32_t>{A::IDLE}));
    EXPECT_EQ(u.action, code);
  }
  // Standing again, the more urgent action takes over.
  Unit& u = make();
  UnitActionQueue q;
  q.current.init(A::MOVE, 5, 2, 0, 0, 0, 9000, 0, 0);
  q.add(u, A::IDLE, 9, 0, 0, 0, 0, 9000);
  q.process(u);
  EXPECT_EQ(q.current.type, A::IDLE);
}

// ATTACK and H_ATTACK hold the combo until they finish, whereas ATTACKED, despite its similar
// name, lets it be broken off.
TEST_F(UnitActionQueueTest, AComboIsBrokenOffOnlyOnceItsAttackHasPlayed) {
  struct Case {
    int16_t action;
    bool interruptible;
  };
  const Case cases[] = {
      {act::ATTACK, false}, {act::H_ATTACK, false}, {act::IDLE, true}, {act::ATTACKED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Unit& u = make();
    u.action = c.action;
    UnitActionQueue q;
    q.current.init(A::COMBO_ATTACK, 1, 0, 0, 0, 0, 9000, 0, 0);
    // A combo keeps its letters in p1 to p3, so they are filled in after init has set the rest.
    UnitAction::pack_name("AAB", q.current.p1, q.current.p2, q.current.p3);
    EXPECT_EQ(q.can_interrupt(u), c.interruptible);
  }
  // Through the per-frame step: the urgent MOVE waits while ATTACK plays and runs after it.
  Unit& u = make();
  u.action = act::ATTACK;
  UnitActionQueue q;
  q.current.init(A::COMBO_ATTACK, 1, 0, 0, 0, 0, 9000, 0, 0);
  UnitAction::pack_name("A", q.current.p1, q.current.p2, q.current.p3);
  q.add(u, A::MOVE, 8, 0, 0, 0, 0, 9000);
  q.process(u);
  EXPECT_NE(q.current.type, A::MOVE);
  EXPECT_EQ(queued_types(q), (std::vector<int32_t>{A::MOVE}));
  // Stands for the attack having finished; now the priority 8 of the waiting MOVE counts against
  // the combo's 1.
  u.action = act::IDLE;
  q.process(u);
  EXPECT_EQ(q.current.type, A::MOVE);
  EXPECT_TRUE(q.queued.empty());
}

// The difference is measured around the circle: from 0 to 359 is one degree, not 359, and from
// 359.4 to 0 is 0.6. A full degree still ends the turn, two do not.
TEST_F(UnitActionQueueTest, ATurnWithinADegreeEndsAtOnce) {
  struct Case {
    float facing_deg;
    int32_t heading;
    bool ends;
  };
  const Case cases[] = {
      {90.0f, 90, true}, {90.6f, 90, true},  {91.0f, 90, true},  {89.0f, 90, true},  {0.0f, 359, true},
      {359.4f, 0, true}, {92.0f, 90, false}, {88.0f, 90, false}, {0.0f, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.facing_deg) + " to " + std::to_string(c.heading));
    Unit& u = make();
    u.facing = c.facing_deg * RAD;
    // No heading in the table is negative, so -1 afterwards means the turn ended without setting
    // an angle; a turn that goes on stores its heading in degrees.
    u.move_angle = -1.0f;
    UnitActionQueue q;
    q.add(u, A::TURN, 1, c.heading, 0, 0, 0, 9000);
    q.process(u);
    EXPECT_EQ(q.current.type, c.ends ? A::NONE : A::TURN);
    EXPECT_EQ(u.move_angle, c.ends ? -1.0f : float(c.heading));
  }
}

// The first letter goes into the highest byte, so A and B alone give 0x41420000 with the unused
// bytes zero. Three ints hold twelve letters, and the last two of the fourteen-letter text are cut
// off.
TEST_F(UnitActionQueueTest, ComboLettersPackFourToAnInt) {
  struct Case {
    const char* text;
    int32_t p1, p2, p3;
  };
  const Case cases[] = {
      {"AAAB", 0x41414142, 0, 0},
      {"AB", 0x41420000, 0, 0},
      {"", 0, 0, 0},
      {"ABCDEFGHIJKLMN", 0x41424344, 0x45464748, 0x494A4B4C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UnitAction a;
    UnitAction::pack_name(c.text, a.p1, a.p2, a.p3);
    EXPECT_EQ(a.p1, c.p1);
    EXPECT_EQ(a.p2, c.p2);
    EXPECT_EQ(a.p3, c.p3);
    const std::string text = c.text;
    // Letters are counted from 1, so letter k is text[k - 1]; past the end of the text it must
    // read 0.
    for (int k = 1; k <= 12; ++k)
      EXPECT_EQ(a.letter(k), k <= int(text.size()) ? text[size_t(k - 1)] : 0) << k;
  }
}

// Two things are needed: an action that strikes and a unit in front of the attacker. The places at
// (100, 99) and (100, -99) are just under 45 degrees off his facing and still count, while
// straight to the side does not.
TEST_F(UnitActionQueueTest, AnAttackerThreatensOnlyWhileStrikingTowardTheUnit) {
  struct Case {
    const char* name;
    int16_t attacker_action;
    float x, y;  // the unit's place; the attacker stands at the origin facing +x
    bool threatened;
  };
  const Case cases[] = {
      {"striking ahead", act::ATTACK, 100.0f, 0.0f, true},
      {"energy attack half left", act::ENGATK3, 100.0f, 99.0f, true},
      {"rushing", act::RUSH, 100.0f, -99.0f, true},
      {"striking square to the side", act::ATTACK, 0.0f, 100.0f, false},
      {"striking behind", act::ATTACK, -100.0f, 0.0f, false},
      {"walking ahead", act::WALK, 100.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& attacker = make();
    Unit& u = make();
    attacker.action = c.attacker_action;
    u.position = D3DVECTOR{c.x, c.y, 0.0f};
    EXPECT_EQ(will_be_attacked(u.recno, attacker.recno), c.threatened);
    unit_array.clear();
  }
  Unit& u = make();
  // With no such attacker, or below no such unit, the answer is false rather than a failed lookup.
  EXPECT_FALSE(will_be_attacked(u.recno, 999));
  EXPECT_FALSE(will_be_attacked(999, u.recno));
}

TEST_F(UnitActionQueueTest, ABlockEndsWhenItsAttackerIsGoneOrHarmlessAndTheScriptReacts) {
  // Static so that the lambda below can use it without a capture, and cleared next because it
  // outlives a single run of the test.
  static std::vector<int32_t> reactions;
  reactions.clear();
  units_imports.react = [](int32_t script, Unit&) { reactions.push_back(script); };
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "GUARD");
  t.ai_script = 7;
  t.hit_points = 100;
  // From here on make creates guards with script 7, the number the reaction should report.
  soldier = int16_t(unit_res.add(std::move(t)));
  struct Case {
    const char* name;
    bool attacker_exists;
    int16_t attacker_action;
    int16_t guard_action;
    uint32_t expiry;
    bool ends, reacts;
  };
  const Case cases[] = {
      {"a deleted attacker", false, 0, act::GUARD1, 9000, true, true},
      {"an attacker that walks off once expired", true, act::WALK, act::GUARD1, 500, true, true},
      {"a striking attacker keeps the guard up", true, act::ATTACK, act::GUARDR, 500, false, false},
      {"an unexpired guard holds", true, act::WALK, act::GUARD1, 9000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reactions.clear();
    Unit& attacker = make();
    Unit& u = make();
    // Puts the guard straight ahead of the attacker, so that the attacker's action alone decides
    // whether he threatens.
    u.position = D3DVECTOR{100.0f, 0.0f, 0.0f};
    attacker.action = c.attacker_action;
    u.action = c.guard_action;
    const int32_t attacker_recno = c.attacker_exists ? attacker.recno : 999;
    UnitActionQueue q;
    // A missing attacker ends the block at once, even with expiry 9000. With a living one the
    // block must have expired and he must no longer be striking: at 500 it ends against a walker
    // but holds against ATTACK.
    q.current.init(A::BLOCK, 5, attacker_recno, 0, 0, 0, c.expiry, 0, 0);
    q.process(u);
    EXPECT_EQ(q.current.type, c.ends ? A::NONE : A::BLOCK);
    // One entry when the block ends, none while it holds, so a second reaction would fail as well.
    EXPECT_EQ(reactions, c.reacts ? std::vector<int32_t>{7} : std::vector<int32_t>{});
    unit_array.clear();
  }
}

TEST_F(UnitActionQueueTest, AnEnergyAttackNeedsItsPointsAndItsAnimation) {
  const int32_t saved_mp = unit_constants::egatk_mp, saved_hp = unit_constants::egatk_hp;
  // Both costs are percentages of the unit's maximum. With 100 energy, 20 is enough and 19 is not;
  // with 100 hit points, 31 passes and 30 fails, since three times 10 must be strictly less.
  unit_constants::egatk_mp = 20;  // of 100 energy: 20
  unit_constants::egatk_hp = 10;  // of 100 hit points: 3 x 10 must stay below them
  struct Case {
    const char* name;
    int32_t energy, hit_points;
    bool group;
    char flag;
    bool can;
  };
  const Case cases[] = {
      {"free to use with the points", 20, 31, true, 'Y', true},
      {"neither free nor learned", 50, 100, true, ' ', false},
      {"energy short", 19, 100, true, 'Y', false},
      {"hit points too low", 50, 30, true, 'Y', false},
      {"no animation group", 50, 100, false, 'Y', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop while the unit only points to it, so the pointer is set to
    // null before the units are cleared and the group goes away.
    AnimGroup group;
    AnimGroupEntry e;
    e.action = act::ENGATK;
    e.available = c.flag;
    group.records.push_back(e);
    Unit& u = make();
    u.max_energy_point_base = 100;
    u.max_hit_point_base = 100;
    u.energy_point = c.energy;
    u.hit_point = c.hit_points;
    u.anim_group = c.group ? &group : nullptr;
    EXPECT_EQ(can_energy_attack(u.recno), c.can);
    u.anim_group = nullptr;
    unit_array.clear();
  }
  // The loop uses only EXPECT checks, which do not leave the test early, so this line is reached
  // and the constants are restored.
  unit_constants::egatk_mp = saved_mp, unit_constants::egatk_hp = saved_hp;
}

// The cost is taken when the rush starts: 50 - 10 = 40. In the other rows the action ends and the
// energy stays as it was, including for a unit whose RUSH is already playing.
TEST_F(UnitActionQueueTest, ARushIsPaidOnceFromTheEnergyPoints) {
  struct Case {
    const char* name;
    int16_t action;
    int32_t energy;
    bool still_current;
    int32_t energy_after;
  };
  // The group's RUSH costs 10.
  const Case cases[] = {
      {"starts and pays", act::IDLE, 50, true, 40},
      {"too tired ends", act::IDLE, 9, false, 9},
      {"a playing rush is done", act::RUSH, 50, false, 50},
      {"an energy attack ends it", act::ENGATK2, 50, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimGroup group;
    AnimGroupEntry e;
    e.action = act::RUSH;
    e.energy_cost = 10;
    group.records.push_back(e);
    Unit& u = make();
    u.max_energy_point_base = 100;
    u.energy_point = c.energy;
    u.anim_group = &group;
    // Set before the step because the handler decides by what the unit is playing: IDLE may start
    // the rush, while RUSH and ENGATK2 end the action.
    u.action = c.action;
    UnitActionQueue q;
    q.add(u, A::RUSH_ATTACK, 5, 0, 0, 0, 0, 9000);
    q.process(u);
    EXPECT_EQ(q.current.type, c.still_current ? A::RUSH_ATTACK : A::NONE);
    EXPECT_EQ(u.energy_point, c.energy_after);
    u.anim_group = nullptr;
    unit_array.clear();
  }
}

}  // namespace
