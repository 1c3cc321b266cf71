// Plane: what the scene asks of a mesh beyond drawing it: material words, the projector pass, the
// stencil shadow volume, the reflection kept per material, baked vertex lighting and the owner's
// sphere.
#include <cstring>
#include <memory>

#include "engine3d/vertex_format.h"
#include "models/actor.h"
#include "models/plane.h"
#include "models/shadow_volume.h"

// Lets a scene adjust and query a mesh through its materials, vertices and owner. Queries with an
// index out of range give zero or null instead of failing. The material override and the vertex
// visitor work on the mesh's own data: the first swaps materials in, renders and swaps them back,
// the second writes colours into the vertex array for good.
void Plane::clear_material_flags(uint32_t bits) {
  for (int32_t i = 0; i < material_count; ++i) materials[i].state_d &= ~int32_t(bits);
}

// Overwrites the whole word, so bits set earlier are lost, whereas clear_material_flags drops only
// the bits it is given.
void Plane::set_material_flags(uint32_t word) {
  for (int32_t i = 0; i < material_count; ++i) materials[i].state_d = int32_t(word);
}

uint32_t Plane::material_stage_mode(int i) const {
  return i >= 0 && i < material_count ? materials[i].stage_mode : 0;
}

float Plane::material_reflection(int i) const {
  return i >= 0 && i < material_count ? materials[i].reflection : 0.0f;
}

Texture* Plane::material_texture(int i, int stage) const {
  if (i < 0 || i >= material_count || stage < 0 || stage >= Material::STAGES) return nullptr;
  return materials[i].textures[stage];
}

void Plane::render_with_material(Camera& camera, int pass, const MaterialOverride& replacement) {
  // Without materials there is nothing to replace.
  if (material_count <= 0) return;
  // Fields not assigned here keep the defaults of a new Material; nothing is merged from the
  // material being replaced.
  Material replaced;
  replaced.render_mode = replacement.render_mode;
  replaced.state_d = int32_t(replacement.flags);
  replaced.stage_mode = replacement.stage_mode;
  for (int k = 0; k < Material::STAGES; ++k) replaced.set_texture(k, replacement.textures[k]);
  const int32_t n = material_count;
  std::unique_ptr<Material[]> saved(new Material[size_t(n)]);
  for (int32_t i = 0; i < n; ++i) {
    saved[i] = materials[i];
    materials[i] = replaced;
  }
  render(camera, pass, 0);
  // The second bound covers a render that leaves fewer materials than it started with. Textures
  // are released from the copies only after the originals are written back.
  for (int32_t i = 0; i < n && i < material_count; ++i) materials[i] = saved[i];
  for (int32_t i = 0; i < n; ++i) saved[i].release_textures();
  replaced.release_textures();
}

// `out` is left untouched when there is nothing to draw. The index count is three per triangle, so
// 4 triangles give 12.
bool Plane::build_shadow_volume(Camera&, const Light& light, const D3DMATRIX& world, float extrusion,
                                ShadowVolume& out) {
  ShadowVolumeResult r;
  shadow_volume::build(*this, light, &world, extrusion, r);
  if (!r.drawable()) return false;
  out.vertices = r.vertices;
  out.vertex_count = uint32_t(r.vertex_count);
  out.indices = r.indices;
  out.index_count = uint32_t(r.triangle_count) * 3;
  out.camera_inside = r.flag;
  return true;
}

// Stores a matrix of the kind render_reflection fills in, next to the texture stage that uses it;
// both arrays are indexed by material.
void Plane::keep_reflection(int material_index, int stage, const D3DMATRIX& texture_matrix) {
  if (material_index < 0 || material_index >= material_count) return;
  texture_matrices[material_index] = texture_matrix;
  projected_stages[material_index] = stage;
}

// The visitor sees world-space positions and normals, yet only the colour it leaves behind is
// stored.
bool Plane::visit_vertices(VertexVisitor& visitor) {
  if (vertex_format != 1 && vertex_format != 2 && vertex_format != 4 && vertex_format != 5 &&
      vertex_format != 8)
    return false;
  // Must precede get_vertices: the colours would otherwise be written into geometry shared with
  // the source.
  if (is_instance) make_unique();
  int32_t stride = 0;
  uint8_t* base = get_vertices(&stride);
  if (!base || vertex_count <= 0) return false;
  // The position occupies the start of a vertex, so an offset of 0 can mean that there is no
  // normal.
  const uint32_t normal_at = get_vertex_format(uint32_t(vertex_format)).normal_offset;
  // The diffuse word follows the normal, or the position in the unlit format.
  const uint32_t diffuse_at =
      normal_at ? normal_at + uint32_t(sizeof(D3DVECTOR)) : uint32_t(sizeof(D3DVECTOR));
  Frame* first = get_frame(0);
  const D3DMATRIX* world = first && !in_world_space ? first->get_world_matrix() : nullptr;
  for (int32_t i = 0; i < vertex_count; ++i) {
    uint8_t* v = base + size_t(i) * size_t(stride);
    D3DVECTOR position, normal;
    std::memcpy(&position, v, sizeof position);
    if (normal_at) std::memcpy(&normal, v + normal_at, sizeof normal);
    if (world) {
      point_transform(position, *world);
      if (normal_at) {
        vector_transform(normal, *world);
        // A scale in the frame's matrix would change the normal's length.
        vector_normalize(normal);
      }
    }
    uint32_t diffuse = 0;
    std::memcpy(&diffuse, v + diffuse_at, sizeof diffuse);
    visitor.vertex(position, normal_at ? &normal : nullptr, diffuse);
    // Position and normal were transformed in local copies, so the geometry itself stays as it
    // was.
    std::memcpy(v + diffuse_at, &diffuse, sizeof diffuse);
  }
  return true;
}

bool Plane::owner_sphere(Sphere& out) const {
  if (!owner) return false;
  owner->get_sphere(out, true);
  return true;
}
