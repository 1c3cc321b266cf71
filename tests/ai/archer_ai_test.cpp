// The archers' decisions: a small world of soldiers on open ground (the combat fixture) with a height
// grid and stand-in gates and boxes made by the test, one think, and the orders found in the unit's
// queue afterwards.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "ai/unit_script_res.h"
#include "game/config.h"
#include "game/place.h"
#include "game/place_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "tests/ai/ai_orders.h"
#include "tests/support/standing_scene.h"
#include "tests/units/combat_fixture.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_queries.h"

namespace {

using A = UnitAction;
using combat_fixture::CombatTest;
using namespace ai_orders;

// A gate, box or plain item whose state the test sets.
class StandIn final : public Item {
 public:
  enum Kind { GATE, BOX, PLAIN };
  explicit StandIn(Kind kind) : kind_(kind) {}
  Item* as_gate() override { return kind_ == GATE ? this : nullptr; }
  Item* as_box() override { return kind_ == BOX ? this : nullptr; }
  int8_t gate_state() const override { return kind_ == GATE ? state : -1; }
  int32_t structure_hit_points() const override { return kind_ == GATE ? 100 : 0; }
  int8_t state = 0;  // 0 closed, 1 open

 private:
  Kind kind_;
};

class ArcherAiTest : public CombatTest {
 protected:
  static constexpr int32_t RANGE1 = 250, RANGE2 = 1200, RANGE3 = 1600;  // the archer class's ranges

  void SetUp() override {
    CombatTest::SetUp();
    saved_difficulty_ = config.difficulty;
    config.difficulty = 99;  // no difficulty factor: the accuracy as set
    infantry_ = add_type("INFANTRY", UNIT_LIGHT_INFANTRY);
    archer_ = add_type("FRENCH_ARCHER", UNIT_ARCHER);
    crossbow_ = add_type("CROSSBOW", UNIT_CROSSBOW_MAN);
    gate_shooter_ = add_type("english_ex_archer", UNIT_ARCHER);  // case is ignored
    gate_captain_ = add_type("ENGLISH_EX_ARCHER_CAPTAIN", UNIT_ARCHER);
    stage_.open();
  }
  void TearDown() override {
    stage_.scene->path_space_1 = nullptr;
    stage_.close();
    place_array.clear();
    config.difficulty = saved_difficulty_;
    CombatTest::TearDown();
  }
  // Starts a case: no units, items or bodies.
  void fresh() {
    stage_.clear_bodies();
    unit_array.clear();
    item_array.deinit();
    item_bodies_.clear();
  }
  Unit& soldier(int16_t nation, float x, float y, int16_t type, float z = 0.0f) {
    Unit& u = make(nation, x, y, 0.0f, type);
    u.position.z = z;
    u.world = &stage_.world;
    u.hit_point = 1000;
    stage_.stand(u);
    return u;
  }
  // An archer of nation 1 at the origin that always passes the shot's draw.
  Unit& archer(int16_t type = 0) {
    Unit& u = soldier(1, 0, 0, type ? type : archer_);
    u.accuracy = 100;
    return u;
  }
  StandIn& item(StandIn::Kind kind, int16_t nation, float x) {
    auto made = std::make_unique<StandIn>(kind);
    StandIn& i = *made;
    item_array.adopt(std::move(made));
    i.class_code = kind == StandIn::GATE ? 1 : 7;
    i.nation = nation;
    i.position = {x, 0.0f, 0.0f};
    Actor& a = item_bodies_.emplace_back();
    a.kind = Actor::KIND_ITEM;
    a.owner = &i;
    stage_.sector->add_actor(&a);
    return i;
  }
  // A height grid of cells of 64 from the scene's origin, 0 everywhere but the column of cells at
  // `hill_x` (raised to 500; -1 none).
  void ground(int hill_x) {
    grid_space_ = std::make_unique<PathSpace>();
    grid_space_->grid = std::make_unique<Plasma>();
    grid_space_->grid->init(40, 40, 0);
    for (int x = 0; x <= 40; ++x)
      for (int y = 0; y <= 40; ++y) grid_space_->grid->set_pix(x, y, x == hill_x ? 500 : 0);
    stage_.scene->path_space_1 = grid_space_.get();
  }
  static bool moves(const std::vector<Order>& o) {
    return std::any_of(o.begin(), o.end(), [](const Order& x) {
      return x.type == A::APPROACH_ENEMY || x.type == A::APPROACH_ITEM || x.type == A::APPROACH_PLACE ||
             x.type == A::MOVE_TO_TARGET || x.type == A::FOLLOW_FORMATION || x.type == A::FOLLOW_UNIT;
    });
  }

