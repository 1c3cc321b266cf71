// Stencil shadow volumes of a mesh for one light: the triangles facing the light form the cap, and
// every silhouette edge of that lit part is extruded away from the light into a quad. Vertices that
// share a position are welded first so that meshes split by normals or texture coordinates close.
// The edge set and the output arrays are shared by all builds and only grow; a result must be
// drawn before the next build.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Light;
class Plane;

// What a build answers: format-1 vertices (36 bytes, opaque black), a triangle index list and the
// matrix that places the volume in the world. Nothing built: null arrays or zero triangles.
struct ShadowVolumeResult {
  const void* vertices = nullptr;
  int32_t vertex_count = 0;
  const uint16_t* indices = nullptr;
  int32_t triangle_count = 0;
  int32_t flag = 0;  // always 0
  D3DMATRIX matrix{};

  bool drawable() const { return vertices && vertex_count && indices && triangle_count; }
};

namespace shadow_volume {

// The extrusion beyond the given extra length.
inline constexpr float BASE_LENGTH = 300.0f;
// Edges the shared set holds before it first grows.
inline constexpr int32_t RESERVED_EDGES = 456;

// Builds the volume of `plane` in the space that `space` places in the world (null: world space),
// the light taken into that space. The answered matrix is `space` (or the identity).
void build(const Plane& plane, const Light& light, const D3DMATRIX* space, float extra_length,
           ShadowVolumeResult& out);

// The weld table of the plane, built on first use: entry i is the smallest vertex number with
// exactly vertex i's position.
const int16_t* weld_table(Plane& plane);

// Releases the shared edge set and output arrays (tests, shutdown).
void free_buffers();

}  // namespace shadow_volume
