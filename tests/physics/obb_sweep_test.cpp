#include "physics/obb_sweep.h"

#include <gtest/gtest.h>

#include <numbers>

#include "tests/physics/shape_reference.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

constexpr float kUntouched = -7.0f;
constexpr float kPi = std::numbers::pi_v<float>;

BBox box_of(D3DVECTOR min, D3DVECTOR max) {
  BBox b;
  b.min = min;
  b.max = max;
  return b;
}

D3DMATRIX placed(float heading, float pitch, float roll, D3DVECTOR at) {
  D3DMATRIX m;
  matrix_rotation_angles(m, heading, pitch, roll);
  matrix_set_position(m, at);
  return m;
}

TEST(ObbSweepTest, EqualBoxesFaceToFace) {
  const BBox b = box_of({0, 0, 0}, {10, 10, 10});
  const BBox a_model = box_of({-5, -5, -5}, {5, 5, 5});
  float t = kUntouched;
  // Along X: a gap of 6 closed by a motion of 12.
  ASSERT_TRUE(sweep_obb_box(t, obb_from_box(a_model, placed(0, 0, 0, {-11, 5, 5})), {12, 0, 0}, b));
  EXPECT_FLOAT_EQ(t, 0.5f);
  // Along Y, on the -Y face.
  ASSERT_TRUE(sweep_obb_box(t, obb_from_box(a_model, placed(0, 0, 0, {5, -11, 5})), {0, 24, 0}, b));
  EXPECT_FLOAT_EQ(t, 0.25f);
  // The slab test alone on the -X face.
  const OrientedBox a = obb_from_box(a_model, placed(0, 0, 0, {-11, 5, 5}));
  ASSERT_TRUE(sweep_obb_face(t, a, {12, 0, 0}, {-1, 0, 0, 0}, {10, 10, 10}));
  EXPECT_FLOAT_EQ(t, 0.5f);
  t = kUntouched;
  EXPECT_FALSE(sweep_obb_face(t, a, {12, 0, 0}, {1, 0, 0, -10}, {10, 10, 10}));
  EXPECT_EQ(t, kUntouched);
}

TEST(ObbSweepTest, LyingOnTheTopOfASmallerBox) {
  // A wide box resting on top of a smaller one: neither its centre nor a corner lies inside.
  const BBox b = box_of({0, 0, 0}, {10, 10, 10});
  const OrientedBox a = obb_from_box(box_of({-20, -20, 0}, {20, 20, 4}), placed(0, 0, 0, {5, 5, 10}));
  float t = kUntouched;
  ASSERT_TRUE(sweep_obb_into_box(t, a, {0, 0, -3}, b, true));
  EXPECT_EQ(t, 0.0f);
  t = kUntouched;
  EXPECT_FALSE(sweep_obb_into_box(t, a, {0, 0, 3}, b, true));
  EXPECT_EQ(t, kUntouched);
}

