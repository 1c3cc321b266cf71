// The target search: the unit to attack, follow or watch next, chosen among the units near the
// searcher by a filter letter and the searcher's attack behaviour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/misc.h"
#include "game/place.h"
#include "game/place_array.h"
#include "game/trigger_system.h"
#include "items/facility.h"
#include "items/facility_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/light_occlusion.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr int32_t DEFAULT_RANGE = 1600;
constexpr uint32_t TRIGGER_ATTACK = 0x1;
constexpr uint32_t TRIGGER_STONE_ATTACK = 0x40;
constexpr int8_t PRISONER_KIND_2 = 2;
constexpr int16_t UNIT_KIND_AUTOBOW = 12;

// Attack behaviours.
constexpr int32_t NEAREST = 1;
constexpr int32_t WEAKEST = 2;
constexpr int32_t IMPORTANT = 3;
constexpr int32_t NEAREST_ARCHER = 4;
constexpr int32_t NEAREST_HIGH_PRIORITY = 5;

// Draws of 0..99: "51 in 100" is a draw not above 50.
bool chance(int32_t in_100) {
  return misc.random(100) <= in_100 - 1;
}

bool alive(const Unit& u) {
  return u.hit_point > 0 || u.extra_lives > 0;
}

// A unit that has retreated for good.
bool defeated(const Unit& u) {
  return u.retreat < 0;
}

