// The sky box: the cube-mapped layout of eight shared corners and the layout of separate faces.
#include "models/box_plane.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// Checks the geometry BoxPlane builds by reading its vertex, index and material arrays directly.
// The argument of init picks the layout: 1 gives eight corners shared by twelve triangles, 0 gives
// four vertices of its own to a face chosen by the mask. init comes first, then add_materials
// where materials are wanted, then build. BoxVertex mirrors the 28 bytes of a stored vertex (12 +
// 4 + 12), and vertex() copies one out by its index.
struct BoxVertex {
  D3DVECTOR position;
  uint32_t diffuse;
  D3DVECTOR tex;
};

// Copying the bytes avoids a cast that would depend on the buffer's alignment. The 28 serves as
// stride and as size, so BoxVertex has to change together with the vertex format.
BoxVertex vertex(const Plane& p, int32_t i) {
  BoxVertex v;
  std::memcpy(&v, p.get_vertices(nullptr) + i * 28, 28);
  return v;
}

TEST(BoxPlane, CubeMappedCornersLookIntoTheCube) {
  BoxPlane box;
  box.init(1);
  box.add_materials(1);
  box.build(500.0f, 0, 0);  // the mask does not matter
  EXPECT_EQ(box.vertex_format, 3);
  EXPECT_EQ(box.half_size, 500.0f);
  ASSERT_EQ(box.vertex_count, 8);
  ASSERT_EQ(box.triangle_count, 12);
  const float d = 500.0f;
  const D3DVECTOR corners[8] = {{-d, d, d}, {d, d, d},   {-d, -d, d}, {d, -d, d},
                                {d, d, -d}, {-d, d, -d}, {d, -d, -d}, {-d, -d, -d}};
  for (int i = 0; i < 8; ++i) {
    const BoxVertex v = vertex(box, i);
    EXPECT_EQ(v.position, corners[i]) << i;
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    // Texture coordinate (-y, z, x).
    EXPECT_EQ(v.tex, (D3DVECTOR{-corners[i].y, corners[i].z, corners[i].x})) << i;
  }
  const uint16_t first[12] = {1, 3, 0, 1, 2, 0, 3, 2, 0, 2, 4, 6};
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(box.triangles[t * 3], first[t]) << t;
    EXPECT_EQ(box.triangle_materials[t], 0);
  }
  // Every triangle faces the centre: its normal points inward.
  for (int t = 0; t < 12; ++t) {
    const D3DVECTOR a = vertex(box, box.triangles[t * 3]).position,
                    b = vertex(box, box.triangles[t * 3 + 1]).position,
                    c = vertex(box, box.triangles[t * 3 + 2]).position;
    const D3DVECTOR e1 = b - a, e2 = c - a;
    // Cross product of the two edges. Triangle 0 is (1, 4, 3): its edges (0, 0, -1000) and (0,
    // -1000, 0) give x = -1000000, while its centroid has x = 500, so the dot product is negative.
    const D3DVECTOR n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const D3DVECTOR centre = (a + b + c) * (1.0f / 3.0f);
    EXPECT_LT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "triangle " << t;
  }
}

TEST(BoxPlane, FacesUseConsecutiveMaterials) {
  struct Case {
    uint32_t mask;
    int32_t faces;
    uint16_t materials[6];
  };
  // Materials are counted over the faces built, not over the mask's bits: with 0x21 the face of
  // bit 5 takes material 4, not 8. Mask 0 builds nothing.
  const Case cases[] = {{63, 6, {3, 4, 5, 6, 7, 8}}, {0x21, 2, {3, 4}}, {0, 0, {}}, {0x04, 1, {3}}};
  for (const Case& c : cases) {
    BoxPlane box;
    box.init(0);
    box.add_materials(9);
    box.build(10.0f, 3, c.mask);
    EXPECT_EQ(box.vertex_count, 4 * c.faces);
    ASSERT_EQ(box.triangle_count, 2 * c.faces);
    for (int f = 0; f < c.faces; ++f) {
      EXPECT_EQ(box.triangle_materials[2 * f], c.materials[f]);
      EXPECT_EQ(box.triangle_materials[2 * f + 1], c.materials[f]);
      const uint16_t o = uint16_t(4 * f);
      EXPECT_EQ(box.triangles[6 * f], o);
      EXPECT_EQ(box.triangles[6 * f + 3], o + 2);
      EXPECT_EQ(box.triangles[6 * f + 4], o + 1);
      EXPECT_EQ(box.triangles[6 * f + 5], o + 3);
      const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(vertex(box, o + k).tex, (D3DVECTOR{uv[k][0], uv[k][1], 1.0f}));
    }
  }
  // Mask 0x21: faces 0 (y = -d) and 5 (z = -d).
  BoxPlane box;
  box.init(0);
  box.build(10.0f, 0, 0x21);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(vertex(box, k).position.y, -10.0f);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(vertex(box, k).position.z, -10.0f);
}

// The second build must shift its indices by the eight vertices already there, or its triangles
// would use the first box's corners.
TEST(BoxPlane, BuildingTwiceAppends) {
  BoxPlane box;
  box.init(1);
  box.build(1.0f, 0, 0);
  box.build(2.0f, 0, 0);
  EXPECT_EQ(box.vertex_count, 16);
  EXPECT_EQ(box.triangle_count, 24);
  EXPECT_EQ(box.triangles[36], 9);  // the second copy's first triangle (1, 4, 3) + 8
  EXPECT_EQ(vertex(box, 9).position.x, 2.0f);
}

}  // namespace
