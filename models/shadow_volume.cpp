/*
 * Plane::build_shadow_volume picks the space to work in, and build() does the rest: it brings the
 * light into that space, gathers the lit triangles under welded vertex numbers, and lets their
 * shared edges cancel until the silhouette remains. The cap and the extruded sides are first
 * written with wide indices, then compacted into 16-bit ones. The result points straight into the
 * one shared Buffers object, so a later build or free_buffers() invalidates it.
 */
#include "models/shadow_volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/vertex_records.h"
#include "foundation/error_reporter.h"
#include "foundation/v3d_lib.h"
#include "models/plane.h"
#include "models/plane_alloc.h"

namespace {

constexpr uint32_t SHADOW_COLOUR = 0xFF000000u;
// Slightly above zero, so a triangle seen exactly edge-on (product 0) still counts as lit.
constexpr float FACING_LIMIT = 1e-7f;

struct Edge {
  uint32_t first, second;
};

// First ascending, then second descending.
bool edge_before(const Edge& a, const Edge& b) {
  // For example (1,5), (1,2), (2,9) is in order. toggle_edge searches by this same order, so the
  // two must change together.
  return a.first != b.first ? a.first < b.first : a.second > b.second;
}

// The shared state of all builds. Everything only grows; nothing is sized from a fixed guess, so
// a mesh with a long silhouette gets its whole volume.
struct Buffers {
  std::vector<Edge> edges;
  std::vector<uint32_t> wide_indices;  // cap and sides; far copies are numbered n and above
  std::vector<int32_t> remap;
  std::vector<Vertex36> vertices;
  std::vector<uint16_t> indices;
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

// Two lit neighbours walk their common edge in opposite directions, so the second call removes
// what the first put in. Triangles 0,1,2 and 0,2,3 enter (0,2) and then (2,0), which cancel,
// leaving the four outer edges.
void toggle_edge(std::vector<Edge>& set, uint32_t a, uint32_t b) {
  const Edge reversed{b, a};
  auto it = std::lower_bound(set.begin(), set.end(), reversed, edge_before);
  if (it != set.end() && it->first == b && it->second == a) {
    set.erase(it);
    return;
  }
  const Edge edge{a, b};
  // A second search is needed because the first looked for the reversed pair; its result is also
  // the insertion point that keeps the vector sorted.
  it = std::lower_bound(set.begin(), set.end(), edge, edge_before);
  if (it != set.end() && it->first == a && it->second == b) {
    set.erase(it);
    return;
  }
  set.insert(it, edge);
}

const D3DVECTOR& position_of(const uint8_t* vertices, int32_t stride, uint32_t i) {
  return *reinterpret_cast<const D3DVECTOR*>(vertices + size_t(i) * size_t(stride));
}

// Position and direction of the light in world space, the direction aimed at the plane's first
// frame for spot and point lights.
void light_in_world(const Light& light, Frame* plane_frame, D3DVECTOR& position, D3DVECTOR& direction) {
  D3DMATRIX m;
  if (light.frame) {
    const D3DMATRIX& w = *light.frame->get_world_matrix();
    // Row 3 of the world matrix holds the translation and row 2 the z axis, which serves as the
    // light's direction.
    position = {w.m[3][0], w.m[3][1], w.m[3][2]};
    direction = {w.m[2][0], w.m[2][1], w.m[2][2]};
  } else {
    position = light.position;
    matrix_orientation(m, light.heading, light.pitch, 0.0f, light.distance);
    direction = {m.m[2][0], m.m[2][1], m.m[2][2]};
  }
  // A single direction then stands for the whole mesh, so even a point light tests facing and
  // extrudes along parallel lines.
  if ((light.type == Light::SPOT || light.type == Light::POINT) && plane_frame) {
    const D3DMATRIX& f = *plane_frame->get_world_matrix();
    const D3DVECTOR towards{f.m[3][0] - position.x, f.m[3][1] - position.y, f.m[3][2] - position.z};
    vector_normalize(direction, towards);
  }
}

}  // namespace

namespace shadow_volume {

const int16_t* weld_table(Plane& plane) {
  // A table that exists is returned as it is, without looking at the vertices again.
  if (plane.shadow_work) return plane.shadow_work;
  const Plane& geometry = plane.is_instance && plane.source ? *plane.source : plane;
  const int32_t n = geometry.vertex_count;
  int32_t stride = 0;
  const uint8_t* vertices = plane.get_vertices(&stride);
  if (!vertices || n <= 0) return nullptr;
  plane.shadow_work = plane_alloc::make<int16_t>(n);
  // Exact equality of positions; -0 and +0 are one position, a NaN matches nothing.
  struct Key {
    float x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      uint32_t b[3];
      // Adding +0 turns -0 into +0, so positions that compare equal also hash equal.
      const float f[3] = {k.x + 0.0f, k.y + 0.0f, k.z + 0.0f};
      std::memcpy(b, f, sizeof b);
      return size_t(b[0]) * 73856093u ^ size_t(b[1]) * 19349663u ^ size_t(b[2]) * 83492791u;
    }
  };
  std::unordered_map<Key, uint16_t, Hash> first;
  first.reserve(size_t(n));
  // Ascending order makes the first holder of a position the smallest number: positions A, B, A
  // give 0, 1, 0.
  for (int32_t i = 0; i < n; ++i) {
    const D3DVECTOR& p = position_of(vertices, stride, uint32_t(i));
    uint16_t w = uint16_t(i);
    if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z))
      w = first.try_emplace(Key{p.x, p.y, p.z}, w).first->second;
    // Numbers above 32767 turn negative here; build() casts back through uint16_t to recover them.
    plane.shadow_work[i] = int16_t(w);
  }
  return plane.shadow_work;
}

