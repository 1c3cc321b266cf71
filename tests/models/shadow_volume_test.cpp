// Shadow volume geometry: counts for a quad and a cube, welding, the lights that cast nothing, the
// silhouettes longer than a fixed edge set would hold, and volumes too large for 16-bit indices.
#include "models/shadow_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/vertex_records.h"
#include "models/plane.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

constexpr float HALF_PI = 1.5707964f;

// A point light at `at`: its direction is aimed at the plane's first Frame.
struct PointLight {
  explicit PointLight(D3DVECTOR at) {
    light.init(Light::POINT);
    light.frame->local.m[3][0] = at.x;
    light.frame->local.m[3][1] = at.y;
    light.frame->local.m[3][2] = at.z;
    light.frame->invalidate();
  }
  Light light;
};

// A format-1 plane with one Frame at the origin.
Plane* new_plane(int8_t format = 1) {
  auto* p = new Plane(format, 0);
  p->init(0, 0, 1, 1);
  return p;
}

// A triangle whose face normal, as the volume builder computes it, is +z (it faces a light shining
// down).
void add_up_triangle(Plane& p, D3DVECTOR a, float size) {
  const int32_t v = p.add_vertices(3);
  put_position(p, v, a);
  put_position(p, v + 1, {a.x + size, a.y, a.z});
  put_position(p, v + 2, {a.x, a.y + size, a.z});
  p.set_triangle(p.add_triangles(1), 0, uint16_t(v), uint16_t(v + 1), uint16_t(v + 2));
}

// The cube from -1 to 1 with four vertices per face (split by normals), every face wound so that
// the builder's normal points outward.
void add_cube(Plane& p, float s) {
  struct Face {
    D3DVECTOR normal, u, v;
  };
  const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  for (const Face& f : faces) {
    const int32_t v = p.add_vertices(4);
    const D3DVECTOR c = f.normal * s;
    put_position(p, v, c - f.u * s - f.v * s);
    put_position(p, v + 1, c + f.u * s - f.v * s);
    put_position(p, v + 2, c + f.u * s + f.v * s);
    put_position(p, v + 3, c - f.u * s + f.v * s);
    const int32_t t = p.add_triangles(2);
    p.set_triangle(t, 0, uint16_t(v), uint16_t(v + 1), uint16_t(v + 2));
    p.set_triangle(t + 1, 0, uint16_t(v), uint16_t(v + 2), uint16_t(v + 3));
  }
}

// Every index names an output vertex, every triangle has three distinct corners.
void expect_well_formed(const ShadowVolumeResult& r) {
  ASSERT_TRUE(r.drawable());
  for (int32_t i = 0; i < r.triangle_count * 3; ++i) ASSERT_LT(int32_t(r.indices[i]), r.vertex_count) << i;
  for (int32_t t = 0; t < r.triangle_count; ++t) {
    const uint16_t* x = r.indices + t * 3;
    EXPECT_TRUE(x[0] != x[1] && x[1] != x[2] && x[0] != x[2]) << t;
  }
  const auto* v = static_cast<const Vertex36*>(r.vertices);
  for (int32_t i = 0; i < r.vertex_count; ++i) EXPECT_EQ(v[i].diffuse, 0xFF000000u);
}

class ShadowVolume : public ::testing::Test {
 protected:
  void TearDown() override {
    delete plane;
    shadow_volume::free_buffers();
    captured_boxes().clear();
  }
  Plane* plane = nullptr;
  ShadowVolumeResult result;
};

TEST_F(ShadowVolume, QuadUnderADirectionalLight) {
  plane = new_plane();
  add_quad(*plane, -10, -10, 10, 10, 0);
  // One of the two straight-down directions lights the quad's side; the other finds nothing lit.
  int lit_runs = 0;
  for (float pitch : {HALF_PI, -HALF_PI}) {
    Light light;
    light.init(Light::DIRECTIONAL);
    light.pitch = pitch;
    plane->build_shadow_volume(light, 0.0f, result);
    if (!result.drawable()) {
      EXPECT_EQ(result.triangle_count, 0);
      continue;
    }
    ++lit_runs;
    // The diagonal cancels: 2 cap triangles, 4 silhouette edges of 2 side triangles each.
    EXPECT_EQ(result.triangle_count, 10);
    EXPECT_EQ(result.vertex_count, 8);
    expect_well_formed(result);
    // The far copies lie the base length away along the light.
    const auto* v = static_cast<const Vertex36*>(result.vertices);
    int far = 0;
    for (int32_t i = 0; i < result.vertex_count; ++i)
      if (std::fabs(std::fabs(v[i].position.z) - shadow_volume::BASE_LENGTH) < 1e-3f) ++far;
    EXPECT_EQ(far, 4);
  }
  EXPECT_EQ(lit_runs, 1);
}

TEST_F(ShadowVolume, CubeLitFromOneCornerExtrudesItsOutline) {
  plane = new_plane();
  add_cube(*plane, 1.0f);
  PointLight lamp({300, 200, 100});
  plane->build_shadow_volume(lamp.light, 50.0f, result);
  // Three faces (6 triangles) face the lamp; their outline is a hexagon of 6 edges (12 sides).
  EXPECT_EQ(result.triangle_count, 18);
  // 7 corners of the lit faces, 6 far copies of the outline.
  EXPECT_EQ(result.vertex_count, 13);
  expect_well_formed(result);
  // Welding: the 24 split vertices weld to 8 corners.
  const int16_t* weld = plane->shadow_work;
  ASSERT_NE(weld, nullptr);
  std::set<int16_t> corners(weld, weld + 24);
  EXPECT_EQ(corners.size(), 8u);
  for (int i = 0; i < 24; ++i) EXPECT_LE(weld[i], i);
  // The far copies are pushed the extra length plus the base length away from the lamp.
  const auto* v = static_cast<const Vertex36*>(result.vertices);
  for (int32_t i = 0; i < result.vertex_count; ++i) {
    const float d = std::sqrt(v[i].position.x * v[i].position.x + v[i].position.y * v[i].position.y +
                              v[i].position.z * v[i].position.z);
    EXPECT_TRUE(d < 2.0f || d > 340.0f) << d;
  }
}

