// Plane: the mirror pass (the reflected scene drawn into the back buffer where the stencil marks
// the mirror) and the reflection pass (the reflected scene drawn into a render-target texture that
// the reflecting material projects onto itself).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/texture.h"
#include "models/plane.h"

namespace {

// Draws the scene mirrored across the plane of one of a mesh's triangles, either straight into the
// back buffer or into a texture. Both passes read three corners, build a plane and its reflection
// matrix, and combine that matrix with the camera's view matrix on the device. The scene is
// rendered through a temporary camera that carries the reflected heading, pitch and target, while
// the device matrices are set by hand. The mirror pass confines the drawing with the stencil
// buffer; the reflection pass swaps the render target and puts the saved one back. Device state
// outlives the call, so the order of setting and restoring matters.
GpuMatrix gpu(const D3DMATRIX& m) {
  GpuMatrix g;
  std::memcpy(g.m, m.m, sizeof g.m);
  return g;
}

// A zero vector comes back as zero instead of being divided by its length.
D3DVECTOR unit(const D3DVECTOR& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? D3DVECTOR{v.x / l, v.y / l, v.z / l} : D3DVECTOR{0.0f, 0.0f, 0.0f};
}

// The reflection across a normalised plane (row vectors).
D3DMATRIX reflection_matrix(const D3DXPLANE& p) {
  // Needs a unit normal, since another length would scale the result. For the plane z = 5, held as
  // (0, 0, 1, -5), m[2][2] is -1 and m[3][2] is 10, so a point at z = 7 goes to -7 + 10 = 3.
  const float n[4] = {p.a, p.b, p.c, p.d};
  D3DMATRIX r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r.m[row][col] = (row == col ? 1.0f : 0.0f) - (col < 3 ? 2.0f * n[row] * n[col] : 0.0f);
  for (int col = 0; col < 4; ++col) r.m[3][col] = col < 3 ? -2.0f * p.d * n[col] : 1.0f;
  return r;
}

// The same five formats that visit_vertices accepts; reflector_corners turns down a mesh in
// another format before touching its vertex memory.
bool can_reflect(int8_t format) {
  return format == 1 || format == 2 || format == 4 || format == 5 || format == 8;
}

// Keeps the argument of asin inside its domain: a normalised component can round to just past 1,
// and asin would then give NaN.
float clamp_unit(float x) {
  return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
}

// A camera with the settings of `camera` (its viewport, planes, clear colour without clearing the
// colour, scene, limits and fog) looking along `view`.
std::unique_ptr<Camera> temporary_camera(const Camera& camera, const CameraView& view) {
  auto c = std::make_unique<Camera>();
  c->init();
  c->set_viewport(camera.target_surface, camera.depth_surface, camera.x1, camera.y1, camera.x2, camera.y2);
  c->set_planes(camera.near_plane, camera.far_perspective, camera.far_orthographic);
  c->set_clear(0, camera.clear_depth, camera.clear_colour);
  c->set_scene(camera.get_scene());
  const float* l = camera.view_limits;
  // The limits are held as floats but set as integers, so a fraction is cut off toward zero.
  c->set_limits(int32_t(l[0]), int32_t(l[1]), int32_t(l[2]), int32_t(l[3]), int32_t(l[4]), int32_t(l[5]));
  c->set_fog_enabled(camera.get_fog_enabled());
  c->set_fog_mode(camera.get_fog_mode());
  // The packed colour has alpha in the top byte, while the setter gets it last: 0xFF204060 is
  // passed as 32, 64, 96, 255.
  const D3DCOLOR f = camera.get_fog_colour();
  c->set_fog_colour(int((f >> 16) & 0xFF), int((f >> 8) & 0xFF), int(f & 0xFF), int(f >> 24));
  c->set_fog_range(camera.fog_start, camera.fog_end);
  c->set_height_fog(camera.height_fog_density, camera.height_fog_top, camera.height_fog_bottom);
  c->set_view(view);
  return c;
}

void render_scene(Camera& camera, Camera& through) {
  if (Scene* scene = camera.get_scene()) scene->render(through);
}

}  // namespace

