/*
 * Turns a view (target, angles, distance, projection) into matrices, a view box and frustum
 * planes, and answers visibility, picking, fog and clip-plane questions. Setting the view,
 * viewport or planes only raises dirty, as does the frame's callback; update_projection rebuilds
 * when a getter or test next asks. init must come first, as it makes the frame the matrices rest
 * on. In the plane tests the positive side is inside the frustum or, for anti-portals, inside the
 * hidden volume. cull_by_anti_portal builds those volumes, and sphere_clipped and box_occluded
 * test against the scene's visible ones.
 */
#include "engine3d/camera.h"

#include <cmath>

#include "engine3d/fog.h"
#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "engine3d/scene.h"
#include "engine3d/surface.h"

Camera main_camera;

namespace {

constexpr float PI = 3.14159265358979323846f;
constexpr double MAX_ROLL = 0.0017453292519943296;  // 0.1 degree

}  // namespace

CameraView::CameraView()
    : projection(0),
      target{0.0f, 0.0f, 0.0f},
      heading(0.0f),
      pitch(0.0f),
      roll(0.0f),
      distance(100.0f),
      field_of_view(1.0f),
      orthographic_scale(1.0f) {}

// Moves the target relative to the heading and leaves its z alone. With heading 0, h is PI, so
// move(1, 0) takes 1 from y and move(0, 1) takes 1 from x. A view cannot raise the camera's dirty
// flag; set_view does.
void CameraView::move(float a, float b) {
  const float h = PI - heading;
  target.x += b * std::cos(h) + a * std::sin(h);
  target.y += a * std::cos(h) - b * std::sin(h);
}

Camera::Camera() = default;

Camera::~Camera() {
  deinit();
}

void Camera::init() {
  // Frees what an earlier init made, the render queue included, so enable_render_queue has to be
  // called again after a second init.
  deinit();
  frame = new Frame(this, &Camera::on_frame_changed);
  view = CameraView();
  previous_view = view;
  near_plane = 1.0f;
  far_perspective = 8193.0f;
  far_orthographic = 16385.0f;
  far_plane = view.projection == 1 ? far_orthographic : far_perspective;
  clear_target = clear_depth = 1;
  clear_colour = 0xFF000000u;
  dirty = 1;
  if (render_device.device) {
    GpuMaterial m;
    m.diffuse = m.ambient = GpuColourValue{1.0f, 1.0f, 1.0f, 1.0f};
    render_device.device->set_material(&m);
  }
  fog_on = 0;
  fog_mode = 0;
  fog_start = 0.0f;
  fog_end = 10000.0f;
  height_fog_density = 0.005f;
  height_fog_bottom = height_fog_top = 0.0f;
  fog_colour = clear_colour;
  fog = new Fog();
  fog->init();
}

void Camera::deinit() {
  delete render_queue;
  render_queue = nullptr;
  delete frame;
  frame = nullptr;
  delete fog;
  fog = nullptr;
}

void Camera::set_viewport(Surface* target, Surface* depth, int32_t left, int32_t top, int32_t right,
                          int32_t bottom) {
  // A null surface keeps the one already set. The edges are inclusive: 0 to 799 makes a width of
  // 800.
  if (target) target_surface = target;
  if (depth) depth_surface = depth;
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  width = x2 - x1 + 1;
  height = y2 - y1 + 1;
  dirty = 1;
}

void Camera::set_planes(float near_value, float far_perspective_value, float far_orthographic_value) {
  if (near_value > 0.0f) near_plane = near_value;
  if (far_perspective_value > 0.0f) far_perspective = far_perspective_value;
  if (far_orthographic_value > 0.0f) far_orthographic = far_orthographic_value;
  dirty = 1;
}

void Camera::set_clear(uint8_t target, uint8_t depth, D3DCOLOR colour) {
  clear_target = target;
  clear_depth = depth;
  clear_colour = colour;
}

void Camera::set_view(const CameraView& v) {
  previous_view = view;
  view = v;
  dirty = 1;
}

void Camera::set_limits(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y, int32_t min_z,
                        int32_t max_z) {
  view_limits[0] = static_cast<float>(min_x);
  view_limits[1] = static_cast<float>(min_y);
  view_limits[2] = static_cast<float>(max_x);
  view_limits[3] = static_cast<float>(max_y);
  view_limits[4] = static_cast<float>(min_z);
  view_limits[5] = static_cast<float>(max_z);
}

