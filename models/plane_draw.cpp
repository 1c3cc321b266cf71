// Plane: device buffers, the level-of-detail choice, drawing at once, queued and as batch copies,
// and the flip-book animation of texture-effect stages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine3d/camera.h"
#include "engine3d/fog.h"
#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "engine3d/scene.h"
#include "engine3d/shader_cache.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/plane_alloc.h"

// Draws a mesh in three ways: straight to the device, as entries in a render queue, or as a repeat
// copy that relies on state already set. The first two go through prepare_draw, which refreshes
// buffers and may hand the call to a level-of-detail child, and then walk the triangles one
// material group at a time, acting on groups whose material belongs to the requested pass. An
// instance has its source's geometry pointers swapped in while it draws, so borrow_geometry and
// return_geometry must stay paired. Change flags tell update_buffers when device copies are stale,
// and a restore callback drops or refills them around a device loss.
ModelsImports models_imports;
// At 0, update_buffers uploads the plain triangle list even for a plane with use_strips set, and
// render turns that plane's use_strips off for good.
int32_t mesh_strips_enabled = 0;

namespace {

GpuMatrix gpu(const D3DMATRIX& m) {
  GpuMatrix g;
  std::memcpy(g.m, m.m, sizeof g.m);
  return g;
}

D3DMATRIX identity() {
  D3DMATRIX m;
  matrix_identity(m);
  return m;
}

// The top byte alone marks an effect. In 0x01020005, render then takes 5 from the low 16 bits and
// 2 from bits 16 to 23 to look up the effect row.
bool is_effect(uint32_t stage_mode) {
  return (stage_mode & 0xFF000000u) == 0x01000000u;
}

// A camera without a scene counts as shadows off, so render then leaves the stencil reference
// alone.
bool shadows_on(const Camera& camera) {
  const Scene* scene = camera.get_scene();
  return scene && scene->shadows_enabled();
}

// What the render queue pools of a material.
QueuedMaterial queued(const Material& m) {
  QueuedMaterial q;
  m.to_d3dmaterial(q.colours);
  for (int k = 0; k < Material::STAGES; ++k) q.textures[k] = m.textures[k];
  q.render_mode = m.render_mode;
  q.stage_mode = m.stage_mode;
  q.state_c = m.state_c;
  q.state_d = uint32_t(m.state_d);
  q.pass = uint32_t(m.pass);
  return q;
}

}  // namespace

// Holds a plane's own geometry fields while borrowed ones stand in for them. The pointers are
// plain copies without ownership, and active stays false when nothing was swapped, which makes the
// later return a no-op.
struct Plane::Borrowed {
  int32_t vertex_count, triangle_count;
  uint16_t *triangles, *triangle_materials;
  uint16_t strip_primitive_total;
  uint16_t* strip_lengths;
  int32_t strip_index_count;
  uint16_t* strip_indices;
  uint16_t* material_ends;
  VertexRange* material_vertex_ranges;
  D3DVECTOR *emboss_tangents, *emboss_binormals;
  bool active;
};

// Saves this plane's fields first, then points them at the source's arrays if this is an instance
// with a source. Nothing is duplicated, so a write through these pointers during a draw would
// change the source too. Each path after this call has to reach return_geometry, or the instance
// keeps pointers to arrays it does not own.
void Plane::borrow_geometry(Borrowed& saved) {
  // The initialiser is positional, so its order must match the field order of Borrowed; swapping
  // two pointers of the same type would compile and restore the wrong arrays.
  saved =
      Borrowed{vertex_count,    triangle_count,    triangles,     triangle_materials, strip_primitive_total,
               strip_lengths,   strip_index_count, strip_indices, material_ends,      material_vertex_ranges,
               emboss_tangents, emboss_binormals,  false};
  if (!is_instance || !source) return;
  const Plane& s = *source;
  vertex_count = s.vertex_count;
  triangle_count = s.triangle_count;
  triangles = s.triangles;
  triangle_materials = s.triangle_materials;
  strip_primitive_total = s.strip_primitive_total;
  strip_lengths = s.strip_lengths;
  strip_index_count = s.strip_index_count;
  strip_indices = s.strip_indices;
  // Grouping tables are only borrowed when they cover this plane's materials.
  const bool fits = s.material_capacity >= material_count;
  // These tables are indexed by material id. If the source has room for 3 materials and this plane
  // has 5, id 4 would read past the end, so both become null and the drawing code falls back to
  // scanning triangles and to the full vertex range.
  material_ends = fits ? s.material_ends : nullptr;
  material_vertex_ranges = fits ? s.material_vertex_ranges : nullptr;
  emboss_tangents = s.emboss_tangents;
  emboss_binormals = s.emboss_binormals;
  saved.active = true;
}

