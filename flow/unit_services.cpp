/*
 * Makes units from map entries, gathers them into troops, and fills the import tables through
 * which the world, model, physics and engine layers ask about units. Those layers hold record
 * numbers or actors; the functions here look the unit up at each call and answer plainly when it
 * is gone. Troops are built from the scene and team number that a unit carries, so the scene's
 * units must have been made before build_troops runs.
 */
#include "flow/unit_services.h"

#include <cstring>
#include <vector>

#include "control/player_controller.h"
#include "data/nation_res.h"
#include "engine3d/engine_imports.h"
#include "foundation/error_reporter.h"
#include "models/actor.h"
#include "models/models_imports.h"
#include "nations/nation_array.h"
#include "physics/path_space.h"
#include "physics/physics_imports.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/world_imports.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

int create_map_unit(const MapUnitDesc& d) {
  const char* scene_name = d.scene ? d.scene->name : "";
  // "-" or nothing: no nation. A code the nation table lacks refuses the unit; a known nation that
  // the running game does not hold (the test world has no nations) leaves it without one.
  int16_t nation = 0;
  if (d.nation && *d.nation && std::strcmp(d.nation, "-") != 0) {
    // The nation is checked before a unit is added, so a refused entry leaves nothing in the unit
    // array to take back.
    const int code = nation_res.find(d.nation);
    if (!code) {
      error_reporter.warn("Unit %s in scene %s: the nation %s does not exist; the unit is not made.", d.name,
                          scene_name, d.nation);
      return 0;
    }
    nation = static_cast<int16_t>(nation_array.find_by_res_id(code));
  }
  const int32_t recno = unit_array.add(d.type);
  Unit* u = unit_array[recno];
  if (!u) return 0;
  u->name = d.name;
  if (d.short_name) u->short_name = d.short_name;
  u->ai_controlled = 1;
  u->team_id = static_cast<int16_t>(d.troop);
  // The rank comes from the type's record; without such a record the unit keeps the rank it was
  // made with.
  if (const UnitType* t = unit_res[d.type]) u->set_rank(t->rank);
  u->facing = d.facing;
  u->move_angle = d.move_angle;
  u->set_world(d.world);
  u->set_position(d.position.x, d.position.y, d.position.z);
  u->set_nation(nation);
  return recno;
}

namespace {

// The scene's units with a troop number join the leader of that number in the scene; the free
// soldiers' number 9999 forms no troop.
void build_troops(WorldScene* scene) {
  constexpr int16_t FREE_TEAM = 9999;
  // Both lists are filled before anyone joins, because a member may stand ahead of its leader in
  // the array: unit 3 of team 7 must still find leader 9.
  std::vector<Unit*> leaders, members;
  for (int32_t recno = 1; recno <= unit_array.size(); ++recno) {
    Unit* u = unit_array[recno];
    if (!u || u->world_scene != scene || u->team_id == 0 || u->team_id == FREE_TEAM) continue;
    (u->is_troop_leader() ? leaders : members).push_back(u);
  }
  for (Unit* leader : leaders) {
    leader->make_leader();
    // A member that already has a leader is passed over, so it is not asked to join a second
    // leader with the same team number.
    for (Unit* m : members)
      if (m->team_id == leader->team_id && m->leader_recno == 0) m->join_leader(leader->recno);
  }
}

}  // namespace

void connect_unit_world_services(WorldImports& w) {
  w.create_map_unit = create_map_unit;
  w.build_troops = build_troops;
  w.show_scene_units = [](WorldScene* scene) { unit_array.show_scene_units(scene); };
  w.hide_scene_units = [](WorldScene* scene) { unit_array.hide_scene_units(scene); };
  w.weather_hero = [](int32_t recno, WeatherHero& out) {
    const Unit* u = unit_array[recno];
    if (!u) return false;
    out.position = u->position;
    const CollisionObject* body = u->actor ? physis_sys.get(u->actor->collision) : nullptr;
    // Polygon 0 means that the body stands on no floor. The height is then reported as 0.0, which
    // is meaningful just together with has_floor.
    out.has_floor = body && body->current.polygon != 0;
    out.floor_z = out.has_floor ? body->current.floor_height : 0.0f;
    out.body = u->actor;
    return true;
  };
  w.unit_place = [](int32_t recno, D3DVECTOR& at, bool& riding) {
    const Unit* u = unit_array[recno];
    if (!u) return false;
    at = u->position;
    riding = u->horse_recno != 0;
    return true;
  };
}

void connect_unit_model_services(ModelsImports& m) {
  m.unit_moved = [](void* unit, const D3DVECTOR& at) { static_cast<Unit*>(unit)->body_moved(at); };
  // The handle is looked up first, so one that no longer names a body is ignored.
  m.remove_collision = [](int32_t handle) {
    if (physis_sys.get(handle)) physis_sys.remove(handle);
  };
}

void connect_unit_physics_services(PhysicsImports& p) {
  p.carried_actors = [](const Actor& a, CarriedActors& out) {
    // The owner is an untyped pointer; the kind check is what makes the cast to Unit valid. Fields
    // of out are written when a rider with an actor is found and otherwise keep the caller's
    // values.
    if (a.kind != Actor::KIND_UNIT || !a.owner) return;
    const Unit& u = *static_cast<const Unit*>(a.owner);
    // A rider getting on or off moves by his own animation.
    if (const Unit* r = unit_array[u.rider_recno];
        r && r->actor && (r->action < act::H_MNT_L || r->action > act::H_DMNT_R))
      out.ahead = r->actor;
    if (const Unit* r = unit_array[u.cart_rider_recno]; r && r->actor) out.behind = r->actor;
  };
}

void connect_unit_engine_services(EngineImports& e) {
  e.player_actor = [](const SceneActor* a) {
    if (!a || a->kind != SceneActor::KIND_UNIT) return false;
    const Unit* u = static_cast<const Unit*>(static_cast<const Actor*>(a)->owner);
    // Zero means no controlled unit. Without the hero != 0 test below, a mount without a rider,
    // whose rider number is 0, would match it.
    const auto hero = static_cast<int32_t>(player_controller.unit_recno);
    // The controlled unit's own bodies, and the mount or engine that carries it.
    return u && hero != 0 && (u->recno == hero || u->rider_recno == hero);
  };
  e.shadow_height_limit = [](const SceneActor* a) {
    const CollisionObject* body = a ? physis_sys.get(a->collision) : nullptr;
    const PathPolygon* floor =
        body && body->current.path_space ? body->current.path_space->polygon(body->current.polygon) : nullptr;
    // There are three outcomes: 100 when no floor polygon is known, 300 on a grid floor, and 0 on
    // another kind of floor.
    if (!floor) return 100.0f;
    return floor->floor_kind == PathPolygon::FLOOR_GRID ? 300.0f : 0.0f;
  };
}
