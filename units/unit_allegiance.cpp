// Where others lie from a unit, whom it stands with, and the bookkeeping of its nation and rank.
#include <cmath>
#include <numbers>

#include "foundation/error_reporter.h"
#include "foundation/turn_angle.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

constexpr double DEGREES_PER_RADIAN = 180.0 / std::numbers::pi;
constexpr int ALLIED_STATUS = 3;  // a relation status above it counts as allied

}  // namespace

// ---- bearings ------------------------------------------------------------------------------------

float Unit::bearing_to_point(const D3DVECTOR& point) const {
  // A point straight above or below has no direction in the plane, so it counts as dead ahead.
  // Height plays no part in a bearing.
  if (point.x == position.x && point.y == position.y) return 0.0f;
  TurnAngle direction, heading;
  direction.set_radians(std::atan2(double(point.y) - position.y, double(point.x) - position.x));
  heading.set_degrees(double(facing) * DEGREES_PER_RADIAN);
  float bearing = (heading - direction).degrees();
  // Folds the upper half of the circle onto negative angles, so that callers can test a symmetric
  // range: a difference of 270 becomes -90, while exactly 180 stays. With facing 90 degrees and
  // the point along +x, the result is +90.
  if (bearing > 180.0f) bearing -= 360.0f;
  return bearing;
}

float Unit::bearing_to_unit(int32_t other) const {
  const Unit* u = unit_array[other];
  return u ? bearing_to_point(u->position) : 0.0f;
}

// An item without an actor has no position to measure. It yields 0, which a caller can't tell from
// an item dead ahead.
float Unit::bearing_to_item(int32_t item) const {
  const Item* it = item_array[item];
  if (!it || !it->actor) return 0.0f;
  D3DVECTOR at;
  it->actor->get_position(at);
  return bearing_to_point(at);
}

// Measured from the horizontal, with points above positive and points below negative: 10 across
// and 10 down gives -45. The unit's facing doesn't matter.
float Unit::elevation_to_point(const D3DVECTOR& point) const {
  const double dx = double(point.x) - position.x, dy = double(point.y) - position.y;
  const double h = std::sqrt(dx * dx + dy * dy);
  if (h == 0.0) return 90.0f;
  return float(std::atan2(double(point.z) - position.z, h) * DEGREES_PER_RADIAN);
}

float Unit::elevation_to_unit(int32_t other) const {
  const Unit* u = unit_array[other];
  return u ? elevation_to_point(u->position) : 0.0f;
}

// ---- nation --------------------------------------------------------------------------------------

Nation* Unit::get_nation() const {
  // Nation 0 means none. A deleted nation also yields null, so callers need only the null test
  // before they touch its totals.
  if (nation_recno == 0 || nation_array.is_nation_deleted(nation_recno)) return nullptr;
  return nation_array[nation_recno];
}

// The strength a unit brings its nation; none for a type the table no longer holds.
static int32_t nation_strength(const Unit& u) {
  return unit_res[u.unit_type] ? u.max_hit_point() * unit_res.rank_weight(u.unit_type) : 0;
}

void Unit::join_nation(Nation& n) {
  n.add_unit(recno);
  n.add_strength(nation_strength(*this));
  ++n.unit_count;
}

void Unit::leave_nation(Nation& n) {
  n.remove_unit(recno);
  n.add_strength(-nation_strength(*this));
  --n.unit_count;
}

// The old nation is looked up through nation_recno, so leaving must come before the assignment and
// joining after it. Setting 0 only leaves. The early return keeps a repeated call from taking the
// unit out and adding it again.
void Unit::set_nation(int16_t n) {
  if (n == nation_recno) return;
  if (Nation* old = get_nation()) leave_nation(*old);
  nation_recno = n;
  if (Nation* now = get_nation()) join_nation(*now);
}

bool Unit::is_hostile_to(int16_t other) const {
  const Unit* u = unit_array[other];
  if (!u) return false;
  // The dead are no longer hostile, except the controlled unit, which goes on to the nation test
  // even when dead.
  if (u->is_dead() && other != units_imports.controlled_unit()) return false;
  if (u->nation_recno == 0) return false;
  return nation_array.is_hostile(nation_recno, u->nation_recno) != 0;
}

bool Unit::is_hostile_to_nation(int16_t n) const {
  return n != 0 && nation_array.is_hostile(nation_recno, n) != 0;
}

// Both units need an existing nation, so two nationless units aren't allies. Between different
// nations this unit's own nation decides: status 4 is allied, 3 is not.
bool Unit::is_allied_with(int16_t other) const {
  const Unit* u = unit_array[other];
  const Nation* own = get_nation();
  if (!u || !own || !u->get_nation()) return false;
  if (u->nation_recno == nation_recno) return true;
  return own->relation_status(u->nation_recno) > ALLIED_STATUS;
}

bool Unit::is_allied_with_nation(int16_t n) const {
  const Nation* own = get_nation();
  if (!own || n == 0 || nation_array.is_nation_deleted(n)) return false;
  return n == nation_recno || own->relation_status(n) > ALLIED_STATUS;
}

// ---- rank and troop ------------------------------------------------------------------------------

void Unit::set_rank(int32_t r) {
  if (r < RANK_INFANTRY || r > RANK_KING) {
    // The rank indexes the rank weights and a troop's rank counters.
    error_reporter.warn("Unit %s: there is no rank %d (ranks run from 0 to 5); the rank stays %d.",
                        name.c_str(), int(r), int(rank));
    return;
  }
  if (r == rank) return;
  // A unit ranked above cavalry follows no leader, so it leaves its old one before the new rank is
  // stored.
  if (r > RANK_CAVALRY && leader_recno) leave_leader();
  rank = r;
  // A unit that already has a troop keeps it when it moves between the leading ranks.
  if (r > RANK_CAVALRY && !troop) make_leader();
  // The unit already belongs to this nation, so unit_count stays as it is, unlike in join_nation.
  if (Nation* n = get_nation()) n->add_unit(recno);
}

// One point of strength per 100 maximum hit points, so 250 gives 2.5; current wounds don't lower
// it.
float Unit::strength_value() const {
  return float(max_hit_point()) / 100.0f;
}

// Starts from the unit's own strength, which is the whole result without a troop. Member numbers
// that no longer resolve to a unit add nothing.
float Unit::troop_strength() const {
  float total = strength_value();
  if (troop)
    for (const int32_t member : troop->members)
      if (const Unit* u = unit_array[member]) total += u->strength_value();
  return total;
}
