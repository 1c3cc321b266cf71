/*
 * Checks yes-or-no overlap answers at three levels: pairs of plain shapes, a turned box against an
 * axis-aligned one, and shapes placed by an actor's frame or by a matrix. The pair tests sit just
 * either side of touching, where the rule differs by pair. The turned box is compared with a
 * separately computed gap over random placements. The actor tests ask in both orders, since the
 * answer must not depend on which actor comes first.
 */
#include "physics/overlap_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine3d/frame.h"
#include "models/actor.h"
#include "physics/obb_sweep.h"
#include "tests/physics/shape_reference.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

BBox box_of(D3DVECTOR min, D3DVECTOR max) {
  BBox b;
  b.min = min;
  b.max = max;
  return b;
}

TEST(OverlapTest, PairTests) {
  EXPECT_TRUE(sphere_overlaps_sphere({{0, 0, 0}, 1}, {{2, 0, 0}, 1}));
  EXPECT_FALSE(sphere_overlaps_sphere({{0, 0, 0}, 1}, {{2.0001f, 0, 0}, 1}));
  // Heights are full and centred: both cylinders reach 5 up and down, so centres 10 apart in z
  // just touch, which counts as overlapping here.
  EXPECT_TRUE(cylinder_overlaps_cylinder({{0, 0, 0}, 1, 10}, {{1.5f, 0, 10}, 1, 10}));
  EXPECT_FALSE(cylinder_overlaps_cylinder({{0, 0, 0}, 1, 10}, {{1.5f, 0, 10.01f}, 1, 10}));
  // Centred 0.9 r beyond an edge in y and z, inside the x range: overlapping.
  const BBox box = box_of({0, 0, 0}, {10, 10, 10});
  EXPECT_TRUE(sphere_overlaps_box({{5, 10.9f, 10.9f}, 1}, box));
  EXPECT_FALSE(sphere_overlaps_box({{11, 10.9f, 10.9f}, 1}, box));
  // A sphere whose pole touches the top of a cylinder: not overlapping.
  EXPECT_FALSE(cylinder_overlaps_sphere({{0, 0, 5}, 2, 10}, {{0, 0, 12}, 2}));
  EXPECT_TRUE(cylinder_overlaps_sphere({{0, 0, 5}, 2, 10}, {{0, 0, 11.9f}, 2}));
  EXPECT_TRUE(cylinder_overlaps_sphere({{0, 0, 5}, 2, 10}, {{3.5f, 0, 5}, 2}));
  EXPECT_TRUE(cylinder_overlaps_box({{12, 5, 5}, 2, 4}, box));
  // Beside a vertical edge the distance is round: 1.5 in both x and y is 2.12, past the radius 2,
  // while 1 in both is 1.41.
  EXPECT_FALSE(cylinder_overlaps_box({{11.5f, 11.5f, 5}, 2, 4}, box));
  EXPECT_TRUE(cylinder_overlaps_box({{11, 11, 5}, 2, 4}, box));
  // The result is the overlap answer, so false means "no overlap".
  EXPECT_FALSE(never_overlaps(BoundingShape{}, BoundingShape{}));
}

TEST(OverlapTest, OrientedBoxAgainstBoxMatchesSeparatingAxes) {
  const BBox box = box_of({0, 0, 0}, {10, 10, 10});
  // Wholly inside.
  D3DMATRIX m;
  matrix_rotation_angles(m, 0.4f, 0.3f, 0.2f);
  matrix_set_position(m, {5, 5, 5});
  EXPECT_TRUE(obb_overlaps_box(obb_from_box(box_of({-1, -1, -1}, {1, 1, 1}), m), box));
  // Holding the box.
  EXPECT_TRUE(obb_overlaps_box(obb_from_box(box_of({-30, -30, -30}, {30, 30, 30}), m), box));
  // Random turns and places against the separating-axis reference, away from touching.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  int both = 0;
  for (int i = 0; i < 3000; ++i) {
    matrix_rotation_angles(m, 3 * u(rng), 1.5f * u(rng), 3 * u(rng));
    matrix_set_position(m, {5 + 20 * u(rng), 5 + 20 * u(rng), 5 + 20 * u(rng)});
    // The low x lies in -7..-1 and the high x in 1..7, drawn separately, so the box is never flat
    // or inverted but is usually off centre.
    const OrientedBox o =
        obb_from_box(box_of({-4 - 3 * u(rng), -2, -6 - 3 * u(rng)}, {4 + 3 * u(rng), 2, 6 + 3 * u(rng)}), m);
    const double g = shape_reference::gap(o, box);
    // The gap is negative for overlapping shapes; this close to 0, rounding could tip either
    // answer.
    if (std::fabs(g) < 1e-3) continue;
    ASSERT_EQ(obb_overlaps_box(o, box), g < 0) << "case " << i;
    both += g < 0;
  }
  // Without enough overlapping cases, a test that missed overlaps could still pass.
  EXPECT_GT(both, 300);
}