  StandingScene stage_;
  std::deque<Actor> item_bodies_;
  std::unique_ptr<PathSpace> grid_space_;
  int16_t infantry_ = 0, archer_ = 0, crossbow_ = 0, gate_shooter_ = 0, gate_captain_ = 0;
  int32_t saved_difficulty_ = 0;
};

// With an enemy inside range 1 an archer only moves off to between range 1 and range 1 + 400, in
// every step that scans, and never shoots that thought (another enemy stands in clear sight).
TEST_F(ArcherAiTest, AnEnemyWithinRangeOneIsOnlyKeptAway) {
  struct Case {
    int16_t ai_type;
    int32_t task;
  } cases[] = {
      {6, UnitTask::NONE},           {7, UnitTask::NONE},         {6, UnitTask::SCOUT},
      {7, UnitTask::ATTACK_PLACE},   {7, UnitTask::FOLLOW_UNIT},  {6, UnitTask::FORMATION_MOVE},
      {7, UnitTask::FORMATION_MOVE}, {6, UnitTask::DEFEND_PLACE}, {7, UnitTask::DEFEND_PLACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " task " << c.task);
    fresh();
    place_array.clear();
    const int32_t place = place_array.add();
    BBox area;
    area.min = {-2000, -2000, -100};
    area.max = {2000, 2000, 100};
    place_array[place]->set_position(D3DVECTOR{0, 0, 0}, area);
    Unit& u = archer();
    Unit& close = soldier(2, RANGE1 - 50, 0, infantry_);
    soldier(2, 900, 0, infantry_);
    give(u, c.task, c.task == UnitTask::FOLLOW_UNIT ? u.recno : c.task == UnitTask::DEFEND_PLACE ? place : 0);
    if (c.task == UnitTask::FORMATION_MOVE) give(u, c.task, 5000, 0, 0);
    misc.set_seed(3);
    EXPECT_EQ(think(c.ai_type, u), 1);
    const std::vector<Order> o = orders(u);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].type, A::APPROACH_ENEMY);
    EXPECT_EQ(o[0].priority, 1);
    EXPECT_EQ(o[0].p1, close.recno);
    EXPECT_EQ(o[0].p2, RANGE1);
    EXPECT_EQ(o[0].p3, 400);
  }
}

// An enemy at 800 in clear sight is shot at (TURN at 3, SHOOT at 2 at the unit); with a hill
// between the archer turns ACTIVE and closes in to range 2 - 400 instead; a hill behind the enemy
// hides nothing.
TEST_F(ArcherAiTest, AHillInTheLineOfFireMakesTheArcherCloseIn) {
  struct Case {
    const char* what;
    int hill_x;  // cell column raised to 500
    bool shoots;
  } cases[] = {
      {"flat ground", -1, true},
      {"a hill between", 6, false},
      {"a hill behind the enemy", 15, true},
  };
  for (int16_t ai_type : {6, 7}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << ai_type << ": " << c.what);
      fresh();
      ground(c.hill_x);
      Unit& u = soldier(1, 10, 10, archer_);
      u.accuracy = 100;
      Unit& enemy = soldier(2, 810, 10, infantry_);
      misc.set_seed(11);
      think(ai_type, u);
      const std::vector<Order> o = orders(u);
      const std::optional<Order> shot = find(o, A::SHOOT), approach = find(o, A::APPROACH_ENEMY);
      if (c.shoots) {
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(shot->priority, 2);
        EXPECT_EQ(shot->p1, 1);
        EXPECT_EQ(shot->p2, enemy.recno);
        ASSERT_TRUE(find(o, A::TURN).has_value());
        EXPECT_EQ(find(o, A::TURN)->priority, 3);
        EXPECT_FALSE(approach.has_value());
        EXPECT_EQ(u.unit_mode, 1) << "ATTACK";
      } else {
        EXPECT_FALSE(shot.has_value());
        EXPECT_FALSE(find(o, A::TURN).has_value());
        ASSERT_TRUE(approach.has_value());
        EXPECT_EQ(approach->priority, 1);
        EXPECT_EQ(approach->p1, enemy.recno);
        EXPECT_EQ(approach->p2, RANGE2 - 400);
        EXPECT_EQ(approach->p3, 400);
        EXPECT_EQ(u.unit_mode, 2) << "ACTIVE";
      }
    }
  }
}

