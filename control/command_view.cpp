// The command view's ground: whether a proposed view shows only the map, the four ground corners
// the minimap draws as the visible area, and the items that turn see-through while they stand in
// the middle of the view.
#include <vector>

#include "control/control_imports.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/colour.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "items/item.h"
#include "models/actor.h"
#include "models/plane.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

// The tint of a see-through item.
const Colour SEE_THROUGH_TINT{255, 255, 255, 96};

// The scene the view looks at: the current world's, else the main camera's.
Scene* view_scene() {
  if (World* w = world_array.current; w && w->engine_scene()) return w->engine_scene();
  return main_camera.get_scene();
}

std::vector<SceneSector*> sectors_in(Scene* scene, const BBox& box) {
  if (!scene) return {};
  std::vector<SceneSector*> out;
  scene->sectors_in_box(box, out);
  return out;
}

// The screen corners in their order: top left, bottom left, top right, bottom right.
void screen_corners(int32_t out[4][2]) {
  const int32_t w = screen_width(), h = screen_height();
  const int32_t corners[4][2] = {{0, 0}, {0, h - 1}, {w - 1, 0}, {w - 1, h - 1}};
  for (int i = 0; i < 4; ++i) out[i][0] = corners[i][0], out[i][1] = corners[i][1];
}

// The main camera's ray through a screen point; false when the point lies outside its viewport.
bool corner_ray(int32_t x, int32_t y, Segment& ray) {
  int32_t vx = 0, vy = 0;
  if (!main_camera.screen_to_viewport(x, y, vx, vy)) return false;
  main_camera.screen_ray(vx, vy, ray);
  return true;
}

// Whether the ray meets a sector's ground mesh, the sectors taken from the last to the first.
bool meets_ground(Scene* scene, const Segment& ray) {
  BBox box;
  box.set_point(ray.start);
  box.add_point(ray.end);
  const std::vector<SceneSector*> sectors = sectors_in(scene, box);
  for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
    if (!segment_intersects_box(ray, (*s)->box)) continue;
    const auto* ground = dynamic_cast<const Plane*>((*s)->get_mesh());
    float t = 0.0f;
    if (ground && ground->has_geometry() && ground->hit_test(t, ray)) return true;
  }
  return false;
}

// Where the ray, going on from the eye, reaches the height z; false when it never does.
bool point_at_height(const Segment& ray, float z, D3DVECTOR& out) {
  float t = 0.0f;
  if (segment_t_at_z(t, ray, z) != 1 || !(t >= 0.0f)) return false;
  segment_point_at(out, ray, t);
  return true;
}

// The item an actor shows, when its type may turn see-through.
const Item* see_through_item(const Actor& actor) {
  if (actor.kind != Actor::KIND_ITEM || !actor.owner) return nullptr;
  const auto* item = static_cast<const Item*>(actor.owner);
  const ItemInfo* type = item_res[item->item_type];
  return type && type->can_be_transparent ? item : nullptr;
}

}  // namespace

bool PlayerController::rts_view_footprint(const CameraView& view) const {
  CameraView kept;
  main_camera.get_view(kept);
  main_camera.set_view(view);
  main_camera.update_projection();
  Scene* scene = view_scene();
  int32_t corners[4][2];
  screen_corners(corners);
  bool fits = main_camera.frame != nullptr;
  for (int i = 0; i < 4 && fits; ++i) {
    Segment ray;
    D3DVECTOR ground{};
    // A corner whose ray meets the ground but never reaches the height of the view's point has no
    // point to test against the minimap: such a view fails, and the view stays where it was.
    fits = corner_ray(corners[i][0], corners[i][1], ray) && meets_ground(scene, ray) &&
           point_at_height(ray, view.target.z, ground) &&
           control_imports.minimap_contains(ground.x, ground.y);
  }
  main_camera.set_view(kept);
  main_camera.update_projection();
  return fits;
}

bool PlayerController::rts_update_view_footprint(const int32_t corners[4][2], float out[4][3]) {
  if (!main_camera.frame) return false;
  CameraView view;
  main_camera.get_view(view);
  for (int i = 0; i < 4; ++i) {
    Segment ray;
    if (!corner_ray(corners[i][0], corners[i][1], ray)) return false;
    // A corner that never reaches the view's height keeps its old point.
    D3DVECTOR p{};
    if (!point_at_height(ray, view.target.z, p)) continue;
    out[i][0] = p.x;
    out[i][1] = p.y;
    out[i][2] = p.z;
  }
  return true;
}

bool PlayerController::rts_update_view_footprint() {
  int32_t corners[4][2];
  screen_corners(corners);
  return rts_update_view_footprint(corners, view_footprint);
}

int32_t PlayerController::rts_see_through_items() {
  if (!camera_manager.motions || camera_manager.mode() != RTS_CAMERA_MODE) return camera_manager.mode();
  CameraMotion& motion = camera_manager.camera(RTS_CAMERA_MODE);
  motion.unmark_see_through();
  if (main_camera.frame) {
    // The volume of the screen's central half, in width and in height.
    main_camera.update_projection();
    const float x1 = float(main_camera.x1), y1 = float(main_camera.y1);
    const float w = float(main_camera.width), h = float(main_camera.height);
    D3DXPLANE planes[6];
    BBox box;
    rts_drag_volume(x1 + w / 4.0f, y1 + h / 4.0f, x1 + w * 3.0f / 4.0f, y1 + h * 3.0f / 4.0f, planes, box);
    for (SceneSector* s : sectors_in(view_scene(), box)) {
      bool outside = false;
      for (const D3DXPLANE& p : planes) {
        float lo = 0.0f, hi = 0.0f;
        plane_box_distances(p, s->box, lo, hi);
        outside = outside || hi < 0.0f;
      }
      if (outside) continue;
      for (SceneActor* a = s->first_actor(); a; a = s->next_actor(a)) {
        auto* actor = dynamic_cast<Actor*>(a);
        const Item* item = actor ? see_through_item(*actor) : nullptr;
        if (!item) continue;
        Sphere sphere;
        actor->get_sphere(sphere, false);
        D3DVECTOR at;
        actor->get_position(at);
        const D3DVECTOR centre = sphere.centre + at;
        const float r = float(int(sphere.radius * actor->scale));
        bool inside = true;
        for (const D3DXPLANE& p : planes) inside = inside && plane_distance(p, centre) >= -r;
        if (!inside) continue;
        if (actor->see_through) {
          motion.mark_see_through(actor);
          continue;
        }
        actor->set_see_through(1);
        if (actor->plane) {
          Colour tint;
          tint.set_from_bgra(SEE_THROUGH_TINT);
          D3DCOLOR c = 0;
          actor->plane->set_tint(*tint.to_d3dcolor(&c));
        }
        motion.add_see_through(actor, item->recno);
      }
    }
  }
  motion.restore_unmarked();
  return motion.see_through_count;
}
