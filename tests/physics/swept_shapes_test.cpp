#include "physics/swept_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine3d/frame.h"
#include "models/actor.h"
#include "physics/cylinder_sweep.h"
#include "physics/obb_sweep.h"
#include "tests/physics/shape_reference.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

constexpr float kUntouched = -7.0f;

BBox box_of(D3DVECTOR min, D3DVECTOR max) {
  BBox b;
  b.min = min;
  b.max = max;
  return b;
}

struct SphereBoxCase {
  const char* name;
  Sphere sphere;
  D3DVECTOR motion;
  bool hit;
  float t;
};

TEST(SweptSphereTest, SphereAgainstSphere) {
  const Sphere b{{10.0f, 0.0f, 0.0f}, 1.0f};
  float t = kUntouched;
  // Touching at the start: t = 0 whatever the motion, also without motion.
  for (D3DVECTOR m : {D3DVECTOR{0, 0, 0}, D3DVECTOR{-5, 0, 0}, D3DVECTOR{3, 3, 3}}) {
    t = kUntouched;
    EXPECT_TRUE(sweep_sphere_sphere(t, Sphere{{8.0f, 0.0f, 0.0f}, 1.0f}, m, b));
    EXPECT_EQ(t, 0.0f);
  }
  // Apart: no motion, away, sideways past.
  for (D3DVECTOR m : {D3DVECTOR{0, 0, 0}, D3DVECTOR{-5, 0, 0}, D3DVECTOR{0, 20, 0}, D3DVECTOR{20, 5, 0}}) {
    t = kUntouched;
    EXPECT_FALSE(sweep_sphere_sphere(t, Sphere{{0.0f, 0.0f, 0.0f}, 1.0f}, m, b));
    EXPECT_EQ(t, kUntouched);
  }
  // Head on: the gap of 8 over a motion of 16.
  EXPECT_TRUE(sweep_sphere_sphere(t, Sphere{{0.0f, 0.0f, 0.0f}, 1.0f}, {16, 0, 0}, b));
  EXPECT_FLOAT_EQ(t, 0.5f);
  // Falling short.
  t = kUntouched;
  EXPECT_FALSE(sweep_sphere_sphere(t, Sphere{{0.0f, 0.0f, 0.0f}, 1.0f}, {7.9f, 0, 0}, b));
  // A zero radius never hits.
  EXPECT_FALSE(sweep_sphere_sphere(t, Sphere{{9.5f, 0.0f, 0.0f}, 0.0f}, {1, 0, 0}, b));
  EXPECT_EQ(t, kUntouched);
}

TEST(SweptSphereTest, SphereAgainstAxisLineAndPlane) {
  float t = kUntouched;
  // A line along Z through (10, 0): the z parts do not count.
  EXPECT_TRUE(sweep_sphere_axis_line(t, {0, 0, 50}, {20, 0, -100}, {10, 0, 0}, 2.0f, 2));
  EXPECT_FLOAT_EQ(t, 0.4f);
  // Motion along the line: only a sphere already touching it hits.
  t = kUntouched;
  EXPECT_FALSE(sweep_sphere_axis_line(t, {0, 0, 0}, {0, 0, 100}, {10, 0, 0}, 2.0f, 2));
  EXPECT_TRUE(sweep_sphere_axis_line(t, {9, 0, 0}, {0, 0, 100}, {10, 0, 0}, 2.0f, 2));
  EXPECT_EQ(t, 0.0f);
  // Another axis value: a sphere of that radius around the point.
  t = kUntouched;
  EXPECT_FALSE(sweep_sphere_axis_line(t, {0, 0, 50}, {20, 0, 0}, {10, 0, 0}, 2.0f, 7));
  EXPECT_FALSE(sweep_sphere_axis_line(t, {0, 0, 0}, {20, 0, 0}, {10, 0, 0}, 0.0f, 2));

  const D3DXPLANE floor{0, 0, 1, 0};
  t = kUntouched;
  EXPECT_FALSE(sweep_sphere_plane(t, Sphere{{0, 0, -1}, 1.0f}, {0, 0, 5}, floor));  // behind
  EXPECT_TRUE(sweep_sphere_plane(t, Sphere{{0, 0, 1}, 1.0f}, {0, 0, 5}, floor));    // resting
  EXPECT_EQ(t, 0.0f);
  t = kUntouched;
  EXPECT_FALSE(sweep_sphere_plane(t, Sphere{{0, 0, 5}, 1.0f}, {3, 0, 0}, floor));   // parallel
  EXPECT_FALSE(sweep_sphere_plane(t, Sphere{{0, 0, 5}, 1.0f}, {0, 0, -3}, floor));  // short
  EXPECT_TRUE(sweep_sphere_plane(t, Sphere{{0, 0, 5}, 1.0f}, {0, 0, -4}, floor));
  EXPECT_FLOAT_EQ(t, 1.0f);
}

