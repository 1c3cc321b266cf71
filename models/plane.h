// The one mesh class of the engine. A Plane owns vertices in one of eight vertex formats, a list of
// triangles (or lines and points) with a material id each, its materials, one Frame per rigid part
// or bone, optional strips, device buffers, up to four level-of-detail children, an attached
// shadow mesh and shadow-volume plane, and emboss bump data. An instance borrows the geometry and
// buffers of its source and owns only its Frames and Materials until its first edit copies them.
//
// Vertex formats (ids of the engine's vertex format table): 1 lit (36 bytes), 2 four texture sets
// (60), 3 cube-mapped box (28), 4 unlit (24), 5 dot3 bump (72), 6 point sprites (20), 7 hardware
// skinned, two bones (72), 8 two-matrix blend (40). A triangle whose third index is 0xFFFF is a
// line, one whose second index is also 0xFFFF a point.
//
// A Plane is the mesh the scene draws (SceneMesh): sector meshes, the sky box and actor planes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/math3d.h"
#include "engine3d/restore_record.h"
#include "engine3d/scene_mesh.h"
#include "foundation/byte_io.h"
#include "models/material.h"

class Actor;
class Camera;
class File;
class FileMem;
class GpuIndexBuffer;
class GpuVertexBuffer;
class RenderQueue;
class Skin;
class Light;
class Texture;
struct MeshEffectRow;
struct ShadowVolumeResult;

class Plane : public SceneMesh {
 public:
  static constexpr int FORMATS = 8;  // vertex formats 1..8
  static constexpr int LODS = 4;
  static constexpr uint16_t NONE = 0xFFFF;  // line and point marker, no material
  static constexpr uint32_t CHANGE_GENERAL = 1, CHANGE_VERTICES = 2, CHANGE_TRIANGLES = 4, CHANGE_ALL = 7;

  struct VertexRange {
    uint16_t lowest, highest;
  };

  Plane(int8_t format, uint8_t mode);
  // An empty shell of the same vertex format, buffer mode and dot3 flag (new LOD children).
  explicit Plane(const Plane& shape);
  Plane& operator=(const Plane&) = delete;
  // Virtual (through SceneMesh) so that derived meshes (the sky box) are deleted whole through a
  // Plane or SceneMesh pointer.
  ~Plane() override;

  // Lifecycle.
  // frames = 0 takes the Frames of the LOD parent (none without one).
  void init(int32_t vertices, int32_t triangles, int32_t materials, int32_t frames);
  void free();
  void clear();
  void copy_instance(const Plane& source_plane, int instance);
  void make_unique();

  // Accessors.
  Frame* get_frames() const { return frames; }
  Frame* get_frame(int32_t i) const { return frames && i >= 0 && i < frame_count ? &frames[i] : nullptr; }
  // The first Frame, which places the plane.
  Frame* get_frame() override { return get_frame(0); }
  // The vertex array of the current format (the source's for an instance) and its stride.
  uint8_t* get_vertices(int32_t* stride) const;
  bool has_geometry() const override;
  void set_owner(Actor* actor);
  void set_tint(D3DCOLOR c) override { tint = c; }
  D3DCOLOR get_tint() const { return tint; }
  void set_tint_enabled(int32_t on) override { tint_enabled = on; }
  int32_t get_tint_enabled() const { return tint_enabled; }
  void set_scattering(int32_t on) { scattering = on; }
  int32_t get_scattering() const { return scattering; }
  void set_dot3_bump(int32_t on);
  int32_t get_dot3_bump() const { return dot3_bump; }
  uint32_t shader_flags() const;

  // Level of detail and attachments.
  Plane* set_lod_plane(int32_t i, Plane* plane);
  void set_lod_parent(Plane* parent, int32_t i);
  void delete_lod_plane(int32_t i);
  void delete_lod_planes();
  void set_lod_levels(int32_t count, float distance);
  Plane* get_lod_plane(int32_t i, int fallback) const;
  void share_frames(Plane* parent);
  void set_shadow_mesh(Plane* plane);
  void set_shadow_plane(Plane* plane);
  Plane* get_shadow_mesh() const { return shadow_mesh; }
  Plane* get_shadow_plane() const { return shadow_volume; }
  void set_stencil_mark(int32_t mark) { stencil_mark = mark; }
  int32_t get_stencil_mark() const;
  // The stencil shadow volume for one light, placed by the first Frame (shadow_volume.cpp).
  void build_shadow_volume(const Light& light, float extra_length, ShadowVolumeResult& out);