// Answers 0 for a refused view, 1 for one within the limits and 2 when the target was moved into
// them. Only the target is clamped; too much pitch or roll is refused whatever `clamp` says. The
// angles are tested last, so a refused view may come back with its target already moved.
int Camera::clamp_view(CameraView& v, int clamp) const {
  if (v.projection != 0 && v.projection != 1) return 0;
  bool moved = false;
  auto limit = [&](float& value, float lo, float hi) {
    if (value < lo) {
      if (!clamp) return false;
      value = lo;
      moved = true;
    } else if (value > hi) {
      if (!clamp) return false;
      value = hi;
      moved = true;
    }
    return true;
  };
  if (!limit(v.target.x, view_limits[0], view_limits[2])) return 0;
  if (!limit(v.target.y, view_limits[1], view_limits[3])) return 0;
  if (!limit(v.target.z, view_limits[4], view_limits[5])) return 0;
  if (!(std::fabs(double(v.pitch)) <= MAX_PITCH) || !(std::fabs(double(v.roll)) <= MAX_ROLL)) return 0;
  return moved ? 2 : 1;
}

void Camera::on_frame_changed(void* camera) {
  static_cast<Camera*>(camera)->dirty = 1;
}

// Answers 1 only after a rebuild. A locked camera keeps its old matrices and stays dirty, so the
// change takes effect once it is unlocked.
int Camera::update_projection() {
  if (locked || !frame) return 0;
  // Comes before the dirty test because the frame's callback may raise dirty during it.
  frame->update();
  if (!dirty) return 0;
  viewport.x = static_cast<uint32_t>(x1 < 0 ? 0 : x1);
  viewport.y = static_cast<uint32_t>(y1 < 0 ? 0 : y1);
  viewport.width = static_cast<uint32_t>(width < 0 ? 0 : width);
  viewport.height = static_cast<uint32_t>(height < 0 ? 0 : height);
  viewport.min_z = 0.0f;
  viewport.max_z = 1.0f;

  // The frame's local matrix is written anew from the view, so anything else put into it lasts
  // only until the next rebuild. The frame must be invalidated before its world matrix is asked
  // for, since all matrices below derive from that one.
  matrix_orientation(frame->local, view.heading, view.pitch, view.roll, view.distance);
  matrix_multiply_translation(frame->local, view.target);
  frame->invalidate();
  const D3DMATRIX& world = *frame->get_world_matrix();
  matrix_inverse(view_matrix, world);
  matrix_flip_y(device_world, world);
  if (!d3dx_matrix_inverse(&device_view, nullptr, &device_world)) matrix_identity(device_view);

  const float w = static_cast<float>(width > 0 ? width : 1);
  const float h = static_cast<float>(height > 0 ? height : 1);
  if (view.projection == 1) {
    far_plane = far_orthographic;
    d3dx_matrix_ortho_lh(&projection, w * view.orthographic_scale, h * view.orthographic_scale, near_plane,
                         far_plane);
  } else {
    far_plane = far_perspective;
    // field_of_view is the tangent of the full vertical angle: 1.0 gives atan(1), which is 45
    // degrees.
    d3dx_matrix_perspective_fov_lh(&projection, std::atan(view.field_of_view), w / h, near_plane, far_plane);
  }
  device_projection = projection;
  matrix_multiply(device_view_projection, device_view, device_projection);
  D3DMATRIX s;
  matrix_identity(s);
  // Maps -1..1 onto the viewport's pixels: at width 800, -1 goes to 0, 0 to 400 and 1 to 800. Y is
  // scaled with a plus sign too, so +1 lands on the bottom edge.
  s.m[0][0] = w / 2.0f;
  s.m[1][1] = h / 2.0f;
  s.m[2][2] = viewport.max_z - viewport.min_z;
  s.m[3][0] = w / 2.0f;
  s.m[3][1] = h / 2.0f;
  s.m[3][2] = viewport.min_z;
  D3DMATRIX vp;
  matrix_multiply(vp, view_matrix, projection);
  matrix_multiply(screen_matrix, vp, s);
  build_view_box();
  dirty = 0;
  return 1;
}

