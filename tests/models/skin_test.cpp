// The skin: record capacity, children and the shadow skin, bounds, and deformation against
// positions worked out by hand.
#include "models/skin.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/vertex_records.h"
#include "models/plane.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

D3DMATRIX translation(float x, float y, float z) {
  D3DMATRIX m;
  matrix_identity(m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

TEST(Skin, CapacityGrowsThirtyTwoBeyondTheNeed) {
  Skin s;
  EXPECT_EQ(s.init(10), 0);
  EXPECT_EQ(s.capacity, 42);
  const SkinVertex* before = s.vertices;
  EXPECT_EQ(s.init(5), 10);
  EXPECT_EQ(s.vertices, before);
  EXPECT_EQ(s.count, 15);
  EXPECT_EQ(s.vertices[14].influence_count, 0);
  // Out-of-range vertices change nothing.
  const D3DVECTOR p{1, 2, 3};
  EXPECT_EQ(s.add_bone(15, 0, p, p, 1.0f), 0);
  EXPECT_EQ(s.add_bone(-1, 0, p, p, 1.0f), 0);
  EXPECT_EQ(s.add_bone(3, 2, p, p, 1.0f), 1);
  EXPECT_EQ(s.bone_count(), 3);
  EXPECT_EQ(s.max_influences(), 1);
  s.free();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.capacity, 0);
  EXPECT_EQ(s.vertices, nullptr);
}

TEST(Skin, ChildrenAndShadowSkinBelongToTheMainSkin) {
  auto* main = new Skin();
  Skin* first = main->child(2, nullptr);
  Skin* second = main->child(2, nullptr);  // the first child 2 is deleted before
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(main->get_child(2), second);
  EXPECT_EQ(second->parent, main);
  (void)first;
  main->child(1, nullptr)->init(4);
  main->child(3, nullptr);
  EXPECT_EQ(main->get_child(4), nullptr);
  EXPECT_EQ(main->get_child(5), nullptr);
  auto* shadow = new Skin();
  shadow->init(3);
  main->set_shadow_skin(shadow);
  EXPECT_EQ(shadow->shadow_owner, main);
  EXPECT_EQ(main->get_shadow_skin(), shadow);
  main->delete_child(3);
  EXPECT_EQ(main->get_child(3), nullptr);
  // Children 1 and 2 and the shadow skin go with the main skin (the leak check watches).
  delete main;
}

TEST(Skin, BoundsFromTheLongestOffsetAndTheBonesInUse) {
  Skin s;
  s.init(8);
  for (int b = 0; b < 8; ++b) {
    const D3DVECTOR p{b == 5 ? 2.0f : 1.0f, 0, 0};
    s.add_bone(b, b, p, p, 1.0f);
  }
  s.compute_bounds();
  EXPECT_FLOAT_EQ(s.radius, 6.0f);
  EXPECT_EQ(s.centre.x, 0.0f);
  // Influences of no weight do not count; bone 0 alone gives radius 0.
  Skin t;
  t.init(2);
  const D3DVECTOR far{9, 0, 0}, near{3, 0, 0};
  t.add_bone(0, 4, far, far, 0.0f);
  t.add_bone(1, 0, near, near, 1.0f);
  t.compute_bounds();
  EXPECT_EQ(t.radius, 0.0f);
}

// One vertex on two bones: bone 0 moved by (10, 0, 0); bone 1 turned 90 degrees about Z and
// lifted by 5. Weights 1 and 3 become 0.25 and 0.75.
TEST(Skin, TwoBoneDeformationMatchesHandComputedPositions) {
  Plane plane(1, 0);
  plane.init(2, 0, 0, 2);
  Skin s;
  s.init(2);
  const D3DVECTOR a{1, 0, 0}, b{0, 1, 0}, up{0, 0, 1}, side{1, 0, 0};
  s.add_bone(0, 0, a, up, 1.0f);
  s.add_bone(0, 1, b, side, 3.0f);
  s.normalize(0);
  s.add_bone(1, 1, b, side, 1.0f);
  s.normalize(1);
  plane.frames[0].local = translation(10, 0, 0);
  plane.frames[0].invalidate();
  D3DMATRIX turn;
  matrix_identity(turn);
  turn.m[0][0] = 0;
  turn.m[0][1] = 1;
  turn.m[1][0] = -1;
  turn.m[1][1] = 0;
  turn.m[3][2] = 5;
  plane.frames[1].local = turn;
  plane.frames[1].invalidate();
  plane.changed = 0;
  s.deform(plane);
  const auto* v = reinterpret_cast<const Vertex36*>(plane.get_vertices(nullptr));
  // 0.25 x (11, 0, 0) + 0.75 x ((-1, 0, 0) + (0, 0, 5)).
  EXPECT_NEAR(v[0].position.x, 2.0f, 1e-5f);
  EXPECT_NEAR(v[0].position.y, 0.0f, 1e-5f);
  EXPECT_NEAR(v[0].position.z, 3.75f, 1e-5f);
  EXPECT_NEAR(v[1].position.x, -1.0f, 1e-5f);
  EXPECT_NEAR(v[1].position.z, 5.0f, 1e-5f);
  // Normals turn with their bones: (0, 0, 1) stays, (1, 0, 0) becomes (0, 1, 0).
  EXPECT_NEAR(v[1].normal.y, 1.0f, 1e-5f);
  EXPECT_EQ(plane.in_world_space, 1);
  EXPECT_EQ(plane.changed, 0);
  EXPECT_TRUE(plane.change_flags & Plane::CHANGE_VERTICES);
}

TEST(Skin, HardwareSkinnedPlanesOnlyUpdateTheirFrames) {
  Plane plane(7, 0);
  plane.init(3, 0, 0, 2);
  int32_t stride = 0;
  uint8_t* v = plane.get_vertices(&stride);
  std::memset(v, 0x11, size_t(stride) * 3);
  Skin s;
  s.init(3);
  const D3DVECTOR p{1, 1, 1};
  for (int i = 0; i < 3; ++i) s.add_bone(i, 1, p, p, 1.0f);
  plane.frames[1].local = translation(0, 0, 7);
  plane.frames[1].invalidate();
  s.deform(plane);
  EXPECT_EQ(v[0], 0x11);
  EXPECT_EQ(v[stride * 3 - 1], 0x11);
  EXPECT_EQ(plane.in_world_space, 0);
  EXPECT_EQ(plane.frames[1].dirty, 0);
  EXPECT_EQ(plane.frames[1].world.m[3][2], 7.0f);
}

TEST(Skin, DeformationStaysInsideThePlaneAndItsFrames) {
  // More skin records than vertices: only the plane's vertices are written.
  Plane small(1, 0);
  small.init(2, 0, 0, 1);
  Skin s;
  s.init(40);
  const D3DVECTOR p{1, 2, 3};
  for (int i = 0; i < 40; ++i) s.add_bone(i, 0, p, p, 1.0f);
  s.deform(small);
  EXPECT_FLOAT_EQ(get_position(small, 1).z, 3.0f);
  // A bone without a Frame: nothing is deformed.
  Plane one(1, 0);
  one.init(2, 0, 0, 1);
  put_position(one, 0, D3DVECTOR{9, 9, 9});
  Skin t;
  t.init(2);
  t.add_bone(0, 3, p, p, 1.0f);
  t.deform(one);
  EXPECT_FLOAT_EQ(get_position(one, 0).x, 9.0f);
  EXPECT_EQ(one.in_world_space, 0);
}

}  // namespace