  // Building and editing. The array operations answer the index of the first new element.
  int32_t add_vertices(int32_t n);
  int32_t add_triangles(int32_t n);
  int32_t add_materials(int32_t n);
  // Adds the source's materials this plane lacks (an equal one is shared); answers, for each of the
  // source's materials, its index here.
  std::vector<uint16_t> share_materials(const Plane& source);
  // Appends the source's triangles over its vertices copied here from `first_vertex` on, their
  // materials through the map that share_materials answered (indices past the source's vertices and
  // materials past the map stay as they are).
  void append_triangles(const Plane& source, int32_t first_vertex, const std::vector<uint16_t>& material_map);
  void set_triangle(int32_t i, uint16_t material, uint16_t v0, uint16_t v1, uint16_t v2);
  void set_line(int32_t i, uint16_t material, uint16_t v0, uint16_t v1);
  void set_point(int32_t i, uint16_t material, uint16_t v0);
  void mark_changed(uint32_t flags) override;
  void convert_vertex_format(int8_t format);
  void group_by_material(int reorder);
  int32_t add_strip_indices(int32_t material, int32_t n);
  void clear_strips(int release);
  void set_use_strips(int on);
  void copy_strips(const Plane& other);
  void compute_tangent_space();
  void set_bump_mode(int32_t mode);
  void build_emboss_basis();
  void update_emboss_offsets();
  void append_copy(const Plane& s, int keep_space, int material_mode);
  // The last triangle (1-based) that the segment hits, 0 for none; t gets the smallest parameter.
  int32_t hit_test(float& t, const Segment& segment) const;
  // The material id of triangle n (1-based), from the source's list when this plane shares its
  // geometry; -1 when there is none.
  int32_t triangle_material(int32_t n) const;
  void transform_to_world();
  void copy_materials(const Plane& other);
  Material& material(int32_t i) { return materials[i]; }
  const Material& material(int32_t i) const { return materials[i]; }

  // Drawing.
  int update_buffers();
  static void release_buffers(void* owner, int32_t mode, int32_t value);
  void on_device_lost();
  void render(Camera& camera, int32_t pass, int32_t variant) override;
  // Files the draws of `pass` into the queue's batches; the caller has written the light set into
  // the queue's current key. The arrays and buffers handed over stay valid until the flush.
  void queue_render(RenderQueue& queue, Camera& camera, int32_t pass) override;
  void draw_batch(Camera& camera, int32_t pass, int32_t variant);
  int32_t select_lod(Camera& camera) const;
  int uses_state(int32_t pass) const;
  void update_pass2_state();
  bool has_reflective_material() const;

  // Mirror and reflection passes.
  void render_mirror(Camera& camera) override;
  int render_reflection(int32_t material_index, Camera& camera, Texture* target, D3DMATRIX& texture_matrix);

  // The rest of the scene's view (plane_scene.cpp). The material flag word is `state_d`; material
  // questions outside the materials answer 0 or null.
  void clear_material_flags(uint32_t bits) override;
  void set_material_flags(uint32_t word) override;
  int mesh_material_count() const override { return material_count; }
  uint32_t material_stage_mode(int i) const override;
  float material_reflection(int i) const override;
  Texture* material_texture(int i, int stage) const override;
  // Every material replaced by `replacement` (its flags as `state_d`) for one draw of pass `pass`.
  void render_with_material(Camera& camera, int pass, const MaterialOverride& replacement) override;
  // The volume placed by `world`.
  bool build_shadow_volume(Camera& camera, const Light& light, const D3DMATRIX& world, float extrusion,
                           ShadowVolume& out) override;
  // A reflective material makes the plane a candidate for the mirror pass.
  bool has_transparent_material() const override { return has_reflective_material(); }
  bool draw_reflection(int material_index, Camera& camera, Texture* target,
                       D3DMATRIX& texture_matrix) override {
    return render_reflection(material_index, camera, target, texture_matrix) != 0;
  }
  // Stores the texture transform and stage of a material's reflection, where drawing picks them up.
  void keep_reflection(int material_index, int stage, const D3DMATRIX& texture_matrix) override;
  bool draws_in_pass(int pass) const override { return uses_state(pass) != 0; }
  // Formats 1, 2, 4, 5 and 8, placed by the first Frame unless in world space; an instance is made
  // unique first.
  bool visit_vertices(VertexVisitor& visitor) override;
  // The owner actor's world sphere.
  bool owner_sphere(Sphere& out) const override;

  // The tagged block: writes or reads one whole plane. Reading refuses a block whose counts do not
  // fit its data or whose triangles, strips or materials point outside it: the plane is left empty,
  // a warning names the file and 0 is answered. A wrong tag answers 0 silently.
  int write_tagged(File& file) const;
  void write_tagged(bytes::Writer& out) const;
  // Where a tagged block written in pieces stands.
  struct TaggedWrite {
    uint8_t part = 0;
    int32_t next = 0;
  };
  // Writes the next piece of the tagged block: the head, at most `items` vertices or triangles
  // (at least one), or the tail; answers whether more follow. The pieces join into the bytes of
  // write_tagged, while the plane stays as it is.
  bool write_tagged_piece(bytes::Writer& out, TaggedWrite& at, int32_t items) const;
  int read_tagged(FileMem& image, int asynchronous);
  int read_tagged(bytes::Reader& in, const char* file_name, int asynchronous);