void Camera::build_view_box() {
  const float n = near_plane, f = far_plane;
  float b, c;
  D3DVECTOR local[8];
  // A perspective matrix has 1 in m[2][3], an orthographic one 0. For the first, b and c are half
  // the width and height at depth 1 and grow with depth; for the second they hold at every depth,
  // so width 800 at scale 1 gives b = 400.
  if (projection.m[2][3] != 0.0f) {
    b = projection.m[2][3] / projection.m[0][0];
    c = projection.m[2][3] / projection.m[1][1];
    local[0] = {-n * b, -n * c, n};
    local[1] = {n * b, -n * c, n};
    local[2] = {n * b, n * c, n};
    local[3] = {-n * b, n * c, n};
    local[4] = {-f * b, -f * c, f};
    local[5] = {f * b, -f * c, f};
    local[6] = {f * b, f * c, f};
    local[7] = {-f * b, f * c, f};
  } else {
    b = 1.0f / projection.m[0][0];
    c = 1.0f / projection.m[1][1];
    local[0] = {-b, -c, n};
    local[1] = {b, -c, n};
    local[2] = {b, c, n};
    local[3] = {-b, c, n};
    local[4] = {-b, -c, f};
    local[5] = {b, -c, f};
    local[6] = {b, c, f};
    local[7] = {-b, c, f};
  }
  const D3DMATRIX& world = frame->world;
  view_box = BBox();
  for (int i = 0; i < 8; ++i) {
    point_transform(corners[i], local[i], world);
    view_box.add_point(corners[i]);
  }
  // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one, in the same turn. The order of
  // the points makes each normal face inward; swapping two would reverse that plane's test. Plane
  // 0 must stay the near one, since Camera::plane_distance measures from it.
  plane_from_points(frustum[0], corners[0], corners[1], corners[2]);
  plane_from_points(frustum[1], corners[4], corners[7], corners[6]);
  plane_from_points(frustum[2], corners[1], corners[0], corners[4]);
  plane_from_points(frustum[3], corners[2], corners[1], corners[5]);
  plane_from_points(frustum[4], corners[3], corners[2], corners[6]);
  plane_from_points(frustum[5], corners[0], corners[3], corners[7]);
}

Frame* Camera::get_frame() {
  update_projection();
  return frame;
}
const D3DMATRIX& Camera::get_world_matrix() {
  update_projection();
  return *frame->get_world_matrix();
}
const D3DMATRIX& Camera::get_view_matrix() {
  update_projection();
  return view_matrix;
}
const D3DMATRIX& Camera::get_projection_matrix() {
  update_projection();
  return projection;
}
const D3DMATRIX& Camera::get_d3d_view_matrix() {
  update_projection();
  return device_view;
}
const D3DMATRIX& Camera::get_d3d_world_matrix() {
  update_projection();
  return device_world;
}
const D3DMATRIX& Camera::get_d3d_projection_matrix() {
  update_projection();
  return device_projection;
}
const D3DMATRIX& Camera::get_d3d_view_projection() {
  update_projection();
  return device_view_projection;
}
const D3DMATRIX& Camera::get_screen_matrix() {
  update_projection();
  return screen_matrix;
}

D3DVECTOR Camera::eye_position() {
  const D3DMATRIX& w = get_world_matrix();
  return {w.m[3][0], w.m[3][1], w.m[3][2]};
}

bool Camera::can_render() {
  if (!frame || !scene || !target_surface || !depth_surface) return false;
  if (x1 < 0 || y1 < 0 || x2 >= target_surface->width() || y2 >= target_surface->height()) return false;
  return render_device.test_device() == 0;
}

