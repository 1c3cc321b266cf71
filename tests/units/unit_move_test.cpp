// Unit movement on small walk areas: what planning answers (a path left, no scene, a follower of a
// leader without a path), the follower's destination beside its leader's, the coarse path over
// the area's walk area with its stretch in the scene searched again, turning rates, tier caps and
// manned engines, the speed cap at the last waypoint and in paused frames, timed motions of
// jumps, blocks that end in a wait and a wander step, and the reach distances of waypoints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/waypoint_list.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

namespace uc = unit_constants;
using namespace walk_fixtures;

constexpr float PI = float(std::numbers::pi);
constexpr float RAD = PI / 180.0f;

// A grid of cols x rows squares of `side` units from (x0, y0), each linked to its neighbours.
PfdImage grid(uint32_t cols, uint32_t rows, int32_t side, int32_t x0 = 0, int32_t y0 = 0) {
  PfdImage image;
  for (uint32_t j = 0; j <= rows; ++j)
    for (uint32_t i = 0; i <= cols; ++i)
      image.points.push_back({x0 + int32_t(i) * side, y0 + int32_t(j) * side, 0});
  auto point = [&](uint32_t i, uint32_t j) { return j * (cols + 1) + i + 1; };
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      image.polygons.push_back(
          polygon_of({point(c, r), point(c + 1, r), point(c + 1, r + 1), point(c, r + 1)}));
      const uint32_t p = r * cols + c + 1;
      if (c + 1 < cols) image.links.push_back({p, 2, p + 1, 4});
      if (r + 1 < rows) image.links.push_back({p, 3, p + cols, 1});
    }
  return image;
}

int32_t controlled = 0;

class UnitMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {uc::body_r, uc::max_w_c, uc::init_w_c, uc::wk_dist, uc::reach_dt, uc::mindexs, uc::maxdexs};
    saved_move_ = uc::ai_move;
    uc::body_r = 40, uc::max_w_c = 6, uc::init_w_c = 3, uc::wk_dist = 300, uc::reach_dt = 60;
    uc::mindexs = 10, uc::maxdexs = 60, uc::ai_move = 0.9f;
    physis_sys.create();
    frame_clock = FrameClock{};
    frame_clock.game_ms = 10000;
    controlled = 0;
    units_imports.controlled_unit = [] { return controlled; };

    soldier_ = add_type("SOLDIER", UNIT_LIGHT_INFANTRY, 0);
    trebuchet_ = add_type("TREBUCHET", UNIT_SIEGE_WEAPON, UNIT_KIND_TREBUCHET);
    horse_ = add_type("HORSE", UNIT_CAVALRY, UNIT_KIND_HORSE);

    // The scene: 4 x 4 squares of 500 units, its origin at (4000, 4000) in the area.
    read_image(scene_walk_, grid(4, 4, 500), "MAP\\TEST\\s11.PFD");
    scene_.box.min = D3DVECTOR{4000, 4000, -100};
    scene_.box.max = D3DVECTOR{6000, 6000, 100};
    scene_.origin_x = scene_.origin_y = 4000;
    scene_.path_space_1 = scene_.path_space_2 = &scene_walk_;
    scene_.state = WorldScene::LOADED;
    // The area's coarse walk area: 10000 x 10000 units at 1/32, in squares of 50 (1600 units).
    world_.path_space = std::make_unique<PathSpace>();
    read_image(*world_.path_space, grid(6, 6, 50), "MAP\\TEST.PFD");
  }
  void TearDown() override {
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr, u->world_scene = nullptr, u->world = nullptr;
    unit_array.clear();
    actors_.clear();
    scene_.path_space_1 = scene_.path_space_2 = nullptr;
    scene_.state = WorldScene::UNLOADED;
    physis_sys.destroy();
    unit_res.deinit();
    frame_clock = FrameClock{};
    uc::body_r = saved_[0], uc::max_w_c = saved_[1], uc::init_w_c = saved_[2], uc::wk_dist = saved_[3];
    uc::reach_dt = saved_[4], uc::mindexs = saved_[5], uc::maxdexs = saved_[6];
    uc::ai_move = saved_move_;
    use_test_imports();
  }

  static int16_t add_type(const char* name, int16_t unit_class, int16_t kind) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.unit_class = unit_class;
    t.kind = kind;
    const float speeds[5] = {100, 300, 130, 130, 90};
    std::copy(std::begin(speeds), std::end(speeds), t.move_speed);
    if (kind == UNIT_KIND_TREBUCHET) {
      t.crew.resize(2);
      t.crew[0].role = CREW_M, t.crew[0].pos[0] = -100;
      t.crew[1].role = CREW_F, t.crew[1].pos[0] = 100;
    }
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }

  // A computer unit of the scene at (x, y); with a body in the collision world when asked.
  Unit& make(int16_t type, float x, float y, bool body = false) {
    Unit& u = *unit_array[unit_array.add(type)];
    u.ai_controlled = 1;
    u.update_tier = 1;
    u.world = &world_;
    u.world_scene = &scene_;
    u.position = D3DVECTOR{x, y, 0};
    u.wait_limit = u.wait_count = uc::init_w_c;
    u.max_hit_point_base = u.hit_point = 100;
    if (body) {
      actors_.push_back(std::make_unique<Actor>());
      Actor* a = actors_.back().get();
      a->init();
      a->set_position(u.position);
      u.actor = a;
      a->collision = physis_sys.add(a, 60.0f, u.ai_controlled, 0, 2, 1);
      CollisionObject* o = physis_sys.get(a->collision);
      o->current.path_space = &scene_walk_;
      o->current.polygon = scene_walk_.polygon_at(x - 4000, y - 4000, 0);
      o->current.resting = 1;
    }
    return u;
  }

  static CollisionObject* body(const Unit& u) { return physis_sys.get(u.actor->collision); }

  // One frame of `ms` game time.
  static void frame(uint32_t ms) {
    frame_clock.game_ms += ms;
    frame_clock.game_elapsed_ms = int32_t(ms);
    frame_clock.elapsed_ms = ms;
  }

  // The waypoints from the start, as "x,y" each.
  static std::vector<std::string> walk(const WaypointList& list) {
    std::vector<std::string> out;
    for (int i = 1; i <= list.size(); ++i) {
      const Waypoint* w = list.point(i);
      out.push_back(std::to_string(int(std::lround(w->x))) + "," + std::to_string(int(std::lround(w->y))));
    }
    return out;
  }

  std::array<int32_t, 7> saved_{};
  float saved_move_ = 0;
  int16_t soldier_ = 0, trebuchet_ = 0, horse_ = 0;
  PathSpace scene_walk_;
  WorldScene scene_;
  World world_;
  std::vector<std::unique_ptr<Actor>> actors_;
};

TEST_F(UnitMoveTest, PlanningAnswers) {
  // A path across the scene: planned once, then kept while it lasts.
  Unit& u = make(soldier_, 4250, 4250);
  EXPECT_EQ(u.move_to(5750, 5750, 0, 1000), 1);
  ASSERT_GT(u.path.size(), 0);
  const Waypoint end = *u.path.destination();
  EXPECT_FLOAT_EQ(end.x, 5750);
  EXPECT_FLOAT_EQ(end.y, 5750);
  EXPECT_EQ(u.move_target, (D3DVECTOR{5750, 5750, 0}));
  EXPECT_EQ(u.move_to(4300, 5700, 0, 1000), 0);
  EXPECT_FLOAT_EQ(u.path.destination()->x, 5750);
  // Its length: about the diagonal, bent a little around the corners it keeps clear of.
  EXPECT_GE(u.path_length, std::hypot(1500.0f, 1500.0f));
  EXPECT_LE(u.path_length, std::hypot(1500.0f, 1500.0f) * 1.02f);

  // Already there, and nowhere to plan in.
  Unit& still = make(soldier_, 4500, 4500);
  EXPECT_EQ(still.move_to(4500, 4500, 0, 1000), 0);
  Unit& lost = make(soldier_, 4500, 4500);
  lost.world_scene = nullptr;
  EXPECT_EQ(lost.move_to(4600, 4500, 0, 1000), 2);

  // A follower within reach of a leader without a path does not move.
  Unit& leader = make(soldier_, 5000, 5000, true);
  Unit& follower = make(soldier_, 5100, 5000, true);
  EXPECT_EQ(follower.move_to(5500, 5500, 0, 1000, 1, leader.recno), 3);
  EXPECT_EQ(follower.path.size(), 0);

  // A straight-line move aims at the point.
  Unit& direct = make(soldier_, 4500, 4500);
  direct.direct_move = 1;
  EXPECT_EQ(direct.move_to(4500, 4600, 0, 1000), 1);
  EXPECT_FLOAT_EQ(direct.move_angle, 90.0f);
  EXPECT_EQ(direct.path.size(), 0);
}

