#include "units/unit_array.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "data/item_res.h"
#include "data/model_res.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/profile_array.h"
#include "game/profiler.h"
#include "game/stored_unit.h"
#include "game/trigger_system.h"
#include "items/inventory_grid.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world_array.h"

UnitArray unit_array;

namespace {

void set_bit(std::vector<uint64_t>& bits, int32_t recno) {
  const size_t word = size_t(recno) / 64;
  if (word >= bits.size()) bits.resize(word + 1, 0);
  bits[word] |= uint64_t{1} << (recno % 64);
}

constexpr const char* CIRCLE_NAMES[UnitArray::CIRCLE_MODELS] = {"select", "select2", "select3", "select4"};

}  // namespace

// tiers, ranks, phases, least quota, rate factor
const UnitArray::Pass UnitArray::PASSES[PASS_COUNT] = {
    {2, 2, 0, 5, 0, 1, 50, 1.0f},  // the middle distance moves
    {3, 4, 0, 5, 0, 1, 50, 1.0f},  // the far ones move
    {1, 1, 4, 5, 2, 2, 1, 1.0f},   // near generals and kings: troop and queue
    {1, 1, 0, 3, 2, 2, 10, 1.0f},  // near soldiers and captains: troop and queue
    {2, 2, 0, 5, 2, 2, 10, 1.0f},  //
    {3, 3, 0, 5, 2, 2, 10, 1.0f},  //
    {4, 4, 0, 5, 2, 2, 10, 0.5f},  // the farthest at half the rate
    {1, 1, 4, 5, 3, 3, 1, 1.0f},   // near generals and kings think
    {1, 1, 0, 5, 3, 3, 3, 1.0f},   // every near unit thinks (generals and kings a second time)
    {2, 2, 0, 5, 3, 3, 3, 1.0f},   //
    {3, 3, 0, 5, 3, 3, 3, 1.0f},   //
    {4, 4, 0, 5, 3, 3, 3, 0.5f},   //
};

UnitArray::UnitArray() : units_("UnitArray") {}

UnitArray::~UnitArray() {
  clear();
}

void UnitArray::init() {
  for (int p = 0; p < PASS_COUNT; ++p) {
    cursors_[p] = 1;
    quotas_[p] = PASSES[p].min_quota;
  }
  load_select_models();
}

void UnitArray::load_select_models() {
  for (int i = 0; i < CIRCLE_MODELS; ++i) {
    circle_models_[i] = model_res.find_or_add("MODEL\\", CIRCLE_NAMES[i], 0);
    model_res.set_load_options(circle_models_[i], 0, 0, 0);
  }
}

void UnitArray::clear() {
  units_.clear();
  ++moves;
  player_unit = 0;
  main_character = 0;
  // The scheduler starts afresh, as the array was made.
  std::fill(std::begin(cursors_), std::end(cursors_), int16_t{0});
  std::fill(std::begin(quotas_), std::end(quotas_), int16_t{0});
}

int32_t UnitArray::add(int16_t type) {
  if (!unit_res[type]) {
    error_reporter.warn("UnitArray::add: there is no unit type %d; no unit is made.", int(type));
    return 0;
  }
  // A full array refuses the unit once, before the profile is asked.
  if (units_.free_list().empty() && units_.size() >= MAX_RECNO) {
    error_reporter.warn(
        "UnitArray::add: the scenario already holds %d units, the most a record number "
        "can count; no unit of type %s is made.",
        int(MAX_RECNO), unit_res[type]->name);
    return 0;
  }
  if (units_imports.profile_in_use())
    if (Profile* profile = profile_array.current())
      if (const int32_t hero = add_from_profile(*profile, type)) return hero;
  auto unit = std::make_unique<Unit>();
  unit->init_from_type(type);
  return place(std::move(unit));
}

int32_t UnitArray::place(std::unique_ptr<Unit> unit) {
  // A hero's companions may find the array full.
  if (units_.free_list().empty() && units_.size() >= MAX_RECNO) {
    error_reporter.warn(
        "UnitArray::add: the scenario already holds %d units, the most a record number "
        "can count; no unit of type %s is made.",
        int(MAX_RECNO), unit_res[unit->unit_type]->name);
    return 0;
  }
  Unit* made = unit.get();
  const int32_t recno = units_.add(std::move(unit));
  made->recno = static_cast<int16_t>(recno);
  note_changed(recno);
  ++moves;
  return recno;
}

