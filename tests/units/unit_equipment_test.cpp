// The unit's equipment: what the hands show as items are equipped, cleared and the hand mode
// switched; the inventory counts; the damage of blows and shots with strength, weapons, bonuses and
// the difficulty; the attack factors by move, upgrade and last combo letter; the damage-taken factors.
#include "items/unit_equipment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/item_res.h"
#include "foundation/game_set.h"
#include "game/config.h"
#include "game/game_settings.h"
#include "items/item.h"
#include "items/item_array.h"
#include "nations/nation_array.h"
#include "tests/data/std_set_fixture.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

int32_t controlled = 0;

// An equipment whose bonuses are chosen by the test.
class BonusEquipment : public UnitEquipment {
 public:
  int32_t stat_bonus(int32_t code, int32_t) const override {
    const auto it = bonus.find(code);
    return it == bonus.end() ? 0 : it->second;
  }
  std::map<int32_t, int32_t> bonus;
};

class UnitEquipmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controlled = 0;
    units_imports.controlled_unit = [] { return controlled; };
    saved_str_dam_ = unit_constants::str_dam;
    saved_dex_dam_ = unit_constants::dex_dam;
    saved_wp_damg_ = unit_constants::wp_damg;
    unit_constants::str_dam = 2;
    unit_constants::dex_dam = 3;
    unit_constants::wp_damg = 20;
    saved_difficulty_ = config.difficulty;
    for (int i = 0; i < DIFFICULTY_COUNT; ++i) saved_factors_[i] = damage_factor[i];

    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    type_ = static_cast<int16_t>(unit_res.add(std::move(t)));
    // Weapons whose damage grows by 10 a level above their first.
    sword_ = item("SWORD", 9, 30, 10, 1);
    shield_ = item("SHIELD", 8, 10, 0, 0);
    bow_ = item("BOW", 11, 40, 0, 0);
    arrow_ = item("ARROW", 13, 20, 0, 0);
    unit_array.init();
    recno_ = unit_array.add(type_);
    AnimGroupEntry blow;
    blow.action = act::ATTACK;
    blow.damage = 50;
    group_.records.push_back(blow);
    Unit& u = unit();
    u.anim_group = &group_;
    u.anim_entry = 1;
    u.strength_base = 10;
    u.dexterity_base = 10;
    u.nation_recno = 2;
  }
  void TearDown() override {
    Unit& u = unit();
    u.anim_group = nullptr;
    unit_array.clear();
    item_array.deinit();
    unit_res.deinit();
    item_res.deinit();
    upgrade_res.deinit();
    set_.close();
    unit_constants::str_dam = saved_str_dam_;
    unit_constants::dex_dam = saved_dex_dam_;
    unit_constants::wp_damg = saved_wp_damg_;
    config.difficulty = saved_difficulty_;
    for (int i = 0; i < DIFFICULTY_COUNT; ++i) damage_factor[i] = saved_factors_[i];
    use_test_imports();
  }

  static int16_t item(const char* name, int16_t type_code, int32_t base, int32_t step, int32_t min_level) {
    ItemInfo info;
    info.name = item_res.keep_text(name, std::string(name).size());
    info.class_code = 5;
    info.type_code = type_code;
    info.width = info.height = 1;
    info.stack_max = 20;
    info.main_effect_base = base;
    info.main_effect_step = step;
    info.min_level = min_level;
    info.max_level = 9;
    return item_res.add(info);
  }
  Unit& unit() { return *unit_array[recno_]; }
  BonusEquipment& equip() {
    auto e = std::make_unique<BonusEquipment>();
    BonusEquipment& out = *e;
    unit().equipment = std::move(e);
    return out;
  }
  // Type of the item object a hand shows, 0 for none.
  int16_t shown(bool left) {
    const int16_t recno = left ? unit().left_hand_item : unit().right_hand_item;
    const Item* i = recno ? item_array[recno] : nullptr;
    return i ? i->item_type : 0;
  }
  // Learns upgrades from an upgrade table of (type word, code) rows, each once, fully applied.
  void learn(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<std::vector<std::string>> table;
    for (const auto& [word, code] : rows) table.push_back({word, word + code, "", "", "", "", "1", code});
    set_.open({{"UPITEM", db_table({{"TYPE", 'C', 16, 0},
                                    {"NAME", 'C', 32, 0},
                                    {"TEXT", 'C', 32, 0},
                                    {"COMBO1", 'C', 6, 0},
                                    {"COMBO2", 'C', 6, 0},
                                    {"COMBO3", 'C', 6, 0},
                                    {"LEVEL", 'N', 2, 0},
                                    {"CODE", 'C', 6, 0}},
                                   std::move(table))},
               {"UPGRADE", db_table({{"NAME", 'C', 32, 0}, {"TABLE", 'C', 8, 0}}, {})}});
    upgrade_res.init();
    for (int16_t n = 1; n <= upgrade_res.count(); ++n) {
      unit().upgrades.add(n);
      unit().upgrades.apply_pending(n);
    }
  }

  int16_t type_ = 0, sword_ = 0, shield_ = 0, bow_ = 0, arrow_ = 0;
  int32_t recno_ = 0;
  AnimGroup group_;
  StdSetFolder set_;
  int16_t saved_str_dam_ = 0, saved_dex_dam_ = 0;
  int32_t saved_wp_damg_ = 0;
  uint8_t saved_difficulty_ = 0;
  float saved_factors_[DIFFICULTY_COUNT] = {};
};

