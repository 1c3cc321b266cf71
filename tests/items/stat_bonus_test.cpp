// The bonuses of what a unit holds and wears: how values combine per stat, which accessory copy
// counts, requirements (read from the unit's own stats, which include the bonuses) and the 32-bit
// limits.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <stdexcept>

#include "items/unit_equipment.h"
#include "tests/items/carried_types.h"

namespace {

// A unit whose stats are its base values plus its equipment's bonuses, as the units compute them.
class EquippedUnit : public ItemUserValues {
 public:
  explicit EquippedUnit(const UnitEquipment& e) : equipment(e) {}
  int32_t hit_points() const override { return 50; }
  int32_t max_hit_points() const override { return with(100, UnitEquipment::MAX_HIT_POINT); }
  int32_t energy_points() const override { return 10; }
  int32_t max_energy_points() const override { return with(20, UnitEquipment::MAX_ENERGY_POINT); }
  int32_t stat(int32_t code) const override {
    auto it = base.find(code);
    return with(it == base.end() ? 0 : it->second, code);
  }
  int32_t troop_morale() const override { return 50; }

  const UnitEquipment& equipment;
  std::map<int32_t, int32_t> base;
  mutable int asked = 0;

 private:
  int32_t with(int32_t b, int32_t code) const {
    // Far deeper than any real chain of requirements: a recursion without end stops here.
    if (++asked > 10000) throw std::runtime_error("the bonus asks for itself without end");
    return b + equipment.stat_bonus_for(code, this);
  }
};

class StatBonusTest : public CarriedTypesTest {
 protected:
  // An accessory with a main effect and one requirement on a stat (OVER the threshold).
  int16_t accessory(const char* name, int32_t effect, int32_t base, int32_t needs = 0,
                    int32_t threshold = 0) {
    const int16_t t = add_accessory(name, effect, base, 3);
    if (needs) item_res.get(t)->requirements.push_back({needs, threshold, 0, 1});
    return t;
  }
  static void wear(UnitEquipment& e, int16_t type, int16_t level) {
    e.ensure_accessory_grid();
    int32_t one = 1;
    ASSERT_TRUE(e.grid(UnitEquipment::ACCESSORY_GRID)->add_item(type, level, one, 0, 0, 0, false));
  }
};

TEST_F(StatBonusTest, ValuesCombinePerStat) {
  struct Case {
    const char* what;
    int32_t code, a, b, answer;
  } cases[] = {
      {"flat stats add up", UnitEquipment::MAX_HIT_POINT, 30, 12, 42},
      {"fatal kill adds up", UnitEquipment::FATAL_KILL, 5, 6, 11},
      {"percentages compound on 100", UnitEquipment::WEAPON_DAMAGE, 10, 10, 21},
      {"troop size compounds", UnitEquipment::TROOP_SIZE, 50, 50, 125},
      {"damage sustained compounds toward 100", UnitEquipment::DAMAGE_SUSTAINED, 50, 50, 75},
      {"melee damage sustained too", UnitEquipment::REDUCE_MELEE_DAMAGE_SUSTAINED, 20, 50, 60},
      {"the morale base takes the best", UnitEquipment::MORALE_BASE, 30, 70, 70},
      {"a morale drop makes it 0", UnitEquipment::MORALE_DROP, 0, 5, 0},
      {"energy consumption multiplies from 100", UnitEquipment::EP_CONSUME, 50, 50, 25},
      {"flat stats saturate", UnitEquipment::STRENGTH, INT32_MAX, INT32_MAX, INT32_MAX},
      {"flat stats saturate below", UnitEquipment::STRENGTH, INT32_MIN, INT32_MIN, INT32_MIN},
      {"percentages saturate", UnitEquipment::WEAPON_DAMAGE, INT32_MAX, INT32_MAX, INT32_MAX},
      {"reductions saturate", UnitEquipment::DAMAGE_SUSTAINED, INT32_MIN, INT32_MIN, INT32_MIN},
      {"multipliers saturate", UnitEquipment::EP_CONSUME, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    item_res.deinit();
    UnitEquipment e;
    wear(e, add_accessory("A", c.code, c.a), 1);
    wear(e, add_accessory("B", c.code, c.b), 1);
    EXPECT_EQ(e.stat_bonus_for(c.code, nullptr), c.answer);
  }
  // Nothing worn: 0, and 100 for the codes that start there; codes outside 1..23 answer 0.
  UnitEquipment none;
  EXPECT_EQ(none.stat_bonus_for(UnitEquipment::STRENGTH, nullptr), 0);
  EXPECT_EQ(none.stat_bonus_for(UnitEquipment::MORALE_DROP, nullptr), 100);
  EXPECT_EQ(none.stat_bonus_for(UnitEquipment::EP_CONSUME, nullptr), 100);
  EXPECT_EQ(none.stat_bonus_for(0, nullptr), 0);
  EXPECT_EQ(none.stat_bonus_for(24, nullptr), 0);
}

TEST_F(StatBonusTest, OnlyTheBestCopyOfAnAccessoryCounts) {
  const int16_t ring = add_accessory("RING", UnitEquipment::MAX_HIT_POINT, 10, 5);
  const int16_t amulet = add_accessory("AMULET", UnitEquipment::MAX_HIT_POINT, 7);
  UnitEquipment e;
  wear(e, ring, 2);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::MAX_HIT_POINT, nullptr), 15);
  wear(e, ring, 5);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::MAX_HIT_POINT, nullptr), 30);
  wear(e, ring, 5);  // a second copy of the best level still counts once
  wear(e, amulet, 1);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::MAX_HIT_POINT, nullptr), 37);
}

