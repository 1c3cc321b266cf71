/*
 * Decides whether a four-cornered opening can be seen through and narrows the view to it.
 * set_corners has to run before link, because link reads the plane to name sectors A and B, and
 * is_visible then relies on A being the positive side. clip_view and setup_camera both begin with
 * is_visible and build planes through the view target and the portal's edges; the first returns
 * them with inherited planes, the second gives them to another camera.
 */
#include "engine3d/portal.h"

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"

Portal::~Portal() {
  sector_a = sector_b = nullptr;
}

void Portal::set_corners(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c, const D3DVECTOR& d) {
  D3DVECTOR n1, n2;
  cross_product(n1, b - a, c - b);
  cross_product(n2, c - b, d - c);
  corners[0] = a;
  if (dot_product(n1, n2) >= 0.0f) {
    corners[1] = b;
    corners[2] = c;
  } else {
    corners[1] = c;
    corners[2] = b;
  }
  corners[3] = d;
  // Uses the corners as stored, so their final order settles which way the normal points and thus
  // which sector link names A. The fourth corner has no part in the plane.
  plane_from_points(plane, corners[0], corners[1], corners[2]);
  box.set_point(corners[0]);
  for (int i = 1; i < 4; ++i) box.add_point(corners[i]);
}

bool Portal::link(SceneSector* x, uint8_t enter_x, SceneSector* y, uint8_t enter_y) {
  if (!x || !y) return false;
  x->add_portal(this);
  y->add_portal(this);
  D3DVECTOR centre;
  x->box.centre(centre);
  // Only x's centre is tested; y takes the opposite side wherever it lies. Each enter flag moves
  // with its sector.
  if (plane_distance(plane, centre) >= 0.0f) {
    sector_a = x;
    enter_a = enter_x;
    sector_b = y;
    enter_b = enter_y;
  } else {
    sector_a = y;
    enter_a = enter_y;
    sector_b = x;
    enter_b = enter_x;
  }
  return true;
}

SceneSector* Portal::other_sector(const SceneSector* s) const {
  if (s == sector_a) return sector_b;
  if (s == sector_b) return sector_a;
  return nullptr;
}

bool Portal::is_visible(const SceneSector* from, Camera& camera) const {
  const D3DVECTOR& target = camera.view.target;
  if (from == sector_a) {
    // Looking from A into B needs B's flag and a target strictly on the positive side. A target
    // exactly in the plane sees through from neither side, and the negated comparison also rejects
    // a NaN distance.
    if (!enter_b || !(plane_distance(plane, target) > 0.0f)) return false;
  } else if (from == sector_b) {
    if (!enter_a || !(plane_distance(plane, target) < 0.0f)) return false;
  }
  // A sector that is neither A nor B gets here without a side test; clip_view and setup_camera
  // exclude it beforehand through other_sector.
  return camera.box_visible_beyond_near(box) != 0;
}

bool Portal::in_front(const D3DXPLANE* planes, int count) const {
  for (int i = 0; i < count; ++i) {
    float lo, hi;
    plane_box_distances(planes[i], box, lo, hi);
    // If even the furthest corner is negative, the whole box is behind this plane. Passing means
    // no single plane excludes the box, and a count of 0 passes.
    if (hi < 0.0f) return false;
  }
  return true;
}