int32_t UnitArray::add_from_profile(Profile& profile, int16_t type) {
  const HeroEntry* entry = profile.find_entry(unit_res[type]->name);
  if (!entry || !entry->hero) return 0;
  // The stored hero takes the type's number of this run: the entry is found by the type's name.
  auto hero = std::make_unique<Unit>();
  hero->init_from_type(type);
  if (!hero->take_profile_state(*entry->hero)) {
    error_reporter.warn("The profile of %s holds a damaged hero %s; a new unit of its type is made.",
                        profile.name, entry->name);
    return 0;
  }
  const int32_t recno = place(std::move(hero));
  if (!recno) return 0;
  Unit& leader = *units_[recno];
  leader.make_leader();
  const int companions = std::clamp<int>(entry->companion_count, 0, HeroEntry::MAX_COMPANIONS);
  for (int i = 0; i < companions; ++i) {
    const StoredUnit* stored = entry->companions[size_t(i)].get();
    if (!stored) continue;
    const int16_t companion_type = stored->fields().i16(unit_image::UNIT_TYPE);
    auto companion = std::make_unique<Unit>();
    if (unit_res[companion_type]) companion->init_from_type(companion_type);
    if (!unit_res[companion_type] || !companion->take_profile_state(*stored)) {
      error_reporter.warn("The profile of %s holds a damaged companion %d of %s; it is left out.",
                          profile.name, i + 1, entry->name);
      continue;
    }
    companion->ai_controlled = 1;
    const int32_t member = place(std::move(companion));
    if (!member) break;
    // The stored troop comes back as it was: the companion keeps its own level.
    Unit& m = *units_[member];
    m.leader_recno = static_cast<int16_t>(recno);
    m.team_id = leader.team_id;
    leader.troop->add_member(member);
  }
  // Refilled for the new scenario. The hero has no nation yet: setting one enters it into the
  // nation's lists.
  leader.set_hit_point(leader.max_hit_point());
  leader.critical_mark = leader.hit_point;
  leader.set_energy_point(leader.max_energy_point());
  leader.profile_value_a = leader.profile_value_b = 0;
  return recno;
}

namespace {
constexpr int16_t OFFICER_ITEM_CLASS = 15;
constexpr int32_t KEEPS_OFFICER_ITEMS = 5;  // the scenario whose heroes take them along
}  // namespace

void UnitArray::store_generals_in_profile() {
  Profile* profile = profile_array.current();
  if (!profile) return;
  for (auto [recno, unit] : units_.backward()) {
    if (unit.rank < RANK_GENERAL) continue;
    // The items of class 15 stay behind, but in scenario 5.
    if (unit.equipment && units_imports.scenario_number() != KEEPS_OFFICER_ITEMS) {
      for (const int bag : {UnitEquipment::MAIN_BAG, UnitEquipment::SECOND_BAG}) {
        InventoryGrid* grid = unit.equipment->grid(bag);
        for (int32_t slot = grid ? grid->slot_count() : 0; slot >= 1; --slot) {
          const ItemInfo* info = grid->is_empty_slot(slot) ? nullptr : item_res[(*grid)[slot]->entry.type];
          if (info && info->class_code == OFFICER_ITEM_CLASS) grid->remove(slot);
        }
      }
    }
    const char* type_name = unit_res[unit.unit_type] ? unit_res[unit.unit_type]->name : "";
    HeroEntry* entry = profile->find_entry(type_name);
    if (!entry) entry = profile->add_entry(type_name);
    if (!entry->hero) entry->hero = std::make_unique<StoredUnit>();
    unit.store_profile_state(*entry->hero);
    profile->changed = true;
  }
}

void UnitArray::note_changed(int32_t recno) {
  if (recno > 0) set_bit(changed_bits_, recno);
}

void UnitArray::del(int32_t recno) {
  units_.del(recno);
  ++moves;
  if (player_unit == recno) player_unit = 0;
  if (main_character == recno) main_character = 0;
}

int32_t UnitArray::find_by_type(int16_t type) const {
  for (auto [recno, unit] : units_.backward())
    if (unit.unit_type == type) return recno;
  return 0;
}