TEST_F(UnitMoveTest, AFollowerEndsBesideItsLeadersDestination) {
  Unit& leader = make(soldier_, 4300, 4300, true);
  Unit& follower = make(soldier_, 4380, 4250, true);
  ASSERT_EQ(leader.move_to(5600, 5400, 0, 1000), 1);
  ASSERT_EQ(follower.move_to(0, 0, 0, 1000, 1, leader.recno), 1);
  ASSERT_GT(follower.path.size(), 0);
  EXPECT_FLOAT_EQ(follower.path.destination()->x, 5680);
  EXPECT_FLOAT_EQ(follower.path.destination()->y, 5350);
  // Out of reach the follower plans its own path to the point it was given.
  Unit& far = make(soldier_, 5900, 5900, true);
  ASSERT_EQ(far.move_to(4200, 5800, 0, 1000, 1, leader.recno), 1);
  EXPECT_FLOAT_EQ(far.path.destination()->x, 4200);
}

TEST_F(UnitMoveTest, BeyondTheSceneTheCoarsePathIsSearchedAgainInside) {
  // From inside the scene to the far corner of the area: the coarse waypoints inside the scene
  // are replaced by a fine search, the rest stay on the cell centres.
  Unit& u = make(soldier_, 4250, 4250);
  ASSERT_EQ(u.move_to(9000, 9000, 0, 1000), 1);
  ASSERT_GT(u.path.size(), 0);
  EXPECT_FLOAT_EQ(u.path.start.x, 4250);
  // The coarse destination is the centre of the 32-unit cell that holds the point.
  EXPECT_FLOAT_EQ(u.path.destination()->x, 281 * 32 + 16);
  EXPECT_FLOAT_EQ(u.path.destination()->y, 281 * 32 + 16);
  EXPECT_EQ(u.path_value, 0);
  bool left_scene = false;
  for (int i = 1; i <= u.path.size(); ++i) {
    const Waypoint* w = u.path.point(i);
    const bool inside = w->x >= 4000 && w->x <= 6000 && w->y >= 4000 && w->y <= 6000;
    if (!inside) left_scene = true;
    // Once out of the scene the path does not come back into it.
    if (left_scene) {
      EXPECT_FALSE(inside) << i;
    }
  }
  // The stretch inside the scene is the scene's own search from the start to the last coarse
  // waypoint inside it; the coarse waypoints after it follow as they are.
  const WaypointList& coarse_run = u.path_b;
  int e = 0;
  while (e + 1 <= coarse_run.size() && coarse_run.point(e + 1)->x <= 6000 &&
         coarse_run.point(e + 1)->y <= 6000)
    ++e;
  ASSERT_GT(e, 0);
  ASSERT_LT(e, coarse_run.size());
  WaypointList fine;
  scene_walk_.find_path(250, 250, 0, coarse_run.point(e)->x - 4000, coarse_run.point(e)->y - 4000, 0, fine,
                        80, 0, 1000, 0, 0, -1);
  fine.offset(4000, 4000, 0);
  std::vector<std::string> expected = walk(fine);
  for (int i = e + 1; i <= coarse_run.size(); ++i) {
    const Waypoint* w = coarse_run.point(i);
    expected.push_back(std::to_string(int(std::lround(w->x))) + "," + std::to_string(int(std::lround(w->y))));
  }
  EXPECT_EQ(walk(u.path), expected);

  // With the scene not loaded, the coarse path alone.
  scene_.state = WorldScene::UNLOADED;
  Unit& v = make(soldier_, 4250, 4250);
  ASSERT_EQ(v.move_to(9000, 9000, 0, 1000), 1);
  WaypointList coarse;
  world_.path_space->find_path(4250 / 32.0f, 4250 / 32.0f, 0, 9000 / 32.0f, 9000 / 32.0f, 0, coarse,
                               40 / 32.0f, 0, 1000, 0, 0, -1);
  coarse.scale(32, 32);
  coarse.offset(16, 16, 0);
  EXPECT_EQ(walk(v.path), walk(coarse));
  EXPECT_FLOAT_EQ(v.path.start.x, 4250);

  // An area without a coarse walk area gives no path.
  world_.path_space = std::make_unique<PathSpace>();
  Unit& w = make(soldier_, 4250, 4250);
  EXPECT_EQ(w.move_to(9000, 9000, 0, 1000), 2);
}

