// Troops: the member list and rank counts, the block formation, the leader and member rules, the
// size limit, the gathering of free soldiers, and the units' tasks.
#include "units/troop.h"

#include <algorithm>
#include <cmath>

#include "foundation/byte_angle.h"
#include "foundation/frame_clock.h"
#include "items/unit_equipment.h"
#include "nations/nation_array.h"
#include "nations/news_array.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"

namespace {

constexpr int16_t FREE_TEAM = 9999;
constexpr float GATHER_REACH = 300.0f;

Unit* present_unit(int32_t recno) {
  return unit_array[recno];
}

int16_t class_of(const Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  return t ? t->unit_class : int16_t(-1);
}

// 0 front, 1 middle, 2 rear; -1 no slot.
int slot_group(int16_t unit_class) {
  // Classes not listed, and the -1 that class_of gives for an unknown type, get no slot; such
  // members still count towards the size of the block.
  switch (unit_class) {
    case UNIT_LIGHT_INFANTRY:
    case UNIT_MACEMAN:
      return 0;
    case UNIT_HEAVY_INFANTRY:
    case UNIT_POLEMAN:
      return 1;
    case UNIT_ARCHER:
    case UNIT_CROSSBOW_MAN:
    case UNIT_SIEGE_WEAPON:
      return 2;
    default:
      return -1;
  }
}

ByteAngle byte_angle(float radians) {
  ByteAngle a;
  a.set_radians(radians);
  return a;
}

// The point 100 + W / 2 behind the origin along the direction.
D3DVECTOR formation_centre(const D3DVECTOR& origin, float direction, float w) {
  const ByteAngle a = byte_angle(direction);
  const float back = Troop::SPACING + w / 2.0f;
  return D3DVECTOR{origin.x - back * a.cos(), origin.y - back * a.sin(), origin.z};
}

float horizontal_sq(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// ---- the troop record -----------------------------------------------------------------------------

bool Troop::has_member(int32_t recno) const {
  return std::find(members.begin(), members.end(), recno) != members.end();
}

void Troop::add_member(int32_t recno) {
  if (has_member(recno)) return;
  members.push_back(recno);
  // A rank outside 0 to 5 joins uncounted, since it would index past rank_counts.
  if (const Unit* u = present_unit(recno); u && u->rank >= 0 && u->rank < RANKS) ++rank_counts[u->rank];
  update_formation(1);
}

void Troop::remove_member(int32_t recno) {
  const auto at = std::find(members.begin(), members.end(), recno);
  if (at == members.end()) return;
  members.erase(at);
  // The test above zero keeps a count from going negative.
  if (const Unit* u = present_unit(recno); u && u->rank >= 0 && u->rank < RANKS && rank_counts[u->rank] > 0)
    --rank_counts[u->rank];
  update_formation(1);
}

// The result is the side of the smallest square that holds n: 4 members give 2, 5 and 9 give 3, 10
// gives 4. From 17 up it stays 5, so a full troop of 20 stands in four rows.
int32_t Troop::columns(int32_t n) {
  if (n < 2) return 1;
  if (n < 5) return 2;
  if (n < 10) return 3;
  if (n < 17) return 4;
  return 5;
}

void Troop::update_formation(int mode) {
  const Unit* lead = present_unit(leader);
  // While the leader carries out RTS_MOVE_TO even mode 1 changes nothing, so a member who joins
  // then gets its slot at a later update.
  if (!lead || lead->task.code == UnitTask::RTS_MOVE_TO) return;
  D3DVECTOR movement{};
  const float s = horizontal_sq(lead->position, origin);
  // No root is taken, so ld_fm_dt acts as a squared distance. Mode 1 goes on to assign_slots on
  // either side of the limit, with movement zero.
  if (s < float(unit_constants::ld_fm_dt)) {
    if (mode == 0) return;
  } else if (mode == 0) {
    // Both centres use the present width, so movement holds only the shift from the new origin and
    // direction, not a change in columns.
    const float w = width(member_count());
    const D3DVECTOR before = formation_centre(taken_origin, taken_direction, w);
    origin = lead->position;
    direction = lead->facing;
    movement = formation_centre(origin, direction, w) - before;
  }
  assign_slots(movement);
}

// Fills the slots group by group, each going to the nearest unplaced unit of its group, and stores
// them in the units as offsets from the origin. Without a leader or with another formation_kind
// nothing changes, the taken values included.
void Troop::assign_slots(const D3DVECTOR& movement) {
  Unit* lead = present_unit(leader);
  if (!lead || formation_kind != 1) return;
  const int32_t n = member_count();
  const int32_t cols = columns(n);
  const float w = width(n);

  std::vector<Unit*> groups[3];
  for (const int32_t recno : members)
    if (Unit* u = present_unit(recno))
      if (const int g = slot_group(class_of(*u)); g >= 0) groups[g].push_back(u);

  // The front group takes the first slots, the middle the next, the rear group the last ones.
  const int32_t front = int32_t(groups[0].size()), middle = int32_t(groups[1].size());
  const int32_t rear = int32_t(groups[2].size());
  // Members without a slot leave their gap between middle and rear: with 10 members, 3 front, 2
  // middle and 4 rear, the groups start at 0, 3 and 6, and slot 5 stays empty.
  const int32_t first_slot[3] = {0, front, n - rear};

  const ByteAngle angle = byte_angle(direction);
  const float c = angle.cos(), sn = angle.sin();
  for (int g = 0; g < 3; ++g) {
    std::vector<Unit*>& pool = groups[g];
    std::vector<D3DVECTOR> refs;
    for (Unit* u : pool) {
      D3DVECTOR ref = u->position;
      // A unit still near the old origin is measured as if it had already moved with the block, so
      // a shift of the whole block does not by itself reshuffle the slots.
      if (horizontal_sq(ref, taken_origin) < float(unit_constants::ld_fm_dt)) ref = ref + movement;
      refs.push_back(ref);
    }
    std::vector<bool> placed(pool.size(), false);
    const int32_t count = g == 0 ? front : g == 1 ? middle : rear;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t k = first_slot[g] + i;
      // a runs along the direction, negative being behind, and b across it. Seven members give 3
      // columns and a width of 200, so slot 4 is row 1, column 1: a = -200, b = 0.
      const float a = -SPACING - SPACING * float(k / cols);
      const float b = w / 2.0f - SPACING * float(k % cols);
      const D3DVECTOR offset{a * c - b * sn, a * sn + b * c, 0.0f};
      const D3DVECTOR point = origin + offset;
      int best = -1, held = -1;
      float best_d = 0.0f, held_d = 0.0f;
      for (size_t j = 0; j < pool.size(); ++j) {
        if (placed[j]) continue;
        const D3DVECTOR d = refs[j] - point;
        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (best < 0 || dist <= best_d) best = int(j), best_d = dist;
        if (pool[j]->formation_b == a && pool[j]->formation_c == b) held = int(j), held_d = dist;
      }
      if (best < 0) break;
      // The unit that held this slot keeps it unless another is at least 10 nearer, which stops
      // swaps over small differences: with the best at 50, a holder at 58 stays and one at 60
      // loses it.
      if (held >= 0 && held_d < best_d + 10.0f) best = held;
      placed[size_t(best)] = true;
      Unit* u = pool[size_t(best)];
      u->formation_point = D3DVECTOR{offset.x, offset.y, 0.0f};
      u->formation_a = w;
      u->formation_b = a;
      u->formation_c = b;
    }
  }
  lead->formation_a = w;
  lead->formation_b = 0.0f;
  lead->formation_c = 0.0f;
  // Recorded last, because the reference points above are measured against the previous values;
  // the next mode 0 call derives its movement from these.
  taken_origin = origin;
  taken_direction = direction;
}

// ---- leaders and members --------------------------------------------------------------------------

void Unit::make_leader() {
  // The leader is not entered in its own member list, so MAX_MEMBERS counts followers alone.
  if (troop) return;
  troop = std::make_unique<Troop>();
  leader_recno = 0;
  troop->leader = recno;
  troop->formation_kind = 1;
  if (Nation* n = get_nation()) n->add_unit(recno);
  troop->origin = troop->taken_origin = position;
  troop->direction = troop->taken_direction = facing;
}

void Unit::disband_troop() {
  if (!troop) return;
  // The loop needs a copy because leave_leader erases from troop->members as it goes.
  const std::vector<int32_t> members = troop->members;
  for (const int32_t member : members)
    if (Unit* m = present_unit(member); m && m->leader_recno == recno) {
      m->leave_leader();
      m->troop_released = 1;
    }
  troop.reset();
  if (Nation* n = get_nation()) n->add_unit(recno);
}

// Zero means leaving. The unit gives up its own troop and its old leader before the tests for room
// and nation, so a refusal leaves it without a leader. Nations clash only when both are nonzero
// and differ.
void Unit::join_leader(int16_t leader_number) {
  if (leader_number == 0) {
    leave_leader();
    return;
  }
  Unit* leader = present_unit(leader_number);
  if (!leader || leader == this) return;
  disband_troop();
  if (leader_recno == leader_number) return;
  if (leader_recno) leave_leader();
  leader->make_leader();
  if (leader->troop->member_count() >= Troop::MAX_MEMBERS) return;
  if (nation_recno && leader->nation_recno && nation_recno != leader->nation_recno) return;
  leader_recno = leader_number;
  troop_released = 0;
  team_id = leader->team_id;
  leader->troop->add_member(recno);
  if (Nation* n = get_nation()) n->add_unit(recno);
  if (leader->level > level) level = leader->level;
}

void Unit::leave_leader() {
  if (!leader_recno) return;
  if (Unit* leader = present_unit(leader_recno); leader && leader->troop) leader->troop->remove_member(recno);
  leader_recno = 0;
  team_id = 0;
  if (Nation* n = get_nation()) n->add_unit(recno);
  control_flag = 0;
}

// Nine soldiers plus one per 5 points of leadership above 20, up to 20. Leadership 50 with a bonus
// of 20 gives 60, then 40 / 5 = 8, so 17; without equipment it gives 15.
int32_t Unit::max_troop_size() const {
  const int32_t l = leadership();
  int32_t q = 0;
  if (equipment) {
    const int64_t bonus = equipment->stat_bonus(UnitEquipment::TROOP_SIZE, recno);
    q = int32_t((int64_t{l} * (bonus + 100) / 100 - 20) / 5);
  } else {
    q = (l - 20) / 5;
  }
  int32_t size = std::max(q, 0) + 9;
  // A troop already larger than leadership allows reports its own size, so gather_troop stops and
  // nobody is sent away.
  if (troop) size = std::max(size, troop->member_count());
  return std::min(size, Troop::MAX_MEMBERS);
}

void Unit::gather_troop() {
  if (is_dead() || !troop || retreat != 0 || troop->member_count() >= max_troop_size()) return;
  for (int32_t other = 1; other <= unit_array.size(); ++other) {
    Unit* u = present_unit(other);
    if (!u || u == this) continue;
    const D3DVECTOR d = u->position - position;
    // A cheap box test first; the exact distance follows below. An offset of 250 on two axes
    // passes here but fails there at about 354.
    if (std::fabs(d.x) > GATHER_REACH || std::fabs(d.y) > GATHER_REACH || std::fabs(d.z) > GATHER_REACH)
      continue;
    if (u->retreat != 0 || u->is_dead() || u->leader_recno || u->troop || u->nation_recno != nation_recno ||
        u->troop_released != 0 || u->team_id != FREE_TEAM)
      continue;
    const UnitType* t = unit_res[u->unit_type];
    if (!t || (t->kind != 0 && t->kind != 1)) continue;  // NORMAL or MAIN
    if (t->unit_class == UNIT_CITIZEN || t->unit_class == UNIT_SIEGE_WEAPON || t->unit_class == UNIT_CART)
      continue;
    if (d.x * d.x + d.y * d.y + d.z * d.z > GATHER_REACH * GATHER_REACH) continue;
    if (troop->member_count() >= max_troop_size()) return;
    u->join_leader(recno);
    // The new member gives up its own orders for the troop's.
    if (u->action_queue) {
      u->action_queue->end_current(*u);
      u->action_queue->queued.clear();
    }
    u->stop();
    u->task = UnitTask{};
  }
}

// formation_point is already turned to the block's direction, so it is simply added. A unit that
// leads, or has no leader with a troop, gets its own position.
void Unit::formation_target(D3DVECTOR& out, const D3DVECTOR* base) const {
  const Unit* leader = troop || !leader_recno ? nullptr : present_unit(leader_recno);
  if (!leader || !leader->troop) {
    out = position;
    return;
  }
  out = (base ? *base : leader->troop->origin) + formation_point;
}

// ---- tasks ----------------------------------------------------------------------------------------

bool Unit::accepts_task(const UnitTask& t) const {
  // A new task needs a strictly higher priority, so an equal one is refused until the present task
  // has expired. An expiry of 0 means it does not run out.
  if (is_prisoner()) return false;
  if (task.code == UnitTask::NONE || task.priority < t.priority) return true;
  return task.expiry != 0 && task.expiry < frame_clock.game_ms;
}

bool Unit::set_task(const UnitTask& t) {
  if (!accepts_task(t)) return false;
  const int x = int(position.x), y = int(position.y), z = int(position.z);
  if (t.code == UnitTask::ATTACK_UNIT || t.code == UnitTask::RTS_ATTACK_UNIT ||
      t.code == UnitTask::HELP_TROOP) {
    if (const Unit* target = present_unit(t.param1)) {
      if (t.code == UnitTask::HELP_TROOP)
        news_array.add_troop_reinforce(unit_type, target->unit_type, nation_recno, target->nation_recno,
                                       float(x), float(y), float(z));
      else
        news_array.add_troop_attack(unit_type, target->unit_type, nation_recno, target->nation_recno,
                                    float(x), float(y), float(z));
    }
  } else if (t.code == UnitTask::FLEE) {
    news_array.add_troop_flee(unit_type, nation_recno, float(x), float(y), float(z));
  }
  // The old task goes first because clear_task needs its param1 to find the weapon whose crew
  // place is given up.
  clear_task();
  task = t;
  task.state = 0;
  task_b = UnitTask{};
  if (t.code == UnitTask::LARGE_WEAPON_PUSH) {
    ai_think_time = 1;
    ai_tick();
  }
  return true;
}

void Unit::clear_task() {
  if (task.code == UnitTask::LARGE_WEAPON_PUSH && crew_position >= 0) {
    Unit* weapon = present_unit(task.param1);
    if (weapon && manned_engine == task.param1) {
      const size_t at = size_t(crew_position);
      if (at < weapon->crew.size()) weapon->crew[at] = 0;
      if (at < weapon->crew_b.size()) weapon->crew_b[at] = 0;
      manned_engine = 0;
      engine_slot = 0;
      crew_position = -1;
    }
  }
  task = UnitTask{};
  task_b = UnitTask{};
}

void Unit::expire_task() {
  // A task whose expiry equals the present game time still holds; it ends once the time is past
  // it.
  if (task.expiry && task.expiry < frame_clock.game_ms) task = UnitTask{};
}
