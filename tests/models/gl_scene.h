// Drawing meshes on the OpenGL backend for the pixel tests: the engine's camera placed at an eye, a
// scene whose sectors hold planes, and quads built facing a viewer.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/math3d.h"
#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "platform/d3dx/d3dx_math.h"
#include "tests/engine3d/pixel_space.h"

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

// The engine's camera placed at an eye point (heading, pitch and roll about it, Z up), over the
// whole 1024 x 768 screen. Its second fog flag is on: that lets the mirror's render mode through.
class GlCamera : public Camera {
 public:
  explicit GlCamera(Scene* scene_of_planes = nullptr) {
    init();
    set_viewport(nullptr, nullptr, 0, 0, SCREEN_W - 1, SCREEN_H - 1);
    set_scene(scene_of_planes);
    set_fog_flag2(1);
    look(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f);
  }

  void look(D3DVECTOR eye, float heading, float pitch) {
    CameraView v;
    v.target = eye;
    v.heading = heading;
    v.pitch = pitch;
    v.roll = 0.0f;
    v.distance = 0.0f;
    set_view(v);
    update_projection();
  }
};

// A plane as the mesh of a scene sector; the plane stays its owner's.
class PlaneSectorMesh : public SceneMesh {
 public:
  explicit PlaneSectorMesh(Plane& p) : plane(p) {}
  bool has_geometry() const override { return plane.has_geometry(); }
  void render(Camera& camera, int type, int) override { plane.render(camera, type, 0); }
  void queue_render(RenderQueue& queue, Camera& camera, int type) override {
    plane.queue_render(queue, camera, type);
  }
  Frame* get_frame() override { return plane.get_frame(0); }
  int mesh_material_count() const override { return plane.material_count; }
  uint32_t material_stage_mode(int i) const override { return plane.material(i).stage_mode; }
  float material_reflection(int i) const override { return plane.material(i).reflection; }
  Texture* material_texture(int i, int stage) const override { return plane.material(i).textures[stage]; }
  void render_mirror(Camera& camera) override { plane.render_mirror(camera); }

  Plane& plane;
};

// A scene whose sectors each hold one plane and span the whole test world.
class PlaneScene {
 public:
  PlaneScene() {
    BBox world;
    world.min = D3DVECTOR{-4000, -4000, -4000};
    world.max = D3DVECTOR{4000, 4000, 4000};
    scene.clear(&world);
  }
  ~PlaneScene() { scene.free_all(); }
  PlaneScene(const PlaneScene&) = delete;
  PlaneScene& operator=(const PlaneScene&) = delete;

  void add(Plane* p) {
    SceneSector* s = scene.add_sector();
    BBox box;
    box.min = D3DVECTOR{-3000, -3000, -3000};
    box.max = D3DVECTOR{3000, 3000, 3000};
    s->init(box);
    s->set_mesh(new PlaneSectorMesh(*p));
    scene.build_tree();
  }

  Scene scene;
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

// A plane of format 1 holding one quad (as `add_facing_quad`, white) of one material with the render
// mode given: a wall for the sight and cast tests.
inline Plane* wall_plane(D3DVECTOR centre, D3DVECTOR right, D3DVECTOR up, uint32_t render_mode = 0) {
  auto* p = new Plane(1, 0);
  p->init(0, 0, 0, 1);
  const int32_t m = p->add_materials(1);
  p->material(m).render_mode = render_mode;
  add_facing_quad(*p, centre, right, up, 0xFFFFFFFF, uint16_t(m));
  return p;
}

// An actor of its own definition made from `plane` (which it takes), standing in `sector`.
struct PlaneActor {
  ActorDef definition;
  Actor actor;
  PlaneActor(Plane* plane, SceneSector* sector) {
    definition.create_from_plane(plane, nullptr);
    actor.definition = &definition;
    actor.init();
    sector->add_actor(&actor);
  }
  PlaneActor(const PlaneActor&) = delete;
  PlaneActor& operator=(const PlaneActor&) = delete;
};

// Clears the whole screen to `background` and begins a scene with the camera's view and projection.
inline void begin_frame(GlCamera& camera, uint32_t background) {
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
}

// Draws the planes for the camera in passes 1 and 2 over a cleared frame, presents it and answers
// the picture.
inline std::vector<uint32_t> draw_frame(GlCamera& camera, const std::vector<Plane*>& planes,
                                        uint32_t background, void (*after)(GlCamera&) = nullptr) {
  begin_frame(camera, background);
  for (int pass = 1; pass <= 2; ++pass)
    for (Plane* p : planes) p->render(camera, pass, 0);
  render_device.device->end_scene();
  if (after) after(camera);
  render_device.present();
  return read_front(render_device.device);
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