// With no enemy in range only a gate shooter turns to a closed enemy gate within range 2 and shoots
// at it (kind 2); an open gate, a gate of its own side or one beyond range 2 is left alone. Type 6
// steps look for the archer's name, type 7 steps for the captain's.
TEST_F(ArcherAiTest, AGateShooterShootsAtAClosedEnemyGate) {
  struct Case {
    const char* what;
    int16_t ai_type;
    bool captain_type, plain_type;
    int8_t gate_state;
    int16_t gate_nation;
    float at;
    bool shoots;
  } cases[] = {
      {"the gate shooter", 6, false, false, 0, 2, 800, true},
      {"the captain", 7, true, false, 0, 2, 800, true},
      {"a plain archer", 6, false, true, 0, 2, 800, false},
      {"the archer's name in a captain's step", 7, false, false, 0, 2, 800, false},
      {"an open gate", 6, false, false, 1, 2, 800, false},
      {"a gate of its own side", 6, false, false, 0, 1, 800, false},
      {"a gate beyond range 2", 6, false, false, 0, 2, RANGE2 + 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Unit& u = archer(c.plain_type ? archer_ : c.captain_type ? gate_captain_ : gate_shooter_);
    StandIn& gate = item(StandIn::GATE, c.gate_nation, c.at);
    gate.state = c.gate_state;
    misc.set_seed(5);
    think(c.ai_type, u);
    const std::vector<Order> o = orders(u);
    const std::optional<Order> shot = find(o, A::SHOOT);
    EXPECT_EQ(shot.has_value(), c.shoots);
    EXPECT_EQ(find(o, A::TURN).has_value(), c.shoots);
    if (shot) {
      EXPECT_EQ(shot->p1, 2);
      EXPECT_EQ(shot->p2, gate.recno);
      EXPECT_EQ(find(o, A::TURN)->priority, 3);
      EXPECT_EQ(u.unit_mode, 1) << "ATTACK";
    }
    EXPECT_FALSE(moves(o));
  }
}

// On a tower with param1 3000 the archer searches 3000 whatever its class, takes the enemy archer
// over a nearer footman, and never moves: not when the only enemy is hidden by a hill, nor when
// nothing is in reach.
TEST_F(ArcherAiTest, ATowerArcherSearchesItsParamPrefersArchersAndNeverMoves) {
  for (int16_t ai_type : {6, 7}) {
    for (int16_t cls : {archer_, crossbow_}) {
      for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "type " << ai_type << " class " << cls << " seed " << seed);
        fresh();
        Unit& u = archer(cls);
        Unit& footman = soldier(2, 1500, 0, infantry_);
        Unit& bowman = soldier(2, 0, 2000, archer_);
        (void)footman;
        give(u, UnitTask::TOWER_ATTACK, 3000);
        misc.set_seed(seed);
        think(ai_type, u);
        const std::vector<Order> o = orders(u);
        const std::optional<Order> shot = find(o, A::SHOOT);
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(shot->p2, bowman.recno);
        EXPECT_FALSE(moves(o));
      }
    }
  }
  struct Case {
    const char* what;
    int hill_x;
    float enemy_at;
  } still[] = {{"hidden by a hill", 6, 800}, {"beyond 3000", -1, 3100}};
  for (const Case& c : still) {
    SCOPED_TRACE(c.what);
    fresh();
    ground(c.hill_x);
    Unit& u = soldier(1, 10, 10, archer_);
    u.accuracy = 100;
    soldier(2, 10 + c.enemy_at, 10, infantry_);
    give(u, UnitTask::TOWER_ATTACK, 3000);
    think(6, u);
    EXPECT_TRUE(orders(u).empty());
  }
}