TEST(SweptSphereTest, SphereAgainstBoxEdgeList) {
  const BBox box = box_of({0, 0, 0}, {10, 10, 10});
  const SphereBoxCase cases[] = {
      {"face reached at the end of the step", {{-5, 5, 5}, 1.0f}, {4, 0, 0}, true, 1.0f},
      {"face reached half way", {{-5, 5, 5}, 1.0f}, {8, 0, 0}, true, 0.5f},
      {"resting on the top face", {{5, 5, 11}, 1.0f}, {0, 0, -3}, true, 0.0f},
      {"resting on the top face, no motion", {{5, 5, 11}, 1.0f}, {0, 0, 0}, true, 0.0f},
      {"inside, staying clear of the boundary", {{5, 5, 5}, 1.0f}, {1, 1, 1}, false, 0.0f},
      {"closer than r to a face, moving along it", {{-0.5f, 5, 5}, 1.0f}, {0, 2, 0}, false, 0.0f},
      // The path reaches the line of the edge (x = 10, y = 10) beyond its top end; the corner hits.
      {"corner after the edge's end", {{14, 14, 14}, 1.0f}, {-8, -8, -8}, true, 0.0f},
      // Grazing the vertical edge (10, 10): a hit only with the centre's height within the box.
      {"vertical edge above the box", {{12, 14, 13}, 2.5f}, {0, -10, 0}, false, 0.0f},
      {"vertical edge within its height", {{12, 14, 5}, 2.5f}, {0, -10, 0}, true, 0.25f},
      {"missing beside the box", {{-5, 12, 5}, 1.0f}, {30, 0, 0}, false, 0.0f},
  };
  for (const SphereBoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    float t = kUntouched;
    const bool hit = sweep_sphere_box(t, c.sphere, c.motion, box);
    ASSERT_EQ(hit, c.hit);
    if (!c.hit) {
      EXPECT_EQ(t, kUntouched);
      continue;
    }
    // Cases whose t is not listed are checked against the stepped sweep.
    const float expected =
        c.t != 0.0f || c.motion == D3DVECTOR{0, 0, 0} || shape_reference::gap(c.sphere, box) <= 0.0
            ? c.t
            : float(*shape_reference::first_touch(c.sphere, c.motion, box, 20000));
    EXPECT_NEAR(t, expected, 1e-4f);
  }
}

TEST(SweptSphereTest, ZeroLengthMotionHitsOnlyWhatItTouches) {
  // A motionless sphere diagonally beside a box corner (not touching it): the corner step sees a
  // zero-length segment, whose nearest point is the start itself.
  const BBox box = box_of({0, 0, 0}, {10, 10, 10});
  float t = kUntouched;
  EXPECT_FALSE(sweep_sphere_box(t, Sphere{{11.0f, 11.0f, 11.0f}, 1.5f}, {0, 0, 0}, box));
  EXPECT_EQ(t, kUntouched);
  EXPECT_TRUE(sweep_sphere_box(t, Sphere{{11.0f, 11.0f, 11.0f}, 1.8f}, {0, 0, 0}, box));
  EXPECT_EQ(t, 0.0f);
}

