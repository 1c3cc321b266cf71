// The collision world: handles, the active list, walkable blocks, sub-steps, floors, blocking,
// placement queries, and the movers' trajectories from fixed starts.
#include "physics/physis_sys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "game/game_play_res.h"
#include "models/actor.h"
#include "physics/ground_query.h"
#include "physics/path_space.h"
#include "physics/physics_imports.h"
#include "physics/sub_steps.h"
#include "platform/os/os_path.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

using namespace walk_fixtures;

constexpr float M = 0.021691974f;  // metres per world unit

// An actor with its own frame: a cylinder of radius 10 and height 40 standing on its position.
struct Body {
  Frame frame;
  Actor actor;
  explicit Body(D3DVECTOR at, SceneSector* sector = nullptr) {
    matrix_translation(frame.local, at);
    actor.frame = &frame;
    actor.kind = Actor::KIND_UNIT;
    actor.sector = sector;
    actor.shape_kind = Actor::SHAPE_CYLINDER;
    actor.cylinder[2] = 20.0f;
    actor.cylinder[3] = 10.0f;
    actor.cylinder[4] = 40.0f;
  }
  ~Body() {
    actor.frame = nullptr;
    actor.sector = nullptr;
  }
  D3DVECTOR at() const {
    D3DVECTOR p;
    actor.get_position(p);
    return p;
  }
};

class PhysisSysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock.game_ms = 1000;
    frame_clock.game_elapsed_ms = 33;
    physis_sys.create();
    captured_boxes().clear();
  }
  void TearDown() override {
    physis_sys.destroy();
    physis_sys.gravity_scale = 1.0f;
    for (float& g : physis_sys.throw_gravity) g = 1.0f;
  }
  // A walk area read from the image and attached as a block at the origin, its box the area's
  // bounds grown by `margin` (z from -1000 to 1000).
  PathSpace& attach(const PfdImage& image, int32_t ox = 0, int32_t oy = 0, float margin = 0.0f) {
    spaces.push_back(std::make_unique<PathSpace>());
    PathSpace& s = *spaces.back();
    read_image(s, image);
    int32_t lo[2] = {1 << 30, 1 << 30}, hi[2] = {-(1 << 30), -(1 << 30)};
    for (const auto& p : s.polygons)
      for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], p->min[a]), hi[a] = std::max(hi[a], p->max[a]);
    const float box[6] = {float(ox + lo[0]) - margin, float(oy + lo[1]) - margin, -1000.0f,
                          float(ox + hi[0]) + margin, float(oy + hi[1]) + margin, 1000.0f};
    physis_sys.attach_path_spaces(&s, &s, ox, oy, box);
    return s;
  }
  // One tick of `dt` ms.
  void tick(uint32_t dt = 33) {
    frame_clock.game_ms += dt;
    physis_sys.step();
  }
  void start_clock() { physis_sys.reset_clock(1); }

  std::vector<std::unique_ptr<PathSpace>> spaces;
};

// ---- handles, active list, blocks ----------------------------------------------------------------

TEST_F(PhysisSysTest, HandlesAreReusedAndFreedHandlesGiveNone) {
  std::vector<std::unique_ptr<Body>> bodies;
  for (int i = 0; i < 9; ++i) {
    bodies.push_back(std::make_unique<Body>(D3DVECTOR{float(i) * 100, 0, 0}));
    EXPECT_EQ(physis_sys.add(&bodies.back()->actor, 1.0f, 1, 0, 0, 1), i + 1);
  }
  physis_sys.remove(5);
  EXPECT_EQ(physis_sys.get(5), nullptr);
  EXPECT_EQ(physis_sys.get(0), nullptr);
  EXPECT_EQ(physis_sys.get(10), nullptr);
  EXPECT_EQ(physis_sys.active_count(), 8);
  Body extra({0, 0, 0});
  EXPECT_EQ(physis_sys.add(&extra.actor, 1.0f, 1, 0, 0, 0), 5);
  EXPECT_EQ(physis_sys.get(5)->actor, &extra.actor);
  EXPECT_FALSE(physis_sys.is_active(5));
  EXPECT_EQ(physis_sys.add(&extra.actor, 1.0f, 1, 1, 0, 1), -2);  // refused: nothing made
  EXPECT_EQ(physis_sys.objects.count(), 9);
}

// Removing a handle twice, handle 0 or the refused add's -2 is fatal (it used to pass without a
// word); the freed handle stays listed once.
TEST_F(PhysisSysTest, RemovingAFreeOrBadHandleIsRefused) {
  Body a({0, 0, 0}), b({100, 0, 0});
  physis_sys.add(&a.actor, 1.0f, 1, 0, 0, 1);
  const int32_t h = physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 1);
  physis_sys.remove(h);
  const struct {
    int32_t handle;
    const char* note;
  } rows[] = {
      {h, "Record 2 is already free."},
      {0, "There is no record 0: numbers start at 1."},
      {-2, "There is no record -2: numbers start at 1."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.handle);
    captured_boxes().clear();
    EXPECT_FATAL(physis_sys.remove(r.handle), "CollisionObjectTable[]");
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_EQ(captured_boxes()[0].text, std::string("CollisionObjectTable[]\n") + r.note);
  }
  EXPECT_EQ(physis_sys.active_count(), 1);
  EXPECT_EQ(physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 0), h);
  EXPECT_EQ(physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 0), 3);
}

