#include "world/light_occlusion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "foundation/v3d_lib.h"
#include "models/actor.h"
#include "models/plane.h"

namespace {

constexpr float OCCLUDER_RADIUS = 200.0f;
constexpr int8_t SKINNED_FORMAT = 7;
constexpr uint32_t ALPHA_BLENDED = 1;

// The render mode of the material of triangle n (1-based) of the mesh.
uint32_t triangle_render_mode(const Plane& plane, int32_t n) {
  const int32_t m = plane.triangle_material(n);
  if (m < 0) return 0;
  const Plane& g = plane.is_instance && plane.source ? *plane.source : plane;
  const Plane& owner = plane.material_count > m ? plane : g;
  return m < owner.material_count ? owner.materials[m].render_mode : 0;
}

// The actor's collision shape in its own frame crossed by the segment (already in that frame).
bool shape_hit(const Actor& actor, const Segment& local) {
  switch (actor.shape_kind) {
    case Actor::SHAPE_SPHERE: {
      Sphere s;
      s.centre = D3DVECTOR{actor.sphere[0], actor.sphere[1], actor.sphere[2]};
      s.radius = actor.sphere[3];
      return segment_intersects_sphere(local, s);
    }
    case Actor::SHAPE_BOX:
      return segment_intersects_box(local, actor.box);
    case Actor::SHAPE_CYLINDER: {
      // The box around the upright cylinder (centre, radius, height).
      const float* c = actor.cylinder;
      BBox b;
      b.min = D3DVECTOR{c[0] - c[3], c[1] - c[3], c[2] - c[4] / 2.0f};
      b.max = D3DVECTOR{c[0] + c[3], c[1] + c[3], c[2] + c[4] / 2.0f};
      return segment_intersects_box(local, b);
    }
    default:
      return true;
  }
}

// A shown actor with a mesh, not a unit.
bool actor_blocks(SceneActor* a, const Segment& seg, bool sun) {
  auto* actor = dynamic_cast<Actor*>(a);
  if (actor && actor->see_through) return false;
  const Sphere sphere = a->get_sphere(true);
  if (!(sphere.radius > OCCLUDER_RADIUS) || !segment_intersects_sphere(seg, sphere)) return false;
  // An actor's scene mesh is a view of its instance plane.
  Plane* plane = actor ? actor->plane : dynamic_cast<Plane*>(a->mesh);
  if (plane && plane->vertex_format == SKINNED_FORMAT && actor) {
    Segment local = seg;
    if (Frame* f = actor->get_frame()) {
      D3DMATRIX inverse;
      matrix_inverse(inverse, *f->get_world_matrix());
      point_transform(local.start, inverse);
      point_transform(local.end, inverse);
    }
    return shape_hit(*actor, local);
  }
  if (!plane) return false;
  float t = 0.0f;
  const int32_t hit = plane->hit_test(t, seg);
  if (!hit) return false;
  return !(sun && triangle_render_mode(*plane, hit) == ALPHA_BLENDED);
}

// Whether the segment meets nothing of the scene: the sector meshes on its way and their large
// actors. A triangle stops it only from its front; `both_ways` also tests the way back.
bool line_clear(Scene* scene, const D3DVECTOR& from, const D3DVECTOR& to, bool sun, bool both_ways,
                const BBox* held = nullptr, const std::vector<SceneSector*>* held_sectors = nullptr) {
  if (!scene) return true;
  const Segment seg{from, to};
  const Segment back{to, from};
  BBox box;
  box.set_point(seg.start);
  box.add_point(seg.end);
  // A list of its own, kept from call to call: the caller may be walking the scene's query answer
  // (a unit search tests sight for each candidate).
  thread_local std::vector<SceneSector*> sectors;
  if (held && held_sectors && held->contains(box.min) && held->contains(box.max))
    Scene::pick_sectors_in_box(box, *held_sectors, sectors);
  else
    scene->sectors_in_box(box, sectors);
  for (SceneSector* s : sectors) {
    if (auto* mesh = dynamic_cast<Plane*>(s->get_mesh()); mesh && segment_intersects_box(seg, s->box)) {
      float t = 0.0f;
      if (mesh->hit_test(t, seg) || (both_ways && mesh->hit_test(t, back))) return false;
    }
    if (s->other_actor_count() == 0) continue;  // units only: none of them occludes
    for (SceneActor* a = s->first_actor(); a; a = s->next_actor(a)) {
      if (a->kind == SceneActor::KIND_UNIT || !a->mesh) continue;  // never an occluder
      if (actor_blocks(a, seg, sun) || (both_ways && actor_blocks(a, back, sun))) return false;
    }
  }
  return true;
}

bool path_clear(Camera& camera, Scene* scene, const D3DVECTOR& point, bool sun) {
  return line_clear(scene, point, camera.eye_position(), sun, false);
}

}  // namespace

bool glow_point_seen(Camera& camera, Scene* scene, const D3DVECTOR& point) {
  if (camera.point_visible(point, 0.0f) == 0) return false;
  if (length(point - camera.current_view().target) > GLOW_RANGE) return false;
  return path_clear(camera, scene, point, false);
}

bool sun_point_seen(Camera& camera, Scene* scene, const D3DVECTOR& point) {
  return path_clear(camera, scene, point, true);
}

bool scene_line_clear(Scene* scene, const D3DVECTOR& from, const D3DVECTOR& to) {
  return line_clear(scene, from, to, false, true);
}

bool scene_line_clear(Scene* scene, const D3DVECTOR& from, const D3DVECTOR& to, const BBox& held,
                      const std::vector<SceneSector*>& held_sectors) {
  return line_clear(scene, from, to, false, true, &held, &held_sectors);
}
