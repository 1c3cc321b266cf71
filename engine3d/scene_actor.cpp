/*
 * Ties an actor to its scene or sector and decides whether it is drawn; a type 1 check_visible
 * must run before the other passes, which reuse its answer.
 */
#include "engine3d/scene_actor.h"

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"

void SceneActor::set_scene(Scene* s) {
  scene = s;
  sector = nullptr;
}

void SceneActor::set_sector_link(SceneSector* s) {
  sector = s;
  // A null sector clears the scene link as well.
  scene = s ? s->owner : nullptr;
}

bool SceneActor::can_draw() {
  if (!scene_switches.draw_actors) return false;
  if (!scene_switches.draw_sector_extras && kind == KIND_SECTOR_EXTRA) return false;
  return enabled && mesh && mesh->has_geometry();
}

bool SceneActor::check_visible(Camera& camera, int type) {
  if (type != 1) return visible != 0;
  // Cleared first, so each early return below leaves a cached "no" for the later passes.
  visible = 0;
  const Sphere s = get_sphere(true);
  if (camera.sphere_visible(s, 0.0f) == 0 || camera.sphere_clipped(s, 0.0f)) return false;
  if (kind == KIND_SECTOR_EXTRA && camera.distance_limit_on && !camera.sphere_before_limit(s)) return false;
  if (!can_draw()) return false;
  // Reached only by actors that pass; a rejected one keeps its old depth.
  depth = camera.plane_distance(s.centre);
  visible = 1;
  return true;
}

int SceneActor::sort_group() const {
  if (kind == 2 || kind == 16 || kind == 39) return 3;
  if (kind == KIND_UNIT) return 1;
  return 2;
}

D3DVECTOR SceneActor::position() const {
  if (!frame) return {0.0f, 0.0f, 0.0f};
  const D3DMATRIX* w = frame->get_world_matrix();
  // Direct3D matrices hold the translation in the fourth row.
  return {w->m[3][0], w->m[3][1], w->m[3][2]};
}
