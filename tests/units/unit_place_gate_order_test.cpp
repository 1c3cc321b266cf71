// The APPROACH_PLACE and GATE_OPEN orders on the combat fixture's soldiers: a leader takes the
// place's nearest free resident slot and turns to it, a member goes to its formation point, and a
// gate in the state the order acts on is sent a TRIGGER_GATE from the unit.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "flow/place_services.h"
#include "game/game_imports.h"
#include "game/place.h"
#include "game/place_array.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "tests/units/combat_fixture.h"
#include "units/troop.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"

namespace {

using combat_fixture::CombatTest;

// A gate whose state the test sets; the real gates come with the items that own them.
class StandInGate final : public Item {
 public:
  Item* as_gate() override { return this; }
  int8_t gate_state() const override { return state; }
  int8_t state = 0;
};

class PlaceGateOrderTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    saved_reach_ = unit_constants::reach_dt;
    unit_constants::reach_dt = 50;
    game_imports.place_services = []() -> PlaceServices& { return game_place_services(); };
  }
  void TearDown() override {
    place_array.clear();
    unit_constants::reach_dt = saved_reach_;
    CombatTest::TearDown();
  }
  int32_t saved_reach_ = 0;
  // A place whose box spans 0..1000 on both axes, with slots at x 300 (facing 90 degrees) and x 600.
  Place& village() {
    Place& p = *place_array[place_array.add()];
    p.set_position(D3DVECTOR{500, 500, 0}, BBox{{0, 0, -100}, {1000, 1000, 100}});
    p.add_slot(D3DVECTOR{300, 500, 0}, std::numbers::pi_v<float> / 2);
    p.add_slot(D3DVECTOR{600, 500, 0}, 0.0f);
    return p;
  }
  static UnitActionQueue& order(Unit& u, int32_t type, int32_t p1, int32_t p2,
                                uint32_t expiry = START_MS + 5000) {
    u.action_queue = std::make_unique<UnitActionQueue>();
    u.action_queue->add(u, type, 5, p1, p2, 0, 0, expiry);
    u.action_queue->process(u);
    return *u.action_queue;
  }
};

TEST_F(PlaceGateOrderTest, ALeaderTakesTheNearestFreeSlotAndTurnsToItThere) {
  Place& p = village();
  Unit& other = make(1, 0, 0, 0);
  p.assign_slot(2, other.recno);  // the nearer slot is taken
  Unit& leader = make(1, 550, 500, 0);
  leader.make_leader();
  Unit& member = make(1, 550, 520, 0);
  member.join_leader(leader.recno);

  UnitActionQueue& q = order(leader, UnitAction::APPROACH_PLACE, p.recno, 0);
  EXPECT_EQ(p.slot_units[0], leader.recno);
  EXPECT_EQ(leader.place_recno, p.recno);
  EXPECT_EQ(leader.place_slot, 1);
  EXPECT_NEAR(leader.troop->origin.x, 300.0f, 1e-3f) << "the formation stands at the slot";
  EXPECT_EQ(q.current.type, UnitAction::APPROACH_PLACE) << "still on its way";

  // At the slot: the order ends and the leader faces the slot's way.
  leader.position = D3DVECTOR{310, 500, 0};
  pose(leader, act::IDLE);
  q.process(leader);
  EXPECT_EQ(q.current.type, UnitAction::NONE);
  EXPECT_NEAR(leader.move_angle, 90.0f, 1e-3f);

  // The member, inside the box, walks to its own formation point and ends there.
  D3DVECTOR spot;
  member.formation_target(spot);
  member.position = spot;
  UnitActionQueue& mq = order(member, UnitAction::APPROACH_PLACE, p.recno, 0);
  EXPECT_EQ(mq.current.type, UnitAction::NONE);
  EXPECT_EQ(p.slot_units[0], leader.recno) << "a member takes no slot";
}

TEST_F(PlaceGateOrderTest, WithoutAPlaceASlotOrTimeTheOrderEnds) {
  Place& p = village();
  struct Case {
    const char* what;
    int32_t place;
    float x;
    bool leader;
    bool slots_taken;
    uint32_t expiry;
    bool ends;
  } cases[] = {
      {"no such place", 99, 500, false, false, START_MS + 5000, true},
      {"expired", 1, 2000, false, false, START_MS - 1, true},
      {"a lone unit inside the box has arrived", 1, 500, false, false, START_MS + 5000, true},
      {"a leader inside with every slot taken", 1, 500, true, true, START_MS + 5000, true},
      {"anyone outside walks on", 1, 2000, false, false, START_MS + 5000, false},
  };
  for (const Case& c : cases) {
    const int32_t keeper = make(2, 0, 0, 0).recno;
    p.slot_units[0] = p.slot_units[1] = c.slots_taken ? keeper : 0;
    Unit& u = make(1, c.x, 500, 0);
    if (c.leader) u.make_leader();
    UnitActionQueue& q = order(u, UnitAction::APPROACH_PLACE, c.place, 0, c.expiry);
    EXPECT_EQ(q.current.type == UnitAction::NONE, c.ends) << c.what;
    EXPECT_EQ(u.place_slot, 0) << c.what;
  }
}

TEST_F(PlaceGateOrderTest, AGateInTheStateTheOrderActsOnGetsATrigger) {
  struct Case {
    const char* what;
    int32_t p2;
    int8_t state;
    bool trigger;
  } cases[] = {
      {"p2 0 acts on an open gate", 0, 1, true},   {"p2 0 leaves a closed gate", 0, 0, false},
      {"p2 1 acts on a closed gate", 1, 0, true},  {"p2 1 leaves an open gate", 1, 1, false},
      {"p2 1 leaves a closing gate", 1, 2, false},
  };
  for (const Case& c : cases) {
    trigger_system.clear();
    auto made = std::make_unique<StandInGate>();
    made->state = c.state;
    const int32_t gate = item_array.adopt(std::move(made));
    Unit& u = make(1, 40, 60, 0);
    UnitActionQueue& q = order(u, UnitAction::GATE_OPEN, gate, c.p2);
    EXPECT_EQ(q.current.type, UnitAction::NONE) << c.what << ": ends at once";
    ASSERT_EQ(trigger_system.count(), c.trigger ? 1 : 0) << c.what;
    if (!c.trigger) continue;
    const Trigger& t = *trigger_system[1];
    EXPECT_EQ(t.type, TriggerSystem::GATE) << c.what;
    EXPECT_EQ(t.target_category, TriggerSystem::TO_ITEMS) << c.what;
    EXPECT_EQ(t.victim, gate) << c.what;
    EXPECT_EQ(t.source_kind, TriggerSystem::FROM_UNIT) << c.what;
    EXPECT_EQ(t.source, u.recno) << c.what;
    EXPECT_FLOAT_EQ(t.position[0], 40.0f) << c.what;
    EXPECT_FLOAT_EQ(t.position[1], 60.0f) << c.what;
  }
  // An item that is no gate, and no item at all.
  trigger_system.clear();
  const int32_t plain = item_array.create(0);
  Unit& u = make(1, 0, 0, 0);
  EXPECT_EQ(order(u, UnitAction::GATE_OPEN, plain, 1).current.type, UnitAction::NONE);
  EXPECT_EQ(order(u, UnitAction::GATE_OPEN, 999, 1).current.type, UnitAction::NONE);
  EXPECT_EQ(trigger_system.count(), 0);
}

}  // namespace