void Plane::return_geometry(const Borrowed& saved) {
  if (!saved.active) return;
  vertex_count = saved.vertex_count;
  triangle_count = saved.triangle_count;
  triangles = saved.triangles;
  triangle_materials = saved.triangle_materials;
  strip_primitive_total = saved.strip_primitive_total;
  strip_lengths = saved.strip_lengths;
  strip_index_count = saved.strip_index_count;
  strip_indices = saved.strip_indices;
  material_ends = saved.material_ends;
  material_vertex_ranges = saved.material_vertex_ranges;
  emboss_tangents = saved.emboss_tangents;
  emboss_binormals = saved.emboss_binormals;
}

// ---- buffers ---------------------------------------------------------------------------------

int Plane::update_buffers() {
  // Frames are updated before the early returns because instances and unchanged meshes still move.
  for (int32_t i = 0; frames && i < frame_count; ++i) frames[i].update();
  if (is_instance) return 0;
  // A missing buffer forces an upload even with no change flag set, which is what refills the
  // buffers after they have been released.
  const bool missing = buffer_mode == 0 && (!vertex_buffer || !index_buffer);
  if (!(change_flags & (CHANGE_VERTICES | CHANGE_TRIANGLES)) && !missing) return 0;
  update_pass2_state();
  // In this mode no device buffers are filled; render appends the vertices and indices anew at
  // each draw.
  if (buffer_mode == 1) {
    change_flags = 0;
    return 1;
  }
  GpuDevice* device = render_device.device;
  const int32_t stride = stride_of(vertex_format);
  if (!device || !stride) return 0;
  // The dynamic bit is masked out because these buffers are filled once and rewritten only when
  // the geometry changes.
  const uint32_t usage = render_device.buffer_usage & ~uint32_t(D3DUSAGE_DYNAMIC);

  const uint32_t vertex_bytes = uint32_t(vertex_count) * uint32_t(stride);
  if (vertex_buffer) {
    GpuBufferDesc desc;
    vertex_buffer->get_desc(&desc);
    // A buffer that is large enough is reused. With a 32-byte stride, 100 vertices need 3200
    // bytes, so a buffer made for 120 vertices stays and only its first 3200 bytes are rewritten.
    if (desc.size < vertex_bytes || desc.format != D3DFMT_VERTEXDATA) {
      vertex_buffer->release();
      vertex_buffer = nullptr;
    }
  }
  if (vertex_bytes > 0) {
    if (!vertex_buffer) {
      const VertexFormat& f = get_vertex_format(uint32_t(vertex_format));
      // Format 5 is created with FVF code 0, which in Direct3D makes a buffer that is not tied to
      // a fixed-function vertex layout.
      const uint32_t fvf = vertex_format == 5 ? 0 : f.fvf;
      const uint32_t vb_usage = usage | (vertex_format == 6 ? uint32_t(D3DUSAGE_POINTS) : 0u);
      const GpuResult r =
          device->create_vertex_buffer(vertex_bytes, vb_usage, fvf, D3DPOOL_DEFAULT, &vertex_buffer);
      if (r != D3D_OK) {
        vertex_buffer = nullptr;
        error_reporter.fatal("Cannot create vertex buffer (%s)", RenderDevice::error_text(r));
        return 0;
      }
      render_device.add_restore_callback(&restore_record);
    }
    uint8_t* data = nullptr;
    const GpuResult r = vertex_buffer->lock(0, vertex_bytes, &data, D3DLOCK_NOSYSLOCK);
    if (r != D3D_OK) {
      error_reporter.fatal("Cannot lock vertex buffer (%s)", RenderDevice::error_text(r));
      return 0;
    }
    std::memcpy(data, current_array(), vertex_bytes);
    vertex_buffer->unlock();
  }

  const bool strips = use_strips && mesh_strips_enabled;
  const uint16_t* index_source = strips ? strip_indices : triangles;
  // Indices are 16 bits wide, hence the factor 2: 100 triangles give 300 indices and 600 bytes.
  const uint32_t index_bytes = uint32_t(strips ? strip_index_count : triangle_count * 3) * 2;
  if (index_buffer) {
    GpuBufferDesc desc;
    index_buffer->get_desc(&desc);
    if (desc.size < index_bytes || desc.format != index_buffer_format()) {
      index_buffer->release();
      index_buffer = nullptr;
    }
  }
  if (index_bytes > 0 && index_source) {
    if (!index_buffer) {
      const GpuResult r = device->create_index_buffer(index_bytes, usage, index_buffer_format(),
                                                      D3DPOOL_DEFAULT, &index_buffer);
      if (r != D3D_OK) {
        index_buffer = nullptr;
        error_reporter.fatal("Cannot create index buffer (%s)", RenderDevice::error_text(r));
        return 0;
      }
      render_device.add_restore_callback(&restore_record);
    }
    uint8_t* data = nullptr;
    const GpuResult r = index_buffer->lock(0, index_bytes, &data, D3DLOCK_NOSYSLOCK);
    if (r != D3D_OK) {
      error_reporter.fatal("Cannot lock index buffer (%s)", RenderDevice::error_text(r));
      return 0;
    }
    std::memcpy(data, index_source, index_bytes);
    index_buffer->unlock();
  }
  change_flags = 0;
  return 1;
}

