// Unit movement: planning a path (the scene's walk area, a track, or the world's coarse grid with
// the stretch in the scene searched again), turning toward `move_angle`, the speed handed to the
// body, and following the path frame by frame until it is reached or given up.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/byte_angle.h"
#include "foundation/frame_clock.h"
#include "foundation/turn_angle.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/track_res.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

using namespace act;
namespace uc = unit_constants;

// `facing` is held in radians and `move_angle` in degrees, so the two must pass through this
// factor before they are compared.
constexpr double DEGREES_PER_RADIAN = 180.0 / std::numbers::pi;
constexpr float BODY_MASS = 60.0f;
// The world's coarse walk area is the world at this fraction; its cells are this many units wide.
constexpr float COARSE = 32.0f;
// A follower further than this from its leader plans its own path.
constexpr double FOLLOW_REACH = 320.0;
// Task codes: walking a track, pushing an engine.
constexpr int32_t TASK_TRACK = 14, TASK_PUSH_ENGINE = 15;
constexpr uint32_t BLOCK_MS = 500;
constexpr uint32_t LANDING_MS = 1000;

// Returns null for a zero or negative record number, an empty record and a dead unit alike, so
// callers need a single test.
Unit* live_unit(int32_t recno) {
  Unit* u = recno > 0 ? unit_array[recno] : nullptr;
  return u && !u->is_dead() ? u : nullptr;
}

// The result can be null and is tested where it is used, except in the crew helpers, which rely on
// their caller having checked the type.
const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}

