// Shared by the mesh tests: planes filled with known vertices, a camera with fixed matrices, and a
// render queue that records what it is given.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "models/material.h"
#include "models/plane.h"
#include "models/plane_camera.h"
#include "models/plane_queue.h"

// Writes the position (and for formats with one, the normal) of vertex i.
inline void put_position(Plane& p, int32_t i, D3DVECTOR position) {
  int32_t stride = 0;
  uint8_t* v = p.get_vertices(&stride);
  std::memcpy(v + size_t(i) * size_t(stride), &position, sizeof position);
}

inline D3DVECTOR get_position(const Plane& p, int32_t i) {
  int32_t stride = 0;
  const uint8_t* v = p.get_vertices(&stride);
  D3DVECTOR out;
  std::memcpy(&out, v + size_t(i) * size_t(stride), sizeof out);
  return out;
}

// A lit (format 1) quad in the z = 0 plane from (x0, y0) to (x1, y1), normal +z, uv 0..1, two
// triangles with material `material`.
inline void add_quad(Plane& p, float x0, float y0, float x1, float y1, uint16_t material, float z = 0.0f) {
  const int32_t v = p.add_vertices(4);
  auto* q = reinterpret_cast<Vertex36*>(p.get_vertices(nullptr)) + v;
  q[0] = Vertex36{{x0, y0, z}, {0, 0, 1}, 0xFFFFFFFF, {0, 0}};
  q[1] = Vertex36{{x1, y0, z}, {0, 0, 1}, 0xFFFFFFFF, {1, 0}};
  q[2] = Vertex36{{x0, y1, z}, {0, 0, 1}, 0xFFFFFFFF, {0, 1}};
  q[3] = Vertex36{{x1, y1, z}, {0, 0, 1}, 0xFFFFFFFF, {1, 1}};
  const int32_t t = p.add_triangles(2);
  p.set_triangle(t, material, uint16_t(v), uint16_t(v + 2), uint16_t(v + 1));
  p.set_triangle(t + 1, material, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3));
}

// A named, empty 2D texture of the manager (one reference held by the caller).
inline Texture* named_texture(const char* name, int32_t width = 16, int32_t height = 16) {
  Texture* t = texture_array.new_texture_2d();
  t->set_name(name);
  t->width = width;
  t->height = height;
  t->kind = Texture::TWO_D;
  return t;
}

// A camera whose matrices are set directly; reflection calls are only counted.
class FixedCamera : public PlaneCamera {
 public:
  FixedCamera() {
    matrix_identity(world);
    matrix_identity(view);
    matrix_identity(projection);
    matrix_identity(d3d_world);
  }
  void place(D3DVECTOR eye) { matrix_set_position(world, eye); }

  const D3DMATRIX& get_world_matrix() override { return world; }
  const D3DMATRIX& get_d3d_view_matrix() override { return view; }
  const D3DMATRIX& get_d3d_projection_matrix() override { return projection; }
  const D3DMATRIX& get_d3d_world_matrix() override { return d3d_world; }
  float get_near() override { return 1.0f; }
  uint32_t fog_flags() override { return fog; }
  void apply_fog(int32_t) override { ++fog_applied; }
  void disable_fog() override { ++fog_disabled; }
  D3DCOLOR get_fog_colour() override { return 0xFF000000; }
  void clear_device_clip_planes() override { ++clip_cleared; }
  int shadows_enabled() override { return shadows; }
  void set_shadows(int on) override { shadows = on; }
  void get_view(PlaneViewAngles& out) override { out = angles; }
  void refresh_view() override {}
  std::unique_ptr<PlaneCamera> create_reflected(const PlaneViewAngles& v) override {
    auto c = std::make_unique<FixedCamera>();
    c->angles = v;
    return c;
  }
  void update_projection() override {}
  void add_clip_plane(const D3DXPLANE&) override {}
  void apply_clip_planes(int32_t, int32_t, const D3DXPLANE&, const D3DXPLANE&) override {}
  void mark_reflection(float) override {}
  void copy_frame_from(PlaneCamera&) override {}
  void render_scene(PlaneCamera&) override { ++scenes; }

  D3DMATRIX world, view, projection, d3d_world;
  PlaneViewAngles angles;
  uint32_t fog = 0;
  int shadows = 0;
  int fog_applied = 0, fog_disabled = 0, clip_cleared = 0, scenes = 0;
};

// A render queue that writes one line per call.
class RecordingQueue : public PlaneQueue {
 public:
  void select_pass(int32_t n) override { log.push_back("pass " + std::to_string(n)); }
  QueueKey& current_batch_key() override { return key; }
  void open_batch(int32_t) override {
    log.push_back("batch " + std::to_string(key.vertex_format) + " " + std::to_string(key.flags) + " " +
                  std::to_string(key.material) + " " + std::to_string(key.primitive_type));
  }
  int32_t find_material(int32_t slot, const Material& m) override {
    for (size_t i = 0; i < slots.size(); ++i)
      if (*slots[i] == m) return int32_t(i) + 1;
    (void)slot;
    auto copy = std::make_unique<Material>();
    *copy = m;
    slots.push_back(std::move(copy));
    return int32_t(slots.size());
  }
  void add_buffer_primitives(GpuVertexBuffer*, int32_t n, int32_t low, int32_t high, GpuIndexBuffer*,
                             int32_t first, int32_t end, int32_t primitives, Frame*,
                             int32_t frames) override {
    log.push_back("buffer " + numbers({n, low, high, first, end, primitives, frames}));
  }
  void add_indexed_primitives(const void*, int32_t n, int32_t low, int32_t high, const uint16_t*,
                              int32_t first, int32_t end, int32_t primitives, Frame*,
                              int32_t frames) override {
    log.push_back("indexed " + numbers({n, low, high, first, end, primitives, frames}));
  }
  void add_primitives(const void*, int32_t n, int32_t first, int32_t end, int32_t primitives, Frame*,
                      int32_t frames) override {
    log.push_back("plain " + numbers({n, first, end, primitives, frames}));
  }
  ~RecordingQueue() override {
    for (auto& m : slots) m->release_textures();
  }

  static std::string numbers(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
  }

  QueueKey key;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Material>> slots;
};
