/*
 * Casts segments, each a start point `s` plus a displacement `d`, against a box, spheres, planes,
 * cylinders and a shape that picks one of these by its kind. A cast returns whether it hits and
 * writes `t`, the fraction of `d` at first contact: 0 when it starts inside or touching, 1 when
 * only its end touches. Each test feeds the casts through `check`, which compares both results and
 * requires a miss to leave `t` as it was. For that, `t` must hold `kUnwritten` before every cast.
 */
#include "physics/segment_casts.h"

#include <gtest/gtest.h>

#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// Lies outside the 0..1 range of a hit, so a `t` written by mistake on a miss shows up.
constexpr float kUnwritten = -7.0f;

struct Expect {
  bool hit;
  float t;
};

// `t` is taken by reference: it is read after the cast that sets it, in whichever order the
// arguments are evaluated.
void check(const char* name, bool hit, const float& t, Expect e) {
  SCOPED_TRACE(name);
  // A fatal failure returns from `check` only, so the caller's remaining cases still run.
  ASSERT_EQ(hit, e.hit);
  if (e.hit) {
    EXPECT_NEAR(t, e.t, 1e-6f);
  } else {
    // Exact comparison is right here: the value must be untouched, not merely close.
    EXPECT_EQ(t, kUnwritten);
  }
}

TEST(SegmentCastTest, Box) {
  const D3DVECTOR lo{0, 0, 0};
  const D3DVECTOR hi{10, 10, 10};
  // For "crossing", x runs from -10 to 30 and meets the face x = 0 after 10 of 40, so t = 0.25.
  // "short" ends at x = -1.
  struct Case {
    const char* name;
    D3DVECTOR s, d;
    Expect e;
  } cases[] = {
      {"starting inside", {5, 5, 5}, {100, 0, 0}, {true, 0.0f}},
      {"touching a face with its end", {-10, 5, 5}, {10, 0, 0}, {true, 1.0f}},
      {"lying in a face plane", {0, -5, 5}, {0, 20, 0}, {true, 0.25f}},
      {"crossing", {-10, 5, 5}, {40, 0, 0}, {true, 0.25f}},
      {"short", {-10, 5, 5}, {9, 0, 0}, {false, 0}},
      {"beside, not moving on that axis", {-10, 11, 5}, {40, 0, 0}, {false, 0}},
      {"zero length outside", {-1, 5, 5}, {0, 0, 0}, {false, 0}},
  };
  for (const Case& c : cases) {
    float t = kUnwritten;
    check(c.name, intersect_segment_box(t, c.s, c.d, lo, hi), t, c.e);
  }
}

TEST(SegmentCastTest, SphereAndPlane) {
  // The surface spans x = 8 to 12, so "head on" touches after 8 of 16. With radius 0 even a
  // segment through the centre misses.
  const Sphere ball{{10, 0, 0}, 2};
  struct Case {
    const char* name;
    D3DVECTOR s, d;
    Sphere sphere;
    Expect e;
  } cases[] = {
      {"starting inside", {9, 0, 0}, {-5, 0, 0}, ball, {true, 0.0f}},
      {"head on", {0, 0, 0}, {16, 0, 0}, ball, {true, 0.5f}},
      {"moving away", {0, 0, 0}, {-16, 0, 0}, ball, {false, 0}},
      {"radius 0", {0, 0, 0}, {20, 0, 0}, Sphere{{10, 0, 0}, 0}, {false, 0}},
      // Zero length outside: the nearest point of the segment is its start.
      {"zero length outside", {0, 0, 0}, {0, 0, 0}, ball, {false, 0}},
      {"zero length on the surface", {8, 0, 0}, {0, 0, 0}, ball, {true, 0.0f}},
  };
  for (const Case& c : cases) {
    float t = kUnwritten;
    check(c.name, intersect_segment_sphere(t, c.s, c.d, c.sphere), t, c.e);
  }
  // The plane z = 5, facing +z. Only a start on it or in front hits: from z = 9 moving -8, contact
  // comes after 4 of 8, while a start at z = 4 misses although it passes through.
  const D3DXPLANE floor{0, 0, 1, -5};
  float t = kUnwritten;
  check("on the plane", intersect_segment_plane(t, {1, 2, 5}, {0, 0, -3}, floor), t, {true, 0.0f});
  t = kUnwritten;
  check("behind it, moving through", intersect_segment_plane(t, {0, 0, 4}, {0, 0, 10}, floor), t, {false, 0});
  t = kUnwritten;
  check("crossing", intersect_segment_plane(t, {0, 0, 9}, {0, 0, -8}, floor), t, {true, 0.5f});
  t = kUnwritten;
  check("parallel", intersect_segment_plane(t, {0, 0, 9}, {8, 0, 0}, floor), t, {false, 0});
}