float distance_sq(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool is_archer(const UnitType* t) {
  return t && (t->unit_class == UNIT_ARCHER || t->unit_class == UNIT_CROSSBOW_MAN);
}

// Archers, crossbowmen and the siege engines that shoot fight from afar; everyone else walks.
bool fights_in_melee(const UnitType* t) {
  if (!t) return true;
  if (is_archer(t)) return false;
  if (t->unit_class != UNIT_SIEGE_WEAPON) return true;
  switch (t->kind) {
    case UNIT_KIND_CANNON:
    case UNIT_KIND_FAUCONNEAU:
    case UNIT_KIND_CROSSBOW:
    case UNIT_KIND_BOMBARD:
    case UNIT_KIND_TREBUCHET:
    case UNIT_KIND_AUTOBOW:
      return false;
    default:
      return true;
  }
}

// The connected group of the walk area under the unit; -1 when unknown.
int32_t walk_group(const Unit& u) {
  PathSpace* space = u.world_scene ? u.world_scene->path_space(u.ai_controlled) : nullptr;
  const int32_t n = space ? u.floor_polygon() : 0;
  const PathPolygon* p = n ? space->polygon(n) : nullptr;
  return p ? p->group : -1;
}

// A crew member pushing a battering ram from one of its front places.
bool rams_from_the_front(const Unit& u) {
  const Unit* engine = u.manned_engine > 0 ? unit_array[u.manned_engine] : nullptr;
  const UnitType* t = engine ? unit_res[engine->unit_type] : nullptr;
  if (!t || t->kind != UNIT_KIND_BATTERING_RAM) return false;
  return u.crew_position >= 0 && u.crew_position < t->crew_slot_count() &&
         t->crew[size_t(u.crew_position)].role == CREW_F;
}

// Enemies are seen only along a clear line through the scene the searcher is drawn in, at 0.8 of
// its type's height at both ends. A unit not drawn has no scene to look through: it sees nothing.
// `held` and `held_sectors` are the search's own query of `held_scene`, which the test reuses when
// it looks through that scene.
bool in_clear_sight(const Unit& searcher, const UnitType* type, const Unit& other, const Scene* held_scene,
                    const BBox& held, const std::vector<SceneSector*>& held_sectors) {
  Scene* scene = searcher.scene_sector ? searcher.scene_sector->owner : nullptr;
  if (!scene || !searcher.world_scene) return false;
  const float eye = type ? 0.8f * float(type->height) : 0.0f;
  const D3DVECTOR from{searcher.position.x, searcher.position.y, searcher.position.z + eye};
  const D3DVECTOR to{other.position.x, other.position.y, other.position.z + eye};
  if (scene == held_scene) return scene_line_clear(scene, from, to, held, held_sectors);
  return scene_line_clear(scene, from, to);
}

struct Search {
  const Unit& searcher;
  const UnitType* searcher_type;
  char kind;
  const Place* place;  // "EP" only
  D3DVECTOR centre;
  int32_t range;
  int32_t max_bearing, max_elevation;

  bool passes_filter(const Unit& c, const UnitType* t) const {
    switch (kind) {
      case 'E':
        if (!searcher.is_hostile_to(c.recno) || !t || t->unit_class == UNIT_SIEGE_WEAPON) return false;
        if (c.prisoner == PRISONER_KIND_2 || !(t->trigger_mask & TRIGGER_ATTACK) || rams_from_the_front(c))
          return false;
        return !place || place->area.contains(c.position);
      case 'S':
        return t && t->unit_class == UNIT_SIEGE_WEAPON && (t->trigger_mask & TRIGGER_STONE_ATTACK) &&
               searcher.is_hostile_to(c.recno);
      case 'F':
        return searcher.is_allied_with(c.recno);
      case 'P':
        return c.recno == units_imports.controlled_unit();
      case 'O':
        return c.invincible != 0;
      default:
        return true;
    }
  }

  bool within_reach(const Unit& c, const UnitType* t) const {
    float reach = float(range);
    if (t && t->unit_class == UNIT_CITIZEN && range >= 400) reach = float(range) / 1.2f;
    return distance_sq(centre, c.position) <= reach * reach;
  }

  // Squared cosines of the bearing limit and squared tangents of the elevation limit, a hundredth
  // of a degree inside and outside it: a unit clearly on one side is decided without an angle, and
  // only one within the margin is measured as the angle tests measure it. Zero when unused.
  double face_x = 0.0, face_y = 0.0, bearing_in = 0.0, bearing_out = 0.0;
  double elevation_in = 0.0, elevation_out = 0.0;

  void prepare_angles() {
    struct Limits {
      double cos_in[89], cos_out[89], tan_in[89], tan_out[89];
      Limits() {
        constexpr double MARGIN = 0.01, TO_RADIANS = 3.14159265358979323846 / 180.0;
        for (int a = 1; a < 89; ++a) {
          cos_in[a] = std::pow(std::cos((a - MARGIN) * TO_RADIANS), 2.0);
          cos_out[a] = std::pow(std::cos((a + MARGIN) * TO_RADIANS), 2.0);
          tan_in[a] = std::pow(std::tan((a - MARGIN) * TO_RADIANS), 2.0);
          tan_out[a] = std::pow(std::tan((a + MARGIN) * TO_RADIANS), 2.0);
        }
      }
    };
    static const Limits limits;
    if (max_bearing > 0 && max_bearing < 89) {
      face_x = std::cos(double(searcher.facing)), face_y = std::sin(double(searcher.facing));
      bearing_in = limits.cos_in[max_bearing], bearing_out = limits.cos_out[max_bearing];
    }
    if (max_elevation > 0 && max_elevation < 89)
      elevation_in = limits.tan_in[max_elevation], elevation_out = limits.tan_out[max_elevation];
  }

  // -1 clearly outside the bearing limit, 1 clearly inside, 0 near it (or no quick answer).
  int quick_bearing(double dx, double dy) const {
    const double along = dx * face_x + dy * face_y, d2 = dx * dx + dy * dy;
    if (bearing_in == 0.0 || d2 == 0.0) return 0;
    if (along > 0.0 && along * along > d2 * bearing_in) return 1;
    if (along <= 0.0 || along * along < d2 * bearing_out) return -1;
    return 0;
  }

  int quick_elevation(double dx, double dy, double dz) const {
    if (elevation_in == 0.0) return 0;
    const double h2 = dx * dx + dy * dy, z2 = dz * dz;
    if (z2 < h2 * elevation_in) return 1;
    if (z2 > h2 * elevation_out) return -1;
    return 0;
  }

  bool within_angles(const Unit& c) const {
    const D3DVECTOR& from = searcher.position;
    const double dx = double(c.position.x) - from.x, dy = double(c.position.y) - from.y;
    if (max_bearing) {
      const int quick = quick_bearing(dx, dy);
      if (quick < 0) return false;
      if (quick == 0) {
        const float b = searcher.bearing_to_unit(c.recno);
        if (b > float(max_bearing) || b < -float(max_bearing)) return false;
      }
    }
    if (max_elevation) {
      const int quick = quick_elevation(dx, dy, double(c.position.z) - from.z);
      if (quick < 0) return false;
      if (quick == 0) {
        const float e = searcher.elevation_to_unit(c.recno);
        if (e > float(max_elevation) || e < -float(max_elevation)) return false;
      }
    }
    return true;
  }
};

// Narrows `box` to the bounds of the wedge that a bearing limit leaves: the directions within
// `max_bearing` degrees of the facing, out to `reach` from `from`. The wedge is widened by a degree
// and a unit, so that no candidate the exact test takes falls outside it.
void clip_to_bearing(BBox& box, const D3DVECTOR& from, float facing, int32_t max_bearing, float reach) {
  if (max_bearing <= 0 || max_bearing >= 90) return;
  constexpr double TO_RADIANS = 3.14159265358979323846 / 180.0;
  const double half = (double(max_bearing) + 1.0) * TO_RADIANS, r = double(reach) + 1.0;
  double lo_x = 0.0, hi_x = 0.0, lo_y = 0.0, hi_y = 0.0;
  const auto take = [&](double a) {
    const double x = r * std::cos(a), y = r * std::sin(a);
    lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
  };
  const double a0 = double(facing) - half, a1 = double(facing) + half;
  take(a0);
  take(a1);
  // The axis directions the wedge sweeps over.
  const double quarter = 3.14159265358979323846 / 2.0;
  for (double k = std::ceil(a0 / quarter); k * quarter <= a1; k += 1.0) take(k * quarter);
  box.min.x = std::max(box.min.x, float(double(from.x) + lo_x) - 1.0f);
  box.max.x = std::min(box.max.x, float(double(from.x) + hi_x) + 1.0f);
  box.min.y = std::max(box.min.y, float(double(from.y) + lo_y) - 1.0f);
  box.max.y = std::min(box.max.y, float(double(from.y) + hi_y) + 1.0f);
}

int32_t candidate_limit(int32_t range) {
  if (range < 200) return 2;
  if (range < 1000) return 5;
  if (range < 2000) return 10;
  if (range < 3000) return 20;
  return 100;
}

}  // namespace