// Random starts clear of each other and random motions: the sweep's time of impact agrees with a
// finely stepped sweep (a contact between two steps counts at the later step).
class SampledSweepTest : public ::testing::Test {
 protected:
  static constexpr int kSteps = 2000;
  static constexpr double kTol = 1.0 / kSteps + 2e-4;
  std::mt19937 rng{20261215};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  D3DVECTOR point(float r) { return {uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }
  // A motion from the start toward somewhere near the origin, falling short or overshooting.
  D3DVECTOR aimed(const D3DVECTOR& from) {
    const D3DVECTOR to = point(40.0f);  // drawn before the factor, the same cases on every compiler
    return (to - from) * uniform(0.3f, 2.0f);
  }
  // A box about its own origin, as a model's (the low corner drawn first).
  BBox model_box() {
    const D3DVECTOR lo{-uniform(5, 30), -uniform(5, 30), -uniform(5, 30)};
    const D3DVECTOR hi{uniform(5, 30), uniform(5, 30), uniform(5, 30)};
    return box_of(lo, hi);
  }
  BBox random_box() {
    const D3DVECTOR c = point(20.0f);
    const D3DVECTOR h{uniform(5, 40), uniform(5, 40), uniform(5, 40)};
    return box_of(c - h, c + h);
  }

  // Checks one sweep against the stepped one; counts the hits. `t` is taken by reference: it is read
  // after the sweep that sets it, in whichever order the arguments are evaluated.
  template <class Moving, class Standing>
  void check(bool hit, const float& t, const Moving& a, const D3DVECTOR& m, const Standing& b, int& hits) {
    const auto touch = shape_reference::first_touch(a, m, b, kSteps);
    if (touch) {
      ASSERT_TRUE(hit) << "stepped sweep touches at " << *touch;
      EXPECT_LE(t, *touch + kTol);
      EXPECT_GE(t, *touch - kTol);
      ++hits;
    } else if (hit) {
      // Only a graze between two steps may be missed by the stepped sweep.
      EXPECT_LE(shape_reference::gap(shape_reference::moved(a, m, t), b), 0.05);
    }
  }
};

TEST_F(SampledSweepTest, SphereAgainstSphereBoxAndCylinder) {
  int hits[3] = {};
  for (int i = 0; i < 1500; ++i) {
    const Sphere s{point(150.0f), uniform(2, 30)};
    const D3DVECTOR m = aimed(s.centre);
    const Sphere other{point(30.0f), uniform(2, 30)};
    const BBox box = random_box();
    const Cylinder cyl{point(30.0f), uniform(2, 40), uniform(2, 80)};
    float t = kUntouched;
    if (shape_reference::gap(s, other) > 0.5)
      check(sweep_sphere_sphere(t, s, m, other), t, s, m, other, hits[0]);
    t = kUntouched;
    if (shape_reference::gap(s, box) > 0.5) check(sweep_sphere_box(t, s, m, box), t, s, m, box, hits[1]);
    t = kUntouched;
    if (shape_reference::gap(s, cyl) > 0.5) check(sweep_sphere_cylinder(t, s, m, cyl), t, s, m, cyl, hits[2]);
    if (HasFailure()) FAIL() << "case " << i;
  }
  for (int h : hits) EXPECT_GT(h, 100);
}

TEST_F(SampledSweepTest, CylinderAgainstCylinderAndBox) {
  int hits[2] = {};
  int conservative = 0;
  for (int i = 0; i < 1500; ++i) {
    const Cylinder c{point(150.0f), uniform(2, 30), uniform(2, 80)};
    const D3DVECTOR m = aimed(c.centre);
    const Cylinder other{point(30.0f), uniform(2, 40), uniform(2, 80)};
    const BBox box = random_box();
    float t = kUntouched;
    if (shape_reference::gap(c, other) > 0.5)
      check(sweep_cylinder_cylinder(t, c, m, other), t, c, m, other, hits[0]);
    // Moving sideways the box test is exact; with a vertical part its top and bottom faces use the
    // box grown by R as a square, which may report a contact early but never late.
    if (shape_reference::gap(c, box) > 0.5) {
      const D3DVECTOR flat{m.x, m.y, 0.0f};
      t = kUntouched;
      check(sweep_cylinder_box(t, c, flat, box), t, c, flat, box, hits[1]);
      t = kUntouched;
      const bool hit = sweep_cylinder_box(t, c, m, box);
      if (const auto touch = shape_reference::first_touch(c, m, box, kSteps)) {
        ASSERT_TRUE(hit);
        EXPECT_LE(t, *touch + kTol);
        ++conservative;
      }
    }
    if (HasFailure()) FAIL() << "case " << i;
  }
  EXPECT_GT(hits[0], 100);
  EXPECT_GT(hits[1], 100);
  EXPECT_GT(conservative, 100);
}

TEST_F(SampledSweepTest, BoxTurnedAboutZAgainstBox) {
  int hits = 0;
  for (int i = 0; i < 1500; ++i) {
    const BBox model = model_box();
    D3DMATRIX place;
    matrix_rotation_z(place, uniform(0.0f, 6.3f));
    matrix_set_position(place, point(150.0f));
    const OrientedBox a = obb_from_box(model, place);
    const BBox b = random_box();
    const D3DVECTOR m = aimed(a.centre);
    if (shape_reference::gap(a, b) <= 0.5) continue;
    float t = kUntouched;
    check(sweep_obb_box(t, a, m, b), t, a, m, b, hits);
    if (HasFailure()) FAIL() << "case " << i;
  }
  EXPECT_GT(hits, 100);
}

TEST_F(SampledSweepTest, BoxTurnedFreelyNeverReportsTooEarly) {
  // A box turned about every axis: when the test reports a contact, the boxes touch then and did
  // not overlap before.
  int hits = 0;
  for (int i = 0; i < 1500; ++i) {
    const BBox model = model_box();
    D3DMATRIX place;
    const float heading = uniform(0, 6.3f), pitch = uniform(-1.5f, 1.5f), roll = uniform(-3, 3);
    matrix_rotation_angles(place, heading, pitch, roll);
    matrix_set_position(place, point(150.0f));
    const OrientedBox a = obb_from_box(model, place);
    const BBox b = random_box();
    const D3DVECTOR m = aimed(a.centre);
    if (shape_reference::gap(a, b) <= 0.5) continue;
    float t = kUntouched;
    if (!sweep_obb_box(t, a, m, b)) continue;
    ++hits;
    EXPECT_LE(shape_reference::gap(shape_reference::moved(a, m, t), b), 0.05);
    if (const auto touch = shape_reference::first_touch(a, m, b, kSteps)) {
      EXPECT_GE(t, *touch - kTol);
    }
    if (HasFailure()) FAIL() << "case " << i;
  }
  EXPECT_GT(hits, 100);
}

// Actors for the dispatcher: a frame placed by a heading and a position, a uniform scale.
struct TestActor {
  Frame frame;
  Actor actor;
  explicit TestActor(int32_t kind, D3DVECTOR at, float heading = 0.0f, float scale = 1.0f) {
    D3DMATRIX m;
    matrix_rotation_z(m, heading);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= scale;
    matrix_set_position(m, at);
    frame.local = m;
    actor.frame = &frame;
    actor.scale = scale;
    actor.shape_kind = kind;
    actor.sphere[3] = 10.0f;
    actor.box = box_of({-10, -20, 0}, {10, 20, 30});
    actor.cylinder[2] = 15.0f;
    actor.cylinder[3] = 10.0f;
    actor.cylinder[4] = 30.0f;
  }
  ~TestActor() { actor.frame = nullptr; }
};

TEST(SweepActorShapesTest, PointsAndUnknownKindsNeverHit) {
  for (int32_t ka : {0, 1, 2, 3, 4, -1}) {
    for (int32_t kb : {0, 1, 2, 3, 4, -1}) {
      if (ka >= 1 && ka <= 3 && kb >= 1 && kb <= 3) continue;
      TestActor a(ka, {0, 0, 10});
      TestActor b(kb, {0, 0, 10});
      float t = kUntouched;
      EXPECT_FALSE(sweep_actor_shapes(t, a.actor, {5, 0, 0}, b.actor, {0, 0, 0})) << ka << " " << kb;
      EXPECT_EQ(t, kUntouched);
    }
  }
}

TEST(SweepActorShapesTest, NoRelativeMotionHitsExactlyWhenTouching) {
  TestActor a(1, {0, 0, 0});
  TestActor touching(1, {20, 0, 0});
  TestActor apart(1, {20.5f, 0, 0});
  float t = kUntouched;
  EXPECT_TRUE(sweep_actor_shapes(t, a.actor, {7, 7, 7}, touching.actor, {7, 7, 7}));
  EXPECT_EQ(t, 0.0f);
  t = kUntouched;
  EXPECT_FALSE(sweep_actor_shapes(t, a.actor, {7, 7, 7}, apart.actor, {7, 7, 7}));
}

TEST(SweepActorShapesTest, SwappingThePairGivesTheSameContact) {
  // Every mixed pair, some scaled and turned, each way round: same hit flag and same t.
  const D3DVECTOR move_a{150, 20, -5};
  const D3DVECTOR move_b{-40, 10, 3};
  int hits = 0;
  for (int32_t ka : {1, 2, 3}) {
    for (int32_t kb : {1, 2, 3}) {
      for (float heading : {0.0f, 0.6f}) {
        for (float y : {0.0f, 25.0f, 60.0f}) {
          TestActor a(ka, {-100, y, 0}, heading, 1.5f);
          TestActor b(kb, {40, 0, 5}, -heading, 0.8f);
          float t1 = kUntouched;
          float t2 = kUntouched;
          const bool h1 = sweep_actor_shapes(t1, a.actor, move_a, b.actor, move_b);
          const bool h2 = sweep_actor_shapes(t2, b.actor, move_b, a.actor, move_a);
          SCOPED_TRACE(testing::Message() << ka << "-" << kb << " heading " << heading << " y " << y);
          ASSERT_EQ(h1, h2);
          if (h1) {
            EXPECT_NEAR(t1, t2, 1e-4f);
          }
          hits += h1;
        }
      }
    }
  }
  EXPECT_GT(hits, 10);
}

TEST(SweepActorShapesTest, TurnedBoxIsTestedInItsOwnFrame) {
  // A box turned a quarter about Z: its long side (y, 40 long) now lies along world X. A sphere
  // coming along world X reaches the face that lies across X, 20 from the centre, not 10.
  TestActor box(2, {0, 0, 0}, std::numbers::pi_v<float> / 2);
  TestActor ball(1, {-100, 0, 15});
  float t = kUntouched;
  ASSERT_TRUE(sweep_actor_shapes(t, ball.actor, {100, 0, 0}, box.actor, {0, 0, 0}));
  EXPECT_NEAR(t, (100.0f - 20.0f - 10.0f) / 100.0f, 1e-4f);
  // Scaled by 2, lengths are measured in the box's model units: the face is at 40.
  TestActor big(2, {0, 0, 0}, std::numbers::pi_v<float> / 2, 2.0f);
  ASSERT_TRUE(sweep_actor_shapes(t, ball.actor, {100, 0, 0}, big.actor, {0, 0, 0}));
  EXPECT_NEAR(t, (100.0f - 40.0f - 10.0f) / 100.0f, 1e-4f);
}

}  // namespace