bool Camera::screen_to_viewport(int32_t x, int32_t y, int32_t& vx, int32_t& vy) const {
  vx = x - x1;
  vy = y - y1;
  return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

bool Camera::viewport_to_screen(int32_t vx, int32_t vy, int32_t& x, int32_t& y) const {
  x = vx + x1;
  y = vy + y1;
  return 0 <= vx && vx < width && 0 <= vy && vy < height;
}

// Gives pixels relative to the viewport; viewport_to_screen adds its origin. `depth` is written
// for a point before the eye even if it then falls outside, while x and y are written only once
// the point is within width and height.
bool Camera::project_point(const D3DVECTOR& point, int32_t& x, int32_t& y, float* depth) {
  update_projection();
  const D3DMATRIX& m = screen_matrix;
  const float px = point.x * m.m[0][0] + point.y * m.m[1][0] + point.z * m.m[2][0] + m.m[3][0];
  const float py = point.x * m.m[0][1] + point.y * m.m[1][1] + point.z * m.m[2][1] + m.m[3][1];
  const float pz = point.x * m.m[0][2] + point.y * m.m[1][2] + point.z * m.m[2][2] + m.m[3][2];
  const float pw = point.x * m.m[0][3] + point.y * m.m[1][3] + point.z * m.m[2][3] + m.m[3][3];
  // A point in the eye plane (w = 0) has no image; one behind it is not in view either.
  if (!(pw > 0.0f)) return false;
  const float fx = px / pw, fy = py / pw, fz = pz / pw;
  if (depth) *depth = fz;
  // Truncation toward zero keeps (-1, 0) on column 0; anything outside the int range is far off.
  if (!(fx > -1.0f && fx < static_cast<float>(width)) || !(fy > -1.0f && fy < static_cast<float>(height)))
    return false;
  x = static_cast<int32_t>(fx);
  y = static_cast<int32_t>(fy);
  return 0 <= x && x < width && 0 <= y && y < height && fz < 1.0f;
}

void Camera::screen_ray(int32_t x, int32_t y, Segment& out) {
  update_projection();
  // Undoes the screen mapping for a viewport pixel: at width 800, x = 400 gives u = 0 and x = 0
  // gives -1. Dividing by the projection's scales then gives the ray's ends on the near and far
  // planes in view space.
  const float hw = static_cast<float>(width) / 2.0f, hh = static_cast<float>(height) / 2.0f;
  const float u = (static_cast<float>(x) - hw) / hw, v = (static_cast<float>(y) - hh) / hh;
  const D3DMATRIX& p = projection;
  D3DVECTOR a, b;
  if (p.m[2][3] != 0.0f) {
    const float sx = u * p.m[2][3] / p.m[0][0], sy = v * p.m[2][3] / p.m[1][1];
    a = {sx * near_plane, sy * near_plane, near_plane};
    b = {sx * far_plane, sy * far_plane, far_plane};
  } else {
    a = {u / p.m[0][0], v / p.m[1][1], near_plane};
    b = {u / p.m[0][0], v / p.m[1][1], far_plane};
  }
  const D3DMATRIX& w = *frame->get_world_matrix();
  point_transform(out.start, a, w);
  point_transform(out.end, b, w);
}

int Camera::point_visible(const D3DVECTOR& point, float margin) {
  if (sees_all) return 2;
  update_projection();
  int result = 2;
  // The lowest answer wins: 0 outside, 1 across a plane, 2 inside all. With margin 5, a distance
  // of -6 gives 0, -4 gives 1 and 5 leaves 2.
  for (int i = 0; i < plane_count(); ++i) {
    const float d = ::plane_distance(plane_at(i), point);
    if (d < -margin) return 0;
    if (d < margin) result = 1;
  }
  return result;
}

int Camera::sphere_visible(const Sphere& sphere, float extra) {
  return point_visible(sphere.centre, sphere.radius + extra);
}

int Camera::box_visible(const BBox& box) {
  if (sees_all) return 2;
  update_projection();
  // A cheap refusal before the planes; it can also catch a box that lies past a corner of the
  // frustum without being wholly behind one plane.
  if (!box.overlaps(view_box)) return 0;
  int result = 2;
  for (int i = 0; i < plane_count(); ++i) {
    float lo, hi;
    plane_box_distances(plane_at(i), box, lo, hi);
    if (hi < 0.0f) return 0;
    if (lo < 0.0f) result = 1;
  }
  return result;
}

int Camera::box_visible_beyond_near(const BBox& box) {
  if (sees_all) return 2;
  update_projection();
  int result = 2;
  for (int i = 0; i < plane_count(); ++i) {
    // Relies on plane_at giving the added clip planes first and frustum[0] after them. The
    // view-box test of box_visible is left out as well, because that box is built from the near
    // corners.
    if (i == clip_count) continue;  // the near plane
    float lo, hi;
    plane_box_distances(plane_at(i), box, lo, hi);
    if (hi < 0.0f) return 0;
    if (lo < 0.0f) result = 1;
  }
  return result;
}

float Camera::plane_distance(const D3DVECTOR& point) {
  update_projection();
  return ::plane_distance(frustum[0], point);
}

bool Camera::sphere_before_limit(const Sphere& sphere) {
  if (sees_all) return true;
  // The sphere passes as long as its nearest part is before the limit: with limit 100 and radius
  // 5, a centre at 104 passes and one at 105 does not.
  return !(plane_distance(sphere.centre) - sphere.radius >= distance_limit);
}

bool Camera::box_before_limit(const BBox& box) {
  Sphere s;
  box.centre(s.centre);
  s.radius = length(box.max - box.min) / 2.0f;
  return sphere_before_limit(s);
}

bool Camera::sphere_clipped(const Sphere& sphere, float extra) {
  if (sees_all) return false;
  if (!scene) return false;
  update_projection();
  const float margin = sphere.radius + extra;
  for (int a = 0; a < scene->visible_anti_portal_count(); ++a) {
    const SceneAntiPortal& ap = scene->anti_portal(a);
    // An anti-portal without planes hides nothing. The sphere has to lie wholly within one volume;
    // two that cover it only together do not hide it.
    bool inside = ap.plane_count > 0;
    for (int i = 0; i < ap.plane_count && inside; ++i)
      if (!(::plane_distance(ap.planes[i], sphere.centre) >= margin)) inside = false;
    if (inside) return true;
  }
  return false;
}

bool Camera::box_occluded(const BBox& box) {
  if (sees_all) return false;
  if (!scene) return false;
  update_projection();
  for (int a = 0; a < scene->visible_anti_portal_count(); ++a) {
    const SceneAntiPortal& ap = scene->anti_portal(a);
    bool inside = ap.plane_count > 0;
    for (int i = 0; i < ap.plane_count && inside; ++i) {
      float lo, hi;
      plane_box_distances(ap.planes[i], box, lo, hi);
      if (!(lo >= 0.0f)) inside = false;
    }
    if (inside) return true;
  }
  return false;
}

// Refuses a quad that is wholly behind a single frustum plane, and one whose own plane has all
// eight view corners strictly on one side and so does not cut the view. A corner lying on that
// plane counts for neither side.
bool Camera::anti_portal_occludes(const D3DVECTOR* quad, int n) {
  update_projection();
  for (const D3DXPLANE& p : frustum) {
    bool all_behind = true;
    for (int k = 0; k < n && all_behind; ++k)
      if (!(::plane_distance(p, quad[k]) < 0.0f)) all_behind = false;
    if (all_behind) return false;
  }
  if (n < 3) return false;
  D3DXPLANE q;
  plane_from_points(q, quad[0], quad[1], quad[2]);
  int front = 0, behind = 0;
  for (const D3DVECTOR& c : corners) {
    const float d = ::plane_distance(q, c);
    if (d > 0.0f) ++front;
    if (d < 0.0f) ++behind;
  }
  return front != 8 && behind != 8;
}

bool Camera::cull_by_anti_portal(SceneAntiPortal& record) {
  if (scene && !scene->anti_portals_on()) return false;
  update_projection();
  const D3DVECTOR* c = record.head.corners;
  D3DXPLANE q;
  plane_from_points(q, c[0], c[1], c[2]);
  D3DVECTOR eye = eye_position();
  float x = ::plane_distance(q, eye);
  if (x == 0.0f || !anti_portal_occludes(c, 4)) return false;
  int s = 1;
  if (x > 0.0f) {
    // Turns the plane so that the eye is on its negative side and the hidden space on the
    // positive. s then walks the edges backwards, so that the side planes turn with it: for i = 0,
    // j is 3 instead of 1.
    plane_from_points(q, c[0], c[2], c[1]);
    s = -1;
  }
  x = ::plane_distance(q, eye);
  // An eye nearly touching the quad is drawn back by one unit along the normal, which keeps the
  // side planes from being built on almost flat triangles.
  if (x > -1.0f) {
    D3DVECTOR normal{q.a, q.b, q.c};
    vector_normalize(normal);
    eye -= normal;
  }
  record.planes[0] = q;
  record.plane_count = 1;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + s + 4) % 4;
    D3DXPLANE side;
    plane_from_points(side, eye, c[i], c[j]);
    bool all_front = true;
    for (const D3DVECTOR& v : corners)
      if (!(::plane_distance(side, v) > 0.0f)) all_front = false;
    // A side with all view corners in front would exclude nothing in view, so it is left out; at
    // most five planes result.
    if (!all_front) record.planes[record.plane_count++] = side;
  }
  return true;
}