bool one_of(int16_t code, std::initializer_list<int16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

CollisionObject* body_of(const Unit& u) {
  return u.actor ? physis_sys.get(u.actor->collision) : nullptr;
}

// Reuses the body behind the actor's handle and adds one if the lookup finds none. The new handle
// is looked up again, so the result can still be null and callers must test it.
CollisionObject* make_body(Unit& u) {
  if (!u.actor) return nullptr;
  if (CollisionObject* body = body_of(u)) return body;
  u.actor->collision = physis_sys.add(u.actor, BODY_MASS, u.ai_controlled, 0, 2, 1);
  return body_of(u);
}

// Squared distances in double: across the valley the products pass the range of 32 bits.
double horizontal_sq(float ax, float ay, float bx, float by) {
  const double dx = double(bx) - ax, dy = double(by) - ay;
  return dx * dx + dy * dy;
}

double distance_3d(float ax, float ay, float az, float bx, float by, float bz) {
  const double dx = double(bx) - ax, dy = double(by) - ay, dz = double(bz) - az;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The direction from one point to another in degrees, [0, 360).
float bearing_degrees(float fx, float fy, float tx, float ty) {
  TurnAngle a;
  a.set_radians(std::atan2(double(ty) - fy, double(tx) - fx));
  return a.degrees();
}

// An angle difference brought into [0, 360).
float wrapped_degrees(float d) {
  TurnAngle a;
  a.set_degrees(d);
  return a.degrees();
}

// Point 0 is the start and is not counted by size(), so a list of size 2 has the legs 0 to 1 and 1
// to 2. An empty list gives 0.
float path_sum(const WaypointList& list) {
  double sum = 0.0;
  for (int i = 0; i < list.size(); ++i) {
    const Waypoint* a = list.point(i);
    const Waypoint* b = list.point(i + 1);
    sum += distance_3d(a->x, a->y, a->z, b->x, b->y, b->z);
  }
  return float(sum);
}

// Every code here needs a case in compute_velocity, whose default branch returns without setting a
// motion.
bool is_locomotion(int16_t code) {
  return one_of(code, {TIPTOE, WALK, RUN, H_WALK, H_BACK, H_RUN, MOVE_L, MOVE_R, MOVE_B, MOVE_FL, MOVE_FR,
                       MOVE_BL, MOVE_BR, JUMP_B, JUMP_R, JUMP_L});
}

// The three jumps are also in is_locomotion: compute_velocity gives them a direction and no speed,
// and their travel comes from the animation's track.
bool has_root_motion(int16_t code) {
  return one_of(code, {CHAIN, ATTACK, JATTACKB, ENGATK, ENGATK2, ENGATK3, ENGATK4, DOWNATK, ATTACKED, ATTKED2,
                       ATTKEDR, THROW, THROWN, STANDUP, RUSH, JUMP_B, JUMP_R, JUMP_L});
}

// Takes world coordinates, and the edges of the box count as inside.
bool scene_holds(const WorldScene& scene, float x, float y) {
  return x >= scene.box.min.x && x <= scene.box.max.x && y >= scene.box.min.y && y <= scene.box.max.y;
}

bool scene_active(const WorldScene& scene) {
  return scene.state == WorldScene::LOADED;
}

// Leaves a unit already in the action alone, so it can be called every frame without setting the
// action anew.
void set_if_not(Unit& u, int16_t code) {
  if (u.action != code) u.set_action(code, 0, 0);
}

// Walks or runs by the length of the path; a rider rides on.
void walk_on(Unit& u) {
  if (u.horse_recno) {
    set_if_not(u, H_RUN);
    return;
  }
  // The length is the one summed when the path was planned. It is not reduced as waypoints are
  // passed, so the gait does not drop from run to walk near the end.
  set_if_not(u, u.path_length <= float(uc::wk_dist) ? WALK : RUN);
}

// The vertical parts are left as they are, so a fall or climb goes on while the unit turns to a
// new heading.
void zero_horizontal_motion(Unit& u) {
  if (CollisionObject* body = body_of(u)) {
    body->current.velocity.x = body->current.velocity.y = 0.0f;
    body->current.walk.vector.x = body->current.walk.vector.y = 0.0f;
  }
}

}  // namespace

// ---- planning ------------------------------------------------------------------------------------

float Unit::path_clearance(float* tolerance) const {
  const UnitType* t = type_of(*this);
  // An ordinary unit on foot keeps this clearance with a tolerance of -1. Riders, horses and siege
  // weapons go on to a clearance ten times their shape's size, with a tolerance of 0.5.
  const float body = 2.0f * float(uc::body_r);
  *tolerance = -1.0f;
  const bool large = t && (t->unit_class == UNIT_SIEGE_WEAPON || t->kind == UNIT_KIND_HORSE);
  if (!large && !horse_recno) return body;
  *tolerance = 0.5f;
  if (!t) return 10.0f * body;
  switch (t->shape) {
    case SHAPE_SPHERE:
      return 10.0f * t->sphere[3];
    case SHAPE_BOX3D:
      // The largest absolute value of the four decides: entries of -2, -1, 3 and 1 give a
      // clearance of 30.
      return 10.0f * std::max({std::fabs(t->box[0]), std::fabs(t->box[1]), std::fabs(t->box[3]),
                               std::fabs(t->box[4])});
    case SHAPE_CYLINDER:
      return 10.0f * t->cylinder[3];
    default:
      return 10.0f * body;
  }
}

// Leaves `list` empty when there is no scene or no walk area for this kind of unit, so callers
// judge success by its size. With `from_body` false the search starts at a point the unit is not
// standing on, and the body's polygon must not be used.
void Unit::search_scene_path(const D3DVECTOR& from, const D3DVECTOR& to, WaypointList& list, int32_t limit,
                             bool from_body) {
  list.clear();
  PathSpace* space = world_scene ? world_scene->path_space(ai_controlled) : nullptr;
  if (!space) return;
  const float ox = float(world_scene->origin_x), oy = float(world_scene->origin_y);
  float tolerance = 0.0f;
  const float clearance = path_clearance(&tolerance);
  // Start polygon 0 stands for no known polygon. The body's own number is meaningful just in the
  // space it belongs to, hence the comparison with `space`.
  int start = 0;
  if (const CollisionObject* body = from_body ? body_of(*this) : nullptr;
      body && body->current.path_space == space)
    start = body->current.polygon;
  space->find_path(from.x - ox, from.y - oy, from.z, to.x - ox, to.y - oy, to.z, list, clearance, start,
                   limit, formation_c, formation_a, tolerance);
  // The search ran in coordinates relative to the scene's origin, so the result is moved back to
  // world coordinates. Heights were never shifted and stay as they are.
  list.offset(ox, oy, 0.0f);
}

// Reads the scene's track data without a test, so callers must have checked both world_scene and
// track_res.
void Unit::search_track_path(const D3DVECTOR& to, int32_t limit) {
  reset_path();
  const UnitType* t = type_of(*this);
  const float from[3] = {position.x, position.y, position.z};
  const float dest[3] = {to.x, to.y, to.z};
  TrackRes& tracks = *world_scene->track_res;
  if (t && (t->unit_class == UNIT_CART || t->kind == UNIT_KIND_BATTERING_RAM))
    tracks.find_path_2(path, track_recno, from, dest, limit);
  else
    tracks.find_path(path, track_recno, from, dest, limit);
}

// Needs world_scene to be set, which move_to checks before calling. Off the tracks it lays a
// coarse path across the world, then replaces the part running through the loaded scene with a
// fine search.
bool Unit::plan_beyond_scene(const D3DVECTOR& to, int32_t limit) {
  if (track_recno && world_scene->track_res) {
    search_track_path(to, limit);
    return true;
  }
  path_b.clear();
  PathSpace* coarse = world ? world->path_space.get() : nullptr;
  if (coarse && coarse->polygon_count() > 0) {
    // Every length goes in divided by COARSE, clearance and formation values included: a unit at x
    // = 640 is searched from 20.
    coarse->find_path(position.x / COARSE, position.y / COARSE, position.z / COARSE, to.x / COARSE,
                      to.y / COARSE, to.z / COARSE, path_b, float(uc::body_r) / COARSE, 0, limit,
                      formation_c / COARSE, formation_a / COARSE, -1.0f);
    // Heights are scaled back as well, so that the coarse waypoints lie on the ground and the
    // path's length counts true climbs.
    path_b.scale(COARSE, COARSE);
    // Moves the points from the corner of a cell to its middle: grid x 20 becomes 640 after
    // scaling and 656 here.
    path_b.offset(COARSE / 2.0f, COARSE / 2.0f, 0.0f);
  }
  // Set after the scaling and the shift, so that the path begins exactly where the unit stands and
  // not at the middle of a cell.
  path_b.start = Waypoint{position.x, position.y, position.z};

  // The first coarse waypoint (the start counting as 0) inside the active scene, and the last of
  // the run inside it that follows.
  const int n = path_b.size();
  // With the scene not loaded the loop below does not run, `s` stays -1 and the coarse path is
  // used whole.
  const bool active = scene_active(*world_scene);
  int s = -1;
  for (int i = 0; active && n > 0 && i <= n; ++i)
    if (scene_holds(*world_scene, path_b.point(i)->x, path_b.point(i)->y)) {
      s = i;
      break;
    }
  if (s < 0) {
    path = path_b;
  } else {
    int e = s;
    while (e + 1 <= n && scene_holds(*world_scene, path_b.point(e + 1)->x, path_b.point(e + 1)->y)) ++e;
    // A single waypoint inside the scene gives no stretch to search, so the next one is taken as
    // its end even though it lies outside. If that waypoint is the destination, there is no next
    // one and `e` stays at `s`.
    if (e == s && s + 1 <= n) e = s + 1;
    // One working list for every fine stretch of the run.
    static WaypointList stretch;
    const Waypoint* ws = path_b.point(s);
    const Waypoint* we = path_b.point(e);
    search_scene_path(D3DVECTOR{ws->x, ws->y, ws->z}, D3DVECTOR{we->x, we->y, we->z}, stretch, limit, false);
    // The waypoints in walking order, without the destination; kept between plans like the
    // working list, so that planning allocates nothing once they have grown.
    static std::vector<Waypoint> walk;
    // The vector is shared by all units' plans, so points of the previous plan must be dropped
    // first.
    walk.clear();
    // Point 0 is the start and is stored separately, so the copy begins at 1. With n = 6, s = 2
    // and e = 4, `walk` gets coarse points 1 and 2, the fine points, then coarse point 5, and
    // coarse point 6 becomes the destination.
    for (int i = 1; i <= s; ++i) walk.push_back(*path_b.point(i));
    // When the fine stretch runs up to the last coarse waypoint, its own last point becomes the
    // destination. The loop below then skips that point, or it would be in the path twice.
    const bool ends_fine = e == n && stretch.size() > 0;
    for (int i = 1; i <= stretch.size(); ++i)
      if (!(ends_fine && i == stretch.size())) walk.push_back(*stretch.point(i));
    for (int i = e + 1; i < n; ++i) walk.push_back(*path_b.point(i));
    const Waypoint destination = ends_fine ? *stretch.point(stretch.size()) : *path_b.point(n);
    path.clear();
    path.start = path_b.start;
    path.add_record(destination);
    // Records are added from the destination backward: a walk of A, B with destination C goes in
    // as C, B, A.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) path.add_record(*it);
  }
  path_value = 0;
  path_length = path_sum(path);
  return path.size() > 0;
}

// Returns 0 when there is nothing to plan, 1 when a path or a direct heading was set, 2 when the
// unit's own planning failed and 3 when following the leader failed.
uint8_t Unit::move_to(float x, float y, float z, int32_t search_limit, uint8_t follow, int16_t leader) {
  const D3DVECTOR target{x, y, z};
  // Direct movement uses no path: compute_velocity moves the unit toward `move_target` itself.
  if (direct_move) {
    move_target = target;
    move_angle = bearing_degrees(position.x, position.y, x, y);
    return 1;
  }
  Unit* lead = leader > 0 ? unit_array[leader] : nullptr;
  const int32_t polygon = floor_polygon();
  const bool near = lead && distance_3d(position.x, position.y, position.z, lead->position.x,
                                        lead->position.y, lead->position.z) <= FOLLOW_REACH;
  // The unit plans for itself unless it was asked to follow, stands on a known polygon and has a
  // living leader within reach.
  if (!follow || !polygon || !lead || lead->is_dead() || !near) {
    // A path still being walked is kept and the new target ignored, so a caller wanting to change
    // course must reset the path first.
    if (path.size() > 0) return 0;
    if (position == target) return 0;
    if (!world_scene) return 2;
    const bool on_track = track_recno && world_scene->track_res;
    // On a track the reset is left to search_track_path.
    if (!on_track) reset_path();
    // Equal counts mean that the unit is not waiting; move_step counts down once wait_count is
    // below wait_limit.
    wait_count = wait_limit;
    move_target = target;
    if (!scene_holds(*world_scene, x, y) || !scene_active(*world_scene))
      return plan_beyond_scene(target, search_limit) ? 1 : 2;
    if (on_track)
      search_track_path(target, search_limit);
    else
      search_scene_path(position, target, path, search_limit, true);
    path_length = path_sum(path);
    return path.size() > 0 ? 1 : 2;
  }

  // Following: the destination is the leader's, shifted by where the follower stands beside it.
  if (lead->path.size() == 0) return 3;
  // Keeping the offset keeps the group's shape: with the leader at (100, 100), the follower at
  // (110, 95) and the leader bound for (500, 300), the follower heads for (510, 295).
  const Waypoint* end = lead->path.destination();
  const D3DVECTOR to{end->x + position.x - lead->position.x, end->y + position.y - lead->position.y,
                     end->z + position.z - lead->position.z};
  // Heights are left out, so a follower already at the right spot on the ground has nothing to
  // plan.
  if (position.x == to.x && position.y == to.y) return 0;
  if (!world_scene) return 3;
  const bool on_track = track_recno && world_scene->track_res;
  if (!(on_track && task.code == TASK_TRACK && path.size() > 0)) reset_path();
  wait_count = wait_limit;
  // A unit on a track goes this way even inside the scene, because plan_beyond_scene makes the
  // track search first.
  if (!scene_holds(*world_scene, to.x, to.y) || on_track || !scene_active(*world_scene))
    return plan_beyond_scene(to, search_limit) ? 1 : 3;
  // The collision world has no search along another unit's path: the follower searches the walk
  // area from the polygon under its body to its own destination, keeping BODY_R from the walls.
  path.clear();
  PathSpace* space = world_scene->path_space(ai_controlled);
  if (space) {
    const float ox = float(world_scene->origin_x), oy = float(world_scene->origin_y);
    const CollisionObject* body = body_of(*this);
    // The polygon number belongs to the space the body is in; for another space the search starts
    // from 0.
    const int start = body && body->current.path_space == space ? polygon : 0;
    space->find_path(position.x - ox, position.y - oy, position.z, to.x - ox, to.y - oy, to.z, path,
                     float(uc::body_r), start, search_limit, formation_c, formation_a, -1.0f);
    path.offset(ox, oy, 0.0f);
  }
  path_length = path_sum(path);
  return path.size() > 0 ? 1 : 3;
}

// ---- turning -------------------------------------------------------------------------------------

bool Unit::engine_held_by_crew() const {
  const UnitType* t = type_of(*this);
  // For these two kinds every slot counts; for others just those with the lowest role bit. Empty
  // slots and dead members are passed over, one living member at another engine makes the answer
  // false, and so does having no living member at all.
  const bool every_slot = t->kind == UNIT_KIND_CROSSBOW || t->kind == UNIT_KIND_TREBUCHET;
  bool held = false;
  for (int32_t slot = 0; slot < t->crew_slot_count(); ++slot) {
    if (!every_slot && (t->crew[size_t(slot)].role & 1) == 0) continue;
    const Unit* member = slot < int32_t(crew.size()) ? live_unit(crew[size_t(slot)]) : nullptr;
    if (!member) continue;
    if (member->manned_engine != recno) return false;
    held = true;
  }
  return held;
}

// Called every frame of an engine's turn. While turning, the operating members push and the rest
// walk, or stand at a battering ram; afterwards they are stopped. Members without the operating
// role who are in a loading or shooting action are not interrupted.
void Unit::crew_follow_turn(bool turning) {
  const UnitType* t = type_of(*this);
  for (int32_t slot = 0; slot < t->crew_slot_count() && slot < int32_t(crew.size()); ++slot) {
    Unit* member = live_unit(crew[size_t(slot)]);
    if (!member) continue;
    const bool operating = (t->crew[size_t(slot)].role & 2) != 0;
    const int16_t a = member->action;
    if (turning) {
      if (operating)
        set_if_not(*member, t->kind == UNIT_KIND_CANNON ? PUSH_L : PUSH);
      else if (t->kind == UNIT_KIND_BATTERING_RAM) {
        if (!member->is_idle()) member->stop(0, 1);
      } else if (!one_of(a, {SHTLOADC, SHTIDLEC, SHTOUTC, WALK})) {
        member->set_action(WALK, 0, 0);
      }
    } else if (!member->is_idle() && (operating || !one_of(a, {SHTLOADC, SHTIDLEC, SHTOUTC}))) {
      member->stop(0, 1);
    }
  }
}

int32_t Unit::turn_step() {
  // Crew at an engine are placed by the engine's own turn through carry_crew, so they do not turn
  // by themselves.
  if (manned_engine) return 0;
  const float facing_degrees = float(facing * DEGREES_PER_RADIAN);
  if (one_of(action, {ATTACKED, ATTKED2, ATTKEDR, BATTKED, H_HITED, H_BHITED, H_LHITED, H_RHITED, DIE})) {
    // The wanted angle is given up, not just delayed, so the unit does not swing round once the
    // hit reaction ends.
    move_angle = facing_degrees;
    return 0;
  }
  const UnitType* t = type_of(*this);
  const bool siege = t && t->unit_class == UNIT_SIEGE_WEAPON;
  // An engine nobody holds cannot turn, and it forgets the wanted angle in the same way.
  if (siege && t->crew_slot_count() > 0 && !engine_held_by_crew()) {
    move_angle = facing_degrees;
    return 0;
  }
  // Wrapping makes the difference independent of the zero crossing: facing 350 with a wanted angle
  // of 10 gives -340, which becomes 20.
  const float d = wrapped_degrees(move_angle - facing_degrees);
  if (d == 0.0f || d == 360.0f) return 0;

  // Degrees for each 33 ms of game time.
  float rate = 20.0f;
  switch (t ? t->kind : 0) {
    case UNIT_KIND_CANNON:
    case UNIT_KIND_SEIGE_TOWER:
    case UNIT_KIND_BOMBARD:
    case UNIT_KIND_TREBUCHET:
    case UNIT_KIND_BATTERING_RAM:
    case UNIT_KIND_CART:
      rate = 1.0f;
      break;
    case UNIT_KIND_FAUCONNEAU:
      rate = 2.0f;
      break;
    case UNIT_KIND_CROSSBOW:
      rate = 5.0f;
      break;
    default:
      break;
  }
  // The step grows with the time since this unit was last processed, up to a cap. After 66 ms at
  // rate 20 it is 40 degrees, cut to 25 in tier 1; at rate 1 it is 2.
  const float step = std::min(float(frame_clock.game_ms - last_process_time) / 33.0f * rate,
                              update_tier == 1 ? 25.0f : 90.0f);
  // From 180 up the shorter way is clockwise: a difference of 300 means turning back by 60.
  const bool clockwise = d >= 180.0f;
  const float remaining = clockwise ? 360.0f - d : d;
  // Without this limit a long frame would swing past the wanted angle and the unit would sway
  // about it.
  const float turn = std::min(step, remaining);
  TurnAngle next;
  next.set_degrees(clockwise ? facing_degrees - turn : facing_degrees + turn);
  const bool turned = set_facing(next.radians());

  if (siege && t->crew_slot_count() > 0) {
    // Must follow set_facing, since the crew's places depend on the engine's new facing.
    carry_crew();
    // Measured again from the facing actually reached, and rounded, so a remainder under half a
    // degree lets the crew stop pushing.
    const float left = std::round(wrapped_degrees(move_angle - float(facing * DEGREES_PER_RADIAN)));
    crew_follow_turn(turned && left != 0.0f && left != 360.0f);
  }
  // A cart turning on the spot plays a turning action until the step covers the rest of the angle.
  // One that is walking or running keeps its gait.
  if (t && t->unit_class == UNIT_CART && action != WALK && action != RUN) {
    if (step < remaining)
      set_if_not(*this, clockwise ? T_RIGHT : T_LEFT);
    else
      stop(0, 1);
  }
  return step <= remaining ? 1 : 0;
}

// ---- speed ---------------------------------------------------------------------------------------

void Unit::compute_velocity() {
  const UnitType* t = type_of(*this);
  // A held action sets the speed in place of the one being played.
  const int16_t code = hold_flag ? held_action : action;
  // The type's speeds are world units a second; the collision world takes metres.
  const auto type_speed = [&](int i) { return t ? t->move_speed[i] / UNITS_PER_METRE : 0.0f; };
  float speed = 0.0f, direction = 0.0f;
  switch (code) {
    case TIPTOE:
      speed = 1.0f;
      break;
    case WALK:
      speed = type_speed(0);
      break;
    case RUN:
      speed = type_speed(1);
      break;
    case MOVE_L:
      // Directions are added to the facing and count anticlockwise, so a unit facing along x moves
      // along positive y here.
      speed = type_speed(2), direction = 90.0f;
      break;
    case MOVE_R:
      speed = type_speed(3), direction = -90.0f;
      break;
    case MOVE_B:
      speed = type_speed(4), direction = 180.0f;
      break;
    case MOVE_FL:
      speed = type_speed(2), direction = 45.0f;
      break;
    case MOVE_FR:
      speed = type_speed(2), direction = -45.0f;
      break;
    case MOVE_BL:
      speed = type_speed(2), direction = 135.0f;
      break;
    case MOVE_BR:
      speed = type_speed(2), direction = -135.0f;
      break;
    case JUMP_B:
      // The speed stays 0 for the jumps, as apply_root_motion supplies their travel.
      direction = 180.0f;
      break;
    case JUMP_R:
      direction = -90.0f;
      break;
    case JUMP_L:
      direction = 90.0f;
      break;
    case H_WALK:
      speed = 3.0f;
      break;
    case H_BACK:
      speed = -3.0f;
      break;
    case H_RUN:
      speed = 5.0f;
      break;
    default:
      // Other actions leave the body's present motion untouched.
      return;
  }
  if (code != MOVE_L && code != MOVE_R && code != MOVE_B) {
    // A follower takes its living leader's dexterity, so that the group keeps pace. With a dead
    // leader it falls back on its own.
    const Unit* leader = troop || !leader_recno ? this : live_unit(leader_recno);
    const int32_t dexterity = leader ? leader->dexterity_base : dexterity_base;
    // The bonus grows evenly from nothing at mindexs to double speed at maxdexs and stops there;
    // halfway between them the factor is 1.5.
    if (dexterity > uc::mindexs)
      speed *=
          1.0f + float(std::min(dexterity, uc::maxdexs) - uc::mindexs) / float(uc::maxdexs - uc::mindexs);
  }
  if (ai_controlled) speed *= uc::ai_move;
  speed *= 1.3f;
  const Unit* rider = live_unit(rider_recno);
  // A ridden mount gets no tier bonus.
  if (!rider) {
    if (update_tier == 3 || update_tier == 4)
      speed *= 1.8f;
    else if (update_tier == 2 && speed < 20.0f)
      speed *= 1.4f;
  }

  // No overshooting: the unit that steers is held to its next waypoint within this frame.
  const Unit& steer = rider ? *rider : *this;
  const int32_t ms = frame_clock.game_elapsed_ms;
  float d = 0.0f;
  const bool capped = steer.ai_controlled && steer.path.size() > 0;
  if (capped) {
    // The index is held to the last point, so a unit that has passed every waypoint still measures
    // to its destination.
    const Waypoint* next = steer.path.point(std::min(steer.waypoint_index + 1, steer.path.size()));
    // With 2 metres left and a frame of 50 ms, the speed is held to 40 metres a second, which just
    // covers the distance.
    d = float(std::sqrt(horizontal_sq(steer.position.x, steer.position.y, next->x, next->y)));
    // A paused frame has no time to divide by: it sets no cap.
    if (ms > 0) speed = std::min(speed, d / UNITS_PER_METRE * 1000.0f / float(ms));
  }

  ByteAngle heading;
  heading.set_radians(double(facing) + double(direction) / DEGREES_PER_RADIAN);
  const float radians = float(heading.radians());
  D3DVECTOR motion{std::cos(radians) * speed, std::sin(radians) * speed, 0.0f};
  CollisionObject* body = make_body(*this);
  if (t && t->kind == UNIT_KIND_HORSE) motion = motion * 2.0f;
  set_body_acceleration(motion.x, motion.y, motion.z);

  const uint32_t now = frame_clock.game_ms;
  const uint32_t frame_ms = uint32_t(std::max(ms, 0));
  if (!direct_move) {
    uint32_t duration = frame_ms;
    // A value of 0 means no earlier processing to measure from, so the motion lasts one frame.
    if (last_process_time != 0) {
      if (update_tier == 1) {
        duration = std::min(now - last_process_time, frame_ms);
      } else if (speed > 0.0f) {
        // A jump's step has no speed of its own: its timed motion lasts the frame.
        const float longer = 0.8f * float(frame_ms) * d / speed;
        // With a 50 ms frame, d = 40 and speed 4, `longer` is 0.8 * 50 * 40 / 4 = 400 ms; a ridden
        // mount is cut to 300, another unit keeps 400.
        const float most = rider ? 300.0f : 1000.0f;
        duration = uint32_t(std::min(std::max(float(frame_ms), longer), most));
      }
    }
    if (body) body->set_unit_motion(motion, now, duration);
    return;
  }

  const double to_target =
      distance_3d(position.x, position.y, position.z, move_target.x, move_target.y, move_target.z);
  // Within 5 units the unit is put on the target and stopped, so it does not step back and forth
  // across it. Farther out the heading is taken anew each time.
  if (to_target > 5.0) {
    // The height closes by the share speed / to_target: with speed 4, 40 units to go and 10 to
    // climb, it rises by 1.
    const float z = position.z + float((double(move_target.z) - position.z) * speed / to_target);
    move_angle = bearing_degrees(position.x, position.y, move_target.x, move_target.y);
    set_position(position.x + motion.x, position.y + motion.y, z);
  } else {
    set_position(move_target.x, move_target.y, move_target.z);
    stop(0, 1);
  }
}

// ---- path following ------------------------------------------------------------------------------

bool Unit::apply_root_motion() {
  // Returns true when the action's track governs the motion, even if no body took it, and false
  // when there is no track to apply.
  if (!actor || !anim_group || !has_root_motion(action)) return false;
  const AnimGroupEntry* record = (*anim_group)[anim_entry];
  const AnimResEntry* entry = record ? animation_res[record->anim_entry] : nullptr;
  const RootMotionTrack* track = entry ? entry->track(actor->action) : nullptr;
  const int32_t ms = frame_clock.game_elapsed_ms;
  // The track's travel is turned into a speed over the frame's game time: none while paused.
  if (!track || !track->has_points() || frame_clock.elapsed_ms == 0 || ms <= 0) return false;
  const uint32_t now = frame_clock.game_ms;
  const float at = float(now - anim_start_time);
  float x1 = 0, y1 = 0, x0 = 0, y0 = 0;
  track->sample(at, x1, y1);
  // The frame's travel is the difference between two samples. In the first frames the earlier time
  // is held at 0, so the track is not read before its beginning.
  track->sample(std::max(at - float(ms), 0.0f), x0, y0);
  const float dx = x1 - x0, dy = y1 - y0;
  const float c = std::cos(facing), s = std::sin(facing);
  // Turns units for this frame into metres a second: 0.1 metre in 50 ms becomes 2.
  const float per = (1000.0f / UNITS_PER_METRE) / float(ms);
  // Rotates the travel from the unit's own axes to the world's: at a facing of 90 degrees, travel
  // along x becomes travel along y.
  D3DVECTOR motion{(dx * c - dy * s) * per, (dx * s + dy * c) * per, 0.0f};
  const UnitType* t = type_of(*this);
  if (t && t->kind == UNIT_KIND_HORSE) motion = motion * 2.0f;
  CollisionObject* body = make_body(*this);
  // In the air the body's flight must not be overwritten by the animation's travel.
  if (!body || airborne) return true;
  // Covers the whole gap since the last processing, so a unit handled less often than every frame
  // keeps moving in between.
  const uint32_t duration =
      last_process_time ? std::max(uint32_t(ms), now - last_process_time) : uint32_t(ms);
  body->set_unit_motion(motion, now, duration);
  return true;
}

// The order matters: speed is handed to the body first, then falling and landing are settled, and
// after that come waiting, blocking and waypoints. Several stages return early, leaving the rest
// for a later frame.
void Unit::move_step() {
  if (manned_engine) return;
  const UnitType* t = type_of(*this);
  const uint32_t now = frame_clock.game_ms;

  if (t && t->crew_slot_count() > 0 && (action == WALK || action == RUN)) {
    // An engine cannot travel with an incomplete crew, so its walk is ended here.
    if (!crew_complete(1) || t->unit_class == UNIT_CART) {
      stop(0, 1);
    } else {
      for (int32_t slot = std::min(t->crew_slot_count(), int32_t(crew.size())) - 1; slot >= 0; --slot) {
        Unit* member = live_unit(crew[size_t(slot)]);
        if (!member) continue;
        const bool operating = (t->crew[size_t(slot)].role & 2) != 0;
        int16_t code = WALK;
        if (t->kind == UNIT_KIND_CANNON)
          code = operating ? PUSH_L : WALK;
        else if (t->kind == UNIT_KIND_BATTERING_RAM)
          code = operating ? PUSH : IDLE;
        else if (operating)
          code = PUSH;
        set_if_not(*member, code);
      }
    }
  }

  // A thrown unit is still moved after death, so that its body finishes the flight.
  if ((is_dead() || action == DIE) && action != THROWN) return;
  // With wait_limit 5 and wait_count 4, three frames return at 3, 2 and 1; the fourth reaches 0
  // and goes on toward the replanning below.
  if (!rider_recno && wait_count < wait_limit) {
    --wait_count;
    if (wait_count >= 1) return;
  }

  const int16_t code = hold_flag ? held_action : action;
  // A held action gives speed for movement on foot alone; held jumps and riding actions do not.
  const bool held_ok = !hold_flag || one_of(code, {TIPTOE, WALK, RUN, MOVE_L, MOVE_R, MOVE_B, MOVE_FL,
                                                   MOVE_FR, MOVE_BL, MOVE_BR});
  if (is_locomotion(code) && held_ok) compute_velocity();
  // Comes after compute_velocity so that a jump's track has the last word over its zero speed.
  apply_root_motion();

  // Looked up at this point because either call above may have just created the body.
  CollisionObject* body = body_of(*this);
  const int32_t player = units_imports.controlled_unit();
  if (!airborne && body) {
    // The body has lost its footing. Units not steered by hand drop their path, since the fall may
    // end far from it.
    if (!body->current.resting) {
      if (ai_controlled || recno != player) {
        reset_path();
        wait_count = wait_limit;
        stop(0, 1);
      }
      airborne = 1;
    } else if (body->current.velocity.z <= 0.00015f && body->current.walk.vector.z <= 0.0f &&
               body->current.impulse.vector.z <= 0.0f && one_of(action, {IDLEUP, IDLEDN, JATTBI})) {
      set_action(DOWN, 0, 0);
      airborne = 0;
      airborne_time = 0;
    }
  }

  // Floor height is converted to metres to match the body's position. Half a metre of clearance or
  // any upward speed counts as high: over a floor at 2, a body at 2.3 is not high and one at 2.5
  // is.
  const bool high =
      body && (body->current.floor_height / UNITS_PER_METRE + 0.5f <= body->current.position.z ||
               body->current.velocity.z > 0.0f);
  if (airborne && body && !high) {
    if (jump_flag == 1 && action != UP && !(t && t->kind == UNIT_KIND_HORSE)) set_action(DOWN, 0, 0);
    airborne = 0;
    airborne_time = 0;
    return;
  }
  if (!airborne && airborne_time && now - airborne_time > LANDING_MS) {
    set_action(DOWN, 0, 0);
    airborne_time = 0;
  }
  const bool hero_by_hand = recno == player && ai_controlled == 0 && !units_imports.cut_scene() &&
                            units_imports.control_mode() != 2;
  // The unit steered by hand does not follow paths, and nobody does while there is no living
  // controlled unit.
  if (hero_by_hand || !live_unit(player)) return;

  if (wait_count < wait_limit) {
    --wait_count;
    if (wait_count < 1) {
      // The wait has run out. A unit not yet wandering drops its path and gets an idle wander; one
      // already wandering drops its path too, unless it is on a track.
      if (!wander) {
        reset_path();
        idle_wander();
      } else if (!(track_recno && path.size() > 0 && world_scene && world_scene->track_res)) {
        reset_path();
      }
      // Each wait that runs out makes the next one longer by one, until the limit would reach
      // max_w_c and starts over. With init_w_c 3 and max_w_c 6 the limits run 3, 4, 5, 3.
      wait_limit = wait_limit + 1 >= uc::max_w_c ? uc::init_w_c : wait_limit + 1;
      wait_count = wait_limit;
      if (waypoint_index < path.size()) {
        const Waypoint* next = path.point(waypoint_index + 1);
        const float bearing = bearing_degrees(position.x, position.y, next->x, next->y);
        if (bearing != move_angle) {
          move_angle = bearing;
          // The unit turns before it walks, so the old motion must not carry it sideways
          // meanwhile.
          zero_horizontal_motion(*this);
          return;
        }
        walk_on(*this);
      }
    }
  }

  if (direct_move) {
    walk_on(*this);
    return;
  }
  // waypoint_index counts the waypoints already passed, so the next one is at waypoint_index + 1.
  if (path.size() == 0 || waypoint_index >= path.size()) return;

  // A blocking contact that lasts past half a second is acted on.
  if (body && body->contact) {
    // The count rises with each frame in contact and falls by one with each clear frame, while the
    // clock runs from the first contact. Ten frames of contact and three clear ones leave 7, so a
    // short gap does not restart the half second.
    if (!stuck_count) stuck_since = now;
    ++stuck_count;
  } else {
    if (stuck_count > 0) --stuck_count;
    if (stuck_count == 0) stuck_since = now;
  }
  if (stuck_count && now - stuck_since > BLOCK_MS) {
    stuck_count = 0;
    stuck_since = now;
    // Taking the count below wait_limit is what starts the wait at the head of this method.
    --wait_count;
    set_wander_heading(body ? body->contact_handle : 0);
    // A rider's horse is moved by the mount's own work; the rider has nothing to stop here.
    if (!horse_recno && !live_unit(rider_recno)) stop(0, 1);
    return;
  }

  const bool large = horse_recno || (t && t->unit_class == UNIT_SIEGE_WEAPON);
  const double reach = double(uc::reach_dt);
  // `along` is the reach for waypoints on the way and `last` the one for the destination, which is
  // never looser. On foot both are reach_dt in tier 1, and five and two times that in higher
  // tiers.
  const double along = large ? (update_tier == 1 ? 5 : 10) * reach : (update_tier == 1 ? 1 : 5) * reach;
  double last = large || update_tier > 1 ? 2 * reach : reach;
  // A unit pushing an engine must arrive closely, whatever its tier.
  if (task.code == TASK_PUSH_ENGINE) last = reach;
  const Unit* horse = horse_recno ? live_unit(horse_recno) : nullptr;
  // A rider's progress is measured from the horse, which is what actually moves.
  const D3DVECTOR& from = horse ? horse->position : position;
  // Several close waypoints can be passed in one frame, so the unit does not turn back for one it
  // has run by.
  while (waypoint_index < path.size()) {
    const Waypoint* next = path.point(waypoint_index + 1);
    const double r = waypoint_index + 1 == path.size() ? last : along;
    if (horizontal_sq(from.x, from.y, next->x, next->y) > r * r) break;
    ++waypoint_index;
  }
  if (waypoint_index < path.size()) {
    const Waypoint* next = path.point(waypoint_index + 1);
    const float bearing = bearing_degrees(from.x, from.y, next->x, next->y);
    const float off = wrapped_degrees(bearing - move_angle);
    // The smaller way round is compared: bearing 2 against 359 is 3 degrees off and the unit walks
    // on, while bearing 5 is 6 off and makes it turn first.
    if (std::min(off, 360.0f - off) > 3.0f) {
      move_angle = bearing;
      zero_horizontal_motion(*this);
      return;
    }
    if (horse_recno || jump_flag == 0) walk_on(*this);
    return;
  }
  path.clear();
  waypoint_index = 0;
  // Arriving clears the longer waits built up by earlier blocks.
  wait_limit = uc::init_w_c;
  wait_count = wait_limit;
  // A rider and a ridden mount are not stopped here.
  if (!horse_recno && !live_unit(rider_recno)) stop(0, 1);
}
