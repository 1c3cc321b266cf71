// The unit array and its scheduler, with a fake processor clock and a recorder of the phases each
// unit runs: the update tiers by distance from the hero or from the command mode's camera target,
// the round-robin passes with their cursors and measured quotas (also on a clock fast enough to
// carry a 16-bit quota past its range), the cut-scene rule, the removal of dead computer units
// after their fade, the lookups, and the refusal of a unit past the last 16-bit record number.
#include "units/unit_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/item_res.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "game/profile_array.h"
#include "game/profiler.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"
#include "world/world.h"

namespace {

struct PhaseRun {
  int32_t recno;
  int phase;
  bool operator==(const PhaseRun&) const = default;
};
std::vector<PhaseRun> runs;
uint64_t fake_ticks = 0;
uint64_t tick_step = 0;  // added on every reading of the counter
int32_t controlled = 0;
bool command_mode = false;
D3DVECTOR command_target{0, 0, 0};
bool cut_scene = false;
bool stopped = false;

uint64_t fake_counter() {
  fake_ticks += tick_step;
  return fake_ticks;
}

class UnitArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runs.clear();
    fake_ticks = tick_step = 0;
    controlled = 0;
    command_mode = cut_scene = stopped = false;
    captured_boxes().clear();
    cpu_usage.counter = fake_counter;
    cpu_usage.clock = 1000000;  // ticks per second: 1000 ticks are a millisecond
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.command_view_target = [](D3DVECTOR& out) {
      out = command_target;
      return command_mode;
    };
    units_imports.cut_scene = [] { return cut_scene; };
    units_imports.processing_stopped = [] { return stopped; };
    UnitType soldier;
    std::snprintf(soldier.name, sizeof soldier.name, "SOLDIER");
    soldier.hit_points = 100;
    soldier_type = static_cast<int16_t>(unit_res.add(std::move(soldier)));
    UnitType other;
    std::snprintf(other.name, sizeof other.name, "OTHER");
    other.hit_points = 50;
    other_type = static_cast<int16_t>(unit_res.add(std::move(other)));
    unit_array.run_phase = [](Unit& u, int phase) { runs.push_back({u.recno, phase}); };
    unit_array.init();
  }
  void TearDown() override {
    frame_clock.fixed_ms = 0;
    unit_array.clear();
    unit_array.run_phase = UnitArray().run_phase;
    unit_res.deinit();
    cpu_usage.counter = &Profiler::read_tsc;
    cpu_usage.clock = 0;
    use_test_imports();
  }

  // A unit of the soldier type at (x, y).
  Unit& add_at(float x, float y, int16_t type = 0) {
    const int32_t recno = unit_array.add(type ? type : soldier_type);
    Unit& u = *unit_array[recno];
    u.position = D3DVECTOR{x, y, 0};
    return u;
  }
  // The record numbers that ran a phase this frame, in order.
  static std::vector<int32_t> ran(int phase) {
    std::vector<int32_t> out;
    for (const PhaseRun& r : runs)
      if (r.phase == phase) out.push_back(r.recno);
    return out;
  }

  int16_t soldier_type = 0, other_type = 0;
};

TEST_F(UnitArrayTest, TiersFollowTheDistanceFromTheHeroOrTheCommandCameraTarget) {
  Unit& hero = add_at(100, 100);
  controlled = hero.recno;
  struct Case {
    float dx, dy;
    int32_t tier;
  };
  const Case cases[] = {
      {0, 2000, 1}, {2000, 0, 1}, {1200, 1600, 1},  // 2000 away, along either axis or both
      {0, 2001, 2}, {4000, 0, 2}, {4001, 0, 3},    {0, -8000, 3}, {8001, 0, 4}, {-6000, 6000, 4},
  };
  for (const Case& c : cases) {
    Unit& u = add_at(100 + c.dx, 100 + c.dy);
    u.position.z = 5000;  // height is not distance
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    EXPECT_EQ(u.compute_update_tier(), c.tier);
  }
  EXPECT_EQ(hero.compute_update_tier(), 1);

  // In the command mode the camera's target is the reference; the hero itself stays in tier 1.
  Unit& far = add_at(30000, 30000);
  Unit& near_hero = add_at(150, 150);
  command_mode = true;
  command_target = D3DVECTOR{30000, 29000, 0};
  EXPECT_EQ(far.compute_update_tier(), 1);
  EXPECT_EQ(near_hero.compute_update_tier(), 4);
  EXPECT_EQ(hero.compute_update_tier(), 1);

  // Without a controlled unit (or with a deleted one) every unit is far away.
  command_mode = false;
  controlled = 0;
  EXPECT_EQ(near_hero.compute_update_tier(), 4);
  controlled = hero.recno;
  unit_array.del(hero.recno);
  EXPECT_EQ(near_hero.compute_update_tier(), 4);
}

