// A camera: turns a CameraView (where to look from) into a transform node, the view, projection and
// screen matrices and a view volume of six inward-facing planes with its box, and answers the
// visibility tests of the scene (0 outside, 1 partly inside, 2 inside). It keeps its viewport on a
// target surface, the clear settings, the fog settings (forwarded to its Fog object), extra clip
// planes (portals, mirrors) and up to six device user clip planes. Engine view space: X right, Y
// down the screen, Z forward; the device gets the same matrices with the Y axis flipped. The world
// camera is the global `main_camera`.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"
#include "platform/gpu/gpu_types.h"

class Fog;
class Frame;
class RenderQueue;
class Scene;
class SceneSector;
class Surface;
struct SceneAntiPortal;

struct CameraView {
  CameraView();
  // Shifts the target in the ground plane: a along the view's side axis, b along its forward axis.
  void move(float a, float b);

  int32_t projection;  // 0 perspective, 1 orthographic
  D3DVECTOR target;    // the point looked at
  float heading, pitch, roll;
  float distance;            // from the target back to the eye
  float field_of_view;       // the vertical angle of view is atan of this
  float orthographic_scale;  // world units per pixel
};

class Camera {
 public:
  static constexpr int MAX_CLIP_PLANES = 6;
  static constexpr int MAX_USER_PLANES = 6;
  // The steepest pitch `clamp_view` accepts either way (radians, 90.1 degrees).
  static constexpr double MAX_PITCH = 1.5725416560468908;

  Camera();
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  void init();
  void deinit();
  void set_viewport(Surface* target, Surface* depth, int32_t left, int32_t top, int32_t right,
                    int32_t bottom);
  void set_planes(float near_plane, float far_perspective, float far_orthographic);
  void set_clear(uint8_t target, uint8_t depth, D3DCOLOR colour);
  void set_scene(Scene* s) { scene = s; }
  Scene* get_scene() const { return scene; }
  void set_distance_limit_enabled(uint8_t flag) { distance_limit_on = flag; }

  void set_view(const CameraView& v);
  void get_view(CameraView& out) const { out = view; }
  const CameraView& current_view() const { return view; }
  void set_limits(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y, int32_t min_z, int32_t max_z);
  // 0 refused, 1 inside the limits, 2 moved onto them (with clamp set).
  int clamp_view(CameraView& v, int clamp) const;

  void mark_dirty() { dirty = 1; }
  static void on_frame_changed(void* camera);
  // Recomputes the matrices and the view volume when something changed; 1 when recomputed.
  int update_projection();

  Frame* get_frame();
  const D3DMATRIX& get_world_matrix();
  const D3DMATRIX& get_view_matrix();
  const D3DMATRIX& get_projection_matrix();
  const D3DMATRIX& get_d3d_view_matrix();
  const D3DMATRIX& get_d3d_world_matrix();
  const D3DMATRIX& get_d3d_projection_matrix();
  const D3DMATRIX& get_d3d_view_projection();
  const D3DMATRIX& get_screen_matrix();
  // The eye: the translation of the frame's world matrix.
  D3DVECTOR eye_position();

  bool can_render();
  bool screen_to_viewport(int32_t x, int32_t y, int32_t& vx, int32_t& vy) const;
  bool viewport_to_screen(int32_t vx, int32_t vy, int32_t& x, int32_t& y) const;
  // Viewport pixel and depth of a world point; false when it is off the viewport, at depth 1.0 or
  // more, or in or behind the eye plane.
  bool project_point(const D3DVECTOR& point, int32_t& x, int32_t& y, float* depth);
  // The world segment from the near to the far plane through viewport pixel (x, y).
  void screen_ray(int32_t x, int32_t y, Segment& out);

  // Visibility.
  int point_visible(const D3DVECTOR& point, float margin);
  int sphere_visible(const Sphere& sphere, float extra);
  int box_visible(const BBox& box);
  int box_visible_beyond_near(const BBox& box);
  float plane_distance(const D3DVECTOR& point);
  bool sphere_before_limit(const Sphere& sphere);
  bool box_before_limit(const BBox& box);
  bool sphere_clipped(const Sphere& sphere, float extra);
  bool box_occluded(const BBox& box);
  // Fills the record's occlusion planes; false when the quad occludes nothing of this view.
  bool cull_by_anti_portal(SceneAntiPortal& record);
  bool anti_portal_occludes(const D3DVECTOR* corners, int n);

