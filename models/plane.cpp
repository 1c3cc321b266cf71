// Plane: construction, the lifecycle, instances and copy-on-write, levels of detail and attachments.
#include "models/plane.h"

#include <cstring>
#include <new>

#include "engine3d/render_device.h"
#include "foundation/mem.h"
#include "models/actor.h"
#include "models/plane_alloc.h"

using plane_alloc::release;

// Formats count from 1. A format outside 1 to FORMATS gives 0, which get_vertices takes as "no
// array".
int32_t Plane::stride_of(int32_t format) {
  return format >= 1 && format <= FORMATS ? int32_t(get_vertex_format(uint32_t(format)).stride) : 0;
}

void Plane::on_frame_changed(void*) {}

// Overwrites every pointer without releasing anything, so it may run only on a new plane or after
// free() and delete_lod_planes(). It also forgets lod_parent, and a parent still pointing here
// would not be told.
void Plane::zero_record() {
  frames = nullptr;
  vertex_format = 0;
  buffer_mode = 0;
  frame_count = owns_frames = mixed_primitives = 0;
  pass2_state = 255;
  changed = is_instance = 0;
  source = nullptr;
  vertex_count = vertex_capacity = in_world_space = 0;
  for (auto& a : vertex_arrays) a = nullptr;
  tint = 0xFFFFFFFF;
  triangle_count = triangle_capacity = 0;
  triangles = triangle_materials = nullptr;
  use_strips = has_strips = 0;
  strip_primitive_total = 0;
  strip_lengths = strip_indices = nullptr;
  strip_index_capacity = strip_index_count = 0;
  material_count = material_capacity = 0;
  materials = nullptr;
  queue_class = 0;
  owner = nullptr;
  bump_light = {0.0f, 0.0f, 0.0f};
  texture_matrices = nullptr;
  projected_stages = nullptr;
  change_flags = 0;
  vertex_buffer = nullptr;
  index_buffer = nullptr;
  restore_record = RestoreRecord{};
  material_ends = nullptr;
  material_vertex_ranges = nullptr;
  queue_slots_valid = 0;
  for (auto& s : queue_slots) s = 0;
  queue_slot_table = nullptr;
  for (auto& l : lods) l = nullptr;
  lod_distance = 0.0f;
  lod_count = 0;
  lod_index = 0;
  lod_parent = nullptr;
  shadow_mesh = shadow_volume = owner_plane = nullptr;
  dot3_bump = tangents_ready = scattering = tint_enabled = 0;
  shadow_work = nullptr;
  stencil_mark = bump_mode = 0;
  emboss_tangents = emboss_binormals = nullptr;
}

Plane::Plane(int8_t format, uint8_t mode) {
  zero_record();
  vertex_format = format;
  buffer_mode = mode;
}

// Takes only the format, buffer mode and bump switch, although it has the form of a copy
// constructor. Geometry, materials and frames are copied by copy_instance.
Plane::Plane(const Plane& shape) : SceneMesh() {
  zero_record();
  vertex_format = shape.vertex_format;
  buffer_mode = shape.buffer_mode;
  dot3_bump = shape.dot3_bump;
}

// delete_lod_planes comes last because free() only empties the children. It also clears this
// plane's slot in its own parent, so the parent is not left with a dangling pointer.
Plane::~Plane() {
  free();
  delete_lod_planes();
}

// Starts from an empty plane, so earlier contents are lost, but the format, buffer mode and
// level-of-detail links survive. With no frames requested, a child level borrows its parent's
// frames and must not delete them; a plane without a parent is left with none.
void Plane::init(int32_t vertices, int32_t triangle_number, int32_t material_number, int32_t frame_number) {
  free();
  if (frame_number > 0) {
    // frame_count is a uint8_t: a request for 300 frames becomes 255, where the cast alone would
    // store 44.
    if (frame_number > 255) frame_number = 255;
    frames = new Frame[size_t(frame_number)];
    for (int32_t i = 0; i < frame_number; ++i) frames[i].set_callback(this, &Plane::on_frame_changed);
    frame_count = uint8_t(frame_number);
    owns_frames = 1;
  } else if (lod_parent) {
    frames = lod_parent->frames;
    frame_count = lod_parent->frame_count;
    owns_frames = 0;
  }
  restore_record.init(&Plane::release_buffers, this, 0);
  add_vertices(vertices);
  add_triangles(triangle_number);
  add_materials(material_number);
  bump_mode = 0;
  delete[] emboss_tangents;
  delete[] emboss_binormals;
  emboss_tangents = emboss_binormals = nullptr;
  tint = 0xFFFFFFFF;
}