// A type 6 archer in a troop whose leader stands 1001 away falls in at priority 2 and forgets its
// target; at 1000 it keeps the target and shoots. A type 7 has no leader step.
TEST_F(ArcherAiTest, AnArcherWhoseLeaderIsFarFallsInAndForgetsItsTarget) {
  struct Case {
    int16_t ai_type;
    float leader_at;
    bool falls_in;
  } cases[] = {{6, 1001, true}, {6, 1000, false}, {7, 1001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " leader at " << c.leader_at);
    fresh();
    Unit& leader = soldier(1, -c.leader_at, 0, archer_);
    Unit& u = archer();
    u.join_leader(leader.recno);
    Unit& enemy = soldier(2, 700, 0, infantry_);
    u.target_recno = int16_t(enemy.recno);
    misc.set_seed(9);
    think(c.ai_type, u);
    const std::vector<Order> o = orders(u);
    if (c.falls_in) {
      ASSERT_EQ(o.size(), 1u);
      EXPECT_EQ(o[0].type, A::FOLLOW_FORMATION);
      EXPECT_EQ(o[0].priority, 2);
      EXPECT_EQ(u.target_recno, 0);
    } else {
      EXPECT_FALSE(find(o, A::FOLLOW_FORMATION).has_value());
      ASSERT_TRUE(find(o, A::SHOOT).has_value());
      EXPECT_EQ(find(o, A::SHOOT)->p2, enemy.recno);
    }
  }
}

