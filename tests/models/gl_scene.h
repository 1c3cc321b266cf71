// Drawing meshes on the OpenGL backend for the pixel tests: a camera placed as the engine's cameras
// are (heading, pitch, roll about a target, Z up), a scene that is a list of planes, and quads
// built facing a viewer.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/render_device.h"
#include "engine3d/vertex_records.h"
#include "models/plane.h"
#include "models/plane_camera.h"
#include "platform/d3dx/d3dx_math.h"
#include "tests/engine3d/pixel_space.h"

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

inline GpuMatrix gpu_matrix(const D3DMATRIX& m) {
  GpuMatrix g;
  std::memcpy(g.m, m.m, sizeof g.m);
  return g;
}

class GlCamera : public PlaneCamera {
 public:
  explicit GlCamera(std::vector<Plane*>* scene_planes = nullptr) : scene(scene_planes) {
    update_projection();
  }

  void look(D3DVECTOR eye, float heading, float pitch) {
    view.target = eye;
    view.heading = heading;
    view.pitch = pitch;
    view.roll = 0.0f;
    update_projection();
  }

  const D3DMATRIX& get_world_matrix() override { return world; }
  const D3DMATRIX& get_d3d_view_matrix() override { return d3d_view; }
  const D3DMATRIX& get_d3d_projection_matrix() override { return projection; }
  const D3DMATRIX& get_d3d_world_matrix() override { return d3d_world; }
  float get_near() override { return near_distance; }
  // The second fog flag lets the mirror's render mode through.
  uint32_t fog_flags() override { return 0x20; }
  void apply_fog(int32_t) override {}
  void disable_fog() override {}
  D3DCOLOR get_fog_colour() override { return fog_colour; }
  void clear_device_clip_planes() override {
    GpuDevice* device = render_device.device;
    for (int i = 0; i < 6; ++i)
      if (clip_mask & (1 << i)) device->set_clip_plane(uint32_t(i), &clip_planes[i].a);
    device->set_render_state(D3DRS_CLIPPLANEENABLE, uint32_t(clip_mask));
  }
  int shadows_enabled() override { return shadows; }
  void set_shadows(int on) override { shadows = on; }
  void get_view(PlaneViewAngles& out) override { out = view; }
  void refresh_view() override { update_projection(); }
  std::unique_ptr<PlaneCamera> create_reflected(const PlaneViewAngles& v) override {
    auto c = std::make_unique<GlCamera>(scene);
    c->view = v;
    c->near_distance = near_distance;
    c->fog_colour = fog_colour;
    c->update_projection();
    return c;
  }
  void update_projection() override {
    matrix_orientation(world, view.heading, view.pitch, view.roll, 0.0f);
    matrix_set_position(world, view.target);
    matrix_flip_y(d3d_world, world);
    d3dx_matrix_inverse(&d3d_view, nullptr, &d3d_world);
    d3dx_matrix_perspective_fov_lh(&projection, std::atan(1.0f), float(SCREEN_W) / SCREEN_H, near_distance,
                                   8193.0f);
  }
  void add_clip_plane(const D3DXPLANE&) override { ++extra_planes; }
  void apply_clip_planes(int32_t index, int32_t enable, const D3DXPLANE& plane, const D3DXPLANE&) override {
    if (index < 0 || index > 5) return;
    if (enable) {
      clip_mask |= 1 << index;
      clip_planes[index] = plane;
    } else {
      clip_mask &= ~(1 << index);
    }
  }
  void mark_reflection(float height) override { reflection_height = height; }
  void copy_frame_from(PlaneCamera& other) override { world = other.get_world_matrix(); }
  void render_scene(PlaneCamera& through) override {
    if (!scene) return;
    for (int pass = 1; pass <= 2; ++pass)
      for (Plane* p : *scene) p->render(through, pass, 0);
  }

  std::vector<Plane*>* scene;
  PlaneViewAngles view;
  D3DMATRIX world, d3d_world, d3d_view, projection;
  float near_distance = 1.0f;
  D3DCOLOR fog_colour = 0xFF000000;
  int shadows = 0;
  int clip_mask = 0;
  D3DXPLANE clip_planes[6] = {};
  int extra_planes = 0;
  float reflection_height = 0.0f;
};

// A quad of format 1 centred on `centre`, spanning `right` and `up` (half vectors as the viewer
// sees them), facing that viewer; uv (0, 0) at the top left.
inline void add_facing_quad(Plane& p, D3DVECTOR centre, D3DVECTOR right, D3DVECTOR up, uint32_t colour,
                            uint16_t material) {
  const D3DVECTOR lt = centre - right + up, rt = centre + right + up, lb = centre - right - up,
                  rb = centre + right - up;
  // right x up points back at the viewer (the world is right-handed, Z up).
  D3DVECTOR n{right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z,
              right.x * up.y - right.y * up.x};
  const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = n * (1.0f / l);
  const int32_t v = p.add_vertices(4);
  auto* q = reinterpret_cast<Vertex36*>(p.get_vertices(nullptr)) + v;
  q[0] = Vertex36{lt, n, colour, {0, 0}};
  q[1] = Vertex36{lb, n, colour, {0, 1}};
  q[2] = Vertex36{rt, n, colour, {1, 0}};
  q[3] = Vertex36{rb, n, colour, {1, 1}};
  const int32_t t = p.add_triangles(2);
  p.set_triangle(t, material, uint16_t(v), uint16_t(v + 1), uint16_t(v + 2));
  p.set_triangle(t + 1, material, uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3));
}

// Draws the planes for the camera in passes 1 and 2 over a cleared frame, presents it and answers
// the picture.
inline std::vector<uint32_t> draw_frame(GlCamera& camera, const std::vector<Plane*>& planes,
                                        uint32_t background, void (*after)(GlCamera&) = nullptr) {
  GpuDevice* device = render_device.device;
  GpuViewport vp;
  vp.width = SCREEN_W;
  vp.height = SCREEN_H;
  device->set_viewport(&vp);
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, background, 1.0f, 0);
  device->begin_scene();
  const GpuMatrix view = gpu_matrix(camera.get_d3d_view_matrix()),
                  proj = gpu_matrix(camera.get_d3d_projection_matrix());
  device->set_transform(D3DTS_VIEW, &view);
  device->set_transform(D3DTS_PROJECTION, &proj);
  for (int pass = 1; pass <= 2; ++pass)
    for (Plane* p : planes) p->render(camera, pass, 0);
  device->end_scene();
  if (after) after(camera);
  render_device.present();
  return read_front(device);
}

inline uint32_t pixel(const std::vector<uint32_t>& frame, int x, int y) {
  return frame[size_t(y) * SCREEN_W + size_t(x)] & 0xFFFFFF;
}

// Channel-wise distance of two colours.
inline int colour_distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0}) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return d;
}