TEST_F(StatBonusTest, HeldWeaponsCountByTheHandMode) {
  ItemInfo bow;
  bow.name = "BOW";
  bow.class_code = 2;
  bow.type_code = 11;
  bow.stack_max = 1;
  bow.min_level = 1;
  bow.additional_effects.push_back({UnitEquipment::RANGE_DISTANCE, 20, 0});
  const int16_t bow_type = item_res.add(bow);
  ItemInfo sword;
  sword.name = "SWORD";
  sword.class_code = 2;
  sword.type_code = 9;
  sword.min_level = 1;
  sword.main_effect = UnitEquipment::WEAPON_DAMAGE;
  sword.main_effect_base = 10;
  const int16_t sword_type = item_res.add(sword);

  UnitEquipment e;
  ASSERT_TRUE(e.set_ranged_slot(bow_type, 1, 1));
  e.set_hand_slot(1, 0, sword_type, 1, 1);
  // Mode 0: nothing in the hands counts.
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::RANGE_DISTANCE, nullptr), 0);
  // Mode 2: the bow is counted once, though both hands hold it.
  e.set_hand_mode(2);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::RANGE_DISTANCE, nullptr), 20);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::WEAPON_DAMAGE, nullptr), 0);
  // Mode 1: the hands and the ranged weapon.
  e.set_hand_mode(1);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::WEAPON_DAMAGE, nullptr), 10);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::RANGE_DISTANCE, nullptr), 20);
}

TEST_F(StatBonusTest, RequirementsReadTheUnitsStatsWithoutTheAccessoryTested) {
  struct Case {
    const char* what;
    int32_t strength, dexterity;
    int32_t strength_bonus, dexterity_bonus;
  };
  // Ring: +5 strength, needs strength over 10. Glove: +4 dexterity, needs strength over 12.
  // Charm: +6 strength, needs dexterity over 10; Bracer: +7 dexterity, needs strength over 10.
  {
    const int16_t ring = accessory("RING", UnitEquipment::STRENGTH, 5, UnitEquipment::STRENGTH, 10);
    const int16_t glove = accessory("GLOVE", UnitEquipment::DEXTERITY, 4, UnitEquipment::STRENGTH, 12);
    const Case cases[] = {
        {"below: the ring's own bonus does not lift the unit over", 8, 0, 0, 0},
        {"at the threshold", 10, 0, 5, 0},
        // The glove reads strength with the ring: 10 + 5 is over 12.
        {"the ring lifts the unit over the glove's need", 10, 0, 5, 4},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      UnitEquipment e;
      wear(e, ring, 1);
      if (c.dexterity_bonus) wear(e, glove, 1);
      EquippedUnit u(e);
      u.base = {{UnitEquipment::STRENGTH, c.strength}, {UnitEquipment::DEXTERITY, c.dexterity}};
      EXPECT_EQ(e.stat_bonus_for(UnitEquipment::STRENGTH, &u), c.strength_bonus);
      EXPECT_EQ(e.stat_bonus_for(UnitEquipment::DEXTERITY, &u), c.dexterity_bonus);
      // The same answer every time.
      EXPECT_EQ(e.stat_bonus_for(UnitEquipment::STRENGTH, &u), c.strength_bonus);
    }
  }
  item_res.deinit();
  const int16_t charm = accessory("CHARM", UnitEquipment::STRENGTH, 6, UnitEquipment::DEXTERITY, 10);
  const int16_t bracer = accessory("BRACER", UnitEquipment::DEXTERITY, 7, UnitEquipment::STRENGTH, 10);
  const Case cases[] = {
      {"neither meets the other's need", 8, 8, 0, 0},
      {"the bracer's strength is met, and its dexterity meets the charm's", 10, 8, 6, 7},
      {"both met by the base values", 12, 12, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitEquipment e;
    wear(e, charm, 1);
    wear(e, bracer, 1);
    EquippedUnit u(e);
    u.base = {{UnitEquipment::STRENGTH, c.strength}, {UnitEquipment::DEXTERITY, c.dexterity}};
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(e.stat_bonus_for(UnitEquipment::STRENGTH, &u), c.strength_bonus);
      EXPECT_EQ(e.stat_bonus_for(UnitEquipment::DEXTERITY, &u), c.dexterity_bonus);
    }
  }

  // An unmet requirement on hit points (a share of the maximum, which the ring itself raises).
  item_res.deinit();
  const int16_t life = accessory("LIFE", UnitEquipment::MAX_HIT_POINT, 40, 1, 60);
  UnitEquipment e;
  wear(e, life, 1);
  EquippedUnit u(e);
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::MAX_HIT_POINT, &u), 0);  // 50 of 100 is below 60 %
  // Without a unit, only accessories without requirements count.
  EXPECT_EQ(e.stat_bonus_for(UnitEquipment::MAX_HIT_POINT, nullptr), 0);
}

}  // namespace
