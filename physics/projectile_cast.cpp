// The hit test of a flying projectile against the items of the map: a direct pass over the items
// near this tick's movement, then a look-ahead along the straight flight that predicts the next item
// mesh in the way and reports it in the tick in which the game clock passes the predicted time.
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/model.h"
#include "models/plane.h"
#include "physics/collision_object.h"
#include "physics/contact_context.h"
#include "physics/physics_imports.h"
#include "physics/segment_casts.h"
#include "physics/shape_records.h"

namespace {

constexpr int8_t SKINNED_FORMAT = 7;
constexpr uint32_t ALPHA_BLENDED = 1;
// A look-ahead hit this near the start is reported at once.
constexpr float AT_ONCE = 0.001f;

// Held weapons, bows and crossbows; carried goods and accessories: never hit by projectiles.
bool never_hit(const ProjectileTarget& item) {
  if (item.type_code >= 8 && item.type_code <= 12) return true;
  switch (item.class_code) {
    case 7:
    case 8:
    case 9:
    case 15:
    case 19:
      return true;
    default:
      return item.skip_intersect;
  }
}

// The item actor a projectile may hit, or null; `item` gets what its item says.
Actor* item_actor(SceneActor* candidate, const Actor& self, ProjectileTarget& item) {
  if (candidate == &self || candidate->kind != Actor::KIND_ITEM) return nullptr;
  auto* actor = dynamic_cast<Actor*>(candidate);
  if (!actor || !physics_imports.item_target(*actor, item) || never_hit(item)) return nullptr;
  return actor;
}

// Whether the material of triangle n of the actor's mesh lets projectiles through: alpha blended in
// the mesh of the actor's model definition.
bool passes_through(const Actor& actor, const Plane& mesh, int32_t n) {
  const int32_t m = mesh.triangle_material(n);
  const Model* model = actor.definition ? actor.definition->model : nullptr;
  const Plane* own = model ? model->plane : nullptr;
  return m >= 0 && own && m < own->material_count && own->materials[m].render_mode == ALPHA_BLENDED;
}

// The sectors the segment crosses, in the scene's order (a copy: the scene's answer lives until its
// next query).
std::vector<SceneSector*> sectors_on(Scene& scene, const Segment& segment) {
  int count = 0;
  SceneSector* const* list = scene.sectors_on_segment(segment, count);
  return std::vector<SceneSector*>(list, list + count);
}

bool is_zero(const D3DVECTOR& v) {
  return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

}  // namespace

void ContactContext::set_look_ahead(int32_t type, uint32_t time_ms, float vertical_speed) {
  if (type < 0 || type >= PROJECTILE_TYPES) return;
  look_ahead[type] = LookAheadRow{time_ms, vertical_speed, true};
}

int32_t ContactContext::projectile_item_cast(Scene* scene, CollisionObject& object, const D3DVECTOR& start,
                                             const D3DVECTOR& move, float& t) {
  if (!object.actor) return 0;
  const Actor& self = *object.actor;
  ProjectileLookAhead look;
  if (!physics_imports.read_projectile(self, look)) return 0;
  const uint32_t clock = frame_clock.game_ms;
  const uint32_t tick = frame_clock.game_elapsed_ms > 0 ? uint32_t(frame_clock.game_elapsed_ms) : 0u;
  const D3DVECTOR velocity = object.previous.velocity;
  const bool at_rest = is_zero(velocity);

  // The move extended by twice the model's radius.
  Sphere model_sphere;
  const float radius = self.get_sphere(model_sphere, false).radius;
  const float move_length = length(move);
  D3DVECTOR end = start + move;
  if (move_length > 0.0f) end += move * (2.0f * radius / move_length);
  const Segment segment{start, end};

  // Direct pass.
  if (scene) {
    for (SceneSector* sector : sectors_on(*scene, segment)) {
      for (SceneActor* a = sector->first_actor(); a; a = sector->next_actor(a)) {
        ProjectileTarget item;
        Actor* actor = item_actor(a, self, item);
        Plane* mesh = actor ? actor->plane : nullptr;
        if (!mesh) continue;
        if (mesh->vertex_format == SKINNED_FORMAT) {
          if (!segment_intersects_sphere(segment, actor->get_sphere(true))) continue;
          const PlacedShape placed = placed_shape_of(*actor);
          D3DMATRIX inverse;
          matrix_inverse(inverse, placed.world);
          D3DVECTOR s, e;
          point_transform(s, start, inverse);
          point_transform(e, end, inverse);
          float hit = 0.0f;
          if (!intersect_segment_shape(hit, s, e - s, placed.shape)) continue;
          t = hit;
          if (look.struck_unit != 0 &&
              double(look.predicted_hit_time) > double(clock) + double(tick) * (double(hit) - 1.0))
            return item.record;
          continue;
        }
        if (!at_rest || !segment_intersects_sphere(segment, actor->get_sphere(true))) continue;
        float hit = 0.0f;
        const int32_t triangle = mesh->hit_test(hit, segment);
        if (!triangle || passes_through(*actor, *mesh, triangle)) continue;
        t = hit;
        return item.record;
      }
    }
  }

  // A hit the look-ahead predicted for this tick.
  if (look.predicted_item != 0 && uint32_t(clock - tick) < look.predicted_hit_time &&
      look.predicted_hit_time <= clock) {
    t = 1.0f - float(clock - look.predicted_hit_time) / float(tick);
    return look.predicted_item;
  }
  if (look.window_end > clock || at_rest) return 0;
  const LookAheadRow* row = look_ahead_of(look.type);
  if (!row) return 0;

  // A new look-ahead along the straight flight.
  look.window_start = clock - tick;
  look.window_end = clock - tick + row->time;
  look.predicted_item = 0;
  const D3DVECTOR flight{velocity.x * UNITS_PER_METRE, velocity.y * UNITS_PER_METRE,
                         (velocity.z - row->vertical_speed) * UNITS_PER_METRE};
  const D3DVECTOR far_end = start + flight * (float(row->time) * 0.001f);
  float f = 1.0f;
  int32_t result = 0;
  Segment ahead{start, far_end};
  if (scene) {
    for (SceneSector* sector : sectors_on(*scene, Segment{start, far_end})) {
      for (SceneActor* a = sector->first_actor(); a; a = sector->next_actor(a)) {
        ProjectileTarget item;
        Actor* actor = item_actor(a, self, item);
        Plane* mesh = actor ? actor->plane : nullptr;
        if (!mesh || mesh->vertex_format == SKINNED_FORMAT) continue;
        if (!segment_intersects_sphere(ahead, actor->get_sphere(true))) continue;
        float hit = 0.0f;
        const int32_t triangle = mesh->hit_test(hit, ahead);
        if (!triangle || passes_through(*actor, *mesh, triangle)) continue;
        f *= hit;
        ahead.end = start + (far_end - start) * f;
        result = item.record;
        if (f <= AT_ONCE) {
          physics_imports.write_projectile(self, look);
          t = 0.0f;
          return result;
        }
      }
    }
  }
  look.predicted_hit_time = clock - tick + uint32_t(float(row->time) * f);
  look.predicted_item = result;
  physics_imports.write_projectile(self, look);
  if (result == 0 || look.predicted_hit_time >= clock) return 0;
  t = 1.0f - float(clock - look.predicted_hit_time) / float(tick);
  return result;
}
