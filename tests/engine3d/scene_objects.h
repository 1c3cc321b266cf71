// Small implementations of the scene's mesh, actor and sprite interfaces for the tests: they log
// what the scene asks of them and, when given vertices, draw them through the render device.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sprite.h"
#include "engine3d/texture.h"
#include "engine3d/vertex_records.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/png_image.h"

// Every call the test objects see, in order ("floor render 1", "actor A render 2", ...).
inline std::vector<std::string>& scene_log() {
  // A static inside an inline function is one object for the whole program, so every source file
  // that includes this header appends to the same log. It keeps growing across renders; a test
  // that wants the lines of one render must clear it first.
  static std::vector<std::string> log;
  return log;
}

// Compares whole lines, so "sky render 1" does not count "sky render 12"; each match adds 1
// through the bool.
inline int log_count(const std::string& line) {
  int n = 0;
  for (const std::string& l : scene_log()) n += l == line;
  return n;
}

// Answers the first exact match, or -1. When two indexes are compared to prove an order, check for
// -1 first, because a missing line would otherwise look like the earliest one.
inline int log_index(const std::string& line) {
  for (size_t i = 0; i < scene_log().size(); ++i)
    if (scene_log()[i] == line) return static_cast<int>(i);
  return -1;
}

// Draws the camera's scene twice (the stencil reference comes from the frame before), presents it
// and reads the 1024 x 768 frame back.
inline PngImage draw_scene_twice(Camera& camera) {
  for (int i = 0; i < 2; ++i) {
    camera.render();
    render_device.present();
  }
  // The size is written here and not asked of the device, so the front buffer must really be 1024
  // x 768 for the pixels to fit the image. It is read after the second present.
  return PngImage{1024, 768, read_front(render_device.device)};
}

// An ambient light of grey `ambient` and a warm shadow-casting sun from heading -0.6 at `sun_pitch`;
// answers the sun.
inline Light* add_ambient_and_sun(Scene& scene, uint8_t ambient, float sun_pitch) {
  Light* a = scene.add_light();
  a->init(Light::AMBIENT);
  a->colour = Colour(ambient, ambient, ambient, 255);
  Light* sun = scene.add_light();
  sun->init(Light::DIRECTIONAL);
  sun->colour = Colour(255, 240, 220, 255);
  sun->heading = -0.6f;
  sun->pitch = sun_pitch;
  sun->set_casts_shadows(1);
  // Heading and pitch are plain field writes that the light cannot notice, so it is told
  // afterwards that they changed.
  sun->invalidate();
  return sun;
}

// A mesh of format-1 triangles with one material.
class TestMesh : public SceneMesh {
 public:
  explicit TestMesh(std::string mesh_name = "mesh") : name(std::move(mesh_name)) {}

  bool has_geometry() const override { return geometry; }
  Frame* get_frame() override { return &frame; }

  // Logs before the pass is tested, so the log shows what the scene asked for even when nothing is
  // drawn. With the default pass of 1, a call with type 2 leaves a line and no triangles.
  void render(Camera& camera, int type, int) override {
    scene_log().push_back(name + " render " + std::to_string(type));
    if (type == pass) draw(camera, render_mode, stage_mode, flags, texture);
  }

  // The queued counterpart of render: it fills in the key of the current batch, opens the batch
  // and then adds the triangles. An empty mesh, or a type other than its pass, leaves just the log
  // line.
  void queue_render(RenderQueue& queue, Camera&, int type) override {
    scene_log().push_back(name + " queue " + std::to_string(type));
    if (type != pass || vertices.empty()) return;
    queue.select_pass(type);
    BatchKey& key = queue.current_batch_key();
    key.vertex_format = 1;
    key.flags = static_cast<int32_t>(flags);
    QueuedMaterial m;
    m.colours = material;
    m.textures[0] = texture;
    m.render_mode = render_mode;
    m.stage_mode = stage_mode;
    m.state_d = cull_word;
    m.pass = static_cast<uint32_t>(type);
    // Last time's handle goes in and the answer replaces it, so the mesh carries one handle from
    // frame to frame, starting at 0.
    material_handle = queue.find_material(material_handle, m);
    key.material = material_handle;
    key.primitive_type = D3DPT_TRIANGLELIST;
    queue.open_batch(0);
    const uint32_t n = static_cast<uint32_t>(vertices.size());
    // The vertices are an unindexed triangle list, so n / 3 is the primitive count: a box from
    // add_box has 36 vertices and 12 triangles.
    queue.add_primitives(vertices.data(), 0, n, n / 3, &frame, 0);
  }