// Callback for the restore record, where owner_plane is the Plane itself. Mode 0 drops the buffer
// references and mode 1 uploads again. An instance skips the upload because render lets it pick up
// its source's buffers at the next draw.
void Plane::release_buffers(void* owner_plane, int32_t mode, int32_t) {
  Plane* p = static_cast<Plane*>(owner_plane);
  if (mode == 0) {
    p->release_buffer_references();
  } else if (mode == 1 && !p->is_instance) {
    p->update_buffers();
  }
}

// Releases the buffers before unregistering, and does nothing when the record is not attached to a
// device.
void Plane::on_device_lost() {
  if (!restore_record.device) return;
  release_buffer_references();
  restore_record.device->remove_restore_callback(&restore_record);
}

// ---- passes and levels of detail -------------------------------------------------------------

int Plane::uses_state(int32_t pass) const {
  if (material_count == 0) return pass == 1 && has_geometry() ? 1 : 0;
  for (int32_t i = 0; i < material_count; ++i)
    if (materials[i].pass == pass) return 1;
  return 0;
}

// The flag is inverted: 1 means that no material uses pass 2, and lets render, prepare_draw and
// draw_batch leave that pass early. It is recomputed when update_buffers finds changed geometry or
// a missing buffer, so changing a material's pass alone does not refresh it through that route.
void Plane::update_pass2_state() {
  pass2_state = 1;
  for (int32_t i = 0; i < material_count; ++i)
    if (materials[i].pass == 2) pass2_state = 0;
}

bool Plane::has_reflective_material() const {
  for (int32_t i = 0; i < material_count; ++i)
    if (materials[i].reflection != 0.0f) return true;
  return false;
}

