/*
 * Fills a plane with an axis-aligned box centred on the origin, in one of two layouts chosen by
 * cube_map. That choice is made in init, so init comes before build, which appends its vertices
 * and triangles to the plane. The shared-corner layout gives one material to all twelve triangles;
 * the separate-face layout repeats corners so that faces can have their own texture coordinates
 * and materials.
 */
#include "models/box_plane.h"

#include "models/plane_alloc.h"

namespace {

// Format 3: position, diffuse colour, a three-component texture coordinate.
struct BoxVertex {
  D3DVECTOR position;
  uint32_t diffuse;
  D3DVECTOR tex;
};
static_assert(sizeof(BoxVertex) == 28);

constexpr uint32_t WHITE = 0xFFFFFFFF;

}  // namespace

BoxPlane::BoxPlane() : Plane(1, 0) {}

BoxPlane::~BoxPlane() {
  free();
}

void BoxPlane::init(int32_t cube) {
  Plane::init(0, 0, 0, 1);
  cube_map = cube;
  if (uint8_t(cube_map)) convert_vertex_format(3);
}

void BoxPlane::build(float half, int32_t first_material, uint32_t face_mask) {
  half_size = half;
  convert_vertex_format(3);
  const float d = half;
  auto vertex = [&](int32_t i, D3DVECTOR p, D3DVECTOR t) {
    // The array is fetched anew for each vertex, so no pointer is kept across add_vertices calls.
    reinterpret_cast<BoxVertex*>(current_array())[i] = BoxVertex{p, WHITE, t};
  };
  if (uint8_t(cube_map)) {
    static const float corners[8][3] = {{-1, 1, 1}, {1, 1, 1},   {-1, -1, 1}, {1, -1, 1},
                                        {1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
    const int32_t first = add_vertices(8);
    for (int32_t i = 0; i < 8; ++i) {
      const D3DVECTOR p{corners[i][0] * d, corners[i][1] * d, corners[i][2] * d};
      // The direction is the position with its axes reordered: with d = 10, corner 0 at (-10, 10,
      // 10) gets (-10, 10, -10).
      vertex(first + i, p, D3DVECTOR{-p.y, p.z, p.x});
    }
    static const uint16_t faces[12][3] = {{1, 4, 3}, {3, 4, 6}, {0, 5, 1}, {1, 5, 4}, {2, 7, 0}, {0, 7, 5},
                                          {3, 6, 2}, {2, 6, 7}, {0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7}};
    const int32_t t = add_triangles(12);
    for (int32_t i = 0; i < 12; ++i)
      set_triangle(t + i, uint16_t(first_material), uint16_t(first + faces[i][0]),
                   uint16_t(first + faces[i][1]), uint16_t(first + faces[i][2]));
    return;
  }
  static const float faces[6][4][3] = {
      {{1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1}},  // y = -d
      {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}},      // x = d
      {{-1, 1, 1}, {-1, 1, -1}, {1, 1, 1}, {1, 1, -1}},      // y = d
      {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}},  // x = -d
      {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},      // z = d
      {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},  // z = -d
  };
  static const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  int32_t built = 0;
  for (int32_t k = 0; k < 6; ++k) {
    if (!(face_mask & (1u << k))) continue;
    const int32_t o = add_vertices(4);
    for (int32_t c = 0; c < 4; ++c)
      vertex(o + c, D3DVECTOR{faces[k][c][0] * d, faces[k][c][1] * d, faces[k][c][2] * d},
             D3DVECTOR{uv[c][0], uv[c][1], 1.0f});
    const int32_t t = add_triangles(2);
    // Materials count the faces built, not the face numbers: mask 0x25 with first material 7
    // builds faces 0, 2 and 5 with materials 7, 8 and 9.
    const uint16_t material = uint16_t(first_material + built);
    // The two triangles share the diagonal between corners 1 and 2 and run through their corners
    // in the same turning direction.
    set_triangle(t, material, uint16_t(o), uint16_t(o + 1), uint16_t(o + 2));
    set_triangle(t + 1, material, uint16_t(o + 2), uint16_t(o + 1), uint16_t(o + 3));
    ++built;
  }
}
