// The bonuses of what 500 units hold and wear: every stat code of every unit through
// UnitEquipment::stat_bonus_for (hand mode, best copy of each accessory, requirements, combining
// rules) against a plain loop that sums the same entries' effect values.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "data/item_res.h"
#include "items/unit_equipment.h"

namespace {

constexpr int UNITS = 500;
// Codes run from 1 to 23 with both ends included, so one pass asks for 500 * 23 = 11,500 bonuses.
constexpr int CODES = 23;

// Fixed values: every requirement is tested, none recurses.
class FixedValues : public ItemUserValues {
 public:
  int32_t hit_points() const override { return 100; }
  int32_t max_hit_points() const override { return 120; }
  int32_t energy_points() const override { return 30; }
  int32_t max_energy_points() const override { return 40; }
  // The same answer for every stat code, so a requirement test gets a constant and never leads
  // back into the equipment's own bonuses.
  int32_t stat(int32_t) const override { return 15; }
  int32_t troop_morale() const override { return 60; }
};

// Registers a one-cell item type and returns its id in item_res, which the entries store as their
// type. An extra_effect of 0 leaves the type with its main effect alone, and only class 9 is given
// a strength requirement.
int16_t add(int16_t class_code, int16_t type_code, int32_t effect, int32_t base, int32_t extra_effect) {
  ItemInfo t;
  t.name = "BENCH";
  t.class_code = class_code;
  t.type_code = type_code;
  t.width = t.height = 1;
  t.stack_max = 1;
  t.min_level = 1;
  t.main_effect = effect;
  t.main_effect_base = base;
  t.main_effect_step = 2;
  if (extra_effect) t.additional_effects.push_back({extra_effect, 5, 1});
  if (class_code == 9) t.requirements.push_back({UnitEquipment::STRENGTH, 10, 0, 1});
  return item_res.add(t);
}

struct Units {
  std::vector<std::unique_ptr<UnitEquipment>> equipment;
  Units() {
    item_res.deinit();
    const int16_t sword = add(2, 9, UnitEquipment::WEAPON_DAMAGE, 10, UnitEquipment::A_ATTACK_DAMAGE);
    const int16_t shield = add(2, 10, UnitEquipment::DEFENSE, 5, UnitEquipment::DAMAGE_SUSTAINED);
    const int16_t bow = add(2, 11, UnitEquipment::RANGE_DISTANCE, 20, UnitEquipment::RATE_OF_FIRE);
    // All four share class 9 and type 21, so each one carries the requirement from add(); they
    // differ only in their effects.
    const int16_t accessories[4] = {
        add(9, 21, UnitEquipment::MAX_HIT_POINT, 25, UnitEquipment::STRENGTH),
        add(9, 21, UnitEquipment::DAMAGE_SUSTAINED, 20, UnitEquipment::MORALE_BASE),
        add(9, 21, UnitEquipment::EP_CONSUME, 80, UnitEquipment::LEADERSHIP),
        add(9, 21, UnitEquipment::TROOP_SIZE, 10, UnitEquipment::FATAL_KILL)};
    for (int u = 0; u < UNITS; ++u) {
      auto e = std::make_unique<UnitEquipment>();
      e->create_grids(true);
      e->set_hand_mode(1);
      // The fourth argument cycles through 1, 2, 3 from unit to unit: unit 4 gets 1 + 4 % 3 = 2.
      e->set_hand_slot(1, 0, sword, int16_t(1 + u % 3), 1);
      e->set_hand_slot(1, 1, shield, 1, 1);
      e->set_ranged_slot(bow, 1, 1);
      for (int a = 0; a < 4; ++a) {
        // Declared inside the loop, so each add_item call starts from 1 whatever the call does to
        // it.
        int32_t one = 1;
        e->grid(UnitEquipment::ACCESSORY_GRID)
            ->add_item(accessories[a], int16_t(1 + (u + a) % 4), one, 0, 0, 0, false);
      }
      equipment.push_back(std::move(e));
    }
  }
};

// Built on the first call and then shared, so both benchmarks read the same entries. Each calls
// this before its timed loop, which keeps the setup out of the measurement.
Units& units() {
  static Units u;
  return u;
}

void BM_StatBonus(benchmark::State& state) {
  const Units& all = units();
  const FixedValues values;
  int64_t sum = 0;
  for (auto _ : state)
    for (const auto& e : all.equipment)
      for (int32_t code = 1; code <= CODES; ++code) sum += e->stat_bonus_for(code, &values);
  // Keeps the sum observable, so the compiler can't drop the calls that feed it.
  benchmark::DoNotOptimize(sum);
  state.counters["bonuses"] = double(UNITS * CODES);
}
BENCHMARK(BM_StatBonus)->Unit(benchmark::kMicrosecond);

// The same entries' values summed as they are: no modes, copies, requirements or rules.
void BM_PlainSum(benchmark::State& state) {
  const Units& all = units();
  int64_t sum = 0;
  for (auto _ : state)
    for (const auto& e : all.equipment)
      for (int32_t code = 1; code <= CODES; ++code) {
        int32_t v = 0;
        // An empty slot comes back as null and is skipped; v counts only when effect_value reports
        // that the type has this code.
        for (const ItemEntry* entry : {e->hand_slot(0), e->hand_slot(1), e->ranged_item()})
          if (entry && item_res[entry->type]->effect_value(code, entry->level, v)) sum += v;
        const InventoryGrid& worn = *e->grid(UnitEquipment::ACCESSORY_GRID);
        // Grid slots are numbered from 1, so the loop includes slot_count() itself.
        for (int32_t n = 1; n <= worn.slot_count(); ++n) {
          const ItemEntry& entry = worn[n]->entry;
          if (item_res[entry.type]->effect_value(code, entry.level, v)) sum += v;
        }
      }
  benchmark::DoNotOptimize(sum);
  state.counters["bonuses"] = double(UNITS * CODES);
}
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratio needs results the reporter collected during the run, so it comes after it, and the
  // names must match the registered functions.
  reporter.print_ratio("stat bonus", "BM_PlainSum", "BM_StatBonus");
  benchmark::Shutdown();
  return 0;
}