// Picks a level by the distance from the eye to the centre of the owner's sphere, with thresholds
// that double. With lod_distance 100, a distance of 99 gives level 0, 100 gives 1, 250 gives 2,
// 400 gives 3 and 800 or more gives 4. Planes without levels, without an owner or outside queue
// class 4 stay at 0.
int32_t Plane::select_lod(Camera& camera) const {
  if (lod_count == 0 || queue_class != 4 || !owner) return 0;
  D3DVECTOR eye;
  matrix_get_position(eye, camera.get_world_matrix());
  Sphere sphere;
  owner->get_sphere(sphere, true);
  const D3DVECTOR d3 = eye - sphere.centre;
  // The tests must run from the farthest threshold down, since a distance past 8 times the base
  // also passes the nearer ones.
  const float d = std::sqrt(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
  const float base = lod_distance;
  if (d >= 8.0f * base) return 4;
  if (d >= 4.0f * base) return 3;
  if (d >= 2.0f * base) return 2;
  if (d >= base) return 1;
  return 0;
}

// The end (exclusive) of the material group that starts at triangle s.
int32_t Plane::group_end(int32_t s) const {
  // With fewer than two materials or triangles the whole mesh is one group, and callers look at
  // the first triangle's material only.
  if (triangle_count < 2 || material_count < 2) return triangle_count;
  const uint16_t id = triangle_materials[s];
  if (material_ends && id < material_count) {
    // The table entry is trusted only if it lies after s and within the mesh. For material 2 on
    // triangles 10 to 24 the entry is 25; a value of 10 or less falls through to the scan, which
    // finds the end by comparing ids.
    const int32_t e = material_ends[id];
    if (e > s && e <= triangle_count) return e;
  }
  int32_t e = s + 1;
  while (e < triangle_count && triangle_materials[e] == id) ++e;
  return e;
}

// ---- texture animation -----------------------------------------------------------------------

void Plane::animate_textures(Material& m, const MeshEffectRow& row) {
  const uint32_t now = frame_clock.game_ms;
  for (int32_t j = 0; j < row.stage_count && j < Material::STAGES; ++j) {
    const MeshEffectStage& st = row.stages[j];
    if (st.frame_count <= 1 || !st.base_name[0]) continue;
    const std::string base = st.base_name;
    // An empty stage is treated as already showing frame 1, so the first texture it is given is
    // frame 2.
    const std::string current = m.textures[j] ? std::string(m.textures[j]->name) : base + "1";
    // Unsigned subtraction keeps the elapsed time right when the clock wraps past its largest
    // value.
    const uint32_t elapsed = now - m.frame_times[j];
    if (float(elapsed) < st.frame_time) continue;
    int32_t k = 0;
    const size_t at = current.find(base);
    if (at != std::string::npos) k = std::atoi(current.c_str() + at + base.size());
    // Frames count from 1 up to and including frame_count. With 4 frames, 3 goes to 4 by the first
    // branch, and 4 goes to 5 % 4 = 1. A plain modulo would turn 3 into 0 and skip the last frame.
    // A name without the base gives k = 0 and so starts at 1.
    const int32_t next = k + 1 == st.frame_count ? k + 1 : (k + 1) % st.frame_count;
    const std::string name = base + Misc::number_text(next, 1);
    // A frame not loaded yet is loaded only after a longer wait, so that slow loads stay rare.
    if (!texture_array.find(name.c_str()) && float(elapsed) < std::min(10.0f * st.frame_time, 500.0f))
      continue;
    Texture* t = texture_array.get_texture(name.c_str(), bump_mode == 2 ? Texture::BUMP : Texture::TWO_D, 0);
    if (t) {
      const int32_t stamp = texture_array.current_stamp;
      // The array's stamp is replaced only around set_texture and then put back, so other users of
      // the array keep seeing the real one.
      texture_array.current_stamp = -5000;
      m.set_texture(j, t);
      texture_array.current_stamp = stamp;
      texture_array.release(t);
    }
    // The time is also reset when no texture was returned, so a failed load is tried again after
    // another wait and not at each draw.
    m.frame_times[j] = now;
  }
}

// ---- drawing ---------------------------------------------------------------------------------

void Plane::upload_bone_constants() {
  GpuDevice* device = render_device.device;
  if (!device || !frames) return;
  const int32_t n = std::min<int32_t>(frame_count, 24);
  float rows[24 * 12];
  for (int32_t i = 0; i < n; ++i) {
    const D3DMATRIX& w = *frames[i].get_world_matrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) rows[i * 12 + r * 4 + c] = w.m[c][r];
  }
  if (n > 0) device->set_vertex_shader_constant(17, rows, uint32_t(n) * 3);
}

// Draws the entries s..e of the shared buffers by runs of equal kind.
void Plane::draw_runs(int32_t s, int32_t e) {
  // The second and third index tell the kind of an entry: NONE in the second means a point, NONE
  // only in the third a line, otherwise a triangle. Points 7, 8, 9, 11 become one call of 3 from
  // vertex 7 and one call for vertex 11.
  int32_t i = s;
  while (i < e) {
    const uint16_t* t = triangles + size_t(i) * 3;
    if (t[1] == NONE) {
      // Points: consecutive vertex numbers merge into one call.
      int32_t j = i + 1;
      while (j < e && triangles[j * 3 + 1] == NONE && triangles[j * 3 + 2] == NONE &&
             triangles[j * 3] == uint16_t(t[0] + (j - i)))
        ++j;
      render_device.draw_primitive(D3DPT_POINTLIST, t[0], uint32_t(j - i));
      i = j;
    } else if (t[2] == NONE) {
      // Lines go out one at a time, because the unused third slot lies between one line's indices
      // and the next and a longer list would read it as a vertex.
      render_device.draw_indexed_primitive(D3DPT_LINELIST, uint32_t(i) * 3, 1);
      ++i;
    } else {
      int32_t j = i + 1;
      while (j < e && triangles[j * 3 + 1] != NONE && triangles[j * 3 + 2] != NONE) ++j;
      render_device.draw_indexed_primitive(D3DPT_TRIANGLELIST, uint32_t(i) * 3, uint32_t(j - i));
      i = j;
    }
  }
}