void Plane::release_buffer_references() {
  if (index_buffer) index_buffer->release();
  index_buffer = nullptr;
  if (vertex_buffer) vertex_buffer->release();
  vertex_buffer = nullptr;
}

// Releases the contents but leaves the child planes allocated and attached. Safe to repeat is not
// assumed by callers alone: counts and owned pointers are reset as they are released, so init can
// build on the result.
void Plane::free() {
  source = nullptr;
  is_instance = 0;
  // Children go first because they may borrow this plane's frames; their own free() drops that
  // pointer before the array is deleted below.
  for (int i = LODS - 1; i >= 0; --i)
    if (lods[i]) lods[i]->free();
  lod_count = 0;
  release(queue_slot_table);
  queue_slots_valid = 0;
  release(material_vertex_ranges);
  release(material_ends);
  release_buffer_references();
  for (int32_t i = material_count - 1; i >= 0; --i) materials[i].release_textures();
  // The destructors run over the whole capacity, not just the used count, because release() below
  // gets the array as plain storage.
  for (int32_t i = 0; i < material_capacity; ++i) materials[i].~Material();
  release(materials);
  release(texture_matrices);
  release(projected_stages);
  material_count = material_capacity = 0;
  for (auto& a : vertex_arrays) release(a);
  vertex_count = vertex_capacity = 0;
  release(triangles);
  release(triangle_materials);
  triangle_count = triangle_capacity = 0;
  clear_strips(1);
  // The device holds a pointer to this record, so it is unregistered before the record is cleared.
  if (restore_record.device) restore_record.device->remove_restore_callback(&restore_record);
  restore_record.clear();
  if (owns_frames) delete[] frames;
  frames = nullptr;
  owns_frames = 0;
  frame_count = 0;
  release(shadow_work);
  delete shadow_mesh;
  delete shadow_volume;
  shadow_mesh = shadow_volume = nullptr;
  owner_plane = nullptr;
  delete[] emboss_tangents;
  delete[] emboss_binormals;
  emboss_tangents = emboss_binormals = nullptr;
}

// Empties the plane for refilling: counts drop to zero while arrays, capacities and frames stay.
// An instance also loses its link to the source.
void Plane::clear() {
  source = nullptr;
  is_instance = 0;
  triangle_count = 0;
  mixed_primitives = 0;
  clear_strips(0);
  vertex_count = 0;
  for (int32_t i = 0; i < material_count; ++i) materials[i].release_textures();
  material_count = 0;
  queue_slots_valid = 0;
  mark_changed(CHANGE_ALL);
}

