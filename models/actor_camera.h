// A scene camera as the mesh drawing sees it, for actors drawn by the scene: its matrices, fog and
// clip planes, and its scene's shadow switch. Reflection passes are not started from actor meshes.
#pragma once

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "models/plane_camera.h"

// Adapts a Camera to the PlaneCamera interface. Matrices, fog and clip planes are forwarded to the
// camera on each call, so nothing here can go stale. Requests to change the view, the shadows or
// the reflection state have empty bodies and leave the scene's camera as it is.
class ScenePlaneCamera : public PlaneCamera {
 public:
  explicit ScenePlaneCamera(Camera& c) : camera(c) {}
  const D3DMATRIX& get_world_matrix() override { return camera.get_world_matrix(); }
  const D3DMATRIX& get_d3d_view_matrix() override { return camera.get_d3d_view_matrix(); }
  const D3DMATRIX& get_d3d_projection_matrix() override { return camera.get_d3d_projection_matrix(); }
  const D3DMATRIX& get_d3d_world_matrix() override { return camera.get_d3d_world_matrix(); }
  float get_near() override { return camera.near_plane; }
  uint32_t fog_flags() override { return camera.fog_flags(); }
  void apply_fog(int32_t stage) override { camera.apply_fog(stage); }
  // The camera's fog stays in force even when the mesh drawing asks to drop it.
  void disable_fog() override {}
  D3DCOLOR get_fog_colour() override { return camera.fog_colour; }
  void clear_device_clip_planes() override { camera.clear_device_clip_planes(); }
  // A camera without a scene answers 0.
  int shadows_enabled() override { return camera.scene && camera.scene->shadows_enabled() ? 1 : 0; }
  void set_shadows(int) override {}
  // Copies the angles and target out, so later changes to out do not reach the camera.
  void get_view(PlaneViewAngles& out) override {
    out.heading = camera.view.heading;
    out.pitch = camera.view.pitch;
    out.roll = camera.view.roll;
    out.target = camera.view.target;
  }
  void refresh_view() override {}
  // Null tells the caller that there is no reflected camera to draw with.
  std::unique_ptr<PlaneCamera> create_reflected(const PlaneViewAngles&) override { return nullptr; }
  void update_projection() override {}
  void add_clip_plane(const D3DXPLANE& plane) override { camera.add_clip_plane(plane); }
  void apply_clip_planes(int32_t index, int32_t enable, const D3DXPLANE& plane,
                         const D3DXPLANE& clip_space_plane) override {
    camera.apply_clip_planes(index, enable, plane, clip_space_plane);
  }
  void mark_reflection(float) override {}
  void copy_frame_from(PlaneCamera&) override {}
  void render_scene(PlaneCamera&) override {}

  // Borrowed: the camera must outlive this object.
  Camera& camera;
};