int32_t Unit::find_target(const char* filter, int32_t range, bool from_leader, int32_t place,
                          int32_t max_bearing, int32_t max_elevation) {
  if (range == 0) range = DEFAULT_RANGE;
  const char kind = filter ? filter[0] : '\0';
  if (kind == 'T') return target_recno > 0 && unit_array[target_recno] ? target_recno : 0;
  if (kind == 'L') {
    const Unit* leader = get_leader();
    if (!leader || leader->is_dead() || defeated(*leader)) return -1;
    return distance_sq(position, leader->position) <= float(range) * float(range) ? leader->recno : 0;
  }
  if (!world) return 0;

  Search s{*this, unit_res[unit_type], kind, nullptr, position, range, max_bearing, max_elevation};
  s.prepare_angles();
  if (kind == 'E' && filter[1] == 'P') {
    s.place = place_array[place];
    if (!s.place) return 0;
  }
  const Unit* leader = from_leader ? get_leader() : nullptr;
  if (leader && leader != this) s.centre = leader->position;
  const bool melee = fights_in_melee(s.searcher_type);
  const int32_t own_group = melee ? walk_group(*this) : -1;

  // The scene the sectors walked come from, once they are known: the sight tests pick their sectors
  // from the same answer.
  Scene* held_scene = nullptr;
  BBox box;
  // A list of the search's own: line_clear's list is its own too.
  thread_local std::vector<SceneSector*> sectors;

  // The pass of a unit that has to stand where the searcher can walk.
  const float outer_reach = float(range) * float(range);  // no type reaches farther
  auto candidate = [&](const Unit& c) {
    // The plain distance first: most units of the sectors walked stand out of reach, and the other
    // tests read more of the unit.
    if (distance_sq(s.centre, c.position) > outer_reach) return false;
    if (c.recno == recno || c.world != world || !alive(c) || defeated(c)) return false;
    const UnitType* t = unit_res[c.unit_type];
    if (!s.within_reach(c, t) || !s.passes_filter(c, t) || !s.within_angles(c)) return false;
    if (own_group >= 0) {
      const int32_t g = walk_group(c);
      if (g >= 0 && g != own_group) return false;
    }
    return (kind != 'E' && kind != 'S') ||
           in_clear_sight(*this, s.searcher_type, c, held_scene, box, sectors);
  };

  if (kind == 'E') {
    Unit* current = target_recno > 0 ? unit_array[target_recno] : nullptr;
    if (current && candidate(*current) && chance(96)) return target_recno;
    target_recno = 0;
  }

  const int32_t behaviour = attack_behaviour;
  const int32_t limit = candidate_limit(range);
  const D3DVECTOR& measure_from = from_leader ? position : s.centre;
  int32_t chosen = 0, accepted = 0;
  float chosen_d2 = 0.0f;
  int32_t chosen_value = 0;
  bool chosen_archer = false;
  // The candidates stand in the scene sectors that meet the box around the centre; the budget stops
  // the walk.
  Scene* scene = world->engine_scene();
  box.min = {s.centre.x - float(range), s.centre.y - float(range), s.centre.z - float(range)};
  box.max = {s.centre.x + float(range), s.centre.y + float(range), s.centre.z + float(range)};
  // A bearing limit keeps the walk to the sectors of the wedge ahead: the sectors left out hold no
  // candidate, and those walked keep their order.
  clip_to_bearing(box, position, facing, max_bearing,
                  float(range) + std::sqrt(distance_sq(position, s.centre)));
  sectors.clear();
  if (scene) scene->sectors_in_box(box, sectors), held_scene = scene;
  const int sector_count = int(sectors.size());
  // Each sector's units within the outer reach, in the sector's order, are gathered first: a tight
  // pass that drops the many out of reach before the full test of the few left. It reads the
  // sector's array, then each unit's position, so that the loads of one pass do not wait on each
  // other as they would along the list's links.
  thread_local std::vector<const Unit*> near_units;
  std::vector<const Unit*>& near = near_units;
  const D3DVECTOR centre = s.centre;
  for (int k = 0; k < sector_count && accepted <= limit; ++k) {
    near.clear();
    for (SceneActor* a : sectors[k]->actors_in_order()) {
      if (a == actor || a->kind != SceneActor::KIND_UNIT) continue;
      if (const Unit* c = static_cast<const Unit*>(static_cast<Actor*>(a)->owner)) near.push_back(c);
    }
    size_t kept = 0;
    for (const Unit* c : near) {
      near[kept] = c;
      kept += distance_sq(centre, c->position) <= outer_reach;
    }
    near.resize(kept);
    for (const Unit* c : near) {
      if (accepted > limit) break;
      if (!candidate(*c)) continue;
      ++accepted;
      const UnitType* t = unit_res[c->unit_type];
      const float d2 = distance_sq(measure_from, c->position);
      int32_t value = 0;
      bool archer = false;
      switch (behaviour) {
        case WEAKEST:
          value = int32_t(int64_t{c->max_hit_point()} * c->extra_lives + c->hit_point);
          break;
        case IMPORTANT:
          value = c->rank;
          break;
        case NEAREST_HIGH_PRIORITY:
          value = s.searcher_type && t ? s.searcher_type->target_preference(*t) : 0;
          break;
        case NEAREST_ARCHER:
          archer = is_archer(t);
          break;
        default:
          break;
      }
      bool take = false;
      if (!chosen) {
        take = behaviour >= NEAREST && behaviour <= NEAREST_HIGH_PRIORITY;
      } else {
        switch (behaviour) {
          case NEAREST:
            take = d2 < chosen_d2 && chance(51);
            break;
          case WEAKEST:
            take = value < chosen_value && chance(51);
            break;
          case IMPORTANT:
            take = value > chosen_value && chance(51);
            break;
          case NEAREST_HIGH_PRIORITY:
            take = value > chosen_value || (value == chosen_value && d2 < chosen_d2 && chance(81));
            break;
          case NEAREST_ARCHER:
            if (archer != chosen_archer)
              take = archer || d2 * 2.0f < chosen_d2;
            else
              take = d2 < chosen_d2 && chance(81);
            break;
          default:
            break;
        }
      }
      if (take) chosen = c->recno, chosen_d2 = d2, chosen_value = value, chosen_archer = archer;
    }
  }

  if (kind == 'E' && chance(51)) target_recno = int16_t(chosen);
  return chosen;
}