  // Extra clip planes.
  void add_clip_plane(const D3DXPLANE& plane);
  void clear_clip_planes() { clip_count = 0; }
  int clip_plane_count() const { return clip_count; }
  void get_clip_plane(int i, D3DXPLANE& out) const { out = clip_planes[i]; }
  void get_frustum_plane(int i, D3DXPLANE& out) const { out = frustum[i]; }
  const D3DVECTOR* view_corners() const { return corners; }

  // Device user clip planes, each given in the fixed-function and the shader form.
  void apply_clip_planes(int index, int enable, const D3DXPLANE& fixed_function, const D3DXPLANE& shader);
  void apply_device_clip_planes();
  void clear_device_clip_planes() { apply_device_clip_planes(); }
  void disable_device_clip_planes();

  // Fog settings.
  void set_fog_enabled(int32_t flag) { fog_on = flag; }
  int32_t get_fog_enabled() const { return fog_on; }
  void set_fog_mode(int32_t mode) { fog_mode = mode; }
  int32_t get_fog_mode() const { return fog_mode; }
  void set_fog_range(float start, float end);
  void set_height_fog(float density, float top, float bottom);
  void set_fog_colour(int r, int g, int b, int a);
  D3DCOLOR get_fog_colour() const { return fog_colour; }
  void set_fog_flag2(int32_t flag) { fog_flag_2 = flag; }
  int32_t fog_flag2() const { return fog_flag_2; }
  // The state flags meshes give the device: the fog mode while fog is on, 0x20 with fog flag 2.
  uint32_t fog_flags() const;
  // Fog for the draw that follows; `stage` is the device's fog stage.
  void apply_fog(int32_t stage);
  Fog* get_fog() const { return fog; }

  // Drawing (camera rendering).
  void render();
  void render_sorted_objects();
  void enable_render_queue(int on);
  RenderQueue* get_render_queue() const { return render_queue; }
  void flush_queue();
  // The sky's horizon colour for the current view from the scattering block in use.
  D3DCOLOR sky_colour();

  Frame* frame = nullptr;
  Scene* scene = nullptr;
  Surface* target_surface = nullptr;
  Surface* depth_surface = nullptr;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t width = 0, height = 0;
  float view_limits[6] = {};  // min x, min y, max x, max y, min z, max z
  float near_plane = 0.0f;
  float far_plane = 0.0f;
  float far_perspective = 0.0f, far_orthographic = 0.0f;
  Fog* fog = nullptr;
  int32_t fog_mode = 0;
  int32_t fog_on = 0;
  float fog_start = 0.0f, fog_end = 0.0f;
  float height_fog_density = 0.0f, height_fog_bottom = 0.0f, height_fog_top = 0.0f;
  D3DCOLOR fog_colour = 0;
  CameraView previous_view;
  CameraView view;
  float distance_limit = 0.0f;
  uint8_t distance_limit_on = 0;
  uint8_t sees_all = 0;  // visibility tests pass everything (a warm-up draw)
  uint8_t clear_target = 0, clear_depth = 0;
  D3DCOLOR clear_colour = 0;
  int32_t fog_flag_2 = 0;
  RenderQueue* render_queue = nullptr;
  uint8_t portal_mode = 0;
  SceneSector* current_sector = nullptr;
  uint8_t locked = 0;
  uint8_t dirty = 0;
  D3DMATRIX view_matrix{};
  D3DMATRIX projection{};
  D3DMATRIX screen_matrix{};
  D3DMATRIX device_view_projection{};
  D3DMATRIX device_view{};
  D3DMATRIX device_world{};
  D3DMATRIX device_projection{};
  GpuViewport viewport;
  D3DVECTOR corners[8] = {};
  D3DXPLANE frustum[6] = {};
  BBox view_box;
  D3DXPLANE clip_planes[MAX_CLIP_PLANES] = {};
  int32_t clip_count = 0;
  D3DXPLANE user_planes_fixed[MAX_USER_PLANES] = {};
  D3DXPLANE user_planes_shader[MAX_USER_PLANES] = {};
  int32_t user_plane_mask = 0;
  int32_t user_planes_applied = 0;  // 0 no, 1 fixed-function form, 2 shader form

 private:
  void build_view_box();
  // The planes a shape is tested against: the extra clip planes, then the six frustum planes.
  int plane_count() const { return clip_count + 6; }
  const D3DXPLANE& plane_at(int i) const { return i < clip_count ? clip_planes[i] : frustum[i - clip_count]; }
};

extern Camera main_camera;
