// What the mesh drawing needs of the camera it draws for: the camera's matrices and fog, its scene's
// shadow switch, and for the mirror and reflection passes a temporary camera that copies its
// settings with a reflected view and draws the camera's scene. The engine's camera answers it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"

// The parts of a camera's view that a reflection changes.
struct PlaneViewAngles {
  float heading = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;
  D3DVECTOR target{0.0f, 0.0f, 0.0f};
};

class PlaneCamera {
 public:
  virtual ~PlaneCamera() = default;

  // The eye's world matrix (row 3 is the eye position).
  virtual const D3DMATRIX& get_world_matrix() = 0;
  // What the device is given: view, projection, and the eye's world matrix with its Y axis negated.
  virtual const D3DMATRIX& get_d3d_view_matrix() = 0;
  virtual const D3DMATRIX& get_d3d_projection_matrix() = 0;
  virtual const D3DMATRIX& get_d3d_world_matrix() = 0;
  virtual float get_near() = 0;

  // Fog mode bits when fog is on, plus 0x20 for the camera's second fog flag.
  virtual uint32_t fog_flags() = 0;
  virtual void apply_fog(int32_t stage) = 0;
  virtual void disable_fog() = 0;
  virtual D3DCOLOR get_fog_colour() = 0;
  virtual void clear_device_clip_planes() = 0;

  // The stencil-shadow switch of the camera's scene.
  virtual int shadows_enabled() = 0;
  virtual void set_shadows(int on) = 0;

  // Reflection passes.
  virtual void get_view(PlaneViewAngles& out) = 0;
  // Sets the current view again (the projection is recomputed on the next use).
  virtual void refresh_view() = 0;
  // A new camera with this camera's viewport, planes, clear colour (colour not cleared), scene,
  // limits and fog, looking along `view`.
  virtual std::unique_ptr<PlaneCamera> create_reflected(const PlaneViewAngles& view) = 0;
  virtual void update_projection() = 0;
  virtual void add_clip_plane(const D3DXPLANE& plane) = 0;
  // Device user clip plane `index` in its fixed-function and shader forms.
  virtual void apply_clip_planes(int32_t index, int32_t enable, const D3DXPLANE& plane,
                                 const D3DXPLANE& clip_space_plane) = 0;
  // Marks a reflection camera placed at world height z.
  virtual void mark_reflection(float height) = 0;
  // Gives the eye this camera's placement (its Frame takes the other's local matrix).
  virtual void copy_frame_from(PlaneCamera& other) = 0;
  // Draws this camera's scene through `through`.
  virtual void render_scene(PlaneCamera& through) = 0;
};