  void set_tint(D3DCOLOR colour) override {
    tint = colour;
    scene_log().push_back(name + " tint");
  }
  void set_tint_enabled(int flag) override {
    tint_on = flag;
    scene_log().push_back(name + " tint " + std::to_string(flag));
  }
  // Clears the given bits and keeps the rest, while set_material_flags replaces the whole word.
  // From the initial 0x0F00, clearing 0x0100 leaves 0x0E00.
  void clear_material_flags(uint32_t bits) override { material_flags &= ~bits; }
  void set_material_flags(uint32_t word) override { material_flags = word; }
  int mesh_material_count() const override { return 1; }
  uint32_t material_stage_mode(int) const override { return stage_mode; }
  float material_reflection(int) const override { return reflection; }
  Texture* material_texture(int, int stage) const override { return stage == 0 ? texture : nullptr; }

  void render_with_material(Camera& camera, int type, const MaterialOverride& m) override {
    scene_log().push_back(name + " projected " + std::to_string(type) + " " +
                          std::to_string(m.stage_mode & 0xFF));
    // Kept before the pass test, so a test can inspect the override even when the call draws
    // nothing.
    last_override = m;
    if (type != pass) return;
    GpuDevice* device = render_device.device;
    // Binds all four stages, with null where the override has no texture, so none is left over
    // from an earlier draw. That is why draw is then told not to set a texture: it would replace
    // stage 0 with null.
    for (uint32_t s = 0; s < 4; ++s) device->set_texture(s, m.textures[s] ? m.textures[s]->base : nullptr);
    draw(camera, m.render_mode, m.stage_mode, m.flags & 0xFF, nullptr, false);
  }

  bool build_shadow_volume(Camera&, const Light& light, const D3DMATRIX&, float extrusion,
                           ShadowVolume& out) override;

  bool has_transparent_material() const override { return transparent; }
  void render_mirror(Camera&) override { scene_log().push_back(name + " mirror"); }
  // Draws nothing, but reports success with an identity matrix, so the caller has a valid result
  // to carry on with.
  bool draw_reflection(int material, Camera&, Texture*, D3DMATRIX& out) override {
    scene_log().push_back(name + " reflection " + std::to_string(material));
    matrix_identity(out);
    return true;
  }
  void keep_reflection(int material, int stage, const D3DMATRIX&) override {
    scene_log().push_back(name + " keep " + std::to_string(material) + " " + std::to_string(stage));
  }