void build(const Plane& plane_in, const Light& light, const D3DMATRIX* space, float extra_length,
           ShadowVolumeResult& out) {
  Plane& plane = const_cast<Plane&>(plane_in);  // only the weld table is written
  // Cleared before the checks, so an early return leaves a result that is not drawable.
  out = ShadowVolumeResult{};
  if (space)
    out.matrix = *space;
  else
    matrix_identity(out.matrix);
  if (plane.vertex_format != 1 && plane.vertex_format != 2 && plane.vertex_format != 5) return;
  // An instance draws its source's geometry.
  const Plane& geometry = plane.is_instance && plane.source ? *plane.source : plane;
  const int32_t n = geometry.vertex_count;
  const int32_t triangle_total = geometry.triangle_count;
  const uint16_t* triangles = geometry.triangles;
  int32_t stride = 0;
  const uint8_t* vertices = plane.get_vertices(&stride);
  if (n < 3 || triangle_total <= 0 || !triangles || !vertices || stride <= 0) return;

  D3DVECTOR light_position, direction;
  light_in_world(light, plane.get_frame(0), light_position, direction);
  // The vertices are read in the plane's own coordinates, so the light has to be in them too
  // before facing is tested.
  if (space) {
    D3DMATRIX inverse;
    matrix_inverse(inverse, *space);
    point_transform(light_position, inverse);
    vector_transform(direction, inverse);
  }
  const float extrusion = extra_length + BASE_LENGTH;
  const int16_t* weld = weld_table(plane);
  if (!weld) return;

  Buffers& b = buffers();
  b.edges.clear();
  if (b.edges.capacity() < size_t(RESERVED_EDGES)) b.edges.reserve(size_t(RESERVED_EDGES));
  b.wide_indices.clear();
  int32_t triangle_count = 0;
  // Other light types add no edges, and the build ends empty below.
  if (light.type == Light::DIRECTIONAL || light.type == Light::POINT) {
    for (int32_t t = 0; t < triangle_total; ++t) {
      const uint16_t* tri = triangles + size_t(t) * 3;
      // Lines and points, and corners outside the vertex array, cast nothing.
      if (tri[1] == Plane::NONE || tri[2] == Plane::NONE) continue;
      if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
      const uint32_t c0 = uint16_t(weld[tri[0]]), c1 = uint16_t(weld[tri[1]]), c2 = uint16_t(weld[tri[2]]);
      // With c0 equal to c1, the other two edges would cancel and an edge of no length would stay
      // in the set.
      if (c0 == c1 || c1 == c2 || c0 == c2) continue;
      const D3DVECTOR &p0 = position_of(vertices, stride, c0), &p1 = position_of(vertices, stride, c1),
                      &p2 = position_of(vertices, stride, c2);
      const D3DVECTOR e1 = p1 - p0, e2 = p2 - p1;
      const D3DVECTOR normal{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
      const float facing = normal.x * direction.x + normal.y * direction.y + normal.z * direction.z;
      // Negative means the normal opposes the light's direction: normal (0,1,0) under direction
      // (0,-1,0) gives -1 and is kept. The negated test also drops a NaN.
      if (!(facing < FACING_LIMIT)) continue;
      // Edges go in against the cap's winding, so a side triangle running from first to second
      // meets the cap with consistent orientation.
      toggle_edge(b.edges, c1, c0);
      toggle_edge(b.edges, c2, c1);
      toggle_edge(b.edges, c0, c2);
      b.wide_indices.insert(b.wide_indices.end(), {c0, c1, c2});
      ++triangle_count;
    }
  }
  // Empty when nothing was lit, or when the lit triangles closed on themselves and every edge
  // cancelled.
  if (b.edges.empty()) return;
  const uint32_t far = uint32_t(n);
  for (const Edge& e : b.edges) {
    // With n = 100, edge (7,3) becomes the triangles 7,3,107 and 3,103,107.
    b.wide_indices.insert(b.wide_indices.end(),
                          {e.first, e.second, e.first + far, e.second, e.second + far, e.first + far});
    triangle_count += 2;
  }

  // Compaction: only the vertices the indices use, near ones first met first.
  b.remap.assign(size_t(n) * 2, -1);
  b.vertices.clear();
  b.indices.clear();
  b.indices.reserve(b.wide_indices.size());
  for (uint32_t k : b.wide_indices) {
    int32_t& slot = b.remap[k];
    if (slot < 0) {
      // At 65536 vertices the last slot is 65535, the highest a 16-bit index can name, so one more
      // cannot be added.
      if (b.vertices.size() > 0xFFFFu) {
        error_reporter.warn("Shadow volume of %d vertices does not fit 16-bit indices; no shadow is cast",
                            int(n) * 2);
        b.vertices.clear();
        b.indices.clear();
        return;
      }
      slot = int32_t(b.vertices.size());
      Vertex36 v{};
      if (k < far) {
        v.position = position_of(vertices, stride, k);
      } else {
        v.position = position_of(vertices, stride, k - far) + direction * extrusion;
      }
      v.diffuse = SHADOW_COLOUR;
      b.vertices.push_back(v);
    }
    b.indices.push_back(uint16_t(slot));
  }
  // Taken after the last push_back, which could have moved the arrays.
  out.vertices = b.vertices.data();
  out.vertex_count = int32_t(b.vertices.size());
  out.indices = b.indices.data();
  out.triangle_count = triangle_count;
}

void free_buffers() {
  Buffers& b = buffers();
  // Assigning fresh vectors gives the memory back, where clear() would keep the capacity.
  b = Buffers{};
}

}  // namespace shadow_volume

void Plane::build_shadow_volume(const Light& light, float extra_length, ShadowVolumeResult& out) {
  Frame* first = get_frame(0);
  // Vertices that Skin::deform has posed are already in world coordinates, so no matrix may be
  // applied to them again.
  if (!first || in_world_space) {
    shadow_volume::build(*this, light, nullptr, extra_length, out);
    return;
  }
  const D3DMATRIX world = *first->get_world_matrix();
  shadow_volume::build(*this, light, &world, extra_length, out);
}
