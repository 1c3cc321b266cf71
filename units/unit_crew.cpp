// The crews of siege engines: finding, reserving, taking and releasing an engine's crew points.
#include "units/unit_crew.h"

#include <cmath>

#include "engine3d/math3d.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_state.h"

namespace {

// Unit facings are held in radians, while point headings and the angles given to set_move_angle
// here are degrees, so a facing is divided by this before it is used.
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr float ATTACH_TOLERANCE_DEGREES = 2.0f;
constexpr int32_t TOOL_BONE = 2;

// "M" 1, "F" 2 by the first character; 0 for anything else.
uint8_t kind_mask(const char* kind) {
  if (!kind) return 0;
  return kind[0] == 'M' ? CREW_M : kind[0] == 'F' ? CREW_F : 0;
}

// Null when the unit's type has no entry. The helpers below that dereference the result depend on
// valid_point having passed first: a null type counts as zero points, so no index is valid for it.
const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}

int32_t point_count(const Unit& engine) {
  const UnitType* t = type_of(engine);
  return t ? t->crew_slot_count() : 0;
}

// The type gives the number of points, but the engine's two tables are sized on their own, so an
// index must lie inside all three before it is used.
bool valid_point(const Unit& engine, int32_t index) {
  return index >= 0 && index < point_count(engine) && size_t(index) < engine.crew.size() &&
         size_t(index) < engine.crew_b.size();
}