TEST_F(PhysisSysTest, HalfSizesComeFromTheActorsShape) {
  Body b({0, 0, 0});
  b.actor.shape_kind = Actor::SHAPE_BOX;
  b.actor.box.min = {-1, -5, 0};
  b.actor.box.max = {3, 2, 10};
  const int32_t h = physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 0);
  const D3DVECTOR e = physis_sys.get(h)->extents;
  EXPECT_EQ(e, (D3DVECTOR{3, 5, 10}));
  b.actor.shape_kind = Actor::SHAPE_CYLINDER;  // radius 10, height 40
  physis_sys.update_shape(h, 2.0f, 9, 0, 1, 0);
  EXPECT_EQ(physis_sys.get(h)->extents, (D3DVECTOR{10, 10, 20}));
  EXPECT_EQ(physis_sys.get(h)->probe_radius(), 10.0f);
  EXPECT_EQ(physis_sys.get(h)->material, 1);
}

TEST_F(PhysisSysTest, SetActiveTable) {
  Body b({0, 0, 100});
  const int32_t h = physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 0);
  CollisionObject& o = *physis_sys.get(h);
  o.current.floor_height = 46.1f;
  o.current.velocity = {1, 2, 3};
  o.current.resting = 0;
  o.current.walk.set({1, 0, 0}, 1000, 500);
  o.current.push.set({0, 7, 0}, 1000, 132);
  physis_sys.set_active(h, 1);
  EXPECT_EQ(o.active_slot, 1);
  physis_sys.set_active(h, 1);  // again: same slot
  EXPECT_EQ(physis_sys.active_count(), 1);
  // Deactivating puts the body on its floor and stops it; the push is kept.
  physis_sys.set_active(h, 0);
  EXPECT_EQ(o.active_slot, 0);
  EXPECT_FLOAT_EQ(o.current.position.z, 1.0f);
  EXPECT_EQ(o.current.velocity, (D3DVECTOR{0, 0, 0}));
  EXPECT_EQ(o.current.resting, 1);
  EXPECT_EQ(o.current.walk.remaining, 0.0f);
  EXPECT_EQ(o.current.push.remaining, 132.0f);
  // A freed active slot is reused; an invalid handle changes nothing.
  Body other({0, 0, 0});
  const int32_t h2 = physis_sys.add(&other.actor, 1.0f, 1, 0, 0, 1);
  EXPECT_EQ(physis_sys.get(h2)->active_slot, 1);
  physis_sys.set_active(h, 1);
  EXPECT_EQ(o.active_slot, 2);
  physis_sys.set_active(77, 1);
  EXPECT_EQ(physis_sys.active_count(), 2);
}

TEST_F(PhysisSysTest, MotionsClearEachOtherButNotThePush) {
  Body b({0, 0, 0});
  CollisionObject& o = *physis_sys.get(physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 0));
  o.set_push_motion({0, 7, 0}, 1000, 100.0f);
  EXPECT_NE(o.active_slot, 0);  // a push wakes the body
  o.set_unit_motion({2, 0, 0}, 1000, 300);
  o.set_motion({0, 0, 500}, 1000, 250);
  EXPECT_EQ(o.current.walk.remaining, 0.0f);
  EXPECT_EQ(o.current.impulse.end, 1250u);
  o.set_unit_motion({2, 0, 0}, 1000, 300);
  EXPECT_EQ(o.current.impulse.remaining, 0.0f);
  EXPECT_EQ(o.current.push.remaining, 100.0f);
}

TEST_F(PhysisSysTest, AttachingPastTheTwentySevenBlocksIsRefusedWithAMessage) {
  PathSpace spaces27[PhysisSys::MAX_BLOCKS + 1];
  const float box[6] = {0, 0, 0, 10, 10, 10};
  for (int i = 0; i < PhysisSys::MAX_BLOCKS; ++i)
    EXPECT_TRUE(physis_sys.attach_path_spaces(&spaces27[i], nullptr, i, 0, box));
  EXPECT_TRUE(physis_sys.attach_path_spaces(&spaces27[3], nullptr, 3, 0, box));  // already there
  EXPECT_TRUE(captured_boxes().empty());
  EXPECT_FALSE(physis_sys.attach_path_spaces(&spaces27[27], nullptr, 27, 0, box, "MAP\\VALLEY\\S28.PFD"));
  EXPECT_EQ(physis_sys.block_count, PhysisSys::MAX_BLOCKS);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("MAP\\VALLEY\\S28.PFD"), std::string::npos);
  EXPECT_NE(captured_boxes()[0].text.find("27"), std::string::npos);
  // Detaching makes room again; later blocks shift down.
  physis_sys.detach_path_spaces(&spaces27[0], nullptr);
  EXPECT_EQ(physis_sys.blocks[0].path_space, &spaces27[1]);
  EXPECT_TRUE(physis_sys.attach_path_spaces(&spaces27[27], nullptr, 27, 0, box));
  EXPECT_EQ(physis_sys.blocks[26].path_space, &spaces27[27]);
}

TEST_F(PhysisSysTest, DetachingAWalkAreaClearsTheFloorOfBodiesOnIt) {
  PathSpace& a = attach(squares_in_a_row(2, 100));
  PathSpace& b = attach(squares_in_a_row(2, 100), 1000, 0);
  Body on_a({50, 50, 0}), on_b({1050, 50, 0});
  const int32_t ha = physis_sys.add(&on_a.actor, 1.0f, 0, 0, 0, 1);
  const int32_t hb = physis_sys.add(&on_b.actor, 1.0f, 0, 0, 0, 1);
  EXPECT_EQ(physis_sys.get(ha)->current.path_space, &a);
  EXPECT_EQ(physis_sys.get(ha)->current.polygon, 1);
  EXPECT_EQ(physis_sys.get(hb)->current.path_space, &b);
  physis_sys.detach_path_spaces(&a, &a);
  EXPECT_EQ(physis_sys.block_count, 1);
  EXPECT_EQ(physis_sys.get(ha)->current.path_space, nullptr);
  EXPECT_EQ(physis_sys.get(ha)->current.polygon, 0);
  EXPECT_EQ(physis_sys.get(hb)->current.polygon, 1);
}