  // Mesh files: ".SMO" (static) and ".AM1" (skinned) in versions 0, 50 and 500. A refused version
  // answers 0 silently; a file whose counts, indices or ids do not fit it is refused with a warning
  // naming it, the plane and skin left empty. The writer stores version 50 static.
  int read(FileMem& image, int asynchronous);
  int read_skinned(FileMem& image, Skin& skin, int allow_hw_skin, int asynchronous);
  int write(File& file);
  int write_v50(bytes::Writer& out);

  // Fields (their order follows the record the engine was designed around).
  Frame* frames = nullptr;
  int8_t vertex_format = 0;
  uint8_t buffer_mode = 0;  // 0 own static buffers, 1 the device's shared dynamic buffers
  uint8_t frame_count = 0;
  uint8_t owns_frames = 0;
  uint8_t mixed_primitives = 0;
  uint8_t pass2_state = 255;  // 255 unknown, 0 some material in pass 2, 1 none
  uint8_t changed = 0;
  uint8_t is_instance = 0;
  const Plane* source = nullptr;
  int32_t vertex_count = 0;
  int32_t vertex_capacity = 0;
  int32_t in_world_space = 0;
  uint8_t* vertex_arrays[FORMATS] = {};
  D3DCOLOR tint = 0xFFFFFFFF;
  int32_t triangle_count = 0;
  int32_t triangle_capacity = 0;
  uint16_t* triangles = nullptr;  // three per triangle
  uint16_t* triangle_materials = nullptr;
  uint8_t use_strips = 0;
  uint8_t has_strips = 0;
  uint16_t strip_primitive_total = 0;
  uint16_t* strip_lengths = nullptr;  // per material
  int32_t strip_index_capacity = 0;
  int32_t strip_index_count = 0;
  uint16_t* strip_indices = nullptr;
  int32_t material_count = 0;
  int32_t material_capacity = 0;
  Material* materials = nullptr;
  int32_t queue_class = 0;  // 4 for actor planes
  Actor* owner = nullptr;
  D3DVECTOR bump_light{0.0f, 0.0f, 0.0f};
  D3DMATRIX* texture_matrices = nullptr;  // per material
  int32_t* projected_stages = nullptr;    // per material, -1 none
  uint32_t change_flags = 0;
  GpuVertexBuffer* vertex_buffer = nullptr;
  GpuIndexBuffer* index_buffer = nullptr;
  RestoreRecord restore_record{};
  uint16_t* material_ends = nullptr;              // per material, absent until grouped
  VertexRange* material_vertex_ranges = nullptr;  // per material, absent until grouped
  int32_t queue_slots_valid = 0;
  int32_t queue_slots[4] = {};
  int32_t* queue_slot_table = nullptr;  // more than four materials
  Plane* lods[LODS] = {};
  float lod_distance = 0.0f;
  int8_t lod_count = 0;
  uint8_t lod_index = 0;
  Plane* lod_parent = nullptr;
  Plane* shadow_mesh = nullptr;
  Plane* shadow_volume = nullptr;
  Plane* owner_plane = nullptr;
  int32_t dot3_bump = 0;
  int32_t tangents_ready = 0;
  int32_t scattering = 0;
  int32_t tint_enabled = 0;
  int16_t* shadow_work = nullptr;
  int32_t stencil_mark = 0;
  int32_t bump_mode = 0;  // 0 none, 1 emboss, 2 environment bump mapping
  D3DVECTOR* emboss_tangents = nullptr;
  D3DVECTOR* emboss_binormals = nullptr;

  // The stride of a vertex format (0 for an unknown one).
  static int32_t stride_of(int32_t format);
  static void on_frame_changed(void* context);

 protected:
  // The vertex array of the current (known) format.
  uint8_t*& current_array() { return vertex_arrays[vertex_format - 1]; }

 private:
  // The fields an instance borrows from its source for one draw or test.
  struct Borrowed;
  void borrow_geometry(Borrowed& saved);
  void return_geometry(const Borrowed& saved);

  void zero_record();
  void resize_material_tables(int32_t capacity);
  void ensure_queue_slots();
  int32_t& queue_slot(int32_t material);
  void release_buffer_references();
  int32_t group_end(int32_t start) const;
  void animate_textures(Material& m, const MeshEffectRow& row);
  void draw_group(int32_t s, int32_t e, const VertexRange& range);
  // What drawing at once and queuing do before the material groups: the pass-2 test, the level of
  // detail, the buffers, the lazy tangent space and the emboss offsets. Answers the LOD child to
  // draw instead, this plane when it draws itself, or null when nothing is drawn in `pass`.
  Plane* prepare_draw(Camera& camera, int32_t pass);
  void draw_runs(int32_t s, int32_t e);
  void upload_bone_constants();
  void refuse_block(const char* file_name, const char* fault);
  bool expect_tag(bytes::Reader& in, uint32_t wanted, const char* file_name);
};