namespace {

// The units of the searcher's scene that every interaction search asks for: alive, in front within
// range, neither the searcher nor the player's unit; the nearest passing `test` (a later one at
// the same distance wins).
template <class Test>
int32_t nearest_ahead(const Unit& searcher, int32_t range, Test&& test) {
  if (!searcher.world_scene) return 0;
  const int32_t player = units_imports.controlled_unit();
  const float limit = float(range) * float(range);
  float best = limit;
  int32_t found = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    const Unit* c = unit_array[r];
    if (!c || c->scene_links.scene != searcher.world_scene || c == &searcher || c->recno == player) continue;
    if (!alive(*c)) continue;
    const float d2 = distance_sq(searcher.position, c->position);
    if (d2 > best) continue;
    const float bearing = searcher.bearing_to_unit(c->recno);
    if (bearing < -90.0f || bearing > 90.0f || !test(*c)) continue;
    best = d2;
    found = c->recno;
  }
  return found;
}

int16_t player_recno() {
  return static_cast<int16_t>(units_imports.controlled_unit());
}

}  // namespace

int32_t Unit::find_interact_unit(int32_t range) {
  return nearest_ahead(*this, range, [](const Unit& c) {
    const UnitType* t = unit_res[c.unit_type];
    return c.can_interact != 0 && t && (t->trigger_mask & TriggerSystem::INTERACT);
  });
}