// ---- sub-steps -----------------------------------------------------------------------------------

TEST(SubStepTest, CountsAndLengthsPerKind) {
  struct Case {
    int32_t kind;
    int selector;
    float dt;
    int count;
    float length;
  } cases[] = {
      {1, 1, 33, 1, 0.033f},  {0, 0, 33, 20, 0.00165f}, {2, 1, 2, 2, 0.001f}, {2, 1, 10, 2, 0.005f},
      {18, 1, 10, 5, 0.002f}, {3, 1, 33, 5, 0.0066f},   {1, 1, 0, 0, 0.0f},   {0, 0, 5, 5, 0.001f},
  };
  for (const Case& c : cases) {
    SubSteps steps(c.dt, SubSteps::limit(c.kind, c.selector));
    float cd[3] = {0, 0, 0};
    int n = 0;
    float total = 0.0f;
    while (steps.count > 0.0f) {
      const float s = steps.begin();
      EXPECT_NEAR(s, c.length, 1e-7f) << "kind " << c.kind;
      total += s;
      steps.end(s, s, cd);
      ++n;
    }
    EXPECT_EQ(n, c.count) << "kind " << c.kind << " dt " << c.dt;
    EXPECT_NEAR(total, c.dt * 0.001f, 1e-6f);
  }
}

TEST(SubStepTest, AMotionEndingInsideASubStepShortensIt) {
  // 33 ms of a thrown projectile (5 x 6.6 ms) with a 10 ms impulse: 6.6, 3.4 (the impulse ends),
  // then the carried length, and the last piece fills the tick.
  SubSteps steps(33, 5);
  TimedMotion impulse;
  impulse.remaining = 10.0f;
  float cd[3] = {0, 0, 0};
  std::vector<float> lengths;
  while (steps.count > 0.0f) {
    const float full = steps.begin();
    float s = full;
    SubSteps::fit(s, impulse, impulse.remaining > 0.0f);
    impulse.remaining = std::fmax(0.0f, impulse.remaining - s * 1000.0f);
    lengths.push_back(s);
    steps.end(full, s, cd);
  }
  const float expected[] = {0.0066f, 0.0034f, 0.0066f, 0.0066f, 0.0066f, 0.0032f};
  ASSERT_EQ(lengths.size(), 6u);
  float total = 0.0f;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(lengths[i], expected[i], 1e-6f) << i;
    total += lengths[i];
  }
  EXPECT_NEAR(total, 0.033f, 1e-6f);
}

// ---- floors --------------------------------------------------------------------------------------

TEST_F(PhysisSysTest, FloorSearchCases) {
  attach(squares_in_a_row(1, 100, 0, 0, 0));    // block 0: floor at 0
  attach(squares_in_a_row(1, 100, 0, 0, 10));   // block 1: floor at 10
  attach(squares_in_a_row(1, 100, 0, 0, 18));   // block 2: a step at 18
  attach(squares_in_a_row(1, 100, 500, 0, 0));  // block 3: elsewhere
  struct Case {
    const char* what;
    float z;
    int block;  // -1 none
  } cases[] = {
      {"the higher floor at or below z wins", 13, 1},
      {"a surface 3 above with the floor 5 below", 15, 2},
      {"a surface 4 above is never taken over a floor", 14, 1},
      {"exactly on a floor", 10, 1},
      {"below every floor: the nearest surface above", -50, 0},
      {"above all", 500, 2},
  };
  for (const Case& c : cases) {
    const WalkableBlock* b = nullptr;
    int32_t n = 0;
    EXPECT_TRUE(floor_search(physis_sys.blocks, physis_sys.block_count, 50, 50, c.z, 0, 1, &b, &n, false))
        << c.what;
    EXPECT_EQ(b - physis_sys.blocks, c.block) << c.what;
  }
  const WalkableBlock* b = nullptr;
  int32_t n = 7;
  EXPECT_FALSE(floor_search(physis_sys.blocks, physis_sys.block_count, 300, 50, 0, 0, 1, &b, &n, false));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(n, 0);
  // Ground queries: height and the up normal; none off the walk area.
  D3DVECTOR normal;
  float h = 0;
  PathSpace* space = nullptr;
  int32_t polygon = 0;
  physis_sys.ground_at(normal, h, space, polygon, 1, 550, 50, 5, 0, 1);
  EXPECT_EQ(space, spaces[3].get());
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(normal, (D3DVECTOR{0, 0, 1}));
}