void Camera::add_clip_plane(const D3DXPLANE& plane) {
  if (clip_count < MAX_CLIP_PLANES) clip_planes[clip_count++] = plane;
}

// Only records the planes; apply_device_clip_planes sends them. Index 2 owns mask bit 4, and
// disabling clears the bit but keeps the stored planes.
void Camera::apply_clip_planes(int index, int enable, const D3DXPLANE& fixed_function,
                               const D3DXPLANE& shader) {
  if (index < 0 || index >= MAX_USER_PLANES) return;
  if (enable) {
    user_plane_mask |= 1 << index;
    user_planes_fixed[index] = fixed_function;
    user_planes_shader[index] = shader;
  } else {
    user_plane_mask &= ~(1 << index);
  }
  // Changed planes reach the device at the next apply.
  user_planes_applied = 0;
}

void Camera::apply_device_clip_planes() {
  GpuDevice* device = render_device.device;
  if (!device) return;
  const int32_t form = render_device.shader_active ? 2 : 1;
  // user_planes_applied holds 1 for the fixed-function planes and 2 for the shader ones, so a
  // change of shader_active sends the planes again.
  if (user_planes_applied == form) return;
  for (int i = 0; i < MAX_USER_PLANES; ++i) {
    if (!(user_plane_mask & (1 << i))) continue;
    const D3DXPLANE& p = form == 2 ? user_planes_shader[i] : user_planes_fixed[i];
    device->set_clip_plane(static_cast<uint32_t>(i), &p.a);
  }
  device->set_render_state(D3DRS_CLIPPLANEENABLE, static_cast<uint32_t>(user_plane_mask));
  user_planes_applied = form;
}