int32_t Unit::find_mercenary_ahead(int32_t range) {
  return nearest_ahead(*this, range, [&](const Unit& c) {
    const float dz = c.position.z - position.z;
    return c.is_hostile_to(player_recno()) && c.can_bribe == 1 && dz <= 100.0f && dz >= -100.0f;
  });
}

int32_t Unit::find_prisoner_ahead(int32_t range) {
  return nearest_ahead(*this, range, [](const Unit& c) {
    return !c.is_hostile_to(player_recno()) && c.prisoner != 0 && c.can_interact == 0;
  });
}

int32_t Unit::find_recruitable_unit(int32_t range) {
  if (!team_id || !troop || troop->member_count() >= max_troop_size() || !alive(*this)) return 0;
  return nearest_ahead(*this, range, [&](const Unit& c) {
    const UnitType* t = unit_res[c.unit_type];
    if (!t || c.nation_recno != nation_recno || c.team_id == team_id || c.rank >= RANK_CAPTAIN) return false;
    if (c.control_flag != 0 || c.manned_engine != 0 || c.prisoner != 0) return false;
    if (t->unit_class == UNIT_CITIZEN || t->unit_class == UNIT_SIEGE_WEAPON || t->unit_class == UNIT_CART)
      return false;
    return t->kind == 0 || t->kind == 1;  // NORMAL or MAIN
  });
}