TEST(ObbSweepTest, TurnedBoxesAndContainment) {
  const BBox b = box_of({0, 0, 0}, {10, 10, 10});
  const BBox cube = box_of({-5, -5, -5}, {5, 5, 5});
  float t = kUntouched;
  // Turned 45 degrees about Z, its leading vertical edge crosses the -X face's rectangle.
  const OrientedBox diamond = obb_from_box(cube, placed(kPi / 4, 0, 0, {-20, 5, 5}));
  ASSERT_TRUE(sweep_obb_box(t, diamond, {20, 0, 0}, b));
  EXPECT_NEAR(t, (20.0f - 5.0f * std::numbers::sqrt2_v<float>) / 20.0f, 1e-5f);
  // The same passing above the box: no hit.
  t = kUntouched;
  EXPECT_FALSE(sweep_obb_box(t, obb_from_box(cube, placed(kPi / 4, 0, 0, {-20, 5, 30})), {20, 0, 0}, b));
  // Turned about all three axes, the corner leads: a hit only when it lands inside the face.
  const OrientedBox tilted = obb_from_box(cube, placed(0.5f, 0.6f, 0.7f, {5, 5, 30}));
  ASSERT_TRUE(sweep_obb_box(t, tilted, {0, 0, -30}, b));
  EXPECT_LE(shape_reference::gap(shape_reference::moved(tilted, {0, 0, -30}, t), b), 1e-3);
  const OrientedBox beside = obb_from_box(cube, placed(0.5f, 0.6f, 0.7f, {25, 5, 30}));
  t = kUntouched;
  EXPECT_FALSE(sweep_obb_box(t, beside, {0, 0, -30}, b));
  // One box wholly inside the other, either way: t = 0 whatever the motion.
  for (D3DVECTOR m : {D3DVECTOR{0, 0, 0}, D3DVECTOR{3, -2, 1}}) {
    t = kUntouched;
    EXPECT_TRUE(
        sweep_obb_box(t, obb_from_box(box_of({-1, -1, -1}, {1, 1, 1}), placed(0.3f, 0, 0, {5, 5, 5})), m, b));
    EXPECT_EQ(t, 0.0f);
    t = kUntouched;
    EXPECT_TRUE(sweep_obb_box(
        t, obb_from_box(box_of({-50, -50, -50}, {50, 50, 50}), placed(0.3f, 0, 0, {5, 5, 5})), m, b));
    EXPECT_EQ(t, 0.0f);
  }
}

TEST(ObbSweepTest, AxisAlignedSlabs) {
  const BBox b = box_of({0, 0, 0}, {10, 10, 10});
  float t = kUntouched;
  // No motion: a hit at 0 when the ranges meet on every axis, including one holding the other.
  EXPECT_TRUE(sweep_box_box(t, box_of({2, 2, 2}, {4, 4, 4}), {0, 0, 0}, b));
  EXPECT_EQ(t, 0.0f);
  t = kUntouched;
  EXPECT_TRUE(sweep_box_box(t, box_of({-5, 2, 2}, {15, 4, 4}), {0, 0, 0}, b));
  EXPECT_EQ(t, 0.0f);
  t = kUntouched;
  EXPECT_FALSE(sweep_box_box(t, box_of({12, 2, 2}, {14, 4, 4}), {0, 0, 0}, b));
  EXPECT_EQ(t, kUntouched);
  // Moving only along X into it, wider than it along Y.
  EXPECT_TRUE(sweep_box_box(t, box_of({-10, -5, 2}, {-4, 15, 4}), {8, 0, 0}, b));
  EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(ObbSweepTest, LocalFrameAndDegenerateBoxes) {
  const OrientedBox o = obb_from_box(box_of({0, 0, 0}, {2, 4, 6}), placed(kPi / 2, 0, 0, {10, 0, 0}));
  BBox local;
  D3DMATRIX into;
  ASSERT_TRUE(obb_local_frame(o, local, into));
  EXPECT_NEAR(local.max.x, 2, 1e-5f);
  EXPECT_NEAR(local.max.y, 4, 1e-5f);
  EXPECT_NEAR(local.max.z, 6, 1e-5f);
  D3DVECTOR p{9, 1, 3};  // the model point (1, 1, 3) placed by the turn and shift
  point_transform(p, into);
  EXPECT_NEAR(p.x, 1, 1e-5f);
  EXPECT_NEAR(p.y, 1, 1e-5f);
  EXPECT_NEAR(p.z, 3, 1e-5f);
  // A flat box has no frame; its reverse pass reports nothing, and nothing is not a number.
  const OrientedBox flat = obb_from_box(box_of({0, 0, 0}, {2, 0, 6}), placed(0, 0, 0, {-10, 0, 0}));
  EXPECT_FALSE(obb_local_frame(flat, local, into));
  float t = kUntouched;
  if (sweep_obb_box(t, flat, {30, 0, 0}, box_of({0, -1, 0}, {1, 1, 1}))) {
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
  }
}

}  // namespace
