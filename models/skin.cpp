/*
 * Keeps bone influences per vertex and uses them to pose a Plane from its Frames. Records come
 * from init(), are filled by add_bone(), and are then read by compute_bounds() and deform(). Skins
 * also link to one another as detail levels and as shadow skins; those links are undone before a
 * linked skin is deleted, so its destructor does not reach back into the one deleting it.
 */
#include "models/skin.h"

#include <algorithm>
#include <cmath>

#include "engine3d/vertex_format.h"
#include "foundation/mem.h"
#include "models/plane.h"

namespace {
constexpr int32_t GROWTH = 32;
}

Skin::~Skin() {
  free();
  delete_children();
}

void Skin::free() {
  // The records are shut down while count and the array are still valid; the memory goes
  // afterwards.
  for (int32_t i = count - 1; i >= 0; --i) vertices[i].deinit();
  count = 0;
  if (vertices) mem.del(vertices, "skin", __LINE__);
  vertices = nullptr;
  capacity = 0;
  Skin* shadow = shadow_skin;
  shadow_skin = nullptr;
  if (shadow) {
    shadow->shadow_owner = nullptr;
    delete shadow;
  }
  shadow_owner = nullptr;
  bounds_from_file = 0;
}

int32_t Skin::init(int32_t n) {
  const int32_t first = count;
  if (n <= 0) return first;
  // From empty, init(10) makes room for 42, so a following init(32) still fits. A resize may move
  // the array, so pointers to records must not be kept across this call.
  if (capacity < count + n) {
    capacity = count + n + GROWTH;
    vertices = static_cast<SkinVertex*>(
        mem.resize(vertices, sizeof(SkinVertex) * size_t(capacity), "skin", __LINE__));
  }
  for (int32_t i = first; i < first + n; ++i) vertices[i].init();
  count += n;
  return first;
}

int Skin::add_bone(int32_t vertex, int32_t bone, const D3DVECTOR& position, const D3DVECTOR& normal,
                   float weight) {
  if (vertex < 0 || vertex >= count) return 0;
  return vertices[vertex].add_bone(bone, &position, &normal, weight);
}

void Skin::normalize(int32_t vertex) {
  if (vertex >= 0 && vertex < count) vertices[vertex].normalize();
}

void Skin::compute_bounds() {
  // Starting at 1 keeps the logarithm below at zero or more, even with no influences.
  int32_t b = 1;
  float a = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const SkinVertex& v = vertices[i];
    const int32_t n = std::clamp(v.influence_count, 0, int32_t(SkinVertex::max_influences));
    for (int32_t k = 0; k < n; ++k) {
      const SkinVertex::Influence& inf = v.influences[k];
      if (!(inf.weight > 0.0f)) continue;
      b = std::max(b, inf.bone + 1);
      a = std::max(a, length_sq(inf.position));
    }
  }
  centre = {0.0f, 0.0f, 0.0f};
  // The longest offset times log2 of the highest weighted bone number plus one: offset 2 with bone
  // 7 gives 2 * 3 = 6. If bone 0 alone is used, the radius is 0.
  radius = std::sqrt(a) * std::log(float(b)) / std::log(2.0f);
}

void Skin::deform(Plane& plane) {
  if (plane.vertex_format == 7) {
    for (int32_t i = 0; i < plane.frame_count; ++i) plane.frames[i].update();
    return;
  }
  // The posed positions overwrite the vertices in place, so this must come before get_vertices.
  if (plane.is_instance) plane.make_unique();
  int32_t stride = 0;
  uint8_t* base = plane.get_vertices(&stride);
  if (!base || !plane.frames || plane.frame_count <= 0) return;
  // Never beyond the plane's vertices, and never a bone without a Frame: the reader checked both,
  // but a skin and a plane may be paired by hand.
  const int32_t n = std::min(count, plane.vertex_count);
  const int32_t normal_offset = int32_t(get_vertex_format(uint32_t(plane.vertex_format)).normal_offset);
  D3DVECTOR scratch;
  // Formats without normals get one scratch vector with stride 0, so the output for each vertex
  // lands on the same spot.
  D3DVECTOR* normals = normal_offset ? reinterpret_cast<D3DVECTOR*>(base + normal_offset) : &scratch;
  const int32_t normal_stride = normal_offset ? stride : 0;
  for (int32_t i = 0; i < plane.frame_count; ++i) plane.frames[i].update();
  if (bone_count() > plane.frame_count) return;
  // Matrices are reached by stepping sizeof(Frame) from the first one, so bone k is frame k and
  // the frames must lie in one array.
  skin_deform(n, reinterpret_cast<D3DVECTOR*>(base), stride, normals, normal_stride, vertices,
              int(sizeof(SkinVertex)), &plane.frames[0].world, int(sizeof(Frame)));
  plane.in_world_space = 1;
  // mark_changed is wanted for its other effects; the changed byte itself gets its earlier value
  // back.
  const uint8_t was_changed = plane.changed;
  plane.mark_changed(Plane::CHANGE_VERTICES);
  plane.changed = was_changed;
}

Skin* Skin::child(int32_t i, Skin* skin) {
  if (i < 1 || i > LODS) return nullptr;
  delete_child(i);
  if (!skin) skin = new Skin();
  skin->set_parent(this, i);
  return skin;
}

void Skin::delete_child(int32_t i) {
  if (i < 1 || i > LODS || !children[i - 1]) return;
  Skin* c = children[i - 1];
  children[i - 1] = nullptr;
  c->parent = nullptr;
  delete c;
}

void Skin::delete_children() {
  for (int32_t i = LODS; i >= 1; --i) delete_child(i);
  lod_count = 0;
  parent = nullptr;
}

void Skin::set_parent(Skin* p, int32_t i) {
  // A skin already under p stays in its present slot, whatever i says.
  if (p == parent) return;
  if (parent) {
    for (Skin*& slot : parent->children)
      if (slot == this) slot = nullptr;
    parent = nullptr;
  }
  if (p && i >= 1 && i <= LODS) {
    p->delete_child(i);
    p->children[i - 1] = this;
    parent = p;
  }
}

void Skin::set_shadow_skin(Skin* s) {
  if (shadow_skin && shadow_skin != s) shadow_skin->shadow_owner = nullptr;
  shadow_skin = s;
  if (s) s->shadow_owner = this;
}

int32_t Skin::bone_count() const {
  int32_t b = 0;
  for (int32_t i = 0; i < count; ++i) {
    const SkinVertex& v = vertices[i];
    const int32_t n = std::clamp(v.influence_count, 0, int32_t(SkinVertex::max_influences));
    // Influences without weight count here, unlike in compute_bounds, so deform() requires frames
    // for them too.
    for (int32_t k = 0; k < n; ++k) b = std::max(b, v.influences[k].bone + 1);
  }
  return b;
}

int32_t Skin::max_influences() const {
  int32_t m = 0;
  for (int32_t i = 0; i < count; ++i) m = std::max(m, vertices[i].influence_count);
  return m;
}