namespace {

constexpr float FIRE_CELL = 64.0f;

// Walks the steps from `i` on over the scene's height grid while they stay on it; answers whether a
// cell stands above the line. Cells are taken toward minus infinity, so a point just before the
// origin lies off the grid, and the last cell is width - 1.
bool grid_above_line(const WorldScene* scene, const D3DVECTOR& from, const D3DVECTOR& step, int32_t n,
                     int32_t& i) {
  const PathSpace* space = scene ? scene->path_space(1) : nullptr;
  const Plasma* grid = space ? space->grid.get() : nullptr;
  if (!grid) return false;
  for (; i <= n; ++i) {
    const float x = from.x + step.x * float(i), y = from.y + step.y * float(i),
                z = from.z + step.z * float(i);
    const float cx = std::floor((x - float(scene->origin_x)) / FIRE_CELL);
    const float cy = std::floor((y - float(scene->origin_y)) / FIRE_CELL);
    if (cx < 0.0f || cy < 0.0f || cx >= float(grid->width()) || cy >= float(grid->height())) return false;
    if (float(grid->get_pix(int(cx), int(cy))) > z) return true;
  }
  return false;
}

}  // namespace

int32_t Unit::line_of_fire_blocked(int32_t target) {
  const Unit* t = target > 0 && !unit_array.is_deleted(target) ? unit_array[target] : nullptr;
  if (!t) return 1;
  const D3DVECTOR from{position.x, position.y, position.z + 50.0f};
  const D3DVECTOR d{t->position.x - from.x, t->position.y - from.y, t->position.z - from.z};
  // The steps count the target's own distance: one nearer than a cell is never blocked.
  const int32_t n = int32_t(std::sqrt(distance_sq(position, t->position)) / FIRE_CELL);
  if (n == 0) return 0;
  const D3DVECTOR step{d.x / float(n), d.y / float(n), d.z / float(n)};
  int32_t i = 0;
  if (grid_above_line(world_scene, from, step, n, i)) return 1;
  if (t->world_scene != world_scene && grid_above_line(t->world_scene, from, step, n, i)) return 1;
  return 0;
}

namespace {

// The highest facility of the type whose place is the unit's nation's and holds the unit.
int32_t facility_around(const Unit& u, int16_t type) {
  for (int32_t r = facility_array.size(); r >= 1; --r) {
    const Facility* f = facility_array[r];
    if (!f || f->type != type) continue;
    const Place* p = f->place();
    if (p && p->nation == u.nation_recno && p->contains(u.position)) return r;
  }
  return 0;
}

}  // namespace

int32_t Unit::find_recruit_facility() {
  return facility_around(*this, Facility::RECRUIT);
}

int32_t Unit::find_workshop_facility() {
  return facility_around(*this, Facility::WORKSHOP);
}

// ---- items ---------------------------------------------------------------------------------------