TEST_F(UnitEquipmentTest, HandsShowOnlyTheModeInUse) {
  Unit& u = unit();
  // Without equipment nothing is stored or shown.
  u.equip_item(1, 0, sword_, 1, 1);
  EXPECT_EQ(shown(false), 0);

  BonusEquipment& e = equip();
  e.set_hand_mode(1);
  u.equip_item(1, 0, sword_, 1, 1);
  u.equip_item(1, 1, shield_, 0, 1);
  EXPECT_EQ(shown(false), sword_);
  EXPECT_EQ(shown(true), shield_);
  // The bow goes into the two-handed slot but the weapon set stays in the hands.
  u.equip_item(2, 0, bow_, 0, 1);
  EXPECT_EQ(e.ranged_item_type(), bow_);
  EXPECT_EQ(shown(false), sword_);

  // The mode in use again keeps the very same item objects.
  const int16_t right = u.right_hand_item, left = u.left_hand_item;
  u.select_weapon_set(1);
  EXPECT_EQ(u.right_hand_item, right);
  EXPECT_EQ(u.left_hand_item, left);

  // The two-handed mode shows the bow in both hands, and a sword is no two-handed weapon; back again
  // shows the set.
  u.select_weapon_set(2);
  u.equip_item(2, 0, sword_, 1, 1);
  EXPECT_EQ(e.ranged_item_type(), bow_);
  EXPECT_EQ(e.hand_mode, 2);
  EXPECT_EQ(shown(false), bow_);
  EXPECT_EQ(shown(true), bow_);
  u.select_weapon_set(1);
  EXPECT_EQ(shown(false), sword_);
  EXPECT_EQ(shown(true), shield_);

  // Clearing another mode's hand leaves the shown items; clearing the mode in use empties the hand.
  u.clear_hand(2, 0);
  EXPECT_EQ(e.ranged_item_type(), 0);
  EXPECT_EQ(shown(false), sword_);
  u.clear_hand(1, 1);
  EXPECT_EQ(e.hand_slot_type(1), 0);
  EXPECT_EQ(shown(true), 0);
  // On a ladder the hands keep what they show; only the entry goes.
  u.ladder_item = 5;
  u.clear_hand(1, 0);
  EXPECT_EQ(e.hand_slot_type(0), 0);
  EXPECT_EQ(shown(false), sword_);
  u.ladder_item = 0;
}