// Builds a full copy, or an instance that has its own materials and frames but reads its geometry
// from s. The source must not be this plane or one of its children or shadow planes, because the
// old contents are destroyed first.
void Plane::copy_instance(const Plane& s, int instance) {
  free();
  delete_lod_planes();
  // Must follow both calls above, which still need the old pointers to release the contents and
  // leave the parent.
  zero_record();
  vertex_format = s.vertex_format;
  buffer_mode = s.buffer_mode;
  dot3_bump = s.dot3_bump;
  // A source without frames passes on only its format, buffer mode and bump switch; source stays
  // null and the copy is no instance.
  if (!s.frames) return;

  const uint8_t* src_vertices = nullptr;
  for (uint8_t* a : s.vertex_arrays)
    if (a && !src_vertices) src_vertices = a;
  if (instance) {
    // Zero vertices and triangles leave the instance's own counts at 0, which is why has_geometry
    // asks the source instead.
    init(0, 0, s.material_count, s.frame_count);
  } else {
    init(s.vertex_count, s.triangle_count, s.material_count, s.frame_count);
    if (src_vertices && vertex_arrays[vertex_format - 1] && s.vertex_count > 0)
      std::memcpy(vertex_arrays[vertex_format - 1], src_vertices,
                  size_t(s.vertex_count) * size_t(stride_of(s.vertex_format)));
  }
  in_world_space = s.in_world_space;
  if (!instance && s.triangle_count > 0) {
    // A triangle takes three 2-byte indices, 6 bytes, and one 2-byte material number.
    std::memcpy(triangles, s.triangles, size_t(s.triangle_count) * 6);
    std::memcpy(triangle_materials, s.triangle_materials, size_t(s.triangle_count) * 2);
  }
  mixed_primitives = s.mixed_primitives;
  use_strips = s.use_strips;
  has_strips = s.has_strips;
  if (!instance && s.has_strips) copy_strips(s);
  for (int32_t i = 0; i < s.material_count; ++i) materials[i] = s.materials[i];
  if (owns_frames) {
    for (int32_t i = 0; i < frame_count; ++i) {
      frames[i].local = s.frames[i].local;
      frames[i].invalidate();
      frames[i].update();
    }
    // Parents inside the source's own Frames map to the same index here.
    for (int32_t i = 0; i < frame_count; ++i) {
      // A parent inside the source's array is translated by its index: if frame 2 hangs on
      // s.frames[0], the copy's frame 2 hangs on frames[0]. A parent outside the array is shared
      // as it is.
      Frame* p = s.frames[i].parent;
      const bool own = p && p >= s.frames && p < s.frames + s.frame_count;
      frames[i].set_parent(own ? &frames[p - s.frames] : p);
      frames[i].invalidate();
    }
    // Updating waits until all parents are set, since a frame's parent may have a higher index
    // than the frame itself.
    for (int32_t i = 0; i < frame_count; ++i) frames[i].update();
  }
  queue_class = s.queue_class;
  owner = s.owner;
  mark_changed(CHANGE_ALL);
  if (!instance) {
    if (s.material_ends && s.material_count > 0) {
      material_ends = plane_alloc::make<uint16_t>(material_capacity);
      std::memcpy(material_ends, s.material_ends, size_t(s.material_count) * 2);
    }
    if (s.material_vertex_ranges && s.material_count > 0) {
      material_vertex_ranges = plane_alloc::make<VertexRange>(material_capacity);
      std::memcpy(material_vertex_ranges, s.material_vertex_ranges, size_t(s.material_count) * 4);
    }
  }
  queue_slots_valid = 0;
  // Comes after mark_changed, so the copy ends up with the source's value whatever that call left
  // here.
  changed = s.changed;
  for (int i = 0; i < LODS; ++i) {
    if (!s.lods[i]) continue;
    Plane* copy = new Plane(s.lods[i]->vertex_format, s.lods[i]->buffer_mode);
    // The child is copied before it is attached, because copy_instance detaches its target from
    // any parent and clears its links. Sharing frames comes last and replaces the frames the child
    // has just been given.
    copy->copy_instance(*s.lods[i], instance);
    set_lod_plane(i + 1, copy);
    copy->share_frames(this);
  }
  lod_distance = s.lod_distance;
  lod_count = s.lod_count;
  if (s.shadow_mesh) {
    Plane* copy = new Plane(s.shadow_mesh->vertex_format, s.shadow_mesh->buffer_mode);
    copy->copy_instance(*s.shadow_mesh, instance);
    set_shadow_mesh(copy);
    copy->share_frames(this);
  }
  bump_mode = s.bump_mode;
  if (!instance && s.emboss_tangents && s.emboss_binormals && s.vertex_count > 0) {
    // Sized by capacity but filled only up to the source's vertex count. These arrays come from
    // new[], so they are freed with delete[] and not with release().
    emboss_tangents = new D3DVECTOR[size_t(vertex_capacity)];
    emboss_binormals = new D3DVECTOR[size_t(vertex_capacity)];
    std::memcpy(emboss_tangents, s.emboss_tangents, size_t(s.vertex_count) * sizeof(D3DVECTOR));
    std::memcpy(emboss_binormals, s.emboss_binormals, size_t(s.vertex_count) * sizeof(D3DVECTOR));
  }
  if (instance) {
    // Each plane holds its own reference to the shared buffers, so either can drop them without
    // taking them from the other. The record is registered so that release_buffers can be called
    // back for this plane too.
    vertex_buffer = s.vertex_buffer;
    index_buffer = s.index_buffer;
    if (vertex_buffer) vertex_buffer->add_ref();
    if (index_buffer) index_buffer->add_ref();
    if ((vertex_buffer || index_buffer) && render_device.device)
      render_device.add_restore_callback(&restore_record);
  }
  // Set for full copies as well; is_instance decides whether reads go through it. An instance
  // needs its source to stay alive until make_unique or free.
  source = &s;
  is_instance = uint8_t(instance ? 1 : 0);
}