// Ordered at a box in range, a type 7 turns at 4 and shoots at priority 3 without the accuracy draw;
// a type 6 shoots through the draw at priority 2 without turning. A box beyond range 2 is
// approached; an item that is no box, or one deleted, ends the task.
TEST_F(ArcherAiTest, AttackingABoxTheCaptainShootsAtOnceTheArcherDraws) {
  struct Case {
    const char* what;
    int16_t ai_type;
    int16_t accuracy;
    StandIn::Kind kind;
    float at;
    bool deleted;
    int32_t shot_priority;  // 0 no shot
    bool turns, approaches, ends;
  } cases[] = {
      {"captain, no accuracy", 7, 0, StandIn::BOX, 600, false, 3, true, false, false},
      {"archer, no accuracy", 6, 0, StandIn::BOX, 600, false, 0, false, false, false},
      {"archer, full accuracy", 6, 100, StandIn::BOX, 600, false, 2, false, false, false},
      {"a box beyond range 2", 7, 100, StandIn::BOX, RANGE2 + 10, false, 0, false, true, false},
      {"no box", 7, 100, StandIn::PLAIN, 600, false, 0, false, false, true},
      {"a deleted box", 6, 100, StandIn::BOX, 600, true, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Unit& u = archer();
    u.accuracy = c.accuracy;
    StandIn& box = item(c.kind, 2, c.at);
    const int32_t recno = box.recno;
    give(u, UnitTask::RTS_ATTACK_ITEM, recno);
    if (c.deleted) {
      stage_.sector->remove_all_actors();
      item_array.del(recno);
    }
    misc.set_seed(1);
    think(c.ai_type, u);
    const std::vector<Order> o = orders(u);
    const std::optional<Order> shot = find(o, A::SHOOT);
    EXPECT_EQ(shot ? shot->priority : 0, c.shot_priority);
    if (shot) {
      EXPECT_EQ(shot->p1, 2);
      EXPECT_EQ(shot->p2, recno);
    }
    EXPECT_EQ(find(o, A::TURN).has_value(), c.turns);
    if (c.turns) {
      EXPECT_EQ(find(o, A::TURN)->priority, 4);
    }
    const std::optional<Order> walk = find(o, A::APPROACH_ITEM);
    EXPECT_EQ(walk.has_value(), c.approaches);
    if (walk) {
      EXPECT_EQ(walk->p2, RANGE2 - 400);
      EXPECT_EQ(walk->p3, 400);
    }
    EXPECT_EQ(u.task.code == UnitTask::NONE, c.ends);
  }
}

// Every search keeps within 65 degrees of elevation; an enemy straight above or below the archer
// counts as 90 degrees, never as an undefined angle, and is neither kept away from nor shot at.
TEST_F(ArcherAiTest, TheElevationLimitHoldsStraightAboveAndBelow) {
  struct Case {
    const char* what;
    float dx, dz;
    bool seen;
  } cases[] = {
      {"straight above, inside range 1", 0, 100, false},
      {"straight below, inside range 1", 0, -100, false},
      {"straight above", 0, 600, false},
      {"straight below", 0, -600, false},
      {"at 68 degrees", 200, 500, false},
      {"at 60 degrees", 300, 520, true},
      {"at -60 degrees", 300, -520, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Unit& u = archer();
    Unit& enemy = soldier(2, c.dx, 0, infantry_, c.dz);
    const float e = u.elevation_to_unit(enemy.recno);
    EXPECT_FALSE(std::isnan(e));
    if (c.dx == 0) {
      EXPECT_EQ(std::fabs(e), 90.0f);
    }
    misc.set_seed(2);
    think(6, u);
    const std::vector<Order> o = orders(u);
    EXPECT_EQ(find(o, A::SHOOT).has_value(), c.seen);
    EXPECT_FALSE(find(o, A::APPROACH_ENEMY).has_value());
    if (!c.seen) {
      EXPECT_EQ(u.unit_mode, 3) << "IDLE: nothing seen";
    }
  }
}

// Defending a place in ATTACK mode clears the place's view angle; an archer with nothing to aim at
// leaves it, and a captain then walks back to the place.
TEST_F(ArcherAiTest, DefendingAPlaceClearsItsViewAngleOnlyWhenTakingAim) {
  for (const auto& [enemy_inside, ai_type] :
       {std::pair{true, int16_t(6)}, std::pair{false, int16_t(6)}, std::pair{false, int16_t(7)}}) {
    SCOPED_TRACE(testing::Message() << "enemy inside " << enemy_inside << " type " << ai_type);
    fresh();
    place_array.clear();
    const int32_t place = place_array.add();
    BBox area;
    area.min = {-1000, -1000, -100};
    area.max = {1000, 1000, 100};
    place_array[place]->set_position(D3DVECTOR{0, 0, 0}, area);
    place_array[place]->unit_view_angle = 45.0f;
    Unit& u = archer();
    soldier(2, enemy_inside ? 800.0f : -1100.0f, 0, infantry_);
    give(u, UnitTask::DEFEND_PLACE, place);
    misc.set_seed(4);
    think(ai_type, u);
    const std::vector<Order> o = orders(u);
    EXPECT_EQ(place_array[place]->unit_view_angle, enemy_inside ? 0.0f : 45.0f);
    EXPECT_EQ(find(o, A::SHOOT).has_value(), enemy_inside);
    const std::optional<Order> back = find(o, A::APPROACH_PLACE);
    EXPECT_EQ(back.has_value(), !enemy_inside && ai_type == 7);
    if (back) {
      EXPECT_EQ(back->p1, place);
    }
  }
}

// An ordered attack on a unit: shot in range with a clear line, closed in on behind a hill or beyond
// range 2, and ended when the unit is gone or dead.
TEST_F(ArcherAiTest, AnOrderedAttackShootsClosesInOrEnds) {
  struct Case {
    const char* what;
    float at;
    int hill_x;
    bool gone, dead;
    bool shoots, closes_in, ends;
  } cases[] = {
      {"clear, in range", 800, -1, false, false, true, false, false},
      {"behind a hill", 800, 6, false, false, false, true, false},
      {"beyond range 2", RANGE2 + 100, -1, false, false, false, true, false},
      {"gone", 800, -1, true, false, false, false, true},
      {"dead", 800, -1, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    ground(c.hill_x);
    Unit& u = soldier(1, 10, 10, archer_);
    u.accuracy = 100;
    Unit& t = soldier(2, 10 + c.at, 10, infantry_);
    const int32_t target = t.recno;
    if (c.dead) t.hit_point = 0;
    if (c.gone) {
      stage_.clear_bodies();
      stage_.stand(u);
      unit_array.del(target);
    }
    give(u, UnitTask::RTS_ATTACK_UNIT, target);
    misc.set_seed(6);
    think(7, u);
    const std::vector<Order> o = orders(u);
    EXPECT_EQ(find(o, A::SHOOT).has_value(), c.shoots);
    if (c.shoots) {
      EXPECT_EQ(find(o, A::TURN)->priority, 4);
    }
    const std::optional<Order> a = find(o, A::APPROACH_ENEMY);
    EXPECT_EQ(a.has_value(), c.closes_in);
    if (a) {
      EXPECT_EQ(a->p2, RANGE2 - 400);
    }
    EXPECT_EQ(u.task.code == UnitTask::NONE, c.ends);
  }
}

}  // namespace

namespace {

// With no enemy within range 2 the archer closes in on its current target while it stays within
// range 3, and idles beyond; with param1 set it idles at once.
TEST_F(ArcherAiTest, TheFightChasesItsTargetOnlyWithinRangeThree) {
  struct Case {
    float at;
    int32_t param1;
    bool closes_in;
  } cases[] = {{RANGE3, 0, true}, {RANGE3 + 1, 0, false}, {RANGE3, 1, false}};
  for (int16_t ai_type : {6, 7}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << ai_type << " at " << c.at << " param1 " << c.param1);
      fresh();
      Unit& u = archer();
      Unit& t = soldier(2, c.at, 0, infantry_);
      u.target_recno = int16_t(t.recno);
      give(u, UnitTask::SCOUT, c.param1);
      misc.set_seed(8);
      think(ai_type, u);
      const std::optional<Order> a = find(orders(u), A::APPROACH_ENEMY);
      EXPECT_EQ(a.has_value(), c.closes_in);
      if (a) {
        EXPECT_EQ(a->p1, t.recno);
        EXPECT_EQ(a->p2, RANGE2 - 400);
      } else {
        EXPECT_EQ(u.unit_mode, 3) << "IDLE";
      }
    }
  }
}

}  // namespace