TEST_F(UnitEquipmentTest, InventoryQueriesForwardAndCountWhatWent) {
  Unit& u = unit();
  EXPECT_EQ(u.inventory_quantity(arrow_), 0);
  EXPECT_EQ(u.remove_from_inventory(arrow_, 3), 0);
  BonusEquipment& e = equip();
  e.ensure_grids();
  e.set_hand_mode(1);
  u.equip_item(1, 0, sword_, 1, 1);
  ASSERT_GT(e.place_in_bag(arrow_, 0, 12, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(u.inventory_quantity(arrow_), 12);
  EXPECT_EQ(u.inventory_class_quantity(5), 13);
  EXPECT_EQ(u.remove_from_inventory(arrow_, 5), 5);
  EXPECT_EQ(u.inventory_quantity(arrow_), 7);
  // A count beyond what is there removes what there is.
  EXPECT_EQ(u.remove_from_inventory(arrow_, 50), 7);
}

TEST_F(UnitEquipmentTest, BlowAndShotDamage) {
  struct Case {
    const char* what;
    bool equipped;
    int32_t mode;
    std::vector<std::pair<int16_t*, int16_t>> hands;  // (type, level) of hands 0 and 1 in mode 1
    bool bow, arrows;
    int32_t weapon_bonus, multiplier;
    float blow, shot;
  };
  // Strength 10 x STR_DAM 2, WP_DAMG 20, record damage 50; dexterity 10 x DEX_DAM 3.
  const Case cases[] = {
      {"no equipment", false, 0, {}, false, false, 0, 0, (20.0f + 80.0f) * 0.5f, 0.0f},
      {"empty hands", true, 1, {}, false, false, 0, 0, 50.0f, 0.0f},
      // The sword's level 3 gives 30 + 2 x 10.
      {"sword and shield",
       true,
       1,
       {{&sword_, 3}, {&shield_, 0}},
       false,
       false,
       0,
       0,
       (20.0f + 60.0f + 80.0f) * 0.5f,
       0.0f},
      {"bonus and multiplier",
       true,
       1,
       {{&sword_, 1}, {&shield_, 0}},
       false,
       false,
       50,
       25,
       (20.0f + 40.0f * 1.5f + 80.0f) * 0.5f * 1.25f,
       0.0f},
      // A bow alone counts in full; with arrows both are summed and halved.
      {"bow without arrows", true, 2, {}, true, false, 0, 0, 0.0f, 130.0f * 40.0f / 100.0f},
      {"bow and arrows", true, 2, {}, true, true, 0, 0, 0.0f, 130.0f * 60.0f / 200.0f},
      {"bow, arrows and bonuses", true, 2, {}, true, true, 50, 100, 0.0f, 130.0f * 90.0f / 200.0f * 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = unit();
    u.equipment.reset();
    if (c.equipped) {
      BonusEquipment& e = equip();
      e.set_hand_mode(1);
      for (size_t h = 0; h < c.hands.size(); ++h)
        e.set_hand_slot(1, int(h), *c.hands[h].first, c.hands[h].second, 1);
      if (c.bow) e.set_ranged_slot(bow_, 0, 1);
      if (c.arrows) e.set_ammo_slot(arrow_, 0, 10);
      e.set_hand_mode(c.mode);
      e.bonus[UnitEquipment::WEAPON_DAMAGE] = c.weapon_bonus;
      e.bonus[UnitEquipment::WEAPON_DAMAGE_MULTIPLIER] = c.multiplier;
    }
    if (c.mode != 2) {
      EXPECT_FLOAT_EQ(u.weapon_damage(), c.blow);
    }
    EXPECT_FLOAT_EQ(u.ranged_weapon_damage(), c.shot);
  }
}

TEST_F(UnitEquipmentTest, TheDifficultyScalesOnlyBlowsAtThePlayersHero) {
  config.difficulty = 0;
  damage_factor[0] = 0.5f;
  Unit& enemy = unit();  // nation 2
  Unit& hero = *unit_array[unit_array.add(type_)];
  hero.nation_recno = 1;
  hero.anim_group = &group_;
  hero.anim_entry = 1;
  hero.strength_base = 10;
  Unit& ally = *unit_array[unit_array.add(type_)];
  ally.nation_recno = 1;
  ally.anim_group = &group_;
  ally.anim_entry = 1;
  ally.strength_base = 10;
  // Nations 1 and 2 at war.
  nation_array.create_empty(1)->set_hostile(2, true);
  nation_array.create_empty(2)->set_hostile(1, true);
  const float full = (20.0f + 80.0f) * 0.5f;
  // No hero driven: nobody is scaled.
  EXPECT_FLOAT_EQ(enemy.weapon_damage(), full);
  controlled = hero.recno;
  EXPECT_FLOAT_EQ(enemy.weapon_damage(), full * 0.5f);
  EXPECT_FLOAT_EQ(hero.weapon_damage(), full);
  EXPECT_FLOAT_EQ(ally.weapon_damage(), full);
  hero.anim_group = nullptr;
  ally.anim_group = nullptr;
  nation_array.deinit();
}

TEST_F(UnitEquipmentTest, AttackFactorsByMoveUpgradeAndLastLetter) {
  learn({{"NEW_COMBO", "AB"}, {"RUSH_ATTACK", "R"}, {"HORSE_ATTACK_A", "HA"}});
  Unit& u = unit();
  // A second use of the rush upgrade: (2 + 10) / 11.
  u.upgrades[2]->value = 2;
  BonusEquipment& e = equip();
  e.bonus = {{UnitEquipment::A_ATTACK_DAMAGE, 50},      {UnitEquipment::B_ATTACK_DAMAGE, 20},
             {UnitEquipment::RUSH_ATTACK_DAMAGE, 10},   {UnitEquipment::DOWN_ATTACK_DAMAGE, 30},
             {UnitEquipment::JUMP_ATTACK_B_DAMAGE, 40}, {UnitEquipment::WEAPON_DAMAGE, 99}};
  const float none = 10.0f / 11.0f;
  struct Case {
    const char* what;
    int16_t action;
    const char* letters;
    int8_t count;
    float factor;
  };
  const Case cases[] = {
      {"the learned combo ending in B", act::ATTACK, "AB", 2, 1.0f * 1.2f},
      {"another combo ending in A", act::ATTACK, "BA", 2, none * 1.5f},
      // A computer unit's blow has no letter: the B bonus.
      {"no letter", act::ATTACK, "", 0, none * 1.2f},
      {"a locked chain", act::ATTACK, "", -1, none * 1.2f},
      {"a jump attack", act::JATTBD, "", 0, none * 1.4f},
      {"a down attack", act::DOWNATK, "", 0, none * 1.3f},
      {"a rush used twice", act::RUSH, "", 0, 12.0f / 11.0f * 1.1f},
      {"a horse attack ending in A", act::H_ATTACK, "HA", 2, 1.0f * 1.5f},
      {"a horse attack ending in B", act::H_ATTACK, "HB", 2, none * 1.2f},
      {"an energy attack has no item bonus", act::ENGATK3, "", 0, none},
      {"any other action", act::IDLE, "A", 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u.action = c.action;
    std::fill(std::begin(u.combo_letters), std::end(u.combo_letters), uint8_t{0});
    for (int i = 0; c.letters[i]; ++i) u.combo_letters[i] = static_cast<uint8_t>(c.letters[i]);
    u.combo_count = c.count;
    EXPECT_FLOAT_EQ(u.attack_damage_factor(), c.factor);
  }
  // Without equipment the item bonuses fall away.
  u.equipment.reset();
  u.action = act::RUSH;
  EXPECT_FLOAT_EQ(u.attack_damage_factor(), 12.0f / 11.0f);
  EXPECT_FLOAT_EQ(u.ranged_attack_factor(), none);
}

TEST_F(UnitEquipmentTest, ACountBeyondTheSixLettersReadsOnlyThem) {
  Unit& u = unit();
  BonusEquipment& e = equip();
  e.bonus = {{UnitEquipment::A_ATTACK_DAMAGE, 50}, {UnitEquipment::B_ATTACK_DAMAGE, 20}};
  u.action = act::ATTACK;
  std::fill(std::begin(u.combo_letters), std::end(u.combo_letters), uint8_t{'B'});
  // The byte behind the six letters reads 'A': a read past them would take the A bonus.
  u.idle_letters[0] = 'A';
  u.combo_count = 7;
  EXPECT_FLOAT_EQ(u.attack_damage_factor(), 10.0f / 11.0f * 1.2f);
}

TEST_F(UnitEquipmentTest, DamageTakenFactors) {
  Unit& u = unit();
  EXPECT_FLOAT_EQ(u.melee_damage_taken_factor(), 1.0f);
  EXPECT_FLOAT_EQ(u.missile_damage_taken_factor(), 1.0f);
  BonusEquipment& e = equip();
  e.bonus = {{UnitEquipment::REDUCE_MELEE_DAMAGE_SUSTAINED, 20}, {UnitEquipment::DAMAGE_SUSTAINED, 10}};
  EXPECT_FLOAT_EQ(u.melee_damage_taken_factor(), 0.8f * 0.9f);
  EXPECT_FLOAT_EQ(u.missile_damage_taken_factor(), 0.9f);
}

}  // namespace
