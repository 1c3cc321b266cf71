// A unit's per-frame phases on a fake game clock: a unit of another world does nothing; phase 0's
// bookkeeping (prisoners, a task's countdown, the shape of a unit pushing a siege engine) and the
// hero's critical offer; energy,
// balance and hit points come back by their own timers and rules (not at 0 hit points, not hit
// points while retreating for good, balance faster for a fallen unit, only balance in a cut scene);
// the AI thinks at its interval after a first random delay, at once for events, never for the
// player's hero or a mount with a rider, and a type without a script only expires its task; a
// computer unit turns on the spot while the hero moves; the collision bodies are switched by tier.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/frame.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_imports.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

namespace uc = unit_constants;

constexpr int16_t KNOCKDN = 64;

struct SavedConstants {
  int32_t recov_t = uc::recov_t, recov_mp = uc::recov_mp, recov_hp = uc::recov_hp, upg_time = uc::upg_time;
  float def_fall = uc::def_fall, def_hp_r = uc::def_hp_r;
  void restore() const {
    uc::recov_t = recov_t, uc::recov_mp = recov_mp, uc::recov_hp = recov_hp, uc::upg_time = upg_time;
    uc::def_fall = def_fall, uc::def_hp_r = def_hp_r;
  }
};

bool cut_scene_mode = false;
bool victory = false;
int32_t controlled = 0;
std::vector<uint32_t> thoughts;  // game times of the AI script's decisions
int32_t script_answer = 1;
int block_runs = 0;

class UnitProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SavedConstants{};
    uc::recov_t = 1000, uc::recov_mp = 5, uc::recov_hp = 2000, uc::upg_time = 3000;
    uc::def_fall = 0.5f, uc::def_hp_r = 0.5f;
    cut_scene_mode = victory = false;
    controlled = 0;
    thoughts.clear();
    script_answer = 1;
    block_runs = 0;
    units_imports.cut_scene_mode = [] { return cut_scene_mode; };
    units_imports.victory_shown = [] { return victory; };
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.think = [](int32_t, Unit&) {
      thoughts.push_back(frame_clock.game_ms);
      return script_answer;
    };
    units_imports.run_ai_block = [](ScriptBlock*, Unit&) { ++block_runs; };
    frame_clock.game_ms = 0;
    frame_clock.game_elapsed_ms = 0;

    UnitType soldier;
    std::snprintf(soldier.name, sizeof soldier.name, "SOLDIER");
    soldier.ai_interval = 1000;
    soldier_type = static_cast<int16_t>(unit_res.add(std::move(soldier)));
    UnitType thinker;
    std::snprintf(thinker.name, sizeof thinker.name, "THINKER");
    thinker.ai_interval = 1000;
    thinker.ai_script = 7;
    thinker_type = static_cast<int16_t>(unit_res.add(std::move(thinker)));
  }
  void TearDown() override {
    saved_.restore();
    unit_res.deinit();
    frame_clock = FrameClock{};
    use_test_imports();
  }

  // A wounded soldier of the current world (none in these tests).
  static void make_soldier(Unit& u, int16_t type) {
    u.unit_type = type;
    u.max_hit_point_base = 100;
    u.max_energy_point_base = 50;
    u.hit_point = u.critical_mark = 100;
    u.energy_point = 50;
    u.balance = 100;
  }

  // Advances the game clock in frames of `step` ms and runs the phase after each.
  static void run(Unit& u, int phase, uint32_t ms, uint32_t step = 100) {
    for (uint32_t t = 0; t < ms; t += step) {
      frame_clock.game_ms += step;
      frame_clock.game_elapsed_ms = static_cast<int32_t>(step);
      EXPECT_EQ(u.process(phase), 1);
    }
  }

  SavedConstants saved_;
  int16_t soldier_type = 0, thinker_type = 0;
};

TEST_F(UnitProcessTest, AUnitOfAnotherWorldDoesNothingInAnyPhase) {
  World elsewhere;
  Unit u;
  make_soldier(u, thinker_type);
  u.hit_point = 10;
  u.energy_point = 0;
  u.balance = 0;
  u.interact_unit = 4;
  u.invincibility_time = 500;
  u.world = &elsewhere;
  ASSERT_EQ(world_array.current, nullptr);
  for (int phase = 0; phase <= 3; ++phase) {
    frame_clock.game_ms += 5000;
    frame_clock.game_elapsed_ms = 5000;
    EXPECT_EQ(u.process(phase), 0) << phase;
  }
  EXPECT_EQ(u.interact_unit, 4);
  EXPECT_EQ(u.hit_point, 10);
  EXPECT_EQ(u.energy_point, 0);
  EXPECT_EQ(u.balance, 0);
  EXPECT_EQ(u.invincibility_time, 500);
  EXPECT_EQ(u.last_process_time, 0u);
  EXPECT_EQ(u.ai_think_time, 0u);
  EXPECT_TRUE(thoughts.empty());
  u.world = nullptr;
}

