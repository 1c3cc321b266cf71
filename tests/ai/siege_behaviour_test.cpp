// The siege engines' decisions: an engine with its crew standing at its points, enemies, gates and
// walls on open ground (the combat fixture), one think, and the orders found in the engine's queue.
// Draws that matter are pinned by seeds chosen for their first value.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "ai/unit_script_res.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "tests/ai/ai_orders.h"
#include "tests/support/standing_scene.h"
#include "tests/units/combat_fixture.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_crew.h"
#include "units/unit_orders.h"
#include "units/unit_queries.h"

namespace {

using A = UnitAction;
using namespace ai_orders;
using combat_fixture::CombatTest;

constexpr int32_t SPECIAL1 = UnitTask::SPECIAL + 1;

// Gates, walls and other items whose state and hit points the test sets.
class Structure final : public Item {
 public:
  enum Kind { GATE, WALL, BOX, PLAIN };
  explicit Structure(Kind kind) : kind_(kind) {}
  Item* as_gate() override { return kind_ == GATE ? this : nullptr; }
  Item* as_wall() override { return kind_ == WALL ? this : nullptr; }
  Item* as_box() override { return kind_ == BOX ? this : nullptr; }
  int8_t gate_state() const override { return kind_ == GATE ? state : -1; }
  int32_t structure_hit_points() const override { return kind_ == GATE || kind_ == WALL ? hit_points : 0; }
  int8_t state = 0;
  int32_t hit_points = 100;

 private:
  Kind kind_;
};

enum Engine : int16_t { CANNON = 8, AUTOBOW = 9, RAM = 10, TREBUCHET = 14 };

class SiegeTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    foot_ = add_type("FOOT", UNIT_LIGHT_INFANTRY);
    stage_.open();
  }
  void TearDown() override {
    item_array.deinit();  // the items' bodies leave the sector before it goes
    stage_.close();
    CombatTest::TearDown();
  }

  // A unit of the type standing in the test's world.
  Unit& stand(int16_t type, int16_t nation, float x, float y, float degrees) {
    Unit& u = make(nation, x, y, degrees, type);
    u.world = &stage_.world;
    u.hit_point = 1000;
    stage_.stand(u);
    return u;
  }
  Unit& soldier(int16_t nation, float x, float y, float degrees = 90.0f) {
    return stand(foot_, nation, x, y, degrees);
  }
  // An engine of nation 1 at the origin facing 0 degrees, with a mover's and a firer's point (or
  // only the given ones), crewed as asked.
  Unit& engine(bool movers, bool firers, std::initializer_list<uint8_t> points = {CREW_M, CREW_F}) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "ENGINE%d", int(unit_res.count()) + 1);
    t.unit_class = UNIT_SIEGE_WEAPON;
    t.hit_points = 1000;
    t.trigger_mask = 0xFFFFFFFFu;
    for (uint8_t role : points) {
      CrewSlot s;
      s.pos[0] = -100.0f;
      s.role = role;
      t.crew.push_back(s);
    }
    const int16_t type = int16_t(unit_res.add(std::move(t)));
    Unit& e = stand(type, 1, 0, 0, 0);
    size_t i = 0;
    for (uint8_t role : points) {
      if ((role == CREW_M && movers) || (role == CREW_F && firers)) {
        Unit& c = soldier(1, -100, 0);
        c.manned_engine = e.recno;
        e.crew[i] = c.recno;
      }
      ++i;
    }
    return e;
  }
  // An item of nation 2 at (x, y) with a body in the sector.
  Structure& item(Structure::Kind kind, float x, float y) {
    auto made = std::make_unique<Structure>(kind);
    Structure& i = *made;
    item_array.adopt(std::move(made));
    i.nation = 2;
    i.position = {x, y, 0.0f};
    // Placed before it has an owner: nothing is told of the move.
    i.actor = new Actor();
    i.actor->init();
    i.actor->set_position(i.position);
    i.actor->kind = Actor::KIND_ITEM;
    i.actor->owner = &i;
    i.actor->see_through = 1;  // the sight tests look past it
    stage_.sector->add_actor(i.actor);
    return i;
  }
  // The unit's body leaves the sector (before the unit is deleted).
  void remove_body(const Unit& u) {
    for (Actor& a : stage_.bodies)
      if (a.owner == &u && a.sector) stage_.sector->remove_actor(&a);
  }
  // A point `distance` away from the origin at `degrees` from the x axis.
  static std::pair<float, float> at(float distance, float degrees) {
    const float r = degrees * float(std::numbers::pi / 180.0);
    return {distance * std::cos(r), distance * std::sin(r)};
  }
  // Empties the world between cases.
  void reset() {
    item_array.deinit();
    stage_.clear_bodies();
    unit_array.clear();
  }

  StandingScene stage_;
  int16_t foot_ = 0;
};

