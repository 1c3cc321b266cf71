// Static models placed in a scene, copied into one merged mesh per sector, and models with morphs,
// copied into one morphing actor per sector, so that a sector draws its decorations in few batches.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/model.h"
#include "models/morph.h"
#include "models/plane.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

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

// Appends the source's materials (the first equal one is shared), vertices through the transform
// and triangles to the target, then regroups it by material.
void append_mesh(Plane& merged, const Plane& source, const D3DMATRIX& transform) {
  const std::vector<uint16_t> material_map = merged.share_materials(source);

  int32_t source_stride = 0, stride = 0;
  const uint8_t* from = source.get_vertices(&source_stride);
  const int32_t first = merged.add_vertices(source.vertex_count);
  uint8_t* to = merged.get_vertices(&stride) + static_cast<size_t>(first) * static_cast<size_t>(stride);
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

  merged.append_triangles(source, first, material_map);
  merged.mark_changed(0xFFFFFFFFu);
  merged.group_by_material(1);
}

// Whether the merged mesh can take the source: the same vertex format, and 16-bit indices.
bool fits(const Plane& merged, const Plane& source) {
  return merged.vertex_format == source.vertex_format && merged.vertex_count + source.vertex_count <= 65535;
}

}  // namespace

SceneSector* WorldScene::merge_sector(SceneSector* given, const D3DMATRIX& transform) const {
  if (given) return given;
  const D3DVECTOR at{transform.m[3][0], transform.m[3][1], transform.m[3][2]};
  for (int i = 1; i <= sector_count(); ++i)
    if (sector(i)->box.contains(at)) return sector(i);
  return nullptr;
}

void WorldScene::merge_static_mesh(const Plane& source, SceneSector* target_sector,
                                   const D3DMATRIX& transform) {
  target_sector = merge_sector(target_sector, transform);
  if (!target_sector) return;
  auto* merged = dynamic_cast<Plane*>(target_sector->far_mesh);
  if (!merged) {
    merged = new Plane(source.vertex_format, 0);
    merged->init(0, 0, 0, 1);
    target_sector->set_far_mesh(merged);
  }
  if (merged->vertex_count > MERGE_VERTEX_CAP || !fits(*merged, source)) return;
  append_mesh(*merged, source, transform);
}

void WorldScene::merge_morph_mesh(const MapItemType& model, SceneSector* target_sector,
                                  const D3DMATRIX& transform) {
  if (!model.mesh) return;
  const Plane& source = *model.mesh;
  target_sector = merge_sector(target_sector, transform);
  if (!target_sector) return;
  const std::string dir = model.model_path ? model.model_path : "";
  auto* actor = dynamic_cast<Actor*>(target_sector->far_actor);
  Plane* merged = nullptr;
  if (actor) {
    merged = actor->definition && actor->definition->model ? actor->definition->model->plane : nullptr;
    if (!merged || merged->vertex_count > MORPH_VERTEX_CAP || 3 * merged->triangle_count > MORPH_INDEX_CAP ||
        !fits(*merged, source))
      return;
    // The model's morphs take the vertices that the mesh appends next.
    for (int i = 0; i < model.morph_count; ++i) {
      const MapMorph& m = model.morphs[i];
      if (Morph* morph = actor->find_morph(m.name)) {
        morph->vertex_base = merged->vertex_count;
        morph->append_file(dir.c_str(), m.file, &transform);
      } else {
        // A morph the actor does not have yet is read over the vertices that follow.
        actor->add_morph(m.name, dir.c_str(), m.file, &transform);
        Morph* added = actor->find_morph(m.name);
        for (int32_t& index : added->vertex_indices) index += merged->vertex_count;
        added->shift_vertex_base(merged->vertex_count);
      }
    }
  } else {
    merged = new Plane(source.vertex_format, 0);
    merged->init(0, 0, 0, 1);
    D3DVECTOR centre;
    target_sector->box.centre(centre);
    const D3DVECTOR half = centre - target_sector->box.min;
    Sphere sphere;
    sphere.centre = centre;
    sphere.radius = 0.5f * std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    auto* definition = new ActorDef();
    definition->create_from_plane(merged, &sphere);
    actor = new Actor();
    actor->definition = definition;
    actor->attachment_mode = Actor::ATTACH_OWNED_DEFINITION;
    actor->init();
    actor->set_position(D3DVECTOR{0.0f, 0.0f, 0.0f});
    for (int i = 0; i < model.morph_count; ++i) {
      const MapMorph& m = model.morphs[i];
      actor->add_morph(m.name, dir.c_str(), m.file, &transform);
      if (m.animation && m.animation[0])
        actor->set_morph_animation(m.name, (dir + "ANIM\\").c_str(), m.animation);
    }
    target_sector->set_far_actor(actor);
  }
  append_mesh(*merged, source, transform);
  // The actor's instance borrows the merged mesh as it is now: it is made again over the grown one,
  // and the morphs are written into it at the next draw.
  actor->init();
  for (int i = 0; i < actor->morph_count; ++i) actor->morphs[i]->last_applied = 0;
}