TEST_F(UnitProcessTest, PhaseZeroBookkeeping) {
  // The group offers the tied pose (a flagged record) and the standing idle.
  AnimGroup group;
  group.records.resize(2);
  group.records[0].action = 7;
  group.records[1].action = anim_action::IDLE;
  for (AnimGroupEntry& e : group.records) e.jump = 0, e.stance = 0, e.mood = 0, e.available = 'Y';
  struct Case {
    const char* name;
    uint8_t prisoner, tied;
    bool has_group;
    int32_t task_code, countdown;
    int16_t want_action;
    int32_t want_countdown;
  } cases[] = {
      {"a tied prisoner is held in IDLE_T", 1, 1, true, 0, 0, 7, 0},
      {"a free prisoner stands idle", 1, 0, true, 0, 0, anim_action::IDLE, 0},
      {"a prisoner without animations is left", 1, 1, false, 0, 0, anim_action::WALK, 0},
      {"others keep their action", 0, 1, true, 0, 0, anim_action::WALK, 0},
      {"a retreat's countdown runs", 0, 0, false, UnitTask::RETREAT, 500, anim_action::WALK, 400},
      {"an ended countdown stays", 0, 0, false, UnitTask::RETREAT, 0, anim_action::WALK, 0},
      {"another task's third value is kept", 0, 0, false, UnitTask::IDLE, 500, anim_action::WALK, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit u;
    make_soldier(u, soldier_type);
    u.interact_unit = 3;
    u.interact_item = 4;
    u.action = anim_action::WALK;
    u.prisoner = c.prisoner;
    u.tied = c.tied;
    u.anim_group = c.has_group ? &group : nullptr;
    u.task.init(c.task_code, 1, 0, 0, c.countdown, 0);
    run(u, 0, 100);
    EXPECT_EQ(u.interact_unit, 0);
    EXPECT_EQ(u.interact_item, 0);
    EXPECT_EQ(u.action, c.want_action);
    EXPECT_EQ(u.task.param3, c.want_countdown);
    u.anim_group = nullptr;
  }
}

TEST_F(UnitProcessTest, AUnitPushingASiegeEngineLosesItsShapeNearIt) {
  unit_array.init();
  const int32_t engine_recno = unit_array.add(soldier_type);
  Unit& engine = *unit_array[engine_recno];
  engine.hit_point = 50;
  Actor engine_body;
  engine_body.shape_kind = Actor::SHAPE_SPHERE;
  engine_body.sphere[3] = 300.0f;  // keeps pushers 320 away
  engine.actor = &engine_body;
  unit_res[soldier_type]->shape = SHAPE_CYLINDER;
  // A floor under the pushers' bodies, which stand at the origin; a body beside it has none.
  PathSpace floor;
  walk_fixtures::read_image(floor, walk_fixtures::squares_in_a_row(1, 200, -100, -100, 0));
  const float box[6] = {-100.0f, -100.0f, -1000.0f, 100.0f, 100.0f, 1000.0f};
  physis_sys.attach_path_spaces(&floor, &floor, 0, 0, box);
  struct Case {
    const char* name;
    float distance;
    bool on_floor;
    int32_t want_shape;
    int16_t want_wait;
  } cases[] = {
      {"within the engine's reach", 300.0f, true, Actor::SHAPE_POINT, 1},
      {"at its reach", 320.0f, true, Actor::SHAPE_CYLINDER, 0},
      {"farther", 900.0f, true, Actor::SHAPE_CYLINDER, 0},
      {"farther, where its shape finds no floor", 900.0f, false, Actor::SHAPE_POINT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    Actor body;
    body.frame = &frame;
    body.shape_kind = Actor::SHAPE_CYLINDER;
    if (!c.on_floor) body.set_position(D3DVECTOR{5000.0f, 5000.0f, 0.0f});
    Unit u;
    make_soldier(u, soldier_type);
    u.actor = &body;
    u.position = {c.distance, 0, 0};
    u.task.init(UnitTask::LARGE_WEAPON_PUSH, 1, engine_recno, 0, 0, 0);
    run(u, 0, 100);
    EXPECT_EQ(body.shape_kind, c.want_shape);
    EXPECT_EQ(u.reshape_wait, c.want_wait);
    u.actor = nullptr;
    if (!c.on_floor) continue;
    // Without the task the shape comes back once there is room for it.
    u.actor = &body;
    u.task = UnitTask{};
    run(u, 0, 100);
    EXPECT_EQ(body.shape_kind, Actor::SHAPE_CYLINDER);
    EXPECT_EQ(u.reshape_wait, 0);
    u.actor = nullptr;
  }
  // A crewman at the engine's point has no shape wherever he stands, so that he never blocks the
  // engine's turn; he gets it back when he leaves the point, and when the engine is gone.
  for (const bool engine_dies : {false, true}) {
    SCOPED_TRACE(engine_dies ? "the engine dies" : "he leaves the point");
    Frame frame;
    Actor body;
    body.frame = &frame;
    body.shape_kind = Actor::SHAPE_CYLINDER;
    Unit u;
    make_soldier(u, soldier_type);
    u.actor = &body;
    u.position = {900.0f, 0, 0};
    u.manned_engine = int16_t(engine_recno);
    run(u, 0, 100);
    EXPECT_EQ(body.shape_kind, Actor::SHAPE_POINT);
    EXPECT_EQ(u.reshape_wait, 1);
    if (engine_dies)
      engine.hit_point = 0;
    else
      u.manned_engine = 0;
    run(u, 0, 100);
    EXPECT_EQ(body.shape_kind, Actor::SHAPE_CYLINDER);
    EXPECT_EQ(u.reshape_wait, 0);
    engine.hit_point = 50;
    u.actor = nullptr;
  }
  physis_sys.detach_path_spaces(&floor, &floor);
  engine.actor = nullptr;
  unit_array.clear();
}

TEST_F(UnitProcessTest, TheHeroIsOfferedACriticalComboAfterLosingEnoughHitPoints) {
  const int32_t saved_diff = uc::cri_diff;
  uc::cri_diff = 30;
  static int offers = 0;
  static int32_t mode = 0;
  units_imports.offer_critical_combo = [] { ++offers; };
  units_imports.control_mode = [] { return mode; };
  struct Case {
    const char* name;
    bool controlled;
    int32_t mode, hp;
    int want_offers;
    int32_t want_mark;
  } cases[] = {
      {"more than the difference lost", true, 0, 60, 1, 60},
      {"exactly the difference", true, 0, 70, 0, 100},
      {"in the command mode", true, 4, 60, 0, 100},
      {"a unit the player does not control", false, 0, 60, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offers = 0;
    mode = c.mode;
    Unit u;
    make_soldier(u, soldier_type);
    u.recno = 2;
    controlled = c.controlled ? 2 : 5;
    u.hit_point = c.hp;
    // Two frames: an offer moves the mark, so it comes once.
    run(u, 0, 200);
    EXPECT_EQ(offers, c.want_offers);
    EXPECT_EQ(u.critical_mark, c.want_mark);
    // No enemy search exists yet: the hero stays in the idle mode.
    EXPECT_EQ(u.unit_mode, c.controlled ? 3 : 0);
  }
  uc::cri_diff = saved_diff;
}

TEST_F(UnitProcessTest, EnergyBalanceAndHitPointsComeBackByTheirRules) {
  // Four seconds in frames of 100 ms: energy every second (+5), hit points every two seconds
  // (+defence x 0.5, at least 1), balance every second (+1 + 10 x 0.5 standing, (defence x 0.5 + 1)
  // x 10 lying).
  struct Case {
    const char* name;
    int32_t hp, ep, balance, retreat;
    int16_t action, defense;
    bool cut_scene;
    int32_t want_hp, want_ep, want_balance;
  } cases[] = {
      {"a wounded unit recovers", 50, 10, 50, 0, anim_action::IDLE, 0, false, 52, 30, 74},
      {"at 0 hit points neither hit points nor energy", 0, 10, 50, 0, anim_action::IDLE, 0, false, 0, 10, 74},
      {"retreat -1 keeps balance and energy, not hit points", 50, 10, 50, -1, anim_action::IDLE, 0, false, 50,
       30, 74},
      {"lying with defence 0 regains 10 balance a second", 50, 10, 0, 0, KNOCKDN, 0, false, 52, 30, 40},
      {"lying with defence 2 regains 20 a second", 50, 10, 0, 0, KNOCKDN, 2, false, 52, 30, 80},
      {"a good defence heals faster", 50, 10, 50, 0, anim_action::IDLE, 6, false, 56, 30, 74},
      {"a cut scene brings back only balance", 50, 10, 50, 0, anim_action::IDLE, 0, true, 50, 10, 74},
      {"full stats stay full", 100, 50, 100, 0, anim_action::IDLE, 0, false, 100, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_clock.game_ms = 0;
    cut_scene_mode = c.cut_scene;
    Unit u;
    make_soldier(u, soldier_type);
    u.hit_point = c.hp;
    u.energy_point = c.ep;
    u.balance = static_cast<int16_t>(c.balance);
    u.retreat = c.retreat;
    u.action = c.action;
    u.defense_base = c.defense;
    run(u, 1, 4000);
    EXPECT_EQ(u.hit_point, c.want_hp);
    EXPECT_EQ(u.energy_point, c.want_ep);
    EXPECT_EQ(u.balance, c.want_balance);
    EXPECT_EQ(u.last_process_time, 4000u);
  }
}

TEST_F(UnitProcessTest, RegenerationResumesAFullIntervalAfterTheStatDrops) {
  Unit u;
  make_soldier(u, soldier_type);
  // Full for three seconds: the timer keeps restarting.
  run(u, 1, 3000);
  u.energy_point = 20;
  run(u, 1, 900);
  EXPECT_EQ(u.energy_point, 20);
  run(u, 1, 100);
  EXPECT_EQ(u.energy_point, 25);
}

TEST_F(UnitProcessTest, InvincibilityCountsDownAndUpgradesComeOnceForNonHeroes) {
  Unit u;
  make_soldier(u, soldier_type);
  u.invincibility_time = 250;
  u.upgrade_time = 1;
  run(u, 1, 200);
  EXPECT_EQ(u.invincibility_time, 50);
  // Lowered while positive: the last frame takes it below 0, and there it stays.
  run(u, 1, 100);
  EXPECT_EQ(u.invincibility_time, -50);
  run(u, 1, 300);
  EXPECT_EQ(u.invincibility_time, -50);
  // UPG_TIME after the upgrade time, the points are spent once.
  run(u, 1, 2400);
  EXPECT_EQ(u.upgrade_time, 1u);
  run(u, 1, 100);
  EXPECT_EQ(u.upgrade_time, 0u);
  // A hero type keeps its time: heroes spend their points themselves.
  unit_res[soldier_type]->is_hero = 1;
  u.upgrade_time = 1;
  run(u, 1, 5000);
  EXPECT_EQ(u.upgrade_time, 1u);
}

TEST_F(UnitProcessTest, ATypeWithoutAnAiScriptOnlyExpiresItsTask) {
  misc.set_seed(5);
  Unit u;
  make_soldier(u, soldier_type);
  u.ai_controlled = 1;
  frame_clock.game_ms = 10000;
  u.task.init(UnitTask::ATTACK_UNIT, 1, 3, 0, 0, 10500);
  run(u, 3, 100);
  const uint32_t first = u.ai_think_time;
  EXPECT_GE(first, 10100u);
  EXPECT_LT(first, 10600u);
  run(u, 3, 5000);
  EXPECT_EQ(u.ai_think_time, first);
  EXPECT_EQ(u.task.code, UnitTask::NONE);
  EXPECT_TRUE(thoughts.empty());
}

TEST_F(UnitProcessTest, TheFirstDecisionComesAfterTheIntervalAndAtMost499MsMore) {
  std::set<uint32_t> delays;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    misc.set_seed(seed);
    thoughts.clear();
    frame_clock.game_ms = 20000;
    Unit u;
    make_soldier(u, thinker_type);
    u.ai_controlled = 1;
    // The first tick sets the thinking time; frames of 1 ms find the first frame after it.
    run(u, 3, 1600, 1);
    ASSERT_FALSE(thoughts.empty());
    const uint32_t delay = thoughts.front() - 20001;
    EXPECT_GT(delay, 1000u);
    EXPECT_LE(delay, 1000u + 500u);
    delays.insert(delay);
    // Then at the interval.
    ASSERT_GE(thoughts.size(), 1u);
    for (size_t i = 1; i < thoughts.size(); ++i) EXPECT_EQ(thoughts[i] - thoughts[i - 1], 1001u);
  }
  // Units made together spread their first decisions.
  EXPECT_GT(delays.size(), 10u);
}

TEST_F(UnitProcessTest, WhoThinksWhen) {
  struct Case {
    const char* name;
    bool hero, rider;
    int16_t ai_controlled, events;
    int32_t answer;
    size_t want_thoughts;
    int want_block_runs;
  } cases[] = {
      {"events make a unit think at once", false, false, 1, 2, 1, 1, 0},
      {"without events it waits for its interval", false, false, 1, 0, 1, 0, 0},
      {"a script that decides nothing runs the unit's block", false, false, 1, 2, 0, 1, 1},
      {"the hero the player drives never thinks", true, false, 0, 2, 1, 0, 0},
      {"a hero the computer drives thinks", true, false, 1, 2, 1, 1, 0},
      {"a mount carrying a rider never thinks", false, true, 1, 2, 1, 0, 0},
  };
  int block = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thoughts.clear();
    block_runs = 0;
    script_answer = c.answer;
    frame_clock.game_ms = 30000;
    Unit u;
    make_soldier(u, thinker_type);
    u.recno = 3;
    controlled = c.hero ? 3 : 9;
    u.rider_recno = c.rider ? 8 : 0;
    u.ai_controlled = c.ai_controlled;
    u.think_now = c.events;
    u.ai_block = reinterpret_cast<ScriptBlock*>(&block);
    run(u, 3, 100);
    EXPECT_EQ(thoughts.size(), c.want_thoughts);
    EXPECT_EQ(block_runs, c.want_block_runs);
    EXPECT_EQ(u.think_now, 0);
    u.ai_block = nullptr;
  }
}

TEST_F(UnitProcessTest, AComputerUnitTurnsOnTheSpotWhileTheHeroMoves) {
  struct Case {
    int32_t turning;
    bool player_driven, cut_scene, want_step;
  } cases[] = {
      {0, false, false, true}, {0, true, true, true},  {1, false, false, false},
      {1, true, false, true},  {1, true, true, false}, {1, false, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Unit::steps_this_frame(c.turning, c.player_driven, c.cut_scene), c.want_step)
        << c.turning << " " << c.player_driven << " " << c.cut_scene;
}

TEST_F(UnitProcessTest, TheCollisionBodyIsSwitchedByTier) {
  struct Case {
    const char* name;
    int32_t tier;
    bool active_before;
    int16_t action;
    float rise;
    int32_t horse, direct_move;
    bool victory;
    bool want_active;
  } cases[] = {
      {"near units take part", 1, false, anim_action::IDLE, 0, 0, 0, false, true},
      {"a rider's body stays out", 1, false, anim_action::IDLE, 0, 5, 0, false, false},
      {"a straight-line move stays out", 1, false, anim_action::IDLE, 0, 0, 1, false, false},
      {"a distant unit at rest leaves", 3, true, anim_action::IDLE, 0, 0, 0, false, false},
      {"the farthest at rest leave too", 4, true, anim_action::IDLE, 0, 0, 0, false, false},
      {"a distant walker stays", 2, true, anim_action::WALK, 0, 0, 0, false, true},
      {"a distant unit rising stays", 3, true, anim_action::IDLE, 1.0f, 0, 0, false, true},
      {"nothing changes under the victory notice", 1, false, anim_action::IDLE, 0, 0, 0, true, false},
  };
  physis_sys.create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    victory = c.victory;
    Frame frame;
    Actor body;
    body.frame = &frame;
    body.kind = Actor::KIND_UNIT;
    body.shape_kind = Actor::SHAPE_CYLINDER;
    body.cylinder[3] = 10.0f;
    body.cylinder[4] = 40.0f;
    body.collision = physis_sys.add(&body, 80.0f, 1, 0, 0, c.active_before ? 1 : 0);
    CollisionObject* o = physis_sys.get(body.collision);
    ASSERT_NE(o, nullptr);
    o->current.velocity = {0.0f, 0.0f, c.rise};
    o->current.resting = 1;
    Unit u;
    make_soldier(u, soldier_type);
    u.actor = &body;
    u.update_tier = c.tier;
    u.action = c.action;
    u.horse_recno = c.horse;
    u.direct_move = c.direct_move;
    EXPECT_EQ(u.process(2), 1);
    EXPECT_EQ(physis_sys.is_active(body.collision), c.want_active);
    u.actor = nullptr;
    physis_sys.remove(body.collision);
    body.frame = nullptr;
  }
  physis_sys.destroy();
}

}  // namespace
