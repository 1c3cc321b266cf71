/*
 * Turns a screen point into a segment along the main camera's ray and tests actors against it:
 * bounding sphere first, then the mesh, or the placed shape for a skinned mesh.
 */
#include "control/screen_pick.h"

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/segment_casts.h"
#include "physics/shape_records.h"

namespace screen_pick {

bool camera_segment(int32_t x, int32_t y, Segment& segment) {
  int32_t vx = 0, vy = 0;
  // On failure `segment` is left as it was, so the answer must be checked before using it.
  if (!main_camera.frame || !main_camera.screen_to_viewport(x, y, vx, vy)) return false;
  main_camera.screen_ray(vx, vy, segment);
  return true;
}

bool shape_hit(Actor& actor, const Segment& segment, float& t) {
  const PlacedShape placed = placed_shape_of(actor);
  D3DMATRIX inverse;
  matrix_inverse(inverse, placed.world);
  D3DVECTOR s, e;
  // Both ends go through the inverse, so `e - s` carries the placement's rotation and scale but
  // not its translation.
  point_transform(s, segment.start, inverse);
  point_transform(e, segment.end, inverse);
  return intersect_segment_shape(t, s, e - s, placed.shape);
}

bool actor_hit(Actor& actor, const Segment& segment, float& t) {
  Plane* mesh = actor.plane;
  if (!mesh || !segment_intersects_sphere(segment, actor.get_sphere(true))) return false;
  if (mesh->vertex_format == SKINNED_FORMAT) return shape_hit(actor, segment, t);
  return mesh->hit_test(t, segment) != 0;
}

std::vector<SceneSector*> sectors_in(Scene* scene, const BBox& box) {
  if (!scene) return {};
  int count = 0;
  SceneSector* const* list = scene->sectors_in_box(box, count);
  // Copies the pointers, not the sectors; a null list gives an empty vector.
  return list ? std::vector<SceneSector*>(list, list + count) : std::vector<SceneSector*>{};
}

}  // namespace screen_pick