namespace plane_mirror {

// The corners of triangle `index` as stored; false when the plane cannot be a reflector.
bool reflector_corners(const Plane& plane, int32_t index, D3DVECTOR out[3]) {
  // An instance has its geometry in its source, so format, counts and arrays must all be taken
  // from the same object.
  const Plane& g = plane.is_instance && plane.source ? *plane.source : plane;
  if (!can_reflect(g.vertex_format) || index < 0 || index >= g.triangle_count) return false;
  int32_t stride = 0;
  const uint8_t* v = g.get_vertices(&stride);
  if (!v) return false;
  for (int c = 0; c < 3; ++c) {
    const uint16_t k = g.triangles[index * 3 + c];
    // A corner beyond the vertex array refuses the whole triangle; the caller must then ignore
    // `out`, which may be partly filled.
    if (k >= g.vertex_count) return false;
    std::memcpy(&out[c], v + size_t(k) * size_t(stride), sizeof(D3DVECTOR));
  }
  return true;
}

}  // namespace plane_mirror

void Plane::render_mirror(Camera& camera) {
  GpuDevice* device = render_device.device;
  if (!device) return;
  int32_t mirror = -1;
  // There is no early exit, so with several materials in mode 15 the last one is the mirror.
  for (int32_t i = 0; i < material_count; ++i)
    if (materials[i].render_mode == 15) mirror = i;
  if (mirror < 0) return;
  const Plane& g = is_instance && source ? *source : *this;
  int32_t triangle = 0;
  if (material_count >= 2) {
    triangle = -1;
    // material_ends holds the exclusive end of each material's run of triangles: with ends {4,
    // 10}, material 1 gives triangle 9, its last. Without a usable entry the triangles are
    // searched, and if none matches the index stays -1, which reflector_corners refuses.
    if (g.material_ends && mirror < g.material_capacity && g.material_ends[mirror] > 0)
      triangle = g.material_ends[mirror] - 1;
    else
      for (int32_t i = 0; i < g.triangle_count; ++i)
        if (g.triangle_materials[i] == mirror) triangle = i;
  }
  D3DVECTOR p[3];
  if (!plane_mirror::reflector_corners(*this, triangle, p)) return;
  D3DXPLANE reflector;
  plane_from_points(reflector, p[0], p[1], p[2]);
  const D3DMATRIX r = reflection_matrix(reflector);

  CameraView view;
  camera.get_view(view);
  camera.set_view(view);
  D3DMATRIX o;
  matrix_orientation(o, view.heading, view.pitch, view.roll, 0.0f);
  D3DVECTOR z;
  matrix_get_z_axis(z, o);
  // The viewing axis is reflected as a direction, without the translation, and then turned back
  // into angles. Pitch is the arcsine of minus z, so a direction of (0.6, 0, -0.8) has heading 0
  // and a pitch of about 0.927.
  D3DVECTOR d;
  vector_transform(d, z, r);
  d = unit(d);
  CameraView reflected = view;
  reflected.heading = std::atan2(d.y, d.x);
  reflected.pitch = std::asin(clamp_unit(-d.z));
  {
    // Heading and pitch fix only the viewing axis. The roll is the angle left between the mirrored
    // orientation and a level one with the new heading and pitch; the axis of that rotation is not
    // used.
    D3DMATRIX ro, inverse, turned, level;
    matrix_multiply(ro, r, o);
    matrix_inverse(inverse, ro);
    matrix_orientation(level, reflected.heading, reflected.pitch, 0.0f, 0.0f);
    matrix_multiply(turned, inverse, level);
    D3DVECTOR axis;
    float angle = 0.0f;
    matrix_to_axis_angle(turned, axis, angle);
    reflected.roll = angle;
  }
  point_transform(reflected.target, view.target, r);
  std::unique_ptr<Camera> temporary = temporary_camera(camera, reflected);
  temporary->update_projection();

  // Only the stencil is cleared, to 0, so the colour and depth already drawn survive. Pixels that
  // fail the depth test keep their 0, and so hidden parts of the mirror are not marked.
  device->clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
  device->set_render_state(D3DRS_STENCILENABLE, 1);
  device->set_render_state(D3DRS_STENCILREF, 1);
  device->set_render_state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  device->set_render_state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  device->set_render_state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  device->set_render_state(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  device->set_render_state(D3DRS_COLORWRITEENABLE, 0);
  if (device->begin_scene() != D3D_OK) {
    // Colour writes were switched off just above; leaving without turning all four channels back
    // on would blank later drawing.
    device->set_render_state(D3DRS_COLORWRITEENABLE, 15);
    device->set_render_state(D3DRS_STENCILENABLE, 0);
    return;
  }
  // The mirror's pixels get stencil value 1 and no colour.
  render(camera, 1, 0);
  render(camera, 2, 0);
  device->set_render_state(D3DRS_COLORWRITEENABLE, 15);
  // From here the stencil is only tested: drawing passes where the value equals the reference 1,
  // and KEEP leaves the marks intact for everything drawn after it.
  device->set_render_state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  device->set_render_state(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  D3DMATRIX mirrored;
  // With row vectors the left matrix acts first: world positions are reflected, then taken into
  // the view of the real camera.
  matrix_multiply(mirrored, r, camera.get_d3d_view_matrix());
  const GpuMatrix mirrored_view = gpu(mirrored);
  device->set_transform(D3DTS_VIEW, &mirrored_view);
  // The reflected scene lies behind the mirror's surface, so the depth values written there would
  // hide it. This must come after the marking passes, which test against the old depth.
  device->clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  temporary->add_clip_plane(reflector);
  // A reflection reverses the winding of every triangle, so the opposite faces have to be culled
  // while the mirrored scene is drawn.
  device->set_render_state(D3DRS_CULLMODE, D3DCULL_CCW);
  render_scene(camera, *temporary);
  device->set_render_state(D3DRS_CULLMODE, D3DCULL_CW);
  const GpuMatrix view_matrix = gpu(camera.get_d3d_view_matrix());
  // The device still holds the mirrored view; drawing that follows needs the camera's own matrix
  // again.
  device->set_transform(D3DTS_VIEW, &view_matrix);
  device->set_render_state(D3DRS_STENCILENABLE, 0);
  device->end_scene();
}

// Returns 1 after the scene was drawn into level 0 of the target, and only then writes
// texture_matrix. Each 0 leaves that matrix as the caller passed it.
int Plane::render_reflection(int32_t material_index, Camera& camera, Texture* target,
                             D3DMATRIX& texture_matrix) {
  GpuDevice* device = render_device.device;
  // The type check has to precede the cast to GpuTexture further down, because the base pointer
  // may stand for another kind of resource.
  if (!device || !target || !target->base || target->base->get_type() != D3DRTYPE_TEXTURE) return 0;
  const Plane& g = is_instance && source ? *source : *this;
  int32_t triangle = -1;
  if (material_index == 0) {
    triangle = 0;
  } else if (g.material_ends && material_index > 0 && material_index <= g.material_capacity &&
             material_index <= material_count) {
    // The end of the preceding material is the start of this one: with ends {4, 10}, material 1
    // begins at triangle 4. The mirror pass takes the last triangle of its material instead.
    triangle = g.material_ends[material_index - 1];
  } else {
    for (int32_t i = 0; i < g.triangle_count && triangle < 0; ++i)
      if (g.triangle_materials[i] == material_index) triangle = i;
  }
  D3DVECTOR p[3];
  if (!plane_mirror::reflector_corners(*this, triangle, p)) return 0;
  D3DXPLANE reflector;
  plane_from_points(reflector, p[0], p[1], p[2]);
  const D3DMATRIX r = reflection_matrix(reflector);

  D3DVECTOR eye;
  matrix_get_position(eye, camera.get_world_matrix());
  // An eye behind the reflecting side gets no reflection; one exactly on the plane still does.
  if (plane_distance(reflector, eye) < 0.0f) return 0;

  CameraView view;
  camera.get_view(view);
  D3DVECTOR z, d;
  matrix_get_z_axis(z, camera.get_world_matrix());
  vector_transform(d, z, r);
  d = unit(d);
  CameraView reflected = view;
  reflected.heading = std::atan2(d.y, d.x);
  const float sine = -d.z;
  reflected.pitch = sine <= -1.0f  ? -1.5707963267948966f
                    : sine >= 1.0f ? 1.5707963267948966f
                                   : std::asin(sine);
  reflected.roll = 0.0f;
  point_transform(reflected.target, view.target, r);

  auto* texture = static_cast<GpuTexture*>(target->base);
  GpuSurfaceDesc level_desc;
  texture->get_level_desc(0, &level_desc);
  const int32_t width = int32_t(level_desc.width), height = int32_t(level_desc.height);
  // Direct3D needs a depth surface at least as large as the render target. The shared one only
  // grows, taking the larger of each dimension: 512 x 256 and a 256 x 512 texture give 512 x 512.
  if (!render_device.depth_target.surface || render_device.depth_target.width < width ||
      render_device.depth_target.height < height) {
    const int32_t w = std::max(width, render_device.depth_target.width);
    const int32_t h = std::max(height, render_device.depth_target.height);
    render_device.release_depth_target();
    render_device.create_depth_target(w, h);
    if (!render_device.depth_target.surface) return 0;
  }

  // Once these surfaces are fetched, each way out has to go through restore(), which releases them
  // and puts the device back.
  GpuSurface *saved_target = nullptr, *saved_depth = nullptr, *level = nullptr;
  GpuViewport saved_viewport;
  device->get_render_target(&saved_target);
  device->get_depth_stencil_surface(&saved_depth);
  device->get_viewport(&saved_viewport);
  texture->get_surface_level(0, &level);
  device->set_render_target(level, render_device.depth_target.surface);

  std::unique_ptr<Camera> temporary = temporary_camera(camera, reflected);
  Scene* scene = camera.get_scene();
  const bool shadows = scene && (scene->flags & Scene::FLAG_SHADOWS);
  auto restore = [&]() {
    device->set_render_target(saved_target, saved_depth);
    // Setting a render target resets the viewport in Direct3D, so the saved viewport has to follow
    // the target.
    device->set_viewport(&saved_viewport);
    const GpuMatrix v = gpu(camera.get_d3d_view_matrix()), pr = gpu(camera.get_d3d_projection_matrix());
    device->set_transform(D3DTS_VIEW, &v);
    device->set_transform(D3DTS_PROJECTION, &pr);
    if (saved_target) saved_target->release();
    if (saved_depth) saved_depth->release();
    if (level) level->release();
    if (scene) scene->set_shadows(shadows ? 1 : 0);
  };
  temporary->update_projection();
  // The eye keeps the camera's placement; the reflected view lives in the matrices set below.
  {
    Frame* eye = temporary->frame;
    Frame::Callback callback = eye->callback;
    void* context = eye->callback_context;
    // The callback is detached so that it takes no part in this update, which should see just the
    // copied placement. Reinstalling it passes the context first.
    eye->set_callback(nullptr, nullptr);
    eye->local = camera.get_frame()->local;
    eye->invalidate();
    eye->update();
    eye->set_callback(context, callback);
  }
  // Shadows are off for this pass only; restore() sets the scene back to the flag read earlier.
  if (scene) scene->set_shadows(0);
  if (device->begin_scene() != D3D_OK) {
    restore();
    return 0;
  }

  D3DMATRIX v, pr = camera.get_d3d_projection_matrix();
  matrix_multiply(v, r, camera.get_d3d_view_matrix());
  D3DXPLANE clip = reflector;
  if (render_device.clip_planes >= 1) {
    // Moves the plane two units behind the reflector, which leaves some overlap at the surface.
    // For z = 5, d goes from -5 to -3, and a point at z = 4 changes from distance -1 to 1.
    clip.d += 2.0f;
    D3DXPLANE clip_space = clip;
    if (render_device.caps.max_user_clip_planes > 0) {
      D3DVECTOR at, normal{reflector.a, reflector.b, reflector.c};
      point_transform(at, p[0], v);
      vector_transform(normal, v);
      D3DXPLANE q;
      plane_from_point_normal(q, at, normal);
      // Carries the view-space plane through the projection by matching coefficients, with w equal
      // to view z. With m[2][2] = 2, m[3][2] = -2 and the plane z = 4 as (0, 0, 1, -4), c is 2 and
      // d is -3; a point at z = 4 projects to z = 6, w = 4, and 2 * 6 - 3 * 4 = 0.
      clip_space.a = q.a / pr.m[0][0];
      clip_space.b = q.b / pr.m[1][1];
      clip_space.c = q.d / pr.m[3][2];
      clip_space.d = q.c - clip_space.c * pr.m[2][2];
    }
    temporary->apply_clip_planes(0, 1, clip, clip_space);
  } else if (reflector.a * d.x + reflector.b * d.y + reflector.c * d.z > 0.0f) {
    // An oblique projection whose near plane is the reflector.
    const D3DMATRIX& view_matrix = camera.get_d3d_view_matrix();
    D3DVECTOR q0, q1, q2;
    point_transform(q0, p[0], view_matrix);
    point_transform(q1, p[1], view_matrix);
    point_transform(q2, p[2], view_matrix);
    const D3DVECTOR e1 = q1 - q0, e2 = q2 - q0;
    const D3DVECTOR n =
        unit(D3DVECTOR{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
    D3DXPLANE q;
    plane_from_point_normal(q, q0, n);
    // Here the plane is already in view space, so the view matrix comes first and the reflection
    // second.
    matrix_multiply(v, view_matrix, reflection_matrix(q));
    // With q.c at zero the plane runs parallel to the view axis and the divisions below are
    // impossible; the camera's projection then stays as it is.
    if (q.c != 0.0f) {
      const float near_distance = camera.near_plane;
      const float c = -q.d / q.c, a = q.a / q.c, b = q.b / q.c;
      const float s = near_distance / (near_distance + std::fabs(a) * near_distance / pr.m[0][0] +
                                       std::fabs(b) * near_distance / pr.m[1][1] - c);
      pr.m[0][2] = a * s;
      pr.m[1][2] = b * s;
      pr.m[2][2] = s;
      pr.m[3][2] = -c * s;
      pr.m[0][3] = pr.m[1][3] = 0.0f;
      pr.m[2][3] = 1.0f;
      pr.m[3][3] = 0.0f;
    }
  }
  D3DMATRIX shrink, t;
  matrix_identity(shrink);
  // Shrinks the picture toward the centre, so that an edge at x / w = 1 lands at 0.95 and a border
  // in the fog colour remains around it. The texture matrix is built from the same product, which
  // keeps lookups in step with the drawing.
  shrink.m[0][0] = shrink.m[1][1] = 0.95f;
  matrix_multiply(t, pr, shrink);
  const GpuMatrix gv = gpu(v), gt = gpu(t);
  device->set_transform(D3DTS_VIEW, &gv);
  device->set_transform(D3DTS_PROJECTION, &gt);
  device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, camera.get_fog_colour(),
                1.0f, 0);
  temporary->add_clip_plane(clip);
  // The reflected view reverses the winding, so culling is flipped for just this one render.
  render_device.set_cull_flip(1);
  render_scene(camera, *temporary);
  render_device.set_cull_flip(0);
  device->end_scene();
  restore();

  D3DMATRIX b;
  matrix_identity(b);
  b.m[0][0] = 0.5f;
  // Clip-space y points up while texture v runs down, hence the negative scale.
  b.m[1][1] = -0.5f;
  b.m[2][0] = 0.5f;
  b.m[2][1] = 0.5f;
  matrix_multiply(texture_matrix, t, b);
  return 1;
}