namespace {

constexpr int16_t CLASS_GATE = 1, CLASS_WALL = 4, CLASS_KEG = 18;

bool closed_gate(Item& i) {
  return i.as_gate() && i.gate_state() == 0 && i.structure_hit_points() > 0;
}

bool open_gate(Item& i) {
  return i.as_gate() && i.gate_state() == 1;
}

bool standing_wall(Item& i) {
  return i.as_wall() && i.structure_hit_points() != 0;
}

// Whether the item answers the filter for the searcher.
bool item_passes(const Unit& u, Item& i, const char* filter) {
  const char kind = filter[0], second = kind ? filter[1] : '\0', third = second ? filter[2] : '\0';
  if (kind == 'E') {
    if (!u.is_hostile_to_nation(i.nation)) return false;
    switch (second) {
      case 'G':
        return third == 'C' ? closed_gate(i) : third == 'O' ? open_gate(i) : i.as_gate() != nullptr;
      case 'C':
        return closed_gate(i) || standing_wall(i);
      case 'W':
        return standing_wall(i);
      case 'K':
        return i.class_code == CLASS_KEG;
      default:
        return i.class_code == CLASS_GATE || i.class_code == CLASS_WALL || i.class_code == CLASS_KEG;
    }
  }
  if (kind == 'F') {
    if (!u.is_allied_with_nation(i.nation)) return false;
    return second == 'G' ? i.as_gate() != nullptr : second == 'W' ? i.as_wall() != nullptr : true;
  }
  return true;
}

// The item an "E" search has kept still holds: strictly within range and, by the filter, a gate in
// the asked state, a standing wall, or (on most calls) anything still standing.
bool keeps_item(const Unit& u, Item& i, const char* filter, const D3DVECTOR& centre, int32_t range) {
  if (!u.is_hostile_to_nation(i.nation)) return false;
  D3DVECTOR at;
  i.get_position(at);
  const bool within = distance_sq(centre, at) < float(range) * float(range);
  const char second = filter[1], third = second ? filter[2] : '\0';
  if (second == 'G') {
    if (!within) return false;
    return third == 'C' ? closed_gate(i) : third == 'O' && open_gate(i);
  }
  if (second == 'C') return within && (closed_gate(i) || (i.as_wall() && i.structure_hit_points() > 0));
  return within && chance(96) && (!i.as_wall() || i.structure_hit_points() > 0);
}

}  // namespace

int32_t Unit::search_for_item(const char* filter, int32_t range, bool from_leader) {
  if (!world || !filter) return 0;
  const char kind = filter[0];
  Item* kept = search_item > 0 ? item_array[search_item] : nullptr;
  if (kind == 'T') return kept ? search_item : 0;
  D3DVECTOR centre = position;
  const Unit* leader = from_leader ? get_leader() : nullptr;
  if (leader && leader != this)
    centre = leader->position;
  else
    from_leader = false;
  if (kind == 'E' && kept && keeps_item(*this, *kept, filter, centre, range)) return search_item;

  const float limit = float(range) * float(range);
  const D3DVECTOR& measure_from = from_leader ? position : centre;
  int32_t chosen = 0;
  float chosen_d2 = 0.0f;
  Scene* scene = world->engine_scene();
  BBox box;
  box.min = {centre.x - float(range), centre.y - float(range), centre.z - float(range)};
  box.max = {centre.x + float(range), centre.y + float(range), centre.z + float(range)};
  int sector_count = 0;
  SceneSector* const* sectors = scene ? scene->sectors_in_box(box, sector_count) : nullptr;
  for (int k = 0; k < sector_count; ++k)
    for (SceneActor* a = sectors[k]->first_actor(); a; a = sectors[k]->next_actor(a)) {
      if (a->kind != Actor::KIND_ITEM && a->kind != Actor::KIND_ITEM_CLASS_6) continue;
      Item* item = static_cast<Item*>(static_cast<Actor*>(a)->owner);
      if (!item || item_array[item->recno] != item || !item_passes(*this, *item, filter)) continue;
      D3DVECTOR at;
      item->get_position(at);
      if (distance_sq(centre, at) > limit) continue;
      const float d2 = distance_sq(measure_from, at);
      if (!chosen || (d2 < chosen_d2 && chance(51))) chosen = item->recno, chosen_d2 = d2;
    }
  if (kind == 'E' && chance(51) && (!kept || chosen)) search_item = int16_t(chosen);
  return chosen;
}

// No thrown item is tracked yet: none flies at the unit.
int32_t Unit::find_incoming_projectile(const char*, int32_t) {
  return 0;
}
