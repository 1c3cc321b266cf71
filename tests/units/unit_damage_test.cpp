// The damage of landed blows, shots, explosions and throws, reckoned by hand from the attack value
// against the defence: the side a blow comes from, armour and morale, fatal items, the critical and
// chain multipliers of the player's hero, the troop leader's bonus, the side factors of the player's
// nation, and the falloff of shots with distance.
#include <gtest/gtest.h>

#include <cmath>

#include "items/item.h"
#include "tests/units/combat_fixture.h"

namespace {

using namespace combat_fixture;
namespace uc = unit_constants;

// Every table in this suite builds new units for each row, so no damage carries over. The hit
// points that the tests don't set are taken to be 1000, which the checks of the form 1000 minus
// the damage depend on.
class UnitDamageTest : public CombatTest {};

// An idle attacker of normal morale strikes with its record's damage (60) and the factor 1.
TEST_F(UnitDamageTest, TheDefenceMeetsHalfTheAttackBySideArmourAndMorale) {
  struct Case {
    const char* what;
    int16_t defence, armour, morale, attacker_morale;
    // Second argument of apply_melee_damage. By the rows it is a percentage taken off the defence:
    // 20 leaves 50 x 80/100 = 40, and 40 leaves 50 x 60/100 = 30.
    int32_t p;
    float want;
  };
  // With attack A and effective defence D each result is A/2 + max(0, A - D)/2. Front: 30 + (60 -
  // 50)/2 = 35. Defence 200 wipes out the second half only, so 30 stays. Each point of armour adds
  // 10 to D. Morale scales by 0.5 + morale/100: at 100 a defence of 20 counts 30 and gives 45, at
  // 0 it counts 10 and gives 55. The attacker's morale works the same way on A: 90/2 + (90 - 50)/2
  // = 65.
  const Case cases[] = {
      {"front: the whole defence", 50, 0, 50, 50, 0, 35.0f},
      {"side: a fifth ignored", 50, 0, 50, 50, 20, 40.0f},
      {"behind: D' is 30 of 50", 50, 0, 50, 50, 40, 45.0f},
      {"a defence above the attack leaves half", 200, 0, 50, 50, 0, 30.0f},
      {"armour 3 counts 30", 0, 3, 50, 50, 0, 45.0f},
      {"high morale defends more", 20, 0, 100, 50, 0, 45.0f},
      {"no morale defends less", 20, 0, 0, 50, 0, 55.0f},
      {"a bold attacker strikes harder", 50, 0, 50, 100, 0, 65.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& attacker = make(2, 0, 0, 0);
    attacker.morale = c.attacker_morale;
    Unit& defender = make(1, 50, 0, 180);
    defender.defense_base = c.defence;
    defender.armour = c.armour;
    defender.morale = c.morale;
    EXPECT_FLOAT_EQ(defender.apply_melee_damage(attacker.recno, c.p), c.want);
    // The returned float and the points really taken are checked apart, since the two can differ,
    // as they do for fatal items. The wanted values here are whole, so the cast loses nothing.
    EXPECT_EQ(defender.hit_point, 1000 - int32_t(c.want));
  }
}

TEST_F(UnitDamageTest, AFatalItemKillsBeforeAnyMultiplier) {
  struct Case {
    const char* what;
    int32_t fatal;
    int16_t leadership;    // of the attacker's leader; 0 no leader
    bool defender_player;  // the defender belongs to the player's nation, whose F_DEFEND is 50
    float want;
    int32_t points_left;
  };
  // A fatal blow starts from the defender's 80 hit points instead of the attack value. The
  // multipliers then act on the returned number: 80 x 2 = 160 with the leader, 80 x 50/100 = 40
  // against the player's nation. In the last case the target still ends at 0 although 40 is less
  // than 80, so the return value can't be used to tell whether the unit died.
  const Case cases[] = {
      {"the damage is the hit points", 100, 0, false, 80.0f, 0},
      {"the leader's bonus scales what is reported", 100, 150, false, 160.0f, 0},
      {"the side factor scales what is reported, yet the blow kills", 100, 0, true, 40.0f, 0},
      {"without the bonus the blow is an ordinary one", 0, 0, false, 60.0f, 20},
  };
  uc::f_defend = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& player = make(1, 500, 500, 0);
    // The driven unit stands in every row, but its nation 1 takes part only when the defender
    // belongs to it. Otherwise nations 2 and 3 fight and f_defend has no say.
    rec.controlled = player.recno;
    Unit& attacker = make(2, 0, 0, 0);
    auto equipment = std::make_unique<BonusEquipment>();
    // The row without the bonus still carries the entry, with the value 0, so it also shows that
    // having the entry isn't enough.
    equipment->bonuses = {{UnitEquipment::FATAL_KILL, c.fatal}};
    attacker.equipment = std::move(equipment);
    if (c.leadership) {
      Unit& leader = make(2, -50, 0, 0);
      leader.leadership_base = c.leadership;
      attacker.leader_recno = leader.recno;
    }
    Unit& defender = make(c.defender_player ? 1 : 3, 50, 0, 180);
    // 80 lies above the ordinary damage of 60, so a blow that isn't fatal leaves 20 and can't be
    // mistaken for a kill.
    defender.hit_point = 80;
    defender.defense_base = 0;
    EXPECT_FLOAT_EQ(defender.apply_melee_damage(attacker.recno, 0), c.want);
    EXPECT_EQ(defender.hit_point, c.points_left);
  }
}

TEST_F(UnitDamageTest, TheCriticalBlowDoublesAndTheChainMultiplies) {
  struct Case {
    const char* what;
    bool by_player;
    uint8_t critical;
    int32_t chain;
    float want;
  };
  // The two multipliers combine by multiplication: 60 x 2 x 3 = 360. The last row sets the same
  // critical flag and chain of 3 for a unit the player doesn't drive and expects the bare 60.
  const Case cases[] = {
      {"a plain blow", true, 0, 1, 60.0f},
      {"critical", true, 1, 1, 120.0f},
      {"critical in a chain of 3", true, 1, 3, 360.0f},
      {"a chain alone", true, 0, 3, 180.0f},
      {"a computer unit has neither", false, 1, 3, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& attacker = make(1, 0, 0, 0);
    attacker.critical_ready = c.critical;
    // 0 stands for no driven unit, so the attacker's own flag and the chain must then go unused.
    rec.controlled = c.by_player ? attacker.recno : 0;
    rec.chain = c.chain;
    Unit& defender = make(2, 50, 0, 180);
    EXPECT_FLOAT_EQ(defender.apply_melee_damage(attacker.recno, 0), c.want);
    // A critical blow is counted when it lands, whether or not it kills; the chain has no part in
    // this count.
    EXPECT_EQ(attacker.critical_count_a, c.by_player && c.critical ? 1 : 0);
  }
  // The largest blow is 360 against 1000 hit points, so no target falls and no banner may appear.
  EXPECT_EQ(rec.kill_banners, 0);
}

TEST_F(UnitDamageTest, ACriticalKillShowsTheBannerOnlyForAUnitWithoutLivesLeft) {
  Unit& hero = make(1, 0, 0, 0);
  // Set once for both blows. The second target has 100 hit points and an ordinary blow takes 60,
  // so its death shows that apply_melee_damage leaves the flag set.
  hero.critical_ready = 1;
  rec.controlled = hero.recno;
  Unit& spare = make(2, 50, 0, 180);
  spare.hit_point = 100;
  spare.extra_lives = 1;
  spare.apply_melee_damage(hero.recno, 0);  // 120: a life is used
  EXPECT_EQ(spare.extra_lives, 0);
  EXPECT_EQ(rec.kill_banners, 0);
  // critical_count_b stays at 0 because using up a life isn't a kill. The blow itself still goes
  // into critical_count_a, which is why that reaches 2 below while critical_count_b reaches 1.
  EXPECT_EQ(hero.critical_count_b, 0);
  Unit& last = make(2, 50, 0, 180);
  last.hit_point = 100;
  last.apply_melee_damage(hero.recno, 0);
  EXPECT_EQ(last.hit_point, 0);
  EXPECT_EQ(rec.kill_banners, 1);
  EXPECT_EQ(hero.critical_count_a, 2);
  EXPECT_EQ(hero.critical_count_b, 1);
}

TEST_F(UnitDamageTest, ATroopLeadersBaseLeadershipCountsUpTo100) {
  struct Case {
    int16_t leadership;
    bool own_troop;  // the attacker leads its troop itself
    float want;
  };
  // The factor is 1 + min(leadership, 100)/100: 50 gives 60 x 1.5 = 90, while 100 and 150 both
  // give 120. The last row has the attacker lead its own troop with 150 and still expects 60, so a
  // leader gets nothing from its own leadership.
  for (const Case& c : {Case{150, false, 120.0f}, Case{100, false, 120.0f}, Case{50, false, 90.0f},
                        Case{0, false, 60.0f}, Case{150, true, 60.0f}}) {
    SCOPED_TRACE(c.leadership);
    Unit& attacker = make(2, 0, 0, 0);
    if (c.own_troop) {
      attacker.leadership_base = c.leadership;
      attacker.make_leader();
    } else {
      Unit& leader = make(2, -50, 0, 0);
      leader.leadership_base = c.leadership;
      attacker.leader_recno = leader.recno;
    }
    Unit& defender = make(1, 50, 0, 180);
    EXPECT_FLOAT_EQ(defender.apply_melee_damage(attacker.recno, 0), c.want);
  }
}

// F_ATTACK 200 and F_DEFEND 50; the player drives a unit of nation 1.
TEST_F(UnitDamageTest, TheSideFactorsFollowThePlayersNationAndScenarioEightsRule) {
  struct Case {
    const char* what;
    bool player;
    int32_t scenario;
    int16_t attacker, defender;
    float want;
  };
  // The ordinary factors are percentages: 60 x 200/100 = 120 and 60 x 50/100 = 30. In scenario 8
  // neither applies: an attacker from outside the player's nation deals 60 x 0.4 = 24 whoever
  // defends, where f_defend on top would give 12, and the player's side deals a plain 60 instead
  // of 120.
  const Case cases[] = {
      {"without a driven unit nothing changes", false, 0, 1, 2, 60.0f},
      {"the player's side attacks", true, 0, 1, 2, 120.0f},
      {"the player's side defends", true, 0, 2, 1, 30.0f},
      {"neither side is the player's", true, 0, 2, 3, 60.0f},
      {"scenario 8: another side attacks the player's", true, 8, 2, 1, 24.0f},
      {"scenario 8: the player's side attacks another", true, 8, 1, 2, 60.0f},
      {"scenario 8: two other sides", true, 8, 2, 3, 24.0f},
  };
  uc::f_attack = 200;
  uc::f_defend = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& player = make(1, 500, 500, 0);
    // The unit of nation 1 exists even in the row without a driven unit. What switches the factors
    // on is the controlled number, not the presence of such a unit.
    rec.controlled = c.player ? player.recno : 0;
    rec.scenario = c.scenario;
    Unit& attacker = make(c.attacker, 0, 0, 0);
    Unit& defender = make(c.defender, 50, 0, 180);
    EXPECT_FLOAT_EQ(defender.apply_melee_damage(attacker.recno, 0), c.want);
  }
}

// A bow of damage 100 without arrows: the shot's damage is the same at every range until the falloff.
TEST_F(UnitDamageTest, AShotFallsOffWithDistanceArmourAndSiege) {
  ItemInfo bow;
  bow.type_code = 11;
  bow.main_effect_base = 100;
  const int16_t bow_type = item_res.add(bow);
  // With this at 0 the arrow on armour 3 keeps its full damage, so the halving in the stone and
  // explosive arrow rows comes from the kind of shot.
  uc::amr_def = 0;
  // Fires one shot from a new archer at a new target and returns the damage. unit_type is the
  // target's, so the siege row is about shooting at a siege weapon, not with one.
  const auto shot = [&](uint32_t type, float distance, int16_t armour, int16_t unit_type) {
    Unit& archer = make(2, 0, 0, 0);
    EXPECT_TRUE(archer.equipment->set_ranged_slot(bow_type, 0, 1));
    Unit& target = make(1, distance, 0, 180, unit_type);
    target.armour = armour;
    return target.apply_missile_damage(archer.recno, int32_t(type), 0);
  };
  // The reference is measured instead of reckoned, so the rows test ratios only. It must be above
  // 0, or every row would compare 0 with 0 and pass.
  const float base = shot(TriggerSystem::ARROW_ATTACK, 0.0f, 0, 0);
  ASSERT_GT(base, 0.0f);
  struct Case {
    const char* what;
    uint32_t type;
    float distance;
    int16_t armour;
    bool siege;
    float factor;
  };
  // Between 1000 and 3000 the factor falls in a line from 1 to 0.5: at 2000 it is 1 - 1000 x
  // 0.5/2000 = 0.75. The row at 2999.5 reckons with 1999 and not 1999.5, so the distance must be
  // cut to a whole number first. Stones give 0.3, and armour 3 halves that to 0.15; these rows use
  // distance 0 to keep the falloff out.
  const Case cases[] = {
      {"up to FALL_S in full", TriggerSystem::ARROW_ATTACK, 1000.0f, 0, false, 1.0f},
      {"half way along the ramp", TriggerSystem::ARROW_ATTACK, 2000.0f, 0, false, 0.75f},
      {"the ramp's end, just below FALL_E", TriggerSystem::ARROW_ATTACK, 2999.5f, 0, false,
       1.0f - 1999.0f * 0.5f / 2000.0f},
      {"from FALL_E on, DIST_P", TriggerSystem::ARROW_ATTACK, 3000.0f, 0, false, 0.5f},
      {"far beyond", TriggerSystem::ARROW_ATTACK, 9000.0f, 0, false, 0.5f},
      {"a siege weapon at any range", TriggerSystem::ARROW_ATTACK, 9000.0f, 0, true, 1.0f},
      {"a stone", TriggerSystem::STONE_ATTACK, 0.0f, 0, false, 0.3f},
      {"a stone on armour 3", TriggerSystem::STONE_ATTACK, 0.0f, 3, false, 0.15f},
      {"an explosive arrow on armour 3", TriggerSystem::EXPLOSIVE_ARROW_ATTACK, 0.0f, 3, false, 0.5f},
      {"an arrow on armour 3", TriggerSystem::ARROW_ATTACK, 0.0f, 3, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tolerance is one part in 100000 of the base. Using the uncut distance would shift the
    // factor at 2999.5 by 0.000125, more than ten times as much, and fail.
    EXPECT_NEAR(shot(c.type, c.distance, c.armour, c.siege ? siege_ : 0), base * c.factor, base * 1e-5f);
  }
}

TEST_F(UnitDamageTest, AThrowIgnoresTheDefenceAndAnExplosionNeedsItsItem) {
  Unit& thrower = make(2, 0, 0, 0);
  thrower.strength_base = 50;
  // The thrower is put into its throwing action before the damage is asked for.
  pose(thrower, act::THROW);
  Unit& victim = make(1, 50, 0, 180);
  victim.defense_base = 500;
  victim.apply_throw_damage(thrower.recno);
  // Whole-number arithmetic on strength 50 plus 100. The victim's defence of 500 doesn't appear in
  // the sum, which is the point of setting it so high.
  EXPECT_EQ(victim.hit_point, 1000 - (50 + 100) * THROW_DAMAGE / 100);

  ItemInfo keg;
  const int16_t keg_type = item_res.add(keg);
  const int32_t item = item_array.create(keg_type);
  ASSERT_NE(item_array[item], nullptr);
  // Damage and nation are set on the created item, not on its type record. The pointer is checked
  // first because these lines would otherwise read through null.
  item_array[item]->damage = 100;
  item_array[item]->nation = 2;
  Unit& near = make(1, 0, 100, 0);
  near.defense_base = 40;
  // A blast, unlike a throw, is met by the defence: 100/2 + (100 - 40)/2 = 80.
  EXPECT_FLOAT_EQ(near.apply_explosion_damage(item, 0), shaped(100.0f, 40.0f));
  EXPECT_EQ(near.hit_point, 1000 - 80);
  // The next number belongs to no created item. The call must return 0 and leave the hit points as
  // the first blast left them.
  EXPECT_FLOAT_EQ(near.apply_explosion_damage(item + 1, 0), 0.0f);
  EXPECT_EQ(near.hit_point, 1000 - 80);
}

}  // namespace