int32_t UnitArray::find_by_name(const char* name) const {
  if (!name) return 0;
  for (auto [recno, unit] : units_.backward())
    if (Misc::equal_nocase(unit.get_name(), name)) return recno;
  return 0;
}

Unit* UnitArray::find_troop_leader(int16_t team) const {
  for (auto [recno, unit] : units_.backward()) {
    if (unit.team_id != team) continue;
    if (Unit* leader = unit.get_leader()) return leader;
  }
  return nullptr;
}

void UnitArray::spots(int32_t first, int n, TriggerUnitSpot* out) const {
  for (int k = 0; k < n; ++k) {
    const Unit* u = units_[first + k];
    out[k].exists = u != nullptr;
    if (u) out[k].position = u->position;
  }
}

void UnitArray::show_scene_units(WorldScene* scene) {
  for (auto [recno, unit] : units_)
    if (unit.world_scene == scene) unit.update_sector();
}

void UnitArray::hide_scene_units(WorldScene* scene) {
  for (auto [recno, unit] : units_.backward())
    if (unit.world_scene == scene) {
      unit.hide_from_scene();
      unit.scene_sector = nullptr;
    }
}

void UnitArray::process_phase(Unit& unit, int phase) {
  unit.process(phase);
}

bool UnitArray::in_current_world(const Unit& unit) const {
  return unit.world == world_array.current;
}

bool UnitArray::remove_if_faded(Unit& unit) {
  if (unit.hit_point > 0 || !unit.ai_controlled || unit.extra_lives > 0 || unit.retreat == -2) return false;
  if (const Actor* body = unit.actor; body && body->fade_rate != 0.0f) {
    const double fade_ms = 1000.0 / std::fabs(double(body->fade_rate));
    if (double(frame_clock.game_ms - body->fade_start) <= fade_ms) return false;
  }
  unit.leave_leader();
  del(unit.recno);
  return true;
}

UnitArray::TierOrigin UnitArray::tier_origin() {
  TierOrigin o;
  const int32_t controlled = units_imports.controlled_unit();
  o.hero = controlled ? unit_array[controlled] : nullptr;
  if (!o.hero) return o;
  o.point = o.hero->position;
  D3DVECTOR target;
  if (units_imports.command_view_target(target)) o.point = target;
  return o;
}

int32_t UnitArray::tier_of(const TierOrigin& o, const Unit& unit) {
  if (!o.hero) return 4;
  if (o.hero == &unit) return 1;
  const float dx = unit.position.x - o.point.x, dy = unit.position.y - o.point.y;
  const float d2 = dx * dx + dy * dy;
  if (d2 <= TIER_1_RANGE_SQ) return 1;
  if (d2 <= TIER_2_RANGE_SQ) return 2;
  if (d2 <= TIER_3_RANGE_SQ) return 3;
  return 4;
}

void UnitArray::update_status_bars(Camera& camera) {
  for (int32_t recno = 1; recno <= units_.size(); ++recno)
    if (Unit* u = units_[recno]; u && u->status_bar) u->status_bar->update(camera);
}

void UnitArray::process() {
  if (units_imports.processing_stopped()) return;
  if (units_imports.cut_scene()) {
    process_cut_scene();
    return;
  }
  if (units_.size() == 0) return;
  // Only a unit's phases or its removal can move the controlled unit, change it or the control
  // mode: the origin of the tiers is taken again after them, and held over the far units between.
  const size_t words = size_t(units_.size()) / 64 + 1;
  for (auto& bits : tier_bits_) bits.assign(words, 0);
  changed_bits_.assign(words, 0);
  tiers_world_ = world_array.current;
  TierOrigin origin = tier_origin();
  for (int32_t recno = 1; recno <= units_.size(); ++recno) {
    // The records lie apart in memory: the one a few steps on is asked for while this one is read.
    if (recno + 4 <= units_.size()) __builtin_prefetch(units_[recno + 4]);
    Unit* unit = units_[recno];
    if (!unit || !in_current_world(*unit)) continue;
    unit->update_tier = tier_of(origin, *unit);
    if (remove_if_faded(*unit)) {
      origin = tier_origin();
      continue;
    }
    set_bit(tier_bits_[unit->update_tier], recno);
    if (unit->update_tier <= 1) {
      run_phase(*unit, 0);
      // A phase may delete the unit it runs.
      if (units_[recno] == unit) run_phase(*unit, 1);
      origin = tier_origin();
    }
  }
  for (int p = 0; p < PASS_COUNT; ++p) run_pass(p);
}