// ---- crews and the routing ---------------------------------------------------------------------

// Without movers an engine does not move, without firers it does not shoot; with neither it drops
// its queue at every thought.
TEST_F(SiegeTest, TheCrewDecidesWhatAnEngineDoes) {
  struct Case {
    const char* name;
    int16_t engine;
    bool movers, firers;
    int32_t task;
    int32_t expected;  // the order type, 0 none
  } cases[] = {
      {"cannon, firers only, ordered to move", CANNON, false, true, UnitTask::RTS_MOVE_TO, 0},
      {"cannon, firers only, no task: shoots", CANNON, false, true, UnitTask::NONE, A::SHOOT},
      {"cannon, movers only, ordered to move", CANNON, true, false, UnitTask::RTS_MOVE_TO, A::MOVE_TO_TARGET},
      {"cannon, movers only, no task", CANNON, true, false, UnitTask::NONE, 0},
      {"cannon, full crew, IDLE", CANNON, true, true, UnitTask::IDLE, 0},
      {"cannon, full crew, approach place", CANNON, true, true, UnitTask::APPROACH_PLACE, A::APPROACH_PLACE},
      {"trebuchet, firers only, ordered to move", TREBUCHET, false, true, UnitTask::RTS_MOVE_TO, 0},
      {"trebuchet, movers only, attack-move", TREBUCHET, true, false, UnitTask::FORMATION_MOVE,
       A::MOVE_TO_TARGET},
      {"trebuchet, firers only, no task: shoots", TREBUCHET, false, true, UnitTask::NONE, A::SHOOT},
      {"ram, movers only, ordered to move", RAM, true, false, UnitTask::RTS_MOVE_TO, A::MOVE_TO_TARGET},
      {"ram, full crew, approach place", RAM, true, true, UnitTask::APPROACH_PLACE, 0},
      {"ram, full crew, no task", RAM, true, true, UnitTask::NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(c.movers, c.firers);
    soldier(2, 1000, 0);
    give(e, c.task, 5000, 0, 0);
    misc.set_seed(seed_drawing(10, 0));
    EXPECT_EQ(think(c.engine, e), 1);
    const std::vector<Order> o = orders(e);
    if (c.expected == 0) {
      EXPECT_TRUE(o.empty()) << o.size() << " orders, the first " << (o.empty() ? 0 : o[0].type);
    } else {
      EXPECT_TRUE(find(o, c.expected).has_value());
    }
  }
}

TEST_F(SiegeTest, AnEngineWithoutCrewDropsItsQueueAtEveryThought) {
  for (int16_t type : {CANNON, TREBUCHET, RAM}) {
    SCOPED_TRACE(type);
    reset();
    Unit& e = engine(false, false);
    soldier(2, 1000, 0);
    give(e, UnitTask::RTS_MOVE_TO, 5000, 0, 0);
    for (int thought = 0; thought < 2; ++thought) {
      give_order(e.recno, A::MOVE_TO_TARGET, 5, 0, 100, 0, 0, 0, 10000);
      ASSERT_FALSE(orders(e).empty());
      EXPECT_EQ(think(type, e), 1);
      EXPECT_TRUE(orders(e).empty()) << "thought " << thought;
    }
  }
  // An engine without any crew point has neither crew.
  reset();
  Unit& bare = engine(false, false, {});
  give_order(bare.recno, A::MOVE_TO_TARGET, 5, 0, 100, 0, 0, 0, 10000);
  think(CANNON, bare);
  EXPECT_TRUE(orders(bare).empty());
}

// A crew table naming crewmen that were deleted (or never existed): the points are cleared, the
// engine thinks on with the crew that is left and orders nobody but itself.
TEST_F(SiegeTest, DeletedCrewMembersAreNeverOrdered) {
  struct Case {
    const char* name;
    bool delete_mover, delete_firer;
    int32_t expected;  // order type of the cannon with an enemy in sight and a move ordered
  } cases[] = {{"mover gone", true, false, A::SHOOT},
               {"firer gone", false, true, A::MOVE_TO_TARGET},
               {"both gone", true, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(true, true);
    const int32_t mover = e.crew[0], firer = e.crew[1];
    soldier(2, 1000, 0);
    if (c.delete_mover) {
      remove_body(*unit_array[mover]);
      unit_array.del(mover);
    }
    if (c.delete_firer) e.crew[1] = 999;  // a record past the array's end
    give(e, c.expected == A::SHOOT ? UnitTask::NONE : UnitTask::RTS_MOVE_TO, 5000, 0, 0);
    misc.set_seed(seed_drawing(10, 0));
    EXPECT_EQ(think(CANNON, e), 1);
    const std::vector<Order> o = orders(e);
    if (c.expected)
      EXPECT_TRUE(find(o, c.expected).has_value());
    else
      EXPECT_TRUE(o.empty());
    EXPECT_EQ(e.crew[0], c.delete_mover ? 0 : mover);
    EXPECT_EQ(e.crew[1], c.delete_firer ? 0 : firer);
    for (int32_t r : {mover, firer})
      if (const Unit* m = unit_array[r]) {
        EXPECT_TRUE(orders(*m).empty()) << "crewman " << r;
      }
  }
}

// ---- the cannon --------------------------------------------------------------------------------

// Enemy engines first, then gates and walls within 3000, then soldiers. The gate is shot at every
// thought; a unit only on the shot's draw (below 4 of 10), over a run of seeds both ways. The turn
// comes first either way.
TEST_F(SiegeTest, TheCannonChoosesItsTarget) {
  struct Case {
    const char* name;
    bool gate, enemy_engine;
    float gate_at;
    int32_t shoot_kind;
    bool aims_at_gate;
  } cases[] = {
      {"gate before soldier", true, false, 2000, 2, true},
      {"gate beyond 3000: the soldier", true, false, 3100, 1, false},
      {"an enemy engine before the soldier", false, true, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(true, true);
    const auto [sx, sy] = at(1000, 30);
    Unit& s = soldier(2, sx, sy);
    int32_t foe_engine = 0;
    if (c.enemy_engine) {
      Unit& other = engine(false, false);
      other.nation_recno = 2;
      other.position = {1400, 0, 0};
      foe_engine = other.recno;
    }
    const int32_t g = c.gate ? item(Structure::GATE, c.gate_at, 0).recno : 0;
    const int32_t aim = c.aims_at_gate ? g : foe_engine ? foe_engine : s.recno;
    int shots = 0, thoughts = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed, ++thoughts) {
      misc.set_seed(seed);
      e.action_queue.reset();
      e.target_recno = 0;
      think(CANNON, e);
      const std::vector<Order> o = orders(e);
      EXPECT_EQ(e.unit_mode, 1) << "attack";
      const std::optional<Order> turn = find(o, A::TURN);
      ASSERT_TRUE(turn.has_value());
      EXPECT_EQ(turn->priority, 3);
      EXPECT_NEAR(turn->p1, c.aims_at_gate || foe_engine ? 0 : 30, 1);
      const std::optional<Order> shot = find(o, A::SHOOT);
      if (!shot) continue;
      ++shots;
      EXPECT_EQ(shot->p1, c.shoot_kind);
      EXPECT_EQ(shot->p2, aim);
      EXPECT_EQ(shot->priority, 2);
      EXPECT_EQ(shot->expiry, now() + 1500);
    }
    if (c.aims_at_gate) {
      EXPECT_EQ(shots, thoughts) << "the gate at every thought";
    } else {
      EXPECT_GT(shots, 0);
      EXPECT_LT(shots, thoughts) << "a unit on the draw only";
    }
  }
}

// No target: with param1 0 the cannon walks to an enemy gate or wall within 4000; with param1 set
// (or none in reach) it only goes idle.
TEST_F(SiegeTest, AnIdleCannonWalksToAGateOrWallWithin4000) {
  struct Case {
    const char* name;
    Structure::Kind kind;
    float x;
    int32_t task, param1;
    bool walks;
  } cases[] = {
      {"gate at 3500", Structure::GATE, 3500, UnitTask::NONE, 0, true},
      {"wall at 3900", Structure::WALL, 3900, UnitTask::NONE, 0, true},
      {"gate at 4100", Structure::GATE, 4100, UnitTask::NONE, 0, false},
      {"gate at 3500, param1 set", Structure::GATE, 3500, UnitTask::ATTACK_PLACE, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(true, true);
    const int32_t g = item(c.kind, c.x, 0).recno;
    give(e, c.task, c.param1);
    think(CANNON, e);
    const std::vector<Order> o = orders(e);
    if (!c.walks) {
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(e.unit_mode, 3) << "idle";
      continue;
    }
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, A::APPROACH_ITEM);
    EXPECT_EQ(o[0].priority, 1);
    EXPECT_EQ(o[0].p1, g);
    EXPECT_EQ(o[0].p2, 800);
    EXPECT_EQ(o[0].p3, 400);
    EXPECT_EQ(o[0].expiry, now() + 30000);
  }
}

// The cannon's RTS_ATTACK_ITEM: turns until within 2 degrees, then shoots; ends on a gone or
// broken item or one it cannot shoot; approaches one out of range.
TEST_F(SiegeTest, TheCannonTurnsToAnOrderedTargetBeforeShooting) {
  struct Case {
    const char* name;
    Structure::Kind kind;
    float distance, degrees;
    int32_t hit_points;
    bool deleted;
    int32_t expected;  // order type, 0 none (then the task ends)
  } cases[] = {
      {"wall 10 degrees off", Structure::WALL, 1000, 10, 100, false, A::TURN},
      {"wall 1 degree off", Structure::WALL, 1000, 1, 100, false, A::SHOOT},
      {"wall 1 degree the other way", Structure::WALL, 1000, -1, 100, false, A::SHOOT},
      {"gate 3 degrees off", Structure::GATE, 1000, 3, 100, false, A::TURN},
      {"box straight ahead", Structure::BOX, 1000, 0, 0, false, A::SHOOT},
      {"broken wall", Structure::WALL, 1000, 0, 0, false, 0},
      {"other item in range", Structure::PLAIN, 1000, 0, 0, false, 0},
      {"deleted gate", Structure::GATE, 1000, 0, 100, true, 0},
      {"wall out of range", Structure::WALL, 1700, 0, 100, false, A::APPROACH_ITEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(false, true);
    const auto [x, y] = at(c.distance, c.degrees);
    Structure& s = item(c.kind, x, y);
    s.hit_points = c.hit_points;
    const int32_t i = s.recno;
    if (c.deleted) item_array.del(i);
    give(e, UnitTask::RTS_ATTACK_ITEM, i);
    EXPECT_EQ(think(CANNON, e), 1);
    const std::vector<Order> o = orders(e);
    if (c.expected == 0) {
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(e.task.code, UnitTask::NONE);
      continue;
    }
    EXPECT_EQ(e.task.code, UnitTask::RTS_ATTACK_ITEM);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, c.expected);
    if (c.expected == A::TURN) {
      EXPECT_EQ(o[0].priority, 3);
      EXPECT_NEAR(o[0].p1, c.degrees, 1.0);
      EXPECT_EQ(o[0].expiry, now() + 2500);
    } else if (c.expected == A::SHOOT) {
      EXPECT_EQ(o[0].priority, 3);
      EXPECT_EQ(o[0].p1, 2);
      EXPECT_EQ(o[0].p2, i);
    } else {
      EXPECT_EQ(o[0].p1, i);
      EXPECT_EQ(o[0].p2, 1600);
      EXPECT_EQ(o[0].p3, 400);
    }
  }
}

// The cannon's RTS_ATTACK_UNIT: shoots within 1600, approaches beyond; ends when the target is gone.
TEST_F(SiegeTest, TheCannonsOrderedAttackOnAUnit) {
  struct Case {
    const char* name;
    float distance;
    bool dead;
    int32_t expected;
  } cases[] = {{"within range", 1500, false, A::SHOOT},
               {"beyond range", 1700, false, A::APPROACH_ENEMY},
               {"dead target", 1500, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(false, true);
    Unit& t = soldier(2, c.distance, 0);
    if (c.dead) t.hit_point = 0;
    give(e, UnitTask::RTS_ATTACK_UNIT, t.recno);
    misc.set_seed(seed_drawing(10, 0));
    think(CANNON, e);
    const std::vector<Order> o = orders(e);
    if (!c.expected) {
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(e.task.code, UnitTask::NONE);
      continue;
    }
    const std::optional<Order> x = find(o, c.expected);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->p1, c.expected == A::SHOOT ? 1 : t.recno);
    if (c.expected == A::APPROACH_ENEMY) {
      EXPECT_EQ(x->p2, 1600 - 2000);
    }
    if (c.expected == A::SHOOT) {
      EXPECT_TRUE(find(o, A::TURN).has_value());
    }
  }
}

// ---- the trebuchet -----------------------------------------------------------------------------

TEST_F(SiegeTest, ATrebuchetDoesNothingForATarget9600OrMoreAway) {
  for (float distance : {9600.0f, 12000.0f, 9590.0f}) {
    SCOPED_TRACE(distance);
    reset();
    Unit& e = engine(false, true);
    Unit& t = soldier(2, distance, 0);
    give(e, UnitTask::RTS_ATTACK_UNIT, t.recno);
    think(TREBUCHET, e);
    const std::vector<Order> o = orders(e);
    EXPECT_EQ(e.task.code, UnitTask::RTS_ATTACK_UNIT) << "keeps the task";
    if (distance >= 9600.0f) {
      EXPECT_TRUE(o.empty());
      continue;
    }
    const std::optional<Order> shot = find(o, A::SHOOT);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->p2, t.recno);
    EXPECT_EQ(shot->expiry, now() + 5000);
    EXPECT_EQ(find(o, A::TURN)->priority, 4);
  }
}

// In its fight step the trebuchet shoots without turning.
TEST_F(SiegeTest, ATrebuchetShootsAGateWithoutTurning) {
  Unit& e = engine(false, true);
  const auto [x, y] = at(2000, 40);
  const int32_t g = item(Structure::GATE, x, y).recno;
  think(TREBUCHET, e);
  const std::vector<Order> o = orders(e);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].type, A::SHOOT);
  EXPECT_EQ(o[0].p1, 2);
  EXPECT_EQ(o[0].p2, g);
  EXPECT_EQ(o[0].expiry, now() + 5000);
}