namespace {

// A following captain (follow distance 200 without a troop) keeps up beyond 350 at priority -1,
// without the troop flag and forgetting his target; at 350 he stays and shoots. A type 6 archer
// outside a troop follows the same way.
TEST_F(ArcherAiTest, AFollowingArcherKeepsUpBeyondOneHundredFiftyOfSlack) {
  struct Case {
    int16_t ai_type;
    float distance;
    int32_t angle;
    bool follows;
  } cases[] = {{7, 351, 0, true}, {7, 350, 0, false}, {6, 351, 90, true}, {6, 350, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.ai_type << " at " << c.distance);
    fresh();
    Unit& u = archer();
    Unit& friend_ = soldier(1, -c.distance, 0, infantry_);
    Unit& enemy = soldier(2, 700, 0, infantry_);
    u.target_recno = int16_t(enemy.recno);
    give(u, UnitTask::FOLLOW_UNIT, friend_.recno, c.angle);
    misc.set_seed(12);
    think(c.ai_type, u);
    const std::vector<Order> o = orders(u);
    const std::optional<Order> f = find(o, A::FOLLOW_UNIT);
    EXPECT_EQ(f.has_value(), c.follows);
    if (f) {
      EXPECT_EQ(o.size(), 1u);
      EXPECT_EQ(f->priority, -1);
      EXPECT_EQ(f->p1, friend_.recno);
      EXPECT_EQ(f->p2, c.angle ? c.angle : 180);
      EXPECT_EQ(f->p3, 200);
      EXPECT_EQ(u.target_recno, 0);
    } else {
      ASSERT_TRUE(find(o, A::SHOOT).has_value());
      EXPECT_EQ(find(o, A::SHOOT)->p2, enemy.recno);
    }
  }
}

}  // namespace