bool Portal::clip_view(const SceneSector* s, Camera& camera, const D3DXPLANE* planes_in, int count_in,
                       D3DXPLANE* planes_out, int& count_out) const {
  count_out = 0;
  if (!other_sector(s) || !is_visible(s, camera)) return false;
  // Each corner has a bit per plane, set when it lies behind that plane, so ANDing two neighbours'
  // masks finds the planes that have the whole edge behind them.
  uint32_t frustum_mask[4] = {}, input_mask[4] = {};
  for (int k = 0; k < 4; ++k) {
    for (int p = 1; p < 6; ++p) {
      D3DXPLANE f;
      camera.get_frustum_plane(p, f);
      if (plane_distance(f, corners[k]) < 0.0f) frustum_mask[k] |= 1u << p;
    }
    for (int p = 0; p < count_in && p < 32; ++p)
      if (plane_distance(planes_in[p], corners[k]) < 0.0f) input_mask[k] |= 1u << p;
  }
  uint32_t keep = 0;
  const D3DVECTOR& target = camera.view.target;
  const bool perspective = camera.view.projection == 0;
  if (perspective) {
    D3DVECTOR centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    D3DXPLANE first;
    plane_from_points(first, target, corners[0], corners[1]);
    // The corners may run either way round as seen from the target, so one edge plane is tested
    // against the quad's centre and, if negative, all are flipped to keep the opening on the
    // positive side.
    const bool negate = plane_distance(first, centre) < 0.0f;
    for (int k = 0; k < 4; ++k) {
      const int j = (k + 1) % 4;
      const uint32_t common_in = input_mask[k] & input_mask[j];
      // An input plane that cuts off the whole edge replaces the edge's own plane: masks 0110 and
      // 0011 share 0010, so input plane 1 is kept. An edge wholly behind a frustum plane needs no
      // plane.
      if (common_in) {
        keep |= common_in;
      } else if (frustum_mask[k] & frustum_mask[j]) {
        continue;
      } else if (count_out < SceneSector::MAX_CLIP_PLANES) {
        D3DXPLANE edge;
        plane_from_points(edge, target, corners[k], corners[j]);
        if (negate) edge = {-edge.a, -edge.b, -edge.c, -edge.d};
        planes_out[count_out++] = edge;
      }
    }
  } else {
    for (int k = 0; k < 4; ++k) keep |= input_mask[k] & input_mask[(k + 1) % 4];
  }
  // Edge planes were stored first, so at the limit inherited ones are dropped. Because keep is a
  // mask, a plane that cuts off two edges is added once.
  for (int p = 0; p < count_in && p < 32; ++p)
    if ((keep & (1u << p)) && count_out < SceneSector::MAX_CLIP_PLANES)
      planes_out[count_out++] = planes_in[p];
  return true;
}

bool Portal::setup_camera(const SceneSector* from, Camera& camera, Camera& portal_camera) const {
  if (!other_sector(from) || !is_visible(from, camera)) return false;
  if (!portal_camera.frame || !portal_camera.target_surface || !portal_camera.depth_surface)
    portal_camera.init();
  portal_camera.set_view(camera.view);
  portal_camera.set_viewport(camera.target_surface, camera.depth_surface, camera.x1, camera.y1, camera.x2,
                             camera.y2);
  portal_camera.set_planes(camera.near_plane, camera.far_perspective, camera.far_orthographic);
  portal_camera.set_clear(0, 0, camera.clear_colour);
  portal_camera.set_scene(camera.scene);
  const float* l = camera.view_limits;
  portal_camera.set_limits(static_cast<int32_t>(l[0]), static_cast<int32_t>(l[1]), static_cast<int32_t>(l[2]),
                           static_cast<int32_t>(l[3]), static_cast<int32_t>(l[4]),
                           static_cast<int32_t>(l[5]));
  const Colour c(camera.fog_colour);
  portal_camera.set_fog_colour(c.r, c.g, c.b, c.a);
  portal_camera.set_fog_enabled(camera.fog_on);
  portal_camera.set_fog_mode(camera.fog_mode);
  portal_camera.set_fog_range(camera.fog_start, camera.fog_end);
  portal_camera.set_height_fog(camera.height_fog_density, camera.height_fog_top, camera.height_fog_bottom);
  portal_camera.update_projection();
  portal_camera.clear_clip_planes();
  if (camera.view.projection == 0) {
    const D3DVECTOR& target = camera.view.target;
    D3DVECTOR centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    D3DXPLANE first;
    plane_from_points(first, target, corners[0], corners[1]);
    const bool negate = plane_distance(first, centre) < 0.0f;
    // Unlike clip_view, this adds a plane for all four edges without testing them against other
    // planes.
    for (int k = 0; k < 4; ++k) {
      D3DXPLANE edge;
      plane_from_points(edge, target, corners[k], corners[(k + 1) % 4]);
      if (negate) edge = {-edge.a, -edge.b, -edge.c, -edge.d};
      portal_camera.add_clip_plane(edge);
    }
  }
  return true;
}