TEST(SegmentCastTest, Cylinder) {
  const Cylinder cyl{{0, 0, 50}, 10, 100};  // 0..100
  // The centre is at mid-height. "against the side" reaches x = -10 after 20 of 40; a zero height
  // or radius never hits.
  struct Case {
    const char* name;
    D3DVECTOR s, d;
    Cylinder c;
    Expect e;
  } cases[] = {
      {"starting inside", {1, 1, 50}, {100, 0, 0}, cyl, {true, 0.0f}},
      {"vertical outside the radius", {20, 0, 200}, {0, 0, -400}, cyl, {false, 0}},
      {"down onto the top cap", {5, 0, 200}, {0, 0, -200}, cyl, {true, 0.5f}},
      {"up into the bottom cap", {5, 0, -100}, {0, 0, 200}, cyl, {true, 0.5f}},
      {"against the side", {-30, 0, 50}, {40, 0, 0}, cyl, {true, 0.5f}},
      {"over the top", {-30, 0, 150}, {60, 0, 0}, cyl, {false, 0}},
      {"height 0", {-30, 0, 0}, {60, 0, 0}, Cylinder{{0, 0, 0}, 10, 0}, {false, 0}},
      {"radius 0", {-30, 0, 50}, {60, 0, 0}, Cylinder{{0, 0, 50}, 0, 100}, {false, 0}},
  };
  for (const Case& c : cases) {
    float t = kUnwritten;
    check(c.name, intersect_segment_cylinder(t, c.s, c.d, c.c), t, c.e);
  }
}

TEST(SegmentCastTest, ShapeByItsKind) {
  // Each kind answers through its own shape only: the others lie off the segment.
  BoundingShape shape;
  // The three shapes stand apart along x, and each hitting case starts 20 before its shape's near
  // side, so the shared motion of 40 gives t = 0.5.
  shape.sphere = {{0, 0, 50}, 10};
  shape.box.min = {100, -10, 0};
  shape.box.max = {120, 10, 100};
  shape.cylinder = {{200, 0, 50}, 10, 100};
  struct Case {
    const char* name;
    int32_t kind;
    D3DVECTOR s;
    Expect e;
  } cases[] = {
      {"sphere", BoundingShape::SPHERE, {-30, 0, 50}, {true, 0.5f}},
      {"box", BoundingShape::BOX, {80, 0, 50}, {true, 0.5f}},
      {"cylinder", BoundingShape::CYLINDER, {170, 0, 50}, {true, 0.5f}},
      {"box kind off its box", BoundingShape::BOX, {-30, 0, 50}, {false, 0}},
      {"none", BoundingShape::NONE, {-30, 0, 50}, {false, 0}},
  };
  for (const Case& c : cases) {
    // Only the kind changes between cases. "box kind off its box" repeats the sphere's segment,
    // which must now miss.
    shape.kind = c.kind;
    float t = kUnwritten;
    check(c.name, intersect_segment_shape(t, c.s, {40, 0, 0}, shape), t, c.e);
  }
}

}  // namespace