  // Draws the triangles with the given material words.
  void draw(Camera& camera, uint32_t mode, uint32_t stages, uint32_t own_flags, Texture* tex,
            bool set_texture = true) {
    // A mesh without vertices just logs, which is all that the tests of call order need.
    if (vertices.empty() || !render_device.device) return;
    GpuDevice* device = render_device.device;
    if (set_texture) device->set_texture(0, tex ? tex->base : nullptr);
    device->set_material(&material);
    const GpuMatrix world = gpu_matrix(*frame.get_world_matrix());
    device->set_transform(D3DTS_WORLD, &world);
    render_device.want_render_mode(mode);
    render_device.want_stage_mode(stages);
    render_device.want_state_c(0);
    render_device.want_state_d(cull_word);
    // The camera's fog flags are merged with the mesh's own; with fogged off the own flags stand
    // alone.
    render_device.want_flags((fogged ? camera.fog_flags() : 0u) | own_flags);
    render_device.append_vertices(1, vertices.data(), static_cast<uint32_t>(vertices.size()));
    render_device.set_material_states(0);
    camera.apply_fog(render_device.get_fog_stage());
    render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(vertices.size() / 3));
  }

  // Appends a quad a, b, c, d (two triangles) with one normal and colour.
  void add_quad(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c, const D3DVECTOR& d,
                const D3DVECTOR& normal, uint32_t colour = 0xFFFFFFFF, float uv_scale = 1.0f) {
    const Vertex36 v[4] = {{a, normal, colour, {0, 0}},
                           {b, normal, colour, {uv_scale, 0}},
                           {c, normal, colour, {uv_scale, uv_scale}},
                           {d, normal, colour, {0, uv_scale}}};
    // Triangles a b c and a c d cross the diagonal in opposite directions, c to a and then a to c.
    // build_shadow_volume relies on this to recognise two triangles as neighbours.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) vertices.push_back(v[i]);
  }

  // A floor over [x0, x1] x [y0, y1] at height 0: n x n quads facing up.
  void add_floor(float x0, float y0, float x1, float y1, int n, uint32_t colour) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // For x0 = 0, x1 = 100 and n = 4, column 1 runs from 25 to 50. The product is a float
        // before the division, so no fraction is lost, and neighbouring quads compute their common
        // edge with the same expression.
        const float ax = x0 + (x1 - x0) * i / n, bx = x0 + (x1 - x0) * (i + 1) / n;
        const float ay = y0 + (y1 - y0) * j / n, by = y0 + (y1 - y0) * (j + 1) / n;
        add_quad({ax, ay, 0}, {bx, ay, 0}, {bx, by, 0}, {ax, by, 0}, {0, 0, 1}, colour);
      }
  }

  // An axis-aligned box with outward normals.
  void add_box(const D3DVECTOR& lo, const D3DVECTOR& hi, uint32_t colour = 0xFFFFFFFF) {
    // Needs lo below hi on each axis, or the fixed normals no longer point outward. The corners of
    // each face run counter-clockwise seen from outside, so two faces meeting at an edge run along
    // it in opposite directions, as build_shadow_volume expects.
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}, colour);   // top
    add_quad({x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, {0, 0, -1}, colour);  // bottom
    add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0}, colour);   // +x
    add_quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {-1, 0, 0}, colour);  // -x
    add_quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {0, 1, 0}, colour);   // +y
    add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0}, colour);  // -y
  }

  std::string name;
  bool geometry = true;
  Frame frame;
  int pass = 1;
  uint32_t render_mode = 0;
  uint32_t stage_mode = 0;
  uint32_t flags = 0;
  uint32_t cull_word = 2;  // no culling
  bool fogged = true;
  Texture* texture = nullptr;
  GpuMaterial material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
  std::vector<Vertex36> vertices;
  float reflection = 0.0f;
  bool transparent = false;
  D3DCOLOR tint = 0;
  // -1 means set_tint_enabled was not called, which differs from a call with 0.
  int tint_on = -1;
  uint32_t material_flags = 0x0F00;
  MaterialOverride last_override;
  int32_t material_handle = 0;
  // Shadow volume scratch.
  std::vector<Vertex36> volume_vertices;
  std::vector<uint16_t> volume_indices;
  bool volume_camera_inside = false;
};

// The side walls of the shadow volume of a convex mesh under a directional light: every edge
// between a face turned to the light and one turned away, extruded along the light.
inline bool TestMesh::build_shadow_volume(Camera&, const Light& light, const D3DMATRIX&, float extrusion,
                                          ShadowVolume& out) {
  volume_vertices.clear();
  volume_indices.clear();
  const GpuVector3& d = light.record().direction;
  const D3DVECTOR dir{d.x, d.y, d.z};
  const size_t n = vertices.size() / 3;
  // The direction is the way the light travels, so a face is lit when its normal points against
  // it. Under (0, 0, -1) a box's top gives -1 and is lit; its sides give 0 and count as unlit. The
  // first corner's normal stands for the triangle, as add_quad gives all corners the same one.
  auto lit = [&](size_t t) { return dot_product(vertices[t * 3].normal, dir) < 0.0f; };
  // Corners are stored once per triangle, so neighbours are found by position within a small
  // tolerance and not by index.
  auto same = [](const D3DVECTOR& a, const D3DVECTOR& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
  };
  for (size_t t = 0; t < n; ++t) {
    // Starting from lit triangles alone finds each silhouette edge once, not from both sides.
    if (!lit(t)) continue;
    for (int e = 0; e < 3; ++e) {
      const D3DVECTOR& a = vertices[t * 3 + e].position;
      const D3DVECTOR& b = vertices[t * 3 + (e + 1) % 3].position;
      // The edge is on the silhouette when the triangle across it faces away from the light.
      bool silhouette = false, shared = false;
      // Looks for the triangle holding the same edge in reverse. If there is none, silhouette
      // stays false, so the outer edges of a lone floor make no walls.
      for (size_t u = 0; u < n && !shared; ++u) {
        if (u == t) continue;
        for (int f = 0; f < 3; ++f) {
          const D3DVECTOR& c = vertices[u * 3 + f].position;
          const D3DVECTOR& g = vertices[u * 3 + (f + 1) % 3].position;
          if (same(a, g) && same(b, c)) {
            shared = true;
            silhouette = !lit(u);
            break;
          }
        }
      }
      if (!silhouette) continue;
      // Indices are 16 bits wide and each edge adds four vertices, so a volume may have at most
      // 16384 silhouette edges.
      const uint16_t base = static_cast<uint16_t>(volume_vertices.size());
      const D3DVECTOR far_a = a + dir * extrusion, far_b = b + dir * extrusion;
      for (const D3DVECTOR& p : {a, b, far_b, far_a}) volume_vertices.push_back({p, {0, 0, 1}, 0, {0, 0}});
      // Corners 0 to 3 are a, b, far_b and far_a; this order winds the wall counter-clockwise seen
      // from outside, like the faces of add_box. A box lit from straight above has four silhouette
      // edges, giving 16 vertices and 24 indices.
      for (uint16_t i : {0, 2, 1, 0, 3, 2}) volume_indices.push_back(static_cast<uint16_t>(base + i));
    }
  }
  // The result points into this mesh's own vectors, so it holds until the next build on the same
  // mesh or until the mesh is gone.
  out.vertices = volume_vertices.data();
  out.vertex_count = static_cast<uint32_t>(volume_vertices.size());
  out.indices = volume_indices.data();
  out.index_count = static_cast<uint32_t>(volume_indices.size());
  // Not worked out from the camera: the test sets the flag to choose the case it wants.
  out.camera_inside = volume_camera_inside;
  return !volume_indices.empty();
}