// Draws triangles s up to but not including e with the state already set. The buffer path calls
// the device directly, so it has to add to the primitive count itself. Its range is inclusive:
// lowest 10 and highest 19 make 10 vertices.
void Plane::draw_group(int32_t s, int32_t e, const VertexRange& range) {
  if (buffer_mode == 0) {
    GpuDevice* device = render_device.device;
    device->draw_indexed_primitive(D3DPT_TRIANGLELIST, range.lowest,
                                   uint32_t(range.highest - range.lowest + 1), uint32_t(s) * 3,
                                   uint32_t(e - s));
    render_device.count_primitives(0, uint32_t(e - s));
  } else if (mixed_primitives) {
    draw_runs(s, e);
  } else {
    render_device.draw_indexed_primitive(D3DPT_TRIANGLELIST, uint32_t(s) * 3, uint32_t(e - s));
  }
}

// Returns the plane that should draw: null for nothing in this pass, a level-of-detail child, or
// this plane. Callers pass the call on when the result is another plane. If the chosen level has
// no plane, this one is drawn in its place.
Plane* Plane::prepare_draw(Camera& camera, int32_t pass) {
  if (pass == 2 && pass2_state == 1) return nullptr;
  if (const int32_t level = select_lod(camera))
    if (Plane* child = get_lod_plane(level, 1)) return child;
  update_buffers();
  // Tangents are computed once, when first needed in pass 1; tangents_ready has to be cleared for
  // them to be computed again.
  if (pass == 1 && dot3_bump && !tangents_ready) {
    compute_tangent_space();
    tangents_ready = 1;
  }
  if (!uses_state(pass)) return nullptr;
  if (pass == 1 && bump_mode == 1) update_emboss_offsets();
  return this;
}