TEST_F(UnitArrayTest, NearUnitsMoveEveryFrameAndTheRestInPasses) {
  Unit& hero = add_at(0, 0);
  controlled = hero.recno;
  add_at(3000, 0);   // 2: tier 2
  add_at(20000, 0);  // 3: tier 4
  Unit& general = add_at(10, 0);
  general.rank = RANK_GENERAL;  // 4: tier 1
  unit_array.process();
  // Tier 1 every frame (record order), then the passes: tier 2, tiers 3 and 4 ...
  EXPECT_EQ(ran(0), (std::vector<int32_t>{1, 4, 2, 3}));
  EXPECT_EQ(ran(1), (std::vector<int32_t>{1, 4, 2, 3}));
  // ... troops and queues, near generals first, then near soldiers, then by tier ...
  EXPECT_EQ(ran(2), (std::vector<int32_t>{4, 1, 2, 3}));
  // ... and the AI: the general in both of its passes.
  EXPECT_EQ(ran(3), (std::vector<int32_t>{4, 1, 4, 2, 3}));

  // With nobody controlled only the passes move units.
  runs.clear();
  controlled = 0;
  unit_array.process();
  EXPECT_EQ(ran(0), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(UnitArrayTest, APassStoppedByItsQuotaResumesAtTheNextRecordAndWraps) {
  // Five far units and no time measured: the AI pass of tier 4 keeps its least quota of 3 and stops
  // once it has run a fourth unit.
  for (int i = 0; i < 5; ++i) add_at(0, 0);
  unit_array.process();
  EXPECT_EQ(ran(3), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(unit_array.cursor(11), 5);
  runs.clear();
  unit_array.process();
  EXPECT_EQ(ran(3), (std::vector<int32_t>{5, 1, 2, 3}));
  EXPECT_EQ(unit_array.cursor(11), 4);
  // The movement pass of the far units, quota 50, visits each record once and ends where it began.
  EXPECT_EQ(ran(0), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(unit_array.cursor(1), 1);

  // A deleted record and a unit of another world are passed over without counting.
  runs.clear();
  unit_array.del(2);
  World* elsewhere = reinterpret_cast<World*>(&runs);  // never read
  unit_array[3]->world = elsewhere;
  unit_array.process();
  EXPECT_EQ(ran(0), (std::vector<int32_t>{1, 4, 5}));
  unit_array[3]->world = nullptr;
}

TEST_F(UnitArrayTest, QuotasFollowTheMeasuredRateAndStayWithinSixteenBits) {
  // 60 units in each of tiers 3 and 4 (hero at the origin).
  Unit& hero = add_at(0, 0);
  controlled = hero.recno;
  for (int i = 0; i < 60; ++i) add_at(5000, 0);
  for (int i = 0; i < 60; ++i) add_at(9000, 0);
  // Each pass takes an eighth of a millisecond: a pass's quota becomes what it ran per millisecond,
  // the tier-4 passes half of it.
  tick_step = 125;
  unit_array.process();
  EXPECT_EQ(unit_array.quota(10), 32);  // tier 3 AI: 4 units in 1/8 ms
  EXPECT_EQ(unit_array.quota(11), 16);  // tier 4 AI: at half the rate
  EXPECT_EQ(unit_array.quota(1), 408);  // tiers 3 and 4 moving: 51 units in 1/8 ms
  EXPECT_EQ(unit_array.quota(9), 3);    // tier 2 AI: nobody there, its least quota

  // A clock so fast that a pass seems to take a millionth of a millisecond: the quota would run
  // far past 16 bits and must be held at its top, never wrap to a count that stops every pass.
  cpu_usage.clock = 2000000000000ull;
  tick_step = 1;
  unit_array.process();
  for (int p = 0; p < UnitArray::PASS_COUNT; ++p) {
    SCOPED_TRACE(p);
    EXPECT_GE(unit_array.quota(p), UnitArray::PASSES[p].min_quota);
  }
  EXPECT_EQ(unit_array.quota(1), UnitArray::MAX_QUOTA);
  // The next frame the far units all move.
  runs.clear();
  unit_array.process();
  EXPECT_EQ(ran(0).size(), 121u);
}

TEST_F(UnitArrayTest, FramesOfAFixedLengthRunEveryUnitWhateverThePassesTook) {
  // Five far units on a slow clock: measured, the tier-4 AI pass would run four of them a frame and
  // which ones would hang on the machine's speed. With a fixed frame time every one thinks every
  // frame, however long the passes take, and no quota is taken from the clock.
  for (int i = 0; i < 5; ++i) add_at(0, 0);
  frame_clock.fixed_ms = 33;
  for (uint64_t step : {125u, 5000u}) {
    SCOPED_TRACE(step);
    tick_step = step;
    runs.clear();
    unit_array.process();
    EXPECT_EQ(ran(3), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(unit_array.quota(11), UnitArray::MAX_QUOTA);
  }
  // Back to measured frames: the quota follows the clock again.
  frame_clock.fixed_ms = 0;
  tick_step = 125;
  unit_array.process();
  EXPECT_LT(unit_array.quota(11), UnitArray::MAX_QUOTA);
}

TEST_F(UnitArrayTest, ACutSceneRunsOnlyTheUnitsAllowedInItAndHoldsTheOthers) {
  Unit& actor = add_at(0, 0);
  actor.can_process_in_cut_scene = 1;
  add_at(0, 0);
  Unit& prisoner = add_at(0, 0);
  prisoner.prisoner = 1;
  cut_scene = true;
  unit_array.process();
  // From the highest record down; the bystander runs its first two phases only.
  EXPECT_EQ(runs, (std::vector<PhaseRun>{{2, 0}, {2, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(actor.update_tier, 1);

  // Stopped by the scripts, nothing runs at all.
  runs.clear();
  cut_scene = false;
  stopped = true;
  unit_array.process();
  EXPECT_TRUE(runs.empty());
}

TEST_F(UnitArrayTest, ADeadComputerUnitGoesTheFrameAfterItsFade) {
  frame_clock.game_ms = 10000;
  Actor body;
  body.fade_rate = -2.0f;  // 500 ms of fading
  body.fade_start = 10000;
  Unit& dead = add_at(0, 0);
  dead.ai_controlled = 1;
  dead.hit_point = 0;
  dead.actor = &body;
  Unit& fleeing = add_at(0, 0);
  fleeing.ai_controlled = 1;
  fleeing.hit_point = 0;
  fleeing.retreat = -2;
  Unit& player_side = add_at(0, 0);
  player_side.hit_point = 0;
  Unit& leader = add_at(0, 0);
  leader.make_leader();
  leader.troop->members.push_back(dead.recno);
  dead.leader_recno = leader.recno;
  dead.team_id = 1;

  frame_clock.game_ms = 10500;  // still fading
  unit_array.process();
  EXPECT_FALSE(unit_array.is_deleted(1));
  frame_clock.game_ms = 10501;
  runs.clear();
  unit_array.process();
  EXPECT_TRUE(unit_array.is_deleted(1));
  EXPECT_TRUE(leader.troop->members.empty());
  // Removed before any phase ran on it.
  for (const PhaseRun& r : runs) EXPECT_NE(r.recno, 1);
  EXPECT_FALSE(unit_array.is_deleted(fleeing.recno));
  EXPECT_FALSE(unit_array.is_deleted(player_side.recno));
}

TEST_F(UnitArrayTest, LookupsPreferTheHighestRecordNumber) {
  Unit& a = add_at(0, 0);
  a.name = "Guard";
  Unit& b = add_at(0, 0, other_type);
  b.name = "guard";
  Unit& c = add_at(0, 0);
  c.name = "Archer";
  EXPECT_EQ(unit_array.find_by_type(soldier_type), c.recno);
  EXPECT_EQ(unit_array.find_by_type(other_type), b.recno);
  EXPECT_EQ(unit_array.find_by_name("GUARD"), b.recno);
  EXPECT_EQ(unit_array.find_by_name("nobody"), 0);
  EXPECT_EQ(unit_array.find_by_name(nullptr), 0);

  // The team's leader: the first member found from the top that has one.
  c.make_leader();
  a.team_id = c.team_id = 7;
  a.leader_recno = c.recno;
  EXPECT_EQ(unit_array.find_troop_leader(7), &c);
  EXPECT_EQ(unit_array.find_troop_leader(8), nullptr);

  // Deleting the player's unit forgets it; the freed record is filled by the next unit.
  unit_array.player_unit = b.recno;
  unit_array.main_character = b.recno;
  unit_array.del(b.recno);
  EXPECT_EQ(unit_array.player_unit, 0);
  EXPECT_EQ(unit_array.main_character, 0);
  EXPECT_EQ(unit_array[2], nullptr);
  EXPECT_EQ(unit_array.add(soldier_type), 2);
  EXPECT_EQ(unit_array[2]->recno, 2);
}

TEST_F(UnitArrayTest, AUnitPastTheLastRecordNumberIsRefused) {
  for (int32_t i = 1; i <= UnitArray::MAX_RECNO; ++i) ASSERT_EQ(unit_array.add(soldier_type), i);
  EXPECT_EQ(unit_array[UnitArray::MAX_RECNO]->recno, UnitArray::MAX_RECNO);
  captured_boxes().clear();
  // Refused once, also while the campaign carries a profile holding a hero of the type.
  profile_array.current_number = static_cast<int16_t>(profile_array.add("Tester"));
  auto& stored = profile_array.current()->add_entry("SOLDIER")->hero;
  stored = std::make_unique<StoredUnit>();
  unit_array[1]->store_profile_state(*stored);
  units_imports.profile_in_use = [] { return true; };
  EXPECT_EQ(unit_array.add(soldier_type), 0);
  EXPECT_EQ(unit_array.size(), UnitArray::MAX_RECNO);
  profile_array.discard();
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("32767 units"), std::string::npos);
  // A freed record makes room again.
  unit_array.del(100);
  EXPECT_EQ(unit_array.add(soldier_type), 100);
  // An unknown type makes nothing.
  EXPECT_EQ(unit_array.add(999), 0);
}

// A hero stored in the profile at a scenario's end comes back as the same hero in the next one,
// with its companions in its troop; without the campaign's profile, or for a type the profile does
// not hold, a unit is made fresh from its type.
TEST_F(UnitArrayTest, AHeroCarriedFromTheProfileIntoTheArrayAndBack) {
  UnitType general;
  std::snprintf(general.name, sizeof general.name, "BELMOR");
  std::snprintf(general.display_name, sizeof general.display_name, "Belmor");
  general.hit_points = 200;
  general.energy_points = 80;
  general.rank = RANK_GENERAL;
  const auto hero_type = static_cast<int16_t>(unit_res.add(std::move(general)));
  profile_array.current_number = static_cast<int16_t>(profile_array.add("Tester"));
  Profile& profile = *profile_array.current();

  // The scenario ends: its general and a king are stored, the soldier is not.
  const int32_t soldier = unit_array.add(soldier_type);
  Unit& hero = *unit_array[unit_array.add(hero_type)];
  hero.set_rank(RANK_GENERAL);
  hero.name = "Belmor the Bold";
  hero.level = 7;
  hero.experience = 9000;
  hero.strength_base = 33;
  hero.abilities[3] = 77;
  hero.max_hit_point_base = 260;
  hero.hit_point = 12;
  hero.energy_point = 5;
  hero.profile_value_a = 4;
  hero.upgrades.add(3);
  hero.upgrades.add(3);
  hero.upgrades.apply_pending(3);
  Unit& king = *unit_array[unit_array.add(other_type)];
  king.set_rank(RANK_KING);
  profile.changed = false;
  unit_array.store_generals_in_profile();
  EXPECT_TRUE(profile.changed);
  ASSERT_EQ(profile.entries.size(), 2u);
  EXPECT_EQ(profile.find_entry("SOLDIER"), nullptr);
  ASSERT_NE(profile.find_entry("OTHER"), nullptr);
  HeroEntry* entry = profile.find_entry("belmor");
  ASSERT_TRUE(entry && entry->hero);
  // A companion stored with the hero.
  entry->companion_count = 1;
  entry->companions[0] = std::make_unique<StoredUnit>();
  unit_array[soldier]->level = 3;
  unit_array[soldier]->store_profile_state(*entry->companions[0]);

  // Through the profile's file form, as the next scenario finds it.
  SaveWriter w(false);
  profile.write_file(w);
  Profile carried;
  SaveReader r(w.bytes().data(), w.bytes().size(), false);
  ASSERT_EQ(carried.read_file(r, false), 1) << r.error();
  std::swap(profile.entries, carried.entries);
  unit_array.clear();

  // Without the campaign's profile the type makes a fresh unit.
  const int32_t fresh = unit_array.add(hero_type);
  EXPECT_EQ(unit_array[fresh]->name, "Belmor");
  EXPECT_EQ(unit_array[fresh]->level, 0);
  unit_array.clear();

  units_imports.profile_in_use = [] { return true; };
  unit_array.add(soldier_type);  // a type the profile does not hold: fresh
  EXPECT_EQ(unit_array[1]->level, 0);
  const int32_t back = unit_array.add(hero_type);
  ASSERT_EQ(back, 2);  // the hero's number, not its companion's
  const Unit& b = *unit_array[back];
  EXPECT_EQ(b.unit_type, hero_type);
  EXPECT_EQ(b.name, "Belmor the Bold");
  EXPECT_EQ(b.rank, RANK_GENERAL);
  EXPECT_EQ(b.level, 7);
  EXPECT_EQ(b.experience, 9000);
  EXPECT_EQ(b.strength_base, 33);
  EXPECT_EQ(b.abilities[3], 77);
  EXPECT_EQ(b.max_hit_point_base, 260);
  EXPECT_EQ(b.hit_point, 260);  // refilled
  EXPECT_EQ(b.critical_mark, 260);
  EXPECT_EQ(b.energy_point, 80);
  EXPECT_EQ(b.profile_value_a, 0);
  ASSERT_EQ(b.upgrades.count(), 1);
  EXPECT_EQ(b.upgrades[1]->upgrade, 3);
  EXPECT_EQ(b.upgrades[1]->level, 2);
  EXPECT_EQ(b.upgrades[1]->applied, 1);
  ASSERT_NE(b.troop, nullptr);
  ASSERT_EQ(b.troop->members, std::vector<int32_t>{3});
  const Unit& companion = *unit_array[3];
  EXPECT_EQ(companion.unit_type, soldier_type);
  EXPECT_EQ(companion.level, 3);
  EXPECT_EQ(companion.ai_controlled, 1);
  EXPECT_EQ(companion.leader_recno, back);

  // A damaged stored hero (a rank no table has) is not taken: a fresh unit, and a warning naming it.
  bytes::put_u32(&profile.find_entry("BELMOR")->hero->image[unit_image::RANK.at], 9);
  captured_boxes().clear();
  const int32_t again = unit_array.add(hero_type);
  EXPECT_EQ(unit_array[again]->name, "Belmor");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("damaged hero BELMOR"), std::string::npos)
      << captured_boxes()[0].text;
  unit_array.clear();
  profile_array.discard();
}

// The items a hero carries come back with it; equipment that does not hold together is refused
// with the hero.
TEST_F(UnitArrayTest, AHerosItemsComeBackFromTheProfile) {
  item_res.deinit();
  ItemInfo sword;
  sword.name = "SWORD";
  sword.class_code = 8;
  sword.type_code = 9;
  sword.width = 1;
  sword.height = 3;
  sword.stack_max = 1;
  const int16_t sword_type = item_res.add(sword);
  ItemInfo ring;
  ring.name = "RING";
  ring.class_code = 9;
  ring.type_code = 21;
  ring.width = ring.height = 1;
  ring.stack_max = 1;
  ring.min_level = 1;
  ring.main_effect = UnitEquipment::MAX_HIT_POINT;
  ring.main_effect_base = 30;
  ring.main_effect_step = 10;
  const int16_t ring_type = item_res.add(ring);
  UnitType general;
  std::snprintf(general.name, sizeof general.name, "BELMOR");
  general.hit_points = 200;
  general.rank = RANK_GENERAL;
  const auto hero_type = static_cast<int16_t>(unit_res.add(std::move(general)));
  profile_array.current_number = static_cast<int16_t>(profile_array.add("Tester"));
  Profile& profile = *profile_array.current();

  Unit& hero = *unit_array[unit_array.add(hero_type)];
  hero.set_rank(RANK_GENERAL);
  ASSERT_NE(hero.equipment, nullptr);
  hero.equipment->set_hand_mode(1);
  hero.equipment->set_hand_slot(1, 0, sword_type, 3, 1);
  ASSERT_EQ(hero.equipment->equip(ring_type, 2, 1, hero.recno), 1);
  EXPECT_EQ(hero.max_hit_point(), 240);
  unit_array.store_generals_in_profile();
  ASSERT_NE(profile.find_entry("BELMOR"), nullptr);
  SaveWriter w(false);
  profile.write_file(w);
  Profile carried;
  SaveReader r(w.bytes().data(), w.bytes().size(), false);
  ASSERT_EQ(carried.read_file(r, false), 1) << r.error();
  std::swap(profile.entries, carried.entries);
  unit_array.clear();

  units_imports.profile_in_use = [] { return true; };
  const Unit& b = *unit_array[unit_array.add(hero_type)];
  ASSERT_NE(b.equipment, nullptr);
  EXPECT_EQ(b.equipment->hand_mode, 1);
  EXPECT_EQ(b.equipment->hand_slot_type(0), sword_type);
  EXPECT_EQ(b.equipment->hand_slot(0)->level, 3);
  EXPECT_EQ(b.equipment->grid(UnitEquipment::ACCESSORY_GRID)->count_item(ring_type), 1);
  EXPECT_EQ(b.max_hit_point(), 240);
  EXPECT_EQ(b.hit_point, 240);  // refilled to the maximum with the ring
  unit_array.clear();

  // A grid cell naming a slot that does not cover it: the hero is refused, named.
  StoredEquipment& stored = *profile.find_entry("BELMOR")->hero->equipment;
  ASSERT_NE(stored.grids[0], nullptr);
  stored.grids[0]->rows[0][3] = 1;
  captured_boxes().clear();
  const Unit& fresh = *unit_array[unit_array.add(hero_type)];
  EXPECT_EQ(fresh.equipment->grid(UnitEquipment::ACCESSORY_GRID)->count_item(ring_type), 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("damaged hero BELMOR"), std::string::npos)
      << captured_boxes()[0].text;
  unit_array.clear();
  profile_array.discard();
  item_res.deinit();
}

}  // namespace

// The tiers of a frame are measured from where the hero stands when each unit's turn comes: a phase
// of the hero that moves him, hands the control on, lets it go or enters the command mode changes
// the tiers of the units after him in the same frame.
TEST_F(UnitArrayTest, TiersOfAFrameFollowWhatTheHerosOwnPhasesChange) {
  static void (*during_hero_phase)();
  struct Case {
    const char* name;
    void (*change)();
    int32_t tier_2, tier_3;  // of the units 3000 and 5000 east of the hero's start
  };
  const Case cases[] = {
      {"nothing changes", [] {}, 2, 3},
      {"the hero moves",
       [] {
         unit_array[1]->position = D3DVECTOR{4000, 0, 0};
       },
       1, 1},
      {"the control passes on", [] { controlled = 3; }, 1, 1},
      {"the control is let go", [] { controlled = 0; }, 4, 4},
      {"the command mode begins",
       [] {
         command_mode = true;
         command_target = D3DVECTOR{9000, 0, 0};
       },
       3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& hero = add_at(0, 0);
    add_at(3000, 0);
    add_at(5000, 0);
    ASSERT_EQ(hero.recno, 1);
    controlled = hero.recno;
    command_mode = false;
    during_hero_phase = c.change;
    unit_array.run_phase = [](Unit& u, int phase) {
      if (u.recno == 1 && phase == 1) during_hero_phase();
    };
    unit_array.process();
    EXPECT_EQ(unit_array[2]->update_tier, c.tier_2);
    EXPECT_EQ(unit_array[3]->update_tier, c.tier_3);
    unit_array.clear();
  }
}

// A unit that comes into a free record while the passes run is looked at by the later passes as it
// stands: one that comes with a tier (as a hero taken from the profile may) runs their phases in the same
// frame, a new one without a tier none. So is one that comes from another world with the tier it held.
TEST_F(UnitArrayTest, AUnitThatComesDuringThePassesIsSeenByTheLaterOnes) {
  static int32_t came;
  static int32_t came_tier;
  static World* elsewhere;
  World other_world;
  elsewhere = &other_world;
  for (const int32_t tier : {3, 0, -3}) {
    SCOPED_TRACE(tier);
    unit_array.init();  // each pass may take its least quota
    Unit& hero = add_at(0, 0);
    controlled = hero.recno;
    add_at(5000, 0);  // 2: tier 3
    if (tier < 0) {
      // 3 stands in another world and crosses into this one.
      Unit& away = add_at(5000, 100);
      away.set_world(elsewhere);
      away.update_tier = -tier;
    } else {
      unit_array.del(add_at(9000, 0).recno);  // 3 free: the unit that comes takes it
    }
    came = 0;
    came_tier = tier;
    unit_array.run_phase = [](Unit& u, int phase) {
      runs.push_back({u.recno, phase});
      if (u.recno == 2 && phase == 1 && !came) {
        if (came_tier < 0) {
          unit_array[3]->set_world(nullptr);
          came = 3;
          return;
        }
        Unit& other = *unit_array[unit_array.add(unit_array[2]->unit_type)];
        other.position = D3DVECTOR{5000, 100, 0};
        other.update_tier = came_tier;
        came = other.recno;
      }
    };
    runs.clear();
    unit_array.process();
    ASSERT_EQ(came, 3);
    std::vector<int> phases;
    for (const PhaseRun& r : runs)
      if (r.recno == came) phases.push_back(r.phase);
    // The pass that made it goes on to its record; the later ones find it too.
    EXPECT_EQ(phases, tier ? std::vector<int>({0, 1, 2, 3}) : std::vector<int>{});
    unit_array.clear();
  }
}

// The mark the trigger scans keep their positions by changes with every move of a unit, and with
// every unit that comes or goes.
TEST_F(UnitArrayTest, TheMovesMarkChangesWhenAUnitMovesComesOrGoes) {
  Unit& u = add_at(0, 0);
  const struct {
    const char* what;
    void (*change)(Unit&);
  } cases[] = {
      {"set where it stands", [](Unit& u) { u.set_position(10, 0, 0); }},
      {"moved by its body",
       [](Unit& u) {
         u.body_moved(D3DVECTOR{20, 0, 0});
       }},
      {"another comes", [](Unit& u) { unit_array.add(u.unit_type); }},
      {"another goes", [](Unit&) { unit_array.del(unit_array.size()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t before = unit_array.moves;
    c.change(u);
    EXPECT_NE(unit_array.moves, before);
  }
  const uint32_t before = unit_array.moves;
  unit_array.clear();
  EXPECT_NE(unit_array.moves, before);
}