// Turns an instance into a plane with its own geometry, to be called before changing shared data.
// Its materials and frames are already its own and are kept. Without a usable source it just
// becomes an ordinary plane with no copied geometry.
void Plane::make_unique() {
  if (!is_instance) return;
  release_buffer_references();
  is_instance = 0;
  const Plane* s = source;
  if (!s || !s->frames) return;
  // The add calls return the index of the first new element, and the copies below are offset by
  // it: with first_triangle 10, indices are written from element 30.
  const int32_t first_vertex = add_vertices(s->vertex_count);
  const int32_t first_triangle = add_triangles(s->triangle_count);
  const uint8_t* src_vertices = nullptr;
  for (uint8_t* a : s->vertex_arrays)
    if (a && !src_vertices) src_vertices = a;
  // The source may have another format than this plane; only a matching array is copied.
  if (src_vertices && s->vertex_format == vertex_format && vertex_format >= 1 && vertex_format <= FORMATS &&
      current_array() && s->vertex_count > 0)
    std::memcpy(current_array() + size_t(first_vertex) * size_t(stride_of(vertex_format)), src_vertices,
                size_t(s->vertex_count) * size_t(stride_of(vertex_format)));
  if (s->triangle_count > 0) {
    std::memcpy(triangles + size_t(first_triangle) * 3, s->triangles, size_t(s->triangle_count) * 6);
    std::memcpy(triangle_materials + first_triangle, s->triangle_materials, size_t(s->triangle_count) * 2);
  }
  if (s->has_strips) copy_strips(*s);
  mark_changed(CHANGE_ALL);
  if (s->material_ends && material_capacity > 0) {
    release(material_ends);
    material_ends = plane_alloc::make<uint16_t>(material_capacity);
    // The instance's material list may have changed since it was made, so only entries both planes
    // have are copied: 5 here and 3 in the source copies 3.
    std::memcpy(material_ends, s->material_ends, size_t(std::min(material_count, s->material_count)) * 2);
  }
  if (s->material_vertex_ranges && material_capacity > 0) {
    release(material_vertex_ranges);
    material_vertex_ranges = plane_alloc::make<VertexRange>(material_capacity);
    std::memcpy(material_vertex_ranges, s->material_vertex_ranges,
                size_t(std::min(material_count, s->material_count)) * 4);
  }
  changed = s->changed;
  if (s->emboss_tangents && s->emboss_binormals && s->vertex_count > 0) {
    delete[] emboss_tangents;
    delete[] emboss_binormals;
    emboss_tangents = new D3DVECTOR[size_t(vertex_capacity)];
    emboss_binormals = new D3DVECTOR[size_t(vertex_capacity)];
    std::memcpy(emboss_tangents, s->emboss_tangents, size_t(s->vertex_count) * sizeof(D3DVECTOR));
    std::memcpy(emboss_binormals, s->emboss_binormals, size_t(s->vertex_count) * sizeof(D3DVECTOR));
  }
}

// For an instance the pointer leads into the source's array, so writing through it changes the
// source and its other instances; make_unique comes first.
uint8_t* Plane::get_vertices(int32_t* stride) const {
  const Plane* p = is_instance && source ? source : this;
  const int32_t s = stride_of(p->vertex_format);
  if (stride) *stride = s;
  if (!s) return nullptr;
  return p->vertex_arrays[p->vertex_format - 1];
}

bool Plane::has_geometry() const {
  // Recursion lets an instance of an instance find the plane that really holds the counts.
  if (is_instance && source) return source->has_geometry();
  return vertex_count > 0 && triangle_count > 0;
}

// Children receive the owner only while lod_count is above 0, so set_lod_levels has to come before
// this call.
void Plane::set_owner(Actor* actor) {
  owner = actor;
  if (lod_count > 0)
    for (Plane* l : lods)
      if (l) l->owner = actor;
}