// ---- the autobow -------------------------------------------------------------------------------

TEST_F(SiegeTest, TheAutobowShootsOnlyStraightAhead) {
  for (const auto& [degrees, shoots] :
       {std::pair{12.0f, false}, {-12.0f, false}, {5.0f, true}, {-8.0f, true}}) {
    SCOPED_TRACE(degrees);
    reset();
    Unit& e = engine(false, false);  // the autobow needs no crew
    const auto [x, y] = at(1000, degrees);
    Unit& t = soldier(2, x, y);
    e.target_recno = t.recno;
    think(AUTOBOW, e);
    const std::vector<Order> o = orders(e);
    EXPECT_EQ(e.attack_behaviour, 4) << "nearest archer";
    if (!shoots) {
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(e.target_recno, 0);
      continue;
    }
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, A::SHOOT);
    EXPECT_EQ(o[0].p1, 1);
    EXPECT_EQ(o[0].p2, t.recno);
  }
}

// ---- the battering ram -------------------------------------------------------------------------

// The ram in striking reach of a closed gate: with movers it turns and strikes, without them only
// within 30 degrees; the blow needs firers. An open gate is left alone, keeping the task.
TEST_F(SiegeTest, TheRamStrikesAGateInReach) {
  struct Case {
    const char* name;
    int32_t task;
    bool movers, firers;
    float degrees;
    int8_t gate_state;
    bool turns, strikes;
  } cases[] = {
      {"SPECIAL1, no movers, 20 degrees", SPECIAL1, false, true, 20, 0, false, true},
      {"SPECIAL1, no movers, 40 degrees", SPECIAL1, false, true, 40, 0, false, false},
      {"SPECIAL1, no movers, -40 degrees", SPECIAL1, false, true, -40, 0, false, false},
      {"SPECIAL1, movers, 40 degrees", SPECIAL1, true, true, 40, 0, true, true},
      {"SPECIAL1, movers, no firers", SPECIAL1, true, false, 0, 0, true, false},
      {"attack item, no movers, 20 degrees", UnitTask::RTS_ATTACK_ITEM, false, true, 20, 0, false, true},
      {"attack item, no movers, 40 degrees", UnitTask::RTS_ATTACK_ITEM, false, true, 40, 0, false, false},
      {"attack item, open gate", UnitTask::RTS_ATTACK_ITEM, true, true, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(c.movers, c.firers);
    const auto [x, y] = at(250, c.degrees);
    Structure& gate = item(Structure::GATE, x, y);
    gate.state = c.gate_state;
    if (c.task == SPECIAL1)
      give(e, SPECIAL1, 1, 1, gate.recno);
    else
      give(e, c.task, gate.recno);
    misc.set_seed(seed_drawing(10, 4));
    EXPECT_EQ(think(RAM, e), 1);
    const std::vector<Order> o = orders(e);
    EXPECT_EQ(e.task.code, c.task) << "keeps the task";
    EXPECT_EQ(find(o, A::TURN).has_value(), c.turns);
    const std::optional<Order> blow = find(o, A::COMBO_ATTACK);
    ASSERT_EQ(blow.has_value(), c.strikes);
    EXPECT_FALSE(find(o, A::MOVE_ON_TRACK).has_value());
    if (c.turns) {
      EXPECT_EQ(find(o, A::TURN)->priority, 4);
    }
    if (!blow) continue;
    EXPECT_EQ(e.unit_mode, 1) << "attack";
    EXPECT_EQ(blow->priority, 2);
    EXPECT_EQ(blow->p1, string_to_order_para("A", 1));
    EXPECT_EQ(blow->expiry, now() + 1500);
  }
}

TEST_F(SiegeTest, TheRamsBlowFallsOnHalfTheDraws) {
  for (const auto& [draw, strikes] : {std::pair{4, true}, {5, false}}) {
    reset();
    Unit& e = engine(false, true);
    misc.set_seed(seed_drawing(10, draw));
    UnitScript::react_battering_ram(e, 0, 0);
    EXPECT_EQ(find(orders(e), A::COMBO_ATTACK).has_value(), strikes) << draw;
  }
}

// What the ram's task parameters name comes from scripts and saved games: a deleted record, one
// past the array's end, an item of another class, or a gate deleted between two thoughts. SPECIAL1
// goes on along its track when param3 names no closed gate; RTS_ATTACK_ITEM ends on a gone item and
// walks to any other kind.
TEST_F(SiegeTest, TheRamsTaskNamesAGateThatIsNoLongerThere) {
  struct Case {
    const char* name;
    int32_t task;
    int what;  // 0 a deleted gate, 1 a record past the end, 2 a plain item, 3 a wall, 4 the gate far
    int32_t expected;
    bool ends;
  } cases[] = {
      {"SPECIAL1, deleted gate", SPECIAL1, 0, A::MOVE_ON_TRACK, false},
      {"SPECIAL1, record past the end", SPECIAL1, 1, A::MOVE_ON_TRACK, false},
      {"SPECIAL1, plain item", SPECIAL1, 2, A::MOVE_ON_TRACK, false},
      {"SPECIAL1, a wall", SPECIAL1, 3, A::MOVE_ON_TRACK, false},
      {"SPECIAL1, gate far off", SPECIAL1, 4, A::MOVE_ON_TRACK, false},
      {"attack item, deleted gate", UnitTask::RTS_ATTACK_ITEM, 0, 0, true},
      {"attack item, record past the end", UnitTask::RTS_ATTACK_ITEM, 1, 0, true},
      {"attack item, plain item", UnitTask::RTS_ATTACK_ITEM, 2, A::APPROACH_ITEM, false},
      {"attack item, wall within 400", UnitTask::RTS_ATTACK_ITEM, 3, A::COMBO_ATTACK, false},
      {"attack item, gate far off", UnitTask::RTS_ATTACK_ITEM, 4, A::APPROACH_ITEM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(true, true);
    const Structure::Kind kind = c.what == 2   ? Structure::PLAIN
                                 : c.what == 3 ? Structure::WALL
                                               : Structure::GATE;
    Structure& s = item(kind, c.what == 4 ? 2000.0f : 350.0f, 0);
    int32_t named = s.recno;
    if (c.what == 1) named = item_array.size() + 5;
    give(e, c.task, c.task == SPECIAL1 ? 7 : named, 1, named);
    misc.set_seed(seed_drawing(10, 0));
    // A first thought with the item there, then it goes.
    if (c.what == 0) {
      think(RAM, e);
      e.action_queue.reset();
      item_array.del(named);
    }
    EXPECT_EQ(think(RAM, e), 1);
    const std::vector<Order> o = orders(e);
    EXPECT_EQ(e.task.code, c.ends ? UnitTask::NONE : c.task);
    if (!c.expected) {
      EXPECT_TRUE(o.empty());
      continue;
    }
    const std::optional<Order> x = find(o, c.expected);
    ASSERT_TRUE(x.has_value());
    if (c.expected == A::MOVE_ON_TRACK) {
      EXPECT_EQ(x->priority, 1);
      EXPECT_EQ(x->p1, 7);
      EXPECT_EQ(x->p2, 1);
      EXPECT_EQ(e.unit_mode, 2) << "active";
    }
    if (c.expected == A::APPROACH_ITEM) {
      EXPECT_EQ(x->p2, 100);
    }
  }
}

// ---- the react routines ------------------------------------------------------------------------

TEST_F(SiegeTest, TheEnginesShots) {
  struct Case {
    const char* name;
    int32_t (*react)(Unit&, int32_t, int32_t);
    int draw;
    bool shoots;
    uint32_t ms;
  } cases[] = {{"cannon, draw 3", UnitScript::react_cannon, 3, true, 1500},
               {"cannon, draw 4", UnitScript::react_cannon, 4, false, 0},
               {"trebuchet", UnitScript::react_trebuchet, 9, true, 5000},
               {"autobow", UnitScript::react_autobow, 9, true, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    Unit& e = engine(true, true);
    misc.set_seed(seed_drawing(10, c.draw));
    EXPECT_EQ(c.react(e, 2, 17), 1);
    const std::vector<Order> o = orders(e);
    ASSERT_EQ(o.size(), c.shoots ? 1u : 0u);
    if (!c.shoots) continue;
    EXPECT_EQ(o[0].type, A::SHOOT);
    EXPECT_EQ(o[0].priority, 2);
    EXPECT_EQ(o[0].p1, 2);
    EXPECT_EQ(o[0].p2, 17);
    EXPECT_EQ(o[0].expiry, now() + c.ms);
  }
}

}  // namespace