TEST_F(PhysisSysTest, TrackFloorWalksToNeighboursAndFindsTheNearestPolygonOffTheArea) {
  PathSpace& s = attach(squares_in_a_row(4, 100), 0, 0, 200.0f);
  PathSpace* space = &s;
  int32_t polygon = 1;
  EXPECT_TRUE(physis_sys.track_floor(space, polygon, 1, 250, 50, 0, 0, 0, 1));
  EXPECT_EQ(polygon, 3);
  // Off the walk area of its own block a body has no floor; one without a floor takes the
  // polygon with the nearest edge.
  EXPECT_FALSE(physis_sys.track_floor(space, polygon, 1, 380, 150, 0, 0, 0, 1));
  EXPECT_EQ(space, nullptr);
  EXPECT_TRUE(physis_sys.track_floor(space, polygon, 1, 380, 150, 0, 0, 0, 1));
  EXPECT_EQ(polygon, 4);
  // Into another block's walk area: its nearest polygon.
  PathSpace& next = attach(squares_in_a_row(1, 100, 0, 0, 0), 420, 0);
  space = &s;
  polygon = 4;
  EXPECT_TRUE(physis_sys.track_floor(space, polygon, 1, 415, 50, 0, 0, 0, 1));
  EXPECT_EQ(space, &next);
  EXPECT_EQ(polygon, 1);
  // A floor far below the body (more than 30) is only a fallback, used when nothing else exists.
  space = nullptr;
  polygon = 0;
  EXPECT_TRUE(physis_sys.track_floor(space, polygon, 1, 50, 50, 100, 0, 0, 1));
  EXPECT_EQ(polygon, 1);
  float r1 = 0, r2 = 0;
  EXPECT_EQ(solve_quadratic(&r1, &r2, 1, -3, 2), 2);
  EXPECT_EQ(r1, 2.0f);
  EXPECT_EQ(r2, 1.0f);
}