void UnitArray::process_cut_scene() {
  for (int32_t recno = units_.size(); recno >= 1; --recno) {
    Unit* unit = units_[recno];
    if (!unit) continue;
    if (unit->can_process_in_cut_scene) {
      unit->update_tier = 1;
      for (int phase = 0; phase <= 3 && units_[recno] == unit; ++phase) run_phase(*unit, phase);
    } else if (!unit->is_prisoner()) {
      unit->stop();
      for (int phase = 0; phase <= 1 && units_[recno] == unit; ++phase) run_phase(*unit, phase);
    }
  }
}

void UnitArray::pass_candidates(const Pass& pass, int32_t count) {
  const size_t words = size_t(count) / 64 + 1;
  if (tiers_world_ != world_array.current) {
    // The tiers were taken in another world: every record is looked at.
    pass_bits_.assign(words, ~uint64_t{0});
    return;
  }
  pass_bits_.assign(words, 0);
  auto add = [&](const std::vector<uint64_t>& bits) {
    for (size_t w = 0; w < words && w < bits.size(); ++w) pass_bits_[w] |= bits[w];
  };
  for (int t = std::max<int>(pass.min_tier, 1); t <= std::min<int>(pass.max_tier, 4); ++t) add(tier_bits_[t]);
  add(changed_bits_);
}

uint64_t UnitArray::changed_word(int32_t w) const {
  return size_t(w) < changed_bits_.size() ? changed_bits_[size_t(w)] : 0;
}

void UnitArray::run_pass(int p) {
  const Pass& pass = PASSES[p];
  const uint64_t started = cpu_usage.read_counter();
  const int32_t count = units_.size();
  if (count == 0) return;
  pass_candidates(pass, count);
  // Frames of a fixed length do not follow the wall clock: a measured rate would make the units
  // that run depend on how fast the machine was. Every candidate runs, as on a machine that keeps up.
  const bool fixed = frame_clock.fixed_ms != 0;
  if (fixed) quotas_[p] = MAX_QUOTA;
  const int32_t start = std::clamp<int32_t>(cursors_[p], 1, count);
  int32_t cursor = start;
  int32_t processed = 0;
  // The records from the cursor to the last and then from the first, as a round robin that stops
  // on the record after the one that passed the quota; only the candidates' units are read.
  auto visit = [&](int32_t from, int32_t to) {
    for (int32_t w = from / 64; w <= to / 64; ++w) {
      uint64_t seen = w == from / 64 ? ~(~uint64_t{0} << (from % 64)) : 0;  // the bits behind
      while (true) {
        // Units that come during the pass are taken as they come.
        const uint64_t bits = (pass_bits_[size_t(w)] | changed_word(w)) & ~seen;
        if (!bits) break;
        const int bit = std::countr_zero(bits);
        seen |= (uint64_t{2} << bit) - 1;
        const int32_t recno = w * 64 + bit;
        if (recno > to) return false;
        Unit* unit = units_[recno];
        if (unit && unit->update_tier >= pass.min_tier && unit->update_tier <= pass.max_tier &&
            unit->rank >= pass.min_rank && unit->rank <= pass.max_rank && in_current_world(*unit)) {
          for (int phase = pass.first_phase; phase <= pass.last_phase && units_[recno] == unit; ++phase)
            run_phase(*unit, phase);
          if (++processed > quotas_[p]) {
            cursor = recno >= count ? 1 : recno + 1;
            return true;
          }
        }
      }
    }
    return false;
  };
  if (!visit(start, count) && start > 1) visit(1, start - 1);
  cursors_[p] = static_cast<int16_t>(cursor);
  if (fixed) return;
  const float ms = cpu_usage.ticks_to_ms(cpu_usage.read_counter() - started);
  if (ms != 0.0f) {
    // Worked out wide and held to the 16-bit range: on a fast machine the rate runs far past it.
    const double rate = double(processed) * double(pass.rate) / double(ms);
    const double held = std::clamp(std::trunc(rate), double(pass.min_quota), double(MAX_QUOTA));
    quotas_[p] = static_cast<int16_t>(held);
  }
}