// The point's local position through the engine actor's world matrix, or the engine's facing and
// position when it has no actor.
D3DVECTOR point_world(const Unit& engine, int32_t index) {
  const CrewSlot& cs = type_of(engine)->crew[size_t(index)];
  const float x = cs.pos[0], y = cs.pos[1], z = cs.pos[2];
  if (engine.actor) {
    D3DMATRIX m;
    engine.actor->get_world_matrix(m);
    // The local point is a row vector: rows 0 to 2 of the matrix carry the axes and row 3 the
    // translation, which is added unscaled.
    return D3DVECTOR{x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                     x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                     x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
  }
  // A turn about the z axis only. With a facing of a quarter turn, c is 0 and s is 1, so a local
  // point (10, 0) lands 10 units along +y from the engine's position.
  const float c = std::cos(engine.facing), s = std::sin(engine.facing);
  return D3DVECTOR{x * c - y * s + engine.position.x, x * s + y * c + engine.position.y,
                   z + engine.position.z};
}

// The sum is not wrapped: an engine at 350 degrees with a point at 90 gives 440. Comparisons must
// therefore go through heading_diff.
float point_heading(const Unit& engine, int32_t index) {
  return engine.facing / RADIANS_PER_DEGREE + type_of(engine)->crew[size_t(index)].facing;
}

// The unsigned shortest difference of two headings in degrees, 0..180.
float heading_diff(float a, float b) {
  // The remainder drops whole turns, and anything above 180 is measured the other way round: 350
  // against 10 gives 340, hence 20; 440 against 80 gives 0.
  const float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

// Whole units, truncated toward zero and kept within 32 bits.
int32_t whole(float v) {
  if (std::isnan(v)) return 0;
  // INT32_MAX has no exact float, so this literal is 2147483648. Comparing with >= keeps that
  // value out of the cast, where it would be undefined, as NaN would be.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

// Clears only the engine's side, holder and reservation together; the crewman's own link is the
// caller's to reset.
void clear_point(Unit& engine, int32_t index) {
  engine.crew[size_t(index)] = 0;
  engine.crew_b[size_t(index)] = 0;
}

// Steps shared by both attaches: the point is the crewman's, he faces its heading and takes the pose.
void take_point(Unit& crew, Unit& engine, int32_t index) {
  // Both directions of the link are written together, because is_all_attached accepts a holder
  // only if his manned_engine names this engine. Any reservation is dropped, whoever made it.
  engine.crew[size_t(index)] = crew.recno;
  engine.crew_b[size_t(index)] = 0;
  crew.manned_engine = engine.recno;
  crew.engine_slot = index;
  crew.set_move_angle(point_heading(engine, index));
}

void show_pose(Unit& crew, const Unit& engine, int32_t index, char kind) {
  const UnitType* t = type_of(engine);
  const int32_t pose = crew_pose(t->kind, index, kind, t->crew[size_t(index)].pos[1]);
  // The mood is set before the current action is issued again, and a pose of -1 leaves it as it
  // was.
  if (pose >= 0) crew.mood = int16_t(pose);
  crew.set_action(crew.action, 0, 1);
}

// The crewman leaves the point: back to his own weapons, facing the engine's way.
void release(Unit& engine, int32_t index, bool empty_hand) {
  Unit* crew = unit_array[engine.crew[size_t(index)]];
  // With no unit to reset, the point is still cleared, so a stale holder or a leftover reservation
  // goes too.
  if (!crew) return clear_point(engine, index);
  crew->set_move_angle(engine.facing / RADIANS_PER_DEGREE);
  crew->manned_engine = 0;
  // Index 0 is also a real point, so it is manned_engine being 0 that marks a unit as unattached.
  crew->engine_slot = 0;
  crew->crew_position = -1;
  crew->stop(0, 1);
  clear_point(engine, index);
  crew->mood = 0;
  // detach_unit asks for this only when it releases the whole engine. It comes before
  // get_default_weapon so that the weapon taken back is not removed again.
  if (empty_hand) crew->set_hand_item(0, 0, false, nullptr);
  get_default_weapon(crew->recno);
}

}  // namespace

int32_t crew_pose(int16_t engine_kind, int32_t point, char point_kind, float local_y) {
  switch (engine_kind) {
    case UNIT_KIND_CANNON:
      return 5;
    case UNIT_KIND_FAUCONNEAU:
      return 6;
    case UNIT_KIND_CROSSBOW:
      return 8;
    case UNIT_KIND_SEIGE_TOWER:
      return 9;
    case UNIT_KIND_BOMBARD:
      return 7;
    case UNIT_KIND_TREBUCHET:
      // Each of the first three points has its own pose: point 0 gives 10, point 2 gives 12, and
      // point 3 gives -1.
      return point >= 0 && point <= 2 ? 10 + point : -1;
    case UNIT_KIND_BATTERING_RAM:
      if (point_kind == 'M') return 13;
      // The remaining ram crew is split by the sign of the point's local y, with zero counted on
      // the positive side.
      return local_y >= 0.0f ? 14 : 15;
    default:
      return -1;
  }
}

// Takes the first point in index order that passes role, reach and heading, not the nearest one.
// Turning him is a step towards success, so a caller repeats the call until it answers 1.
int32_t attach_unit(int32_t crew_recno, int32_t engine_recno, const char* kind, int32_t distance) {
  Unit* crew = unit_array[int16_t(crew_recno)];
  Unit* engine = unit_array[int16_t(engine_recno)];
  const uint8_t mask = kind_mask(kind);
  if (!crew || !engine || !mask) return -1;
  if (!crew->is_idle()) return 0;
  const double reach = double(distance) * double(distance);
  for (int32_t i = 0; i < point_count(*engine); ++i) {
    // The index is already below the type's count, so failure means a table is too short, and
    // every later index would fail as well.
    if (!valid_point(*engine, i)) break;
    const CrewSlot& cs = type_of(*engine)->crew[size_t(i)];
    // Role is a bit mask, so one point can serve both kinds. Only a holder bars the point here; a
    // reservation does not.
    if (!(cs.role & mask) || engine->crew[size_t(i)] >= 1) continue;
    const D3DVECTOR at = point_world(*engine, i);
    const double dx = double(at.x) - crew->position.x, dy = double(at.y) - crew->position.y;
    // Squares are compared, which spares the root: with distance 100, an offset of 60 and 80 gives
    // exactly 10000 and is still within reach.
    if (dx * dx + dy * dy > reach) continue;
    const float heading = point_heading(*engine, i);
    if (heading_diff(crew->facing / RADIANS_PER_DEGREE, heading) > ATTACH_TOLERANCE_DEGREES) {
      crew->set_move_angle(heading);
      // The scan goes on after the turn, so a later point he already faces can be taken in the
      // same call.
      continue;
    }
    take_point(*crew, *engine, i);
    const int16_t tool = cs.item ? int16_t(item_array.create(cs.item)) : int16_t{0};
    crew->set_hand_item(tool, TOOL_BONE, false, nullptr);
    // Reading kind[0] is sound because a nonzero mask has already ruled out a null kind.
    show_pose(*crew, *engine, i, kind[0]);
    return 1;
  }
  return 0;
}

// Unlike attach_unit there is no reach or heading test: he is set on the point at once, so one
// call is enough when a point is free.
int32_t move_and_attach_unit(int32_t crew_recno, int32_t engine_recno, const char* kind) {
  Unit* crew = unit_array[int16_t(crew_recno)];
  Unit* engine = unit_array[int16_t(engine_recno)];
  const uint8_t mask = kind_mask(kind);
  if (!crew || !engine || !mask) return -1;
  if (!crew->is_idle()) return 0;
  for (int32_t i = 0; i < point_count(*engine); ++i) {
    if (!valid_point(*engine, i)) break;
    if (!(type_of(*engine)->crew[size_t(i)].role & mask) || engine->crew[size_t(i)] >= 1) continue;
    const D3DVECTOR at = point_world(*engine, i);
    crew->set_position(at.x, at.y, at.z);
    take_point(*crew, *engine, i);
    show_pose(*crew, *engine, i, kind[0]);
    return 1;
  }
  return 0;
}

int32_t get_attaching_unit_recno(int32_t unit) {
  const Unit* u = unit_array[int16_t(unit)];
  return u ? u->manned_engine : -1;
}

int32_t detach_unit(int32_t engine_recno, int32_t index) {
  Unit* engine = unit_array[int16_t(engine_recno)];
  if (!engine) return -1;
  if (index < 0) {
    for (int32_t i = point_count(*engine) - 1; i >= 0; --i)
      if (valid_point(*engine, i)) release(*engine, i, true);
    // Answers 1 even if no point was held, since releasing everything has no failure case once the
    // engine exists.
    return 1;
  }
  if (!valid_point(*engine, index)) return 0;
  release(*engine, index, false);
  return 1;
}

int32_t can_attach(int32_t unit) {
  const Unit* u = unit_array[int16_t(unit)];
  return u ? u->has_crew : -1;
}

int32_t is_all_attached(int32_t engine_recno, const char* kind) {
  Unit* engine = unit_array[int16_t(engine_recno)];
  if (!engine) return -1;
  const uint8_t mask = kind_mask(kind);
  if (!engine->has_crew || point_count(*engine) == 0) return 0;
  // Points of other roles are skipped, so an engine without a point of the kind answers 1.
  for (int32_t i = point_count(*engine) - 1; i >= 0; --i) {
    if (!valid_point(*engine, i) || !(type_of(*engine)->crew[size_t(i)].role & mask)) continue;
    const int32_t held = engine->crew[size_t(i)];
    if (held < 1) return 0;
    const Unit* crew = unit_array[held];
    // A holder who is gone, or who now mans another engine, leaves a stale number. Clearing it
    // frees the point for the next search, and the answer stays 0 because the point is now empty.
    if (!crew || crew->manned_engine != engine->recno) {
      clear_point(*engine, i);
      return 0;
    }
  }
  return 1;
}

int32_t get_nearest_attach_point(int32_t crew_recno, int32_t engine_recno, const char* kind) {
  const Unit* crew = unit_array[int16_t(crew_recno)];
  Unit* engine = unit_array[int16_t(engine_recno)];
  const uint8_t mask = kind_mask(kind);
  if (!crew || !engine || !engine->has_crew || !mask) return -1;
  int32_t best = -1;
  int64_t best_measure = 0;
  for (int32_t i = 0; i < point_count(*engine); ++i) {
    if (!valid_point(*engine, i)) break;
    // A reservation bars the point for whoever asks, including the crewman who made it, so a
    // second call by him looks for a different point.
    if (!(type_of(*engine)->crew[size_t(i)].role & mask) || engine->crew[size_t(i)] ||
        engine->crew_b[size_t(i)])
      continue;
    const D3DVECTOR at = point_world(*engine, i);
    // Whole-number differences squared in 64 bits: points 50,000 apart overflow 32.
    const int64_t dx = int64_t(whole(at.x)) - whole(crew->position.x);
    const int64_t dy = int64_t(whole(at.y)) - whole(crew->position.y);
    const int64_t measure = dx * dx + dy * dy;
    // Ties keep the lower index: with measures 900, 400, 400 the choice moves from point 0 to
    // point 1 and stays there.
    if (best >= 0 && measure >= best_measure) continue;
    // The reservation moves along with the best candidate, so the call leaves at most one new one
    // behind.
    if (best >= 0) engine->crew_b[size_t(best)] = 0;
    best = i;
    best_measure = measure;
    engine->crew_b[size_t(i)] = crew->recno;
  }
  return best;
}

// The -1 for failure can also be a true coordinate, as -1.5 truncates to -1, so check the engine
// and index beforehand. The same holds for y and z.
int32_t get_nearest_attach_point_x(int32_t engine_recno, int32_t index) {
  const Unit* engine = unit_array[int16_t(engine_recno)];
  return engine && valid_point(*engine, index) ? whole(point_world(*engine, index).x) : -1;
}

int32_t get_nearest_attach_point_y(int32_t engine_recno, int32_t index) {
  const Unit* engine = unit_array[int16_t(engine_recno)];
  return engine && valid_point(*engine, index) ? whole(point_world(*engine, index).y) : -1;
}

int32_t get_nearest_attach_point_z(int32_t engine_recno, int32_t index) {
  const Unit* engine = unit_array[int16_t(engine_recno)];
  return engine && valid_point(*engine, index) ? whole(point_world(*engine, index).z) : -1;
}

float dist_to_attaching_point(int32_t unit) {
  const Unit* u = unit_array[unit];
  if (!u) return 0.0f;
  const Unit* engine = unit_array[u->manned_engine];
  if (!engine || !valid_point(*engine, u->engine_slot)) return -1.0f;
  // The point is worked out afresh on each call, so the distance follows an engine that moves or
  // turns.
  const D3DVECTOR at = point_world(*engine, u->engine_slot);
  return float(std::hypot(double(at.x) - u->position.x, double(at.y) - u->position.y));
}

int32_t get_attaching_index(int32_t unit) {
  const Unit* u = unit_array[unit];
  // Point 0 gives the same answer as an absent unit; get_attaching_unit_recno tells them apart.
  return u ? u->engine_slot : 0;
}

int32_t get_follow_unit_distance(int32_t unit) {
  Unit* u = unit ? unit_array[int16_t(unit)] : nullptr;
  if (!u) return 0;
  const Unit* leader = u->get_leader();
  const Troop* troop = leader ? leader->troop.get() : nullptr;
  if (!troop || troop->formation_kind != 1) return 200;
  const int32_t n = troop->member_count();
  // The limits are the squares of 1 to 5, adding 100 for each further row of a square block: 10
  // members need a side of 4, hence 600. Above 25 the plain 200 applies.
  return n <= 1 ? 300 : n <= 4 ? 400 : n <= 9 ? 500 : n <= 16 ? 600 : n <= 25 ? 700 : 200;
}