// An actor with its own frame. The actor points into this same object, so a copy would still point
// at the original's frame.
struct TestActor {
  Frame frame;
  Actor actor;
  TestActor(int32_t kind, D3DVECTOR at, float heading = 0.0f, float scale = 1.0f) {
    D3DMATRIX m;
    matrix_rotation_z(m, heading);
    // Scales only the 3x3 part; the position is set afterwards and stays unscaled.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= scale;
    matrix_set_position(m, at);
    frame.local = m;
    actor.frame = &frame;
    actor.scale = scale;
    actor.shape_kind = kind;
    // All the shapes are filled in whatever the kind; the kind selects which one counts.
    actor.sphere[3] = 5.0f;
    actor.box = box_of({-5, -20, 0}, {5, 20, 10});
    actor.cylinder[2] = 5.0f;
    actor.cylinder[3] = 5.0f;
    actor.cylinder[4] = 10.0f;
  }
  // Runs before the members are destroyed, so the actor no longer points at a frame it does not
  // own.
  ~TestActor() { actor.frame = nullptr; }
};

TEST(OverlapTest, ActorDispatcher) {
  // Any pair with a shapeless actor never overlaps.
  for (int32_t k : {1, 2, 3}) {
    TestActor a(0, {0, 0, 0});
    TestActor b(k, {0, 0, 0});
    EXPECT_FALSE(actor_shapes_overlap(a.actor, b.actor));
    EXPECT_FALSE(actor_shapes_overlap(b.actor, a.actor));
  }
  // A box turned a quarter: its long side lies along X, reaching to 20; scaled by 2, to 40.
  for (int32_t k : {1, 2, 3}) {
    SCOPED_TRACE(k);
    TestActor box(2, {0, 0, 0}, std::numbers::pi_v<float> / 2);
    // Each shape reaches 5 towards the box: from 24 to 19, inside its 20, and from 26 only to 21.
    TestActor near(k, {24, 0, 0});
    TestActor far(k, {26, 0, 0});
    EXPECT_TRUE(actor_shapes_overlap(box.actor, near.actor));
    EXPECT_TRUE(actor_shapes_overlap(near.actor, box.actor));
    EXPECT_FALSE(actor_shapes_overlap(box.actor, far.actor));
    EXPECT_FALSE(actor_shapes_overlap(far.actor, box.actor));
    TestActor big(2, {0, 0, 0}, std::numbers::pi_v<float> / 2, 2.0f);
    TestActor beyond(k, {44, 0, 0});
    TestActor beyond_far(k, {46, 0, 0});
    EXPECT_TRUE(actor_shapes_overlap(big.actor, beyond.actor));
    EXPECT_FALSE(actor_shapes_overlap(beyond_far.actor, big.actor));
  }
  // Unit-type shapes: placed by the matrices, no scale.
  BoundingShape a;
  a.kind = BoundingShape::CYLINDER;
  a.cylinder = Cylinder{{0, 0, 5}, 5, 10};
  D3DMATRIX ma, mb;
  matrix_translation(ma, {0, 0, 0});
  matrix_translation(mb, {9.5f, 0, 0});
  // The radii add up to 10, so 9.5 apart overlaps and 10.5 does not.
  EXPECT_TRUE(unit_type_shapes_overlap(a, ma, a, mb));
  matrix_translation(mb, {10.5f, 0, 0});
  EXPECT_FALSE(unit_type_shapes_overlap(a, ma, a, mb));
}

}  // namespace