TEST_F(UnitMoveTest, TurningRatesCapsAndManning) {
  struct Case {
    const char* name;
    bool engine;
    bool manned;
    int32_t tier;
    float from, to;  // facing and move angle, degrees
    uint32_t ms;     // since the last processing
    float after;     // facing after the step, degrees
    int32_t answer;
  };
  const Case cases[] = {
      {"a soldier turns 20 degrees per 33 ms", false, false, 1, 0, 90, 33, 20, 1},
      {"a near unit turns at most 25 degrees", false, false, 1, 0, 90, 330, 25, 1},
      {"a distant unit at most 90", false, false, 2, 0, 170, 330, 90, 1},
      {"the last bit of a turn ends it", false, false, 1, 0, 10, 33, 10, 0},
      {"the short way is clockwise", false, false, 1, 10, 300, 33, 350, 1},
      {"a manned trebuchet turns a degree per 33 ms", true, true, 1, 0, 90, 66, 2, 1},
      {"an unmanned trebuchet does not turn", true, false, 1, 0, 90, 66, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make(c.engine ? trebuchet_ : soldier_, 4500, 4500);
    u.update_tier = c.tier;
    u.facing = c.from * RAD;
    u.move_angle = c.to;
    u.last_process_time = frame_clock.game_ms;
    if (c.engine) {
      u.has_crew = 1;
      u.crew.assign(2, 0);
      for (int s = 0; s < 2; ++s) {
        Unit& m = make(soldier_, 4400 + 200 * float(s), 4500);
        u.crew[size_t(s)] = m.recno;
        if (c.manned) m.manned_engine = u.recno;
      }
    }
    frame(c.ms);
    EXPECT_EQ(u.turn_step(), c.answer);
    float got = std::fmod(u.facing / RAD + 360.0f, 360.0f);
    if (got > 359.999f) got = 0;
    EXPECT_NEAR(got, c.after, 0.01f);
    if (c.engine && !c.manned) {
      EXPECT_NEAR(u.move_angle, 0.0f, 0.01f);
    }
  }
  // A crew member at its engine does not turn.
  Unit& crewman = make(soldier_, 4500, 4500);
  crewman.manned_engine = 1;
  crewman.move_angle = 90;
  EXPECT_EQ(crewman.turn_step(), 0);
  EXPECT_EQ(crewman.facing, 0.0f);
}

TEST_F(UnitMoveTest, AComputerUnitNeverOvershootsItsLastWaypoint) {
  Unit& u = make(soldier_, 4500, 4500, true);
  u.action = act::RUN;
  u.last_process_time = frame_clock.game_ms;
  u.path.init(4500, 4500, 0, 4510, 4500, 0);  // 10 units ahead
  frame(100);
  u.compute_velocity();
  const TimedMotion& walk = body(u)->current.walk;
  // Ten units in the 100 ms frame, in metres per second.
  EXPECT_NEAR(walk.vector.x, 10.0f / UNITS_PER_METRE * 10.0f, 1e-3f);
  EXPECT_EQ(walk.remaining, 100.0f);

  // Far from it the run goes at full speed: 300 x 1.3 x 0.9 units a second.
  u.path.init(4500, 4500, 0, 5900, 4500, 0);
  u.compute_velocity();
  EXPECT_NEAR(body(u)->current.walk.vector.x, 300.0f * 1.3f * 0.9f / UNITS_PER_METRE, 1e-3f);

  // A paused frame has no time to cap by: the speed stays, and the motion lasts no time.
  u.path.init(4500, 4500, 0, 4510, 4500, 0);
  frame(0);
  u.compute_velocity();
  EXPECT_NEAR(body(u)->current.walk.vector.x, 300.0f * 1.3f * 0.9f / UNITS_PER_METRE, 1e-3f);
  EXPECT_EQ(body(u)->current.walk.remaining, 0.0f);
}

TEST_F(UnitMoveTest, SpeedsByDexterityAndTier) {
  struct Case {
    const char* name;
    int16_t action;
    int16_t dexterity;
    int32_t tier;
    float speed;  // world units a second
  };
  const Case cases[] = {
      {"a walk", act::WALK, 0, 1, 100 * 1.3f * 0.9f},
      {"a nimble walk", act::WALK, 35, 1, 100 * 1.5f * 1.3f * 0.9f},
      {"dexterity past the top counts as the top", act::WALK, 200, 1, 100 * 2.0f * 1.3f * 0.9f},
      {"a side step ignores dexterity", act::MOVE_L, 200, 1, 130 * 1.3f * 0.9f},
      {"distant units make up for the frames they miss", act::WALK, 0, 3, 100 * 1.3f * 0.9f * 1.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make(soldier_, 4500, 4500, true);
    u.action = c.action;
    u.dexterity_base = c.dexterity;
    u.update_tier = c.tier;
    frame(33);
    u.compute_velocity();
    const D3DVECTOR v = body(u)->current.walk.vector;
    EXPECT_NEAR(std::hypot(v.x, v.y) * UNITS_PER_METRE, c.speed, 0.05f);
  }
}

TEST_F(UnitMoveTest, AJumpsTimedMotionLastsTheFrame) {
  // A distant unit's motion lasts until it would reach its waypoint; a jump has no speed of its own
  // (its travel comes from the animation), so its motion lasts the frame.
  Unit& u = make(soldier_, 4500, 4500, true);
  u.update_tier = 2;
  u.last_process_time = frame_clock.game_ms;
  u.path.init(4500, 4500, 0, 5500, 4500, 0);
  u.action = act::JUMP_B;
  frame(40);
  u.compute_velocity();
  EXPECT_EQ(body(u)->current.walk.remaining, 40.0f);
  u.action = act::WALK;
  u.compute_velocity();
  EXPECT_EQ(body(u)->current.walk.remaining, 1000.0f);
}

TEST_F(UnitMoveTest, ABodyFallsWithTheGravityLevelItsUnitHandsOverWithTheVelocity) {
  // Three bodies 5 m above the floor, at rest: the world's gravity is 1; two units hand over their
  // actions' gravity levels 1 and 6 with a velocity, the third body never had one.
  Unit& light = make(soldier_, 4500, 4500, true);
  Unit& heavy = make(soldier_, 5000, 4500, true);
  Unit& none = make(soldier_, 5500, 4500, true);
  light.gravity_level = 1;
  heavy.gravity_level = 6;
  none.gravity_level = 6;
  light.set_body_velocity(0, 0, 0);
  heavy.set_body_velocity(0, 0, 0);
  physis_sys.gravity_scale = 2.0f;
  float fall[3];
  int i = 0;
  for (Unit* u : {&light, &heavy, &none}) {
    CollisionObject& o = *body(*u);
    o.current.position.z = 5.0f;
    o.current.path_space = nullptr;
    o.current.polygon = 0;
    physis_sys.move_body(o, frame_clock.game_ms, 33.0f);  // one tick of 33 ms
    fall[i++] = 5.0f - o.current.position.z;
  }
  EXPECT_GT(fall[0], 0.0f);
  EXPECT_NEAR(fall[1], 6.0f * fall[0], 1e-4f);
  EXPECT_NEAR(fall[2], 2.0f * fall[0], 1e-4f) << "a body its unit gave no gravity falls with the world's";
}

TEST_F(UnitMoveTest, ABlockedUnitStopsWaitsAndWanders) {
  Unit& player = make(soldier_, 4100, 4100);
  controlled = player.recno;
  Unit& u = make(soldier_, 4500, 4500, true);
  ASSERT_EQ(u.move_to(5500, 4500, 0, 1000), 1);
  u.facing = 0;
  u.move_angle = 0;
  // Blocked by a body in the way for over half a second.
  body(u)->contact = 1;
  int frames = 0;
  while (u.wait_count == u.wait_limit && frames < 100) {
    frame(50);
    u.move_step();
    ++frames;
  }
  EXPECT_GE(frames * 50, 500);
  EXPECT_LE(frames * 50, 600);
  EXPECT_EQ(u.wait_count, uc::init_w_c - 1);
  EXPECT_GT(u.path.size(), 0);  // kept while it waits
  body(u)->contact = 0;
  // It waits out its count, then gives the path up for a wander step, waiting longer next time.
  frames = 0;
  while (u.wander == 0 && frames < 100) {
    frame(50);
    u.move_step();
    ++frames;
  }
  EXPECT_EQ(frames, uc::init_w_c - 1);
  EXPECT_EQ(u.wait_limit, uc::init_w_c + 1);
  EXPECT_EQ(u.wait_count, u.wait_limit);

  // Each give-up waits one frame longer, up to MAX_W_C, then starts again.
  std::vector<int32_t> limits;
  for (int i = 0; i < 4; ++i) {
    u.wait_count = u.wait_limit - 1;
    u.wander = 0;
    for (int f = 0; u.wander == 0 && f < 100; ++f) {
      frame(50);
      u.move_step();
    }
    limits.push_back(u.wait_limit);
  }
  EXPECT_EQ(limits, (std::vector<int32_t>{5, 3, 4, 5}));
}

TEST_F(UnitMoveTest, ReachDistancesByTierRidersAndEngines) {
  Unit& player = make(soldier_, 4100, 4100);
  controlled = player.recno;
  struct Case {
    const char* name;
    int16_t type;  // 0 soldier, 1 trebuchet
    int32_t tier;
    bool rider;
    float ahead;  // distance to the first of two waypoints
    bool last;    // the waypoint is the last one
    bool reached;
  };
  const Case cases[] = {
      {"on foot, near", 0, 1, false, 59, false, true},
      {"on foot, near, just out", 0, 1, false, 61, false, false},
      {"on foot, distant", 0, 2, false, 299, false, true},
      {"on foot, distant, out", 0, 2, false, 301, false, false},
      {"an engine, near", 1, 1, false, 299, false, true},
      {"an engine, distant", 1, 3, false, 599, false, true},
      {"a rider, near", 0, 1, true, 299, false, true},
      {"the last waypoint on foot, near", 0, 1, false, 59, true, true},
      {"the last waypoint on foot, distant", 0, 2, false, 119, true, true},
      {"the last waypoint on foot, distant, out", 0, 2, false, 121, true, false},
      {"the last waypoint of a rider", 0, 1, true, 121, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make(c.type ? trebuchet_ : soldier_, 4500, 4500, true);
    u.update_tier = c.tier;
    if (c.rider) u.horse_recno = make(horse_, 4500, 4500).recno;
    const float x = 4500 + c.ahead;
    if (c.last)
      u.path.init(4500, 4500, 0, int32_t(x), 4500, 0);
    else {
      u.path.init(4500, 4500, 0, 5800, 4500, 0);
      u.path.add_record(Waypoint{x, 4500, 0});
    }
    frame(33);
    u.move_step();
    if (c.last)
      EXPECT_EQ(u.path.size() == 0, c.reached);
    else
      EXPECT_EQ(u.waypoint_index, c.reached ? 1 : 0);
  }

  // Across the whole area the squared distances pass 32 bits; a waypoint that far is not reached.
  Unit& far = make(soldier_, 4500, 4500, true);
  far.path.init(4500, 4500, 0, 4500 + 40000, 4500 + 40000, 0);
  frame(33);
  far.move_step();
  EXPECT_EQ(far.waypoint_index, 0);
  EXPECT_EQ(far.path.size(), 1);
}

}  // namespace

namespace {

// The sample valley: its area's coarse walk area comes and goes with the area, a guard of the
// village sent to the keep's gate gets a path across the scenes, and the battering ram walks the
// path up to the keep along its track.
TEST(UnitMoveValleyTest, AGuardPlansToTheKeepAndTheRamTakesItsTrack) {
  ScopedCwd cwd(sample_data_dir());
  {
    World world;
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    ASSERT_NE(world.path_space, nullptr);
    ASSERT_GT(world.path_space->polygon_count(), 0);
    const BBox none = make_box(0, 0, 0, 0, 0, 0);
    WorldScene* village = world.find_scene("S11", 0);
    WorldScene* keep = world.find_scene("S01", 0);
    ASSERT_NE(village, nullptr);
    ASSERT_NE(keep, nullptr);
    village->load(&none, 1);
    keep->load(&none, 1);

    UnitType ram_type;
    std::snprintf(ram_type.name, sizeof ram_type.name, "RAM");
    ram_type.unit_class = UNIT_SIEGE_WEAPON;
    ram_type.kind = UNIT_KIND_BATTERING_RAM;
    const int16_t ram_kind = int16_t(unit_res.add(std::move(ram_type)));
    const int16_t guard_kind = int16_t(unit_res.add(UnitType{}));

    // From the village square to the foot of the keep's gate, 8000 units north-west.
    Unit& guard = *unit_array[unit_array.add(guard_kind)];
    guard.world = &world;
    guard.world_scene = village;
    guard.position = D3DVECTOR{10400, 12350, 120};
    ASSERT_EQ(guard.move_to(9000, 20000, 300, 2000), 1);
    ASSERT_GT(guard.path.size(), 3);
    const Waypoint* end = guard.path.destination();
    EXPECT_LT(std::hypot(end->x - 9000, end->y - 20000), 64.0f);
    EXPECT_GT(guard.path_length, 7600.0f);
    EXPECT_LT(guard.path_length, 7600.0f * 1.5f);
    // Every waypoint on the way lies on the ground of the valley, not in the river or the lake.
    for (int i = 1; i <= guard.path.size(); ++i) {
      const Waypoint* w = guard.path.point(i);
      EXPECT_TRUE(w->x > 0 && w->x < 30720 && w->y > 0 && w->y < 30720) << i;
    }

    // The ram beside the path up to the keep rolls along its track to its end by the gate.
    Unit& ram = *unit_array[unit_array.add(ram_kind)];
    ram.world = &world;
    ram.world_scene = keep;
    ram.position = D3DVECTOR{9300, 19700, 200};
    ram.set_track("BAT_TRK");
    ASSERT_GT(ram.track_recno, 0);
    ASSERT_EQ(ram.move_to(9000, 20300, 300, 2000), 1);
    ASSERT_GT(ram.path.size(), 0);
    EXPECT_NEAR(ram.path.destination()->x, 9000, 1);
    EXPECT_NEAR(ram.path.destination()->y, 20300, 1);

    guard.world_scene = ram.world_scene = nullptr;
    guard.world = ram.world = nullptr;
    unit_array.clear();
    unit_res.deinit();
    world.deactivate();
    EXPECT_EQ(world.path_space, nullptr);
    world.deinit();
  }
  use_test_imports();
}

}  // namespace

namespace {

TEST_F(UnitMoveTest, ACarriersDriveFollowsItsRidersKeysAndDecidesTheRun) {
  Unit& rider = make(soldier_, 4500, 4500, true);
  Unit& horse = make(horse_, 4600, 4500, true);
  ASSERT_TRUE(horse.attach_unit(rider.recno));
  rider.horse_recno = horse.recno;
  CollisionObject& drive = *body(horse);
  EXPECT_EQ(drive.steering, 1) << "a carrier's drive is on from the start";
  EXPECT_EQ(drive.max_speed, 0.0f);

  struct Step {
    const char* what;
    void (*act)(Unit&);
    uint32_t later_ms;
    int16_t on;
    float low, high;
  } steps[] = {
      {"a first press walks", [](Unit& r) { r.ride_forward(); }, 0, 1, 5.0f, 40.0f},
      {"held past a second", [](Unit& r) { r.ride_forward(); }, 1001, 1, 10.0f, 55.0f},
      {"a step back", [](Unit& r) { r.ride_step(false); }, 0, 0, 5.0f, 40.0f},
      {"a step ahead", [](Unit& r) { r.ride_step(true); }, 0, 1, 5.0f, 40.0f},
  };
  for (const Step& s : steps) {
    frame(s.later_ms);
    rider.action = act::H_IDLE;
    s.act(rider);
    EXPECT_EQ(drive.steering, s.on) << s.what;
    EXPECT_EQ(drive.max_speed, s.low) << s.what;
    EXPECT_EQ(drive.acceleration, s.high) << s.what;
  }

  // A walk asked of a carrier moving faster than 5 becomes a run only under a drive above 5.
  drive.current.velocity = D3DVECTOR{6.0f, 0.0f, 0.0f};
  drive.max_speed = 5.0f;
  EXPECT_EQ(horse.adjust_requested_action(act::WALK), act::WALK);
  drive.max_speed = 10.0f;
  EXPECT_EQ(horse.adjust_requested_action(act::WALK), act::RUN);

  // Left by its rider, the carrier's drive is off.
  EXPECT_TRUE(horse.attach_unit(0));
  EXPECT_EQ(body(horse)->steering, 0);
}

}  // namespace

// A unit walking a path across a pick-up lying on the ground: a pick-up with a body of its own stops
// it short of the pick-up, and the block ends in a wait and a wander step instead of a run in place;
// one without a body is walked over.
TEST_F(UnitMoveTest, AUnitWalkingThroughAPickUpIsBlockedOnlyByABody) {
  Unit& player = make(soldier_, 4100, 4100);
  controlled = player.recno;
  const float box[6] = {4000, 4000, -100, 6000, 6000, 100};
  ASSERT_TRUE(physis_sys.attach_path_spaces(&scene_walk_, &scene_walk_, 4000, 4000, box));
  physis_sys.reset_clock(1);
  SceneSector sector;
  struct Case {
    const char* name;
    bool body;
  };
  const Case cases[] = {{"a pick-up with a body", true}, {"a pick-up without one", false}};
  float y = 4300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    y += 400;
    Unit& u = make(soldier_, 4100, y, true);
    Actor& a = *u.actor;
    a.kind = Actor::KIND_UNIT;
    a.owner = &u;
    a.sector = &sector;
    a.shape_kind = Actor::SHAPE_CYLINDER;
    a.cylinder[2] = 40.0f, a.cylinder[3] = 20.0f, a.cylinder[4] = 80.0f;
    physis_sys.update_shape(a.collision, 60.0f, 0, 0, 2, 1);
    // The pick-up: a sphere of radius 5 on the ground, with an inactive body of kind 0 when it has one.
    Actor bag;
    bag.init();
    bag.kind = Actor::KIND_ITEM;
    bag.sector = &sector;
    bag.set_position(D3DVECTOR{4600, y, 0});
    bag.shape_kind = Actor::SHAPE_SPHERE;
    bag.sphere[2] = 5.0f, bag.sphere[3] = 5.0f;
    if (c.body) bag.collision = physis_sys.add(&bag, 60.0f, 0, 0, 2, 0);
    ASSERT_EQ(u.move_to(5100, y, 0, 1000), 1);
    int frames = 0, in_contact = 0;
    for (; frames < 150 && u.wander == 0 && u.position.x < 5000; ++frames) {
      frame(33);
      u.move_step();
      physis_sys.step();
      in_contact += body(u)->contact;
    }
    if (c.body) {
      EXPECT_GT(in_contact, 0);
      EXPECT_LT(u.position.x, 4600.0f - 20.0f);
      // The walk there, half a second to notice the block and the wait: within three seconds.
      EXPECT_NE(u.wander, 0) << "at " << u.position.x << " after " << frames << " frames";
      EXPECT_LT(frames * 33, 3000);
      EXPECT_FALSE(u.action == act::RUN || u.action == act::WALK) << u.action;
    } else {
      EXPECT_EQ(in_contact, 0);
      EXPECT_GE(u.position.x, 5000.0f);
      EXPECT_EQ(u.wander, 0);
    }
    bag.sector = nullptr;
    a.sector = nullptr;
    if (bag.collision) physis_sys.remove(bag.collision);
    bag.collision = 0;
  }
}