TEST_F(PhysisSysTest, APointIsOnTheWalkAreaOnlyInsideAnUnblockedPolygon) {
  EXPECT_FALSE(physis_sys.is_on_walk_area(50, 50, 0, 1)) << "no walk area at all";
  PathSpace& s = attach(squares_in_a_row(2, 100), 1000, 0, 200.0f);
  attach(squares_in_a_row(1, 100, 0, 0, 40), 3000, 0);
  s.polygon(2)->state = PathPolygon::BLOCKED;
  struct Case {
    const char* what;
    float x, y, z;
    bool on;
  } cases[] = {
      {"inside the first square", 1050, 50, 0, true},
      {"on its edge", 1000, 50, 0, true},
      {"beside the area, inside its block's box", 950, 50, 0, false},
      {"inside a blocked square", 1150, 50, 0, false},
      {"the raised square of another block", 3050, 50, 40, true},
      {"between the blocks", 2000, 50, 0, false},
      {"a NaN point", std::nanf(""), 50, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(physis_sys.is_on_walk_area(c.x, c.y, c.z, 1), c.on) << c.what;
}

// ---- blocking and placement ----------------------------------------------------------------------

TEST_F(PhysisSysTest, BlockingAStoodOnPolygonIsRefusedAndOpeningNeverIs) {
  PathSpace& s = attach(squares_in_a_row(3, 200));  // wide enough not to be narrow
  Body unit({300, 100, 0});
  const int32_t h = physis_sys.add(&unit.actor, 1.0f, 1, 0, 0, 1);
  ASSERT_EQ(physis_sys.get(h)->current.polygon, 2);
  struct Case {
    const char* what;
    float min_x, max_x;
    int mode;
    int32_t state;
    int result;
    int32_t states[3];
  } cases[] = {
      {"squares 1 and 2 wholly inside, 2 stood on", -1, 401, 1, 1, 0, {0, 0, 0}},
      {"square 1 wholly inside", -1, 201, 1, 1, 1, {1, 0, 0}},
      {"any vertex inside reaches square 3 too", 500, 700, 0, 1, 1, {1, 0, 1}},
      {"opening is never refused", -1, 700, 0, 0, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(physis_sys.block_box(c.min_x, -1, -10, c.max_x, 201, 10, nullptr, 1, c.state, c.mode), c.result)
        << c.what;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(s.polygon(i + 1)->state, c.states[i]) << c.what << " square " << i + 1;
  }
  // The identity matrix selects what no matrix selects.
  D3DMATRIX identity;
  matrix_identity(identity);
  EXPECT_EQ(physis_sys.block_box(-1, -1, -10, 201, 201, 10, &identity, 1, 1, 1), 1);
  EXPECT_EQ(s.polygon(1)->state, 1);
  // A point: refused under the body, done beside it.
  PathSpace* out = nullptr;
  EXPECT_EQ(physis_sys.block_point(300, 100, 0, 1, 1, &out), 0);
  EXPECT_EQ(physis_sys.block_point(500, 100, 0, 1, 1, &out), 3);
  EXPECT_EQ(out, &s);
  EXPECT_EQ(s.polygon(3)->state, 1);
}

TEST_F(PhysisSysTest, PlacementQueries) {
  attach(squares_in_a_row(3, 100, 0, 0, 0));
  Body a({50, 50, 0}), b({150, 50, 0}), off({50, 300, 0});
  physis_sys.add(&a.actor, 1.0f, 1, 0, 0, 1);
  physis_sys.add(&b.actor, 1.0f, 1, 0, 0, 1);
  EXPECT_TRUE(physis_sys.contacts.actor_fits(a.actor, 1));
  EXPECT_FALSE(physis_sys.contacts.actor_fits(off.actor, 1));  // no floor
  Body near_b({160, 50, 0});
  EXPECT_FALSE(physis_sys.contacts.actor_fits(near_b.actor, 1));  // overlaps b
  // The units ask the collision world itself, by their walk-area group.
  EXPECT_TRUE(physis_sys.actor_fits(a.actor, 1));
  EXPECT_FALSE(physis_sys.actor_fits(off.actor, 1));
  EXPECT_FALSE(physis_sys.actor_fits(near_b.actor, 1));
  struct Case {
    float x, y, z;
    bool on;
  } cases[] = {
      {50, 50, 10, true}, {50, 50, -3, true}, {50, 50, -5, false}, {50, 150, 0, false}, {5000, 0, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(physis_sys.contacts.point_on_walk_area(c.x, c.y, c.z, 1), c.on) << c.z;
}

TEST_F(PhysisSysTest, StepsNeverRepeatAVisitStamp) {
  // The fixture of the walk-area checks: squares 1 and 2 and a lower square 3 whose top wall lies
  // inside the block's border.
  PfdImage image = squares_in_a_row(2, 100);
  image.points.push_back({300, 0, 0});
  image.points.push_back({300, 80, 0});
  image.points.push_back({200, 80, 0});
  image.polygons.push_back(polygon_of({5, 7, 8, 9}));
  image.links.push_back({2, 2, 3, 4});
  PathSpace& s = attach(image);
  // A clearance-keeping body walking on square 1 makes the step run clearance checks.
  Body walker({192, 30, 0});
  CollisionObject& o = *physis_sys.get(physis_sys.add(&walker.actor, 1.0f, 9, 0, 0, 1));
  start_clock();
  EXPECT_TRUE(s.polygon(2)->contains(190, 30, 15, false));
  const uint64_t stamped = s.polygon(3)->visit;
  ASSERT_NE(stamped, 0u);
  for (int i = 0; i < 3; ++i) {
    o.set_unit_motion({1.0f, 0, 0}, frame_clock.game_ms, 33);
    tick();
  }
  EXPECT_GT(physis_sys.visit_counter, stamped);
  EXPECT_FALSE(s.polygon(2)->contains(190, 60, 25, false));
  float wall_a[3], wall_b[3];
  EXPECT_FALSE(s.polygon(2)->check_move(150, 60, 205, 85, wall_a, wall_b, 25, false));
  EXPECT_EQ(wall_a[1], 80.0f);
}

// ---- trajectories --------------------------------------------------------------------------------

TEST_F(PhysisSysTest, ABodyFallsOntoTheFloorAndStops) {
  auto run = [&](std::vector<D3DVECTOR>& path) {
    physis_sys.recreate();
    attach(squares_in_a_row(1, 2000, -1000, -1000, 0));
    Body b({0, 0, 100});
    const int32_t h = physis_sys.add(&b.actor, 80.0f, 1, 0, 0, 1);
    CollisionObject& o = *physis_sys.get(h);
    start_clock();
    for (int i = 0; i < 40; ++i) {
      tick();
      path.push_back(o.current.position);
    }
    EXPECT_EQ(o.current.position.z, 0.0f);
    EXPECT_EQ(o.current.velocity.z, 0.0f);
    EXPECT_EQ(o.current.resting, 1);
    EXPECT_EQ(b.at().z, 0.0f);
    physis_sys.remove(h);
  };
  std::vector<D3DVECTOR> first, second;
  run(first);
  run(second);
  // By hand: one 33 ms sub-step in the air, gravity and drag only (no friction off the floor).
  const double s = 0.033, z0 = 100.0 * double(M);
  const double v1 = -9.81 * s, z1 = z0 + 0.5 * v1 * s;
  const double v2 = v1 + (-9.81 - 0.3 * v1) * s, z2 = z1 + 0.5 * (v1 + v2) * s;
  EXPECT_NEAR(first[0].z, z1, 1e-6);
  EXPECT_NEAR(first[1].z, z2, 1e-6);
  EXPECT_EQ(first[0].x, 0.0f);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
}

// A square of 100 at height 0 (x 0..100) and a slope rising 20 over the next 100 (x 100..200),
// linked; the walk area ends at x = 200.
PfdImage flat_then_slope() {
  PfdImage image;
  image.points = {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}, {100, 100, 0}, {200, 0, 20}, {200, 100, 20}};
  image.polygons.push_back(polygon_of({1, 3, 4, 2}));
  image.polygons.push_back(polygon_of({3, 5, 6, 4}));
  image.links.push_back({1, 2, 2, 4});
  return image;
}

TEST_F(PhysisSysTest, ABodyWalksUpASlopeAndIsRefusedAtTheEdge) {
  PathSpace& s = attach(flat_then_slope());
  Body b({50, 50, 0});
  CollisionObject& o = *physis_sys.get(physis_sys.add(&b.actor, 80.0f, 0, 0, 0, 1));
  start_clock();
  o.set_unit_motion({2, 0, 0}, frame_clock.game_ms, 100000);
  tick();
  // By hand, 20 sub-steps of 1.65 ms: the first reaches the walk speed; from then on the walk
  // motion pulls the speed back to 2 m/s and drag takes 0.3 x 2 m/s^2 of it in every sub-step.
  const double sub = 0.00165, x0 = 50.0 * double(M), v = 2.0 - 0.6 * sub;
  const double x1 = x0 + 0.5 * 2.0 * sub + 0.5 * (2.0 + v) * sub + 18 * v * sub;
  EXPECT_NEAR(o.current.position.x, x1, 1e-6);
  EXPECT_EQ(o.current.position.z, 0.0f);
  EXPECT_NEAR(o.current.velocity.x, 2.0 - 0.6 * sub, 1e-5);
  // On the slope the body follows the floor; at the end of the walk area it is stopped.
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {
    tick();
    const D3DVECTOR p = b.at();
    ASSERT_LE(p.x, 200.0f);
    if (p.x > 110.0f && o.contact == 0) {
      // The floor height is read again each time the body crosses a whole unit: at most one
      // tick's rise behind.
      EXPECT_NEAR(p.z, s.polygon(2)->height_at(p.x, p.y), 0.25f) << p.x;
    }
    refused = o.contact != 0;
  }
  EXPECT_TRUE(refused);
  EXPECT_GT(b.at().x, 195.0f);
  EXPECT_NEAR(b.at().z, 20.0f, 0.5f);
}

// The bodies a unit's body carries, as the units would answer.
struct Carried {
  static inline const Actor* carrier = nullptr;
  static inline CarriedActors actors;
  static void answer(const Actor& a, CarriedActors& out) {
    if (&a == carrier) out = actors;
  }
};

TEST_F(PhysisSysTest, AUnitsBodyCarriesItsRiderAheadAndItsCartRiderBehind) {
  attach(squares_in_a_row(1, 2000, -1000, -1000, 0));
  Body mount({0, 0, 0}), rider({500, 500, 0}), cart_rider({-500, 500, 0});
  mount.actor.collision = physis_sys.add(&mount.actor, 80.0f, CollisionObject::KIND_CARRIED, 0, 0, 1);
  rider.actor.collision = physis_sys.add(&rider.actor, 80.0f, 1, 0, 0, 0);
  cart_rider.actor.collision = physis_sys.add(&cart_rider.actor, 80.0f, 1, 0, 0, 0);
  CollisionObject& o = *physis_sys.get(mount.actor.collision);
  Carried::carrier = &mount.actor;
  Carried::actors = {&rider.actor, &cart_rider.actor};
  physics_imports.carried_actors = Carried::answer;
  start_clock();

  // Walking along +x, then turned to face +y: the rider stays 30 ahead along the body's forward
  // axis, the cart's rider 80 behind, each on the carrier's floor.
  struct Case {
    const char* what;
    float heading;
    D3DVECTOR walk;
  } cases[] = {{"walking along x", 0.0f, {2, 0, 0}}, {"turned to y", 1.5707964f, {0, 2, 0}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(physis_sys.try_turn(mount.actor, c.heading, 0.0f, 0.0f)) << c.what;
    o.set_unit_motion(c.walk, frame_clock.game_ms, 100000);
    for (int i = 0; i < 5; ++i) tick();
    const D3DVECTOR at = mount.at();
    const D3DVECTOR forward{std::cos(c.heading), std::sin(c.heading), 0.0f};
    for (const auto& [body, along] : {std::pair{&rider, 30.0f}, std::pair{&cart_rider, -80.0f}}) {
      const D3DVECTOR p = body->at();
      EXPECT_NEAR(p.x, at.x + along * forward.x, 1e-3f) << c.what << " " << along;
      EXPECT_NEAR(p.y, at.y + along * forward.y, 1e-3f) << c.what << " " << along;
      EXPECT_NEAR(p.z, at.z, 1e-3f) << c.what << " " << along;
      const CollisionObject& b = *physis_sys.get(body->actor.collision);
      EXPECT_EQ(b.current.polygon, o.current.polygon) << c.what;
      EXPECT_EQ(b.current.path_space, o.current.path_space) << c.what;
      EXPECT_EQ(b.current.floor_height, o.current.floor_height) << c.what;
    }
  }
  EXPECT_GT(mount.at().x, 10.0f);
  EXPECT_GT(mount.at().y, 10.0f);

  // A body that is no unit's carries nobody, even when asked about.
  mount.actor.kind = Actor::KIND_ITEM;
  const D3DVECTOR rider_at = rider.at();
  o.set_unit_motion({2, 0, 0}, frame_clock.game_ms, 100000);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(rider.at(), rider_at);
  mount.actor.kind = Actor::KIND_UNIT;
  Carried::carrier = nullptr;
}

TEST_F(PhysisSysTest, ABodySlidesAlongAWall) {
  attach(squares_in_a_row(5, 100));
  Body b({50, 95, 0});
  CollisionObject& o = *physis_sys.get(physis_sys.add(&b.actor, 80.0f, 0, 0, 0, 1));
  start_clock();
  const float v = 2.0f;
  o.set_unit_motion({v / std::sqrt(2.0f), v / std::sqrt(2.0f), 0}, frame_clock.game_ms, 100000);
  for (int i = 0; i < 5; ++i) tick();
  // The top wall turns the walk along it at |v| cos 45 degrees.
  EXPECT_NEAR(o.current.walk.vector.x, v / std::sqrt(2.0f), 1e-4f);
  EXPECT_EQ(o.current.walk.vector.y, 0.0f);
  const float x_after = b.at().x;
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_GT(b.at().x, x_after + 10.0f);
  EXPECT_LE(b.at().y, 100.0f);
  EXPECT_EQ(o.contact, 0);
}

TEST_F(PhysisSysTest, AWalkingBodyPushesAnotherAside) {
  SceneSector sector;
  Body a({0, 0, 0}, &sector), other({35, 2, 0}, &sector);
  const int32_t ha = physis_sys.add(&a.actor, 80.0f, 1, 0, 0, 1);
  const int32_t hb = physis_sys.add(&other.actor, 80.0f, 1, 0, 0, 1);
  a.actor.collision = ha;
  other.actor.collision = hb;
  CollisionObject& oa = *physis_sys.get(ha);
  CollisionObject& ob = *physis_sys.get(hb);
  start_clock();
  bool pushed = false;
  for (int i = 0; i < 20 && !pushed; ++i) {
    oa.set_unit_motion({3, 0, 0}, frame_clock.game_ms, 33);
    tick();
    pushed = ob.current.push.remaining > 0.0f || ob.current.push.started;
  }
  ASSERT_TRUE(pushed);
  // Sideways at 7 m/s, away from the mover's line (the other stands to its left).
  EXPECT_NEAR(ob.current.push.vector.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ob.current.push.vector.y, 7.0f, 1e-4f);
  EXPECT_EQ(ob.current.push.end - ob.current.push.start, 4u * 33u);
  const float y0 = other.at().y;
  tick();
  tick();
  EXPECT_GT(other.at().y, y0 + 5.0f);
  EXPECT_LT(a.at().x, 35.0f);
}

// A unit's body moving against an item's body: the item rules decide. An ordinary item body blocks
// it (naming no body), a wall's heavy body and an item of a weapon type (they have no body of their
// own) do not; a turning box is refused by an item and never pushes it.
TEST_F(PhysisSysTest, ItemBodiesAreExaminedByTheItemRules) {
  attach(squares_in_a_row(3, 100, 0, 0, 0));
  struct Case {
    const char* what;
    int32_t body_kind;
    int16_t type_code;
    bool blocks;
  };
  const Case cases[] = {{"a crate", 0, 27, true},
                        {"a wall's heavy body", CollisionObject::KIND_HEAVY_ITEM, 33, false},
                        {"a sword lying on the ground", 0, 9, false}};
  const auto saved = physics_imports.item_target.get();
  static int16_t type_code = 0;
  physics_imports.item_target = [](const Actor& actor, ProjectileTarget& out) {
    if (actor.kind != Actor::KIND_ITEM) return false;
    out.type_code = type_code;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    type_code = c.type_code;
    SceneSector sector;
    Body unit({50, 50, 0}, &sector), item({90, 50, 0}, &sector);
    item.actor.kind = Actor::KIND_ITEM;
    unit.actor.collision = physis_sys.add(&unit.actor, 60.0f, 0, 0, 2, 1);
    item.actor.collision = physis_sys.add(&item.actor, 60.0f, c.body_kind, 0, 2, 0);
    CollisionObject& o = *physis_sys.get(unit.actor.collision);
    o.contact_handle = 99;
    EXPECT_EQ(physis_sys.try_move(unit.actor, D3DVECTOR{75, 50, 0}), !c.blocks);
    EXPECT_EQ(o.contact, c.blocks ? 1 : 0);
    EXPECT_EQ(o.contact_handle, 0);
    physis_sys.remove(unit.actor.collision);
    physis_sys.remove(item.actor.collision);
  }
  // A box-shaped body turning into a crate is refused, and the crate is not pushed.
  type_code = 27;
  SceneSector sector;
  Body engine({150, 50, 0}, &sector), crate({150, 95, 0}, &sector);
  engine.actor.shape_kind = Actor::SHAPE_BOX;
  engine.actor.box.min = {-60.0f, -15.0f, 0.0f};
  engine.actor.box.max = {60.0f, 15.0f, 40.0f};
  crate.actor.kind = Actor::KIND_ITEM;
  engine.actor.collision = physis_sys.add(&engine.actor, 60.0f, 13, 0, 2, 1);
  crate.actor.collision = physis_sys.add(&crate.actor, 60.0f, 0, 0, 2, 0);
  EXPECT_FALSE(physis_sys.try_turn(engine.actor, 1.2f, 0.0f, 0.0f));
  const CollisionObject& box = *physis_sys.get(crate.actor.collision);
  EXPECT_EQ(box.current.push.remaining, 0.0f);
  EXPECT_FALSE(physis_sys.is_active(crate.actor.collision));
  physis_sys.remove(engine.actor.collision);
  physis_sys.remove(crate.actor.collision);
  physics_imports.item_target = saved;
}

TEST_F(PhysisSysTest, AProjectileArcsAndLands) {
  PathSpace& s = attach(squares_in_a_row(1, 2000, 0, -1000, 0));
  s.grid = std::make_unique<Plasma>();
  s.grid->init(40, 40, 0);
  s.cell_size_x = s.cell_size_y = 64;
  physis_sys.throw_gravity[1] = 1.5f;  // "PROJ_GL"
  Body p({100, 0, 50});
  CollisionObject& o = *physis_sys.get(physis_sys.add(&p.actor, 2.0f, CollisionObject::KIND_THROWN, 0, 0, 1));
  EXPECT_EQ(o.current.resting, 0);
  start_clock();
  const D3DVECTOR force{400, 0, 600};
  o.set_motion(force, frame_clock.game_ms, 10);
  tick();
  // By hand: 10 ms of force plus gravity, then 23 ms of gravity (x 1.5); exact for steps of
  // constant acceleration.
  const double g = -9.81 * 1.5, ax = 400.0 / 2.0, az = 600.0 / 2.0 + g;
  const double vx = ax * 0.010, vz10 = az * 0.010, vz = vz10 + g * 0.023;
  const double x = 100.0 * double(M) + 0.5 * ax * 0.0001 + vx * 0.023;
  const double z = 50.0 * double(M) + 0.5 * az * 0.0001 + vz10 * 0.023 + 0.5 * g * 0.023 * 0.023;
  EXPECT_NEAR(o.current.velocity.x, vx, 1e-4);
  EXPECT_NEAR(o.current.velocity.z, vz, 1e-4);
  EXPECT_NEAR(o.current.position.x, x, 1e-5);
  EXPECT_NEAR(o.current.position.z, z, 1e-5);
  float top = 0.0f;
  int ticks = 0;
  while (o.current.resting == 0 && ticks < 200) {
    tick();
    ++ticks;
    top = std::fmax(top, p.at().z);
  }
  EXPECT_LT(ticks, 200);
  EXPECT_GT(top, 60.0f);
  EXPECT_LE(p.at().z, 0.0f);
  EXPECT_GT(p.at().x, 120.0f);
  // At rest it moves no more.
  const D3DVECTOR landed = p.at();
  tick();
  EXPECT_EQ(p.at(), landed);
}

// What the projectile's owner is told of its hits, and how it answers.
struct HitLog {
  const Actor* arrow = nullptr;
  ProjectileLookAhead record;
  bool accept_body = true;
  std::vector<std::string> calls;
};
HitLog& hit_log() {
  static HitLog log;
  return log;
}

TEST_F(PhysisSysTest, AProjectilesBodyHitIsWeighedAgainstItsItemHit) {
  physics_imports.read_projectile = [](const Actor& a, ProjectileLookAhead& out) {
    if (&a != hit_log().arrow) return false;
    out = hit_log().record;
    return true;
  };
  physics_imports.write_projectile = [](const Actor& a, const ProjectileLookAhead& in) {
    if (&a == hit_log().arrow) hit_log().record = in;
  };
  physics_imports.unit_spared = [](int32_t shooter, const Actor&) { return shooter == 66; };
  physics_imports.projectile_hit_body = [](const Actor&, int32_t handle) {
    hit_log().calls.push_back("body " + std::to_string(handle));
    return hit_log().accept_body;
  };
  physics_imports.projectile_hit_item = [](const Actor&, int32_t item) {
    hit_log().calls.push_back("item " + std::to_string(item));
  };
  // An arrow at 20 m/s (30.4 units a tick) toward a unit whose side it touches 20 units on (t 0.66);
  // an item the look-ahead predicted 23 ms (t 0.30) or 3 ms (t 0.91) before the tick's end.
  enum Item { NO_ITEM, EARLY_ITEM, LATE_ITEM };
  const struct {
    const char* what;
    bool owned;
    Item item;
    bool accept_body;
    int32_t shooter;         // 0 none, -1 the unit's body, else a unit record number
    int32_t unit_body_kind;  // of the unit in the way; -1 no unit
    std::vector<std::string> calls;
    bool stopped;
    int16_t contact;
  } rows[] = {
      {"body before the item", true, LATE_ITEM, true, 0, 1, {"body 2"}, true, 1},
      {"item before the body", true, EARLY_ITEM, true, 0, 1, {"item 9"}, true, 1},
      {"body refused, then the item", true, LATE_ITEM, false, 0, 1, {"body 2", "item 9"}, true, 1},
      {"body refused, no item", true, NO_ITEM, false, 0, 1, {"body 2"}, false, 1},
      {"the shooter's own body", true, NO_ITEM, true, -1, 1, {}, false, 0},
      {"a unit the shooter spares", true, NO_ITEM, true, 66, 1, {}, false, 1},
      {"a body of kind 9", true, NO_ITEM, true, 0, 9, {}, false, 1},
      {"an item alone", true, EARLY_ITEM, true, 0, -1, {"item 9"}, true, 0},
      {"no thrown item owns the arrow", false, EARLY_ITEM, true, 0, 1, {}, false, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    physis_sys.destroy();
    physis_sys.create();
    frame_clock.game_ms = 1000;
    SceneSector sector;
    Body arrow({0, 0, 30}, &sector), unit({40, 0, 30}, &sector);
    arrow.actor.kind = Actor::KIND_PROJECTILE_FIRST;
    const int32_t a = physis_sys.add(&arrow.actor, 1.0f, CollisionObject::KIND_ARROW, 0, 0, 1);
    int32_t u = 0;
    if (r.unit_body_kind >= 0) u = physis_sys.add(&unit.actor, 1.0f, r.unit_body_kind, 0, 0, 0);
    arrow.actor.collision = a;
    unit.actor.collision = u;
    physis_sys.get(a)->current.velocity = D3DVECTOR{20.0f, 0.0f, 0.0f};
    HitLog& log = hit_log();
    log = HitLog{};
    log.arrow = r.owned ? &arrow.actor : nullptr;
    log.accept_body = r.accept_body;
    log.record.shooter = r.shooter > 0 ? r.shooter : 0;
    log.record.shooter_handle = r.shooter < 0 ? u : 0;
    // The tick ends at 1033.
    if (r.item != NO_ITEM) {
      log.record.predicted_item = 9;
      log.record.predicted_hit_time = r.item == EARLY_ITEM ? 1010 : 1030;
    }
    start_clock();
    tick();
    EXPECT_EQ(log.calls, r.calls);
    EXPECT_EQ(physis_sys.get(a)->contact, r.contact);
    if (r.stopped)
      EXPECT_FLOAT_EQ(arrow.at().x, 0.0f);
    else
      EXPECT_GT(arrow.at().x, 25.0f);
  }
}

TEST(ThrowSettingsTest, TheSampleHoldsEveryThrowKey) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  GamePlayRes settings;
  settings.init("RESOURCE\\GAMEPLAY.RES", 0);
  ASSERT_NE(settings.find_section("THROWI"), nullptr);
  for (const char* kind : {"ARW", "CAN", "EXPL", "PROJ", "STC", "STM"})
    for (const char* key : {"_AV", "_DL", "_FC", "_GL", "_M", "_MND", "_MXD", "_TL", "_TR", "_ZE"}) {
      const std::string name = std::string(kind) + key;
      EXPECT_NE(settings.find_section("THROWI")->find_key(name.c_str()), nullptr) << name;
    }
  PhysisSys world;
  world.read_throw_gravity(settings);
  EXPECT_EQ(world.throw_gravity_of(CollisionObject::KIND_ARROW), settings.real("THROWI", "ARW_GL"));
  EXPECT_EQ(world.throw_gravity_of(CollisionObject::KIND_CANNON_BALL), settings.real("THROWI", "CAN_GL"));
  EXPECT_EQ(world.throw_gravity_of(1), 1.0f);
  settings.free();
  os::Path::forget_listings();
}

}  // namespace