TEST_F(ShadowVolume, LightsAndMeshesThatCastNothing) {
  struct Case {
    const char* what;
    int8_t format;
    int32_t light_type;
    bool vertices;
  };
  const Case cases[] = {
      {"spot light", 1, Light::SPOT, true},
      {"ambient light", 1, Light::AMBIENT, true},
      {"hardware-skinned format", 7, Light::POINT, true},
      {"unlit format", 4, Light::POINT, true},
      {"no vertices", 1, Light::POINT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plane* p = new_plane(c.format);
    if (c.vertices) {
      const int32_t v = p->add_vertices(3);
      put_position(*p, v, {0, 0, 0});
      put_position(*p, v + 1, {1, 0, 0});
      put_position(*p, v + 2, {0, 1, 0});
      p->set_triangle(p->add_triangles(1), 0, 0, 1, 2);
    }
    Light light;
    light.init(c.light_type);
    if (light.frame) {
      light.frame->local.m[3][2] = 100.0f;
      light.frame->invalidate();
    }
    p->build_shadow_volume(light, 0.0f, result);
    EXPECT_FALSE(result.drawable());
    EXPECT_EQ(result.triangle_count, 0);
    delete p;
  }
}

TEST_F(ShadowVolume, NothingLitGivesNothing) {
  plane = new_plane();
  add_up_triangle(*plane, {0, 0, 0}, 1.0f);
  PointLight below({0, 0, -100});  // behind the triangle
  plane->build_shadow_volume(below.light, 0.0f, result);
  EXPECT_EQ(result.triangle_count, 0);
  EXPECT_FALSE(result.drawable());
  PointLight above({0, 0, 100});
  plane->build_shadow_volume(above.light, 0.0f, result);
  EXPECT_EQ(result.triangle_count, 1 + 3 * 2);
}

TEST_F(ShadowVolume, SilhouetteLongerThanTheReservedEdgeSetIsWhole) {
  // 300 separate lit triangles: 900 silhouette edges, twice the reserved set, and 21 indices per
  // source triangle.
  plane = new_plane();
  const int n = 300;
  for (int i = 0; i < n; ++i) add_up_triangle(*plane, {float(i % 20) * 3.0f, float(i / 20) * 3.0f, 0}, 1.0f);
  ASSERT_GT(3 * n, shadow_volume::RESERVED_EDGES);
  PointLight above({30, 20, 500});
  plane->build_shadow_volume(above.light, 0.0f, result);
  EXPECT_EQ(result.triangle_count, n + 3 * n * 2);
  EXPECT_EQ(result.vertex_count, 3 * n * 2);
  expect_well_formed(result);
  // The same plane built again gives the same answer from the reused arrays.
  const int32_t first = result.triangle_count;
  plane->build_shadow_volume(above.light, 0.0f, result);
  EXPECT_EQ(result.triangle_count, first);
}

TEST_F(ShadowVolume, VolumeBeyondSixteenBitIndicesIsRefusedWithAWarning) {
  plane = new_plane();
  const int n = 12000;  // 36,000 vertices: 72,000 output vertices
  plane->add_vertices(3 * n);
  plane->add_triangles(n);
  for (int i = 0; i < n; ++i) {
    const D3DVECTOR a{float(i % 100) * 3.0f, float(i / 100) * 3.0f, 0};
    put_position(*plane, 3 * i, a);
    put_position(*plane, 3 * i + 1, {a.x + 1, a.y, 0});
    put_position(*plane, 3 * i + 2, {a.x, a.y + 1, 0});
    plane->set_triangle(i, 0, uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2));
  }
  captured_boxes().clear();
  PointLight above({150, 150, 1000});
  plane->build_shadow_volume(above.light, 0.0f, result);
  EXPECT_FALSE(result.drawable());
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("Shadow volume"), std::string::npos);
}

TEST_F(ShadowVolume, InstanceBuildsFromItsSourceInItsFramesSpace) {
  plane = new_plane();
  add_up_triangle(*plane, {0, 0, 0}, 1.0f);
  Plane instance(1, 0);
  instance.copy_instance(*plane, 1);
  ASSERT_EQ(instance.is_instance, 1);
  Frame* f = instance.get_frame(0);
  ASSERT_NE(f, nullptr);
  f->local.m[3][0] = 1000.0f;
  f->invalidate();
  // A lamp above the moved instance lights it; the answer places the volume by the instance's Frame.
  PointLight lamp({1000, 0, 100});
  instance.build_shadow_volume(lamp.light, 0.0f, result);
  EXPECT_EQ(result.triangle_count, 7);
  EXPECT_FLOAT_EQ(result.matrix.m[3][0], 1000.0f);
  // Far copies go straight down in the instance's space.
  const auto* v = static_cast<const Vertex36*>(result.vertices);
  for (int32_t i = 0; i < result.vertex_count; ++i)
    EXPECT_TRUE(v[i].position.z == 0.0f || v[i].position.z < -299.0f);
}

}  // namespace
