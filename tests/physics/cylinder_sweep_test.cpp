#include "physics/cylinder_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/shape_reference.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

constexpr float kUntouched = -7.0f;

BBox bbox_of(D3DVECTOR min, D3DVECTOR max) {
  BBox b;
  b.min = min;
  b.max = max;
  return b;
}

// Coefficients (a, b, c, d, e) of the product of two quadratics (x^2 + p1 x + q1)(x^2 + p2 x + q2).
struct Poly {
  double a, b, c, d, e;
};
Poly times(double p1, double q1, double p2, double q2) {
  return {1.0, p1 + p2, q1 + q2 + p1 * p2, p1 * q2 + p2 * q1, q1 * q2};
}

TEST(FirstRootInRangeTest, KnownPolynomials) {
  struct Case {
    const char* name;
    Poly p;
    double lo, hi;
    double root;  // lo - 1 for none
    double tol;
  };
  const Case cases[] = {
      {"x - 0.5", {0, 0, 0, 1, -0.5}, 0, 1, 0.5, 1e-12},
      {"a constant", {0, 0, 0, 0, 3}, 0, 1, -1, 0},
      {"linear root outside the range", {0, 0, 0, 1, -3}, 0, 1, 3, 1e-12},
      {"(x - 0.3)(x - 0.7)(x^2 + 1)", times(-1.0, 0.21, 0, 1), 0, 1, 0.3, 1e-9},
      {"(x - 0.4)^2 (x^2 + 1), touching only", times(-0.8, 0.16, 0, 1), 0, 1, 0.4, 1e-6},
      {"roots 0.01 and 0.02 within one sample step", times(-0.03, 0.0002, 0, 1), 0, 1, 0.01, 1e-9},
      {"three roots in one step: 0.051, 0.052, 0.053 (and 5)",
       {1, -5.156, 0.788111, -0.040695556, 0.00070278},
       0,
       1,
       0.051,
       1e-7},
      {"(x - 0.9)(x + 2)(x^2 + 0.1), negative lead", {-1, -1.1, 1.7, -0.11, 0.18}, 0, 1, 0.9, 1e-9},
      {"no root in range: (x - 2)(x - 3)(x^2 + 1)", times(-5, 6, 0, 1), 0, 1, -1, 0},
      {"quadratic with negative lead: -(x - 0.2)(x - 0.6)", {0, 0, -1, 0.8, -0.12}, 0, 1, 0.2, 1e-12},
      {"a range too short", times(-1.0, 0.21, 0, 1), 0.3, 0.3 + 5e-7, -0.7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = first_root_in_range(c.p.a, c.p.b, c.p.c, c.p.d, c.p.e, c.lo, c.hi);
    if (c.tol == 0.0) {
      EXPECT_EQ(r, c.root);
    } else {
      EXPECT_NEAR(r, c.root, c.tol);
    }
  }
}

TEST(FirstRootInRangeTest, PolishRootRefinesNearARoot) {
  const Poly p = times(-1.0, 0.21, 0, 1);
  EXPECT_NEAR(polish_root(p.a, p.b, p.c, p.d, p.e, 0.28), 0.3, 1e-9);
  // A flat start cannot be improved on.
  EXPECT_EQ(polish_root(0, 0, 1, 0, 1, 0.0), 0.0);
}

TEST(SweepSphereRingTest, RimContacts) {
  float t = kUntouched;
  // No motion: t = 0 and a hit.
  EXPECT_TRUE(sweep_sphere_ring(t, {100, 0, 50}, {0, 0, 0}, {0, 0, 0}, 10, 1));
  EXPECT_EQ(t, 0.0f);
  // Falling onto the rim: centre 12 from the axis, radius 5, ring radius 10: touches when the
  // height is sqrt(25 - 4).
  t = kUntouched;
  ASSERT_TRUE(sweep_sphere_ring(t, {12, 0, 20}, {0, 0, -20}, {0, 0, 0}, 10, 5));
  EXPECT_NEAR(t, (20.0 - std::sqrt(21.0)) / 20.0, 1e-5);
  // Passing beside it.
  t = kUntouched;
  EXPECT_FALSE(sweep_sphere_ring(t, {16, 0, 20}, {0, 0, -40}, {0, 0, 0}, 10, 5));
  EXPECT_EQ(t, kUntouched);
}

TEST(SweepSphereCylinderTest, EdgeList) {
  const Cylinder cyl{{0, 0, 50}, 20, 100};  // top at 100
  struct Case {
    const char* name;
    Sphere s;
    D3DVECTOR m;
    bool hit;
    double t;
  };
  const Case cases[] = {
      {"onto the middle of the top", {{0, 0, 130}, 10}, {0, 0, -40}, true, 0.5},
      // Centre 25 from the axis: outside the top disc, within R + r; the rim later than the plane.
      {"past the edge of the top: the rim",
       {{25, 0, 130}, 10},
       {0, 0, -40},
       true,
       (30.0 - std::sqrt(75.0)) / 40.0},
      {"beside, farther than R + r", {{31, 0, 130}, 10}, {0, 0, -200}, false, 0},
      // Side circles touching, centre above the top: the rim decides.
      {"side circles touch above the top", {{30, 0, 104}, 10}, {-10, 0, -4}, true, -1},
      {"against the side", {{-100, 0, 50}, 10}, {100, 0, 0}, true, 0.7},
      {"no motion, apart", {{-100, 0, 50}, 10}, {0, 0, 0}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float t = kUntouched;
    ASSERT_EQ(sweep_sphere_cylinder(t, c.s, c.m, cyl), c.hit);
    if (!c.hit) continue;
    const double expected = c.t >= 0 ? c.t : *shape_reference::first_touch(c.s, c.m, cyl, 100000);
    EXPECT_NEAR(t, expected, 2e-5);
    // The rim contact comes after the sphere's bottom reaches the cap's plane.
    if (c.name[0] == 'p') {
      EXPECT_GT(t, 0.5f);
    }
  }
}

TEST(SweepCylinderBoxTest, FastCylinderDoesNotPassThroughABox) {
  // The cylinder starts far beyond the box's pre-filter circle and crosses the box within one step:
  // its own circle is the one that moves.
  const BBox box = bbox_of({-10, -10, 0}, {10, 10, 20});
  const Cylinder c{{-500, 0, 10}, 5, 20};
  float t = kUntouched;
  ASSERT_TRUE(sweep_cylinder_box(t, c, {1000, 0, 0}, box));
  EXPECT_NEAR(t, (500.0f - 10.0f - 5.0f) / 1000.0f, 1e-5f);
  // Moving away from it is no contact.
  t = kUntouched;
  EXPECT_FALSE(sweep_cylinder_box(t, c, {-1000, 0, 0}, box));
  // Through the dispatcher's other entry, the box moving onto the cylinder.
  ASSERT_TRUE(sweep_box_cylinder(t, box, {-1000, 0, 0}, c));
  EXPECT_NEAR(t, 0.485f, 1e-5f);
}

TEST(SweepCylinderBoxTest, EdgeList) {
  const BBox box = bbox_of({0, 0, 0}, {100, 100, 50});
  struct Case {
    const char* name;
    Cylinder c;
    D3DVECTOR m;
    bool hit;
    float t;
  };
  const Case cases[] = {
      // Centre outside the box by 5 in x and y, R = 10: the grown square catches it on the top.
      {"falling beside a corner: the grown square", {{105, 105, 80}, 10, 20}, {0, 0, -40}, true, 0.5f},
      {"rising under the middle, meeting at the end", {{50, 50, -30}, 10, 20}, {0, 0, 10}, false, 0},
      {"falling over the middle, meeting at the end", {{50, 50, 80}, 10, 20}, {0, 0, -20}, true, 1.0f},
      {"standing partly inside a side", {{105, 50, 25}, 10, 20}, {0, 1, 0}, true, 0.0f},
      {"standing partly inside a side, above it", {{105, 50, 75}, 10, 20}, {0, 1, 0}, false, 0},
      {"against +X", {{200, 50, 25}, 10, 20}, {-180, 0, 0}, true, 0.5f},
      {"against a vertical edge", {{150, 150, 25}, 10, 20}, {-100, -100, 0}, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float t = kUntouched;
    ASSERT_EQ(sweep_cylinder_box(t, c.c, c.m, box), c.hit);
    if (!c.hit) continue;
    const double expected = c.t >= 0 ? c.t : *shape_reference::first_touch(c.c, c.m, box, 100000);
    EXPECT_NEAR(t, expected, 2e-5);
  }
}

TEST(SweepCylinderCylinderTest, EdgeList) {
  const Cylinder b{{0, 0, 50}, 10, 100};  // 0..100
  float t = kUntouched;
  // Stacked exactly, moving sideways into each other's circle: no hit.
  EXPECT_FALSE(sweep_cylinder_cylinder(t, Cylinder{{30, 0, 110}, 10, 20}, {-40, 0, 0}, b));
  // Falling onto it with a horizontal offset of exactly Ra + Rb at the contact: no hit.
  EXPECT_FALSE(sweep_cylinder_cylinder(t, Cylinder{{20, 0, 130}, 10, 20}, {0, 0, -40}, b));
  EXPECT_EQ(t, kUntouched);
  ASSERT_TRUE(sweep_cylinder_cylinder(t, Cylinder{{19, 0, 130}, 10, 20}, {0, 0, -40}, b));
  EXPECT_FLOAT_EQ(t, 0.5f);
  // Side by side.
  ASSERT_TRUE(sweep_cylinder_cylinder(t, Cylinder{{-50, 0, 50}, 10, 20}, {60, 0, 0}, b));
  EXPECT_FLOAT_EQ(t, 0.5f);
}

}  // namespace