// Draws at once. After prepare_draw it borrows geometry, sets the world transform, binds or
// appends the vertices, and then sets full material state for each matching group. There must be
// no return between borrow_geometry and the end, which is why failures only clear ready and let
// the loop be skipped.
void Plane::render(Camera& camera, int32_t pass, int32_t variant) {
  GpuDevice* device = render_device.device;
  if (!device) return;
  if (pass == 2 && pass2_state == 1) return;
  if (use_strips && !mesh_strips_enabled) {
    // Strip data is never drawn: the triangle list takes its place.
    use_strips = 0;
    if (index_buffer) index_buffer->release();
    index_buffer = nullptr;
    // Marking the triangles makes update_buffers, reached through prepare_draw below, upload the
    // triangle list, so this block has to come first. An instance uploads nothing itself and needs
    // no mark.
    if (!is_instance) mark_changed(CHANGE_TRIANGLES);
  }
  Plane* drawn = prepare_draw(camera, pass);
  if (drawn != this) {
    if (drawn) drawn->render(camera, pass, variant);
    return;
  }

  Borrowed saved;
  borrow_geometry(saved);
  const Plane& g = is_instance && source ? *source : *this;
  int32_t stride = 0;
  uint8_t* vertices = get_vertices(&stride);

  // Vertices already in world space are drawn with the identity matrix; applying the frame would
  // move them twice.
  const bool placed = frames && !in_world_space;
  const GpuMatrix world = placed ? gpu(*frames[0].get_world_matrix()) : GpuMatrix::identity();
  device->set_transform(D3DTS_WORLD, &world);
  if (vertex_format == 8 && render_device.caps.max_vertex_blend_matrices >= 2) {
    const GpuMatrix second =
        placed && frame_count > 1 ? gpu(*frames[1].get_world_matrix()) : GpuMatrix::identity();
    device->set_transform(D3DTS_WORLD1, &second);
  }

  bool ready = vertex_count > 0 && triangle_count > 0 && vertices;
  if (ready && buffer_mode == 0) {
    if (is_instance && !vertex_buffer && !index_buffer && g.vertex_buffer && g.index_buffer) {
      // The instance shares the source's buffers but takes references of its own, so either plane
      // can release independently. It also registers for the restore callback, because Direct3D
      // cannot reset a device while references to default-pool buffers remain.
      vertex_buffer = g.vertex_buffer;
      index_buffer = g.index_buffer;
      vertex_buffer->add_ref();
      index_buffer->add_ref();
      render_device.add_restore_callback(&restore_record);
    }
    if (!vertex_buffer || !index_buffer) {
      ready = false;
    } else {
      GpuResult r = device->set_stream_source(0, vertex_buffer, uint32_t(stride));
      if (r != D3D_OK) error_reporter.fatal("Cannot set vertex buffer (%s)", RenderDevice::error_text(r));
      r = device->set_indices(index_buffer, 0);
      if (r != D3D_OK) error_reporter.fatal("Cannot set index buffer (%s)", RenderDevice::error_text(r));
      render_device.want_vertex_format(uint8_t(vertex_format));
    }
  } else if (ready) {
    render_device.append_vertices(uint8_t(vertex_format), vertices, uint32_t(vertex_count));
    render_device.append_indices(triangles, uint32_t(triangle_count) * 3, 0);
  }

  if (ready && render_device.stencil_bits >= 4 && shadows_on(camera))
    device->set_render_state(D3DRS_STENCILREF,
                             get_stencil_mark() ? 1u << (render_device.stencil_bits - 1) : 0u);

  Material fallback;
  for (int32_t s = 0; ready && s < triangle_count;) {
    const int32_t e = group_end(s);
    const uint16_t id = triangle_materials[s];
    Material& m = id < material_count ? materials[id] : fallback;
    if (m.pass == pass && e > s) {
      // Starts with all vertices and narrows to the material's range only if that is ordered and
      // inside the mesh, so an unset or stale entry costs speed and not correctness.
      VertexRange range{0, uint16_t(vertex_count - 1)};
      if (material_vertex_ranges && id < material_count) {
        const VertexRange& r = material_vertex_ranges[id];
        if (r.lowest <= r.highest && r.highest < vertex_count) range = r;
      }
      GpuMaterial gm;
      m.to_d3dmaterial(gm);
      device->set_material(&gm);
      for (int k = 0; k < Material::STAGES; ++k)
        device->set_texture(uint32_t(k), m.textures[k] ? m.textures[k]->base : nullptr);
      render_device.want_render_mode(m.render_mode);
      render_device.want_stage_mode(m.stage_mode);
      render_device.want_state_c(m.state_c);
      if (tint_enabled) {
        const Colour t(tint), c(m.colour);
        // Multiplies tint and material colour per channel, scaled by 255: a tint of 255 keeps the
        // material's value and 0 removes it.
        render_device.want_texture_factor(
            Colour(t.r * c.r / 255, t.g * c.g / 255, t.b * c.b / 255, t.a * c.a / 255));
      }
      render_device.want_flags(shader_flags() | camera.fog_flags());
      render_device.want_state_d(uint32_t(m.state_d));
      if (render_device.shader_cache) render_device.shader_cache->scatter_params().distance_modifier = 1.0f;

      MeshEffectRow row;
      const bool effect =
          is_effect(m.stage_mode) && models_imports.texture_effect(int32_t(m.stage_mode & 0xFFFF),
                                                                   int32_t((m.stage_mode >> 16) & 0xFF), row);
      if (effect) animate_textures(m, row);
      if (bump_mode == 2) {
        D3DVECTOR light;
        vector_transform(light, bump_light, camera.get_d3d_view_matrix());
        light.y = -light.y;
        render_device.bump_light = light;
      }
      render_device.set_material_states(is_effect(m.stage_mode) ? 1 : 0);
      if (render_device.get_applied_flags() & 0x0E)
        camera.apply_fog(render_device.get_fog_stage());
      else if (Fog* fog = camera.get_fog())
        fog->disable();
      camera.clear_device_clip_planes();

      int32_t projected = -1;
      if (models_imports.water_detail() == 2 && m.reflection > 0.0f && id < material_count &&
          projected_stages[id] != -1) {
        // -1 means that the material has no projected stage. The 0 to 7 test matches the eight
        // texture stages of Direct3D and is repeated below, so that setup and reset happen
        // together.
        projected = projected_stages[id];
        if (projected >= 0 && projected <= 7) {
          const GpuMatrix tm = gpu(texture_matrices[id]);
          device->set_transform(D3DTS_TEXTURE0 + uint32_t(projected), &tm);
          device->set_texture_stage_state(uint32_t(projected), D3DTSS_TEXTURETRANSFORMFLAGS,
                                          D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
          device->set_texture_stage_state(uint32_t(projected), D3DTSS_TEXCOORDINDEX,
                                          uint32_t(projected) | D3DTSS_TCI_CAMERASPACEPOSITION);
        }
      }
      bool model_space[Material::STAGES] = {};
      if (effect) {
        for (int32_t j = 0; j < row.stage_count && j < Material::STAGES; ++j) {
          const MeshEffectStage& st = row.stages[j];
          if (st.model_space != 1) continue;
          D3DMATRIX mv;
          if (placed)
            matrix_multiply(mv, *frames[0].get_world_matrix(), camera.get_d3d_view_matrix());
          else
            mv = camera.get_d3d_world_matrix();
          D3DMATRIX inverse, scale = identity(), tm;
          matrix_inverse(inverse, mv);
          scale.m[0][0] = st.u_scale;
          scale.m[1][1] = st.v_scale;
          scale.m[3][0] = st.u_offset;
          scale.m[3][1] = st.v_offset;
          // The inverse is applied first and the scale and offset after it. A model x of 2 with
          // u_scale 0.5 and u_offset 0.25 gives u = 1.25.
          matrix_multiply(tm, inverse, scale);
          const GpuMatrix g2 = gpu(tm);
          device->set_transform(D3DTS_TEXTURE0 + uint32_t(j), &g2);
          model_space[j] = true;
        }
      }
      if (vertex_format == 7) upload_bone_constants();
      draw_group(s, e, range);
      // Texture transforms stay set on the device, so the stages used for this group go back to
      // their defaults before the next group or mesh inherits them.
      const GpuMatrix id_matrix = GpuMatrix::identity();
      for (int j = 0; j < Material::STAGES; ++j)
        if (model_space[j]) device->set_transform(D3DTS_TEXTURE0 + uint32_t(j), &id_matrix);
      if (projected >= 0 && projected <= 7) {
        device->set_transform(D3DTS_TEXTURE0 + uint32_t(projected), &id_matrix);
        device->set_texture_stage_state(uint32_t(projected), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->set_texture_stage_state(uint32_t(projected), D3DTSS_TEXCOORDINDEX, uint32_t(projected));
      }
    }
    // Moves on by at least one triangle even if a group end were not past s, so the loop cannot
    // hang.
    s = e > s ? e : s + 1;
  }
  fallback.release_textures();
  return_geometry(saved);
}

// Clears the remembered queue slots when they are marked invalid. Planes with more than 4
// materials also get a zeroed table, sized by capacity so that it still fits when materials are
// added up to that limit.
void Plane::ensure_queue_slots() {
  if (queue_slots_valid) return;
  for (auto& q : queue_slots) q = 0;
  if (material_count > 4) {
    plane_alloc::release(queue_slot_table);
    queue_slot_table = plane_alloc::make_zero<int32_t>(material_capacity);
  }
  queue_slots_valid = 1;
}

// Does the same group walk as render but draws nothing: each group becomes a batch entry with a
// material, a key and the frames to place it. The key has to be complete before open_batch is
// called, since it describes the batch being opened.
void Plane::queue_render(RenderQueue& queue, Camera& camera, int32_t pass) {
  Plane* drawn = prepare_draw(camera, pass);
  if (drawn != this) {
    if (drawn) drawn->queue_render(queue, camera, pass);
    return;
  }

  Borrowed saved;
  borrow_geometry(saved);
  const Plane& g = is_instance && source ? *source : *this;
  int32_t stride = 0;
  const uint8_t* vertices = get_vertices(&stride);
  Frame* queue_frames = in_world_space ? nullptr : frames;
  const uint32_t queue_bones = in_world_space ? 0u : frame_count;
  int32_t queue_pass = queue_class;
  // In class 4 an owner with a positive kind selects its own pass: kind 2 goes to pass 11. Other
  // planes use their class number directly.
  if (queue_class == 4 && owner && owner->kind > 0) queue_pass = owner->kind + 9;
  queue.select_pass(queue_pass);
  BatchKey& key = queue.current_batch_key();
  key.vertex_format = vertex_format;
  ensure_queue_slots();
  // An instance that has not yet taken buffer references in render queues with its source's
  // buffers.
  GpuVertexBuffer* vb = vertex_buffer ? vertex_buffer : g.vertex_buffer;
  GpuIndexBuffer* ib = index_buffer ? index_buffer : g.index_buffer;

  Material fallback;
  int32_t fallback_slot = 0;
  for (int32_t s = 0; vertices && s < triangle_count;) {
    const int32_t e = group_end(s);
    const uint16_t id = triangle_materials[s];
    const bool known = id < material_count;
    const Material& m = known ? materials[id] : fallback;
    if (m.pass == pass && e > s) {
      // The reference lets the slot found now be stored back and offered as the first guess next
      // time; triangles without a known material use a local slot that is forgotten afterwards.
      int32_t& cached = known ? queue_slot(id) : fallback_slot;
      cached = queue.find_material(cached, queued(m));
      key.material = cached;
      key.flags = int32_t(shader_flags());
      int32_t low = 0, high = vertex_count;
      if (material_vertex_ranges && known) {
        const VertexRange& r = material_vertex_ranges[id];
        if (r.lowest <= r.highest && r.highest < vertex_count) {
          low = r.lowest;
          // The queue takes an exclusive end, unlike the stored range: 10 to 19 becomes 10 and 20.
          high = r.highest + 1;
        }
      }
      if (buffer_mode == 0) {
        if (vb && ib) {
          key.primitive_type = D3DPT_TRIANGLELIST;
          queue.open_batch(0);
          queue.add_indexed_buffer_primitives(vb, uint32_t(low), uint32_t(high), ib, uint32_t(s) * 3,
                                              uint32_t(e) * 3, uint32_t(e - s), queue_frames, queue_bones);
        }
      } else if (!mixed_primitives) {
        key.primitive_type = D3DPT_TRIANGLELIST;
        queue.open_batch(0);
        queue.add_indexed_primitives(vertices, uint32_t(low), uint32_t(high), triangles, uint32_t(s) * 3,
                                     uint32_t(e) * 3, uint32_t(e - s), queue_frames, queue_bones);
      } else {
        for (int32_t i = s; i < e;) {
          const uint16_t* t = triangles + size_t(i) * 3;
          if (t[1] == NONE) {
            key.primitive_type = D3DPT_POINTLIST;
            queue.open_batch(0);
            queue.add_primitives(vertices, t[0], t[0] + 1u, 1, queue_frames, queue_bones);
            ++i;
          } else if (t[2] == NONE) {
            key.primitive_type = D3DPT_LINELIST;
            queue.open_batch(0);
            queue.add_indexed_primitives(vertices, 0, uint32_t(vertex_count), triangles, uint32_t(i) * 3,
                                         uint32_t(i) * 3 + 2, 1, queue_frames, queue_bones);
            ++i;
          } else {
            int32_t j = i + 1;
            while (j < e && triangles[j * 3 + 1] != NONE && triangles[j * 3 + 2] != NONE) ++j;
            key.primitive_type = D3DPT_TRIANGLELIST;
            queue.open_batch(0);
            queue.add_indexed_primitives(vertices, uint32_t(low), uint32_t(high), triangles, uint32_t(i) * 3,
                                         uint32_t(j) * 3, uint32_t(j - i), queue_frames, queue_bones);
            i = j;
          }
        }
      }
    }
    s = e > s ? e : s + 1;
  }
  fallback.release_textures();
  return_geometry(saved);
}

// Draws a further copy of a mesh with only its own placement set. Materials, textures and vertex
// streams are not touched, so they must already be in place from an earlier draw, and no level of
// detail is chosen.
void Plane::draw_batch(Camera&, int32_t pass, int32_t) {
  GpuDevice* device = render_device.device;
  if (!device) return;
  if (pass == 2 && pass2_state == 1) return;
  update_buffers();
  Borrowed saved;
  borrow_geometry(saved);
  // Format 7 takes its placement from the bone constants uploaded below, so the world transform is
  // left alone.
  if (vertex_format != 7) {
    const GpuMatrix world =
        frames && !in_world_space ? gpu(*frames[0].get_world_matrix()) : GpuMatrix::identity();
    device->set_transform(D3DTS_WORLD, &world);
  }
  // The whole mesh goes out in one call, so the first triangle's material decides the pass for all
  // of it. Without a valid material the pass is 1, as in uses_state.
  const int32_t pass_of_first = triangle_count > 0 && triangle_materials[0] < material_count
                                    ? materials[triangle_materials[0]].pass
                                    : 1;
  if (triangle_count > 0 && vertex_count > 0 && pass_of_first == pass) {
    if (vertex_format == 7) upload_bone_constants();
    if (buffer_mode == 0) {
      if (vertex_buffer || index_buffer) {
        device->draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, uint32_t(vertex_count), 0,
                                       uint32_t(triangle_count));
        render_device.count_primitives(0, uint32_t(triangle_count));
      }
    } else if (mixed_primitives) {
      draw_runs(0, triangle_count);
    } else {
      render_device.draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, uint32_t(triangle_count));
    }
  }
  return_geometry(saved);
}