// An actor with a fixed sphere around its frame's position.
class TestActor : public SceneActor {
 public:
  explicit TestActor(std::string actor_name = "actor", float sphere_radius = 10.0f)
      : name(std::move(actor_name)), radius(sphere_radius) {
    // The inherited pointers refer to members of this object, so an actor on a test's stack must
    // leave the scene before it goes out of scope.
    frame = &own_frame;
    mesh = &own_mesh;
  }

  void place(const D3DVECTOR& p) {
    matrix_identity(own_frame.local);
    matrix_set_position(own_frame.local, p);
    // The local matrix was written directly, so the frame must be told that it changed. Any
    // earlier rotation is lost with the identity.
    own_frame.invalidate();
  }

  void render(Camera& camera, int type) override {
    scene_log().push_back(name + " render " + std::to_string(type));
    // The mesh adds its own "actor mesh render" line after the actor's. It draws with its own
    // frame, which place does not move.
    own_mesh.render(camera, type, 0);
  }
  void queue_render(RenderQueue&, Camera&, int type) override {
    scene_log().push_back(name + " queue " + std::to_string(type));
  }
  Sphere get_sphere(bool) override {
    Sphere s;
    s.centre = position();
    s.radius = radius;
    return s;
  }
  void blend_pose(SceneMesh** caster, Frame** caster_frame) override {
    *caster = &own_mesh;
    *caster_frame = &own_mesh.frame;
  }
  float shadow_extrusion() const override { return extrusion; }
  SceneMesh* shadow_mesh() override { return precomputed; }

  std::string name;
  float radius;
  float extrusion = 2000.0f;
  SceneMesh* precomputed = nullptr;
  Frame own_frame;
  TestMesh own_mesh{"actor mesh"};
};

// Answers the scene from plain fields that a test sets, and logs updates and destruction.
class TestSprite : public SceneSprite {
 public:
  void update(Camera&) override { scene_log().push_back("sprite update"); }
  D3DVECTOR offset_position(Camera&, float r) override {
    // Remembers the radius the scene passed in and leaves the position unshifted; -1 means it was
    // never asked.
    offset_radius = r;
    return position;
  }
  SceneMesh* plane() override { return &mesh; }
  D3DVECTOR world_position() const override { return position; }
  float half_width() const override { return hw; }
  float half_height() const override { return hh; }
  // Logs the call and frees nothing itself.
  void destroy(int keep) override { scene_log().push_back("sprite destroy " + std::to_string(keep)); }

  D3DVECTOR position{0, 0, 0};
  float hw = 1.0f, hh = 1.0f;
  float offset_radius = -1.0f;
  TestMesh mesh{"sprite mesh"};
};
