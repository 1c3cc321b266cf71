// Static models placed in a scene, copied into one merged mesh per sector so that a sector draws
// its decorations in few batches.
#include <cstring>
#include <vector>

#include "engine3d/scene_sector.h"
#include "models/plane.h"
#include "world/world_scene.h"

namespace {

// Byte offset of the normal in a vertex of the format, or -1 when it has none.
int normal_offset(int format) {
  switch (format) {
    case 1:
    case 2:
    case 5:
      return 12;
    case 8:
      return 16;
    default:
      return -1;
  }
}

D3DVECTOR rotate(const D3DMATRIX& m, const D3DVECTOR& v) {
  return D3DVECTOR{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                   v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                   v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

D3DVECTOR place(const D3DMATRIX& m, const D3DVECTOR& v) {
  return rotate(m, v) + D3DVECTOR{m.m[3][0], m.m[3][1], m.m[3][2]};
}

}  // namespace

void WorldScene::merge_static_mesh(const Plane& source, SceneSector* target_sector,
                                   const D3DMATRIX& transform) {
  if (!target_sector) {
    const D3DVECTOR at{transform.m[3][0], transform.m[3][1], transform.m[3][2]};
    for (int i = 1; i <= sector_count() && !target_sector; ++i)
      if (sector(i)->box.contains(at)) target_sector = sector(i);
  }
  if (!target_sector) return;
  auto* merged = dynamic_cast<Plane*>(target_sector->far_mesh);
  if (!merged) {
    merged = new Plane(source.vertex_format, 0);
    merged->init(0, 0, 0, 1);
    target_sector->set_far_mesh(merged);
  }
  if (merged->vertex_count > MERGE_VERTEX_CAP || merged->vertex_format != source.vertex_format) return;
  // Indices are 16-bit: a model that would reach past them is not merged.
  if (merged->vertex_count + source.vertex_count > 65535) return;

  // Materials: the first equal one is shared, others are appended.
  std::vector<uint16_t> material_map(static_cast<size_t>(source.material_count));
  for (int32_t i = 0; i < source.material_count; ++i) {
    int32_t found = -1;
    for (int32_t j = 0; j < merged->material_count && found < 0; ++j)
      if (merged->material(j) == source.material(i)) found = j;
    if (found < 0) {
      found = merged->add_materials(1);
      merged->material(found) = source.material(i);
    }
    material_map[static_cast<size_t>(i)] = static_cast<uint16_t>(found);
  }

  int32_t source_stride = 0, stride = 0;
  const uint8_t* from = source.get_vertices(&source_stride);
  const int32_t first = merged->add_vertices(source.vertex_count);
  uint8_t* to = merged->get_vertices(&stride) + static_cast<size_t>(first) * static_cast<size_t>(stride);
  const int normal = normal_offset(source.vertex_format);
  for (int32_t v = 0; v < source.vertex_count; ++v) {
    const uint8_t* in = from + static_cast<size_t>(v) * static_cast<size_t>(source_stride);
    uint8_t* out = to + static_cast<size_t>(v) * static_cast<size_t>(stride);
    std::memcpy(out, in, static_cast<size_t>(stride));
    D3DVECTOR p;
    std::memcpy(&p, in, sizeof(p));
    p = place(transform, p);
    std::memcpy(out, &p, sizeof(p));
    if (normal >= 0) {
      D3DVECTOR n;
      std::memcpy(&n, in + normal, sizeof(n));
      n = rotate(transform, n);
      std::memcpy(out + normal, &n, sizeof(n));
    }
  }

  const int32_t t0 = merged->add_triangles(source.triangle_count);
  for (int32_t t = 0; t < source.triangle_count; ++t) {
    uint16_t idx[3];
    for (int k = 0; k < 3; ++k) {
      const uint16_t i = source.triangles[3 * t + k];
      // Indices past the source's vertices stay as they are.
      idx[k] = i < source.vertex_count ? static_cast<uint16_t>(i + first) : i;
    }
    const uint16_t m = source.triangle_materials[t];
    merged->set_triangle(t0 + t, m < material_map.size() ? material_map[m] : m, idx[0], idx[1], idx[2]);
  }
  merged->mark_changed(0xFFFFFFFFu);
  merged->group_by_material(1);
}