void Camera::disable_device_clip_planes() {
  if (!user_planes_applied) return;
  if (render_device.device) render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 0);
  user_planes_applied = 0;
}

void Camera::set_fog_range(float start, float end) {
  fog_start = start;
  fog_end = end;
  if (fog) fog->set_range(fog_colour, fog_start, fog_end);
}

void Camera::set_height_fog(float density, float top, float bottom) {
  height_fog_density = density;
  height_fog_top = top;
  height_fog_bottom = bottom;
  BBox bounds;
  bounds.min = bounds.max = {0.0f, 0.0f, 0.0f};
  if (scene) bounds = scene->bounds;
  // set_params is given bottom before top, the reverse of this method's own order. Without a scene
  // the bounds are a single point at the origin.
  if (fog) fog->set_params(fog_colour, height_fog_density, height_fog_bottom, height_fog_top, bounds);
}

void Camera::set_fog_colour(int r, int g, int b, int a) {
  Colour(r, g, b, a).to_d3dcolor(&fog_colour);
  // The colour reaches the fog object only along with the range and height values, so both are
  // sent again unchanged.
  set_fog_range(fog_start, fog_end);
  set_height_fog(height_fog_density, height_fog_top, height_fog_bottom);
}

uint32_t Camera::fog_flags() const {
  uint32_t flags = fog_on ? static_cast<uint32_t>(fog_mode) : 0u;
  // Does not depend on fog_on: with fog off the answer can still be 0x20, and mode 4 with both on
  // gives 0x24.
  if (fog_flag_2) flags |= 0x20;
  return flags;
}

void Camera::apply_fog(int32_t stage) {
  if (!fog) return;
  // The draw's applied flags hold the fog kind that the state cache let through. Every fog kind
  // goes to the fog object, not only render-state fog (2): range fog (4) and height fog (8) bind
  // their fog texture to the stage there, and a device without them must have that stage switched
  // off; testing the render-state bit alone would leave both kinds without fog or stage.
  if (fog_on && (render_device.get_applied_flags() & static_cast<uint32_t>(fog_mode) & 0xEu))
    fog->apply(fog_mode, stage, view.target);
  else
    fog->disable();
}

void Camera::enable_render_queue(int on) {
  if (on) {
    if (!render_queue) render_queue = new RenderQueue();
  } else {
    delete render_queue;
    render_queue = nullptr;
  }
}

void Camera::flush_queue() {
  // Brings the matrices up to date even when there is no queue or scene to draw.
  update_projection();
  if (!render_queue || !scene) return;
  render_queue->begin_frame();
  scene->queue_render(*render_queue, *this);
  render_queue->reset_frame();
}