// The request is ignored, for switching off as well as on, unless the format is 5 and the device's
// stage combiner is usable.
void Plane::set_dot3_bump(int32_t on) {
  if (vertex_format == 5 && render_device.stage_combiner_ok) dot3_bump = on;
}

// Packs the switches into one value: bump and tint together give 0x81.
uint32_t Plane::shader_flags() const {
  return (dot3_bump ? 0x01u : 0u) | (scattering ? 0x40u : 0u) | (tint_enabled ? 0x80u : 0u);
}

// In queue class 4 the owning actor's mark replaces the plane's own, so all its planes in that
// class share one.
int32_t Plane::get_stencil_mark() const {
  if (queue_class == 4 && owner) return owner->get_stencil_mark();
  return stencil_mark;
}

// ---- levels of detail and attachments ----------------------------------------------------------

Plane* Plane::set_lod_plane(int32_t i, Plane* plane) {
  // Levels count from 1. On a bad level nothing is attached and the caller still owns the plane;
  // otherwise this plane takes ownership. The plane must not already sit in slot i, whose occupant
  // is deleted first.
  if (i < 1 || i > LODS) return nullptr;
  delete_lod_plane(i);
  Plane* child = plane ? plane : new Plane(*this);
  child->set_lod_parent(this, i);
  return child;
}

void Plane::set_lod_parent(Plane* parent, int32_t i) {
  if (parent == lod_parent) return;
  // The old parent's slot is cleared only if it still points here, so a plane that has since taken
  // the slot is not unhooked.
  if (lod_parent && lod_index >= 1 && lod_index <= LODS && lod_parent->lods[lod_index - 1] == this)
    lod_parent->lods[lod_index - 1] = nullptr;
  lod_parent = nullptr;
  lod_index = 0;
  if (!parent || i < 1 || i > LODS) return;
  parent->lods[i - 1] = this;
  lod_parent = parent;
  lod_index = uint8_t(i);
}

void Plane::delete_lod_plane(int32_t i) {
  if (i < 1 || i > LODS || !lods[i - 1]) return;
  Plane* child = lods[i - 1];
  // Both links are cut before the delete, so the child's destructor finds no parent and does not
  // reach back into this plane.
  lods[i - 1] = nullptr;
  child->lod_parent = nullptr;
  child->lod_index = 0;
  delete child;
}

void Plane::delete_lod_planes() {
  for (int32_t i = LODS; i >= 1; --i) delete_lod_plane(i);
  lod_count = 0;
  set_lod_parent(nullptr, 0);
}

void Plane::set_lod_levels(int32_t count, float distance) {
  lod_count = int8_t(count < 0 ? 0 : count > LODS ? LODS : count);
  lod_distance = distance;
}

// With fallback, an empty level yields the nearest filled one below it: asking for level 2 when
// only level 1 is filled returns level 1. Levels above LODS are treated as LODS.
Plane* Plane::get_lod_plane(int32_t i, int fallback) const {
  if (i > LODS) i = LODS;
  if (i < 1) return nullptr;
  if (!fallback) return lods[i - 1];
  for (; i >= 1; --i)
    if (lods[i - 1]) return lods[i - 1];
  return nullptr;
}

// Deletes the plane's own frames before borrowing, so pointers to them become invalid. The
// borrowed ones stay the parent's property and must outlive their use here.
void Plane::share_frames(Plane* parent) {
  if (owns_frames) delete[] frames;
  owns_frames = 0;
  frames = parent ? parent->frames : nullptr;
}

// Takes ownership of the plane and deletes the one it replaces. Passing the current mesh again
// keeps it, and null just removes it.
void Plane::set_shadow_mesh(Plane* plane) {
  if (shadow_mesh && shadow_mesh != plane) {
    shadow_mesh->owner_plane = nullptr;
    delete shadow_mesh;
  }
  shadow_mesh = plane;
  if (plane) plane->owner_plane = this;
}

// Same ownership rule as set_shadow_mesh, but copy_instance does not carry this plane over, so a
// copy starts without one.
void Plane::set_shadow_plane(Plane* plane) {
  if (shadow_volume && shadow_volume != plane) {
    shadow_volume->owner_plane = nullptr;
    delete shadow_volume;
  }
  shadow_volume = plane;
  if (plane) plane->owner_plane = this;
}
