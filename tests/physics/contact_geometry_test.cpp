#include "physics/contact_geometry.h"

#include <gtest/gtest.h>

#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// The wedge x >= 0, y >= 0 (both normals point into it).
constexpr D3DXPLANE kRight{1, 0, 0, 0};
constexpr D3DXPLANE kUp{0, 1, 0, 0};
const Cylinder kTurner{{0, 0, 10}, 50, 20};

TEST(ContactGeometryTest, CylinderAndSphereInWedge) {
  // Inside the wedge and within reach; behind a plane by more than the radius; beyond reach.
  EXPECT_TRUE(cylinder_meets_cylinder_in_wedge(kTurner, kRight, kUp, {{30, 30, 10}, 5, 20}));
  EXPECT_TRUE(cylinder_meets_cylinder_in_wedge(kTurner, kRight, kUp, {{-4, 30, 10}, 5, 20}));
  EXPECT_FALSE(cylinder_meets_cylinder_in_wedge(kTurner, kRight, kUp, {{-6, 30, 10}, 5, 20}));
  EXPECT_FALSE(cylinder_meets_cylinder_in_wedge(kTurner, kRight, kUp, {{50, 50, 10}, 5, 20}));
  EXPECT_FALSE(cylinder_meets_cylinder_in_wedge(kTurner, kRight, kUp, {{30, 30, 50.1f}, 5, 20}));
  EXPECT_TRUE(cylinder_meets_sphere_in_wedge(kTurner, kRight, kUp, {{30, 30, 10}, 5}));
  // Above the top by 3 with radius 5: it reaches in by 4 horizontally.
  EXPECT_TRUE(cylinder_meets_sphere_in_wedge(kTurner, kRight, kUp, {{-3.9f, 30, 23}, 5}));
  EXPECT_FALSE(cylinder_meets_sphere_in_wedge(kTurner, kRight, kUp, {{-4.1f, 30, 23}, 5}));
  EXPECT_FALSE(cylinder_meets_sphere_in_wedge(kTurner, kRight, kUp, {{30, 30, 25.1f}, 5}));
}

TEST(ContactGeometryTest, BoxInWedge) {
  // A box across the wedge's edge x = 0: its part inside the wedge is within reach.
  EXPECT_TRUE(cylinder_meets_box_in_wedge(kTurner, kRight, kUp, {-20, 10, 0}, {10, 20, 10}));
  // Wholly behind x = 0.
  EXPECT_FALSE(cylinder_meets_box_in_wedge(kTurner, kRight, kUp, {-20, 10, 0}, {-1, 20, 10}));
  // In the wedge but its nearest corner beyond the cylinder's reach.
  EXPECT_FALSE(cylinder_meets_box_in_wedge(kTurner, kRight, kUp, {36, 36, 0}, {60, 60, 10}));
  EXPECT_TRUE(cylinder_meets_box_in_wedge(kTurner, kRight, kUp, {35, 35, 0}, {60, 60, 10}));
  // A diagonal wedge cutting the box through a corner: the cut adds vertices on the plane's line.
  const float s = 0.70710678f;
  const D3DXPLANE diagonal{s, -s, 0, 0};  // x >= y
  EXPECT_TRUE(cylinder_meets_box_in_wedge(kTurner, diagonal, kUp, {20, 10, 0}, {40, 30, 10}));
  EXPECT_FALSE(cylinder_meets_box_in_wedge(kTurner, diagonal, kUp, {10, 30, 0}, {25, 45, 10}));
}

TEST(ContactGeometryTest, LinesAndQuadratics) {
  float x = 7, y = 7;
  EXPECT_TRUE(line_intersection_2d(x, y, 1, 0, -3, 0, 1, -4));  // x = 3 meets y = 4
  EXPECT_FLOAT_EQ(x, 3);
  EXPECT_FLOAT_EQ(y, 4);
  x = y = 7;
  EXPECT_FALSE(line_intersection_2d(x, y, 1, 1, 0, 2, 2, 5));
  EXPECT_EQ(x, 7);

  float r1 = 9, r2 = 9;
  EXPECT_EQ(solve_quadratic_or_linear(r1, r2, 1, -3, 2), 2);
  EXPECT_FLOAT_EQ(r1, 1);
  EXPECT_FLOAT_EQ(r2, 2);
  EXPECT_EQ(solve_quadratic_or_linear(r1, r2, 1, -4, 4), 1);
  EXPECT_FLOAT_EQ(r1, 2);
  EXPECT_FLOAT_EQ(r2, 2);
  EXPECT_EQ(solve_quadratic_or_linear(r1, r2, 1, 0, 1), 0);
  EXPECT_EQ(solve_quadratic_or_linear(r1, r2, 0, 2, -3), 1);
  EXPECT_FLOAT_EQ(r1, 1.5f);
  EXPECT_FLOAT_EQ(r2, 1.5f);
  // Both leading coefficients 0: no root, the outputs untouched.
  r1 = r2 = 9;
  EXPECT_EQ(solve_quadratic_or_linear(r1, r2, 0, 0, 5), 0);
  EXPECT_EQ(r1, 9);
}

}  // namespace
